// Fish placement and scoring: how many fish lie around the boat, of which rows, where and how
// heavy. The rows are scored for the day (water temperature, season, weather, light, hour), the
// depth under the boat and the kinds of fish-holding places near it; the rows are drawn by weight
// and their fish put at places or in open water ahead of the boat.
#include <algorithm>
#include <cmath>

#include "game/sim/boat.h"
#include "game/sim/fishmath.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/species.h"
#include "game/world/lake.h"
#include "game/world/object.h"
#include "game/world/player.h"
#include "game/world/screens.h"
#include "game/world/shape.h"
#include "toolbox/tbassert.h"

namespace {

// World units per foot. Depths and distances are in units, so dividing by this gives feet, and
// every threshold written in feet is multiplied by it.
constexpr float kPlaceFoot = POPULATION_FEET;
// Marks the end of the draw order. DrawRows writes it after the last drawn row, and SpawnDespawn
// stops at the first one it meets.
constexpr int32_t kNoRow = 99;
// Weight given to a bait fish (row below 0) in place of a DrawWeight result.
constexpr float kBaitWeight = 0.15f;
constexpr int32_t kMostWeight = 1000000;  // a row's share taken as at most this
constexpr float kHeaviest = 10000.0f;     // lb: a file's weight beyond this, or not a number, counts as 0

// Where the boat is, or the origin when the player has no boat, so callers never read through a
// null boat.
Point3F PlaceBoat() { return ThePlayer.boat != nullptr ? ThePlayer.boat->position : Point3F{}; }

// A non-finite assistance value reads as 0, so NaN never reaches the counts and ranges worked out
// from it.
float PlaceAssistance(int index) {
  const float v = ThePlayer.assistance[index];
  return std::isfinite(v) ? v : 0.0f;
}

// Distance in the x-z plane only. Height (y) is ignored, so a place straight below the boat is at
// distance 0.
float PlaceFlatDistance(const Point3F& a, const Point3F& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The day as the scores read it.
struct Day {
  // Kept in world units; Holds divides by kPlaceFoot to compare against the feet in the depth
  // terms.
  float depth;  // water under the boat, units
  int32_t temperature;
  int32_t season;
  int32_t weather;
  int32_t lighting;
  // The lake's wind value, or 10 with no lake. Only the White Bass rule reads it.
  float condition;
  bool dawn, dusk, lowLight, midday;
  bool flagged, plain;
};

// Snapshot of the lake for scoring. With no lake it uses 65 degrees, season 0, sunny, slot 0, hour
// 12, day 6 to 18. With those defaults, dawn covers hours 6..8 and dusk 16..18, both inclusive.
// Midday is strictly between, so hour 12 is midday and hour 8 is dawn, not midday.
Day TakeDay(float depth, bool flagged, bool plain) {
  Day d{};
  d.depth = depth;
  const Lake* lake = TheLake;
  d.temperature = lake != nullptr ? lake->waterTemperature : 65;
  d.season = lake != nullptr ? lake->season : 0;
  d.weather = lake != nullptr ? lake->weather : 0;
  d.lighting = lake != nullptr ? lake->lightingSlot : 0;
  d.condition = lake != nullptr ? lake->windValue : 10.0f;
  const int32_t hour = lake != nullptr ? lake->hour : 12;
  const int32_t start = lake != nullptr ? lake->startHour : 6;
  const int32_t end = lake != nullptr ? lake->endHour : 18;
  d.dawn = start <= hour && hour <= start + 2;
  d.dusk = hour <= end && hour >= end - 2;
  d.lowLight = d.dawn || d.dusk;
  d.midday = hour > start + 2 && hour < end - 2;
  d.flagged = flagged;
  d.plain = plain;
  return d;
}

// Both bounds are inclusive.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
// A bit index outside 0..31 reads as unset, so an odd season or lighting value scores nothing
// instead of shifting out of range.
bool HasBit(uint32_t mask, int32_t v) { return v >= 0 && v < 32 && ((mask >> v) & 1u) != 0; }

// The temperature term: +25 in [lo, hi]; -25 outside [coldLimit, hotLimit] (a limit of 0 or 999
// never takes off).
struct TemperatureTerm {
  int32_t lo, hi;
  int32_t cold, hot;  // -25 below cold or above hot
};
// Indexed by species 0..32. Entry 0 at 72 degrees gives +25, at 45 gives -25 (below 50), and at 95
// gives -25 (above 90). Entry 8 at 80 gives +25, but at 81 it gives -25 (above its hot limit 80)
// and no plus.
constexpr TemperatureTerm kTemperature[33] = {
    {68, 78, 50, 90},  {60, 70, -999, 80}, {65, 70, -999, 80}, {55, 60, -999, 90}, {65, 70, -999, 80},
    {75, 80, -999, 999}, {60, 75, -999, 999}, {55, 65, -999, 999}, {75, 80, -999, 80}, {65, 80, -999, 999},
    {60, 70, -999, 999}, {65, 70, -999, 999}, {65, 70, -999, 999}, {60, 65, -999, 999}, {75, 85, -999, 999},
    {55, 70, -999, 999}, {65, 70, -999, 80}, {60, 65, -999, 80}, {75, 80, -999, 999}, {75, 80, -999, 999},
    {55, 65, -999, 80}, {65, 70, -999, 80}, {62, 70, -999, 80}, {55, 60, -999, 999}, {55, 65, -999, 80},
    {65, 70, -999, 80}, {60, 65, -999, 75}, {70, 80, -999, 999}, {62, 69, -999, 90}, {50, 55, -999, 90},
    {50, 55, -999, 90}, {50, 55, -999, 90}, {70, 80, -999, 999},
};

// The weather and light term.
enum WeatherTerm : int32_t {
  W_CLOUDY_OR_LOW,       // + cloudy or low light
  W_LOW,                 // + low light
  W_CLOUDY,              // + cloudy
  W_LOW_ELSE_MIDDAY,     // + low light, else - at midday
  W_CLOUDY_NOT_SUNNY,    // + cloudy; - sunny
  W_SUNNY_OR_CLOUDY,     // + sunny or cloudy
  W_LOW_ELSE_BRIGHT,     // + low light, else - at midday when sunny in slot 0
  W_CLOUDY_LOW_ELSE_BRIGHT,  // + cloudy or low light, else - at midday when sunny in slot 0
};

// Lighting slots (bit masks) that add and take off, the weather term and the seasons that add and
// take off.
struct ConditionTerms {
  // Bits are indexed by the lake's lightingSlot. Each matching bit adds or takes off 25.
  uint32_t lightPlus, lightMinus;
  WeatherTerm weather;
  // Bits are indexed by the lake's season, also worth 25 each.
  uint32_t seasonPlus, seasonMinus;
};
// Single-bit mask used to build the season and lighting sets.
constexpr uint32_t OneBit(int a) { return 1u << a; }
// Indexed by species. Entry 1 in lighting slot 3 and season 0 scores -25 for the light and +25 for
// the season, plus its weather term.
constexpr ConditionTerms kConditions[33] = {
    {OneBit(1) | OneBit(2), 0, W_CLOUDY_OR_LOW, 0, 0},  // 0: its season terms are its own
    {OneBit(0) | OneBit(1), OneBit(3) | OneBit(4), W_CLOUDY_OR_LOW, OneBit(0) | OneBit(2), 0},
    {OneBit(1), OneBit(3) | OneBit(4), W_LOW, OneBit(0), OneBit(1)},
    {OneBit(0) | OneBit(1), OneBit(3) | OneBit(4), W_CLOUDY_OR_LOW, OneBit(0) | OneBit(2), 0},
    {OneBit(1) | OneBit(2), OneBit(4), W_CLOUDY, OneBit(1), 0},
    {OneBit(1) | OneBit(2), OneBit(4), W_CLOUDY_OR_LOW, OneBit(1), 0},
    {OneBit(1) | OneBit(2), OneBit(4), W_CLOUDY_OR_LOW, OneBit(0), OneBit(3)},
    {OneBit(0) | OneBit(1), OneBit(4), W_CLOUDY_OR_LOW, OneBit(2), OneBit(3)},
    {OneBit(2) | OneBit(3), OneBit(4), W_CLOUDY_OR_LOW, OneBit(0), OneBit(3)},
    {OneBit(2), OneBit(4), W_CLOUDY_OR_LOW, OneBit(0) | OneBit(1), OneBit(3)},
    {OneBit(0) | OneBit(1), OneBit(3) | OneBit(4), W_LOW, OneBit(0) | OneBit(1), 0},
    {OneBit(2) | OneBit(3), 0, W_CLOUDY, OneBit(0) | OneBit(1), 0},
    {OneBit(1) | OneBit(2) | OneBit(4), 0, W_CLOUDY_OR_LOW, OneBit(1), 0},
    {OneBit(3) | OneBit(4), OneBit(0), W_LOW, OneBit(2), OneBit(1)},
    {OneBit(4), OneBit(0) | OneBit(1), W_CLOUDY_OR_LOW, OneBit(1) | OneBit(2), OneBit(3)},
    {OneBit(2) | OneBit(3), OneBit(4), W_CLOUDY_OR_LOW, OneBit(0) | OneBit(2), OneBit(3)},
    {OneBit(1), OneBit(4), W_CLOUDY_OR_LOW, OneBit(0), OneBit(3)},
    {OneBit(1) | OneBit(2), OneBit(4), W_CLOUDY_OR_LOW, OneBit(0), OneBit(3)},
    {OneBit(2) | OneBit(3), OneBit(4), W_LOW_ELSE_MIDDAY, OneBit(2), OneBit(1) | OneBit(3)},
    {OneBit(2) | OneBit(3), 0, W_CLOUDY_OR_LOW, OneBit(1), 0},
    {OneBit(0) | OneBit(1), OneBit(3) | OneBit(4), W_CLOUDY_OR_LOW, 0, 0},  // 20: season 2 is a depth term
    {OneBit(3) | OneBit(4), OneBit(0), W_CLOUDY_NOT_SUNNY, OneBit(0), OneBit(3)},
    {OneBit(0) | OneBit(1), OneBit(3) | OneBit(4), W_CLOUDY_OR_LOW, OneBit(2), 0},
    {OneBit(0), OneBit(3) | OneBit(4), W_SUNNY_OR_CLOUDY, OneBit(0) | OneBit(2), OneBit(1) | OneBit(3)},
    {OneBit(0) | OneBit(1), OneBit(3) | OneBit(4), W_CLOUDY_OR_LOW, OneBit(2), OneBit(3)},
    {OneBit(1) | OneBit(2), OneBit(4), W_CLOUDY_OR_LOW, OneBit(1), 0},
    {OneBit(1) | OneBit(2), OneBit(4), W_CLOUDY_OR_LOW, OneBit(0), 0},
    {OneBit(2) | OneBit(3), OneBit(0), W_CLOUDY_OR_LOW, OneBit(2), 0},
    {OneBit(1) | OneBit(2), OneBit(4), W_LOW_ELSE_BRIGHT, OneBit(2), 0},
    {OneBit(0) | OneBit(1), OneBit(4), W_CLOUDY_LOW_ELSE_BRIGHT, OneBit(0) | OneBit(2), 0},
    {OneBit(0) | OneBit(1), OneBit(4), W_CLOUDY_LOW_ELSE_BRIGHT, OneBit(0) | OneBit(2), 0},
    {OneBit(0), OneBit(4), W_CLOUDY_LOW_ELSE_BRIGHT, OneBit(0), 0},
    {OneBit(2) | OneBit(3), OneBit(4), W_CLOUDY_OR_LOW, OneBit(0) | OneBit(1), OneBit(3)},
};

// A depth term: the water under the boat above `above` ft and at most `upTo` ft, the temperature
// within [tLo, tHi], in one of the seasons, under the weather or light asked. The first term of a
// species that holds adds its delta (one term at most).
enum DepthWhen : int32_t { D_ANY, D_SUNNY, D_NOT_SUNNY, D_LOW_LIGHT, D_NOT_LOW_LIGHT };
struct DepthTerm {
  // The range is open at `above` and closed at `upTo`, so an above of -1 lets water of 0 ft count.
  float above, upTo;  // ft
  int32_t tLo, tHi;
  uint32_t seasons;
  // Weather 0 counts as sunny. Low light means the dawn or dusk hours.
  DepthWhen when;
  // Added as is. It is 25 unless a term passes -25.
  int32_t delta;
};
// Bits 0..3, so every season from 0 to 3 passes.
constexpr uint32_t kAllSeasons = 0xF;
// An upper bound no real depth reaches, for terms with no floor.
constexpr float kDeep = 1e9f;
struct DepthTerms {
  DepthTerm terms[6];
  // Only the first `count` entries are read; the rest stay zero.
  int32_t count;
};
// The defaults give any temperature, all seasons, any weather and +25, so Term(10, 25) means just
// "over 10 ft and up to 25 ft".
constexpr DepthTerm Term(float above, float upTo, int32_t tLo = -999, int32_t tHi = 999, uint32_t seasons = kAllSeasons,
                         DepthWhen when = D_ANY, int32_t delta = 25) {
  return {above, upTo, tLo, tHi, seasons, when, delta};
}
// Indexed by species, and order matters because the first term that holds wins. Largemouth over 12
// ft at 72 degrees on a sunny day fails its first term (it needs not sunny), then takes the second
// (over 10 ft, sunny) for +25.
const DepthTerms kDepth[33] = {
    // 0 Largemouth Bass
    {{Term(5, kDeep, 68, 78, OneBit(0) | OneBit(1), D_NOT_SUNNY), Term(10, kDeep, 68, 78, kAllSeasons, D_SUNNY),
      Term(20, kDeep, 55, 68, OneBit(0) | OneBit(1), D_SUNNY), Term(30, kDeep, 78, 999), Term(15, 60, -999, 55),
      Term(15, 20, 86, 999)},
     6},
    // 1 Smallmouth Bass: rocky drops, deeper in the heat; not on the flats.
    {{Term(10, kDeep, 60, 70), Term(20, kDeep, 76, 999), Term(-1, 5, -999, 999, kAllSeasons, D_ANY, -25)}, 3},
    // 2 White Bass: the condition value's rule is its own (below); deep in summer.
    {{Term(20, kDeep, -999, 999, OneBit(1))}, 1},
    // 3 Rainbow Trout: cool deep water in warm weather; never the shallows.
    {{Term(20, kDeep, 61, 999), Term(-1, 10, -999, 999, kAllSeasons, D_ANY, -25)}, 2},
    // 4 Northern Pike: weed edges in cool water, deeper in warm.
    {{Term(5, 20, -999, 64), Term(20, kDeep, 70, 999)}, 2},
    // 5 Chain Pickerel: shallow weeds.
    {{Term(-1, 10), Term(20, kDeep, -999, 999, kAllSeasons, D_ANY, -25)}, 2},
    // 6 White Crappie, 7 Black Crappie: mid-depth brush.
    {{Term(10, 25)}, 1},
    {{Term(10, 25), Term(-1, 5, -999, 999, OneBit(0))}, 2},
    // 8 Hybrid Striper: open deep water.
    {{Term(20, kDeep, 76, 999), Term(30, kDeep)}, 2},
    // 9 Channel Catfish, 10 Blue Catfish
    {{Term(10, kDeep)}, 1},
    {{Term(25, kDeep)}, 1},
    // 11 Bluegill, 12 Green Sunfish, 13 Redeared Sunfish
    {{Term(-1, 10), Term(25, kDeep, -999, 999, kAllSeasons, D_ANY, -25)}, 2},
    {{Term(-1, 5), Term(15, kDeep, -999, 999, kAllSeasons, D_ANY, -25)}, 2},
    {{Term(5, 15)}, 1},
    // 14 Flathead Catfish
    {{Term(15, kDeep)}, 1},
    // 15 Pumpkinseed
    {{Term(-1, 10), Term(20, kDeep, -999, 999, kAllSeasons, D_ANY, -25)}, 2},
    // 16 Striped Bass
    {{Term(30, kDeep, 71, 999), Term(15, kDeep)}, 2},
    // 17 Walleye: deep by day, shallow in low light.
    {{Term(15, kDeep, -999, 999, kAllSeasons, D_NOT_LOW_LIGHT), Term(-1, 10, -999, 999, kAllSeasons, D_LOW_LIGHT)}, 2},
    // 18 Redbreast Sunfish, 19 White Catfish
    {{Term(-1, 5)}, 1},
    {{Term(10, kDeep)}, 1},
    // 20 Yellow Perch: deeper in autumn (its season term), mid-depth otherwise.
    {{Term(15, kDeep, -999, 999, OneBit(2)), Term(5, 20)}, 2},
    // 21 White Perch
    {{Term(10, 25)}, 1},
    // 22 Spotted Bass
    {{Term(15, kDeep, 71, 999), Term(25, kDeep)}, 2},
    // 23 Rock Bass
    {{Term(-1, 10)}, 1},
    // 24 Sauger
    {{Term(20, kDeep), Term(-1, 5, -999, 999, kAllSeasons, D_ANY, -25)}, 2},
    // 25 Muskellunge: no depth terms.
    {{}, 0},
    // 26 Tiger Muskie
    {{Term(5, 20)}, 1},
    // 27 Brown Bullhead
    {{Term(-1, 15)}, 1},
    // 28 Brown Trout, 29 Atlantic Salmon
    {{Term(25, kDeep, 66, 999), Term(15, kDeep)}, 2},
    {{Term(30, kDeep, 56, 999), Term(15, kDeep)}, 2},
    // 30 Lake Trout: the deepest water, never the shallows.
    {{Term(50, kDeep), Term(-1, 20, -999, 999, kAllSeasons, D_ANY, -25)}, 2},
    // 31 Lake Whitefish, 32 Sacramento Perch
    {{Term(30, kDeep)}, 1},
    {{Term(-1, 15)}, 1},
};

// Checks in turn depth in feet, temperature, season bit and the weather or light condition; all
// must pass.
bool Holds(const DepthTerm& t, const Day& d) {
  const float feet = d.depth / kPlaceFoot;
  if (!(feet > t.above && feet <= t.upTo)) return false;
  if (!InRange(d.temperature, t.tLo, t.tHi) || !HasBit(t.seasons, d.season)) return false;
  switch (t.when) {
    case D_SUNNY: return d.weather == 0;
    case D_NOT_SUNNY: return d.weather != 0;
    case D_LOW_LIGHT: return d.lowLight;
    case D_NOT_LOW_LIGHT: return !d.lowLight;
    default: return true;
  }
}

// Weather 1 is cloudy and 0 is sunny; other values are neither. Bright needs midday, sun and
// lighting slot 0 together.
int32_t WeatherScore(WeatherTerm term, const Day& d) {
  const bool cloudy = d.weather == 1, sunny = d.weather == 0;
  const bool bright = d.midday && sunny && d.lighting == 0;
  switch (term) {
    case W_CLOUDY_OR_LOW: return cloudy || d.lowLight ? 25 : 0;
    case W_LOW: return d.lowLight ? 25 : 0;
    case W_CLOUDY: return cloudy ? 25 : 0;
    case W_LOW_ELSE_MIDDAY: return d.lowLight ? 25 : d.midday ? -25 : 0;
    case W_CLOUDY_NOT_SUNNY: return cloudy ? 25 : sunny ? -25 : 0;
    case W_SUNNY_OR_CLOUDY: return sunny || cloudy ? 25 : 0;
    case W_LOW_ELSE_BRIGHT: return d.lowLight ? 25 : bright ? -25 : 0;
    case W_CLOUDY_LOW_ELSE_BRIGHT: return cloudy || d.lowLight ? 25 : bright ? -25 : 0;
  }
  // Reached only for a value outside the enum.
  return 0;
}

// The lure and colour a fish takes at once, drawn anew each time it is placed (its reset clears them).
void DrawFavouriteLure(Fish& fish) { PickRandomLure(&fish.favouriteLure, &fish.favouriteColour); }

}  // namespace

// ---- Scores ----------------------------------------------------------------------------------

int32_t ScoreTemperature(int32_t species, int32_t temperature) {
  // The tables hold 33 entries, so any other species scores 0.
  if (species < 0 || species > 32) return 0;
  const TemperatureTerm& t = kTemperature[species];
  int32_t score = 0;
  if (InRange(temperature, t.lo, t.hi)) score += 25;
  // Both lines can apply. Most entries keep [lo, hi] inside the limits, so in practice a
  // temperature gets either the plus, the minus or neither.
  if (temperature < t.cold || temperature > t.hot) score -= 25;
  return score;
}

int32_t ScoreDepthTerm(int32_t species, float depthUnderBoat) {
  if (species < 0 || species > 32) return 0;
  // The flags are passed as false because depth terms never read them. The lake is read again on
  // each call.
  const Day d = TakeDay(depthUnderBoat, false, false);
  const DepthTerms& terms = kDepth[species];
  // For species 5 over 25 ft, the first term (up to 10 ft) fails and the second (over 20 ft)
  // returns -25.
  for (int32_t i = 0; i < terms.count; ++i) {
    if (Holds(terms.terms[i], d)) return terms.terms[i].delta;
  }
  return 0;
}

// The sum can be negative. ScoreSpecies counts a negative total as zero.
int32_t ScoreSpeciesTerms(int32_t species, float depthUnderBoat, bool flaggedNear, bool plainNear) {
  if (species < 0 || species > 32) return 0;
  const Day d = TakeDay(depthUnderBoat, flaggedNear, plainNear);
  int32_t score = ScoreTemperature(species, d.temperature);
  const ConditionTerms& c = kConditions[species];
  if (HasBit(c.lightPlus, d.lighting)) score += 25;
  if (HasBit(c.lightMinus, d.lighting)) score -= 25;
  score += WeatherScore(c.weather, d);
  if (HasBit(c.seasonPlus, d.season)) score += 25;
  if (HasBit(c.seasonMinus, d.season)) score -= 25;
  // Species 0 gains 25 for a flagged place near in seasons 0 and 1, or a plain one in seasons 2
  // and 3, and 25 more in seasons 0 and 2. So season 0 with a flagged place near adds 50.
  if (species == 0) {
    if (((d.season == 0 || d.season == 1) && d.flagged) || ((d.season == 2 || d.season == 3) && d.plain)) score += 25;
    if (d.season == 0 || d.season == 2) score += 25;
  } else if (species == 1 && d.plain) {
    score += 25;
  } else if (species == 2) {
    // The condition value is the lake's wind: a windy day drives the bait onto the shallows.
    if ((d.depth <= 5.0f * kPlaceFoot && d.condition > 15.0f) || d.lowLight) score += 25;
  }
  // The depth term comes last. It rebuilds the Day from the same lake, so both halves see the same
  // conditions.
  return score + ScoreDepthTerm(species, depthUnderBoat);
}

// Reads flaggedPlaces and plainPlaces, so CollectPlaces must run first, as SpawnDespawn does. A
// row whose preference cannot be met gets weight 0, which keeps DrawRows from picking it.
// Preference 1 needs a flagged place, 2 a plain one, and 3 either. Otherwise the score is added,
// never subtracted, so scoring can only raise a weight.
void FishPopulation::ScoreSpecies() {
  const float depth = FishLake.WaterDepth(PlaceBoat());
  const bool flagged = flaggedPlaces > 0, plain = plainPlaces > 0;
  for (int32_t i = 0; i < POPULATION_ROWS; ++i) {
    // Rows with no base share stay out however well they would score.
    if (rowWeight[i] <= 0) continue;
    const int32_t species = rows[i].SubType;
    const SpeciesInfo* info = GetSpecies(species);
    const int32_t preference = info != nullptr ? info->structurePreference : 0;
    if ((preference == 3 && !flagged && !plain) || (preference == 1 && !flagged) || (preference == 2 && !plain)) {
      rowWeight[i] = 0;
      continue;
    }
    rowWeight[i] += std::max(ScoreSpeciesTerms(species, depth, flagged, plain), 0);
  }
}

// Scales a base count by how much scoring raised the total weight. For example, with a0 = 0 the
// base is 40; with s0 = 100 and s1 = 150 that gives 60, then a random amount is added. The result
// is kept between 30 and 100 at a0 = 0 (floor 10 + 0.2·100, cap 50 + 0.5·100).
int32_t FishPopulation::CountFishToPlace() {
  int64_t s0 = 0;
  for (int32_t i = 0; i < POPULATION_ROWS; ++i) {
    // Clamping keeps each weight non-negative and bounded, so the sums here and in DrawRows fit in
    // int64.
    rowWeight[i] = std::clamp(rows[i].Pct, 0, kMostWeight);
    s0 += rowWeight[i];
  }
  // Avoids dividing by zero. In that case s1 is also 0, because ScoreSpecies skips zero rows, so
  // only the random part and the floor decide n.
  if (s0 == 0) s0 = 1;
  ScoreSpecies();
  int64_t s1 = 0;
  for (int32_t w : rowWeight) s1 += w;
  const float a0 = PlaceAssistance(0);
  const int64_t base = static_cast<int64_t>(40.0f - 0.2f * a0);
  int64_t n = base * s1 / s0;
  // Rounds the quotient. With base 40, s1 = 13 and s0 = 12, 520 / 12 is 43 remainder 4; 4 is not
  // above 6, so n stays 43.
  if ((base * s1) % s0 > s0 / 2) n += 1;
  n += random.Random(20);
  n = std::min<int64_t>(n, static_cast<int64_t>(50.0f + 0.5f * (100.0f - a0)));
  n = std::max<int64_t>(n, static_cast<int64_t>(10.0f + 0.2f * (100.0f - a0)));
  return static_cast<int32_t>(n);
}

// Draws n rows with replacement, each chance in proportion to its weight. counts holds how many
// times each row was drawn. order lists the rows in the order they were first drawn, followed by
// kNoRow, which is why it has one slot more than the rows. A zero total leaves every count at 0
// and the order empty.
void FishPopulation::DrawRows(int32_t n, int32_t counts[POPULATION_ROWS], int32_t order[POPULATION_ROWS + 1]) {
  int32_t got = 0;
  for (int32_t i = 0; i < POPULATION_ROWS; ++i) counts[i] = 0;
  order[0] = kNoRow;
  int64_t total = 0;
  for (int32_t w : rowWeight) total += std::max(w, 0);
  if (total <= 0) return;
  for (int32_t k = 0; k < n; ++k) {
    // The bound is capped at 32 bits. The row chosen is the first whose running sum exceeds r, so
    // with weights 10, 0, 30 and r = 15, row 2 is drawn. A zero-weight row never raises the sum
    // and is never chosen.
    const int64_t r = random.Random(static_cast<uint32_t>(std::min<int64_t>(total, 0xFFFFFFFF)));
    int64_t sum = 0;
    for (int32_t i = 0; i < POPULATION_ROWS; ++i) {
      sum += std::max(rowWeight[i], 0);
      if (sum > r) {
        if (counts[i]++ == 0) order[got++] = i;
        break;
      }
    }
  }
  order[got] = kNoRow;
}

// ---- Places ----------------------------------------------------------------------------------

namespace {

// Context handed through the void pointer to VisitPlace. atCentre is true when the boat sits on
// the population's centre.
struct PlaceWalk {
  FishPopulation* population;
  Point3F boat;
  bool atCentre;
};

// Skips structures flagged OBJECT_NO_WALKS, those in water shallower than POPULATION_SHALLOW, and
// those beyond reach of the boat. Bit 1 of the flags sorts each remaining place into flagged or
// plain. The counts are taken before the centre check, so they also include places only counted,
// not added.
bool VisitPlace(AttractionStructure* structure, void* data) {
  auto* walk = static_cast<PlaceWalk*>(data);
  FishPopulation& p = *walk->population;
  if (structure->GetFlags() & OBJECT_NO_WALKS) return true;
  Point3F c{};
  structure->GetCenter(&c);
  if (FishLake.WaterDepth(c) < POPULATION_SHALLOW) return true;
  if (PlaceFlatDistance(c, walk->boat) > POPULATION_REACH) return true;
  if (structure->GetFlags() & 1) {
    ++p.flaggedPlaces;
  } else {
    ++p.plainPlaces;
  }
  // Once the boat has moved off the centre, places still within reach of the centre are counted
  // but not appended.
  if (!walk->atCentre && PlaceFlatDistance(c, p.centre) < POPULATION_REACH) return true;
  // Starts each new place empty and open to any family, with its point at the structure's
  // position.
  FishTarget place;
  FillFishTarget(place, structure);
  place.point = place.position;
  place.fishCount = 0;
  place.family = POPULATION_ANY_FAMILY;
  p.places.Append(place);
  return true;
}

// Preference 1 takes only flagged places, 2 only plain ones, and any other value takes both.
bool Fits(int32_t preference, uint32_t flags) {
  if (preference == 1) return (flags & 1) != 0;
  if (preference == 2) return (flags & 1) == 0;
  return true;
}

}  // namespace

// Clears the list and counts first, because VisitPlace only appends and increments. Each axis of
// the boat-to-centre offset must be under 1e-12 squared for atCentre.
void FishPopulation::CollectPlaces() {
  places.Clear();
  flaggedPlaces = plainPlaces = 0;
  const Point3F boat = PlaceBoat();
  const float dx = boat.x - centre.x, dy = boat.y - centre.y, dz = boat.z - centre.z;
  PlaceWalk walk{this, boat, dx * dx < 1e-12f && dy * dy < 1e-12f && dz * dz < 1e-12f};
  ForAllAttractionStructures(VisitPlace, &walk);
}

// Runs places, then count, then draw, in that order, because the count's scoring reads the place
// counts. toPlace is kept on the object. When kept is nonzero only the difference is placed, and
// nothing happens if it is not positive.
void FishPopulation::SpawnDespawn(int32_t kept) {
  CollectPlaces();
  toPlace = CountFishToPlace();
  const int32_t n = kept == 0 ? toPlace : toPlace - kept;
  if (n <= 0) return;
  int32_t counts[POPULATION_ROWS];
  int32_t order[POPULATION_ROWS + 1];
  DrawRows(n, counts, order);

  const int32_t placeCount = places.count;
  // Place indices are visited in a shuffled order, so each row starts its search at random places.
  TBArray<int32_t> shuffled(0, 100);
  for (int32_t i = 0; i < placeCount; ++i) shuffled.Append(i);
  // The modulo keeps each swap index inside the list.
  for (int32_t i = 0; i < placeCount; ++i) std::swap(shuffled[i], shuffled[static_cast<int32_t>(TBSharedRandom.Random(placeCount)) % placeCount]);

  Tournament* tournament = Screens.tournament != nullptr ? *Screens.tournament : nullptr;
  const float a0 = PlaceAssistance(0), a4 = PlaceAssistance(4);
  const float reference = GetReferenceDepth();
  for (int32_t o = 0; o < POPULATION_ROWS && order[o] != kNoRow; ++o) {
    const int32_t row = order[o];
    const int32_t species = rows[row].SubType;
    const int32_t family = GetSpeciesFamily(species);
    int32_t c = counts[row];
    if (tournament != nullptr && Screens.TournamentGetSpecies != nullptr) {
      // In a tournament, rows of the family the tournament asks for are doubled and others halved.
      // A count of 3 becomes 6 or 1.
      c = Screens.TournamentGetSpecies(tournament) == family ? c * 2 : c / 2;
    }
    if (c <= 0) continue;
    const SpeciesInfo* info = GetSpecies(species);
    const int32_t preference = info != nullptr ? info->structurePreference : 0;
    // Preference 0 puts the whole count in open water ahead of the boat (place index -1).
    if (preference == 0) {
      UpdateFishActivity(c, row, -1);
      continue;
    }
    for (int32_t s = 0; s < placeCount && c > 0; ++s) {
      const int32_t index = shuffled[s];
      FishTarget& place = places[index];
      // The cap on fish per place shrinks as a4 rises. At a4 = 0, a place already holding more
      // than 5 is passed over.
      if (static_cast<float>(place.fishCount) > 5.0f - 0.030303031f * a4) continue;
      // A place holds one family once any fish are put there.
      if (place.family != POPULATION_ANY_FAMILY && place.family != family) continue;
      if (!Fits(preference, place.flags)) continue;
      // A place is passed over when another place within 20 ft already holds a different family.
      bool crowded = false;
      for (int32_t j = 0; j < placeCount && !crowded; ++j) {
        const FishTarget& other = places[j];
        crowded = j != index && other.family != POPULATION_ANY_FAMILY && other.family != family &&
                  PlaceFlatDistance(other.position, place.position) < 20.0f * kPlaceFoot;
      }
      if (crowded) continue;
      // Room is 5 minus floor(a0 / 25) minus the fish already there, at least 0 and at most c.
      // With a0 = 30, one fish present and c = 10, the result is 3.
      int32_t take = std::min(std::max(5 - static_cast<int32_t>(a0 / 25.0f) - place.fishCount, 0), c);
      // Places more than 20 ft deeper than the reference get fewer fish at high a0. At a0 = 50 the
      // divisor is 4 - 2 = 2, so 3 becomes 1. At a0 = 38 the divisor is 1, which changes nothing.
      if (a0 >= 38.0f && FishLake.WaterDepth(place.position) - reference > 20.0f * kPlaceFoot) {
        const int32_t divisor = static_cast<int32_t>(2.0f * a0 / 25.0f) - 2;
        if (divisor > 0) take /= divisor;
      }
      if (take <= 0) continue;
      int32_t placed = take;
      // UpdateFishActivity writes back how many fish it really placed, so c and fishCount track
      // fish actually out. Any count still left when the places run out is not placed.
      UpdateFishActivity(placed, row, index);
      c -= placed;
      places[index].fishCount += placed;
      places[index].family = family;
    }
  }
}

// ---- One fish --------------------------------------------------------------------------------

void FishPopulation::UpdateFishActivity(int32_t& count, int32_t row, int32_t placeIndex) {
  // A row or place index past the end places nothing and reports 0.
  if (row >= POPULATION_ROWS || placeIndex >= places.count) {
    count = 0;
    return;
  }
  // A negative row means bait fish, which take kBaitWeight instead of a drawn weight.
  const int32_t species = row < 0 ? SPECIES_BAIT_FISH : rows[row].SubType;
  const int32_t family = GetSpeciesFamily(species);
  const Lake* lake = TheLake;
  // Lighting is clamped to 0..4 and weather to 0..2 before they lower the spread share below.
  const int32_t lighting = std::clamp(lake != nullptr ? lake->lightingSlot : 0, 0, 4);
  const int32_t weather = std::clamp(lake != nullptr ? lake->weather : 0, 0, 2);
  const float level = FishLake.WaterLevel();
  const Point3F boat = PlaceBoat();
  int32_t placed = 0;
  // count is used up as the loop counter and then reset to the number placed.
  for (; count > 0; --count) {
    FishWeightDraw draw{kBaitWeight, 0};
    if (row >= 0) draw = DrawWeight(row);
    // When no idle fish is found, that fish is skipped and not counted.
    Fish* f = FindIdleFish(species, draw.weight);
    if (f == nullptr) continue;
    f->species = species;
    f->textureFamily = family;
    f->state = FISH_IDLE;
    f->nextState = -1;
    f->mode = FISH_MODE_NONE;
    const float heading = 180.0f - 360.0f * static_cast<float>(random.NextFloat());
    // Only the heading is random; the other two angles are zero.
    f->current = f->wanted = {0.0f, heading, 0.0f};
    f->weight = draw.weight;
    // The weight must be set before SetFishSize, which reads f.weight.
    SetFishSize(*f, draw.band);
    f->InitStamina();
    DrawFavouriteLure(*f);

    // Darker slots and worse weather shrink the share. With slot 0, weather 0 and a roll of 7, a =
    // 21 and share = 1. With slot 4, weather 2 and a roll of 0, a = 0, so range collapses to 1 ft
    // before the additions.
    const int32_t a = static_cast<int32_t>(random.Random(8)) + 14 - 3 * lighting - weather;
    const float share = static_cast<float>(a) / 21.0f;
    const float a3 = PlaceAssistance(3);
    const float base = a3 == 100.0f ? 4.0f : 7.0f;
    const int32_t spread = species == SPECIES_MUSKELLUNGE || species == SPECIES_TIGER_MUSKIE ? 15 : 5;
    const float r = static_cast<float>(random.Random(spread));
    // With r = 2, base 7 and share 1 the range is 10 ft. Then a3 = 0 adds 15 ft, family 3 halves
    // the total, and biggerFish multiplies it by 1.25.
    float range = ((r + base) * share + 1.0f) * kPlaceFoot;
    if (a3 < 30.0f) range += (15.0f - 0.2f * a3) * kPlaceFoot;
    if (family == 3) range *= 0.5f;
    if (biggerFish) range *= 1.25f;
    f->attractionRadius = f->baseAttractionRadius = range;

    bool spot = false;
    // Each attempt picks a spot and ends with an obstacle check. The first clear spot ends the
    // loop.
    for (int32_t attempt = 0; attempt < POPULATION_PLACE_ATTEMPTS && !spot; ++attempt) {
      if (placeIndex < 0) {
        // m is the boat's offset from the centre. When the boat has moved, fish go ahead of it
        // within 90 degrees of that heading: at the sides they land at full reach, and nearer
        // straight ahead they can land closer. A boat still on the centre spreads fish in any
        // direction, at any distance up to the reach.
        const Point3F m{boat.x - centre.x, boat.y - centre.y, boat.z - centre.z};
        float toward, distance;
        if (m.x * m.x >= 1e-12f || m.y * m.y >= 1e-12f || m.z * m.z >= 1e-12f) {
          const float dev = 90.0f - 180.0f * static_cast<float>(random.NextFloat());
          toward = HeadingOf(m.x, m.z) + dev;
          distance = POPULATION_REACH - (90.0f - std::fabs(dev)) * static_cast<float>(random.NextFloat()) * 0.13550135f;
        } else {
          toward = 360.0f * static_cast<float>(random.NextFloat());
          distance = POPULATION_REACH * static_cast<float>(random.NextFloat());
        }
        // Converts degrees to radians. Sine goes to x and cosine to z, so heading 0 points along
        // +z.
        const float rad = toward / fishmath::kDegrees;
        Point3F p{boat.x + distance * std::sin(rad), level, boat.z + distance * std::cos(rad)};
        const float water = FishLake.WaterDepth(p);
        // The negated comparison also rejects a NaN depth.
        if (!(water >= POPULATION_SHALLOW)) continue;
        p.y = level - f->ChooseDepth(water);
        // The fish is first kept below the surface and then above the terrain. The terrain check
        // runs last, so it wins when both cannot hold.
        if (p.y + f->halfHeight > level) p.y -= p.y + f->halfHeight - level;
        const float ground = FishLake.TerrainHeight(p.x, p.z);
        if (p.y - f->halfHeight < ground) p.y += ground - (p.y - f->halfHeight);
        f->position = f->startPosition = p;
        f->target = FishTarget{};
        f->target.point = p;  // a free fish's own spot: where it returns to
      } else {
        // has is 1 only when the place has a structure. PickTarget chooses the point using the
        // same share.
        f->target = places[placeIndex];
        f->target.has = places[placeIndex].structure != nullptr ? 1 : 0;
        f->PickTarget(share);
        // The chosen point is written back, so the place keeps the last point picked.
        places[placeIndex].point = f->target.point;
        f->position = f->startPosition = f->target.point;
        if (!(FishLake.WaterDepth(f->position) >= POPULATION_SHALLOW)) continue;
      }
      // Depth is measured down from the water level, before the node is applied and the spot
      // checked for obstacles.
      f->depth = level - f->position.y;
      f->ApplyNode();
      spot = f->FindObstacle() == nullptr;
    }
    // A fish with no clear spot after every attempt is switched off and not counted.
    if (!spot) {
      f->active = 0;
      continue;
    }
    ++placed;
  }
  count = placed;
}

// Returns a weight and a band: 0 below the average T, 1 between T and the big catch B, and 2 in
// the tail up to the record M. The low band's density rises linearly from m to T. The middle is a
// trapezoid from hMid at T to hTail at B. The tail is a triangle falling from hTail at B to 0 at
// M. The three chances always add to 1.
FishWeightDraw FishPopulation::DrawWeight(int32_t row) {
  const int32_t species = row >= 0 && row < POPULATION_ROWS ? rows[row].SubType : SPECIES_BAIT_FISH;
  const SpeciesInfo* info = GetSpecies(species);
  const float m = info != nullptr ? info->minimumWeight : 0.0f;
  // A non-finite or non-positive stat counts as 0, and a larger one is capped at kHeaviest.
  const auto sane = [](float v) { return std::isfinite(v) && v > 0.0f ? std::min(v, kHeaviest) : 0.0f; };
  const FishStat& s = rows[std::clamp(row, 0, POPULATION_ROWS - 1)];
  float M = sane(s.RecordSize), B = sane(s.BigCatch), T = sane(s.AvgCatch);
  // Forces m ≤ T < B < M. With m = 0.5 and all stats 0, T becomes 1.0, B 1.5 and M 2.25.
  if (T < m) T = 2.0f * m;
  if (T <= 0.0f) T = 1.0f;  // a species of minimum 0 with no average: 1 lb
  if (B <= T) B = 1.5f * T;
  if (M <= B) M = 1.5f * B;
  float pLow = 0.2f, pTail = 0.3f, pMid = 0.5f;
  if (biggerFish) {
    pLow = 0.15f;
    pTail = 0.35f;
  }
  // a is the middle width, b the tail width. When k exceeds 0.5 / pTail, hMid would go negative,
  // so weight moves from the tail to the middle until pMid / pTail = k, which sets hMid to exactly
  // 0.
  const float a = B - T, b = M - B, k = a / b;
  if (k > 0.5f / pTail) {
    const float shift = (k * pTail - 0.5f) / (k + 1.0f);
    pTail -= shift;
    pMid = shift + 0.5f;
  }
  // Example with T = 1, B = 1.5 and M = 2.25: a = 0.5 and b = 0.75, so there is no shift, hTail =
  // 0.8 and hMid = 1.2.
  const float hTail = 2.0f * pTail / b;
  const float hMid = 2.0f * pMid / a - hTail;
  const float u = static_cast<float>(random.NextFloat());
  FishWeightDraw d{};
  if (u < pLow) {
    // Inverse of the rising ramp. With u = 0.05 and pLow = 0.2, sqrt(0.25) = 0.5 puts the weight
    // halfway from m to T.
    d = {m + (T - m) * std::sqrt(u / pLow), 0};
  } else if (u >= pMid + pLow) {
    // Inverse of the falling triangle, measured back from M.
    d = {M - std::sqrt(std::max(0.0f, (b - (2.0f / hTail) * (u - pMid - pLow)) * b)), 2};
  } else {
    // Solves the trapezoid's quadratic cumulative area for w. When its two heights nearly match,
    // the density is flat and the inverse is linear.
    const float g = hMid - hTail;
    float w;
    if (std::fabs(g) >= 0.0001f) {
      w = T + (hMid * a - std::sqrt(std::max(0.0f, (hMid * a) * (hMid * a) - 2.0f * (u - pLow) * a * g))) / g;
    } else {
      w = T + (u - pLow) / hTail;
    }
    d = {w, 1};
  }
  // A NaN result falls back to T, and every result is clamped to [m, M].
  if (!std::isfinite(d.weight)) d.weight = T;
  d.weight = std::clamp(d.weight, m, M);
  return d;
}

void FishPopulation::SetFishSize(Fish& f, int32_t band) {
  // The big largemouth borrows the largemouth's length factor.
  const int32_t sized = f.species == SPECIES_BIG_LARGEMOUTH ? SPECIES_LARGEMOUTH_BASS : f.species;
  const SpeciesInfo* info = GetSpecies(sized);
  const float factor = info != nullptr && info->lengthFactor > 0.0f ? info->lengthFactor : 0.00104774f;
  // Treats weight as factor times length cubed in inches, then converts to feet. With the fallback
  // factor, 1 lb gives about 9.8 in, or 0.82 ft.
  float feet = std::cbrt(std::max(f.weight, 0.0f) / factor) / 12.0f;
  // Capped at 5 ft. Every species except bait fish is at least 0.5 ft.
  feet = std::min(feet, 5.0f);
  if (f.species != SPECIES_BAIT_FISH) feet = std::max(feet, 0.5f);
  const float length = feet * kPlaceFoot;
  float width = length * 0.2f, height = length * 0.25f;  // a model without a box
  Shape* shape = f.shape;
  // The model's extent is box[2] - box[5]. The scale asked for is the wanted length over that
  // extent, and the low-detail model gets the same scale.
  const float extent = shape != nullptr ? shape->box[2] - shape->box[5] : 0.0f;
  if (shape != nullptr && extent > 0.0f) {
    const float s = length / extent;
    const SpeciesScale scale = GetSpeciesScale(f.modelSpecies, band, s);
    shape->scale = {scale.x, scale.y, scale.z};
    shape->pending |= NODE_SCALE_PENDING;
    if (f.lowDetail != nullptr && f.lowDetail->shape != nullptr) {
      f.lowDetail->shape->scale = shape->scale;
      f.lowDetail->shape->pending |= NODE_SCALE_PENDING;
    }
    // When the model has a box, width and height come from that box after scaling.
    width = (shape->box[0] - shape->box[3]) * scale.x;
    height = (shape->box[1] - shape->box[4]) * scale.y;
  }
  f.SetFightBody(length, width, height, f.weight);
  // Offsets get a random sign, with magnitude (NextFloat + 1) tenths of the width or height. The
  // third offset is half the length.
  const float sx = random.Random(2) != 0 ? -1.0f : 1.0f;
  f.wobble[0] = sx * (static_cast<float>(random.NextFloat()) + 1.0f) * 0.1f * width;
  const float sy = random.Random(2) != 0 ? -1.0f : 1.0f;
  f.wobble[1] = sy * (static_cast<float>(random.NextFloat()) + 1.0f) * 0.1f * height;
  f.wobble[2] = length * 0.5f;
}
