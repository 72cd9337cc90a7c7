// The screens' plain sounds: an effect or music id played once, a sound group stopped.
#pragma once

#include <cstdint>

// Plays the id as the screens do (priority 0, no flags, centred, default volume and frequency).
void PlayScreenSound(int32_t id);
// Stops every sound of the group (3000 effects, 4000 music).
void StopScreenSounds(int32_t group);
