/*
 * Runs a tournament from its start to its payout. Start builds the 100-record table, gives each
 * possible day a seed and fills and shuffles the field. EndOfDay is called every frame and
 * switches on `state`: it starts a day through BeginDay once the lake holds fish, and it waits in
 * RunDay until the weigh-in. RunDay then scores the day with ScoreDay (reseed, rank, simulate,
 * rank again), shares the table online, shows the standings, and either loops back to
 * TOUR_DAY_BEGINS or finishes. `localAngler` points into `anglers`, so it is found again after
 * every sort or table swap. Close can delete the object, so nothing that runs after Close touches
 * a member. The rest covers the table's wire and save forms and the screens' text formats.
 */
#include "game/screens/tournament.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "game/screens/alphainterface.h"
#include "game/screens/globals.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/sim/boat.h"
#include "game/sim/fishpopulation.h"
#include "game/world/application.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/tripconditions.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbstring.h"

namespace {

// Money unit by skill level, indexed only after TourMoneyUnit clamps to 0..4; each prize is
// rounded to a multiple of this unit.
constexpr int32_t kTourMoneyUnits[5] = {10, 10, 50, 100, 100};
// The purse's fraction for places 1 to 55.
constexpr float kTourPayouts[TOUR_PAID_PLACES] = {
    0.225f,   0.135f,   0.1125f,  0.045f,   0.03375f, 0.027f,   0.0225f,  0.02025f, 0.018f,   0.01575f, 0.0135f,
    0.012375f, 0.01125f, 0.010125f, 0.009f,  0.009f,   0.009f,   0.009f,   0.009f,   0.009f,   0.0085f,  0.0085f,
    0.0085f,  0.0085f,  0.0085f,  0.0081f,  0.0081f,  0.0081f,  0.0081f,  0.0081f,  0.0076f,  0.0076f,  0.0076f,
    0.0076f,  0.0076f,  0.0072f,  0.0072f,  0.0072f,  0.0072f,  0.0072f,  0.00675f, 0.00675f, 0.0063f,  0.0063f,
    0.0063f,  0.0063f,  0.0063f,  0.0063f,  0.0063f,  0.0063f,  0.0045f,  0.0045f,  0.0045f,  0.0045f,  0.0045f,
};
// A lake's start hour when there is no lake.
constexpr int32_t kTourDefaultStartHour = 6;
constexpr const char* kTourLobbyText = "Closing Tidewake.\nReturning to lobby.";

// Null means offline: either the session entry is missing or it returns no session. Every online
// branch keys off this.
OnlineSession* TourSession() { return Online.Session != nullptr ? Online.Session() : nullptr; }

// False when the entry is missing, so without it the game acts as a client and never scores.
bool TourMaster(OnlineSession* session) { return Online.CheckMaster != nullptr && Online.CheckMaster(session); }

// 0 when the entry is missing; callers treat 0 as no id, and no record matches it.
uint32_t TourMyId(OnlineSession* session) { return Online.GetMyId != nullptr ? Online.GetMyId(session) : 0; }

// Weights as sort keys: a weight that is not a number sorts as the lightest.
float WeightKey(float w) { return std::isnan(w) ? -std::numeric_limits<float>::infinity() : w; }

// Day ranking for std::stable_sort. A heavier total comes first. On equal totals the lighter
// latest day comes first, so 12.0 lb with 3.5 today beats 12.0 lb with 4.0 today. After that,
// generated rivals come before humans, then the earlier place, then the higher name code and home
// town. WeightKey keeps NaN from comparing unequal to itself, which would break the strict weak
// ordering the sort needs.
bool DayOrder(const TourAngler& a, const TourAngler& b) {
  if (WeightKey(a.totalWeight) != WeightKey(b.totalWeight)) return WeightKey(a.totalWeight) > WeightKey(b.totalWeight);
  if (WeightKey(a.dayWeight) != WeightKey(b.dayWeight)) return WeightKey(a.dayWeight) < WeightKey(b.dayWeight);
  if ((a.id == 0) != (b.id == 0)) return a.id == 0;
  if (a.position != b.position) return a.position < b.position;
  if (a.nameCode != b.nameCode) return a.nameCode > b.nameCode;
  return a.homeTown > b.homeTown;
}

// Season ranking: points, then total prize money, then the latest prize, then weights. Records
// equal in every key keep their order because the sort is stable.
bool SeasonOrder(const TourAngler& a, const TourAngler& b) {
  if (a.points != b.points) return a.points > b.points;
  if (a.prizeTotal != b.prizeTotal) return a.prizeTotal > b.prizeTotal;
  if (a.prize != b.prize) return a.prize > b.prize;
  if (WeightKey(a.totalWeight) != WeightKey(b.totalWeight)) return WeightKey(a.totalWeight) > WeightKey(b.totalWeight);
  return WeightKey(a.dayWeight) > WeightKey(b.dayWeight);
}

// Little-endian on any host: 0x11223344 is written as 44 33 22 11.
void PutTourU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetTourU32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return v;
}

