#include "tools/gamedata/controlslayouts.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "game/screens/depthsounder.h"
#include "tools/animwrite/animwrite.h"
#include "tools/gamedata/controlsart.h"
#include "tools/gamedata/gameart.h"
#include "tools/gamedata/frontlayouts.h"

namespace {

// Sequences of "SimControls.tba": the first frame and the frame count; a sequence's tag is its
// first frame + 1.
struct Sequence {
  uint16_t first;
  uint16_t frames;
};
constexpr Sequence kSequences[] = {
    {0, 2},    // lamps: lit, dark
    {2, 6},    // the livewell's fish count 0 to 5
    {8, 2},    // arrow buttons
    {10, 1},   // the clock
    {11, 5},   // the 5-step level
    {16, 9},   // the drag
    {25, 3},   // the 9-step and 5-step controls' looks
    {28, 2},   // the tension marker
    {30, 4},   // the tension bar and the pull band by state
    {34, 43},  // plain boxes
    {77, 1},   // the clock's blinking look
    {78, 2},
};
constexpr uint16_t kFrames = kSimControlsFrames;
// The frames' pictures, written beside the ".tba".
constexpr const char* kControlsTable = "SimControls.tbb";
constexpr uint16_t kBox = 16;

#define TEXT(id, x, y, w) \
  "widget 13 id=" #id " x=" #x " y=" #y " width=" #w " height=22 flags=0x400 style=0x102 ink=1,255,255,255,255 " \
  "font=\"Arial20.tbf\" text=\"\"\n"
#define FRAMES(id, x, y, tag) "widget 0 id=" #id " x=" #x " y=" #y " width=16 height=16 tag=" #tag "\n"

const char* const kSimLower =
    "bitmaps SimControls.tba\n"
    "widget 0 id=50000 x=0 y=0 width=1 height=1 flags=0x400\n"
    FRAMES(50001, 10, 10, 9) FRAMES(50002, 30, 10, 9) FRAMES(50003, 50, 10, 9) FRAMES(50004, 70, 10, 9)
    FRAMES(50005, 90, 10, 9) FRAMES(50006, 110, 10, 1)
    FRAMES(50101, 140, 10, 9) FRAMES(50102, 160, 10, 9)
    TEXT(50103, 180, 6, 50) TEXT(50105, 240, 6, 50)
    FRAMES(50108, 300, 10, 1)
    "widget 0 id=50200 x=330 y=4 width=1 height=1 flags=0x400\n"
    FRAMES(50201, 340, 10, 9) FRAMES(50202, 360, 10, 9) FRAMES(50203, 380, 10, 26) TEXT(50204, 400, 6, 30)
    FRAMES(50205, 440, 10, 9) FRAMES(50206, 460, 10, 9) FRAMES(50207, 480, 10, 26) FRAMES(50208, 500, 10, 12)
    TEXT(50209, 520, 6, 30)
    "widget 0 id=50300 x=560 y=4 width=1 height=1 flags=0x400\n"
    FRAMES(50301, 570, 10, 9) FRAMES(50302, 590, 10, 3) TEXT(50303, 610, 6, 40) TEXT(50304, 655, 6, 40)
    "widget 0 id=50400 x=700 y=4 width=1 height=1 flags=0x400\n"
    FRAMES(50401, 710, 10, 9)
    "widget 0 id=50600 x=740 y=2 width=48 height=36\n"
    "widget 0 id=50490 x=0 y=0 width=800 height=40 flags=0x400\n";

const char* const kSimUpper =
    "bitmaps SimControls.tba\n"
    "widget 0 id=50501 x=10 y=4 width=200 height=24\n"  // the compass strip's size (gameart.cpp)
    FRAMES(50502, 220, 8, 9)
    "widget 0 id=50601 x=620 y=8 width=16 height=16 tag=11\n"
    TEXT(50602, 645, 6, 140)
    "widget 0 id=50590 x=0 y=0 width=800 height=36 flags=0x400\n";

const char* const kDepthSounder =
    "bitmaps SimControls.tba\n"
    "widget 0 id=22000 x=0 y=0 width=180 height=150 flags=0x400\n"
    FRAMES(22001, 4, 4, 9) FRAMES(22002, 24, 4, 1)
    "widget 0 id=22004 x=8 y=26 width=164 height=116\n"
    "widget 0 id=22005 x=8 y=26 width=164 height=116 flags=0x400\n";

const char* const kFightMeter =
    "bitmaps SimControls.tba\n"
    "widget 0 id=24004 x=20 y=10 width=200 height=16 tag=31\n"
    "widget 0 id=24003 x=160 y=10 width=40 height=16 tag=31\n"
    "widget 0 id=24002 x=150 y=8 width=8 height=20 tag=29\n"
    "widget 0 id=24005 x=230 y=8 width=16 height=16 tag=17\n"
    "widget 0 id=24006 x=0 y=0 width=260 height=36 flags=0x400\n";

const char* const kLakeMap =
    "widget 65 id=28000 x=0 y=0 width=640 height=520 border=1\n"
    "widget 0 id=28001 x=0 y=0 width=640 height=480\n"
    "widget 0 id=28003 x=0 y=0 width=640 height=480 flags=0x400\n"
    "widget 66 id=28002 x=540 y=484 caption=\"Close\" flags=0x20\n";

const char* const kSnapshot =
    "widget 65 id=46000 x=0 y=0 width=520 height=360 border=1\n"
    "widget 68 id=46003 x=20 y=20 width=480 maxlength=256\n"
    "widget 9 id=46004 x=20 y=70 width=480 height=180 font=\"Arial20.tbf\"\n"
    "widget 66 id=46005 x=20 y=300 caption=\"Save\"\n"
    "widget 66 id=46006 x=120 y=300 caption=\"<<\"\n"
    "widget 66 id=46007 x=220 y=300 caption=\">>\"\n"
    "widget 66 id=46009 x=320 y=300 caption=\"Here\"\n"
    "widget 66 id=46008 x=420 y=300 caption=\"Close\" flags=0x20\n";

struct Named {
  const char* name;
  const char* text;
};
const Named kLayouts[] = {{"SimLower.tbi", kSimLower},         {"SimUpper.tbi", kSimUpper},
                          {"DepthSounder.tbi", kDepthSounder}, {"FightMeter.tbi", kFightMeter},
                          {"LakeMap.tbi", kLakeMap},           {"LocationSnapShot.tbi", kSnapshot}};

struct Volume {
  const char* name;
  std::vector<const char*> members;
};
const Volume kVolumes[] = {
    {"SimControls.tbv", {"SimLower.tbi", "SimUpper.tbi", "SimControls.tba", "SimControls.tbb", "SimControlSub1.tbb"}},
    {"DepthSounder.tbv", {"DepthSounder.tbi", "SimControls.tba", "SimControls.tbb", "DSFish.tbb", "DSRedDot.tbb", SOUNDER_FONT}},
    {"FightMeter.tbv", {"FightMeter.tbi", "SimControls.tba", "SimControls.tbb"}},
    {"LakeMap.tbv", {"LakeMap.tbi"}},
    {"LocationSnapShot.tbv", {"LocationSnapShot.tbi"}},
};

}  // namespace

