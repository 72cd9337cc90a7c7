# The art table's bytes-twice check, a third of the names in each test: an entry per test.
if(TARGET tests_game)
  set_property(TARGET tests_game APPEND PROPERTY TIDEWAKE_TESTS_ALONE EveryThirdName/GameArtTwice)
endif()
