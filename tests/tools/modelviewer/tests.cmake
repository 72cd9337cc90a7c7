# The model viewer: the tools' tests draw through the library and run the program, whose PNG they
# compare with the golden picture; wrong calls fail.
target_link_libraries(tests_tools PRIVATE tidewake_modelviewer tidewake_modelwriter)
target_compile_definitions(tests_tools PRIVATE TIDEWAKE_MODELVIEWER="$<TARGET_FILE:modelviewer>")
add_dependencies(tests_tools modelviewer)
add_test(NAME ModelviewerRefusesAWrongCall COMMAND modelviewer model.dff)
set_tests_properties(ModelviewerRefusesAWrongCall PROPERTIES WILL_FAIL TRUE)
add_test(NAME ModelviewerRefusesATinySize COMMAND modelviewer model.dff out.png 2 2)
set_tests_properties(ModelviewerRefusesATinySize PROPERTIES WILL_FAIL TRUE)
# The atomic pipeline benchmark starts its engine through the viewer.
if(TARGET tidewake_bench)
  target_link_libraries(tidewake_bench PRIVATE tidewake_modelviewer)
endif()
