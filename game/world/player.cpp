#include "game/world/player.h"

#include <cstdio>

#include "game/world/standins.h"

Player ThePlayer;

void Player::SetName(const char* text) {
  std::snprintf(name, sizeof name, "%s", text != nullptr ? text : "");
  NoteStandIn("Player::SetName %s", name);
}

void Player::SetFolder(const char* text) {
  std::snprintf(folder, sizeof folder, "%s", text != nullptr ? text : "");
  NoteStandIn("Player::SetFolder %s", folder);
}

bool Player::SaveProfile() {
  NoteStandIn("Player::SaveProfile %s", name);
  return true;
}

bool Player::Select(const ProfileEntry& entry) {
  std::snprintf(name, sizeof name, "%s", entry.name);
  std::snprintf(folder, sizeof folder, "%s", entry.folder);
  NoteStandIn("Player::Select %s", name);
  return true;
}

void Player::FindProfiles(TBArray<ProfileEntry>& out) {
  for (const ProfileEntry& entry : profilesOnDisk) out.Append(entry);
}
