# The game-layout writer's command line: a description in, a game ".tbi" out (the prefix first, a
# push button's caption in the text table); a wrong description fails.
add_test(NAME GamelayoutWritesAGameLayout
  COMMAND sh -c "d=$(mktemp -d) && printf 'widget 65 id=5 border=2\\nwidget 66 id=6 x=40\\n' > \"$d/a.txt\" && \"$1\" \"$d/a.txt\" \"$d/a.tbi\" && [ \"$(dd if=\"$d/a.tbi\" bs=1 count=4 2>/dev/null)\" = FID: ] && grep -q TXT: \"$d/a.tbi\" && grep -q BTN: \"$d/a.tbi\"; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:gamelayout>)
add_test(NAME GamelayoutRefusesAnUnknownField
  COMMAND sh -c "d=$(mktemp -d) && printf 'widget 66 id=6 colour=3\\n' > \"$d/a.txt\" && \"$1\" \"$d/a.txt\" \"$d/a.tbi\"; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:gamelayout>)
set_tests_properties(GamelayoutRefusesAnUnknownField PROPERTIES WILL_FAIL TRUE)
# The data-set program refuses a layout description it cannot build, naming the file and the line,
# and exits non-zero: here a copy of the descriptions with an unknown widget type on MainMenu's
# line 14.
add_test(NAME GamedatasetRefusesABrokenLayoutDescription
  COMMAND sh -c "d=$(mktemp -d) && cp -R \"$2\" \"$d/layouts\" && printf 'widget 99 id=10099\\n' >> \"$d/layouts/MainMenu.tbi.txt\" && mkdir \"$d/out\" && ASAN_OPTIONS=detect_leaks=0 \"$1\" \"$d/out\" \"$d/layouts\" 2> \"$d/err\"; r=$?; cat \"$d/err\"; grep -q 'MainMenu.tbi.txt:14: unknown widget type 99' \"$d/err\" && [ $r -eq 1 ]; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:gamedataset> ${PROJECT_SOURCE_DIR}/tools/gamedata/layouts)
# The data-set builder gives the same bytes built twice, the second time in another folder, time
# zone, locale and on one processor (the two manifests compared).
add_test(NAME DataSetBuildsAlikeElsewhere
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/dataset_alike.sh $<TARGET_FILE:gamedataset>)
