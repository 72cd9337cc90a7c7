# The game's settings file as the shell reads it.
tidewake_fuzz_target(NAME GameSettingsFuzz SOURCES settings_fuzz.cpp LIBS tidewake_game_shell RUNS 20000 MAX_LEN 2048)
# The lake description readers: ".lke", the legacy chunk file and the text form.
tidewake_fuzz_target(NAME LakeFileFuzz SOURCES lake_fuzz.cpp LIBS tidewake_game_lake tidewake_gamedata RUNS 20000 MAX_LEN 2048)
# The terrain file: open, block loading, clumps on a driver that draws nothing, regions.
tidewake_fuzz_target(NAME TerrainFileFuzz SOURCES terrain_fuzz.cpp LIBS tidewake_game_lake tidewake_gamedata RUNS 20000 MAX_LEN 4096)
# A shape's load: a model and its animation files, stepped as the game steps them.
tidewake_fuzz_target(NAME ShapeLoadFuzz SOURCES shape_fuzz.cpp LIBS tidewake_game_lake tidewake_modelwriter RUNS 20000 MAX_LEN 8192)
# The treeline's wall file, scattered and compiled, and its block file with block loading and regions.
tidewake_fuzz_target(NAME TreelineWallFuzz SOURCES treeline_wall_fuzz.cpp LIBS tidewake_game_lake tidewake_gamedata RUNS 5000 MAX_LEN 2048)
tidewake_fuzz_target(NAME TreelineBlockFuzz SOURCES treeline_block_fuzz.cpp LIBS tidewake_game_lake tidewake_gamedata RUNS 5000 MAX_LEN 65536)
# The fixed-object grids (".fob" and ".shp") with cell creation and regions; the scattered objects'
# type files (".rnd", ".rob", the text form) with the compiled copy and the scattering.
tidewake_fuzz_target(NAME FixedGridFuzz SOURCES fixed_grid_fuzz.cpp LIBS tidewake_game_lake tidewake_gamedata RUNS 5000 MAX_LEN 8192)
tidewake_fuzz_target(NAME RandomTypesFuzz SOURCES random_types_fuzz.cpp LIBS tidewake_game_lake tidewake_gamedata RUNS 5000 MAX_LEN 4096)
# An effect's ".ifl" frame list, read, loaded beside the writer's effect square and stepped.
tidewake_fuzz_target(NAME FrameListFuzz SOURCES ifl_fuzz.cpp LIBS tidewake_game_lake tidewake_modelwriter RUNS 5000 MAX_LEN 2048)
# The angler's profile file as selecting an angler reads it, and the angler list.
tidewake_fuzz_target(NAME AnglerProfileFuzz SOURCES angler_profile_fuzz.cpp LIBS tidewake_game_lake RUNS 20000 MAX_LEN 4096)
# The species a lake file's fish rows name: the species tables' lookups, the lure rating and a fish
# stepped with each.
tidewake_fuzz_target(NAME FishSpeciesFuzz SOURCES fish_species_fuzz.cpp LIBS tidewake_game_lake tidewake_gamedata RUNS 5000 MAX_LEN 2048)
# An angler's painted lure: the custom image checked against its template and its colours taken.
tidewake_fuzz_target(NAME LureCustomFuzz SOURCES lure_custom_fuzz.cpp LIBS tidewake_game_lake tidewake_modelwriter RUNS 5000 MAX_LEN 16384)
# The lake file's fish rows to a built population: the rows checked, the fish made, placed,
# weighed and stepped.
tidewake_fuzz_target(NAME FishPopulationFuzz SOURCES fish_population_fuzz.cpp LIBS tidewake_game_lake tidewake_gamedata RUNS 1000 MAX_LEN 400)
# The header of an angler's custom skin bitmap, whose depth decides whether the skin is taken.
tidewake_fuzz_target(NAME CustomSkinFuzz SOURCES custom_skin_fuzz.cpp LIBS tidewake_game_lake RUNS 2000 MAX_LEN 64)
