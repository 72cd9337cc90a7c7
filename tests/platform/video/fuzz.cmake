# AVI files as the movie players read them: streams, frames, sound and the decompressors.
tidewake_fuzz_target(NAME AviFileFuzz SOURCES avi_fuzz.cpp LIBS tidewake_platform tidewake_avigen RUNS 12000 MAX_LEN 8192)
