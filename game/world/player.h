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
class Camera;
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

// The hint events of Player::PlayEventHint and their sounds.
constexpr int32_t PLAYER_HINT_EVENTS = 4;
constexpr int32_t PLAYER_HINT_SOUND_FIRST_LOOK = 3030;  // event 0
constexpr int32_t PLAYER_HINT_SOUND_EVENT1 = 3031;      // events 1 to 3: 3031 to 3033

// The cut-line question's answer.
enum CutLineAnswer : int32_t { CUTLINE_UNANSWERED = 0, CUTLINE_YES = 1, CUTLINE_NO = 2 };

class Player {
 public:
  // --- The angler on the lake: the lake objects and the per-frame step (lake scene work) ---
  // Makes the boat, the marker, the figure, the rod, the lure and the line once; an object that
  // cannot be made stays null.
  void CreateLakeObjects();
  // Deletes them (marker, boat, figure, rod, lure, line) and clears the created flag.
  void DestroyLakeObjects();
  // The per-frame step, in its binding order: the online clock, then (not while the main menu
  // shows) the game clock, the tournament's and the career's days, the boat, the marker (while
  // not placed by the player), the figure, the fish, the rod, the lure, the line, the ambience.
  void Update(float dt);
  // Queues the boat, the marker, the figure, the active fish, the rod and the lure, then draws the
  // line.
  void Render(Camera* camera);
  // The lake scene's detail level; nothing uses it yet.
  void SetDetailLevel(int32_t) {}
  // Plays the hint of an event 0..3 when audio help is on: event 0 on its 1st and 4th call, events
  // 1 to 3 on every 5th call from the first while the skill level is below 2. True when one of
  // events 1 to 3 played.
  bool PlayEventHint(int32_t event);
  bool IsCutLineUnanswered() const { return cutLineAnswer == CUTLINE_UNANSWERED; }
  bool IsCutLineConfirmed() const { return cutLineAnswer == CUTLINE_YES; }
  void AnswerCutLine(bool yes) { cutLineAnswer = yes ? CUTLINE_YES : CUTLINE_NO; }

  bool lakeObjectsCreated = false;
  int32_t woman = 0;  // non-zero: the woman's figure
  int32_t hintCounters[PLAYER_HINT_EVENTS] = {};
  int32_t cutLineAnswer = CUTLINE_UNANSWERED;
  // --- end of the lake objects' block ---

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