// Lays out the 13 words at offsets 0..48. The first two are always 0. Weights go out as their bit
// patterns, so they read back exactly.
void PutTourRecord(uint8_t* at, const TourAngler& r) {
  const uint32_t fields[13] = {0,
                               0,
                               static_cast<uint32_t>(r.fishCount),
                               std::bit_cast<uint32_t>(r.totalWeight),
                               std::bit_cast<uint32_t>(r.dayWeight),
                               r.nameCode,
                               r.homeTown,
                               r.id,
                               static_cast<uint32_t>(r.position),
                               static_cast<uint32_t>(r.prize),
                               static_cast<uint32_t>(r.prizeTotal),
                               static_cast<uint32_t>(r.points),
                               r.flag};
  for (int i = 0; i < 13; ++i) PutTourU32(at + 4 * i, fields[i]);
}

// Offsets 0 and 4 are skipped, so owned0 and owned4 keep their default 0. Only positions are
// checked afterwards, by PositionsValid.
TourAngler GetTourRecord(const uint8_t* at) {
  TourAngler r;
  r.fishCount = static_cast<int32_t>(GetTourU32(at + 8));
  r.totalWeight = std::bit_cast<float>(GetTourU32(at + 12));
  r.dayWeight = std::bit_cast<float>(GetTourU32(at + 16));
  r.nameCode = GetTourU32(at + 20);
  r.homeTown = GetTourU32(at + 24);
  r.id = GetTourU32(at + 28);
  r.position = static_cast<int32_t>(GetTourU32(at + 32));
  r.prize = static_cast<int32_t>(GetTourU32(at + 36));
  r.prizeTotal = static_cast<int32_t>(GetTourU32(at + 40));
  r.points = static_cast<int32_t>(GetTourU32(at + 44));
  r.flag = GetTourU32(at + 48);
  return r;
}

// Positions 0..99, each once.
bool PositionsValid(const TourAngler* records) {
  bool seen[TOUR_ANGLERS] = {};
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    const int32_t p = records[i].position;
    // With 100 records and 100 slots, refusing a repeat also proves that every place 0..99 appears
    // once.
    if (p < 0 || p >= TOUR_ANGLERS || seen[p]) return false;
    seen[p] = true;
  }
  return true;
}

// The way back after an online tournament: a lobby program's game closes, any other goes back to
// the multiplayer screens.
void ReturnToLobby() {
  // Offline there is no way back to take, so this does nothing.
  OnlineSession* session = TourSession();
  if (session == nullptr) return;
  // A lobby-launched program shows the notice, disconnects, destroys the session and asks the
  // application to quit. Each step is skipped when its entry is missing.
  if (Online.IsLobbyLaunched != nullptr && Online.IsLobbyLaunched(session)) {
    RunGenericDialog(kTourLobbyText, "OK", nullptr, nullptr);
    if (Online.Disconnect != nullptr) Online.Disconnect(session, true);
    if (Online.DestroySession != nullptr) Online.DestroySession();
    if (TheApplication != nullptr) TheApplication->quit = true;
    return;
  }
  if (Online.ExitToLobby != nullptr) Online.ExitToLobby(session);
}

