# tidewake_layer(NAME FOLDERS ... [USES ...] [LIBS ...]): one row of cmake/Layers.cmake, made into
# the static library tidewake_NAME of every source under its folders, linking only the rows it
# names. Sources are globbed so that a new file needs no edit here.
function(tidewake_layer name)
  cmake_parse_arguments(row "" "" "FOLDERS;USES;LIBS" ${ARGN})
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
