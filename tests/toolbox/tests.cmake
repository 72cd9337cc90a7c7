# The file tests and the volume benchmark build their archives with the volume packer; fonts
# (of the tests and of the help-page benchmark), animations and interface layouts come from the
# font builder, the animation writer and the layout builder.
if(TARGET tests_toolbox)
  target_link_libraries(tests_toolbox PRIVATE tidewake_volpack tidewake_fontbuild tidewake_animwrite tidewake_layoutbuild)
endif()
if(TARGET tidewake_bench)
  target_link_libraries(tidewake_bench PRIVATE tidewake_volpack tidewake_fontbuild)
endif()

# The sound with its real threads, in a program of its own: labelled "threads", it also runs
# in ./test.sh's ThreadSanitizer build, which builds only this program.
add_executable(tests_threads
  ${CMAKE_CURRENT_LIST_DIR}/tbsound_threads.cpp ${CMAKE_CURRENT_LIST_DIR}/files_fixture.cpp)
target_include_directories(tests_threads PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tests_threads PRIVATE tidewake_toolbox tidewake_volpack tidewake_soundgen tidewake_avigen
                      GTest::gtest GTest::gtest_main)
tidewake_test_code(tests_threads NO_PCH)
gtest_discover_tests(tests_threads DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT SDL_AUDIODRIVER=dummy LABELS threads)
