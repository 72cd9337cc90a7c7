# The world chunk reader, with writing back and reading again what it reads.
tidewake_fuzz_target(NAME FacetWorldFuzz SOURCES world_fuzz.cpp LIBS tidewake_modelwriter RUNS 36000 MAX_LEN 8192)
