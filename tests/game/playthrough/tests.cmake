# The play-through: the shipped program played by the scripts of this folder as a player's first
# session, each step's shot compared with its golden. A program and a label of its own
# ("playthrough"): its runs are long, and ./test.sh -L playthrough runs them alone.
if(NOT TIDEWAKE_FUZZ AND TARGET tidewake)
  set(playthrough_dir ${CMAKE_CURRENT_LIST_DIR})
  add_executable(tests_playthrough ${playthrough_dir}/playthrough.cpp ${PROJECT_SOURCE_DIR}/tests/game/shipped_fixture.cpp
                 ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
  target_include_directories(tests_playthrough PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(tests_playthrough PRIVATE tidewake_platform tidewake_test_pictures GTest::gtest)
  target_compile_definitions(tests_playthrough PRIVATE TIDEWAKE_PROGRAM="$<TARGET_FILE:tidewake>"
                             TIDEWAKE_PLAYTHROUGH_DIR="${playthrough_dir}")
  tidewake_test_code(tests_playthrough)
  add_dependencies(tests_playthrough tidewake)
  add_test(NAME game/playthrough COMMAND tests_playthrough)
  set_tests_properties(game/playthrough PROPERTIES LABELS playthrough TIMEOUT 900
                       ENVIRONMENT "${TIDEWAKE_TEST_GL_ENVIRONMENT}")
endif()
