# The packer's tests link its library.
if(TARGET tests_tools)
  target_link_libraries(tests_tools PRIVATE tidewake_volpack)
endif()
# The packer's command line: a folder in, a volume out; a wrong call fails.
add_test(NAME VolpackPacksAFolder
  COMMAND sh -c "d=$(mktemp -d) && mkdir \"$d/in\" && printf hi > \"$d/in/A.txt\" && \"$1\" \"$d/in\" \"$d/out.tbv\" && [ \"$(head -c 8 \"$d/out.tbv\")\" = TBVolume ]; r=$?; rm -rf \"$d\"; exit $r"
          sh $<TARGET_FILE:volpack>)
add_test(NAME VolpackRefusesAWrongCall COMMAND volpack only-one-argument)
set_tests_properties(VolpackRefusesAWrongCall PROPERTIES WILL_FAIL TRUE)
