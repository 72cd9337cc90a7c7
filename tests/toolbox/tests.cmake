# The file tests and the volume benchmark build their archives with the volume packer; fonts and
# animations come from the font builder and the animation writer.
if(TARGET tests_toolbox)
  target_link_libraries(tests_toolbox PRIVATE tidewake_volpack tidewake_fontbuild tidewake_animwrite)
endif()
if(TARGET tidewake_bench)
  target_link_libraries(tidewake_bench PRIVATE tidewake_volpack)
endif()
