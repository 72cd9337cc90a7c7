// The current angler: the profile, and the session objects of the lake (boat, marker, figure,
// rod, lure, line), made when a lake scene is made and destroyed with it.
// The profile record, its file "Player.sav", the angler folders "Player%d" and the record tables
// live in profile.cpp; the lake objects and the per-frame step in player.cpp.
#pragma once

#include <cstdint>

#include "game/world/point3f.h"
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

// ---- The profile record (profile.cpp) --------------------------------------------------------
// Skill levels run from 0 to this.
constexpr int32_t PLAYER_SKILL_HIGHEST = 4;
constexpr int PLAYER_SPECIES = 35;       // one biggest catch per species id
constexpr int PLAYER_RESULTS = 10;       // best tournament and career results kept
constexpr int PLAYER_TACKLE_SLOTS = 5;
constexpr int PLAYER_ASSISTANCE = 9;     // values derived from the skill level
constexpr int PLAYER_HINT_EVENTS = 4;
// The career stage stored with a result is at most this.
constexpr int32_t PLAYER_CAREER_STAGE_HIGHEST = 3;
// The volume group of the angler's folder, where custom textures are found by name.
constexpr uint32_t PLAYER_VOLUME_GROUP = 43890;
// A new angler keeps this name until renamed, and is not saved under it.
constexpr const char* PLAYER_NEW_NAME = "New Angler";

// One angler found on disk.
struct ProfileEntry {
  char folder[300];
  char name[31];
};

// The biggest fish of one species.
struct SpeciesRecord {
  float weight;          // pounds; 0 = none yet
  char lake[32];         // the display name of the lake it came from
  float scale[3];        // the fish model's scale
  int32_t textureFamily; // copied from the fish
};

// Species groups a tournament result keeps (the tournament's species rule): 0 to this.
constexpr int32_t PLAYER_SPECIES_GROUP_HIGHEST = 6;

// One tournament's result; better is a higher place value, then a higher total. In the profile
// the lake's text block keeps the species group in its last byte, as the group + 1 (0: none,
// as every profile written before the group was kept has it), so the text holds at most 46
// characters.
struct TournamentResult {
  float total;
  char lake[48];
  int32_t place;         // place value
  int32_t value;         // computed from the tournament, kept as it came
  int32_t id;            // tournament id
  int32_t group = -1;    // the species group; -1: not known
};

// One career event's result; better is a higher primary, then a higher secondary.
struct CareerResult {
  int32_t primary;
  int32_t secondary;
  int32_t value;         // from the career, kept as it came
  int32_t stage;         // at most PLAYER_CAREER_STAGE_HIGHEST
  int32_t id;            // career id
};

// The rod's five settings as a tackle slot keeps them.
struct RodSettings {
  int32_t model = 1;       // rod model index
  int32_t variant = 1;     // the tacklebox's second choice
  int32_t lineTest = 14;   // pounds
  int32_t lineType = 2;    // 0..4
  float reelSpeed = 0.75f;
};

// One tackle slot: the lure and the rod settings.
struct TackleSetting {
  int32_t lureColour;  // 0..25
  int32_t lureType;    // 0..6
  RodSettings rod;
};

// The cut-line question's answer.
enum CutLineAnswer : int32_t { CUT_LINE_UNANSWERED = 0, CUT_LINE_YES = 1, CUT_LINE_NO = 2 };

// What a landed fish leaves for the record tables.
struct CaughtFish {
  int32_t species;       // 0..34
  float weight;          // pounds
  float scale[3];
  int32_t textureFamily;
};

class TBFile;

// One fish kept in the livewell, saved with the saved games.
struct CatchRecord {
  float weight;
  char text[32];
  Point3F vector;   // from the fish
  int32_t species;  // stored as its low byte, read back unsigned

  // Takes the fish's vector, weight and species; empties the text.
  void Assign(const Point3F& fromFish, float fishWeight, int32_t fishSpecies);
  // Vector, weight, species byte, text (at most 28 characters); false when the file is not open
  // or the bytes are not all there.
  bool Write(TBFile& file) const;
  bool Read(TBFile& file);
};
// ---- end of the profile record ----------------------------------------------------------------

// The hint sounds of Player::PlayEventHint: event 0, then events 1 to 3 (3031 to 3033).
constexpr int32_t PLAYER_HINT_SOUND_FIRST_LOOK = 3030;
constexpr int32_t PLAYER_HINT_SOUND_EVENT1 = 3031;

class Player {
 public:
  // ---- The angler on the lake: its objects and the per-frame step (player_lake.cpp) ---------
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
  bool IsCutLineUnanswered() const { return cutLineAnswer == CUT_LINE_UNANSWERED; }
  bool IsCutLineConfirmed() const { return cutLineAnswer == CUT_LINE_YES; }
  void AnswerCutLine(bool yes) { cutLineAnswer = yes ? CUT_LINE_YES : CUT_LINE_NO; }
  // ---- end of the lake objects' block ------------------------------------------------------------

  // ---- The profile record (profile.cpp) ------------------------------------------------------
  // Every field at its default (a new angler).
  Player();
  void Reset();

