// The running tournament: one to four days on one lake against a field of 100 anglers (the player,
// online every human player, and generated rivals). It starts the field, drives each day from its
// start to the weigh-in once a frame, scores the day (the rivals' catches repeat exactly from the
// day's seed), ranks the field and, after the last day, pays the purse and the points.
//
// Online play is reached through the lake's online table (game/world/online.h); the day status,
// standings and final results screens through the screens' entries (ScreenState, globals.h).
//
// Tournament block of a saved game (Save, Load), little-endian: u8 version 1, u8 active, u32
// serial, u8 state, u8 days, u8 day, u16 start time, u16 weigh-in time, the lake's short name with
// its NUL (at most 31 characters), 4 x u32 day seeds, u16 money unit, u8 species, then the 100
// records in their save form (tourangler.h).
#pragma once

#include <cstdint>
#include <memory>

#include "game/screens/tourangler.h"
#include "game/world/screens.h"
#include "toolbox/tbrandom.h"

class TBFile;

constexpr int32_t TOUR_ANGLERS = 100;
constexpr int32_t TOUR_MOST_DAYS = 4;
constexpr uint32_t TOUR_LAKE_CHARS = 32;
constexpr int32_t TOUR_PURSE = 222200;
constexpr int32_t TOUR_PAID_PLACES = 55;
// The table sent to the players: the day, then the records.
constexpr uint32_t TOUR_RECORD_BYTES = 52;
constexpr uint32_t TOUR_TABLE_BYTES = 1 + TOUR_RECORD_BYTES * TOUR_ANGLERS;
constexpr uint8_t TOUR_BLOCK_VERSION = 1;
// Game hours from the day's start to the weigh-in, as hour x 100.
constexpr int32_t TOUR_DAY_LENGTH = 800;
// The in-game controls' clock, told when a day begins.
constexpr uint32_t TOUR_CONTROLS_CLOCK = 50601;

// The day states of the frame driver.
enum TourState : uint32_t {
  TOUR_DAY_BEGINS = 0,   // waits for the lake's fish, then starts the day
  TOUR_DAY_RUNS = 1,     // until the weigh-in, then scores
  TOUR_DAY_WAITS = 2,    // 2 and 3 wait like 1 but never score
  TOUR_DAY_WAITS_TOO = 3,
  TOUR_IDLE = 4,
  TOUR_CLIENT_DAY_OVER = 5,      // a client's next day
  TOUR_CLIENT_OVER = 6,          // a client's final results
  TOUR_ENDING = 7,
  TOUR_STATES = 8,
};

// Money unit by skill level 0..4.
int32_t TourMoneyUnit(int32_t skillLevel);
// The purse's fraction for a 1-based place; 0 past the paid places.
float TourPayoutFraction(int32_t place);

class Tournament {
 public:
  Tournament();
  ~Tournament();
  Tournament(const Tournament&) = delete;
  Tournament& operator=(const Tournament&) = delete;

  // 1..4; others are kept to that range.
  void SetDays(int32_t n);
  int32_t GetDays() const { return static_cast<int32_t>(days); }
  int32_t GetDay() const { return static_cast<int32_t>(day); }
  // At most 31 characters are kept.
  void SetLake(const char* name);
  const char* GetLake() const { return lake; }
  int32_t GetSpecies() const { return static_cast<int32_t>(species); }
  // 0..6; others are refused.
  void SetSpecies(int32_t n);
  // 0..7; others are refused.
  void SetState(int32_t n);
  int32_t GetState() const { return static_cast<int32_t>(state); }
  // Record i (null without a table or outside 0..99).
  TourAngler* GetAngler(int32_t i);
  const TourAngler* GetAngler(int32_t i) const;
  bool IsOver() const { return day > days; }
  bool IsActive() const { return active != 0; }
  // The local player's record, null when none matches.
  TourAngler* GetLocalAngler() const { return localAngler; }
  // The in-game controls end the day early; the driver scores on its next frame.
  void SetWeighInNow() { weighInNow = 1; }
  bool GetWeighInNow() const { return weighInNow != 0; }
  // The local player's standing (false without a local record).
  bool GetStanding(TournamentStanding* out) const;

  // Starts the field once: the serial (offline), the table, the day seeds, day 1, the times, the
  // field filled and shuffled, the money unit.
  void Start();
  // The frame driver; true when it ended the day or the tournament. After a tournament that is not
  // part of a career, the object is deleted here.
  bool EndOfDay();
  void ScoreDay();
  void AwardPrizes();
  // Sort the table and renumber the positions 0..99; the local record is found again.
  void SortByWeight();
  void SortBySeason();
  // The local record's index, 100 when no record matches.
  int32_t FindLocalAngler();
  // The table as sent: the day, then the records field by field (the first two words 0).
  void WriteAnglerInfo(uint8_t (&out)[TOUR_TABLE_BYTES]) const;
  // Host: sends the table to every player.
  void SendAnglerInfo();
  // The day starts: the lake clock from 0, the controls' clock, online from day 2 the check-in;
  // online the angler is then in the day (ready) and may land fish.
  void BeginDay();
  // A client: takes the host's table. A table of another size, a day past days + 1 or positions
  // outside 0..99 or twice the same are dropped whole (reported, false).
  bool UpdateAnglerInfo(const uint8_t* data, uint32_t size);
  // The career carries one table from event to event.
  TourAngler* DetachAnglers();
  void AttachAnglers(TourAngler* table);

  // The tournament block. Load refuses (reported, false, nothing changed) a block cut short, a
  // version other than 1, a state past 7, days outside 1..4, a day past days + 1, a species past 6,
  // a lake name without its end or with a path separator, a money unit of 0 or a record refused.
  bool Save(TBFile& file) const;
  bool Load(TBFile& file);

  // Set when a day begins, cleared when it is scored; online, the controls' clock runs on the host's
  // lake clock while it is set.
  uint8_t dayRunning = 0;
  // Set online when the day's status screen shows.
  uint8_t dayShown = 0;
  // The number of this tournament in the angler's profile (offline); online the standings clear
  // its low byte.
  uint32_t serial = 0;
  // hour x 100 + minute, as the lake's time of day.
  int32_t startTime = 0;
  int32_t weighInTime = 0;

 private:
  void FillField();
  void Renumber();
  bool RunDay();
  bool FinishTournament();
  void Close();

  uint8_t active = 0;
  uint32_t state = TOUR_DAY_BEGINS;
  uint32_t days = 3;
  uint32_t day = 0;
  char lake[TOUR_LAKE_CHARS] = {};
  uint32_t daySeeds[TOUR_MOST_DAYS] = {};
  TBRandom16 random;
  uint32_t moneyUnit = 0;
  std::unique_ptr<TourAngler[]> anglers;
  uint8_t weighInNow = 0;
  uint32_t species = 0;
  TourAngler* localAngler = nullptr;
};

// Texts for the screens, each in a temporary text: "$1,234,567" ("$-1,000"), "21st", and
// milliseconds as "minutes:seconds:hundredths".
const char* FormatMoney(int32_t n);
const char* FormatOrdinal(int32_t n);
const char* FormatElapsedTime(uint32_t milliseconds);
