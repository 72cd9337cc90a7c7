/*
 * Defines the one global angler and applies its sound volumes and, on a lake, its graphics level.
 */
#include "game/world/player.h"

#include <cstdio>

#include "game/world/gamesound.h"
#include "game/world/lakescene.h"
#include "toolbox/tbsound.h"

Player ThePlayer;

void Player::ApplySettings() {
  ApplyVolumes();
  // Any other scene, or none, keeps its detail level.
  auto* lake = dynamic_cast<LakeScene*>(CurrentScene);
  if (lake != nullptr && lake->kind == SCENE_LAKE) lake->SetDetailLevel(graphicSetting, false);
}
