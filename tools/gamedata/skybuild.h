// The sky and water bitmaps of the default data set, made from code: the three sky sets (sunny,
// cloudy, rain; four sides and a lid each, "FSSky1.bmp" ... "FRSky5.bmp") and the calm and rain
// water animations (ten frames each, "LWnd000.bmp" ... and "Rain000.bmp" ...), as 64 x 64 BMP
// files through the engine's BMP writer, and the boat's shine "specular.png" through its PNG
// writer (a tool engine is started when none is open); and the season volumes.
#pragma once

#include <string>

// Writes them into `folder` (made when missing); false with a reason.
bool WriteSkyAndWaterTextures(const std::string& folder, std::string& error);

// The season volumes the lake scene mounts (game/world/lakescene.h): "Summer.tbv" (spring and
// summer), "Fall.tbv" and "Winter.tbv", each with the season's ground texture "Grass.bmp", which a
// lake made from a recipe leaves out of its own terrain textures.
constexpr const char* kSeasonVolumeNames[3] = {"Summer.tbv", "Fall.tbv", "Winter.tbv"};
constexpr const char* kSeasonGround = "Grass.bmp";
// Writes them into `folder`; false with a reason.
bool WriteSeasonVolumes(const std::string& folder, std::string& error);
