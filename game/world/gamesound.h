// The game's sound devices, music playlist, strike cue, exclamations, fish splashes and lake
// ambience. Every play goes to TBSound::Instance (a call with no manager plays nothing) and
// answers nonzero when the sound started.
//
// Sound ids: the manager passes an id to the device whose range holds it (both ends included).
//   3000 .. 3999  "Direct": effects, ambience, exclamations ("sx_%04d.wav")
//   4000 .. 4999  "Stream": the music playlist ("sx_%d.wav"); 4000 stands for the whole stream
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"
#include "toolbox/tbtimer.h"

// The sound groups: the first handle of the effects device and of the music stream device.
enum SoundGroup : int32_t { SOUND_GROUP_EFFECTS = 3000, SOUND_GROUP_MUSIC = 4000 };

// Ids with a fixed role.
enum GameSoundId : int32_t {
  SOUND_BUTTON_FIRST = 3001,  // 3001..3003: the widgets' default button sounds, states 1 to 3
  SOUND_FISH_JUMP = 3110,     // and 3111
  SOUND_FISH_SPLASH = 3115,   // one time in three; 3116..3118 by size
  SOUND_AMBIENT_SHORE = 3800,  // 3800..3804
  SOUND_AMBIENT_LAKE = 3850,   // 3850..3868
  SOUND_RAIN = 3899,
  // The hook set's music: a loop on the stream, in the music's place until the fight ends.
  SOUND_STRIKE_CUE = 4101,
  SOUND_MUSIC_FIRST_TRACK = 4001,
  SOUND_MUSIC_LAST_TRACK = 4098,
  SOUND_FIGHT_MUSIC = 4100,
  SOUND_EXCLAIM_SET = 3200,      // voice 0; 3250 for voice 1; lost fish at +20
  SOUND_EXCLAIM_SET_ALT = 3250,
};

// The exclamation slots.
enum ExclamationKind : int32_t { EXCLAIM_STRIKE = 0, EXCLAIM_LOST_FISH = 1 };

// Preloaded at start-up, in this order; then the three with pitch control.
extern const int32_t kPreloadedSounds[41];
extern const int32_t kPitchedSounds[3];

// The class-wide state of the game's sound, one instance (GameSounds) for the whole run; the
// ambience carries over from one lake to the next.
struct GameSoundState {
  struct Exclamation {
    int32_t id = 0;
    bool pending = true;
    int32_t lastIndex = -1;
  };

  TBArray<uint16_t> playlist{0, 5};  // built on first use
  int32_t track = -1;                // current index; -1 until the playlist is built
  Exclamation exclamations[2];       // strike, lost fish
  TBTimer ambientTimer;
  uint32_t ambientWait = 0;  // ms; 0 = none
  bool underWater = true;    // so that the first frame above water starts the first wait
  bool rainPlaying = false;
  int32_t lastExclusive = -1;

  // Back to the state of a new run (tests).
  void Reset();
};
extern GameSoundState GameSounds;

// Start-up, after the window and before the first scene: the window no longer pauses sounds on
// activation; "OldSounds.tbv" and "Audio.tbv"; the "Direct" device; the default button sounds;
// the preloads; both exclamations.
void SetUpSound();
// Start-up, after SetUpSound: the music stream device.
void SetUpStreamSound();
// Once a frame, from the frame loop's update: the music playlist step.
void UpdateMusic();
// Before a lake loads: new music cues for the trip.
void ResetMusicCues();

// The strike cue, when the music option is on: stops the music stream and loops the cue on it
// (UpdateMusic stops it with the stream when the fight ends). False when it does not start.
bool PlayStrikeCue();
// Plays the id unless the last exclusive sound still plays.
int PlayExclusive(int32_t id, unsigned second, int flags, int pan, int volume, int frequency);

void PickExclamation(ExclamationKind kind);
void PlayExclamation(int32_t kind);
// Picks the pending slots (the angler's update).
void PickExclamations();
void ResetExclamations();

// A splash of a fish: a jump, or by the fish's size value.
int PlayFishSound(float size, bool jumping);
void StopFishSounds();

// Once a frame, from the current angler's step: rain and the ambient pairs.
void UpdateAmbientSounds();

// The ambient pair's volume (0..100) and pan around the angler at (x, z) with heading (degrees),
// from the water depth in four directions 100 away; depth(x, z) is the lake's.
struct AmbientMix {
  int volume;
  int pan;
};
AmbientMix AmbientVolumeAndPan(float x, float z, float heading, float (*depth)(float x, float z));
