/*
 * Builds a lake's fish once and then keeps those near the boat active. Update waits out the build
 * passes, then chooses the activity level, makes every fish from the lake's rows, places some
 * around the boat and forms schools. After that it steps each active fish every frame. On a 50 ms
 * tick or a long boat move it rebuilds school membership, drops far fish and places fish again.
 * The fish read FishPopulationState, whose flags Update sets before stepping them; inactive fish
 * stay in the array for FindIdleFish to hand out again.
 */
#include "game/sim/fishpopulation.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/sim/boat.h"
#include "game/sim/fishmath.h"
#include "game/sim/species.h"
#include "game/world/lake.h"
#include "game/world/player.h"
#include "game/world/shape.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbsystem.h"

FishPopulation* ThePopulation = nullptr;
// Shared with the fish; the destructor empties its schools so no member pointer outlives the fish.
PopulationState FishPopulationState;

namespace {

constexpr uint32_t kClockSeed = 1973272912u;
// Added to the same clock reading, so the two generators start from different seeds.
constexpr uint32_t kFishClockSeed = 281629770u;
constexpr char kDefaultModel[] = "./models/LargeMouthBass.dff";
// Indexed by lighting slot 0..4: the activity level is the slot's base plus Random(spread). Each
// base is the previous base plus the previous spread, for example 6 + 7 = 13.
constexpr int32_t kSpreads[5] = {6, 7, 6, 6, 5};
constexpr int32_t kBases[5] = {0, 6, 13, 19, 25};

// The origin when the player has no boat.
Point3F PopulationBoat() { return ThePlayer.boat != nullptr ? ThePlayer.boat->position : Point3F{}; }

// Distance across the water, ignoring y.
float PopulationFlatDistance(const Point3F& a, const Point3F& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The Toolbox clock's millisecond reading, as of its last reading (reading it anew would move it).
uint32_t ClockReading() { return TBClockLastTime(); }

// The far-distance stand-in of a fish: the model's "L.dff" beside it, when there is one.
Object* MakeLowDetail(const char* modelPath, int32_t family, int32_t species) {
  const size_t n = std::strlen(modelPath);
  if (n < 4) return nullptr;
  char name[300];
  // Drops the last four characters and appends "L.dff", so "./models/LargeMouthBass.dff" gives
  // "./models/LargeMouthBassL.dff".
  std::snprintf(name, sizeof name, "%.*sL.dff", static_cast<int>(n - 4), modelPath);
  if (!TBFileExists(name, false)) return nullptr;
  auto* object = new Object(name);
  object->flags |= OBJECT_BAND_PART_ALPHA | OBJECT_MOVING;
  object->flags &= ~OBJECT_ABOVE_SURFACE;
  if (object->flags & OBJECT_BAND_PREPARED) object->flags |= OBJECT_BAND_REFRESH;
  ApplySpeciesTexture(object, family, species);
  // It stands in at the fish's place, which has passed the view test already.
  if (object->shape != nullptr) object->shape->flags |= SHAPE_NEVER_CULLED;
  return object;
}

}  // namespace

// About 6.1 units.
float GetReferenceDepth() { return 20.0f * POPULATION_FEET; }

// Copies every row into `out`. Rows with share 0 are not checked; a bad row is copied, then zeroed
// and counted. The report names SpawnFish, its caller.
int32_t CheckFishRows(const FishStat (&in)[POPULATION_ROWS], FishStat (&out)[POPULATION_ROWS]) {
  int32_t bad = 0;
  for (int32_t i = 0; i < POPULATION_ROWS; ++i) {
    out[i] = in[i];
    const FishStat& row = in[i];
    if (row.Pct == 0) continue;
    if (row.SubType < 0 || row.SubType >= SPECIES_COUNT) {
      TBErrorMessage("FishPopulation::SpawnFish: row %d names species %d", static_cast<int>(i),
                     static_cast<int>(row.SubType));
      out[i].Pct = 0;
      ++bad;
    } else if (row.Pct < 0) {
      TBErrorMessage("FishPopulation::SpawnFish: row %d has the share %d", static_cast<int>(i), static_cast<int>(row.Pct));
      out[i].Pct = 0;
      ++bad;
    }
  }
  return bad;
}

FishPopulation::FishPopulation()
    : TBTimer(0xFFFFFFFFu, true), places(TBARRAY_ZERO, 100), fish(TBARRAY_ZERO, 50) {
  const uint32_t reading = ClockReading() % 100000u;
  random.Seed(reading + kClockSeed);
  FishRandom.Seed(reading + kFishClockSeed);
  // Update skips this many calls before building, so the fifth call builds.
  buildCountdown = POPULATION_BUILD_PASSES;
  toPlace = 0;
  lastTick = 0;  // the clock starts at the Toolbox clock's last reading
  followedFish = nullptr;
}

FishPopulation::~FishPopulation() {
  // The population owns its fish; school members point into them and are cleared below.
  for (int32_t i = 0; i < fish.count; ++i) delete fish[i];
  fish.Reset();
  places.Reset();
  for (FishSchool& s : FishPopulationState.schools) {
    s.memberCount = 0;
    for (Fish*& m : s.members) m = nullptr;
  }
  if (ThePopulation == this) ThePopulation = nullptr;
}

// ---- The step --------------------------------------------------------------------------------

void FishPopulation::Update(float dt) {
  PopulationState& state = FishPopulationState;
  const int32_t now = static_cast<int32_t>(Elapsed(0));
  const int32_t passed = now - lastTick;
  // Examples with lastTick 1000: at 1030 no tick; at 1120 a tick and lastTick 1050, so later
  // frames catch up in 50 ms steps; at 1700 a tick and lastTick jumps to 1700.
  if (passed <= POPULATION_TICK_MS) {
    state.tickFlag = false;
  } else if (passed <= POPULATION_CATCH_UP_MS) {
    lastTick += POPULATION_TICK_MS;
    state.tickFlag = true;
  } else {
    lastTick = now;
    state.tickFlag = true;
  }
  state.outsideWindow =
      TheLake != nullptr && (TheLake->hour <= TheLake->startHour || TheLake->hour >= TheLake->endHour);

  if (!built) {
    if (buildCountdown > 0) {
      --buildCountdown;
      return;
    }
    built = true;
    // The build runs once; `centre` is set before placing so the next far test measures from here.
    ChooseActivityLevel();
    centre = PopulationBoat();
    SpawnFish();
    SpawnDespawn(0);
    FormSchools();
    return;
  }

  buildCountdown = 0;
  int32_t i = 0;
  for (int32_t k = 0; k < fish.count; ++k) {
    Fish* f = fish[k];
    if (!f->active) continue;
    // Behaviour ticks go to one group of ten active fish per frame, counted in array order. With
    // 25 active fish, tickGroup runs 0, 1, 2 and then wraps because 3 > 25/10.
    state.fishTickFlag = i / POPULATION_TICK_GROUP == tickGroup;
    f->Update(dt);
    ++i;
  }
  ++tickGroup;
  if (tickGroup > i / POPULATION_TICK_GROUP) tickGroup = 0;

  const Point3F boat = PopulationBoat();
  const bool far = PopulationFlatDistance(centre, boat) > POPULATION_MOVE;
  // School and placement work runs only on a tick or after a move beyond 40 ft.
  if (!state.tickFlag && !far) return;

  // UpdateSchools leaves each member count at 0; the loop refills the schools through JoinSchool,
  // and DissolveLoneSchools then drops one-fish schools.
  UpdateSchools();
  int32_t kept = 0;
  for (int32_t k = 0; k < fish.count; ++k) {
    Fish* f = fish[k];
    if (!f->active) continue;
    // A hooked fish becomes followedFish and stays active on later far moves too.
    if (f->state == FISH_HOOKED) followedFish = f;
    const float e = PopulationFlatDistance(f->position, boat);
    // A fish is dropped only on a far move, beyond 120 ft, and when neither hooked nor followed.
    if (far && e > POPULATION_REACH && f->state != FISH_HOOKED && f != followedFish) {
      f->active = 0;
      continue;
    }
    ++kept;
    if (f->school != 0) JoinSchool(*f);
  }
  DissolveLoneSchools();
  if (far) {
    // `kept` counts the still-active fish, so placement only adds the rest.
    SpawnDespawn(kept);
    FormSchools();
    centre = boat;
  }
}

// Uses full 3-D distance, depth included. On a tie the earlier fish wins.
Fish* FishPopulation::NearestFollower(const Point3F& at, float* distance) const {
  Fish* nearest = nullptr;
  float least = 0.0f;
  for (int32_t i = 0; i < fish.count; ++i) {
    Fish* f = fish.data[i];
    if (f == nullptr || f->active == 0 || f->state != FISH_FOLLOWING) continue;
    const float dx = f->position.x - at.x, dy = f->position.y - at.y, dz = f->position.z - at.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (nearest == nullptr || d < least) nearest = f, least = d;
  }
  if (nearest != nullptr && distance != nullptr) *distance = least;
  return nearest;
}

void FishPopulation::Recenter() {
  for (int32_t k = 0; k < fish.count; ++k) fish[k]->active = 0;
  followedFish = nullptr;
  ChooseActivityLevel();
  centre = PopulationBoat();
  // Before the build only the activity level and centre change.
  if (!built) return;  // the first build places them
  SpawnDespawn(0);
  FormSchools();
}

void FishPopulation::ChooseActivityLevel() {
  int32_t slot = TheLake != nullptr ? TheLake->lightingSlot : 0;
  // Clamps the slot: -2 gives 0 and 7 gives 4.
  if (slot < 0 || slot > 4) slot = slot < 0 ? 0 : 4;
  PopulationState& state = FishPopulationState;
  state.activitySpread = kSpreads[slot];
  state.activityBase = kBases[slot];
  state.activityLevel = static_cast<int32_t>(random.Random(static_cast<uint32_t>(state.activitySpread))) + state.activityBase;
}

// ---- Making the fish -------------------------------------------------------------------------

void FishPopulation::SpawnFish() {
  CheckFishRows(LakeFishStats, rows);
  int64_t total = 0;
  for (FishStat& row : rows) {
    // A species whose wariness is 0 is left out as well.
    if (row.Pct > 0 && GetSpeciesWariness(row.SubType) == 0) row.Pct = 0;
    total += row.Pct;
  }
  if (total <= 0) {
    TBErrorMessage("FishPopulation::SpawnFish: the lake's rows hold no fish");
    return;
  }
  for (const FishStat& row : rows) {
    if (row.Pct <= 0) continue;
    // Rounds each row to its share of about 100 fish. With shares 1 and 2 (total 3): (1 + 100) / 3
    // = 33 and (1 + 200) / 3 = 67.
    const int64_t n = (total / 2 + static_cast<int64_t>(row.Pct) * 100) / total;
    const int32_t family = GetSpeciesFamily(row.SubType);
    for (int64_t i = 0; i < n; ++i) {
      int32_t species = row.SubType;
      // With n = 10, fish 7, 8 and 9 use the big largemouth model.
      if (species == SPECIES_LARGEMOUTH_BASS && static_cast<double>(i) > 0.6 * static_cast<double>(n)) {
        species = SPECIES_BIG_LARGEMOUTH;
      }
      const SpeciesModel* model = GetSpeciesModel(species, 0);
      char path[300];
      std::snprintf(path, sizeof path, "./models/%s", model != nullptr && model->file != nullptr ? model->file : "");
      // Falls back to the default model when the species has none or its file is absent.
      if (model == nullptr || !TBFileExists(path, false)) std::snprintf(path, sizeof path, "%s", kDefaultModel);
      auto* f = new Fish(path);
      f->lowDetail = MakeLowDetail(path, family, species);
      // Made idle; placement activates fish through FindIdleFish.
      f->active = 0;
      f->species = species;
      f->modelSpecies = species;
      f->textureFamily = family;
      ApplySpeciesTexture(f, family, species);
      fish.Append(f);
      ++fishCount;
    }
  }
}

Fish* FishPopulation::FindIdleFish(int32_t species, float weight) {
  int32_t wanted = species;
  // A big largemouth wears the large model; without an idle one, a plain largemouth takes it.
  if (species == SPECIES_LARGEMOUTH_BASS && weight >= 10.0f) wanted = SPECIES_BIG_LARGEMOUTH;
  for (int32_t k = 0; k < fish.count; ++k) {
    Fish* f = fish[k];
    if (f->active || f->modelSpecies != wanted) continue;
    f->Reset();
    return f;
  }
  // 9.9 keeps `wanted` a plain largemouth, so this retries once and stops.
  if (wanted == SPECIES_BIG_LARGEMOUTH && species == SPECIES_LARGEMOUTH_BASS) return FindIdleFish(species, 9.9f);
  return nullptr;
}

// ---- Schools ---------------------------------------------------------------------------------

void FishPopulation::FormSchools() {
  PopulationState& state = FishPopulationState;
  // Resets all schools first, then fills them with active fish in array order.
  for (int32_t k = 0; k < SPECIES_SCHOOLS; ++k) {
    FishSchool& s = state.schools[k];
    s.species = GetSchoolSpecies(k);
    s.memberCount = 0;
    s.timer.limit = 0;
    s.timer.Elapsed(1);
    s.timeLimit = 0;
    s.speed = 0.125f;
    s.target = {};
    for (Fish*& m : s.members) m = nullptr;
  }
  bool full = false;
  for (int32_t k = 0; k < fish.count; ++k) {
    Fish* f = fish[k];
    if (!f->active) continue;
    f->school = 0;
    const int32_t index = GetSpeciesSchool(f->species);
    // A full school ends the pass: the fish after it stay alone.
    if (full || index < 0) continue;
    FishSchool& s = state.schools[index];
    if (s.memberCount >= FISH_SCHOOL_MEMBERS) {
      full = true;
      continue;
    }
    if (s.memberCount == 0) {
      s.target = f->position;
    } else {
      // Bunches members beside the first one: the third member (count 2) goes 0.2 units along x
      // and z.
      const float step = 0.1f * static_cast<float>(s.memberCount);
      f->position.x = s.members[0]->position.x + step;
      f->position.z = s.members[0]->position.z + step;
    }
    s.members[s.memberCount++] = f;
    // Stored one-based so that 0 means no school; JoinSchool subtracts 1.
    f->school = index + 1;
    f->schoolTimer.limit = TBSharedRandom.Random(500);
    f->schoolTimer.Elapsed(1);
  }
}

void FishPopulation::UpdateSchools() {
  PopulationState& state = FishPopulationState;
  const Point3F boat = PopulationBoat();
  for (FishSchool& s : state.schools) {
    // A school of two or more whose timer ran out takes a new time of 10000 + Random(20000) ms and
    // a new speed. It tries 20 random points 10 to 40 units from the boat and keeps the first with
    // at least 2 ft of water, otherwise the boat itself.
    if (s.memberCount > 1 && s.timer.Remaining(0) <= 0) {
      s.timeLimit = static_cast<int32_t>(random.Random(20000)) + 10000;
      s.timer.limit = static_cast<uint32_t>(s.timeLimit);
      s.timer.Elapsed(1);
      s.speed = (0.2f * static_cast<float>(random.NextFloat()) + 0.1f) * 1.25f;
      s.target = boat;
      for (int attempt = 0; attempt < 20; ++attempt) {
        const float distance = 10.0f + 30.0f * static_cast<float>(random.NextFloat());
        const float angle = static_cast<float>(random.NextFloat()) * 6.2831855f;
        const Point3F p{boat.x + std::sin(angle) * distance, boat.y, boat.z + std::cos(angle) * distance};
        if (FishLake.WaterDepth(p) >= POPULATION_SHALLOW) {
          s.target = p;
          break;
        }
      }
    }
    // JoinSchool refills members after this reset.
    s.memberCount = 0;
  }
}

void FishPopulation::JoinSchool(Fish& f) {
  // An out-of-range school number leaves the fish alone.
  if (f.school < 1 || f.school > SPECIES_SCHOOLS) {
    f.school = 0;
    return;
  }
  FishSchool& s = FishPopulationState.schools[f.school - 1];
  if (s.memberCount < FISH_SCHOOL_MEMBERS) {
    s.members[s.memberCount++] = &f;
  } else {
    f.school = 0;
  }
}

void FishPopulation::DissolveLoneSchools() {
  for (FishSchool& s : FishPopulationState.schools) {
    if (s.memberCount != 1) continue;
    if (s.members[0] != nullptr) s.members[0]->school = 0;
    s.members[0] = nullptr;
    s.memberCount = 0;
  }
}

void FishPopulation::ClearFishTarget(const Structure* object) {
  if (object == nullptr) return;
  // An object is a collision and an attraction structure at once: compare whole objects.
  const void* whole = dynamic_cast<const void*>(object);
  for (int32_t k = 0; k < fish.count; ++k) {
    FishTarget& t = fish[k]->target;
    if (t.structure != nullptr && dynamic_cast<const void*>(t.structure) == whole) {
      t.has = 0;
      t.structure = nullptr;
    }
  }
  // Places holding the structure are cleared too, so placement cannot hand it out again.
  for (int32_t k = 0; k < places.count; ++k) {
    if (places[k].structure != nullptr && dynamic_cast<const void*>(places[k].structure) == whole) {
      places[k].has = 0;
      places[k].structure = nullptr;
    }
  }
}
