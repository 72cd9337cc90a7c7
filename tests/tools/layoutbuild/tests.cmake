# The layout builder's command line: a description in, a ".tbi" out; a wrong description fails.
add_test(NAME LayoutbuildWritesALayout
  COMMAND sh -c "d=$(mktemp -d) && printf 'sounds 1 2 3 4\\nwidget 0 5 0x80 0 10 20 30 40 1 0 0 0 0 0 0 0 0\\n' > \"$d/a.txt\" && \"$1\" \"$d/a.txt\" \"$d/a.tbi\" && [ \"$(dd if=\"$d/a.tbi\" bs=1 count=4 2>/dev/null)\" = TBI: ] && grep -q BTN: \"$d/a.tbi\"; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:layoutbuild>)
add_test(NAME LayoutbuildRefusesTheDefaultButtonsId
  COMMAND sh -c "d=$(mktemp -d) && printf 'widget 0 16 0 0 10 20 30 40 1 0 0 0 0 0 0 0 0\\n' > \"$d/a.txt\" && \"$1\" \"$d/a.txt\" \"$d/a.tbi\"; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:layoutbuild>)
set_tests_properties(LayoutbuildRefusesTheDefaultButtonsId PROPERTIES WILL_FAIL TRUE)
