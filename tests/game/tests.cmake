# The game's tests write their volumes with the volume packer.
if(TARGET tests_game)
  target_link_libraries(tests_game PRIVATE tidewake_volpack)
endif()
