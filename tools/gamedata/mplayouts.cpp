#include "tools/gamedata/mplayouts.h"

#include "tools/gamedata/frontlayouts.h"

namespace {

#define MP_LABEL(id, x, y, w, text)                                                                   \
  "widget 13 id=" #id " x=" #x " y=" #y " width=" #w " height=26 flags=0x400 ink=1,255,255,255,255 " \
  "text=\"" text "\" font=\"Arial20.tbf\"\n"
#define MP_TEXT(id, x, y, w)                                                                          \
  "widget 13 id=" #id " x=" #x " y=" #y " width=" #w " height=26 flags=0x400 ink=1,255,255,255,255 " \
  "font=\"Arial20.tbf\"\n"

const char* const kSetup =
    "widget 65 id=33000 x=0 y=0 width=520 height=260 border=1\n"
    MP_LABEL(33001, 30, 40, 150, "Online Name")
    MP_LABEL(33002, 30, 100, 150, "Play On")
    "widget 68 id=33004 x=190 y=40 width=290 maxlength=30\n"
    "widget 67 id=33005 x=190 y=100 width=290 look=0x81 section=1 list=\"MPLists.txt\"\n"
    "widget 66 id=33006 x=40 y=190 caption=\"OK\" flags=0x10\n"
    "widget 66 id=33007 x=370 y=190 caption=\"Cancel\" flags=0x20\n";

const char* const kLanSelect =
    "widget 65 id=33101 x=0 y=0 width=760 height=500 border=1\n"
    "widget 0 id=33100 x=0 y=0 width=1 height=1 flags=0x4\n"
    "widget 0 id=33102 x=1 y=0 width=1 height=1 flags=0x4\n"
    MP_LABEL(33103, 30, 20, 300, "Games")
    "widget 9 id=33104 x=30 y=50 width=700 height=260 fontflags=3 font=\"Arial20.tbf\"\n"
    MP_LABEL(33109, 30, 330, 160, "Host Address")
    "widget 68 id=33110 x=200 y=330 width=260 maxlength=20\n"
    "widget 66 id=33111 x=480 y=326 caption=\"Search\"\n"
    MP_LABEL(33112, 30, 370, 160, "Your Address")
    MP_TEXT(33113, 200, 370, 260)
    "widget 66 id=33106 x=40 y=430 caption=\"Host\"\n"
    "widget 66 id=33107 x=300 y=430 caption=\"Join\" flags=0x10\n"
    "widget 66 id=33108 x=560 y=430 caption=\"Back\" flags=0x20\n";

const char* const kLanHost =
    "widget 65 id=33150 x=0 y=0 width=560 height=340 border=1\n"
    MP_LABEL(33151, 30, 30, 160, "Game")
    MP_LABEL(33152, 30, 80, 160, "Game Name")
    MP_LABEL(33153, 30, 130, 160, "Password")
    MP_LABEL(33154, 30, 180, 160, "Players")
    "widget 67 id=33156 x=200 y=30 width=300 look=0x81 section=2 list=\"MPLists.txt\"\n"
    "widget 68 id=33157 x=200 y=80 width=300 maxlength=25\n"
    "widget 68 id=33158 x=200 y=130 width=300 maxlength=25\n"
    "widget 67 id=33159 x=200 y=180 width=300 look=0x81 section=3 list=\"MPLists.txt\"\n"
    "widget 66 id=33160 x=40 y=270 caption=\"Create\" flags=0x10\n"
    "widget 66 id=33161 x=400 y=270 caption=\"Back\" flags=0x20\n";

const char* const kPassword =
    "widget 65 id=33400 x=0 y=0 width=440 height=200 border=1\n"
    MP_LABEL(33402, 30, 30, 380, "This game needs a password.")
    "widget 68 id=33401 x=30 y=80 width=380 maxlength=25\n"
    "widget 66 id=33403 x=40 y=140 caption=\"OK\" flags=0x10\n"
    "widget 66 id=33404 x=290 y=140 caption=\"Cancel\" flags=0x20\n";

#define LOBBY_TOP                                                                          \
  "widget 65 id=33201 x=0 y=0 width=780 height=560 border=1\n"                             \
  "widget 0 id=33200 x=0 y=0 width=1 height=1 flags=0x4\n"                               \
  MP_TEXT(33210, 30, 20, 400)                                                              \
  MP_TEXT(33222, 450, 20, 300)                                                             \
  "widget 9 id=33202 x=30 y=60 width=300 height=200 fontflags=3 font=\"Arial20.tbf\"\n"   \
  "widget 13 id=33204 x=30 y=280 width=300 height=160 flags=0x400 ink=1,255,255,255,255 " \
  "font=\"Arial20.tbf\"\n"                                                                 \
  "widget 68 id=33206 x=30 y=450 width=300 maxlength=60\n"                                 \
  "widget 65 id=33215 x=560 y=290 width=200 height=200 border=0\n"                         \
  MP_LABEL(33230, 350, 60, 90, "Skill")                                                    \
  MP_LABEL(33231, 350, 100, 90, "Lake")                                                    \
  MP_LABEL(33232, 350, 140, 90, "Season")

#define LOBBY_TOUR_LABELS MP_LABEL(33233, 350, 180, 90, "Species") MP_LABEL(33234, 350, 220, 90, "Day")

#define LOBBY_BOTTOM                                            \
  "widget 66 id=33216 x=40 y=500 caption=\"Ready\" push=0x49\n" \
  "widget 66 id=33219 x=560 y=500 caption=\"Leave\" flags=0x20\n"

#define LOBBY_HOST_SELECTORS                                                                  \
  "widget 67 id=33211 x=450 y=60 width=300 look=0x81 section=4 list=\"MPLists.txt\"\n"       \
  "widget 67 id=33212 x=450 y=100 width=300 list=\"TripLakes.txt\"\n"                         \
  "widget 67 id=33213 x=450 y=140 width=300 look=0x81 section=1 list=\"TripSeasons.txt\"\n"

const char* const kLobbyHostTour =
    LOBBY_TOP LOBBY_TOUR_LABELS LOBBY_HOST_SELECTORS
    "widget 67 id=33224 x=450 y=180 width=300 list=\"MPSpecies.txt\"\n"
    "widget 67 id=33226 x=450 y=220 width=300 look=0x81 section=5 list=\"MPLists.txt\"\n"
    LOBBY_BOTTOM "widget 66 id=33218 x=290 y=500 width=160 caption=\"Go Fishing\" flags=0x10\n";

const char* const kLobbyHostTrip =
    LOBBY_TOP LOBBY_HOST_SELECTORS LOBBY_BOTTOM "widget 66 id=33218 x=290 y=500 width=160 caption=\"Go Fishing\" flags=0x10\n";

#define LOBBY_JOIN_TEXTS MP_TEXT(33211, 450, 60, 300) MP_TEXT(33212, 450, 100, 300) MP_TEXT(33213, 450, 140, 300)

const char* const kLobbyJoinTour =
    LOBBY_TOP LOBBY_TOUR_LABELS LOBBY_JOIN_TEXTS MP_TEXT(33224, 450, 180, 300) MP_TEXT(33226, 450, 220, 300)
    LOBBY_BOTTOM;

const char* const kLobbyJoinTrip = LOBBY_TOP LOBBY_JOIN_TEXTS LOBBY_BOTTOM;

const char* const kRemoteWait =
    "widget 65 id=33501 x=0 y=0 width=440 height=200 border=1\n"
    MP_LABEL(33503, 30, 40, 380, "Waiting for the host's game...")
    "widget 66 id=33500 x=40 y=130 caption=\"Continue\" flags=0x10\n"
    "widget 66 id=33502 x=290 y=130 caption=\"Back\" flags=0x20\n";

const char* const kWaiting =
    "widget 65 id=33300 x=0 y=0 width=440 height=400 border=1\n"
    "widget 0 id=33302 x=0 y=0 width=1 height=1 flags=0x4\n"
    MP_TEXT(33301, 30, 20, 380)
    "widget 9 id=33303 x=30 y=60 width=380 height=240 fontflags=3 font=\"Arial20.tbf\"\n"
    "widget 66 id=33305 x=40 y=330 caption=\"Ready\" push=0x49\n"
    "widget 66 id=33304 x=290 y=330 caption=\"Start\" flags=0x10\n";

const char* const kOnlineTest =
    "widget 65 id=23001 x=0 y=0 width=520 height=260 border=1\n"
    "widget 0 id=23000 x=0 y=0 width=1 height=1 flags=0x4\n"
    "widget 68 id=23002 x=30 y=30 width=460 maxlength=40\n"
    "widget 68 id=23003 x=30 y=80 width=460 maxlength=40\n"
    "widget 68 id=23004 x=30 y=130 width=460 maxlength=40\n"
    "widget 66 id=23005 x=40 y=190 caption=\"Connect\"\n"
    "widget 66 id=23006 x=340 y=190 caption=\"Leave\"\n";

const char* const kLists =
    "#Setup\n1,Local Network\n2,Internet\n"
    "#Kind\n1,Tournament\n0,Fishing Trip\n"
    "#Players\n8,8\n2,2\n3,3\n4,4\n5,5\n6,6\n7,7\n"
    "#Skill\n1,Easy\n2,Medium\n3,Hard\n"
    "#Minutes\n30,30 mins\n15,15 mins\n45,45 mins\n60,60 mins\n90,90 mins\n120,120 mins\n";

// Index-valued: index 4 travels as species 5.
const char* const kSpecies = "Black Bass\nPike\nWalleye\nCatfish\nPanfish\n";

struct Named {
  const char* name;
  const char* text;
};

const Named kLayouts[] = {
    {"MPSetup.tbi", kSetup},
    {"MPLanSelect.tbi", kLanSelect},
    {"MPLanHost.tbi", kLanHost},
    {"MPPassword.tbi", kPassword},
    {"MPLobbyHostTour.tbi", kLobbyHostTour},
    {"MPLobbyHostTrip.tbi", kLobbyHostTrip},
    {"MPLobbyJoinTour.tbi", kLobbyJoinTour},
    {"MPLobbyJoinTrip.tbi", kLobbyJoinTrip},
    {"MPRemoteWait.tbi", kRemoteWait},
    {"MPWaiting.tbi", kWaiting},
    {"Multiplayer.tbi", kOnlineTest},
};

const Named kListFiles[] = {{"MPLists.txt", kLists}, {"MPSpecies.txt", kSpecies}};

template <size_t N>
const char* Find(const Named (&table)[N], const std::string& name) {
  for (const Named& n : table)
    if (name == n.name) return n.text;
  return nullptr;
}

}  // namespace

const char* MultiplayerLayoutDescription(const std::string& name) { return Find(kLayouts, name); }

const char* MultiplayerListFile(const std::string& name) { return Find(kListFiles, name); }

const std::vector<const char*>& MultiplayerMembers() {
  static const std::vector<const char*> members = [] {
    std::vector<const char*> all;
    for (const Named& n : kLayouts) all.push_back(n.name);
    for (const Named& n : kListFiles) all.push_back(n.name);
    return all;
  }();
  return members;
}

bool WriteMultiplayerMember(const std::string& name, const std::string& path, std::string& error) {
  return WriteLayoutMember(name, MultiplayerListFile(name), MultiplayerLayoutDescription(name), path, error);
}

bool WriteMultiplayer(const std::string& folder, std::string& error) {
  return WriteStagedVolume(folder, "Multiplayer.tbv", MultiplayerMembers(), WriteMultiplayerMember, error);
}