// The weigh-in leaves the boat at rest.
void RestBoat() {
  Boat* boat = ThePlayer.boat;
  if (boat == nullptr) return;
  boat->speed = 0.0f;
  boat->throttle = 0.0f;
  boat->resetFlag = 1;
  boat->SetMotorSpeed(0.0f, 2);
}

// Until the population exists and holds fish, EndOfDay keeps returning false and tries again on
// the next frame.
bool LakeHoldsFish() { return ThePopulation != nullptr && ThePopulation->fish.count > 0; }

}  // namespace

// Out-of-range levels clamp: skill 7 gives 100 and -1 gives 10.
int32_t TourMoneyUnit(int32_t skillLevel) { return kTourMoneyUnits[std::clamp(skillLevel, 0, 4)]; }

// Place 1 gives 0.225; places 0, 56 and above give 0.
float TourPayoutFraction(int32_t place) {
  return place >= 1 && place <= TOUR_PAID_PLACES ? kTourPayouts[place - 1] : 0.0f;
}

Tournament::Tournament() = default;

// Clears the screens' pointer so no screen reaches a freed tournament.
Tournament::~Tournament() {
  if (TheScreens.tournament == this) TheScreens.tournament = nullptr;
}

// 0 becomes 1 and 9 becomes 4.
void Tournament::SetDays(int32_t n) { days = static_cast<uint32_t>(std::clamp(n, 1, TOUR_MOST_DAYS)); }

void Tournament::SetLake(const char* name) {
  // Clearing first leaves no bytes of an earlier, longer name after the new one.
  std::memset(lake, 0, sizeof lake);
  if (name != nullptr) TBStrNCpy(lake, name, TOUR_LAKE_CHARS - 1);
}

void Tournament::SetSpecies(int32_t n) {
  if (n >= 0 && n < TOUR_SPECIES_RULES) species = static_cast<uint32_t>(n);
}

void Tournament::SetState(int32_t n) {
  if (n >= 0 && n < static_cast<int32_t>(TOUR_STATES)) state = static_cast<uint32_t>(n);
}

TourAngler* Tournament::GetAngler(int32_t i) {
  return anglers != nullptr && i >= 0 && i < TOUR_ANGLERS ? &anglers[i] : nullptr;
}

const TourAngler* Tournament::GetAngler(int32_t i) const {
  return anglers != nullptr && i >= 0 && i < TOUR_ANGLERS ? &anglers[i] : nullptr;
}

bool Tournament::GetStanding(TournamentStanding* out) const {
  if (localAngler == nullptr) return false;
  out->total = localAngler->totalWeight;
  out->place = TOUR_ANGLERS - localAngler->position;
  out->values[0] = localAngler->prize;
  out->values[1] = localAngler->fishCount;
  out->id = static_cast<int32_t>(serial);
  return true;
}

void Tournament::Start() {
  // A second call keeps the running field untouched.
  if (active) return;
  // Only offline bumps the profile's counter. Online the serial stays as it is.
  if (TourSession() == nullptr) serial = static_cast<uint32_t>(++ThePlayer.tournamentsCounter);
  active = 1;
  state = TOUR_DAY_BEGINS;
  anglers = std::make_unique<TourAngler[]>(TOUR_ANGLERS);
  localAngler = nullptr;
  // One seed for each possible day. ScoreDay reseeds from it, so a day's rival catches repeat
  // exactly after a reload.
  for (uint32_t& seed : daySeeds) seed = TBSharedRandom.Next();
  day = 1;
  // Hour x 100: a start hour of 6 gives 600 and a weigh-in of 1400.
  startTime = (TheLake != nullptr ? TheLake->startHour : kTourDefaultStartHour) * 100;
  weighInTime = startTime + TOUR_DAY_LENGTH;
  FillField();
  moneyUnit = static_cast<uint32_t>(TourMoneyUnit(ThePlayer.skillLevel));
}

