/*
 * Plays and stops the screens' sounds through the sound instance, doing nothing when none exists.
 */
#include "game/screens/screensound.h"

#include "toolbox/tbsound.h"

void PlayScreenSound(int32_t id) {
  if (TBSound* sound = TBSound::Instance) sound->Play(id, 0, 0, 0, -1, 0);
}

void StopScreenSounds(int32_t group) {
  if (TBSound* sound = TBSound::Instance) sound->Stop(group);
}
