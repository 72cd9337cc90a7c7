# The clump (".dff") reader, with writing back, reading again and cloning what it reads.
tidewake_fuzz_target(NAME FacetDffFuzz SOURCES dff_fuzz.cpp LIBS tidewake_modelwriter RUNS 100000 MAX_LEN 8192)
