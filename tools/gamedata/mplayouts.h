// The multiplayer screens' layouts and list file (game/online/mpscreens.h) for the default data
// set and the tests, all in "Multiplayer.tbv":
//   "MPSetup.tbi", "MPLanSelect.tbi", "MPLanHost.tbi", "MPPassword.tbi", "MPLobbyHostTour.tbi",
//   "MPLobbyHostTrip.tbi", "MPLobbyJoinTour.tbi", "MPLobbyJoinTrip.tbi", "MPRemoteWait.tbi",
//   "MPWaiting.tbi", "Multiplayer.tbi", and "MPLists.txt", number-valued, one section a selector:
//   1 the game kind of the set-up (1 local network, 2 internet), 2 the kind of a hosted game
//   (0 trip, 1 tournament), 3 the maximum players (2 to 8), 4 the skill level (0 to 4),
//   5 the minutes per day (15 to 120); "MPSpecies.txt" one line a target species (index-valued).
// The host's lobby takes its lakes and seasons from the fishing trip's lists ("FishingTrip.tbv").
#pragma once

#include <string>
#include <vector>

// Every member of "Multiplayer.tbv".
const std::vector<const char*>& MultiplayerMembers();
// Writes a member to the path; false with a reason.
bool WriteMultiplayerMember(const std::string& name, const std::string& path, std::string& error);
// Writes "Multiplayer.tbv" into the folder, staged in a scratch folder beside it.
bool WriteMultiplayer(const std::string& folder, std::string& error);
