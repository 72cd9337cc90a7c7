# The sound tests and the mixer benchmark build their files with the sound writer.
if(TARGET tests_platform)
  target_link_libraries(tests_platform PRIVATE tidewake_soundgen)
endif()
if(TARGET tests_toolbox)
  target_link_libraries(tests_toolbox PRIVATE tidewake_soundgen)
endif()
if(TARGET tidewake_bench)
  target_link_libraries(tidewake_bench PRIVATE tidewake_soundgen)
endif()
# The writer's command line: each kind writes a file that starts as its format says; a wrong call fails.
add_test(NAME SoundgenWritesEachKind
  COMMAND sh -c "d=$(mktemp -d) && for k in pcm ima msadpcm; do \"$1\" $k \"$d/$k.wav\" && [ \"$(head -c 4 \"$d/$k.wav\")\" = RIFF ] || exit 1; done && \"$1\" midi \"$d/m.mid\" && [ \"$(head -c 4 \"$d/m.mid\")\" = MThd ]; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:soundgen>)
add_test(NAME SoundgenRefusesAWrongCall COMMAND soundgen wave)
set_tests_properties(SoundgenRefusesAWrongCall PROPERTIES WILL_FAIL TRUE)
# The synthesis tests (tests/tools/soundgen/synth_test.cpp).
if(TARGET tests_tools)
  target_link_libraries(tests_tools PRIVATE tidewake_soundgen)
endif()
