# Fails on a source of tools/ that calls the C library's sine, exponential, power or another
# transcendental function: those may round differently on another machine or library version, and
# the default data set must be the same bytes on every build; toolbox/tbdetmath.h has our own. The
# game's sources whose results the builders write into the data set (BUILDER_GAME_SOURCES) are read
# the same way. sqrt, floor, fmod, ldexp and the like are exact and stay allowed. A line that only
# makes a test's fixture, never a file of the data set, may keep the library's call under a comment
# with the marker "fixture only: library maths", which holds down to the next blank line. Run by a
# test over the tree (and by one over a bad fixture):
#   cmake -DROOT=<source tree> -P CheckBuilderMaths.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "CheckBuilderMaths: ROOT is not set")
endif()

set(functions "sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|exp|exp2|expm1|log|log2|log10|log1p|pow|hypot|cbrt|erf|erfc|tgamma|lgamma")
# A call of one of them, bare or std:: or ::, in double, float (f) or long double (l); not a member
# (a.log(), p->exp()) nor a longer name (Sin, catalog(), detmath::Exp()).
set(call "(^|[^A-Za-z0-9_.>])(std::|::)?(${functions})[fl]?[ \t]*\\(")

# The tree line's compile, which the lake builder runs to write each lake's ".tre".
set(BUILDER_GAME_SOURCES game/world/treeline.cpp)

file(GLOB_RECURSE sources "${ROOT}/tools/*.cpp" "${ROOT}/tools/*.h")
foreach(source IN LISTS BUILDER_GAME_SOURCES)
  if(NOT EXISTS "${ROOT}/${source}")
    message(FATAL_ERROR "CheckBuilderMaths: ${source} is not in the tree")
  endif()
  list(APPEND sources "${ROOT}/${source}")
endforeach()
set(found "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative "${ROOT}" "${source}")
  # One list element a line: the list's own separators and brackets put out of the way first.
  file(READ "${source}" content)
  string(REPLACE ";" "@SC@" content "${content}")
  string(REPLACE "[" "@LB@" content "${content}")
  string(REPLACE "]" "@RB@" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  set(marked FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "fixture only: library maths")
      set(marked TRUE)
    elseif(line MATCHES "^[ \t\r]*$")
      set(marked FALSE)
    endif()
    if(marked)
      continue()
    endif()
    # Only the code: a comment's words ("the sin of ...") are not calls.
    string(REGEX REPLACE "//.*$" "" code "${line}")
    string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" code "${code}")
    if(code MATCHES "${call}")
      string(APPEND found "  ${relative}:${number}: ${CMAKE_MATCH_2}${CMAKE_MATCH_3}\n")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "library transcendental functions in the builders (use toolbox/tbdetmath.h):\n${found}")
endif()
message(STATUS "CheckBuilderMaths: no library transcendental function in tools/ nor in the builders' game sources")
