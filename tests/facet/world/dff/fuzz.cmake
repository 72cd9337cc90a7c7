# The clump (".dff") reader with collision, morph and hierarchical animation attached: writing back,
# reading again, cloning, and binding and updating the hierarchies it reads.
tidewake_fuzz_target(NAME FacetDffFuzz SOURCES dff_fuzz.cpp LIBS tidewake_modelwriter RUNS 24000 MAX_LEN 8192)
