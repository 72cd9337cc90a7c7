// The catch dialog: the landed fish turning in 3D with its species and weight, a badge when it
// beats the angler's record of the species, and Keep (into the livewell) or Release; in a
// tournament only the choice its species rule allows. Also the view of a stored catch (Close only).
// "FishCaught.tbv", "FishCaught.tbi", modal, centred on the 800 x 600 display:
//   25002 the 3D view, 25003 Keep, 25004 Release, 25005 the caption "%s    %d lb %d oz",
//   25006 Close (the view only), 25007 the record badge.
#pragma once

#include <cstdint>

class Fish;
struct CatchRecord;
struct FishStat;

enum : uint32_t {
  FISHCAUGHT_VIEW = 25002,
  FISHCAUGHT_KEEP = 25003,
  FISHCAUGHT_RELEASE = 25004,
  FISHCAUGHT_CAPTION = 25005,
  FISHCAUGHT_CLOSE = 25006,
  FISHCAUGHT_BADGE = 25007,
};

constexpr int32_t FISHCAUGHT_SOUND_KEEP = 3170;
constexpr int32_t FISHCAUGHT_SOUND_RELEASE = 3174;
// The fanfares: a good fish, an ordinary one, one near the lake's record.
constexpr int32_t FISHCAUGHT_FANFARE_BIG = 4200;
constexpr int32_t FISHCAUGHT_FANFARE_PLAIN = 4201;
constexpr int32_t FISHCAUGHT_FANFARE_RECORD = 4202;

// Books the catch on the angler and shows the dialog; true when the player kept the fish. In an
// online game while the own player is not in the day (status flag 1 clear) nothing happens: false.
bool RunFishCaught(Fish* fish);
// The view of a stored catch: the dialog with Close only, no badge.
void ShowFishRecord(const CatchRecord& record);
// Closes the open dialog (result 0); its fish is freed with it.
void CloseFishCaught();

// Whether a fish of the species and weight counts under a tournament's species rule 0..6 (groups
// of species, each with its least weight); any other rule never does.
bool FishQualifies(int32_t rule, int32_t species, float weight);
// The fanfare for a fish against the lake's statistics (the record weight and the big-catch
// weight of its species); 0 when the lake has no row for the species.
int32_t FishFanfare(const FishStat* stats, int32_t count, int32_t species, float weight);
// The booking's answer for the dialog on show: the catch set a new record.
bool FishCaughtNewRecord();
