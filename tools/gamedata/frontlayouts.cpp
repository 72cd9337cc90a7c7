#include "tools/gamedata/frontlayouts.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/gamedata/gamelayout.h"
#include "tools/volpack/volpack.h"

namespace {

namespace fs = std::filesystem;

// A frame that only passes events through stands behind the background's picture.
const char* const kBackground = "widget 65 id=29000 x=0 y=0 width=800 height=600 flags=0x400 border=0\n";

const char* const kBrackwen =
    "widget 65 id=30000 x=0 y=0 width=802 height=602 border=0\n"
    "widget 13 id=30010 x=150 y=220 width=500 height=80 flags=0x400 style=0x286 ink=1,255,255,255,255 "
    "text=\"Brackwen presents Tidewake\" font=\"Arial22.tbf\"\n"
    "widget 66 id=30001 x=560 y=540 caption=\"Credits\"\n"
    "widget 66 id=30002 x=680 y=540 caption=\"Thanks\"\n";

const char* const kMainMenu =
    "widget 65 id=10001 x=0 y=0 width=760 height=550 flags=0x400 border=1\n"
    "widget 0 id=10000 x=0 y=0 width=1 height=1 flags=0x404\n"
    "widget 67 id=10002 x=240 y=60 width=280\n"
    "widget 66 id=10003 x=300 y=110 caption=\"Edit Angler\"\n"
    "widget 66 id=10004 x=300 y=110 caption=\"New Angler\"\n"
    "widget 66 id=10005 x=300 y=170 caption=\"Fishing Trip\"\n"
    "widget 66 id=10006 x=300 y=215 caption=\"Tournament\"\n"
    "widget 66 id=10007 x=300 y=260 caption=\"Career\"\n"
    "widget 66 id=10008 x=300 y=305 caption=\"Multiplayer\"\n"
    "widget 66 id=10009 x=300 y=350 caption=\"Options\"\n"
    "widget 66 id=10010 x=300 y=395 caption=\"Record Book\"\n"
    "widget 66 id=10012 x=300 y=440 caption=\"Help\"\n"
    "widget 66 id=10011 x=300 y=485 caption=\"Quit\"\n";

#define PLAYERINFO_COMMON                                                                                  \
  "widget 65 id=11000 x=0 y=0 width=520 height=340 border=1\n"                                            \
  "widget 13 id=11001 x=30 y=40 width=120 height=30 flags=0x400 ink=1,255,255,255,255 text=\"Name\" "     \
  "font=\"Arial20.tbf\"\n"                                                                                 \
  "widget 13 id=11002 x=30 y=90 width=120 height=30 flags=0x400 ink=1,255,255,255,255 text=\"Home Town\" " \
  "font=\"Arial20.tbf\"\n"                                                                                 \
  "widget 13 id=11003 x=30 y=140 width=120 height=30 flags=0x400 ink=1,255,255,255,255 text=\"State\" "   \
  "font=\"Arial20.tbf\"\n"                                                                                 \
  "widget 13 id=11004 x=30 y=190 width=120 height=30 flags=0x400 ink=1,255,255,255,255 text=\"Angler\" "  \
  "font=\"Arial20.tbf\"\n"                                                                                 \
  "widget 68 id=11006 x=170 y=40 width=300 maxlength=30\n"                                                 \
  "widget 68 id=11007 x=170 y=90 width=300 maxlength=30\n"                                                 \
  "widget 68 id=11008 x=170 y=140 width=80 maxlength=2\n"                                                  \
  "widget 67 id=11009 x=170 y=190 width=200 look=0x81 section=1 list=\"PlayerInfo.txt\"\n"                \
  "widget 66 id=11010 x=40 y=270 caption=\"OK\"\n"                                             \
  "widget 66 id=11011 x=370 y=270 caption=\"Cancel\" flags=0x20\n"

const char* const kPlayerInfo = PLAYERINFO_COMMON;
const char* const kPlayerInfoE = PLAYERINFO_COMMON "widget 66 id=11012 x=205 y=270 caption=\"Delete\"\n";

#define OPTIONS_ROW(label, labelId, id, y, section)                                                     \
  "widget 13 id=" #labelId " x=30 y=" #y " width=160 height=30 flags=0x400 ink=1,255,255,255,255 text=\"" \
  label "\" font=\"Arial20.tbf\"\n"                                                                     \
  "widget 67 id=" #id " x=220 y=" #y " width=260 look=0x81 section=" #section " list=\"Options.txt\"\n"

const char* const kOptions =
    "widget 65 id=15000 x=0 y=0 width=560 height=420 border=1\n"
    "widget 0 id=15005 x=0 y=0 width=1 height=1 flags=0x4\n"
    OPTIONS_ROW("Sound", 15020, 15007, 40, 1)
    OPTIONS_ROW("Music", 15021, 15008, 90, 2)
    OPTIONS_ROW("Graphics", 15022, 15009, 140, 3)
    OPTIONS_ROW("Game Pad", 15023, 15010, 190, 4)
    OPTIONS_ROW("Lure View", 15024, 15011, 240, 5)
    OPTIONS_ROW("Audio Help", 15025, 15015, 290, 6)
    "widget 66 id=15012 x=40 y=350 caption=\"OK\" flags=0x10\n"
    "widget 66 id=15013 x=410 y=350 caption=\"Cancel\" flags=0x20\n";

// The page area is the help view's 640 columns ("HTMLControl" "Width") and its right margin wide.
const char* const kHelp =
    "widget 65 id=31000 x=0 y=0 width=720 height=540 border=1\n"
    "widget 0 id=31004 x=20 y=20 width=650 height=440\n"
    "widget 69 id=31003 x=676 y=20 height=440\n"
    "widget 66 id=31001 x=580 y=480 caption=\"Close\" flags=0x30\n";

const char* const kCredits =
    "widget 65 id=8800 x=0 y=0 width=802 height=602 border=0\n"
    "widget 13 id=8801 x=0 y=0 width=802 height=602 style=0x286 ink=1,255,255,255,255 "
    "text=\"Tidewake\\n\\nA bass-fishing game by Brackwen\" font=\"Arial22.tbf\"\n"
    "widget 13 id=8802 x=0 y=0 width=802 height=602 style=0x286 ink=1,255,255,255,255 "
    "text=\"Drawn with the Facet engine\\non the Brackwen Toolbox\" font=\"Arial22.tbf\"\n"
    "widget 13 id=8803 x=0 y=0 width=802 height=602 style=0x286 ink=1,255,255,255,255 "
    "text=\"Thank you for playing\" font=\"Arial22.tbf\"\n";

const char* const kCutLine =
    "widget 65 id=32000 x=0 y=0 width=440 height=220 border=1\n"
    "widget 13 id=32001 x=40 y=30 width=360 height=60 flags=0x400 style=0x286 ink=1,255,255,255,255 "
    "text=\"Cut the line?\" font=\"Arial22.tbf\"\n"
    "widget 66 id=32005 x=40 y=100 push=0x49 caption=\"Don't ask again\"\n"
    "widget 66 id=32002 x=40 y=160 caption=\"Yes\" flags=0x10\n"
    "widget 66 id=32003 x=290 y=160 caption=\"No\" flags=0x20\n";

const char* const kFading =
    "widget 13 id=32900 x=0 y=0 width=800 height=120 style=0x286 ink=1,255,255,255,255 font=\"Arial22.tbf\"\n";

// Number-valued lines ("VALUE,TEXT"), one section per selector.
const char* const kOptionsList =
    "#Sound\n0,Off\n1,1\n2,2\n3,3\n4,4\n5,5\n6,6\n7,7\n8,8\n9,9\n"
    "#Music\n0,Off\n1,1\n2,2\n3,3\n4,4\n5,5\n6,6\n7,7\n8,8\n9,9\n"
    "#Graphics\n0,0\n1,1\n2,2\n3,3\n4,4\n5,5\n6,6\n7,7\n8,8\n9,9\n"
    "#JoyStick\n0,Mouse\n1,Game Pad 1\n2,Game Pad 2\n3,Game Pad 3\n4,Game Pad 4\n"
    "#LureView\n0,Off\n1,Small\n2,Large\n"
    "#AudioHelp\n0,Off\n1,On\n";

const char* const kPlayerInfoList = "#Angler\n0,Male\n1,Female\n";

struct Named {
  const char* name;
  const char* text;
};

const Named kLayouts[] = {
    {"Background.tbi", kBackground}, {"Brackwen.tbi", kBrackwen},     {"MainMenu.tbi", kMainMenu},
    {"PlayerInfo.tbi", kPlayerInfo}, {"PlayerInfoE.tbi", kPlayerInfoE}, {"Options.tbi", kOptions},
    {"Help.tbi", kHelp},             {"Credits.tbi", kCredits},       {"CutLine.tbi", kCutLine},
    {"Fading.tbi", kFading},
};

const Named kLists[] = {{"Options.txt", kOptionsList}, {"PlayerInfo.txt", kPlayerInfoList}};

template <size_t N>
const char* Find(const Named (&table)[N], const std::string& name) {
  for (const Named& n : table)
    if (name == n.name) return n.text;
  return nullptr;
}

}  // namespace

