// The pictures of the in-game bars and overlays in the default data set, drawn by code in one look
// (water blues, weathered wood and brass, soft bevels, flat shapes) and written as ".tbb" tables
// of 24-bit frames:
//   "SimControlSub1.tbb"  the compass strip: four frames (0 and 2 used: the lake map's door up and
//                         pressed), a heading's letter or tick at the strip's centre when the bar
//                         shifts it by (1 - h / 360) of its width
//   "DSFish.tbb"          six fish icons on the sounder's water: large, medium, small of the target
//                         species, then the same of other species
//   "DSRedDot.tbb"        the sounder's alarm lamp: 0 lit, 1 dark
//   "LakeMap.tbb"         a lake's map, 640 x 480, each pixel the builder's ground at the world point
//   "LakeMask.tbb"        that the lake map's own transform gives it; the mask white over water,
//                         black over land and outside the lake
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/lakebuilder.h"

// One frame: rows top down, 3 bytes a pixel (red, green, blue).
struct ArtFrame {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

// The compass strip's frames for a widget `view` pixels wide and `height` high.
std::vector<ArtFrame> CompassStripFrames(int32_t view, int32_t height);
std::vector<ArtFrame> SounderFishFrames();
std::vector<ArtFrame> SounderLampFrames();
// The lake's map and its water mask through the lake map's world-to-map transform.
ArtFrame LakeMapFrame(const LakeBuildParams& params);
ArtFrame LakeMaskFrame(const LakeBuildParams& params);

// The frames of "SimControls.tbb" (an 8-bit table), 16 x 16 but for the fight meter's marker (8 x 20) and bar
// (200 x 16), which "SimControls.tba" shows one a frame:
//   0, 1    a lamp green and red           2 to 7   the livewell holding 0 to 5 fish
//   8, 9    a brass button up and pressed  10       the clock, 77 the clock's blinking look
//   11-15   the 5-step level, 1 to 5 bars  16-24    the drag's dial, nine steps
//   25-27   the 9-step and 5-step controls: plain, one arrow lit, pressed
//   28, 29  the tension marker, calm and straining
//   30-33   the tension bar by state (no pull, low, high) and the pull band one frame on
//   34-76, 78, 79  plain wood tiles with a brass rim
//   80-103  the buttons' pictures on the tile, each up and pressed: the tacklebox, the livewell
//           (a fish), the lake map (a chart), the depth sounder (its screen), the system menu
//           (three bars), steering left and right, the throttle up and down, the motor, minus
//           and plus (the rod's steps)
constexpr int32_t kSimButtonPictures = 80;
constexpr int32_t kSimControlsFrames = 104;
std::vector<ArtFrame> SimControlsFrames();

// Writes the frames as a ".tbb" table; false with a reason.
bool WriteArtTable(const std::string& file, const std::vector<ArtFrame>& frames, std::string& error);
// The same as an 8-bit table with one palette of the frames' colours in rising order from index 1
// (index 0, the see-through value of keyed draws, stays unused); false with a reason when they hold
// more than 255 colours.
bool WritePalettedArtTable(const std::string& file, const std::vector<ArtFrame>& frames, std::string& error);
// Writes the lake's map (few colours, one byte a pixel with its opaque palette) and its water mask
// (one grey byte a pixel) as the data set keeps them.
bool WriteLakeMapPictures(const std::string& mapFile, const std::string& maskFile, const LakeBuildParams& params,
                          std::string& error);
