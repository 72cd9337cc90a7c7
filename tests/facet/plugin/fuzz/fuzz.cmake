# The ".anm" animation reader, the stepping of what it reads, and the frame lists' hierarchy entries.
tidewake_fuzz_target(NAME FacetAnmFuzz SOURCES anm_fuzz.cpp LIBS tidewake_animwriter RUNS 60000 MAX_LEN 2048)
# The clump (".dff") reader with skins attached, and blending every skinned atomic it reads.
tidewake_fuzz_target(NAME FacetSkinFuzz SOURCES skin_fuzz.cpp LIBS tidewake_modelwriter RUNS 24000 MAX_LEN 8192)
