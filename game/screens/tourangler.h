// One angler of a tournament's field and the generated rivals: their names and home towns from the
// three name tables of "LakeInvite.tbv", the simulated day of a rival from the lake's fish
// statistics, and the record's save and message forms.
//
// The record is thirteen 32-bit fields (52 bytes), read and written field by field in every form:
//   0, 4   owned     nothing in this build; always 0
//   8      fishCount fish weighed in over all days
//   12     totalWeight, 16 dayWeight (the latest day), in pounds
//   20     nameCode  first-name index x 256 + last-name index
//   24     homeTown  3000 + home-town index
//   28     id        0 a generated rival, 1 the local player offline, the session's player id online
//   32     position  0-based place after the last sort
//   36     prize, 40 prizeTotal, 44 points
//   48     flag      0 or 1
//
// Save form (TBFile): u8 version 2, u8 fish count, f32 total, f32 latest day, u32 name code, u32
// home town, u8 position, i32 prize, u8 flag, i32 points, i32 prize total, u8 human (id != 0).
// The two u8 counts read back sign-extended.
// Message form (22 bytes): u8 0, u32 0, u8 0, u32 name code, u32 home town, u32 id, u32 0.
#pragma once

#include <cstdint>

#include "game/world/lake.h"

class OnlineSession;
class TBFile;
class TBRandom16;

// Ids of the name tables: first names from 1000, last names from 2000, home towns from 3000.
constexpr uint32_t TOUR_FIRST_NAME_ID = 1000;
constexpr uint32_t TOUR_LAST_NAME_ID = 2000;
constexpr uint32_t TOUR_HOME_TOWN_ID = 3000;
// Names of a gender, last names and home towns a code can address.
constexpr uint32_t TOUR_NAMES_PER_GENDER = 200;
constexpr uint32_t TOUR_FIRST_NAMES = 2 * TOUR_NAMES_PER_GENDER;
constexpr uint32_t TOUR_LAST_NAMES = 200;
constexpr uint32_t TOUR_HOME_TOWNS = 200;
// Characters of one table line.
constexpr uint32_t TOUR_NAME_CHARS = 100;
constexpr uint32_t TOUR_ANGLER_MESSAGE_BYTES = 22;
constexpr uint8_t TOUR_ANGLER_VERSION = 2;
// Species rules (the tournament's species) and the lake's statistics records.
constexpr int32_t TOUR_SPECIES_RULES = 7;

// The rivals' fish table: the lake's one copy of its fish statistics (top weight `RecordSize`, tail
// weight `BigCatch`, peak weight `AvgCatch`, abundance `Pct`), which the population reads too.
inline FishStat (&RivalFishTable)[LAKE_FISH_STATS] = LakeFishStats;

// What a rival's day is drawn from: the tournament's generator and species rule, the angler's
// skill level, the online session (null offline), the current lake (null: no lake) and the fish
// table.
struct RivalDay {
  TBRandom16* random = nullptr;
  int32_t species = 0;
  int32_t skillLevel = 0;
  OnlineSession* session = nullptr;
  const Lake* lake = nullptr;
  const FishStat* fish = RivalFishTable;
};

struct TourAngler {
  // Every field 0.
  void Clear();
  // Names the record: gender -1 draws one, above 1 is 1; a record without a name code draws a
  // non-zero one; the home town is drawn too. From the global generator.
  void Generate(int32_t gender);
  // The name and home town shown: a player's from the session (online; a departed player's id is
  // cleared) or the angler's own (offline), a rival's from the tables; "" when none is found.
  const char* GetName();
  const char* GetHomeTown();
  // A human's day: the livewell offline, the session's reported totals online. A rival's day:
  // drawn from the day's generator for the record's 0-based place.
  void SimulateDay(int32_t position, const RivalDay& day);
  // The local player's day from the livewell.
  void AddLivewellCatch();
  void AddFish(int32_t count);
  // Online: the id is the own session id; offline: the id is not 0.
  bool IsLocalPlayer(OnlineSession* session) const;

  // Both do nothing on a file that is not open or at its end (Save: false). Load refuses (false,
  // the record unchanged) a record cut short, a name code or home town outside the tables and a
  // position outside 0..99; a record whose human byte is set gets id 1 (the caller makes it the
  // local record).
  bool Save(TBFile& file) const;
  bool Load(TBFile& file);
  void WriteMessage(uint8_t (&out)[TOUR_ANGLER_MESSAGE_BYTES]) const;
  // Takes the name code, home town and id of a message; false (nothing taken) outside the tables.
  bool ReadMessage(const uint8_t (&in)[TOUR_ANGLER_MESSAGE_BYTES]);

  uint32_t owned0 = 0;
  uint32_t owned4 = 0;
  int32_t fishCount = 0;
  float totalWeight = 0.0f;
  float dayWeight = 0.0f;
  uint32_t nameCode = 0;
  uint32_t homeTown = 0;
  uint32_t id = 0;
  int32_t position = 0;
  int32_t prize = 0;
  int32_t prizeTotal = 0;
  int32_t points = 0;
  uint32_t flag = 0;
};
static_assert(sizeof(TourAngler) == 52, "an angler record is thirteen 32-bit fields");

// Whether a name code and a home town lie inside the tables.
bool TourNameCodeValid(uint32_t nameCode);
bool TourHomeTownValid(uint32_t homeTown);

// "first last" of a name code in a temporary text; null when either name is missing.
const char* GetRivalName(uint32_t nameCode);
// A rival's base count of fish for its 0-based place and a raw draw: 25 to 29 above place 5, 20
// to 24 above 20, 15 to 19 from there, less from place 50 on; never negative.
int32_t RivalBaseCount(int32_t position, uint32_t draw);
// One fish weight in pounds for the fish-table record `index` at 0-based place `position`; 0 with
// no lake (nothing drawn) or a record whose species has no floor weight.
float DrawRivalFishWeight(int32_t index, int32_t position, const RivalDay& day);

// The name tables, read once from "LakeInvite.tbv" on first use: "FirstNames.tbt",
// "LastNames.tbt", "CityNames.tbt", one entry a line (at most 100 characters) up to the end or a
// line "#EOF"; lines past what a code can address are not read.
void LoadRivalNames();
// Test seam: forgets the tables; the next use reads them again.
void ForgetRivalNames();
// The text of a table id (1000.. first names, 2000.. last names, 3000.. home towns), null when
// missing.
const char* GetRivalText(uint32_t id);
