# The animation writer's command line: a script in, a ".tba" out; a wrong script fails.
add_test(NAME AnimwriteWritesAnAnimation
  COMMAND sh -c "d=$(mktemp -d) && printf 'size 8 8\\ntable 1 parts.tbb\\nframe 0 0 8 8\\nbox 0 0 8 8 1 0x8002\\ntag 0 5\\n' > \"$d/a.txt\" && \"$1\" \"$d/a.txt\" \"$d/a.tba\" && [ \"$(dd if=\"$d/a.tba\" bs=1 skip=8 count=2 2>/dev/null)\" = TB ] && grep -q TAG: \"$d/a.tba\"; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:animwrite>)
add_test(NAME AnimwriteRefusesAWrongScript
  COMMAND sh -c "d=$(mktemp -d) && printf 'frame 0 0 8\\n' > \"$d/a.txt\" && \"$1\" \"$d/a.txt\" \"$d/a.tba\"; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:animwrite>)
set_tests_properties(AnimwriteRefusesAWrongScript PROPERTIES WILL_FAIL TRUE)
