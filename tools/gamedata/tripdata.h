// The fishing trip's data for the default data set and the tests: the layouts of the fishing-trip
// and loading screens (game/screens/fishingtrip.h, loading.h), the trip's list files, the lake
// list "LakeList.tbt" with the selector lists made from it, and a lake's small map.
//
// List files (the selectors' format, game/screens/gkselectorbutton.h; the fixed ones kept in
// tools/gamedata/lists/):
//   "TripSkill.txt"    number-valued, section 1: 1 "Easy", 2 "Medium", 3 "Hard"
//   "TripSky.txt"      "Sunny", "Cloudy", "Rain", then 3 "Any Sky" (keeps the drawn sky)
//   "TripClarity.txt"  "Clear" .. "Muddy", then 5 "Any Clarity"
//   "TripLight.txt"    0 "Any Light", then "Brightest" .. "Darkest" (slots 0 to 4)
//   "TripLakes.txt"    one line a lake: its title, "Alder Pool" (item index = lake index)
//   "TripSeasons.txt"  number-valued, a section a lake (lake i in section i + 1): the seasons it
//                      offers ("0,Spring" .. "3,Winter")
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LakeBuildParams;

constexpr const char* kTripSkillList = "TripSkill.txt";
constexpr const char* kTripSkyList = "TripSky.txt";
constexpr const char* kTripClarityList = "TripClarity.txt";
constexpr const char* kTripLightList = "TripLight.txt";
constexpr const char* kTripLakeList = "TripLakes.txt";
constexpr const char* kTripSeasonList = "TripSeasons.txt";

// One lake of "LakeList.tbt" and the seasons (0 spring .. 3 winter) it offers.
struct TripLake {
  std::string shortName;
  std::string description;
  std::string name;
  std::vector<int32_t> seasons{0, 1, 2, 3};
};

// The layouts "FishingTrip.tbi" and "Loading.tbi" are described in tools/gamedata/layouts/
// (layoutsource.h).

// "LakeList.tbt": three lines a lake.
std::string LakeListText(const std::vector<TripLake>& lakes);
// The lake selector's and the season selector's list files.
std::string TripLakeListText(const std::vector<TripLake>& lakes);
std::string TripSeasonListText(const std::vector<TripLake>& lakes);

// Writes "FishingTrip.tbi" and every list file into the folder; false with a reason.
bool WriteTripFiles(const std::string& folder, const std::vector<TripLake>& lakes, std::string& error);
// Writes "Loading.tbi" into the folder.
bool WriteLoadingFiles(const std::string& folder, std::string& error);
// A lake's small map as a ".tbb" of one frame, `size` pixels square: the lake's ground from the
// builder's parameters, water blue and land green. False with a reason.
bool WriteSmallLakeMap(const std::string& file, const LakeBuildParams& params, int32_t size, std::string& error);
// One frame of RGB pixels (rows top first) as a bitmap table through the Toolbox's writer.
bool WriteRgbBitmapTable(const std::string& file, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                         std::string& error);
// One frame of one byte a pixel (a grey palette), as the lake map's water mask is kept.
bool WriteGreyBitmapTable(const std::string& file, int32_t width, int32_t height, const std::vector<uint8_t>& grey,
                          std::string& error);
// One frame of few colours as one byte a pixel with its palette (the colours in the order they first
// appear); a frame of more than 256 colours keeps three bytes a pixel.
bool WritePalettedBitmapTable(const std::string& file, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                              std::string& error);
// The BMP file's bytes as a bitmap table through the Toolbox's loader and writer.
bool WriteBmpAsTable(const std::string& file, const std::string& bytes, std::string& error);
