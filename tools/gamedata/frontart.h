// The front end's pictures in the default data set, drawn by code in the data set's look
// (artdraw.h) and written as 8-bit tables, each shown by a ".tba" of one tagged frame a picture:
//   "Background.tba"  tag 1: the backdrop behind every front-end screen, 800 x 600 ("Background.tbb"):
//                     a lake at dusk seen from a weathered dock
//   "Brackwen.tba"    tag 1: the maker's title picture, 800 x 600 ("Brackwen.tbb"): the same lake
//                     under a brass ring with a leaping bass, above the title's text (y 220 to 300)
//   "Credits.tba"     tags 1, 2, 3: the credits' pictures, 800 x 600 each ("Credits.tbb"), a page
//                     each: the bass in the brass ring over the lake, a boat on the lake, a
//                     crankbait under the water
// A layout shows a picture with a widget of type 0 of the picture's size and the tag.
#pragma once

#include <string>
#include <vector>

#include "tools/gamedata/controlsart.h"

ArtFrame BackdropFrame();
ArtFrame TitleFrame();
std::vector<ArtFrame> CreditFrames();

// Writes the ".tba" that shows each frame of the table under tags 1, 2 ...; false with a reason.
bool WritePictureAnim(const std::string& path, const std::string& table, const std::vector<ArtFrame>& frames,
                      std::string& error);
