# The catch run (catchrun.h): the first lake of the built default data set and the lake scene
# stepped headless under a script, from the cast to the catch screen. The library serves the
# program and the benchmark; the checks below run the program as CI runs it.
if(NOT TIDEWAKE_FUZZ)
  set(catchrun_dir ${CMAKE_CURRENT_LIST_DIR})
  add_library(tidewake_catchrun STATIC ${catchrun_dir}/catchrun.cpp ${PROJECT_SOURCE_DIR}/tests/game/world/loop_fixture.cpp)
  target_include_directories(tidewake_catchrun PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests ${catchrun_dir})
  target_link_libraries(tidewake_catchrun PUBLIC tidewake_game_shell GTest::gtest)
  add_executable(tidewake_catchrun_program ${catchrun_dir}/main.cpp)
  set_target_properties(tidewake_catchrun_program PROPERTIES OUTPUT_NAME tidewake_catchrun)
  target_link_libraries(tidewake_catchrun_program PRIVATE tidewake_catchrun)
  # The run reads the data set the build writes beside the shipped program.
  add_dependencies(tidewake_catchrun_program tidewake_dataset)
  set(catchrun_data $<TARGET_FILE_DIR:tidewake>)

  # The committed script and start time, its golden log and its recording.
  set(catchrun_script ${catchrun_dir}/catch.script)
  set(catchrun_start 222732)
  # The line-out check's own start time: there a hybrid striper of 11 lb takes the lure.
  set(catchrun_strong_start 238570)
  set(catchrun_env ${TIDEWAKE_TEST_GL_ENVIRONMENT} TMPDIR=${CMAKE_BINARY_DIR}/tmp)
  foreach(check catch replay golden no-hookset line-out no-lake)
    set(script ${catchrun_script})
    set(start ${catchrun_start})
    if(check STREQUAL "no-hookset")
      set(script ${catchrun_dir}/nohookset.script)
    elseif(check STREQUAL "line-out")
      set(script ${catchrun_dir}/lineout.script)
      set(start ${catchrun_strong_start})
    endif()
    add_test(NAME game/catchrun/${check}
      COMMAND tidewake_catchrun_program --data ${catchrun_data} --script ${script} --start ${start} --check ${check}
              --golden ${catchrun_dir}/catch.golden.log)
    set_tests_properties(game/catchrun/${check} PROPERTIES LABELS game ENVIRONMENT "${catchrun_env}")
  endforeach()
  # The two fights of the landing-rate run from one start time: the careful fight lands the 5.9 lb
  # hybrid striper that the careless one (the reel held against the middle drag) loses.
  add_test(NAME game/catchrun/technique
    COMMAND tidewake_catchrun_program --data ${catchrun_data} --script ${catchrun_dir}/careful14.script --start 325679
            --check technique --versus ${catchrun_dir}/careless14.script)
  set_tests_properties(game/catchrun/technique PROPERTIES LABELS game ENVIRONMENT "${catchrun_env}")
  # A lure of another kind takes fish too: the inline spinner, reeled in slow bursts that let it sink
  # to the stripers, hooks and lands one (reeled steadily at the dial's fastest it runs at the
  # surface over them and none follows).
  add_test(NAME game/catchrun/spinner
    COMMAND tidewake_catchrun_program --data ${catchrun_data} --script ${catchrun_dir}/spinner.script --start 325800
            --check catch)
  set_tests_properties(game/catchrun/spinner PROPERTIES LABELS game ENVIRONMENT "${catchrun_env}")
  # The bite rate: at least 15 of 20 start times, 7919 ms apart, hook a fish. Each start time is a
  # run of its own that writes its log; the check counts the logs that name a hook set (and removes
  # them, so that each check counts fresh runs).
  set(bite_rate_logs ${CMAKE_CURRENT_BINARY_DIR}/bite-rate)
  foreach(k RANGE 19)
    math(EXPR start "${catchrun_start} + ${k} * 7919")
    add_test(NAME game/catchrun/bite-rate/${k}
      COMMAND tidewake_catchrun_program --data ${catchrun_data} --script ${catchrun_script} --start ${start}
              --log ${bite_rate_logs}/${k}.log)
    set_tests_properties(game/catchrun/bite-rate/${k} PROPERTIES LABELS game ENVIRONMENT "${catchrun_env}"
                         FIXTURES_SETUP catchrun_bite_rate)
  endforeach()
  add_test(NAME game/catchrun/bite-rate
    COMMAND ${CMAKE_COMMAND} -DLOGS=${bite_rate_logs} -DRUNS=20 -DAT_LEAST=15 -P ${catchrun_dir}/bite_rate.cmake)
  set_tests_properties(game/catchrun/bite-rate PROPERTIES LABELS game FIXTURES_REQUIRED catchrun_bite_rate)
  file(MAKE_DIRECTORY ${bite_rate_logs})
  # A recording written by one run replays to its hashes in another process.
  add_test(NAME game/catchrun/record
    COMMAND tidewake_catchrun_program --data ${catchrun_data} --script ${catchrun_script} --start ${catchrun_start}
            --record ${CMAKE_CURRENT_BINARY_DIR}/catch.recording --hashes ${CMAKE_CURRENT_BINARY_DIR}/catch.hashes)
  add_test(NAME game/catchrun/replay-recording
    COMMAND tidewake_catchrun_program --data ${catchrun_data} --replay ${CMAKE_CURRENT_BINARY_DIR}/catch.recording
            --hashes ${CMAKE_CURRENT_BINARY_DIR}/catch.hashes)
  set_tests_properties(game/catchrun/record game/catchrun/replay-recording PROPERTIES LABELS game
                       ENVIRONMENT "${catchrun_env}")
  set_tests_properties(game/catchrun/record PROPERTIES FIXTURES_SETUP catchrun_recording)
  set_tests_properties(game/catchrun/replay-recording PROPERTIES FIXTURES_REQUIRED catchrun_recording)
endif()
