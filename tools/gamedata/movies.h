// The movies of the default data set, made by the movie generator (tools/avigen) from code: three
// seconds of animated title art (sky and water, swells, a sun, an emblem that rises into view) at
// 10 frames a second, MJPEG (the intro movies 800 x 600, the game's window, which they fill; the
// award movies 160 x 120), with a PCM sound track of a short tune (the buffer player
// refuses a movie without sound). Each movie's colours, emblem and tune come from its name, so a
// wrong movie shows; the bytes are the same on every build.
//   "Brackwen.avi", "Facet.avi"       the intro movies, beside the program (help.h)
//   "AVIs/Gold.avi", "Silver.avi", "Bronze.avi" and "FGold.avi", "FSilver.avi", "FBronze.avi"
//                                     the career's award movies (careerscreens.h)
#pragma once

#include <string>
#include <vector>

#include "tools/avigen/avigen.h"

// The movie of the name (one of the names above, without a folder).
AvigenMovie DataSetMovie(const std::string& name);
// The intro movies' and the award movies' names.
const std::vector<std::string>& IntroMovieFiles();
const std::vector<std::string>& AwardMovieFiles();
// Writes the intro movies into the folder; false with a reason.
bool WriteIntroMovies(const std::string& folder, std::string& error);
// Writes the award movies into the folder (made when missing); false with a reason.
bool WriteAwardMovies(const std::string& folder, std::string& error);
