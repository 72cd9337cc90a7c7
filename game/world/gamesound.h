// The game's sound devices, music playlist and lake ambience.
// Least form: the calls start-up and the frame loop make; the devices, preloads and playlist come
// with the game sound's own work. They note their calls.
#pragma once

#include <cstdint>

// The sound groups: the first handle of the effects device and of the music stream device.
enum SoundGroup : int32_t { SOUND_GROUP_EFFECTS = 3000, SOUND_GROUP_MUSIC = 4000 };

// Start-up, after the window and before the first scene: the effects device and its preloads.
void SetUpSound();
// Start-up, after SetUpSound: the music stream device.
void SetUpStreamSound();
// Once a frame, from the frame loop's update: the music playlist step.
void UpdateMusic();
// Before a lake loads: new music cues for the trip.
void ResetMusicCues();
