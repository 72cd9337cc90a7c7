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
# The network transport's tests run the DirectPlay stand-in's worker threads beside the game
# thread, so they live here too.
file(GLOB comm_threads CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/comm/threads/*.cpp")
add_executable(tests_threads
  ${CMAKE_CURRENT_LIST_DIR}/tbsound_threads.cpp ${CMAKE_CURRENT_LIST_DIR}/files_fixture.cpp ${comm_threads})
target_include_directories(tests_threads PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tests_threads PRIVATE tidewake_toolbox tidewake_volpack tidewake_soundgen tidewake_avigen
                      GTest::gtest GTest::gtest_main)
tidewake_test_code(tests_threads)
tidewake_test_suites(tests_threads AREA threads LABELS threads ENVIRONMENT SDL_AUDIODRIVER=dummy)

# comm_peer: one game transport driven by commands, for the tests across processes.
add_executable(comm_peer ${CMAKE_CURRENT_LIST_DIR}/comm/comm_peer.cpp)
target_link_libraries(comm_peer PRIVATE tidewake_toolbox)
if(TARGET tests_toolbox)
  target_compile_definitions(tests_toolbox PRIVATE TIDEWAKE_COMM_PEER="$<TARGET_FILE:comm_peer>")
  add_dependencies(tests_toolbox comm_peer)
endif()
