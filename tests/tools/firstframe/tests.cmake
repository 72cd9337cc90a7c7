# The first frame: the tools' tests draw it through the library and run the program, whose PNG
# they compare with the golden frame; a wrong call fails.
target_link_libraries(tests_tools PRIVATE tidewake_firstframe)
target_compile_definitions(tests_tools PRIVATE TIDEWAKE_FIRSTFRAME="$<TARGET_FILE:firstframe>")
add_dependencies(tests_tools firstframe)
add_test(NAME FirstFrameRefusesAWrongCall COMMAND firstframe out.png 4000)
set_tests_properties(FirstFrameRefusesAWrongCall PROPERTIES WILL_FAIL TRUE)
add_test(NAME FirstFrameRefusesATinySize COMMAND firstframe out.png 2 2)
set_tests_properties(FirstFrameRefusesATinySize PROPERTIES WILL_FAIL TRUE)
