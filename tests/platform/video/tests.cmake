# The movie tests (platform and Toolbox) make their files with the movie generator and leave
# PNGs of what they decoded.
foreach(movie_tests tests_platform tests_toolbox)
  if(TARGET ${movie_tests})
    target_link_libraries(${movie_tests} PRIVATE tidewake_avigen PNG::PNG)
  endif()
endforeach()
