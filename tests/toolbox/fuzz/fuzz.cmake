# Volumes and their members, text tables, palettes.
tidewake_fuzz_target(NAME VolumeFuzz SOURCES volume_fuzz.cpp LIBS tidewake_toolbox tidewake_volpack)
tidewake_fuzz_target(NAME TextTableFuzz SOURCES texttable_fuzz.cpp LIBS tidewake_toolbox)
tidewake_fuzz_target(NAME PaletteFuzz SOURCES palette_fuzz.cpp LIBS tidewake_toolbox)
