# The play-through: the shipped program played by the scripts of this folder as a player's first
# session, each step's shot compared with its golden. A program and a label of its own
# ("playthrough"): its runs are long, and ./test.sh -L playthrough runs them alone. Each run is an
# entry of its own: the first session sets up the first install's folder, in which the second
# session loads its save and with whose shots the first session on a fresh install is compared.
if(NOT TIDEWAKE_FUZZ AND TARGET tidewake)
  set(playthrough_dir ${CMAKE_CURRENT_LIST_DIR})
  add_executable(tests_playthrough ${playthrough_dir}/playthrough.cpp ${PROJECT_SOURCE_DIR}/tests/game/shipped_fixture.cpp
                 ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
  target_include_directories(tests_playthrough PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(tests_playthrough PRIVATE tidewake_platform tidewake_test_pictures GTest::gtest)
  target_compile_definitions(tests_playthrough PRIVATE TIDEWAKE_PROGRAM="$<TARGET_FILE:tidewake>"
                             TIDEWAKE_PLAYTHROUGH_DIR="${playthrough_dir}"
                             TIDEWAKE_PLAYTHROUGH_WORK="${CMAKE_CURRENT_BINARY_DIR}/playthrough")
  tidewake_test_code(tests_playthrough)
  add_dependencies(tests_playthrough tidewake)
  foreach(run "first|AFirstSessionCastsAndSavesOnTheFirstLake" "second|ASecondSessionLoadsTheSave"
              "trip-end|ATripLoadedLateInItsDayIsPlayedToItsEnd"
              "fresh-install|TheFirstSessionOnAFreshInstallGivesTheSameShots"
              "trips|ASavedGameLoadedDuringPlayAndASecondTripReplaceTheLakeInOneRun")
    string(REPLACE "|" ";" run "${run}")
    list(GET run 0 name)
    list(GET run 1 test)
    add_test(NAME game/playthrough/${name} COMMAND tests_playthrough --gtest_filter=PlayThrough.${test})
    # A run waits 28 minutes for the program (playthrough.cpp), under the entry's limit, so that a
    # run that hangs fails naming its step and ends its program; the first session, two minutes
    # on a quiet machine, took over twelve on one loaded at five times its cores.
    set_tests_properties(game/playthrough/${name} PROPERTIES LABELS playthrough TIMEOUT 1800
                         ENVIRONMENT "${TIDEWAKE_TEST_GL_ENVIRONMENT}")
  endforeach()
  set_tests_properties(game/playthrough/first PROPERTIES FIXTURES_SETUP playthrough_first_install)
  set_tests_properties(game/playthrough/second game/playthrough/fresh-install PROPERTIES
                       FIXTURES_REQUIRED playthrough_first_install)
  # The day's end moves the saved trip's clock: it plays after the second session has loaded it.
  set_tests_properties(game/playthrough/second PROPERTIES FIXTURES_SETUP playthrough_second_session)
  set_tests_properties(game/playthrough/trip-end PROPERTIES
                       FIXTURES_REQUIRED "playthrough_first_install;playthrough_second_session")
  # An online tournament between two processes of the shipped program on loopback.
  target_sources(tests_playthrough PRIVATE ${playthrough_dir}/online.cpp)
  add_test(NAME game/playthrough/online-tournament COMMAND tests_playthrough
           --gtest_filter=OnlineTournament.AFishTheJoinerKeptIsWeighedInBothStandingsWithBothHomeTowns)
  add_test(NAME game/playthrough/online-quit COMMAND tests_playthrough
           --gtest_filter=OnlineTournament.TheJoinersQuitFromTheSystemMenuLandsOnTheLanListAndTheHostSeesItLeave)
  add_test(NAME game/playthrough/online-trip-conditions COMMAND tests_playthrough
           --gtest_filter=OnlineTournament.TheJoinerOfATripReadsTheHostsWaterTemperatureAndSky)
  # The second day's pair (OnlineTournament.TheJoinersSecondDayHasTheHostsWaterTemperatureAndSky) is no
  # entry yet: in one of two whole runs its joiner's script stopped after day 2's welcome.
  add_test(NAME game/playthrough/online-chat COMMAND tests_playthrough
           --gtest_filter=OnlineTournament.TheChatsLinesTypedInTheLobbyAndOnTheLakeReachTheOtherPlayer)
  add_test(NAME game/playthrough/online-lobby-leave COMMAND tests_playthrough
           --gtest_filter=OnlineTournament.AJoinerWhoseHostLeavesTheLobbyHostsTheLobbyAndStartsTheGame)
  # The lobby's pair: its shots, compared with game/golden/online/, wait for the quick messages to
  # close and the host's list to refill.
  add_test(NAME game/playthrough/online-lobby COMMAND tests_playthrough
           --gtest_filter=OnlineTournament.TheJoinersLobbyReadsTheHostsLastSettingsAndTheHostsListForgetsTheJoiner)
  # The failed join's pair (OnlineTournament.AWrongPasswordIsToldOverAGameListPlacedWhileAMessageShowed)
  # is no entry yet: in one of four runs side by side its joiner, which the session had made the
  # host, kept its joiner's lobby.
  set_tests_properties(game/playthrough/online-tournament game/playthrough/online-quit game/playthrough/online-chat
                       game/playthrough/online-lobby-leave game/playthrough/online-lobby
                       game/playthrough/online-trip-conditions PROPERTIES LABELS playthrough
                       ENVIRONMENT "${TIDEWAKE_TEST_GL_ENVIRONMENT};TMPDIR=${CMAKE_BINARY_DIR}/tmp")
  add_test(NAME game/playthrough/comparison COMMAND tests_playthrough --gtest_filter=PlayThroughShotComparison.*)
  set_tests_properties(game/playthrough/comparison PROPERTIES LABELS playthrough)
endif()
