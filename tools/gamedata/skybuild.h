// The sky and water bitmaps of the default data set, made from code: the three sky sets (sunny,
// cloudy, rain; four sides and a lid each, "FSSky1.bmp" ... "FRSky5.bmp") and the calm and rain
// water animations (ten frames each, "LWnd000.bmp" ... and "Rain000.bmp" ...), as 64 x 64 BMP
// files through the engine's BMP writer (a tool engine is started when none is open).
#pragma once

#include <string>

// Writes them into `folder` (made when missing); false with a reason.
bool WriteSkyAndWaterTextures(const std::string& folder, std::string& error);
