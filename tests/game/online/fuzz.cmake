# The session's message handler over any type, sender and body, seeded by the session's own body
# writers.
tidewake_fuzz_target(NAME OnlineMessageFuzz SOURCES online_fuzz.cpp scripted_transport_fixture.cpp
                     LIBS tidewake_game_frontend RUNS 30000 MAX_LEN 6000)
# What the multiplayer screens read from outside: typed addresses, listed game names and the host's
# lobby settings.
tidewake_fuzz_target(NAME MPScreensFuzz SOURCES mpscreens_fuzz.cpp LIBS tidewake_game_frontend RUNS 20000 MAX_LEN 300)
