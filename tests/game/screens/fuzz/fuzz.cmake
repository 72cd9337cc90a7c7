# Game layouts: any bytes as a game ".tbi", loaded through FishingInterface with the game's widgets
# and art, processed, drawn, saved and cleared; seeded by the game-layout writer. (The Toolbox's
# layout target stays on the Toolbox's row: tests/toolbox/interface/fuzz.)
tidewake_fuzz_target(NAME GameLayoutFuzz SOURCES gamelayout_fuzz.cpp
                     LIBS tidewake_gamedata tidewake_animwrite tidewake_fontbuild RUNS 20000 MAX_LEN 4096)
# The lake list: any bytes as "LakeList.tbt", read into records whose texts stay terminated, with
# the case-blind lookup over them.
tidewake_fuzz_target(NAME LakeListFuzz SOURCES lakelist_fuzz.cpp LIBS tidewake_gamedata RUNS 20000 MAX_LEN 4096)
# The livewell's saved block: any bytes through LoadLivewell. A refused block leaves the livewell
# as it was; a taken one holds at most five fish of the species table, heaviest first, with finite
# positive weights. Seeded by SaveLivewell.
tidewake_fuzz_target(NAME LivewellFuzz SOURCES livewell_fuzz.cpp LIBS tidewake_gamedata RUNS 20000 MAX_LEN 512)
# The tournament's saved block: any bytes through Tournament::Load, a loaded block saved again and
# scored; seeded by the tournament's own Save.
tidewake_fuzz_target(NAME TournamentBlockFuzz SOURCES tournament_fuzz.cpp LIBS tidewake_game_frontend
                     RUNS 20000 MAX_LEN 8192)
# The host's table of the field: any bytes through Tournament::UpdateAnglerInfo; seeded by the
# tables a tournament writes.
tidewake_fuzz_target(NAME AnglerInfoFuzz SOURCES anglerinfo_fuzz.cpp LIBS tidewake_game_frontend
                     RUNS 20000 MAX_LEN 6000)
# The location snapshot: any bytes as one line of "Location Snap Shot.txt" (bounded fields, the
# record written again parses the same) and as the file browsed for a lake.
tidewake_fuzz_target(NAME SnapshotLineFuzz SOURCES snapshot_fuzz.cpp LIBS tidewake_game_frontend RUNS 20000 MAX_LEN 2048)
# The career's saved block: any bytes through Career::Load. A refused block leaves the career as it
# was; a taken one keeps its ranges and terminated, separator-free names and saves and loads back to
# the same career. Seeded by the career's own Save over seasons set up at every level.
tidewake_fuzz_target(NAME CareerBlockFuzz SOURCES career_fuzz.cpp LIBS tidewake_game_frontend RUNS 20000 MAX_LEN 1024)
# A saved game's staging read: a mode byte and any bytes through SaveGame::Read, which takes only a
# sound file and never touches the running game; seeded by SaveGame::Save.
tidewake_fuzz_target(NAME SaveGameFuzz SOURCES savegame_fuzz.cpp LIBS tidewake_game_frontend RUNS 20000 MAX_LEN 12288)
