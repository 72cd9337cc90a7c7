/*
 * Plans and runs a career season. Lakes are drawn from the lake list, one per event, and each
 * event is a tournament kept in TheScreens.tournament; those who qualify then play a championship.
 * AdvanceEvent drives every step: its state decides whether to set up the season, mark featured
 * rivals, finish the running event or start the next. FinishEvent picks the next state from the
 * event count and the local angler's place, and NextEvent carries the angler table into a fresh
 * tournament. EndSeason records the result and deletes the career, and Save and Load write and
 * read the state with its schedule.
 */
#include "game/screens/career.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "game/screens/globals.h"
#include "game/screens/lakelist.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/tournament.h"
#include "game/world/lakescene.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/tripconditions.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbvolume.h"

namespace {

// One entry per level, always read through CareerLevelIndex: the events in a season, the divisor
// of handicap changes, how deep in the season standings featured rivals may sit, and the skill
// name.
constexpr int32_t kCareerSeasonLengths[CAREER_LEVELS] = {4, 4, 5, 6, 6};
constexpr float kCareerHandicapDivisors[CAREER_LEVELS] = {2.0f, 3.0f, 4.0f, 3.0f, 2.0f};
constexpr int32_t kCareerFeaturedLimits[CAREER_LEVELS] = {35, 25, 20, 15, 10};
constexpr const char* kCareerSkillNames[CAREER_LEVELS] = {"Easy", "Easy", "Medium", "Hard", "Hard"};
// The place after the regular events that qualifies for the championship (0-based, below).
constexpr int32_t kCareerQualifyingPlaces = 10;
// The podium: places 0 to 2.
constexpr int32_t kCareerPodium = 3;
// The current event's byte in the block before the first event.
constexpr uint8_t kCareerNoEvent = 255;
// Quarters of the year; the first one holds no lake whose short name begins with this.
constexpr int32_t kCareerQuarters = 4;
constexpr char kCareerWinterMark = '-';
constexpr const char* kCareerNoLakes = "No lakes are installed, so a career cannot start.";

// A level outside the tables falls to the nearest end, so the per-level arrays are never read out
// of bounds.
int32_t CareerLevelIndex(int32_t level) { return std::clamp(level, 0, CAREER_LEVELS - 1); }

// One more than the shared random draw, so a drawn day is never 0.
uint32_t CareerDay() { return 1 + TBSharedRandom.Random(CAREER_LAST_EVENT_DAY); }

// A text copied into a zero-filled field, cut to leave its terminator.
template <size_t N>
void CareerCopyName(char (&to)[N], const char* from) {
  // Zeroed first so nothing is left past the text; copying at most N - 1 chars keeps the last byte
  // a terminator.
  std::memset(to, 0, N);
  if (from != nullptr) TBStrNCpy(to, from, N - 1);
}

// Whether the field holds its text's end; what follows the end is zeroed.
template <size_t N>
bool CareerNameEnds(char (&field)[N]) {
  // Without a NUL among the N bytes the field has no end and is refused; when one is found, the
  // bytes after it are zeroed.
  auto* end = static_cast<char*>(std::memchr(field, 0, N));
  if (end == nullptr) return false;
  std::memset(end, 0, static_cast<size_t>(field + N - end));
  return true;
}

// The lake is set before Randomize, so the drawn conditions belong to that lake.
void CareerSetTrip(const CareerEvent& event) {
  TheTripConditions.SetLake(event.shortName, event.displayName);
  TheTripConditions.Randomize(false);
}

}  // namespace

int32_t CareerSeasonLength(int32_t level) { return kCareerSeasonLengths[CareerLevelIndex(level)]; }
float CareerHandicapDivisor(int32_t level) { return kCareerHandicapDivisors[CareerLevelIndex(level)]; }
int32_t CareerFeaturedLimit(int32_t level) { return kCareerFeaturedLimits[CareerLevelIndex(level)]; }
const char* CareerSkillName(int32_t level) { return kCareerSkillNames[CareerLevelIndex(level)]; }

// The schedule is zero-filled with room for CAREER_MOST_EVENTS records, and the level starts from
// the player's skill level.
Career::Career() : schedule(TBARRAY_ZERO, CAREER_MOST_EVENTS) { SetLevel(ThePlayer.skillLevel); }

// Clears the global pointer so it never points at a deleted career.
Career::~Career() {
  if (TheScreens.career == this) TheScreens.career = nullptr;
}

