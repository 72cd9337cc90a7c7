# The deterministic arithmetic's tests link its library.
if(TARGET tests_tools)
  target_link_libraries(tests_tools PRIVATE tidewake_detmath)
endif()
