# Fails when a program names a refused shared library among those the loader must load at its
# start (its DT_NEEDED entries): FFmpeg and FluidSynth are opened at first use instead.
#   cmake -DREADELF=<readelf> -DREFUSED=<regex> -DPROGRAMS=<program;...> -P CheckNeeded.cmake
cmake_minimum_required(VERSION 3.25)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${READELF}" -d "${program}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "\\(NEEDED\\)")
    message(FATAL_ERROR "CheckNeeded: cannot read the libraries ${program} needs")
  endif()
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
  foreach(library IN LISTS needed)
    if(library MATCHES "${REFUSED}")
      message(FATAL_ERROR "CheckNeeded: ${program} links ${library}")
    endif()
  endforeach()
  list(LENGTH needed count)
  message(STATUS "${program}: ${count} libraries needed, none refused")
endforeach()