void Career::SetLevel(int32_t n) { level = static_cast<uint32_t>(CareerLevelIndex(n)); }

void Career::SetEvents(int32_t n) { events = std::clamp(n, 0, CAREER_MOST_EVENTS); }

void Career::SetState(uint32_t n) {
  // A state number out of range is ignored and the state stays as it was.
  if (n < CAREER_STATES) state = n;
}

const CareerEvent* Career::GetEventRecord(int32_t i) const {
  return i >= 0 && i < schedule.count ? &schedule.data[i] : nullptr;
}

bool Career::SetupSeason() {
  // Once started, whether here or by Load, the season is never drawn again.
  if (started) return true;
  LakeList::Load();
  const int32_t lakes = LakeList::Count();
  if (lakes <= 0) {
    TBErrorMessage("Career::SetupSeason: the lake list is empty");
    return false;
  }
  started = 1;
  // Each season takes a new serial from the player's counter; EndSeason stores it as the result's
  // id.
  serial = static_cast<uint32_t>(++ThePlayer.careerCounter);
  events = CareerSeasonLength(static_cast<int32_t>(level));

  std::vector<int32_t> candidates;
  auto refill = [&candidates, lakes] {
    candidates.clear();
    for (int32_t i = 0; i < lakes; ++i) candidates.push_back(i);
  };
  refill();
  schedule.Clear();

  // The first event falls in the current month and year on a drawn day; a month past 12 wraps into
  // the next year.
  int now[8] = {};
  TBGetLocalTime(now);
  uint32_t month = static_cast<uint32_t>(now[4]) + 1;
  uint32_t year = static_cast<uint32_t>(now[5]);
  if (month > 12) {
    month -= 12;
    ++year;
  }
  uint32_t day = CareerDay();
  // Quarters run from 0 to 3: months 1 to 3 give 0, and month 5 gives 4 / 3 = 1.
  int32_t quarter = static_cast<int32_t>(month - 1) / 3;

  for (int32_t e = 0; e < events; ++e) {
    // A season longer than the list starts the list again: lakes then repeat.
    if (candidates.empty()) refill();
    const auto winter = [](int32_t lake) { return LakeList::Get(lake)->shortName[0] == kCareerWinterMark; };
    // In the first quarter a "-" lake is drawn again, unless only such lakes are left.
    const bool open = quarter != 0 || !std::all_of(candidates.begin(), candidates.end(), winter);
    // This loop always ends: in quarter 0, open is true only when at least one candidate is not a
    // winter lake.
    size_t drawn = TBSharedRandom.Random(static_cast<uint32_t>(candidates.size()));
    while (open && quarter == 0 && winter(candidates[drawn]))
      drawn = TBSharedRandom.Random(static_cast<uint32_t>(candidates.size()));
    const LakeRecord* lake = LakeList::Get(candidates[drawn]);
    // Removing the drawn lake keeps it from repeating until the list is refilled.
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(drawn));

    CareerEvent record{};
    // The winter mark is stripped, so the stored short name never begins with it.
    const char* shortName = lake->shortName[0] == kCareerWinterMark ? lake->shortName + 1 : lake->shortName;
    CareerCopyName(record.shortName, shortName);
    CareerCopyName(record.displayName, lake->name);
    record.day = day;
    record.month = month;
    record.year = year;
    schedule.Append(record);

    // Each event moves one quarter on, and passing the fourth wraps to quarter 0 of the next year.
    // The next month is drawn inside the new quarter; quarter 2, for example, gives 7 plus the
    // draw.
    if (++quarter >= kCareerQuarters) {
      quarter = 0;
      ++year;
    }
    month = 1 + TBSharedRandom.Random(3) + static_cast<uint32_t>(quarter) * 3;
    day = CareerDay();
  }

  // CareerSeasonLength is at least 4, so the schedule always has a first record here.
  const CareerEvent& first = schedule.data[0];
  TheTripConditions.SetLake(first.shortName, first.displayName);
  // The season first: the drawn day and conditions belong to it.
  TheTripConditions.season = SEASON_AUTUMN;
  TheTripConditions.Randomize(false);

  delete TheScreens.tournament;
  // Allocated with nothrow: if the allocation fails, the season still starts, with no tournament
  // set up.
  TheScreens.tournament = new (std::nothrow) Tournament;
  if (Tournament* tournament = TheScreens.tournament) {
    tournament->SetLake(first.shortName);
    tournament->SetDays(CAREER_TOURNAMENT_DAYS);
    tournament->SetSpecies(0);
  }
  MountLakeVolume(first.shortName);
  return true;
}

