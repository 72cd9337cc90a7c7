/*
 * Runs the game's sound. It sets up the devices and preloads at start-up, keeps a playlist of
 * music tracks that gives way to fight music while a fish is hooked, and picks angler exclamations
 * at random while avoiding repeats. It also plays fish splashes, rain, and timed ambient sounds
 * placed by the lake's depth around the boat. Each call goes through TBSound::Instance and does
 * nothing when that is null. State kept between frames lives in GameSounds, and Reset returns it
 * to the start, so the playlist is rebuilt at the next music update.
 */
#include "game/world/gamesound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/sim/boat.h"
#include "game/sim/pole.h"
#include "game/world/camera.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/screens.h"
#include "game/world/tripconditions.h"
#include "platform/clock.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/sound/tbsounddirect.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbvolume.h"

const int32_t kPreloadedSounds[41] = {3001, 3002, 3003, 3102, 3103, 3104, 3050, 3051, 3052, 3199, 3101,
                                      3105, 3109, 3182, 3183, 3184, 3180, 3181, 3185, 3179, 3150, 3151,
                                      3152, 3153, 3154, 3106, 3190, 3191, 3192, 3193, 3194, 3195, 3196,
                                      3110, 3111, 3115, 3116, 3117, 3118, 3135, 3136};
const int32_t kPitchedSounds[3] = {3186, 3187, 3188};

GameSoundState GameSounds;

void GameSoundState::Reset() {
  playlist.Reset();
  track = -1;
  for (Exclamation& e : exclamations) e = Exclamation{};
  ambientTimer = TBTimer();
  ambientWait = 0;
  underWater = true;
  rainPlaying = false;
  lastExclusive = -1;
}

namespace {

// Each device owns its first id and the 999 after it.
constexpr uint32_t kDeviceSpan = 999;
constexpr int kMusic = SOUND_GROUP_MUSIC;  // stands for the whole stream
constexpr int kDefaultVolume = -1;

int Play(int id, unsigned second, int flags, int pan, int volume, int frequency) {
  return TBSound::Instance != nullptr ? TBSound::Instance->Play(id, second, flags, pan, volume, frequency) : 0;
}
int Play(int id) { return Play(id, 0, 0, 0, kDefaultVolume, 0); }
void Stop(int id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Stop(id);
}
bool IsPlaying(int id) { return TBSound::Instance != nullptr && TBSound::Instance->IsPlaying(id) != 0; }
void Preload(int id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Preload(id);
}

bool MusicOn() { return Screens.musicOn == nullptr || *Screens.musicOn; }
int32_t Voice() { return Screens.voice != nullptr ? *Screens.voice : 0; }

bool Fighting() { return ThePlayer.pole != nullptr && ThePlayer.pole->hookedFish != nullptr; }

// 4100 first, then every track file that exists, in increasing order.
void BuildPlaylist(GameSoundState& s) {
  // Index 0 is always the fight music, so track numbers above 0 are the ordinary tracks.
  s.playlist.Append(SOUND_FIGHT_MUSIC);
  for (int id = SOUND_MUSIC_FIRST_TRACK; id <= SOUND_MUSIC_LAST_TRACK; ++id) {
    char name[32];
    std::snprintf(name, sizeof name, "sx_%d.wav", id);
    if (TBFileExists(name, false)) s.playlist.Append(static_cast<uint16_t>(id));
  }
  TBSharedRandom.Seed(timeGetTime() % 1000);
  // Starts at a random ordinary track, with the seed taken from the system time in milliseconds.
  s.track = static_cast<int32_t>(TBSharedRandom.Random(static_cast<uint32_t>(s.playlist.count - 1))) + 1;
}

int32_t NextTrack(const GameSoundState& s, bool fighting) {
  if (fighting) return 0;
  const int32_t tracks = s.playlist.count - 1;
  // Coming back from fight music picks a random track; otherwise tracks play in order and wrap
  // past the last to 1, so with three tracks, 3 is followed by 1.
  if (s.track == 0) return static_cast<int32_t>(TBSharedRandom.Random(static_cast<uint32_t>(tracks))) + 1;
  return s.track + 1 >= s.playlist.count ? 1 : s.track + 1;
}

}  // namespace

