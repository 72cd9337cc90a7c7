// The running career: a season of tournaments on different lakes for one angler, one tournament
// per event over one angler table carried from event to event, the season's standings by points
// and money, a championship for the anglers who finish the regular events in the top ten, and the
// awards for the top three. One career exists at a time (TheScreens.career, null when none); the
// career setup screen makes it (StartCareer), a saved game's load makes it from its block, and the
// angler's per-frame step calls AdvanceEvent while it exists.
//
// Career block of a saved game (Save, Load), little-endian: u8 version 1, u8 state, u8 events,
// u8 current event (255 for none yet), f32 handicap, u8 level, u8 table carried, u32 serial, then
// each event record: the lake's short name char[32] and display name char[64], each zero-filled
// after its end, then day, month and year as u32 (108 bytes).
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"

class TBFile;

constexpr int32_t CAREER_LEVELS = 5;
constexpr int32_t CAREER_MOST_EVENTS = 6;
constexpr uint8_t CAREER_BLOCK_VERSION = 1;
constexpr uint32_t CAREER_SHORT_NAME_CHARS = 32;
constexpr uint32_t CAREER_DISPLAY_NAME_CHARS = 64;
constexpr uint32_t CAREER_EVENT_BYTES = 108;
// Days of the month an event may fall on.
constexpr uint32_t CAREER_LAST_EVENT_DAY = 25;
// The tournament of every event.
constexpr int32_t CAREER_TOURNAMENT_DAYS = 3;
constexpr int32_t CAREER_FEATURED_RIVALS = 5;

// The season's states, one step a frame.
enum CareerState : uint32_t {
  CAREER_SETUP = 0,          // the schedule and the first tournament, then the schedule screen
  CAREER_FIRST_EVENT = 1,    // the first tournament runs
  CAREER_FEATURE = 2,        // the first featured rivals
  CAREER_EVENT_RUNS = 3,     // until the tournament is over
  CAREER_SEASON_STANDINGS = 4,  // while the season's standings show
  CAREER_QUALIFIED = 5,      // top ten after the regular events; becomes 8
  CAREER_NOT_QUALIFIED = 6,  // off the top ten; becomes 7
  CAREER_SEASON_ENDS = 7,
  CAREER_NEXT_EVENT = 8,
  CAREER_STATES = 9,
};

// One event of the schedule (108 bytes, saved as it lies).
struct CareerEvent {
  char shortName[CAREER_SHORT_NAME_CHARS];
  char displayName[CAREER_DISPLAY_NAME_CHARS];
  uint32_t day;
  uint32_t month;
  uint32_t year;
};
static_assert(sizeof(CareerEvent) == CAREER_EVENT_BYTES, "an event record is 108 bytes");

// The tables by career level 0..4 (a level outside is kept to that range).
int32_t CareerSeasonLength(int32_t level);
float CareerHandicapDivisor(int32_t level);
int32_t CareerFeaturedLimit(int32_t level);
// Skill level names, "Easy" to "Hard".
const char* CareerSkillName(int32_t level);

class Career {
 public:
  // State 0, not started, no events, event -1, handicap 0, serial 0, the table not carried, the
  // angler's skill level (kept to 0..4).
  Career();
  ~Career();
  Career(const Career&) = delete;
  Career& operator=(const Career&) = delete;

  // The state machine's step, every frame; always true.
  bool AdvanceEvent();
  // The schedule and the first tournament, once per career. False (and nothing started) when the
  // lake list is empty.
  bool SetupSeason();
  // The next event's tournament on the carried table.
  void NextEvent();

  // The career block. Save writes each event record field by field with its names zero-filled;
  // false when the file is not open, at its end or a write failed. Load refuses (reported, false,
  // the career unchanged) a block cut short, a version other than 1, a state past 8, events
  // outside 1..6, a current event other than -1 or 1..events + 1, a level past 4, a lake name
  // without its end, a short name holding a path separator ('\\', '/', ':'), a day outside 1..31
  // or a month outside 1..12; a block taken marks the career started.
  bool Save(TBFile& file) const;
  bool Load(TBFile& file);

  int32_t GetLevel() const { return static_cast<int32_t>(level); }
  // Kept to 0..4.
  void SetLevel(int32_t n);
  bool IsStarted() const { return started != 0; }
  bool IsFirstEvent() const { return event < 2; }
  bool IsLastEvent() const { return event >= events; }
  int32_t GetEvents() const { return events; }
  // Kept to 0..6.
  void SetEvents(int32_t n);
  int32_t GetEvent() const { return event; }
  void SetEvent(int32_t n) { event = n; }
  float GetHandicap() const { return handicap; }
  void SetHandicap(float h) { handicap = h; }
  uint32_t GetState() const { return state; }
  // 0..8; others are refused.
  void SetState(uint32_t n);
  uint32_t GetSerial() const { return serial; }
  bool IsTableCarried() const { return tableCarried != 0; }
  // Event record i (0-based) of the schedule; null outside it.
  const CareerEvent* GetEventRecord(int32_t i) const;
  int32_t CountScheduled() const { return schedule.count; }

  // The start of the next event is flagged for the play loop, which clears it.
  bool nextEvent = false;

 private:
  // State 3 once the tournament is over: the screens of its end and the next state.
  void FinishEvent();
  // State 7: the profile's record, then the main menu; deletes this career and the tournament.
  void EndSeason();

  uint32_t state = CAREER_SETUP;
  uint8_t started = 0;
  int32_t events = 0;
  int32_t event = -1;
  float handicap = 0.0f;
  uint32_t level = 0;
  TBArray<CareerEvent> schedule;
  uint8_t tableCarried = 0;
  uint32_t serial = 0;
};

// Makes a new career the running one (any running career is deleted first) and runs its first
// step (the season setup). Null when no season could be set up (no lakes); a message says so.
Career* StartCareer();
// Deletes the running career, if any, and clears its pointer.
void EndCareer();