// Fills slots 0.. with humans and the rest with generated rivals, then shuffles the rivals and
// numbers the places by slot. A client returns at once and leaves the table zeroed until the
// host's table arrives through UpdateAnglerInfo.
void Tournament::FillField() {
  OnlineSession* session = TourSession();
  int32_t humans = 0;
  int32_t women = 0;
  if (session != nullptr) {
    // A client waits for the host's table.
    if (!TourMaster(session)) return;
    const uint32_t mine = TourMyId(session);
    // Takes session players in order until PlayerId returns 0 or all 100 slots are used. Every
    // human gets a generated name and the player's id.
    for (; humans < TOUR_ANGLERS && Online.PlayerId != nullptr; ++humans) {
      const uint32_t id = Online.PlayerId(session, humans);
      if (id == 0) break;
      TourAngler& r = anglers[humans];
      r.Clear();
      r.Generate(0);
      r.id = id;
      if (id == mine) localAngler = &r;
    }
    // Women among the rivals online: 4 humans gives 48, placed in indices 52..99 before the
    // shuffle.
    women = 50 - humans / 2;
  } else {
    const int32_t gender = ThePlayer.woman != 0 ? 1 : 0;
    anglers[0].Generate(gender);
    anglers[0].id = 1;
    localAngler = &anglers[0];
    humans = 1;
    // Offline the whole rival field shares the player's gender: 100 women or none.
    women = gender != 0 ? TOUR_ANGLERS : 0;
  }
  for (int32_t i = humans; i < TOUR_ANGLERS; ++i) anglers[i].Generate(i >= TOUR_ANGLERS - women ? 1 : 0);
  // Each rival slot is swapped with a slot drawn from `humans` on. Humans keep their first slots
  // while the women are spread through the rivals.
  for (int32_t i = humans; i < TOUR_ANGLERS; ++i) {
    const int32_t j = humans + static_cast<int32_t>(TBSharedRandom.Random(static_cast<uint32_t>(TOUR_ANGLERS - humans)));
    std::swap(anglers[i], anglers[j]);
  }
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) anglers[i].position = i;
}

// A sort moves records, so the old `localAngler` would point at whoever now sits in its slot.
// Places are rewritten by slot and the local record is searched for again: online the own non-zero
// id, offline the first non-zero id.
void Tournament::Renumber() {
  OnlineSession* session = TourSession();
  const uint32_t mine = session != nullptr ? TourMyId(session) : 0;
  localAngler = nullptr;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    TourAngler& r = anglers[i];
    r.position = i;
    if (localAngler == nullptr && (session != nullptr ? r.id == mine && mine != 0 : r.id != 0)) localAngler = &r;
  }
}

void Tournament::SortByWeight() {
  if (anglers == nullptr) return;
  std::stable_sort(anglers.get(), anglers.get() + TOUR_ANGLERS, DayOrder);
  Renumber();
}

void Tournament::SortBySeason() {
  if (anglers == nullptr) return;
  std::stable_sort(anglers.get(), anglers.get() + TOUR_ANGLERS, SeasonOrder);
  Renumber();
}

// Offline the local record has id 1, the id FillField and a loaded human record get. Online a
// missing own id (0) finds nothing, and the method returns 100.
int32_t Tournament::FindLocalAngler() {
  localAngler = nullptr;
  if (anglers == nullptr) return TOUR_ANGLERS;
  OnlineSession* session = TourSession();
  const uint32_t wanted = session != nullptr ? TourMyId(session) : 1;
  if (wanted == 0) return TOUR_ANGLERS;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    if (anglers[i].id == wanted) {
      localAngler = &anglers[i];
      return i;
    }
  }
  return TOUR_ANGLERS;
}

void Tournament::ScoreDay() {
  // A day past the last (or before the first) has no seed: it is not scored.
  if (anglers == nullptr || day < 1 || day > days || day > TOUR_MOST_DAYS) return;
  // Resetting before seeding makes the draws depend only on the day's seed, not on earlier use of
  // the generator.
  random.DefaultSeed();
  random.Seed(daySeeds[day - 1]);
  // Ranks by the standings before the day, so SimulateDay's place i is each rival's rank coming
  // into it.
  SortByWeight();
  OnlineSession* session = TourSession();
  // Only the host gathers the humans' reported totals, before their records read them.
  if (session != nullptr && TourMaster(session) && Online.GatherFishTotals != nullptr) Online.GatherFishTotals(session);
  RivalDay rivals;
  rivals.random = &random;
  rivals.species = static_cast<int32_t>(species);
  rivals.skillLevel = std::clamp(ThePlayer.skillLevel, 0, 4);
  rivals.session = session;
  rivals.lake = TheLake;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) anglers[i].SimulateDay(i, rivals);
  SortByWeight();
  ++day;
  // For example, with 3 days, scoring day 3 makes day 4, which pays out, and IsOver turns true.
  if (day > days) AwardPrizes();
}

