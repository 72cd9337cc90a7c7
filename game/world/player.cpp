#include "game/world/player.h"

#include <cstdio>

#include "game/world/gamesound.h"
#include "game/world/lakescene.h"
#include "game/world/standins.h"
#include "toolbox/tbsound.h"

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

namespace {

// A level of 0..9 as a group volume: 0 for off, else 10 x level + 10.
int32_t GroupVolume(int32_t level) { return level > 0 ? 10 * level + 10 : 0; }

void ApplyGroupVolume(TBSound& sound, SoundGroup group, int32_t level) {
  const int32_t volume = GroupVolume(level);
  sound.SetVolume(group, volume);
  if (volume == 0) sound.Stop(group);
  if (volume >= 1) sound.Enable(group, 1);
}

}  // namespace

void Player::ApplySettings() {
  if (TBSound* sound = TBSound::Instance; sound != nullptr) {
    ApplyGroupVolume(*sound, SOUND_GROUP_EFFECTS, soundVolume);
    ApplyGroupVolume(*sound, SOUND_GROUP_MUSIC, musicVolume);
  }
  auto* lake = dynamic_cast<LakeScene*>(CurrentScene);
  if (lake != nullptr && lake->kind == SCENE_LAKE) lake->SetDetailLevel(graphicSetting, false);
}