  // The name shown: the online name while in an online game and it is set, else the name.
  const char* GetName() const;
  // The online name when set, else the name.
  const char* GetNetName() const;
  // At most 30 characters are kept; while an online session exists the online name is set.
  void SetName(const char* text);
  void SetNetName(const char* text);
  void SetFolder(const char* text);
  void SetCity(const char* text);   // at most 30 characters
  void SetState(const char* text);  // at most 2 characters
  void SetWoman(bool woman);
  // "town, state"; either alone when the other is empty. Valid until the next call.
  const char* GetHomeTown() const;
  // Takes a level of 0..4 and derives the assistance values; false for any other.
  bool SetSkillLevel(int32_t level);
  // Slot 0..4; any other index means the current slot.
  TackleSetting GetTackleSlot(int slot) const;
  void SetTackleSlot(int slot, const TackleSetting& setting);
  // The game pad index when more than one pad exists, the index is not 0 and a pad is selected;
  // else 0.
  int GetGamePadInUse() const;

  // Each sound group's volume from its level: 10 x level + 10, 0 for level 0; a group at 0 is
  // stopped, one at 1 or more enabled.
  void ApplyVolumes();

  // One entry per folder "Player*" beside the program that holds a "Player.sav".
  void FindProfiles(TBArray<ProfileEntry>& out);
  // Resets, takes the entry's folder and loads it; whether the profile was read whole.
  bool Select(const ProfileEntry& entry);
  // Reads "<folder>\Player.sav" and puts its settings in effect. False when it cannot be opened
  // (the fields stay) or is cut short (what was read stays, the rest takes the defaults). A cut
  // file is kept aside as "Player.sav.bad" (or "Player.sav.bad2" ... when that exists), so that no
  // save writes over it, and `damage` says so for the player.
  bool LoadProfile();
  // Writes the profile; a new angler gets a folder first. False for a new angler still named
  // "New Angler" and when the file cannot be written, which `damage` then says for the player.
  bool SaveProfile();

  // True when the fish beats the record of its species; the record then holds it.
  bool RecordBiggestCatch(const CaughtFish& fish, const char* lakeName);
  // Keeps the best ten results, sorted; a result of the same id is replaced only when better.
  // The tournament and the career build their result from the angler's standing at their end.
  void RecordTournamentResult(const TournamentResult& result);
  // The stage is kept at most PLAYER_CAREER_STAGE_HIGHEST.
  void RecordCareerResult(const CareerResult& result);

  bool lakeObjectsCreated = false;
  // What the last LoadProfile found wrong, or why the last SaveProfile could not write the file, as
  // the player is told it: empty when nothing went wrong. The front end shows it and clears it.
  char damage[512] = {};
  char folder[300] = {};
  char name[31] = {};
  char homeTown[31] = {};
  char homeState[3] = {};
  char netName[31] = {};
  int32_t woman = 0;                            // 0: the male figure
  int32_t skillLevel = 1;                       // 0..4
  int32_t soundVolume = PLAYER_VOLUME_HIGHEST;  // effects, 0..9
  int32_t musicVolume = PLAYER_VOLUME_HIGHEST;  // 0..9
  int32_t graphicSetting = 0;                   // the lake scene's detail level, 0..9
  int32_t gamePad = 0;                          // index of the chosen game pad
  int32_t controlOption = 1;
  char lastLake[40] = {};
  int32_t tripValues[3] = {0, 0, 3};            // the trip set-up's and saved games' values
  SpeciesRecord biggestCatches[PLAYER_SPECIES] = {};
  TournamentResult tournamentResults[PLAYER_RESULTS] = {};
  CareerResult careerResults[PLAYER_RESULTS] = {};
  float assistance[PLAYER_ASSISTANCE] = {};     // derived from the skill level, not stored
  int32_t currentTackleSlot = 0;                // 0..4
  TackleSetting tackleSlots[PLAYER_TACKLE_SLOTS] = {};
  int32_t tournamentsCounter = 0;
  int32_t careerCounter = 0;
  int32_t hintCounters[PLAYER_HINT_EVENTS] = {};
  int32_t cutLineAnswer = CUT_LINE_UNANSWERED;
  bool audioHelp = true;                        // spoken hints

  // What LoadProfile hands the rod, and the lure catalogue, from the current tackle slot.
  RodSettings currentRod;
  int32_t chosenLureColour = 0;
  int32_t chosenLureType = 0;
  // ---- end of the profile record -------------------------------------------------------------

  // Puts the settings in effect: the sound groups' volumes and, on a lake, the graphics level as
  // the scene's detail level.
  void ApplySettings();

  int32_t lureView = 0;                         // the options' lure-view level
  int32_t figure = 0;                           // non-zero: the "F" award movies
  int32_t lakeChoice = 0;                       // the trip set-up's per-lake choice
  int32_t skyChoice = PLAYER_SKY_DRAWN;         // the trip set-up's sky (0 sunny, 1 cloudy, 2 rain)
  Boat* boat = nullptr;
  Marker* marker = nullptr;
  Fisherman* fisherman = nullptr;
  Pole* pole = nullptr;
  Lure* lure = nullptr;
  FishingLine* line = nullptr;
};

extern Player ThePlayer;

// Removes from every angler folder "Player*" of the current folder the temporaries that saves
// killed before their rename left there ("<file>.tmp-XXXXXX"); the anglers' files stay. For the
// start, before any save can run.
void RemoveAnglerSaveLeftovers();