void SetUpSound() {
  // The game keeps its sounds going when the window goes to the background.
  TBPauseSound = false;
  TBMountVolume("OldSounds.tbv", 0, 0);
  TBMountVolume("Audio.tbv", 0, 0);
  if (TBSound::Instance != nullptr) TBSound::Instance->CreateDevice("Direct", SOUND_GROUP_EFFECTS, kDeviceSpan);
  // Button states 1 to 3 get consecutive sounds starting from SOUND_BUTTON_FIRST.
  for (int state = 1; state <= 3; ++state) TBDefaultButtonSounds[state] = SOUND_BUTTON_FIRST + state - 1;
  for (int32_t id : kPreloadedSounds) Preload(id);
  // Frequency control is on only while the pitched sounds load, so only those three get it.
  TBSoundDeviceDirect::FrequencyControl = 1;
  for (int32_t id : kPitchedSounds) Preload(id);
  TBSoundDeviceDirect::FrequencyControl = 0;
  PickExclamation(EXCLAIM_STRIKE);
  PickExclamation(EXCLAIM_LOST_FISH);
}

void SetUpStreamSound() {
  if (TBSound::Instance != nullptr) TBSound::Instance->CreateDevice("Stream", SOUND_GROUP_MUSIC, kDeviceSpan);
}

void ResetMusicCues() { ResetExclamations(); }

void UpdateMusic() {
  GameSoundState& s = GameSounds;
  if (s.track < 0) BuildPlaylist(s);
  // Nothing plays when no track file was found besides the fight music.
  if (s.playlist.count <= 1) return;
  const bool fighting = Fighting();
  // Stops the stream when it is playing the wrong kind for the fight state; the step below then
  // starts the right one once the stream reports it is not playing.
  if ((fighting && s.track > 0) || (!fighting && s.track == 0)) Stop(kMusic);
  const bool playing = IsPlaying(kMusic);
  if (!playing && MusicOn()) {
    s.track = NextTrack(s, fighting);
    Play(s.playlist[s.track], 0, TBSOUND_ONCE, 0, kDefaultVolume, 0);
  } else if (playing && !MusicOn()) {
    Stop(kMusic);
  }
}

bool PlayStrikeCue() {
  if (!MusicOn()) return false;
  if (IsPlaying(SOUND_STRIKE_CUE)) return true;
  // The cue is a stream of its own: the track or fight music stops first. Should the cue not
  // start, the next frame's music step starts the fight music.
  Stop(kMusic);
  return Play(SOUND_STRIKE_CUE, 0, TBSOUND_LOOP | TBSOUND_ONCE, 0, kDefaultVolume, 0) != 0;
}

int PlayExclusive(int32_t id, unsigned second, int flags, int pan, int volume, int frequency) {
  GameSoundState& s = GameSounds;
  // Refuses, returning 0, while the previous exclusive sound still plays; only sounds started here
  // are tracked.
  if (s.lastExclusive >= 0 && IsPlaying(s.lastExclusive)) return 0;
  s.lastExclusive = id;
  return Play(id, second, flags, pan, volume, frequency);
}

