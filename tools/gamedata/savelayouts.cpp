/*
 * Lists the saved-game and system-menu volumes with their member layouts, and writes each volume
 * through the shared staged-volume writer, which gets WriteSaveMember to write every member.
 */
#include "tools/gamedata/savelayouts.h"

const std::vector<FrontEndVolume>& SaveVolumes() {
  static const std::vector<FrontEndVolume> volumes = {
      {"GameLoad.tbv", {"GameLoad.tbi"}},
      {"GameSave.tbv", {"GameSave.tbi"}},
      {"SystemMenu.tbv", {"SystemMenu.tbi", "SystemMenuT.tbi"}},
  };
  return volumes;
}

bool WriteSaveMember(const std::string& name, const std::string& path, std::string& error) {
  return WriteLayoutMember(name, nullptr, path, error);
}

bool WriteSaveScreens(const std::string& folder, std::string& error) {
  for (const FrontEndVolume& v : SaveVolumes())
    if (!WriteStagedVolume(folder, v.volume, v.members, WriteSaveMember, error)) return false;
  return true;
}
