# The game-layout writer's command line: a description in, a game ".tbi" out (the prefix first, a
# push button's caption in the text table); a wrong description fails.
add_test(NAME GamelayoutWritesAGameLayout
  COMMAND sh -c "d=$(mktemp -d) && printf 'widget 65 id=5 border=2\\nwidget 66 id=6 x=40\\n' > \"$d/a.txt\" && \"$1\" \"$d/a.txt\" \"$d/a.tbi\" && [ \"$(dd if=\"$d/a.tbi\" bs=1 count=4 2>/dev/null)\" = FID: ] && grep -q TXT: \"$d/a.tbi\" && grep -q BTN: \"$d/a.tbi\"; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:gamelayout>)
add_test(NAME GamelayoutRefusesAnUnknownField
  COMMAND sh -c "d=$(mktemp -d) && printf 'widget 66 id=6 colour=3\\n' > \"$d/a.txt\" && \"$1\" \"$d/a.txt\" \"$d/a.tbi\"; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:gamelayout>)
set_tests_properties(GamelayoutRefusesAnUnknownField PROPERTIES WILL_FAIL TRUE)
# The data-set builder gives the same bytes built twice, the second time in another folder, time
# zone, locale and on one processor (the two manifests compared).
add_test(NAME DataSetBuildsAlikeElsewhere
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/dataset_alike.sh $<TARGET_FILE:gamedataset>)
