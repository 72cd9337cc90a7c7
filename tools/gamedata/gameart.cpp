#include "tools/gamedata/gameart.h"

#include <algorithm>
#include <functional>

#include "game/screens/depthsounder.h"
#include "tools/fontbuild/fontbuild.h"
#include "tools/gamedata/catchlayouts.h"
#include "tools/gamedata/controlsart.h"
#include "tools/gamedata/controlslayouts.h"
#include "tools/gamedata/tripdata.h"

namespace {

using ArtWriter = std::function<bool(const std::string& path, std::string& error)>;

struct ArtEntry {
  const char* name;
  ArtWriter write;
};

constexpr uint16_t kFontVersion = 1002;
// The compass widget 50501's size, which the strip's marks are placed for.
constexpr int32_t kCompassWidth = 200;
constexpr int32_t kCompassHeight = 24;
// The sounder's scale labels.
constexpr int32_t kScaleFontHeight = 11;

ArtWriter Font(const char* face, int32_t height, int32_t weight) {
  return [face, height, weight](const std::string& path, std::string& error) {
    return FontbuildFromFace(FontbuildFace{face, height, weight, false, 1}, path, kFontVersion, error);
  };
}

const std::vector<ArtEntry>& ArtTable() {
  static const std::vector<ArtEntry> table = [] {
    std::vector<ArtEntry> t = {
        {"Arial20.tbf", Font("DejaVu Sans", 20, 400)},
        {"Arial22.tbf", Font("DejaVu Sans", 22, 400)},
        {"DSFish.tbb", [](const std::string& path, std::string& error) {
           return WriteArtTable(path, SounderFishFrames(), error);
         }},
        {"DSRedDot.tbb", [](const std::string& path, std::string& error) {
           return WriteArtTable(path, SounderLampFrames(), error);
         }},
        {"SimControlSub1.tbb", [](const std::string& path, std::string& error) {
           return WriteArtTable(path, CompassStripFrames(kCompassWidth, kCompassHeight), error);
         }},
        {"SimControls.tba", [](const std::string& path, std::string& error) {
           return WriteControlsFrames(path, error);
         }},
        {SOUNDER_FONT, Font("DejaVu Sans", kScaleFontHeight, 400)},
        {"Tacklebox.tbb", [](const std::string& path, std::string& error) {
           return WriteRgbBitmapTable(path, kTackleboxBackdropWidth, kTackleboxBackdropHeight,
                                      TackleboxBackdropPixels(), error);
         }},
    };
    std::sort(t.begin(), t.end(), [](const ArtEntry& a, const ArtEntry& b) { return std::string(a.name) < b.name; });
    return t;
  }();
  return table;
}

const ArtEntry* FindArt(const std::string& name) {
  for (const ArtEntry& e : ArtTable())
    if (name == e.name) return &e;
  return nullptr;
}

}  // namespace

bool GameArtMakes(const std::string& name) { return FindArt(name) != nullptr; }

bool GameArtWrite(const std::string& name, const std::string& path, std::string& error) {
  const ArtEntry* entry = FindArt(name);
  if (entry == nullptr) {
    error = name + ": no such art";
    return false;
  }
  if (!entry->write(path, error)) {
    error = name + ": " + error;
    return false;
  }
  return true;
}

std::vector<std::string> GameArtNames() {
  std::vector<std::string> names;
  for (const ArtEntry& e : ArtTable()) names.emplace_back(e.name);
  return names;
}
