/*
 * Keeps one table that pairs each art member's name with a writer that makes that member at a
 * given path. The small helpers wrap generators of fonts, frame tables, looks and picture
 * animations into that single writer signature, so that nothing is generated until its member is
 * written. The table is built once, on first use, and sorted by name. Lookups scan it for an exact
 * match, and GameArtWrite prefixes any failure with the member's name. The list of common members
 * is a separate fixed array that is not checked against the table here.
 */
#include "tools/gamedata/gameart.h"

#include <algorithm>
#include <functional>

#include "game/screens/depthsounder.h"
#include "tools/fontbuild/fontbuild.h"
#include "tools/gamedata/catchlayouts.h"
#include "tools/gamedata/controlsart.h"
#include "tools/gamedata/controlslayouts.h"
#include "tools/gamedata/frontart.h"
#include "tools/gamedata/tripdata.h"
#include "tools/gamedata/widgetart.h"

namespace {

using ArtWriter = std::function<bool(const std::string& path, std::string& error)>;

// The name is a C string that lives as long as the program; the writer receives the destination
// path and fills the error string when it returns false.
struct ArtEntry {
  const char* name;
  ArtWriter write;
};

// Passed to every font that this table builds, including the sounder's scale font.
constexpr uint16_t kFontVersion = 1002;
// The compass widget 50501's size, which the strip's marks are placed for.
constexpr int32_t kCompassWidth = 200;
constexpr int32_t kCompassHeight = 24;
// The sounder's scale labels.
constexpr int32_t kScaleFontHeight = 11;

// The face pointer is captured as it is, so it must outlive the writer; every call in this file
// passes a string literal.
ArtWriter Font(const char* face, int32_t height, int32_t weight) {
  return [face, height, weight](const std::string& path, std::string& error) {
    return FontbuildFromFace(FontbuildFace{face, height, weight, false, 1}, path, kFontVersion, error);
  };
}

// The generator is stored and only called inside the writer, so a table's frames are built only
// when that member is written.
ArtWriter Table(std::vector<ArtFrame> (*frames)()) {
  return [frames](const std::string& path, std::string& error) { return WriteArtTable(path, frames(), error); };
}

// Same as Table, but the generator takes a look index; the table uses 0 and 1, which give the "1"
// and "2" members.
ArtWriter Look(std::vector<ArtFrame> (*frames)(int), int look) {
  return [frames, look](const std::string& path, std::string& error) { return WriteArtTable(path, frames(look), error); };
}

// An 8-bit picture table and the ".tba" that shows its frames under tags 1, 2 ...
ArtWriter Pictures(std::vector<ArtFrame> (*frames)()) {
  return [frames](const std::string& path, std::string& error) { return WritePalettedArtTable(path, frames(), error); };
}
// The writer names the picture table it shows; each ".tba" entry is paired with the ".tbb" entry
// built from the same generator.
ArtWriter PictureAnim(const char* table, std::vector<ArtFrame> (*frames)()) {
  return [table, frames](const std::string& path, std::string& error) {
    return WritePictureAnim(path, table, frames(), error);
  };
}
// These wrap a single-frame generator into the vector-returning form that Pictures and PictureAnim
// expect.
std::vector<ArtFrame> Backdrop() { return {BackdropFrame()}; }
std::vector<ArtFrame> Title() { return {TitleFrame()}; }

// The plain function pointer converts to ArtWriter directly, because it already has the writer's
// signature.
ArtWriter Anim(bool (*write)(const std::string&, std::string&)) { return write; }

// The members every screen reads from "Common.tbv".
constexpr const char* kCommonArt[] = {
    "Arial20.tbf",       "Arial22.tbf",       "CloseButton.tba",   "CloseButton.tbb",   "GKEditButton1.tbb",
    "GKEditButton2.tbb", "GKPushButton1.tbb", "GKPushButton2.tbb", "GKScrollBar.tba",   "GKScrollBar.tbb",
    "GKSelector1.tbb",   "GKSelector2.tbb",   "GKUserBorders.tbb",
};

// The lambda runs once, at the first call, and function-local static initialisation makes
// concurrent first calls wait for it.
const std::vector<ArtEntry>& ArtTable() {
  static const std::vector<ArtEntry> table = [] {
    std::vector<ArtEntry> t = {
        {"Arial20.tbf", Font("DejaVu Sans", 20, 400)},
        {"Arial22.tbf", Font("DejaVu Sans", 22, 400)},
        {"Background.tba", PictureAnim("Background.tbb", Backdrop)},
        {"Background.tbb", Pictures(Backdrop)},
        {"Brackwen.tba", PictureAnim("Brackwen.tbb", Title)},
        {"Brackwen.tbb", Pictures(Title)},
        {"Credits.tba", PictureAnim("Credits.tbb", CreditFrames)},
        {"Credits.tbb", Pictures(CreditFrames)},
        {"CloseButton.tba", Anim(WriteCloseButtonAnim)},
        {"CloseButton.tbb", Table(CloseButtonImages)},
        {"GKEditButton1.tbb", Look(EditStripFrames, 0)},
        {"GKEditButton2.tbb", Look(EditStripFrames, 1)},
        {"GKPushButton1.tbb", Look(PushBoxFrames, 0)},
        {"GKPushButton2.tbb", Look(PushBoxFrames, 1)},
        {"GKScrollBar.tba", Anim(WriteScrollBarAnim)},
        {"GKScrollBar.tbb", Table(ScrollBarImages)},
        {"GKSelector1.tbb", Look(SelectorStripFrames, 0)},
        {"GKSelector2.tbb", Look(SelectorStripFrames, 1)},
        {"GKUserBorders.tbb", Table(UserBorderFrames)},
        {"DSFish.tbb", [](const std::string& path, std::string& error) {
           return WriteArtTable(path, SounderFishFrames(), error);
         }},
        {"DSRedDot.tbb", [](const std::string& path, std::string& error) {
           return WriteArtTable(path, SounderLampFrames(), error);
         }},
        {"SimControlSub1.tbb", [](const std::string& path, std::string& error) {
           return WriteArtTable(path, CompassStripFrames(kCompassWidth, kCompassHeight), error);
         }},
        {"SimControls.tbb", Pictures(SimControlsFrames)},
        {"SimControls.tba", [](const std::string& path, std::string& error) {
           return WriteControlsFrames(path, error);
         }},
        {SOUNDER_FONT, Font("DejaVu Sans", kScaleFontHeight, 400)},
        {"Tacklebox.tbb", [](const std::string& path, std::string& error) {
           return WriteRgbBitmapTable(path, kTackleboxBackdropWidth, kTackleboxBackdropHeight,
                                      TackleboxBackdropPixels(), error);
         }},
    };
    // The names are compared as strings, because comparing the raw pointers would order them by
    // address; this sorted order is what GameArtNames returns.
    std::sort(t.begin(), t.end(), [](const ArtEntry& a, const ArtEntry& b) { return std::string(a.name) < b.name; });
    return t;
  }();
  return table;
}

// A linear scan with a case-sensitive match, so "arial20.tbf" finds nothing.
const ArtEntry* FindArt(const std::string& name) {
  for (const ArtEntry& e : ArtTable())
    if (name == e.name) return &e;
  return nullptr;
}

}  // namespace

bool GameArtMakes(const std::string& name) { return FindArt(name) != nullptr; }

// An error comes out as "<name>: <reason>", for example "Credits.tbb: " followed by the writer's
// own message.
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

// Copies the fixed array in its listed order, which is not sorted.
std::vector<std::string> GameArtCommon() { return {std::begin(kCommonArt), std::end(kCommonArt)}; }

std::vector<std::string> GameArtNames() {
  std::vector<std::string> names;
  // Names come out in the table's sorted order.
  for (const ArtEntry& e : ArtTable()) names.emplace_back(e.name);
  return names;
}
