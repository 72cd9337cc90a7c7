# The Direct3D 8 driver's texture readers on the stand-in device: ".dds" files with the DXT block
# decoders, and native textures in texture dictionaries.
tidewake_fuzz_target(NAME FacetDdsFuzz SOURCES dds_fuzz.cpp LIBS tidewake_facet_d3d8 RUNS 20000 MAX_LEN 4096)
tidewake_fuzz_target(NAME FacetNativeTextureFuzz SOURCES native_texture_fuzz.cpp LIBS tidewake_facet_d3d8 RUNS 10000 MAX_LEN 8192)