bool Career::AdvanceEvent() {
  Tournament* tournament = TheScreens.tournament;
  switch (state) {
    case CAREER_SETUP:
      delete TheScreens.tournament;
      if (!SetupSeason()) return true;
      state = CAREER_FIRST_EVENT;
      if (TheScreens.RunCareerSchedule != nullptr) TheScreens.RunCareerSchedule();
      break;
    case CAREER_FIRST_EVENT:
      state = CAREER_FEATURE;
      break;
    case CAREER_FEATURE:
      // The first tournament's field is drawn when its lake loads.
      if (tournament == nullptr || tournament->GetAngler(0) == nullptr) break;
      for (int32_t i = 1; i <= CAREER_FEATURED_RIVALS; ++i)
        if (TourAngler* a = tournament->GetAngler(i); a != nullptr && a->id == 0) a->flag = 1;
      event = 1;
      state = CAREER_EVENT_RUNS;
      break;
    case CAREER_EVENT_RUNS:
      // The event finishes only once the tournament reports itself over.
      if (tournament != nullptr && tournament->IsOver() && tournament->GetAngler(0) != nullptr) FinishEvent();
      break;
    case CAREER_QUALIFIED:
    case CAREER_NEXT_EVENT:
      NextEvent();
      // Asks the scene for a new day so the next event starts on its lake.
      if (CurrentScene != nullptr) CurrentScene->newDayRequest = true;
      nextEvent = true;
      state = CAREER_EVENT_RUNS;
      break;
    case CAREER_SEASON_ENDS:
      EndSeason();
      // EndSeason deletes this career, so no member may be touched after the call.
      return true;  // this object is gone
    default:
      break;
  }
  return true;
}

void Career::FinishEvent() {
  Tournament* tournament = TheScreens.tournament;
  // The tournament's own driver idles from here: the career moves on.
  tournament->SetState(TOUR_IDLE);
  // event is the 1-based number of the event being played, so after this step it counts the events
  // finished plus one. With 4 events, finishing the fourth makes event 4, which takes the
  // qualifying branch; finishing the championship makes it 5, which takes the last branch.
  ++event;
  if (event < events && TheScreens.RunTourFinal != nullptr) TheScreens.RunTourFinal();
  state = CAREER_SEASON_STANDINGS;
  if (TheScreens.RunTourStandings != nullptr) TheScreens.RunTourStandings();

  if (event == events) {
    // The regular events are done: the season's top ten play the championship.
    tournament->SortBySeason();
    const int32_t place = tournament->FindLocalAngler();
    // Places are 0-based, so places 0 to 9 qualify. The qualifying state is set before
    // RunTourFinal, so that screen sees it, and only afterwards turned into the next state.
    state = place < kCareerQualifyingPlaces ? CAREER_QUALIFIED : CAREER_NOT_QUALIFIED;
    if (TheScreens.RunTourFinal != nullptr) TheScreens.RunTourFinal();
    state = state == CAREER_QUALIFIED ? CAREER_NEXT_EVENT : CAREER_SEASON_ENDS;
  } else if (event < events) {
    state = CAREER_NEXT_EVENT;
  } else {
    // The championship is done: its podium gets the awards.
    tournament->SortByWeight();
    const int32_t place = tournament->FindLocalAngler();
    // Places 0 to 2 get the awards screen; everyone else gets the career-over screen.
    void (*screen)() = place < kCareerPodium ? TheScreens.RunCareerAwards : TheScreens.RunCareerOver;
    if (screen != nullptr) screen();
    state = CAREER_SEASON_ENDS;
  }
}

