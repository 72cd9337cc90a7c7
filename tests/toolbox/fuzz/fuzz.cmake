# The command-line splitter with the entry point's joiner; volumes and their members, text tables,
# palettes.
tidewake_fuzz_target(NAME CommandLineFuzz SOURCES commandline_fuzz.cpp LIBS tidewake_toolbox RUNS 40000)
tidewake_fuzz_target(NAME VolumeFuzz SOURCES volume_fuzz.cpp LIBS tidewake_toolbox tidewake_volpack RUNS 20000)
tidewake_fuzz_target(NAME TextTableFuzz SOURCES texttable_fuzz.cpp LIBS tidewake_toolbox RUNS 20000)
tidewake_fuzz_target(NAME PaletteFuzz SOURCES palette_fuzz.cpp LIBS tidewake_toolbox RUNS 36000)

# The Toolbox's loaders over any bytes read as a memory file, seeded by the system's own savers
# and the tools' writers: ".tbb" and ".bmp" bitmaps, ".tba" animations, ".tbf" fonts.
tidewake_fuzz_target(NAME TbbLoaderFuzz SOURCES tbb_fuzz.cpp LIBS tidewake_toolbox RUNS 10000 MAX_LEN 4096)
tidewake_fuzz_target(NAME BmpLoaderFuzz SOURCES bmp_fuzz.cpp LIBS tidewake_toolbox RUNS 40000 MAX_LEN 4096)
tidewake_fuzz_target(NAME TbaLoaderFuzz SOURCES tba_fuzz.cpp LIBS tidewake_toolbox tidewake_animwrite RUNS 40000 MAX_LEN 4096)
tidewake_fuzz_target(NAME TbfLoaderFuzz SOURCES tbf_fuzz.cpp LIBS tidewake_toolbox tidewake_fontbuild RUNS 20000 MAX_LEN 9000)
