# The chunk-reader fuzz target. The main build is g++; libFuzzer needs clang,
# so the target is built by one clang invocation over the engine core's
# sources and run as a test for a bounded number of inputs.
find_program(TIDEWAKE_CLANGXX NAMES clang++ clang++-14)
if(TIDEWAKE_CLANGXX)
  file(GLOB facet_fuzz_core_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/facet/core/*.cpp")
  file(GLOB facet_fuzz_core_headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/facet/core/*.h")
  set(facet_chunk_fuzz "${CMAKE_CURRENT_BINARY_DIR}/facet_chunk_fuzzer")
  add_custom_command(
    OUTPUT "${facet_chunk_fuzz}"
    COMMAND "${TIDEWAKE_CLANGXX}" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I "${PROJECT_SOURCE_DIR}"
            "${CMAKE_CURRENT_LIST_DIR}/chunk_fuzz.cpp" ${facet_fuzz_core_sources} -o "${facet_chunk_fuzz}"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/chunk_fuzz.cpp" ${facet_fuzz_core_sources} ${facet_fuzz_core_headers}
    COMMENT "Building the facet chunk fuzz target with clang"
    VERBATIM)
  add_custom_target(facet_chunk_fuzz_build ALL DEPENDS "${facet_chunk_fuzz}")
  add_test(NAME FacetChunkFuzz COMMAND "${facet_chunk_fuzz}" -runs=60000 -seed=1 -max_len=1024 -timeout=20 -max_total_time=120)
else()
  message(STATUS "clang++ not found: the facet chunk fuzz test is skipped")
endif()