void Career::NextEvent() {
  Tournament* old = TheScreens.tournament;
  const int32_t levelIndex = static_cast<int32_t>(level);
  if (old != nullptr && old->GetAngler(0) != nullptr) {
    // The handicap follows the event just played, from the second one on: the local weight
    // against the leader's (the second angler's when the player leads).
    old->SortByWeight();
    const int32_t local = old->FindLocalAngler();
    // d is half of one hundredth of the weight gap. Example: local 40 against a leader's 50 gives
    // d = -0.05, and at level 0 the handicap moves by -0.05 / 2. Easy levels only take losses and
    // the other levels only take leads.
    if (event - 1 >= 2 && local < TOUR_ANGLERS) {
      const TourAngler* leader = old->GetAngler(local == 0 ? 1 : 0);
      const float d = (old->GetAngler(local)->totalWeight - leader->totalWeight) * 0.01f * 0.5f;
      const bool easy = levelIndex <= 1;
      if ((easy && d < 0.0f) || (!easy && d > 0.0f)) handicap += d / CareerHandicapDivisor(levelIndex);
    }

    // Featured rivals stay among the season's leading places: a featured rival past the level's
    // limit trades its name and this event's prize with a rival drawn below it.
    old->SortBySeason();
    const int32_t limit = CareerFeaturedLimit(levelIndex);
    // A slot is free when it is neither featured (flag 0) nor marked by an id.
    const auto free = [old](int32_t i) {
      const TourAngler* a = old->GetAngler(i);
      return a->flag == 0 && a->id == 0;
    };
    int32_t scan = 0;
    for (int32_t n = 0; n < CAREER_FEATURED_RIVALS; ++n) {
      bool any = false;
      // Stops once no free slot remains within the limit, since the redraw loop below would
      // otherwise never end.
      for (int32_t i = 0; i < limit && !any; ++i) any = free(i);
      if (!any) break;
      int32_t drawn = static_cast<int32_t>(TBSharedRandom.Random(static_cast<uint32_t>(limit)));
      while (!free(drawn)) drawn = static_cast<int32_t>(TBSharedRandom.Random(static_cast<uint32_t>(limit)));
      while (scan < TOUR_ANGLERS && old->GetAngler(scan)->flag == 0) ++scan;
      if (scan >= TOUR_ANGLERS) break;
      // Only a featured angler placed at or past the limit trades: the name, town, owned fields
      // and prize move to the drawn rival, and the featured flag moves with them.
      if (scan >= limit) {
        TourAngler& featured = *old->GetAngler(scan);
        TourAngler& rival = *old->GetAngler(drawn);
        std::swap(featured.owned0, rival.owned0);
        std::swap(featured.owned4, rival.owned4);
        std::swap(featured.nameCode, rival.nameCode);
        std::swap(featured.homeTown, rival.homeTown);
        std::swap(featured.prize, rival.prize);
        featured.flag = 0;
        rival.flag = 1;
      }
      ++scan;
    }
  }

  // The table is detached before the old tournament is deleted, so it survives the delete;
  // tableCarried notes that one was carried over.
  TourAngler* table = old != nullptr ? old->DetachAnglers() : nullptr;
  if (table != nullptr) tableCarried = 1;
  delete old;
  auto* tournament = new (std::nothrow) Tournament;
  TheScreens.tournament = tournament;
  if (tournament == nullptr) {
    // Nothing owns the detached table once the allocation has failed, so it is freed here.
    delete[] table;
    return;
  }
  tournament->Start();
  if (table != nullptr) {
    // Weights restart; points and money stay.
    for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
      table[i].fishCount = 0;
      table[i].totalWeight = 0.0f;
      table[i].dayWeight = 0.0f;
    }
    tournament->AttachAnglers(table);
  }
  tournament->SetDays(CAREER_TOURNAMENT_DAYS);
  tournament->SetSpecies(0);
  // The record of event number n sits at n - 1. For the championship, event is one past the
  // schedule, so no record comes back and the lake and trip stay as they were.
  if (const CareerEvent* next = GetEventRecord(event - 1)) {
    tournament->SetLake(next->shortName);
    CareerSetTrip(*next);
    MountLakeVolume(next->shortName);
  }
}

void Career::EndSeason() {
  Tournament* tournament = TheScreens.tournament;
  if (tournament != nullptr && tournament->GetAngler(0) != nullptr) {
    tournament->SortBySeason();
    const int32_t place = tournament->FindLocalAngler();
    if (place < TOUR_ANGLERS) {
      const TourAngler* local = tournament->GetAngler(place);
      CareerResult result{};
      result.primary = local->points;
      result.secondary = local->prizeTotal;
      result.value = static_cast<int32_t>(level);
      // The trophy of the season's podium; none below it.
      result.stage = place < kCareerPodium ? place + 1 : 0;
      result.id = static_cast<int32_t>(serial);
      ThePlayer.RecordCareerResult(result);
    }
  }
  // The career is deleted first; after this point only globals are used.
  delete this;
  delete TheScreens.tournament;
  ShowMainMenu();
}

