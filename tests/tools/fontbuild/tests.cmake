# The font builder's command line: a face in, a ".tbf" out; a wrong call fails.
add_test(NAME FontbuildWritesAFont
  COMMAND sh -c "d=$(mktemp -d) && \"$1\" 'DejaVu Sans' 14 \"$d/f.tbf\" --mode 2 && [ \"$(head -c 4 \"$d/f.tbf\")\" = TBF: ] && [ $(wc -c < \"$d/f.tbf\") -gt 4000 ]; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:fontbuild>)
add_test(NAME FontbuildRefusesAWrongCall COMMAND fontbuild "DejaVu Sans" not-a-height out.tbf)
set_tests_properties(FontbuildRefusesAWrongCall PROPERTIES WILL_FAIL TRUE)
add_test(NAME FontbuildRefusesAnAlphaFontInAnOldVersion COMMAND fontbuild "DejaVu Sans" 14 old.tbf --version 1000)
set_tests_properties(FontbuildRefusesAnAlphaFontInAnOldVersion PROPERTIES WILL_FAIL TRUE)