const char* ControlsLayoutDescription(const std::string& name) {
  for (const Named& n : kLayouts)
    if (name == n.name) return n.text;
  return nullptr;
}

bool WriteControlsFrames(const std::string& path, std::string& error) {
  const std::vector<ArtFrame> images = SimControlsFrames();
  const std::string table = (std::filesystem::path(path).parent_path() / kControlsTable).string();
  if (!WriteArtTable(table, images, error)) return false;
  AnimwriteAnim anim;
  anim.width = kBox;
  anim.height = kBox;
  anim.tables[1] = kControlsTable;
  for (uint16_t i = 0; i < kFrames; ++i) {
    AnimwriteRecord r;
    r.width = static_cast<uint16_t>(images[i].width);
    r.height = static_cast<uint16_t>(images[i].height);
    animcmd::Image(r, 1, static_cast<int16_t>(i), 0, 0, 0);
    anim.records.push_back(r);
  }
  for (const Sequence& s : kSequences) anim.tags.emplace_back(s.first, static_cast<uint16_t>(s.first + 1));
  return AnimwriteFile(anim, path, 1005, error);
}

bool WriteControlsMember(const std::string& name, const std::string& path, std::string& error) {
  if (GameArtMakes(name)) return GameArtWrite(name, path, error);
  return WriteLayoutMember(name, nullptr, ControlsLayoutDescription(name), path, error);
}

bool WriteControls(const std::string& folder, std::string& error) {
  for (const Volume& v : kVolumes)
    if (!WriteStagedVolume(folder, v.name, v.members, WriteControlsMember, error)) return false;
  return true;
}