void Tournament::AwardPrizes() {
  if (anglers == nullptr) return;
  // The floor of 1 keeps the division below from dividing by zero.
  const int32_t unit = std::max<int32_t>(static_cast<int32_t>(moneyUnit), 1);
  for (int32_t p = 0; p < TOUR_ANGLERS; ++p) {
    const double f = TourPayoutFraction(p + 1);
    // Adding 0.9 units rounds any remainder of a tenth of a unit or more upwards. For place 1 at
    // unit 100: 0.225 x 222200 = 49995, (49995 + 90) / 100 = 500 after truncation, so the prize is
    // 50000.
    const int32_t prize = static_cast<int32_t>((f * TOUR_PURSE + unit * 0.9) / unit) * unit;
    TourAngler& r = anglers[p];
    // Places past 55 get a fraction of 0, and a record with no weight gets no prize at all.
    r.prize = r.totalWeight > 0.0f ? prize : 0;
    // Totals that came from a file or a peer wrap as 32-bit sums do.
    r.prizeTotal = static_cast<int32_t>(static_cast<uint32_t>(r.prizeTotal) + static_cast<uint32_t>(r.prize));
    // Points fall with the place whatever the weight: first gets 100 and last gets 1.
    r.points = static_cast<int32_t>(static_cast<uint32_t>(r.points) + static_cast<uint32_t>(TOUR_ANGLERS - p));
  }
}

bool Tournament::EndOfDay() {
  if (!active) return false;
  switch (state) {
    // Once the fish are there, the day begins and RunDay is tried in the same frame.
    case TOUR_DAY_BEGINS:
      if (!LakeHoldsFish()) return false;
      BeginDay();
      return RunDay();
    case TOUR_DAY_RUNS:
    // States 2 and 3 reach RunDay too, but it scores only in TOUR_DAY_RUNS.
    case TOUR_DAY_WAITS:
    case TOUR_DAY_WAITS_TOO:
      return RunDay();
    case TOUR_CLIENT_DAY_OVER:
      state = TOUR_DAY_BEGINS;
      return false;
    case TOUR_CLIENT_OVER:
      if (TheScreens.RunTourFinal != nullptr) TheScreens.RunTourFinal();
      state = TOUR_ENDING;
      [[fallthrough]];
    // Close can delete this object, so only the free function ReturnToLobby runs after it.
    case TOUR_ENDING:
      Close();
      ReturnToLobby();
      return true;
    default:
      return false;
  }
}

// The lake clock is set to 0 twice, with the check-in and ready mark in between; the second reset
// is followed at once by a clock update.
void Tournament::BeginDay() {
  if (TheLake != nullptr) TheLake->SetElapsedTime(0);
  TBSendHotspotEvent(TOUR_CONTROLS_CLOCK, TBEV_NOTIFY);
  OnlineSession* session = TourSession();
  if (session != nullptr && day >= 2 && Online.RunDayCheckIn != nullptr) Online.RunDayCheckIn();
  // The loading screen took the ready mark away; from here the angler is in the day, checked in or not,
  // and may land fish.
  if (session != nullptr && Online.GetMyStatusFlags != nullptr && Online.SetMyStatusFlags != nullptr &&
      (Online.GetMyStatusFlags(session) & ONLINE_READY) == 0)
    Online.SetMyStatusFlags(session, ONLINE_READY);
  state = TOUR_DAY_RUNS;
  dayRunning = 1;
  if (TheLake != nullptr) {
    TheLake->SetElapsedTime(0);
    // The time of day follows at once: the last day's weigh-in time must not end this day.
    TheLake->UpdateClock();
  }
  if (TheScreens.RunTourStatus != nullptr) TheScreens.RunTourStatus();
}

