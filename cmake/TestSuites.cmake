# One CTest entry per GoogleTest suite: the program runs the suite's tests in one process
# (--gtest_filter=Suite.*). A process per test would start the sanitizers, the software renderer
# and the leak check a thousand times more; a suite keeps the runs small enough to spread over
# the cores. The entries are named <area>/<Suite> ("facet/RasterTest"), so -R picks a suite and
# -L the area's label.
#
# tidewake_test_suites(<target> AREA <area> [LABELS <label>...] [ENVIRONMENT <VAR=value>...])
function(tidewake_test_suites target)
  cmake_parse_arguments(arg "" "AREA" "LABELS;ENVIRONMENT" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  # After each link, the program lists its suites.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:${target}> -DOUT=${list_file}
            -P "${PROJECT_SOURCE_DIR}/cmake/TestSuitesList.cmake"
    BYPRODUCTS "${list_file}" VERBATIM)
  # CTest reads the list when it runs and makes an entry per suite.
  file(GENERATE OUTPUT "${include_file}" CONTENT "\
if(NOT EXISTS \"${list_file}\")
  add_test(\"${arg_AREA}/NOT_BUILT\" \"${target}_NOT_BUILT\")
  return()
endif()
file(STRINGS \"${list_file}\" suites)
foreach(suite IN LISTS suites)
  add_test(\"${arg_AREA}/\${suite}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${suite}.*\")
  set_tests_properties(\"${arg_AREA}/\${suite}\" PROPERTIES
    LABELS \"${arg_LABELS}\" ENVIRONMENT \"${arg_ENVIRONMENT}\"
    WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
