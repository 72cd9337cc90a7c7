# The engine's chunk streams, frame lists and cameras.
tidewake_fuzz_target(NAME FacetChunkFuzz SOURCES chunk_fuzz.cpp LIBS tidewake_facet RUNS 60000 MAX_LEN 1024)
# Texture references, texture dictionaries and image chunks.
tidewake_fuzz_target(NAME FacetTextureFuzz SOURCES texture_fuzz.cpp LIBS tidewake_facet RUNS 80000 MAX_LEN 2048)
