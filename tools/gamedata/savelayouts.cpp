#include "tools/gamedata/savelayouts.h"

namespace {

// White rows, the selection yellow, in the 20-pixel face.
#define SAVE_LIST_LOOK                                                                               \
  " fontflags=3 normal=1,255,255,255,255 selected=1,255,220,0,255 hot=1,200,200,200,255 "          \
  "selectedhot=1,255,240,120,255 pressed=1,255,255,255,255 font=\"Arial20.tbf\""
#define SAVE_TITLE " style=0x312 ink=1,255,255,255,255 font=\"Arial22.tbf\""

const char* const kGameLoad =
    "widget 65 id=17000 x=0 y=0 width=520 height=400 border=1\n"
    "widget 13 id=17001 x=20 y=14 width=480 height=32" SAVE_TITLE " text=\"Load Game\"\n"
    "widget 9 id=17003 x=30 y=60 width=460 height=240 rowheight=24" SAVE_LIST_LOOK "\n"
    "widget 66 id=17004 x=30 y=330 caption=\"LOAD\"\n"
    "widget 66 id=17006 x=190 y=330 caption=\"DELETE\"\n"
    "widget 66 id=17005 x=350 y=330 caption=\"CANCEL\" flags=0x20\n";

const char* const kGameSave =
    "widget 65 id=16000 x=0 y=0 width=520 height=420 border=1\n"
    "widget 13 id=16001 x=20 y=14 width=480 height=32" SAVE_TITLE " text=\"Save Game\"\n"
    "widget 9 id=16003 x=30 y=60 width=460 height=216 rowheight=24" SAVE_LIST_LOOK "\n"
    "widget 68 id=16006 x=30 y=296 width=460 maxlength=39\n"
    "widget 66 id=16004 x=60 y=350 caption=\"SAVE\"\n"
    "widget 66 id=16005 x=320 y=350 caption=\"CANCEL\" flags=0x20\n";

#define SYSMENU_BUTTONS                                \
  "widget 66 id=18002 x=40 y=60 caption=\"OPTIONS\"\n" \
  "widget 66 id=18003 x=40 y=110 caption=\"LOAD\"\n"   \
  "widget 66 id=18004 x=40 y=160 caption=\"SAVE\"\n"   \
  "widget 66 id=18005 x=40 y=210 caption=\"HELP\"\n"   \
  "widget 66 id=18006 x=40 y=260 caption=\"QUIT\"\n"

const char* const kSystemMenu =
    "widget 65 id=18000 x=0 y=0 width=240 height=380 border=1\n"
    "widget 13 id=18001 x=20 y=14 width=200 height=32" SAVE_TITLE " text=\"Menu\"\n"
    SYSMENU_BUTTONS
    "widget 66 id=18007 x=40 y=310 caption=\"RESUME\" flags=0x20\n";

const char* const kSystemMenuTournament =
    "widget 65 id=18000 x=0 y=0 width=240 height=430 border=1\n"
    "widget 13 id=18001 x=20 y=14 width=200 height=32" SAVE_TITLE " text=\"Menu\"\n"
    SYSMENU_BUTTONS
    "widget 66 id=18008 x=40 y=310 caption=\"WEIGH IN\"\n"
    "widget 66 id=18007 x=40 y=360 caption=\"RESUME\" flags=0x20\n";

struct SaveNamed {
  const char* name;
  const char* text;
};

const SaveNamed kSaveLayouts[] = {
    {"GameLoad.tbi", kGameLoad},
    {"GameSave.tbi", kGameSave},
    {"SystemMenu.tbi", kSystemMenu},
    {"SystemMenuT.tbi", kSystemMenuTournament},
};

}  // namespace

const char* SaveLayoutDescription(const std::string& name) {
  for (const SaveNamed& n : kSaveLayouts)
    if (name == n.name) return n.text;
  return nullptr;
}

const std::vector<FrontEndVolume>& SaveVolumes() {
  static const std::vector<FrontEndVolume> volumes = {
      {"GameLoad.tbv", {"GameLoad.tbi"}},
      {"GameSave.tbv", {"GameSave.tbi"}},
      {"SystemMenu.tbv", {"SystemMenu.tbi", "SystemMenuT.tbi"}},
  };
  return volumes;
}

bool WriteSaveMember(const std::string& name, const std::string& path, std::string& error) {
  return WriteLayoutMember(name, nullptr, SaveLayoutDescription(name), path, error);
}

bool WriteSaveScreens(const std::string& folder, std::string& error) {
  for (const FrontEndVolume& v : SaveVolumes())
    if (!WriteStagedVolume(folder, v.volume, v.members, WriteSaveMember, error)) return false;
  return true;
}
