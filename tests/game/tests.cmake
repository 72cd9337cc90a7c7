# The game's tests write their volumes with the volume packer.
if(TARGET tests_game)
  target_link_libraries(tests_game PRIVATE tidewake_volpack)
endif()
# The menu-frames benchmark runs the game's loops.
if(TARGET tidewake_bench)
  target_link_libraries(tidewake_bench PRIVATE tidewake_game)
endif()