bool Tournament::RunDay() {
  OnlineSession* session = TourSession();
  // A client never scores; it gets the host's table instead.
  if (session != nullptr && !TourMaster(session)) return false;
  // With a start of 600, the weigh-in at 1400 is passed once the lake reads 1401. SetWeighInNow
  // skips the wait.
  const bool past = TheLake != nullptr && TheLake->GetTimeOfDay() > weighInTime;
  if (!weighInNow && !past) return false;
  if (state != TOUR_DAY_RUNS) return false;
  if (session == nullptr) {
    auto* scene = dynamic_cast<LakeScene*>(CurrentScene);
    // Offline the trip is ended first and scoring waits for a later frame, once the scene reports
    // tripEnded.
    if (scene != nullptr && !scene->tripEnded) {
      scene->EndTrip();
      return false;
    }
  }

  RestBoat();
  ScoreDay();
  dayRunning = 0;
  // The host shares the scored table, the day's end, the end of the tournament when it is over,
  // and the next day's conditions.
  if (session != nullptr) {
    SendAnglerInfo();
    if (Online.SendDayOver != nullptr) Online.SendDayOver(session, 0);
    if (IsOver() && Online.SendTournamentOver != nullptr) Online.SendTournamentOver(session, 0);
    weighInNow = 0;
    TheTripConditions.ChooseConditions();
    if (Online.SendSceneSettings != nullptr) Online.SendSceneSettings(session, 0);
  }
  if (TheScreens.RunTourStandings != nullptr) TheScreens.RunTourStandings();
  if (!IsOver()) {
    if (session == nullptr) {
      weighInNow = 0;
      TheTripConditions.ChooseConditions();
    }
    // Any day still to come asks the scene for a new day and goes back to waiting for the lake's
    // fish.
    if (CurrentScene != nullptr) CurrentScene->newDayRequest = true;
    state = TOUR_DAY_BEGINS;
    return true;
  }
  return FinishTournament();
}

bool Tournament::FinishTournament() {
  OnlineSession* session = TourSession();
  PopAlphaInterface();
  // Only an offline result is stored in the player's profile, with the serial from Start.
  if (session == nullptr && localAngler != nullptr) {
    TournamentResult result{};
    result.total = localAngler->totalWeight;
    TBStrNCpy(result.lake, TheTripConditions.lakeDisplayName, sizeof result.lake - 1);
    result.place = TOUR_ANGLERS - localAngler->position;
    result.value = localAngler->prize;
    result.id = static_cast<int32_t>(serial);
    result.group = GetSpecies();
    ThePlayer.RecordTournamentResult(result);
  }
  weighInNow = 0;
  // A career takes over from here.
  if (TheScreens.career != nullptr) return true;
  // `session` was read before Close, which may delete this. The main menu or lobby then runs
  // without touching members.
  if (TheScreens.RunTourFinal != nullptr) TheScreens.RunTourFinal();
  Close();
  if (session == nullptr) {
    ShowMainMenu();
  } else {
    ReturnToLobby();
  }
  return true;
}

void Tournament::Close() {
  anglers.reset();
  localAngler = nullptr;
  active = 0;
  // Deleting comes last; after Close returns, callers must not touch any member. The destructor
  // clears the screens' pointer.
  if (TheScreens.tournament == this) delete this;
}

// Byte 0 carries the low 8 bits of the day. Record i follows at 1 + 52 x i, 5201 bytes in all, and
// the records stay zero without a table.
void Tournament::WriteAnglerInfo(uint8_t (&out)[TOUR_TABLE_BYTES]) const {
  std::memset(out, 0, sizeof out);
  out[0] = static_cast<uint8_t>(day);
  if (anglers == nullptr) return;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) PutTourRecord(out + 1 + i * TOUR_RECORD_BYTES, anglers[i]);
}

