# AVI files as the movie players read them: streams, frames, sound and the decompressors.
tidewake_fuzz_target(NAME AviFileFuzz SOURCES avi_fuzz.cpp LIBS tidewake_platform tidewake_avigen RUNS 12000 MAX_LEN 8192)
# The MCI "AVIVideo" player over the same files: played on the test clock into a window.
tidewake_fuzz_target(NAME AviVideoFuzz SOURCES avi_video_fuzz.cpp LIBS tidewake_platform tidewake_avigen tidewake_soundgen RUNS 5000 MAX_LEN 8192)
