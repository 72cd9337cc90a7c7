# Removes the folders of fuzz runs that did not end by themselves (killed at their time limit):
#   cmake -DNOTES=<folder> -P FuzzRunClean.cmake
# cmake/FuzzRun.cmake writes a note naming its run's folder into NOTES and removes it with the
# folder; a note left names a folder left. Only a run's folder is removed, whatever a note says.
cmake_minimum_required(VERSION 3.25)
if(NOT NOTES)
  message(FATAL_ERROR "FuzzRunClean: NOTES is not set")
endif()
file(GLOB notes LIST_DIRECTORIES false "${NOTES}/*")
foreach(note IN LISTS notes)
  file(READ "${note}" run)
  if(run MATCHES "^/tmp/tidewake-fuzz-run-[A-Za-z0-9]+$")
    file(REMOVE_RECURSE "${run}")
    message("Removed ${run}, left by a run that did not end (${note})")
  else()
    message("Left ${run} as it is: ${note} names no run's folder")
  endif()
  file(REMOVE "${note}")
endforeach()
