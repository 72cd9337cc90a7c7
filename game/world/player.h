// The current angler: the profile, and the session objects of the lake (boat, marker, figure,
// rod, lure, line), made when a lake scene is made and destroyed with it.
// Least form: the name and folder and the profile calls that start-up and shut-down make; the
// profile file, the angler folders and the per-frame step come with the angler's own work. Its
// profile operations note their calls, and FindProfiles lists `profilesOnDisk`.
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

  char name[31] = {};
  char folder[300] = {};
  int32_t skillLevel = 0;  // 0..4; caps a tournament day's lighting
  Boat* boat = nullptr;
  Marker* marker = nullptr;
  Fisherman* fisherman = nullptr;
  Pole* pole = nullptr;
  Lure* lure = nullptr;
  FishingLine* line = nullptr;

  std::vector<ProfileEntry> profilesOnDisk;  // what FindProfiles lists until profiles are read
};

extern Player ThePlayer;