void Tournament::SendAnglerInfo() {
  OnlineSession* session = TourSession();
  if (session == nullptr || Online.SendAnglerInfo == nullptr) return;
  uint8_t table[TOUR_TABLE_BYTES];
  WriteAnglerInfo(table);
  Online.SendAnglerInfo(session, table, TOUR_TABLE_BYTES);
}

// Every check runs on a fresh copy before any state changes, so a refused table leaves the current
// one untouched.
bool Tournament::UpdateAnglerInfo(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size != TOUR_TABLE_BYTES) {
    TBErrorMessage("Tournament::UpdateAnglerInfo() -- Size mismatch (%u bytes)", size);
    return false;
  }
  const uint32_t received = data[0];
  // days + 1 is let through because it is the value after the last day is scored.
  if (received > days + 1) {
    TBErrorMessage("Tournament::UpdateAnglerInfo() -- day %u past the tournament's %u days", received, days);
    return false;
  }
  auto records = std::make_unique<TourAngler[]>(TOUR_ANGLERS);
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) records[i] = GetTourRecord(data + 1 + i * TOUR_RECORD_BYTES);
  if (!PositionsValid(records.get())) {
    TBErrorMessage("Tournament::UpdateAnglerInfo() -- positions outside 0..99 or given twice");
    return false;
  }
  // A client that has not started gets its seeds and times from Start, which leaves the table
  // empty online. The host's table and day then replace them.
  if (anglers == nullptr && !active) Start();
  active = 1;
  anglers = std::move(records);
  day = received;
  FindLocalAngler();
  return true;
}

// The caller now owns the array. `localAngler` is cleared because it points into it.
TourAngler* Tournament::DetachAnglers() {
  localAngler = nullptr;
  return anglers.release();
}

// Takes ownership and frees any table held before, then finds the local record in the new one.
void Tournament::AttachAnglers(TourAngler* table) {
  anglers.reset(table);
  FindLocalAngler();
}

bool Tournament::Save(TBFile& file) const {
  if (file.Eof() || anglers == nullptr) return false;
  // Written in the same order Load reads. State, days and day fit in a byte, and the times and
  // money unit in 16 bits.
  bool ok = TBWriteU8(file, TOUR_BLOCK_VERSION) && TBWriteU8(file, active) && TBWriteU32(file, serial) &&
            TBWriteU8(file, static_cast<uint8_t>(state)) && TBWriteU8(file, static_cast<uint8_t>(days)) &&
            TBWriteU8(file, static_cast<uint8_t>(day)) && TBWriteU16(file, static_cast<uint16_t>(startTime)) &&
            TBWriteU16(file, static_cast<uint16_t>(weighInTime));
  // The name goes out with its terminating NUL, strlen + 1 bytes.
  ok = ok && file.Write(lake, static_cast<uint32_t>(std::strlen(lake)) + 1) == std::strlen(lake) + 1;
  for (uint32_t seed : daySeeds) ok = ok && TBWriteU32(file, seed);
  ok = ok && TBWriteU16(file, static_cast<uint16_t>(moneyUnit)) && TBWriteU8(file, static_cast<uint8_t>(species));
  // Stops at the first record that fails, and the result is false.
  for (int32_t i = 0; ok && i < TOUR_ANGLERS; ++i) ok = anglers[i].Save(file);
  return ok;
}

