# DirectPlay 8: dp8probe (one peer driven by commands, for the tests across processes), and the
# tests whose peers run their worker threads in this process, in a program of their own. Their
# label "platform_threads" answers both "ctest -L platform" and "-L threads" (labels are matched
# as patterns), so they also run in ./test.sh's ThreadSanitizer build, which makes tests_threads
# and, through the dependency below, this program.
add_executable(dp8probe ${CMAKE_CURRENT_LIST_DIR}/dp8probe.cpp)
target_link_libraries(dp8probe PRIVATE tidewake_platform)
if(TARGET tests_platform)
  target_compile_definitions(tests_platform PRIVATE TIDEWAKE_DP8PROBE="$<TARGET_FILE:dp8probe>")
  add_dependencies(tests_platform dp8probe)
endif()

file(GLOB dplay8_threads CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/threads/*.cpp")
add_executable(tests_platform_threads ${dplay8_threads})
target_include_directories(tests_platform_threads PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tests_platform_threads PRIVATE tidewake_platform GTest::gtest GTest::gtest_main)
tidewake_test_code(tests_platform_threads)
tidewake_test_suites(tests_platform_threads AREA platform_threads LABELS platform_threads)

function(tidewake_platform_threads_join_tsan)
  if(TARGET tests_threads)
    add_dependencies(tests_threads tests_platform_threads)
  endif()
endfunction()
cmake_language(DEFER CALL tidewake_platform_threads_join_tsan)
