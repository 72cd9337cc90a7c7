# The geometry chunk reader, with the material lists, materials and meshes it reads.
tidewake_fuzz_target(NAME FacetGeometryFuzz SOURCES geometry_fuzz.cpp LIBS tidewake_facet RUNS 100000 MAX_LEN 2048)
