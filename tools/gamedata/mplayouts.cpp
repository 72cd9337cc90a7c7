#include "tools/gamedata/mplayouts.h"

#include "tools/gamedata/frontlayouts.h"

namespace {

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

const char* const kLayouts[] = {
    "MPSetup.tbi",         "MPLanSelect.tbi",     "MPLanHost.tbi",  "MPPassword.tbi",
    "MPLobbyHostTour.tbi", "MPLobbyHostTrip.tbi", "MPLobbyJoinTour.tbi", "MPLobbyJoinTrip.tbi",
    "MPRemoteWait.tbi",    "MPWaiting.tbi",       "Multiplayer.tbi",
};

const Named kListFiles[] = {{"MPLists.txt", kLists}, {"MPSpecies.txt", kSpecies}};

template <size_t N>
const char* Find(const Named (&table)[N], const std::string& name) {
  for (const Named& n : table)
    if (name == n.name) return n.text;
  return nullptr;
}

}  // namespace

const char* MultiplayerListFile(const std::string& name) { return Find(kListFiles, name); }

const std::vector<const char*>& MultiplayerMembers() {
  static const std::vector<const char*> members = [] {
    std::vector<const char*> all;
    for (const char* name : kLayouts) all.push_back(name);
    for (const Named& n : kListFiles) all.push_back(n.name);
    return all;
  }();
  return members;
}

bool WriteMultiplayerMember(const std::string& name, const std::string& path, std::string& error) {
  return WriteLayoutMember(name, MultiplayerListFile(name), path, error);
}

bool WriteMultiplayer(const std::string& folder, std::string& error) {
  return WriteStagedVolume(folder, "Multiplayer.tbv", MultiplayerMembers(), WriteMultiplayerMember, error);
}