void PickExclamation(ExclamationKind kind) {
  GameSoundState::Exclamation& slot = GameSounds.exclamations[kind == EXCLAIM_STRIKE ? 0 : 1];
  // Only a slot whose sound was played or reset gets a new pick, so a pick made ahead and
  // preloaded stays until it is used.
  if (!slot.pending) return;
  const bool alternate = Voice() == 1;
  const int32_t base = alternate ? SOUND_EXCLAIM_SET_ALT : SOUND_EXCLAIM_SET;
  int32_t n = 0;
  int32_t r = 0;
  if (kind == EXCLAIM_STRIKE) {
    n = alternate ? 8 : 9;
    r = static_cast<int32_t>(TBSharedRandom.Random(static_cast<uint32_t>(n)));
    // A repeat of the last pick steps one on, wrapping: with 9 choices, 8 after an 8 becomes 0.
    if (r == slot.lastIndex) r = (r + 1) % n;
  } else {
    // Index 5 of the lost-fish set is never used, not even as the step past a repeat.
    n = alternate ? 10 : 7;
    do r = static_cast<int32_t>(TBSharedRandom.Random(static_cast<uint32_t>(n)));
    while (r == 5);
    if (r == slot.lastIndex) r = (r + 1) % n;
    // With a last pick of 4, a draw of 4 steps to 5, and this second step moves it on to 6.
    if (r == 5) r = (r + 1) % n;
  }
  // Strike ids start at the set's base; lost-fish ids start 20 above it.
  slot.id = base + (kind == EXCLAIM_STRIKE ? 0 : 20) + r;
  slot.pending = false;
  slot.lastIndex = r;
  Preload(slot.id);
}

void PlayExclamation(int32_t kind) {
  if (kind != EXCLAIM_STRIKE && kind != EXCLAIM_LOST_FISH) return;
  GameSoundState::Exclamation& slot = GameSounds.exclamations[kind];
  PlayExclusive(slot.id, 0, 0, 0, kDefaultVolume, 0);
  slot.pending = true;
  // The lost-fish line is picked and preloaded again at once; the strike line waits for
  // PickExclamations or ResetExclamations.
  if (kind == EXCLAIM_LOST_FISH) PickExclamation(EXCLAIM_LOST_FISH);
}

void PickExclamations() {
  PickExclamation(EXCLAIM_STRIKE);
  PickExclamation(EXCLAIM_LOST_FISH);
}

void ResetExclamations() {
  for (GameSoundState::Exclamation& slot : GameSounds.exclamations) slot.pending = true;
  PickExclamation(EXCLAIM_LOST_FISH);
  PickExclamation(EXCLAIM_STRIKE);
}

int PlayFishSound(float size, bool jumping) {
  int id = 0;
  if (jumping) {
    id = SOUND_FISH_JUMP + static_cast<int>(TBSharedRandom.Next() & 1);
  } else if (TBSharedRandom.Next() % 3 == 0) {
    id = SOUND_FISH_SPLASH;
  } else {
    // Example: a size of 4 gives SOUND_FISH_SPLASH + 2; when Next() % 3 is 0, the base splash
    // plays whatever the size.
    id = size < 2.75f ? SOUND_FISH_SPLASH + 1 : size < 6.0f ? SOUND_FISH_SPLASH + 2 : SOUND_FISH_SPLASH + 3;
  }
  return Play(id);
}

void StopFishSounds() {
  const int ids[] = {SOUND_FISH_JUMP, SOUND_FISH_JUMP + 1, SOUND_FISH_SPLASH + 1, SOUND_FISH_SPLASH + 2,
                     SOUND_FISH_SPLASH + 3, SOUND_FISH_SPLASH};
  for (int id : ids) Stop(id);
}

AmbientMix AmbientVolumeAndPan(float x, float z, float heading, float (*depth)(float x, float z)) {
  TBRandom& random = TBSharedRandom;
  const float here = depth(x, z);
  // Shallower water is louder: at depth 30 with a random 20, the volume is 20 + 30 + 10 = 60,
  // capped at 100.
  int volume = static_cast<int>(std::min(
      100.0f, static_cast<float>(random.Random(40)) + std::max(0.0f, 60.0f - here) + 10.0f));
  int pan = 0;
  const auto at = [&](float degrees) {
    const float a = degrees * 3.14159265f / 180.0f;
    return depth(x - 100.0f * std::cos(a), z - 100.0f * std::sin(a));
  };
  // Depth is probed 100 units away in four directions, a quarter turn apart.
  const float d1 = at(heading - 180.0f);
  const float d2 = at(heading);
  const float d3 = at(heading - 90.0f);
  const float d4 = at(heading - 270.0f);
  // When the shallowest probe is ahead or behind, the pan stays near the middle; otherwise the
  // deeper side probe sets the sign of a sum of two random draws, less 22.
  if (std::min(d1, d2) < std::min(d3, d4)) {
    pan = static_cast<int>(random.Random(50)) - 25;
    // When the probe at the heading is the shallower of that pair, the volume is cut by a random
    // factor of (Random(50) + 50) / 100.
    if (d2 < d1) volume = static_cast<int>(static_cast<float>(volume) * static_cast<float>(random.Random(50) + 50) * 0.01f);
  } else {
    const int side = d3 >= d4 ? 1 : -1;
    const int a = static_cast<int>(random.Random(75));
    const int b = static_cast<int>(random.Random(75));
    pan = side * (a + b) - 22;
  }
  return {volume, pan};
}

