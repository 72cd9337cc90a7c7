// The game widgets' shared art in "Common.tbv", drawn by code in the data set's look
// (artdraw.h), frame by frame as the widgets use them:
//   "GKUserBorders.tbb"  seven border styles of nine pieces each (DrawBox: corners 0, 2, 6, 8,
//                        edges 1, 3, 5, 7, centre 4): 0 open water, 1 the dialog's wood frame
//                        round a deep-water panel, 2 an inset well, 3 a brass plate round wood,
//                        4 a thin rule round mid water, 5 a wooden plank, 6 a sand card
//   "GKPushButton1.tbb"  three looks (normal, pointer over, pressed) of nine pieces, 33 high
//   "GKPushButton2.tbb"  whole: 1 weathered wood with a brass rim, 2 water blue
//   "GKEditButton1.tbb"  left end, middle piece, right end, 33 high: 1 a deep-water field for
//   "GKEditButton2.tbb"  light text, 2 a sand field for dark text
//   "GKSelector1.tbb"    14 frames: 0 the arrows' size, 1 to 3 the bar's left end, middle and
//   "GKSelector2.tbb"    right end, 5 to 7 the same while active (4 like 0), 8 and 9 the left and
//                        right arrows, 10 and 11 under the pointer, 12 and 13 pressed; 1 is a
//                        deep-water bar 26 high for light text, 2 a sand bar 33 high for dark text
//   "GKScrollBar.tbb"    images 0 the decrease arrow, 1 to 3 the track's top, middle and bottom,
//                        4 the increase arrow (23 wide, the bar's width), 5 to 7 the arrows and the
//                        thumb lit, 8 to 11 spare, 12 the thumb
//   "GKScrollBar.tba"    two frames (normal, pointer over) of each part: tag 1 the decrease
//                        arrow, 2 the track (top, middle, bottom two frames apart), 5 the
//                        increase arrow, 6 the thumb
//   "CloseButton.tba"    a 16 x 16 close button over "CloseButton.tbb": tag 1, frames normal,
//                        pointer over, pressed
#pragma once

#include <string>
#include <vector>

#include "tools/gamedata/controlsart.h"

std::vector<ArtFrame> UserBorderFrames();
// look 0 or 1: "GKPushButton1.tbb" or "GKPushButton2.tbb".
std::vector<ArtFrame> PushBoxFrames(int look);
std::vector<ArtFrame> EditStripFrames(int look);
std::vector<ArtFrame> SelectorStripFrames(int look);
std::vector<ArtFrame> ScrollBarImages();
std::vector<ArtFrame> CloseButtonImages();

// Write "GKScrollBar.tba" and "CloseButton.tba" to the path; false with a reason.
bool WriteScrollBarAnim(const std::string& path, std::string& error);
bool WriteCloseButtonAnim(const std::string& path, std::string& error);
