# The game's tests write their volumes with the volume packer; the widget tests stand on the
# Toolbox's test fixtures (a scratch folder, captured reports) and make their fonts, animations and
# layouts with the tools (the game-layout writer of tools/gamedata builds every layout); the shape
# and object tests write their models and animations with the model and animation writers.
if(TARGET tests_game)
  target_sources(tests_game PRIVATE ${PROJECT_SOURCE_DIR}/tests/toolbox/files_fixture.cpp
                 ${PROJECT_SOURCE_DIR}/tests/toolbox/report_fixture.cpp)
  target_link_libraries(tests_game PRIVATE tidewake_volpack tidewake_fontbuild tidewake_animwrite tidewake_gamedata
                        tidewake_modelwriter tidewake_animwriter tidewake_avigen)
endif()
# The menu-frames benchmark runs the game's loops; the game-layout benchmark loads and draws a
# layout of game widgets.
# The play-through benchmark starts the program as shipped, on the data set beside it.
if(TARGET tidewake_bench)
  target_link_libraries(tidewake_bench PRIVATE tidewake_game tidewake_gamedata tidewake_animwrite tidewake_fontbuild)
  target_compile_definitions(tidewake_bench PRIVATE TIDEWAKE_PROGRAM="$<TARGET_FILE:tidewake>")
  add_dependencies(tidewake_bench tidewake)
  # Beside it, the least program that shows frames.
  add_executable(tidewake_bare_present ${PROJECT_SOURCE_DIR}/tests/game/shell/bare_present.cpp)
  target_include_directories(tidewake_bare_present PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(tidewake_bare_present PRIVATE tidewake_platform)
  target_compile_definitions(tidewake_bench PRIVATE TIDEWAKE_BARE_PRESENT="$<TARGET_FILE:tidewake_bare_present>")
  add_dependencies(tidewake_bench tidewake_bare_present)
endif()
# The shipped program's first presented frame seen from outside: a library preloaded into it (and
# into the bare program, run for one frame beside it by the start-up benchmark) notes what the process
# has spent and loaded at its first swap, and ends it.
if(TARGET tests_game OR TARGET tidewake_bench)
  add_library(tidewake_first_frame_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/shell/first_frame_probe.cpp)
  target_compile_definitions(tidewake_first_frame_probe PRIVATE ${tidewake_opened_sonames})
  target_link_libraries(tidewake_first_frame_probe PRIVATE ${CMAKE_DL_LIBS})
endif()
if(TARGET tests_game)
  target_compile_definitions(tests_game PRIVATE TIDEWAKE_FIRST_FRAME_PROBE="$<TARGET_FILE:tidewake_first_frame_probe>")
  add_dependencies(tests_game tidewake_first_frame_probe)
endif()
if(TARGET tidewake_bench)
  target_compile_definitions(tidewake_bench PRIVATE TIDEWAKE_FIRST_FRAME_PROBE="$<TARGET_FILE:tidewake_first_frame_probe>")
  add_dependencies(tidewake_bench tidewake_first_frame_probe)
endif()
# Each default lake's look through the shipped program: an entry a lake; the views under the water,
# an entry a view; Escape on the dialogs, an entry a road.
if(TARGET tests_game)
  set_property(TARGET tests_game APPEND PROPERTY TIDEWAKE_TESTS_ALONE EachDefaultLake/ShippedLakeLook ShippedUnderwater
                                                                       ShippedDialogEscape)
endif()
