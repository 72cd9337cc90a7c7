# tidewake_layer(NAME FOLDERS ... [USES ...] [LIBS ...] [ALONE]): one row of cmake/Layers.cmake,
# made into the static library tidewake_NAME of every source under its folders, linking only the
# rows it names. Sources are globbed so that a new file needs no edit here.
#
# A row's files compile in batches of TIDEWAKE_LIBRARY_BATCH, one unit each (as the test programs
# do): the headers and the sanitizers' set-up are paid once per batch. A file-local name therefore
# needs a name no other file of the row uses, or the file a place in TIDEWAKE_ALONE. An ALONE row
# compiles file by file: Facet's modules each name their own globals, offsets and node tables
# alike (openCount, globals(), clusters) on purpose.
set(TIDEWAKE_LIBRARY_BATCH 8 CACHE STRING "Library files compiled as one unit (0: the whole row, 1: each alone)")
# Files that compile alone: the socket code takes the system's socket headers or platform/winsock.h,
# which refuses to share a unit with them.
set(TIDEWAKE_ALONE
  platform/winsock/winsock.cpp platform/winsock/interfaces.cpp platform/winsock/posix.cpp
  platform/dplay8/session.cpp platform/dplay8/discovery.cpp toolbox/comm/tbdplay_address.cpp
  toolbox/comm/skyquery.cpp)
function(tidewake_layer name)
  cmake_parse_arguments(row "ALONE" "" "FOLDERS;USES;LIBS" ${ARGN})
  set(sources "")
  foreach(folder IN LISTS row_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.c")
    list(APPEND sources ${found})
  endforeach()
  set(deps "")
  foreach(use IN LISTS row_USES)
    list(APPEND deps tidewake_${use})
  endforeach()
  if(sources)
    add_library(tidewake_${name} STATIC ${sources})
    if(NOT row_ALONE)
      set_target_properties(tidewake_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TIDEWAKE_LIBRARY_BATCH})
      # Types of an anonymous namespace show up in included files here, hence GCC's warning off.
      target_compile_options(tidewake_${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      foreach(file IN LISTS TIDEWAKE_ALONE)
        if("${PROJECT_SOURCE_DIR}/${file}" IN_LIST sources)
          set_source_files_properties("${PROJECT_SOURCE_DIR}/${file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
    target_include_directories(tidewake_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(tidewake_${name} PUBLIC ${deps} ${row_LIBS})
    add_dependencies(tidewake_${name} tidewake_layers)
  else()
    add_library(tidewake_${name} INTERFACE)
    target_include_directories(tidewake_${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(tidewake_${name} INTERFACE ${deps} ${row_LIBS})
  endif()
endfunction()

# The include check: every build reads every #include against the table before compiling.
file(GLOB_RECURSE tidewake_checked_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/platform/*.h" "${PROJECT_SOURCE_DIR}/platform/*.cpp"
     "${PROJECT_SOURCE_DIR}/toolbox/*.h" "${PROJECT_SOURCE_DIR}/toolbox/*.cpp"
     "${PROJECT_SOURCE_DIR}/facet/*.h" "${PROJECT_SOURCE_DIR}/facet/*.cpp"
     "${PROJECT_SOURCE_DIR}/game/*.h" "${PROJECT_SOURCE_DIR}/game/*.cpp"
     "${PROJECT_SOURCE_DIR}/tools/*.h" "${PROJECT_SOURCE_DIR}/tools/*.cpp"
     "${PROJECT_SOURCE_DIR}/tests/*.h" "${PROJECT_SOURCE_DIR}/tests/*.cpp")
add_custom_command(
  OUTPUT "${CMAKE_BINARY_DIR}/layers.stamp"
  COMMAND "${CMAKE_COMMAND}" -DROOT=${PROJECT_SOURCE_DIR} -DSTAMP=${CMAKE_BINARY_DIR}/layers.stamp
          -P "${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake"
  DEPENDS ${tidewake_checked_sources} "${PROJECT_SOURCE_DIR}/cmake/Layers.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake"
  COMMENT "Checking every #include against the layer table"
  VERBATIM)
add_custom_target(tidewake_layers ALL DEPENDS "${CMAKE_BINARY_DIR}/layers.stamp")
