# tidewake_fuzz_target(NAME name SOURCES file... LIBS target... [SEEDS folder] [RUNS n] [MAX_LEN n])
# A libFuzzer program built from SOURCES (relative to the calling file) and linked with LIBS, under
# the address and undefined-behaviour sanitizers, and a test of the same name that runs it for
# exactly RUNS inputs (default 20000) of at most MAX_LEN bytes (default 4096) from a fixed seed
# (cmake/FuzzRun.cmake). The run starts from the seeds the target writes with our own writers in
# its LLVMFuzzerInitialize (tests/fuzz_seeds.h) and the files of SEEDS, taken in sorted order, so
# that every machine, fast or slow, tries the same inputs in the same order (so a target takes in
# nothing but its input: not the clock, nor a folder listing kept for a time). No clock decides
# where a run stops: an input taking longer than 20 s fails it as a hang, and the whole run has a
# generous time-out only as a guard. Crash inputs are kept beside the corpus in the build folder.
# RUNS is the target's share of the time ./test.sh may take: size it from the run's seconds, which
# ./test.sh prints at its end.
#
# Targets exist in two builds. A clang sanitizer build holds them beside the tests, over the same
# libraries, so that each library compiles once for both (what ./test.sh builds):
#   cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTIDEWAKE_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
# The fuzz build is a clang build of its own that builds nothing else:
#   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTIDEWAKE_FUZZ=ON
# Both compile a target and every library it links with the same flags (those below), so a run
# tries the same inputs in either. Declare targets in a fuzz.cmake under tests/; elsewhere the
# function does nothing.
option(TIDEWAKE_FUZZ "Build only the fuzz targets (libFuzzer; needs clang)" OFF)
set(TIDEWAKE_FUZZ_TARGETS OFF)
if(TIDEWAKE_FUZZ OR (TIDEWAKE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  set(TIDEWAKE_FUZZ_TARGETS ON)
endif()

if(TIDEWAKE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TIDEWAKE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(TIDEWAKE_SANITIZE)
    message(FATAL_ERROR "TIDEWAKE_FUZZ builds the fuzz targets alone; a clang TIDEWAKE_SANITIZE build holds them already")
  endif()
  # Everything is instrumented for coverage; only the fuzz programs link libFuzzer's main. Line
  # tables are all a finding's stack needs. (The sanitizer build's flags are these but the
  # coverage, which it gives only what a fuzz target links: tidewake_fuzz_coverage below.)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g1 -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

function(tidewake_fuzz_target)
  if(NOT TIDEWAKE_FUZZ_TARGETS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 0 FUZZ "" "NAME;SEEDS;RUNS;MAX_LEN;TIME" "SOURCES;LIBS")
  if(NOT FUZZ_NAME OR NOT FUZZ_SOURCES)
    message(FATAL_ERROR "tidewake_fuzz_target needs NAME and SOURCES")
  endif()
  if(DEFINED FUZZ_TIME)
    message(FATAL_ERROR "tidewake_fuzz_target(${FUZZ_NAME}): runs are bounded by RUNS alone, not by TIME")
  endif()
  if(NOT FUZZ_RUNS)
    set(FUZZ_RUNS 20000)
  endif()
  if(NOT FUZZ_MAX_LEN)
    set(FUZZ_MAX_LEN 4096)
  endif()
  list(TRANSFORM FUZZ_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/" REGEX "^[^/]")

  add_executable(${FUZZ_NAME} ${FUZZ_SOURCES})
  target_include_directories(${FUZZ_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${FUZZ_NAME} PRIVATE ${FUZZ_LIBS})
  target_link_options(${FUZZ_NAME} PRIVATE -fsanitize=fuzzer)
  set_property(TARGET ${FUZZ_NAME} PROPERTY TIDEWAKE_FUZZ_TARGET ON)

  set(seeds "")
  if(FUZZ_SEEDS)
    cmake_path(ABSOLUTE_PATH FUZZ_SEEDS BASE_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}" OUTPUT_VARIABLE seeds)
  endif()
  add_test(NAME ${FUZZ_NAME}
    COMMAND "${CMAKE_COMMAND}" -DPROGRAM=$<TARGET_FILE:${FUZZ_NAME}>
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz-runs/${FUZZ_NAME} -DRUNS=${FUZZ_RUNS}
            -DMAX_LEN=${FUZZ_MAX_LEN} -DSEEDS=${seeds} -DNOTE=${tidewake_fuzz_notes}/${FUZZ_NAME}
            -P ${PROJECT_SOURCE_DIR}/cmake/FuzzRun.cmake)
  tidewake_fuzz_folders_cleaned()
  set_tests_properties(${FUZZ_NAME} PROPERTIES TIMEOUT 1800 LABELS fuzz FIXTURES_REQUIRED tidewake_fuzz_folders
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:intercept_tls_get_addr=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
endfunction()

# After the runs, killed ones too, the folders of those that did not end go (cmake/FuzzRunClean.cmake).
set(tidewake_fuzz_notes "${CMAKE_BINARY_DIR}/fuzz-runs-open")
function(tidewake_fuzz_folders_cleaned)
  get_property(declared GLOBAL PROPERTY TIDEWAKE_FUZZ_FOLDERS_CLEANED)
  if(declared)
    return()
  endif()
  set_property(GLOBAL PROPERTY TIDEWAKE_FUZZ_FOLDERS_CLEANED ON)
  file(MAKE_DIRECTORY "${tidewake_fuzz_notes}")
  add_test(NAME FuzzRunFoldersRemoved
    COMMAND "${CMAKE_COMMAND}" -DNOTES=${tidewake_fuzz_notes} -P ${PROJECT_SOURCE_DIR}/cmake/FuzzRunClean.cmake)
  set_tests_properties(FuzzRunFoldersRemoved PROPERTIES LABELS fuzz FIXTURES_CLEANUP tidewake_fuzz_folders)
endfunction()

# The fuzz build builds its targets and what they link, nothing else: once every folder is read,
# every other target leaves "all".
function(tidewake_fuzz_only)
  tidewake_all_targets(targets)
  foreach(target ${targets})
    get_property(fuzz TARGET ${target} PROPERTY TIDEWAKE_FUZZ_TARGET)
    if(NOT fuzz)
      set_property(TARGET ${target} PROPERTY EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()

# Sets VAR to every target the build declares, folder by folder.
function(tidewake_all_targets var)
  set(folders "${PROJECT_SOURCE_DIR}")
  set(all "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endwhile()
  set(${var} ${all} PARENT_SCOPE)
endfunction()

# In the sanitizer build, the fuzz targets and every library they link, and only those, compile with
# the fuzzer's coverage as the fuzz build compiles them; the tests' own code and the programs do
# without. (A library's coverage costs the tests that link it little: with no fuzzer linked, its
# comparison hooks are the sanitizer runtime's empty ones. The hooks stay though the runs read none
# of what they record: without them some targets try other inputs, likely through the stack's
# depth the runs count.)
function(tidewake_fuzz_coverage)
  tidewake_all_targets(targets)
  set(pending "")
  foreach(target ${targets})
    get_property(fuzz TARGET ${target} PROPERTY TIDEWAKE_FUZZ_TARGET)
    if(fuzz)
      list(APPEND pending ${target})
    endif()
  endforeach()
  set(covered "")
  while(pending)
    list(POP_FRONT pending target)
    if(NOT TARGET ${target} OR target IN_LIST covered)
      continue()
    endif()
    get_property(imported TARGET ${target} PROPERTY IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND covered ${target})
    get_property(type TARGET ${target} PROPERTY TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_property(links TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES)
    else()
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
      get_property(links TARGET ${target} PROPERTY LINK_LIBRARIES)
    endif()
    list(APPEND pending ${links})
  endwhile()
endfunction()

if(TIDEWAKE_FUZZ)
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL tidewake_fuzz_only)
elseif(TIDEWAKE_FUZZ_TARGETS)
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL tidewake_fuzz_coverage)
endif()
