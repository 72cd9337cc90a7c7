# The generator's command line: a movie out, in the RIFF "AVI " form; a wrong call fails.
add_test(NAME AvigenWritesAMovie
  COMMAND sh -c "d=$(mktemp -d) && \"$1\" --mjpeg --size 32x16 --frames 4 \"$d/m.avi\" && [ \"$(head -c 4 \"$d/m.avi\")\" = RIFF ] && [ \"$(head -c 12 \"$d/m.avi\" | tail -c 4)\" = 'AVI ' ] && \"$1\" --silent --rgb32 \"$d/s.avi\" && [ -s \"$d/s.avi\" ]; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:avigen>)
add_test(NAME AvigenRefusesAWrongCall COMMAND avigen --size 0x5 out.avi)
set_tests_properties(AvigenRefusesAWrongCall PROPERTIES WILL_FAIL TRUE)
# The library's tests link it.
if(TARGET tests_tools)
  target_link_libraries(tests_tools PRIVATE tidewake_avigen)
endif()
