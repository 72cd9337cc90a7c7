// The current angler: the profile, and the session objects of the lake (boat, marker, figure,
// rod, lure, line), made when a lake scene is made and destroyed with it.
// Least form: the name and folder, the settings the options screen shows with their apply, the
// trip set-up's choices and the profile calls that start-up and shut-down make; the profile file,
// the angler folders and the per-frame step come with the angler's own work. Its profile
// operations note their calls, and FindProfiles lists `profilesOnDisk`.
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/tbarray.h"

class Boat;
class Fisherman;
class FishingLine;
class Lure;
class Marker;
class Pole;

// The sound and music levels run from 0 (off) to this.
constexpr int32_t PLAYER_VOLUME_HIGHEST = 9;
// The trip set-up's sky choice that keeps the drawn sky.
constexpr int32_t PLAYER_SKY_DRAWN = 3;

// One angler found on disk.
struct ProfileEntry {
  char folder[300];
  char name[31];
};

class Player {
 public:
  // The name shown (the online name while online, else the name).
  const char* GetName() const { return name; }
  // At most 30 characters are kept.
  void SetName(const char* text);
  void SetFolder(const char* text);
  // Writes the current angler's profile (a new angler gets a new folder first).
  bool SaveProfile();
  // Makes the entry the current angler; whether it succeeded.
  bool Select(const ProfileEntry& entry);
  // One entry per angler folder that holds a profile.
  void FindProfiles(TBArray<ProfileEntry>& out);
  // Puts the settings in effect: each sound group's volume (10 x level + 10, 0 for level 0; a
  // group at 0 is stopped, one at 1 or more enabled) and, on a lake, the graphics level as the
  // scene's detail level.
  void ApplySettings();

  char name[31] = {};
  char folder[300] = {};
  int32_t skillLevel = 0;  // 0..4; caps a tournament day's lighting
  int32_t soundVolume = PLAYER_VOLUME_HIGHEST;  // effects, 0..9
  int32_t musicVolume = PLAYER_VOLUME_HIGHEST;  // 0..9
  int32_t graphicSetting = 0;                   // the lake scene's detail level, 0..9
  int32_t lureView = 0;                         // the options' lure-view level
  int32_t figure = 0;                           // non-zero: the "F" award movies
  bool audioHelp = true;                        // spoken hints
  int32_t lakeChoice = 0;                       // the trip set-up's per-lake choice
  int32_t skyChoice = PLAYER_SKY_DRAWN;         // the trip set-up's sky (0 sunny, 1 cloudy, 2 rain)
  Boat* boat = nullptr;
  Marker* marker = nullptr;
  Fisherman* fisherman = nullptr;
  Pole* pole = nullptr;
  Lure* lure = nullptr;
  FishingLine* line = nullptr;

  std::vector<ProfileEntry> profilesOnDisk;  // what FindProfiles lists until profiles are read
};

extern Player ThePlayer;