const char* FrontEndLayoutDescription(const std::string& name) { return Find(kLayouts, name); }

const char* FrontEndListFile(const std::string& name) { return Find(kLists, name); }

const std::vector<FrontEndVolume>& FrontEndVolumes() {
  static const std::vector<FrontEndVolume> volumes = {
      {"Background.tbv", {"Background.tbi"}},
      {"Brackwen.tbv", {"Brackwen.tbi"}},
      {"MainMenu.tbv", {"MainMenu.tbi"}},
      {"PlayerInfo.tbv", {"PlayerInfo.tbi", "PlayerInfoE.tbi", "PlayerInfo.txt"}},
      {"Options.tbv", {"Options.tbi", "Options.txt"}},
      {"Credits.tbv", {"Credits.tbi"}},
      {"CutLine.tbv", {"CutLine.tbi"}},
  };
  return volumes;
}

bool WriteLayoutMember(const std::string& name, const char* listFile, const char* layoutDescription,
                       const std::string& path, std::string& error) {
  if (listFile != nullptr) {
    std::ofstream out(path, std::ios::binary);
    out << listFile;
    out.close();
    if (!out) error = name + ": cannot write " + path;
    return static_cast<bool>(out);
  }
  if (layoutDescription == nullptr) {
    error = name + ": no such member";
    return false;
  }
  GameLayout layout;
  if (!GameLayoutParse(layoutDescription, layout, error) || !GameLayoutWrite(layout, path, error)) {
    error = name + ": " + error;
    return false;
  }
  return true;
}

bool WriteStagedVolume(const std::string& folder, const char* volume, const std::vector<const char*>& members,
                       const MemberWriter& writeMember, std::string& error) {
  const fs::path staging = fs::path(folder) / (std::string(".") + volume);
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  if (!fs::create_directory(staging, ignored)) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  bool ok = true;
  for (const char* member : members) ok = ok && writeMember(member, (staging / member).string(), error);
  if (ok && !VolpackFolder(staging.string(), (fs::path(folder) / volume).string(), error)) {
    error = std::string(volume) + ": " + error;
    ok = false;
  }
  fs::remove_all(staging, ignored);
  return ok;
}

bool WriteFrontEndMember(const std::string& name, const std::string& path, std::string& error) {
  return WriteLayoutMember(name, FrontEndListFile(name), FrontEndLayoutDescription(name), path, error);
}

bool WriteFrontEnd(const std::string& folder, std::string& error) {
  for (const FrontEndVolume& v : FrontEndVolumes())
    if (!WriteStagedVolume(folder, v.volume, v.members, WriteFrontEndMember, error)) return false;
  return true;
}
