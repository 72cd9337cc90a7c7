/*
 * Lists the members of "Multiplayer.tbv": the layout files first, then the list files.
 * MultiplayerMembers builds that list once. WriteMultiplayer passes the list and
 * WriteMultiplayerMember to WriteStagedVolume. Each member goes through the front-end layout
 * writer with a null second argument, so layouts and list files take the same path.
 */
#include "tools/gamedata/mplayouts.h"

#include "tools/gamedata/frontlayouts.h"

namespace {

const char* const kLayouts[] = {
    "MPSetup.tbi",         "MPLanSelect.tbi",     "MPLanHost.tbi",  "MPPassword.tbi",
    "MPLobbyHostTour.tbi", "MPLobbyHostTrip.tbi", "MPLobbyJoinTour.tbi", "MPLobbyJoinTrip.tbi",
    "MPRemoteWait.tbi",    "MPWaiting.tbi",       "Multiplayer.tbi",
};

// Kept in tools/gamedata/lists/; "MPSpecies.txt" is index-valued: index 4 travels as species 5.
const char* const kListFiles[] = {"MPLists.txt", "MPSpecies.txt"};

}  // namespace

const std::vector<const char*>& MultiplayerMembers() {
  // Built on the first call and kept; later calls return the same vector.
  static const std::vector<const char*> members = [] {
    std::vector<const char*> all;
    for (const char* name : kLayouts) all.push_back(name);
    for (const char* name : kListFiles) all.push_back(name);
    return all;
  }();
  return members;
}

bool WriteMultiplayerMember(const std::string& name, const std::string& path, std::string& error) {
  return WriteLayoutMember(name, nullptr, path, error);
}

bool WriteMultiplayer(const std::string& folder, std::string& error) {
  return WriteStagedVolume(folder, "Multiplayer.tbv", MultiplayerMembers(), WriteMultiplayerMember, error);
}