// Reads the whole block into locals and changes nothing until every check passes and all 100
// records have loaded.
bool Tournament::Load(TBFile& file) {
  if (file.Eof()) return false;
  uint8_t version = 0, isActive = 0, st = 0, ds = 0, dy = 0, sp = 0;
  uint32_t ser = 0;
  uint16_t start = 0, weighIn = 0, unit = 0;
  uint32_t seeds[TOUR_MOST_DAYS] = {};
  char name[TOUR_LAKE_CHARS] = {};
  bool read = TBReadU8(file, version) && TBReadU8(file, isActive) && TBReadU32(file, ser) && TBReadU8(file, st) &&
              TBReadU8(file, ds) && TBReadU8(file, dy) && TBReadU16(file, start) && TBReadU16(file, weighIn);
  // The lake's name: at most 31 characters and its end.
  bool ended = false;
  // Reads up to 32 bytes and stops at the NUL. Thirty-two bytes without one leave `ended` false,
  // and the block is refused.
  for (uint32_t i = 0; read && i < TOUR_LAKE_CHARS && !ended; ++i) {
    uint8_t c = 0;
    read = TBReadU8(file, c);
    name[i] = static_cast<char>(c);
    ended = c == 0;
  }
  for (uint32_t& seed : seeds) read = read && TBReadU32(file, seed);
  read = read && TBReadU16(file, unit) && TBReadU8(file, sp);
  if (!read) {
    TBErrorMessage("Tournament::Load: block cut short");
    return false;
  }
  const bool pathFree = ended && std::strpbrk(name, "\\/:") == nullptr;
  if (version != TOUR_BLOCK_VERSION || st >= TOUR_STATES || ds < 1 || ds > TOUR_MOST_DAYS || dy > ds + 1 ||
      (isActive != 0 && dy < 1) || sp >= TOUR_SPECIES_RULES || !ended || !pathFree || unit == 0) {
    TBErrorMessage("Tournament::Load: version %u, state %u, days %u, day %u, species %u or lake name refused", version,
                   st, ds, dy, sp);
    return false;
  }
  auto records = std::make_unique<TourAngler[]>(TOUR_ANGLERS);
  int32_t local = -1;
  for (int32_t i = 0; i < TOUR_ANGLERS; ++i) {
    if (!records[i].Load(file)) {
      TBErrorMessage("Tournament::Load: angler %d refused", i);
      return false;
    }
    // The last record with a non-zero id becomes the local one.
    if (records[i].id != 0) local = i;
  }
  active = isActive != 0 ? 1 : 0;
  serial = ser;
  state = st;
  days = ds;
  day = dy;
  startTime = start;
  weighInTime = weighIn;
  std::memcpy(lake, name, sizeof lake);
  std::memcpy(daySeeds, seeds, sizeof daySeeds);
  moneyUnit = unit;
  species = sp;
  anglers = std::move(records);
  localAngler = local >= 0 ? &anglers[local] : nullptr;
  // A loaded day never starts mid-run: the early weigh-in and the running mark start cleared.
  weighInNow = 0;
  dayRunning = 0;
  return true;
}

const char* FormatMoney(int32_t n) {
  char digits[16];
  // Widened so the most negative int can be negated: -2147483648 becomes "$-2,147,483,648".
  const int64_t value = n;
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value < 0 ? -value : value));
  char grouped[32];
  size_t out = 0;
  const size_t count = std::strlen(digits);
  for (size_t i = 0; i < count; ++i) {
    // A comma goes before a digit when the digits left are a multiple of three. "1234567" gets
    // commas before indices 1 and 4: "1,234,567".
    if (i > 0 && (count - i) % 3 == 0) grouped[out++] = ',';
    grouped[out++] = digits[i];
  }
  grouped[out] = 0;
  return TBFormatTemp("$%s%s", value < 0 ? "-" : "", grouped);
}

const char* FormatOrdinal(int32_t n) {
  const int64_t magnitude = n < 0 ? -static_cast<int64_t>(n) : n;
  const int64_t lastTwo = magnitude % 100;
  const char* suffix = "th";
  // 11, 12 and 13 (and 111, 212 and so on) take "th". 21 gives "21st" and 102 gives "102nd".
  if (lastTwo < 11 || lastTwo > 13) {
    switch (magnitude % 10) {
      case 1: suffix = "st"; break;
      case 2: suffix = "nd"; break;
      case 3: suffix = "rd"; break;
      default: break;
    }
  }
  return TBFormatTemp("%d%s", n, suffix);
}

const char* FormatElapsedTime(uint32_t milliseconds) {
  // Minutes do not wrap at 60: 83456 ms gives "1:23:45".
  const uint32_t minutes = milliseconds / 60000;
  const uint32_t seconds = milliseconds / 1000 % 60;
  const uint32_t hundredths = milliseconds / 10 % 100;
  return TBFormatTemp("%u:%02u:%02u", minutes, seconds, hundredths);
}
