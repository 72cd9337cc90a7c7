# The game's settings file as the shell reads it.
tidewake_fuzz_target(NAME GameSettingsFuzz SOURCES settings_fuzz.cpp LIBS tidewake_game_shell RUNS 20000 MAX_LEN 2048)
