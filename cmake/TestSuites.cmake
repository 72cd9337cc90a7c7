# One CTest entry per test file: the program runs that file's GoogleTest suites in one process
# (--gtest_filter=Suite.*:Other.*). A process per test would start the sanitizers, the software
# renderer and the leak check a thousand times more, and each start (the sanitizers' set-up, a
# hundred and more shared libraries, the leak check's scan at exit) costs about a processor-second;
# a file keeps the runs small enough to spread over the cores. Every test still reports on its own
# in the entry's output. The entries are named <area>/<Suite>+<Suite>... ("facet/RasterTest+
# Nesting/SubRasterTest"), so -R picks a suite's file and -L the area's label.
# A suite whose tests are long runs test by test instead, an entry per test named <area>/<Suite>.<Test>:
# its name goes into the program's TIDEWAKE_TESTS_ALONE property (tests/CMakeLists.txt), so that
# no entry comes near its time limit on a slow or busy machine.
#
# tidewake_test_suites(<target> AREA <area> [LABELS <label>...] [ENVIRONMENT <VAR=value>...])
function(tidewake_test_suites target)
  cmake_parse_arguments(arg "" "AREA" "LABELS;ENVIRONMENT" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  # After each link, the program lists its suites by file.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:${target}> -DOUT=${list_file}
            "-DALONE=$<JOIN:$<TARGET_PROPERTY:${target},TIDEWAKE_TESTS_ALONE>,,>" -P "${PROJECT_SOURCE_DIR}/cmake/TestSuitesList.cmake"
    BYPRODUCTS "${list_file}" VERBATIM)
  # Every entry's temporary files go to the build's tmp folder (tests/temp_folder.h), which
  # ./test.sh empties before the tests run.
  set(environment ${arg_ENVIRONMENT} TMPDIR=${CMAKE_BINARY_DIR}/tmp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tmp)
  # CTest reads the list when it runs and makes an entry per file.
  file(GENERATE OUTPUT "${include_file}" CONTENT "\
if(NOT EXISTS \"${list_file}\")
  add_test(\"${arg_AREA}/NOT_BUILT\" \"${target}_NOT_BUILT\")
  return()
endif()
file(STRINGS \"${list_file}\" groups)
foreach(group IN LISTS groups)
  if(group MATCHES \"[.]\")
    set(filter \"\${group}\")
  else()
    string(REPLACE \"+\" \".*:\" filter \"\${group}.*\")
  endif()
  add_test(\"${arg_AREA}/\${group}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${filter}\")
  set_tests_properties(\"${arg_AREA}/\${group}\" PROPERTIES
    LABELS \"${arg_LABELS}\" ENVIRONMENT \"${environment}\"
    WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
