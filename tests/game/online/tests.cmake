# mp_peer: one online session driven by commands, for the tests across processes.
add_executable(mp_peer ${CMAKE_CURRENT_LIST_DIR}/mp_peer.cpp)
target_include_directories(mp_peer PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(mp_peer PRIVATE tidewake_game_frontend)
if(TARGET tests_game)
  target_compile_definitions(tests_game PRIVATE TIDEWAKE_MP_PEER="$<TARGET_FILE:mp_peer>")
  add_dependencies(tests_game mp_peer)
endif()
# The session benchmark drains a scripted transport.
if(TARGET tidewake_bench)
  target_sources(tidewake_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scripted_transport_fixture.cpp)
endif()
