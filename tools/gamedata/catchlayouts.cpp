/*
 * Builds and writes the default data set's catch, livewell, record-book and tackle box volumes.
 * CatchVolumes names each volume's members, and WriteCatchScreens stages each volume through
 * WriteCatchMember. That function sends the members the game-art writer makes to that writer and
 * every other member to the layout-member writer, with CatchListFile's generated text where the
 * name has one.
 */
#include "tools/gamedata/catchlayouts.h"

#include <cmath>
#include <vector>

#include "game/screens/tacklebox.h"
#include "game/sim/lure.h"
#include "toolbox/tbdetmath.h"
#include "tools/gamedata/gameart.h"
#include "tools/gamedata/tripdata.h"

// The text is built on the first call and kept in a function-local static, so the returned pointer
// stays valid for the rest of the run.
const char* CatchListFile(const std::string& name) {
  if (name == "Tacklebox.txt") {
    static const std::string tackle = TackleboxListText();
    return tackle.c_str();
  }
  return nullptr;
}

std::string TackleboxListText() {
  std::string text = "#Tackle\n0,Tackle 1\n1,Tackle 2\n2,Tackle 3\n3,Tackle 4\n4,Tackle 5\n";
  text += "#Rods\n0,Spinning\n1,Casting\n2,Long Casting\n";
  text += "#Actions\n0,Light\n1,Medium\n2,Heavy\n";
  // The line tests each action takes, in pounds.
  const std::vector<std::vector<int>> tests = {{4, 6, 8, 10}, {8, 10, 12, 14, 17}, {14, 17, 20, 25, 30}};
  // Each action gets a section "#Line0" to "#Line2" keyed by the pounds themselves: action 0 gives
  // "4,4 lb Test" through "10,10 lb Test".
  for (size_t action = 0; action < tests.size(); ++action) {
    text += "#Line" + std::to_string(action) + "\n";
    for (int lb : tests[action]) text += std::to_string(lb) + "," + std::to_string(lb) + " lb Test\n";
  }
  const char* const categories[TACKLEBOX_CATEGORIES] = {"Crankbaits", "Topwater", "Jigs", "Soft Baits", "Spoons",
                                                        "Spinners"};
  text += "#Categories\n";
  for (int32_t c = 0; c < TACKLEBOX_CATEGORIES; ++c) text += std::to_string(c) + "," + categories[c] + "\n";
  for (int32_t c = 0; c < TACKLEBOX_CATEGORIES; ++c) {
    text += std::string("#") + categories[c] + "\n";
    for (int32_t row = 0; row < LURE_COUNT; ++row)
      if (LureClassOf(row) == c) text += std::to_string(row) + "," + GetLureRecord(row).name + "\n";
  }
  const char* const colours[LURE_VARIANTS] = {"Colour 1", "Colour 2", "Colour 3", "Custom 1",
                                              "Custom 2", "Custom 3", "Custom 4"};
  // Every lure row gets seven entries keyed by its row number, e.g. "#Colours2" followed by
  // "2,Colour 1" to "2,Custom 4".
  for (int32_t row = 0; row < LURE_COUNT; ++row) {
    text += "#Colours" + std::to_string(row) + "\n";
    for (const char* colour : colours) text += std::to_string(row) + "," + colour + "\n";
  }
  return text;
}

std::vector<uint8_t> TackleboxBackdropPixels() {
  const int32_t w = kTackleboxBackdropWidth, h = kTackleboxBackdropHeight;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Water darkening with depth, lit in slow bands from the surface.
      const float depth = static_cast<float>(y) / static_cast<float>(h - 1);
      const float band = 0.5f + 0.5f * detmath::SinF(0.09f * static_cast<float>(x) + 6.0f * depth);
      // Light runs from 0.85 to 1.0 on the top row down to 0.34 to 0.4 on the bottom row, so blue
      // falls from at most 130 to at most 52.
      const float light = (1.0f - 0.6f * depth) * (0.85f + 0.15f * band);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(20.0f * light);
      p[1] = static_cast<uint8_t>(90.0f * light);
      p[2] = static_cast<uint8_t>(130.0f * light);
    }
  return rgb;
}

const std::vector<FrontEndVolume>& CatchVolumes() {
  static const std::vector<FrontEndVolume> volumes = {
      {"Livewell.tbv", {"Livewell.tbi"}},
      {"FishCaught.tbv", {"FishCaught.tbi"}},
      {"RecordBook.tbv", {"RecordBook.tbi", "RecordBook.txt"}},
      {"Tacklebox.tbv", {"Tacklebox.tbi", "Tacklebox.txt", "Tacklebox.tbb"}},
  };
  return volumes;
}

bool WriteCatchMember(const std::string& name, const std::string& path, std::string& error) {
  if (GameArtMakes(name)) return GameArtWrite(name, path, error);
  return WriteLayoutMember(name, CatchListFile(name), path, error);
}

bool WriteCatchScreens(const std::string& folder, std::string& error) {
  // The first volume that fails ends the loop, leaving later volumes unwritten and its reason in
  // error.
  for (const FrontEndVolume& v : CatchVolumes())
    if (!WriteStagedVolume(folder, v.volume, v.members, WriteCatchMember, error)) return false;
  return true;
}
