# The registry store's file and profile (.ini) files.
tidewake_fuzz_target(NAME RegistryFuzz SOURCES registry_fuzz.cpp LIBS tidewake_platform RUNS 12000)
tidewake_fuzz_target(NAME ProfileFuzz SOURCES profile_fuzz.cpp LIBS tidewake_platform RUNS 10000)
# The compression manager's ADPCM and law decoders, seeded by the sound writer.
tidewake_fuzz_target(NAME AcmFuzz SOURCES acm_fuzz.cpp LIBS tidewake_platform tidewake_soundgen RUNS 50000 MAX_LEN 4096)
# Outline fonts: a damaged font file where fontconfig found a face, read through FreeType. FreeType
# is not instrumented, so no input adds coverage of ours: the run's coverage and features are those
# of its seeds (212 and 213) from its third input on, and it keeps one input, cut to ~90 bytes within
# its first 300. More inputs cost ~9 ms each and try little new.
tidewake_fuzz_target(NAME OutlineFontFuzz SOURCES outline_font_fuzz.cpp LIBS tidewake_platform RUNS 1000 MAX_LEN 4096)
