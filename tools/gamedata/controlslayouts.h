// The in-game control bars and overlays in the default data set: their layouts (described in
// tools/gamedata/layouts/, layoutsource.h) and their shared frames "SimControls.tba" (boxes, one tagged
// sequence per look: two-frame lamps, six livewell frames, five level frames, nine drag frames,
// the 9-step and 5-step controls' three looks, the clock's sequences at frames 10 and 77).
//   "SimControls.tbv"       "SimLower.tbi", "SimUpper.tbi", "SimControls.tba",
//                           "SimControlSub1.tbb" (controlsart.h)
//   "DepthSounder.tbv"      "DepthSounder.tbi", "SimControls.tba", "DSFish.tbb", "DSRedDot.tbb"
//                           (controlsart.h), "SounderScale.tbf" (the scale's labels)
//   "FightMeter.tbv"        "FightMeter.tbi", "SimControls.tba"
//   "LakeMap.tbv"           "LakeMap.tbi"
//   "LocationSnapShot.tbv"  "LocationSnapShot.tbi"
#pragma once

#include <string>

// Writes "SimControls.tba" to the path and its pictures "SimControls.tbb" (controlsart.h) beside it.
bool WriteControlsFrames(const std::string& path, std::string& error);
// Writes a member (a layout, the frames, a picture or the font) to the path.
bool WriteControlsMember(const std::string& name, const std::string& path, std::string& error);
// Writes the volumes above into the folder.
bool WriteControls(const std::string& folder, std::string& error);
