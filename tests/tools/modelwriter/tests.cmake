# The clump tests and benchmarks build their models with the writer.
if(TARGET tests_facet)
  target_link_libraries(tests_facet PRIVATE tidewake_modelwriter)
endif()
if(TARGET tidewake_bench)
  target_link_libraries(tidewake_bench PRIVATE tidewake_modelwriter)
endif()
# The writer's command line: a folder in, its models and two textures out, each model's chunk
# tree adding up to its length; a wrong call and a folder it cannot write fail.
add_test(NAME ModelwriterWritesTheModels
  COMMAND sh -c "d=$(mktemp -d) && \"$1\" \"$d\" && for m in cube twins fin swell grid x x-no500 patches skinbox skinpatches; do \"$1\" --dump \"$d/$m.dff\" > /dev/null || exit 1; done && [ -s \"$d/crate.bmp\" ] && [ -s \"$d/reed.png\" ]; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:modelwriter>)
add_test(NAME ModelwriterRefusesAWrongCall COMMAND modelwriter)
set_tests_properties(ModelwriterRefusesAWrongCall PROPERTIES WILL_FAIL TRUE)
add_test(NAME ModelwriterReportsAFolderItCannotWrite COMMAND modelwriter /nonexistent/folder)
set_tests_properties(ModelwriterReportsAFolderItCannotWrite PROPERTIES WILL_FAIL TRUE)
add_test(NAME ModelwriterRefusesToDumpAFileThatDoesNotAddUp
  COMMAND sh -c "f=$(mktemp) && printf '\\020\\000\\000\\000\\377\\000\\000\\000\\002\\000\\000\\000' > \"$f\" && \"$1\" --dump \"$f\"; r=$?; rm -f \"$f\"; exit $r"
          sh $<TARGET_FILE:modelwriter>)
set_tests_properties(ModelwriterRefusesToDumpAFileThatDoesNotAddUp PROPERTIES WILL_FAIL TRUE)
# The models with material effects beside them, each a chunk tree that adds up with the effects of
# its materials and its atomic's switch, and their pictures.
add_test(NAME ModelwriterWritesTheEffectModels
  COMMAND sh -c "d=$(mktemp -d) && \"$1\" \"$d\" && for m in sheen dual bump bumpenv; do \"$1\" --dump \"$d/$m.dff\" > \"$d/$m.txt\" && grep -q '^      0x120 4$' \"$d/$m.txt\" && grep -q '^            0x120 ' \"$d/$m.txt\" || exit 1; done && [ -s \"$d/ripple.bmp\" ] && [ -s \"$d/sheen.bmp\" ] && [ -s \"$d/moss.bmp\" ]; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:modelwriter>)
