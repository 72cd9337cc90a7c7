// The saved-game screens and the system menu in the default data set: their layouts, described in
// tools/gamedata/layouts/ (layoutsource.h).
//   "GameLoad.tbv"    "GameLoad.tbi"   (game/screens/savescreens.h)
//   "GameSave.tbv"    "GameSave.tbi"
//   "SystemMenu.tbv"  "SystemMenu.tbi", "SystemMenuT.tbi" (with the weigh-in button;
//                     game/screens/systemmenu.h)
#pragma once

#include <string>
#include <vector>

#include "tools/gamedata/frontlayouts.h"

// The volumes and their members.
const std::vector<FrontEndVolume>& SaveVolumes();
// Writes a member (a layout through the game-layout writer) to the path.
bool WriteSaveMember(const std::string& name, const std::string& path, std::string& error);
// Writes the volumes into the folder, each staged in a scratch folder beside them.
bool WriteSaveScreens(const std::string& folder, std::string& error);
