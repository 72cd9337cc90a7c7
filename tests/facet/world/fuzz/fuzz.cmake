# The geometry chunk reader, with the material lists, materials and meshes it reads.
tidewake_fuzz_target(NAME FacetGeometryFuzz SOURCES geometry_fuzz.cpp LIBS tidewake_facet RUNS 40000 MAX_LEN 2048)
# The same reader with native data, on the Direct3D 8 driver over the stand-in device.
tidewake_fuzz_target(NAME FacetNativeFuzz SOURCES native_fuzz.cpp LIBS tidewake_modelwriter RUNS 12000 MAX_LEN 4096)
