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
# The lake builder's recipes: a good one builds its lake folder; one whose terrain breaks the block
# height rule, whose start lies on land or outside the boat area, or whose statistics name a species
# outside 0 to 34 is refused with its message and a non-zero exit.
set(lakebuild_recipe "name Reed_Pond\\ngrid 4 3 8 20 0.25\\nbasin 0.5 0.5 0.35 0.35 6\\nfish 0 60 8 5 2\\nfish 11 40 2 1 0.5\\nstart 0.5 0.5 0\\nboat 0.1 0.1 0.9 0.9\\ndocks 1\\nstumps 2\\n")
add_test(NAME LakebuildBuildsARecipe
  COMMAND sh -c "d=$(mktemp -d) && mkdir \"$d/Lakes\" && printf \"$2\" > \"$d/r.txt\" && \"$1\" \"$d/Lakes\" --recipe \"$d/r.txt\" && [ -s \"$d/Lakes/Reed_Pond/Reed_Pond.lke\" ] && [ -s \"$d/Lakes/Reed_Pond/Reed_Pond.trn\" ] && [ -s \"$d/Lakes/Reed_Pond/Reed_Pond.tre\" ] && [ -s \"$d/Lakes/Reed_Pond/Reed_Pond.fob\" ]; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:lakebuild> "${lakebuild_recipe}")
foreach(refusal
    "HeightRule|grid 4 3 2 2 0.25\\n|passes its block size"
    "StartOnLand|boat 0 0 1 1\\nstart 0.02 0.02 0\\n|lies on land"
    "StartOutsideBoatArea|boat 0.6 0.6 0.9 0.9\\n|outside the boat area"
    "SpeciesOutOfRange|fish 40 10 1 1 1\\n|species 40, outside 0 to 34")
  string(REPLACE "|" ";" parts "${refusal}")
  list(GET parts 0 name)
  list(GET parts 1 extra)
  list(GET parts 2 says)
  add_test(NAME LakebuildRefuses${name}
    COMMAND sh -c "d=$(mktemp -d) && mkdir \"$d/Lakes\" && printf \"$2$3\" > \"$d/r.txt\"; \"$1\" \"$d/Lakes\" --recipe \"$d/r.txt\" 2> \"$d/err\"; r=$?; cat \"$d/err\"; ok=1; [ $r -ne 0 ] && grep -q \"$4\" \"$d/err\" && [ ! -e \"$d/Lakes/Reed_Pond/Reed_Pond.lke\" ] && ok=0; rm -rf \"$d\"; exit $ok"
            sh $<TARGET_FILE:lakebuild> "${lakebuild_recipe}" "${extra}" "${says}")
endforeach()
set_tests_properties(LakebuildBuildsARecipe LakebuildRefusesHeightRule LakebuildRefusesStartOnLand
  LakebuildRefusesStartOutsideBoatArea LakebuildRefusesSpeciesOutOfRange PROPERTIES
  ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LIBGL_ALWAYS_SOFTWARE=1;ASAN_OPTIONS=detect_leaks=0")
# The data-set builder gives the same bytes built twice: the data set the build wrote beside the
# program, and a second build in another folder, time zone, locale and on one processor (the two
# manifests compared).
add_test(NAME DataSetBuildsAlikeElsewhere
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/dataset_alike.sh $<TARGET_FILE:gamedataset> $<TARGET_FILE_DIR:tidewake>)
set_tests_properties(DataSetBuildsAlikeElsewhere PROPERTIES ENVIRONMENT "TMPDIR=${CMAKE_BINARY_DIR}/tmp")
# The data-set builders and the game's compiles they run (the tree line's) use our own arithmetic
# (toolbox/tbdetmath.h), never the C library's sine or power, which may round differently on another
# machine: the tree holds no such call there, and the check finds each kind of call in a fixture
# (and no comment, string, member or exact function).
add_test(NAME BuildersUseNoLibraryTranscendental
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckBuilderMaths.cmake)
add_test(NAME BuilderMathsCheckFindsLibraryCalls
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/builder_maths_check.sh ${CMAKE_COMMAND}
          ${PROJECT_SOURCE_DIR}/cmake/CheckBuilderMaths.cmake)