bool Career::Save(TBFile& file) const {
  // Refuses to write a block that Load would refuse.
  if (file.Eof() || events < 1 || events > CAREER_MOST_EVENTS || schedule.count < events) return false;
  bool ok = TBWriteU8(file, CAREER_BLOCK_VERSION) && TBWriteU8(file, static_cast<uint8_t>(state)) &&
            TBWriteU8(file, static_cast<uint8_t>(events)) &&
            TBWriteU8(file, event < 0 ? kCareerNoEvent : static_cast<uint8_t>(event)) && TBWriteF32(file, handicap) &&
            TBWriteU8(file, static_cast<uint8_t>(level)) && TBWriteU8(file, tableCarried) && TBWriteU32(file, serial);
  for (int32_t i = 0; ok && i < events; ++i) {
    const CareerEvent& e = schedule.data[i];
    char shortName[CAREER_SHORT_NAME_CHARS];
    char displayName[CAREER_DISPLAY_NAME_CHARS];
    // Full-width, zero-padded copies keep each record at a fixed size and write no bytes past a
    // name's end.
    CareerCopyName(shortName, e.shortName);
    CareerCopyName(displayName, e.displayName);
    ok = file.Write(shortName, sizeof shortName) == sizeof shortName &&
         file.Write(displayName, sizeof displayName) == sizeof displayName && TBWriteU32(file, e.day) &&
         TBWriteU32(file, e.month) && TBWriteU32(file, e.year);
  }
  return ok;
}

bool Career::Load(TBFile& file) {
  if (file.Eof()) return false;
  uint8_t version = 0, st = 0, count = 0, current = 0, lvl = 0, carried = 0;
  float h = 0.0f;
  uint32_t ser = 0;
  bool read = TBReadU8(file, version) && TBReadU8(file, st) && TBReadU8(file, count) && TBReadU8(file, current) &&
              TBReadF32(file, h) && TBReadU8(file, lvl) && TBReadU8(file, carried) && TBReadU32(file, ser);
  if (!read) {
    TBErrorMessage("Career::Load: block cut short");
    return false;
  }
  const int32_t ev = current == kCareerNoEvent ? -1 : current;
  // The event number may be count + 1, which is the championship that follows the regular events.
  if (version != CAREER_BLOCK_VERSION || st >= CAREER_STATES || count < 1 || count > CAREER_MOST_EVENTS ||
      (ev != -1 && (ev < 1 || ev > count + 1)) || lvl >= CAREER_LEVELS) {
    TBErrorMessage("Career::Load: version %u, state %u, events %u, event %u or level %u refused", version, st, count,
                   current, lvl);
    return false;
  }
  // Every record is read and checked into this local array first, so a refused block leaves the
  // career unchanged.
  CareerEvent records[CAREER_MOST_EVENTS] = {};
  for (int32_t i = 0; i < count; ++i) {
    CareerEvent& e = records[i];
    read = file.Read(e.shortName, sizeof e.shortName) == sizeof e.shortName &&
           file.Read(e.displayName, sizeof e.displayName) == sizeof e.displayName && TBReadU32(file, e.day) &&
           TBReadU32(file, e.month) && TBReadU32(file, e.year);
    if (!read) {
      TBErrorMessage("Career::Load: event %d cut short", i + 1);
      return false;
    }
    // The short name names the lake's volume and folder: a name without its end or reaching
    // outside is refused.
    if (!CareerNameEnds(e.shortName) || !CareerNameEnds(e.displayName) ||
        std::strpbrk(e.shortName, "\\/:") != nullptr || e.day < 1 || e.day > 31 || e.month < 1 || e.month > 12) {
      TBErrorMessage("Career::Load: event %d refused", i + 1);
      return false;
    }
  }
  state = st;
  events = count;
  event = ev;
  handicap = h;
  level = lvl;
  tableCarried = carried != 0 ? 1 : 0;
  serial = ser;
  schedule.Clear();
  for (int32_t i = 0; i < count; ++i) schedule.Append(records[i]);
  // Marked started, so a later SetupSeason keeps the loaded schedule.
  started = 1;
  return true;
}

Career* StartCareer() {
  // Any running career is ended before a new one is made.
  EndCareer();
  auto* career = new (std::nothrow) Career;
  if (career == nullptr) return nullptr;
  TheScreens.career = career;
  // The first AdvanceEvent runs SetupSeason; the career is still not started afterwards only when
  // the lake list is empty.
  career->AdvanceEvent();
  if (!career->IsStarted()) {
    delete career;
    RunGenericDialog(kCareerNoLakes, "OK", nullptr, nullptr);
    return nullptr;
  }
  return career;
}

// The destructor clears TheScreens.career.
void EndCareer() { delete TheScreens.career; }