namespace {

float LakeDepthAt(float x, float z) { return GetWaterDepth(Point3F{x, 0.0f, z}); }

bool CameraUnderWater() {
  const Scene* scene = CurrentScene;
  // A camera at or below the water level counts as under water.
  return scene != nullptr && scene->camera != nullptr && scene->camera->position.y <= TheLake->waterLevel;
}

// Rain: the loop plays while the lake's weather is rain.
void UpdateRain(GameSoundState& s) {
  const bool raining = TheLake->weather == WEATHER_RAIN;
  if (raining && !s.rainPlaying) {
    s.rainPlaying = true;
    Play(SOUND_RAIN, 0, TBSOUND_LOOP | TBSOUND_ONCE, 100, 127, 0);
  } else if (!raining && s.rainPlaying) {
    if (IsPlaying(SOUND_RAIN)) Stop(SOUND_RAIN);
    s.rainPlaying = false;
  }
}

uint32_t NextAmbientWait() {
  const uint32_t a = TBSharedRandom.Next();
  const uint32_t b = TBSharedRandom.Next();
  // Halving each draw before adding keeps the sum under 35000 and makes middle waits likelier than
  // either end; the floor is 5000 plus Random(2000).
  const uint32_t t = (a % 35000) / 2 + (b % 35000) / 2;
  return std::max(t, TBSharedRandom.Random(2000) + 5000);
}

}  // namespace

void UpdateAmbientSounds() {
  GameSoundState& s = GameSounds;
  const Boat* boat = ThePlayer.boat;
  if (TheLake == nullptr || boat == nullptr) return;
  if (CameraUnderWater()) {
    s.underWater = true;
    return;
  }
  // Just surfaced: the timer restarts with a short wait in whole thousands, and a wait of 0 lets
  // the next frame play at once, because 0 skips the timer check.
  if (s.underWater) {
    s.underWater = false;
    s.ambientTimer.Elapsed(1);
    s.ambientWait = TBSharedRandom.Random(8) * 1000;
    return;
  }
  UpdateRain(s);
  if (s.ambientWait != 0 && s.ambientTimer.Elapsed(0) < s.ambientWait) return;
  s.ambientWait = NextAmbientWait();
  s.ambientTimer.Elapsed(1);

  int first = 0;
  int second = 0;
  // A draw of Random(24) at most 5 picks a shore sound, else a lake sound; the second sound is two
  // places on, wrapping, so shore 4 falls back to shore 1.
  if (TBSharedRandom.Random(24) <= 5) {
    const int r = static_cast<int>(TBSharedRandom.Random(5));
    first = SOUND_AMBIENT_SHORE + r;
    second = SOUND_AMBIENT_SHORE + (r + 2) % 5;
  } else {
    const int r = static_cast<int>(TBSharedRandom.Random(19));
    first = SOUND_AMBIENT_LAKE + r;
    second = SOUND_AMBIENT_LAKE + (r + 2) % 19;
  }
  const AmbientMix mix = AmbientVolumeAndPan(boat->position.x, boat->position.z, boat->rotation.y, LakeDepthAt);
  // If neither sound starts, the next try comes after a wait of 100 instead of a full interval.
  if (Play(first, 0, 0, mix.pan, mix.volume, 0) == 0 && Play(second, 0, 0, mix.pan, mix.volume, 0) == 0)
    s.ambientWait = 100;
}
