# The animation tests read the writer's ".anm" fixtures.
if(TARGET tests_facet)
  target_link_libraries(tests_facet PRIVATE tidewake_animwriter)
endif()
if(TARGET tidewake_bench)
  target_link_libraries(tidewake_bench PRIVATE tidewake_animwriter)
endif()
# The writer's command line: a folder in, both animations out (12 + 20 + 36 bytes
# per keyframe); a wrong call fails.
add_test(NAME AnimwriterWritesTheChainAnimations
  COMMAND sh -c "d=$(mktemp -d) && \"$1\" \"$d\" && [ $(wc -c < \"$d/x.anm\") -eq 284 ] && [ $(wc -c < \"$d/x-01.anm\") -eq 176 ]; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:animwriter>)
add_test(NAME AnimwriterRefusesAWrongCall COMMAND animwriter)
set_tests_properties(AnimwriterRefusesAWrongCall PROPERTIES WILL_FAIL TRUE)
add_test(NAME AnimwriterReportsAFolderItCannotWrite COMMAND animwriter /nonexistent/folder)
set_tests_properties(AnimwriterReportsAFolderItCannotWrite PROPERTIES WILL_FAIL TRUE)
