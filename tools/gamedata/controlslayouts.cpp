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
    // The buttons' pictures, up and pressed: the tacklebox 81, the livewell 83, the lake map 85,
    // the depth sounder 87, the system menu 89, left 91, right 93, up 95, down 97, the motor 99,
    // minus 101 and plus 103 (the tags the bars' layouts give them).
    {80, 2}, {82, 2}, {84, 2}, {86, 2}, {88, 2}, {90, 2}, {92, 2}, {94, 2}, {96, 2}, {98, 2}, {100, 2}, {102, 2},
};
constexpr uint16_t kFrames = kSimControlsFrames;
// The frames' pictures, written beside the ".tba".
constexpr const char* kControlsTable = "SimControls.tbb";
constexpr uint16_t kBox = 16;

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

bool WriteControlsFrames(const std::string& path, std::string& error) {
  const std::vector<ArtFrame> images = SimControlsFrames();
  const std::string table = (std::filesystem::path(path).parent_path() / kControlsTable).string();
  if (!WritePalettedArtTable(table, images, error)) return false;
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
  return WriteLayoutMember(name, nullptr, path, error);
}

bool WriteControls(const std::string& folder, std::string& error) {
  for (const Volume& v : kVolumes)
    if (!WriteStagedVolume(folder, v.name, v.members, WriteControlsMember, error)) return false;
  return true;
}
