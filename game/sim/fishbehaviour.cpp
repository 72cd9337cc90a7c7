// A fish's interest in the lure, its approach and its strike: the frights of the boat, the angler
// and the cast's splash, the rating of the lure by species, following, pausing, striking, missing,
// refusing and the take. Fish::UpdateBehaviour is the step; the others are its parts.
#include <algorithm>
#include <cmath>

#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishmath.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/sim/species.h"
#include "game/world/lake.h"
#include "game/world/player.h"

namespace {

using namespace fishmath;

// Floors of the two fright distances: GetBoatSpookDistance never returns less than
// kLeastBoatSpook. GetSplashSpookDistance raises its result to kLeastSplashSpook before the
// species' wariness scales it, so a wariness below 10 can still bring it under this value.
constexpr float kLeastBoatSpook = 1.5243902f;    // 5 ft
constexpr float kLeastSplashSpook = 0.45731708f;  // 1.5 ft
// In UpdateBehaviour a lure over less water than this never engages the fish, which then only
// roams and drifts its interest.
constexpr float kShallowLure = 0.6097561f;       // 2 ft: no fish takes a lure in less water
constexpr float kFrightSpeed = 0.375f;
// Far below the -20..0 band where RateLure gives its base rating. While the fish stays frightened,
// each tick halves the value (-500, -250, -125, ...), so the fish does not rate the lure afresh
// until it is near zero.
constexpr float kFrightInterest = -500.0f;
// Set on every tick for a species outside all groups, so neither decision threshold (50, 100) is
// ever passed.
constexpr float kNeverStrikes = -10000.0f;
// Follow lets the fish strike only while it is less than this much deeper than the lure.
constexpr float kFollowDepthLimit = 6.097561f;  // 20 ft
// How close to the surface the fish must be for the dawn and dusk bonus of a surface lure.
constexpr float kSurfaceWindow = 1.5243902f;     // a surface lure over a fish this close to it
constexpr float kPitchLimit = 45.0f;

// The lake's day as the fish read it; a default day without a lake.
struct BehaviourDay {
  int32_t lighting = 0;
  int32_t weather = 0;
  int32_t season = 0;
  // The defaults without a lake are noon in a 6..18 day, so the bonus window near the day's start
  // or end (before 8, after 16) is not met.
  int32_t hour = 12;
  int32_t startHour = 6;
  int32_t endHour = 18;
};

// Read afresh on each call, so a change in the lake's hour or weather counts from the next call
// on.
BehaviourDay ReadBehaviourDay() {
  BehaviourDay day;
  if (TheLake != nullptr) {
    day.lighting = TheLake->lightingSlot;
    day.weather = TheLake->weather;
    day.season = TheLake->season;
    day.hour = TheLake->hour;
    day.startHour = TheLake->startHour;
    day.endHour = TheLake->endHour;
  }
  return day;
}

// Indexes read here: 2 scales the splash distance, 3 the interest draws and refusals, and 6 the
// low-light line penalty and the hook-set window.
float BehaviourAssistance(int32_t index) { return ThePlayer.assistance[index]; }
// Without a pole, line test and line out read 0 and no fish counts as hooked, so the engaged
// test's hooked check passes.
float BehaviourLineTest() { return ThePlayer.pole != nullptr ? ThePlayer.pole->GetLineTest() : 0.0f; }
float BehaviourLineOut() { return ThePlayer.pole != nullptr ? ThePlayer.pole->lineOut : 0.0f; }
Fish* BehaviourHookedFish() { return ThePlayer.pole != nullptr ? ThePlayer.pole->hookedFish : nullptr; }

// 1 for Northern Pike and Tiger Muskie, 2 for Muskellunge.
int32_t PikeFlagOf(int32_t species) {
  if (species == SPECIES_NORTHERN_PIKE || species == SPECIES_TIGER_MUSKIE) return 1;
  return species == SPECIES_MUSKELLUNGE ? 2 : 0;
}

// The values of one fish's behaviour step beside FishFrame.
struct BehaviourStep {
  int32_t pikeFlag = 0;
  float followRange = 0.0f;
  float anglerDistance = 0.0f;
};
// Filled at the start of each fish's UpdateBehaviour and read by Follow and Attack; like
// FishFrame, it holds only during that fish's step.
BehaviourStep BehaviourNow;

bool InBehaviourSet(int32_t v, std::initializer_list<int32_t> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// Colour codes 0, +-1, +-2 add these; others nothing.
float ColourBonus(int32_t code, float zero, float one, float two) {
  // The sign is dropped: -1 and 1 give the same bonus, and codes of 3 or more (or -3 and below)
  // give nothing.
  const int32_t a = code < 0 ? -code : code;
  return a == 0 ? zero : a == 1 ? one : a == 2 ? two : 0.0f;
}

// A pair of colour codes against the day's activity level.
float RateColours(int32_t a, int32_t b, int32_t level) {
  // Example: a=1, b=2, level 1 gives 10+3 and, with a in range, +25 = 38. With a=3, b=-1, level 2,
  // it gives 0+5 and, both off, -20 = -15.
  float r = ColourBonus(a, 12.0f, 10.0f, 8.0f) + ColourBonus(b, 8.0f, 5.0f, 3.0f);
  const bool aOff = a < 0 || a > level;
  const bool bOff = b < 0 || b > level;
  // The penalty is taken only when both codes are off the level (negative or above it); one code
  // in range earns the bonus.
  r += aOff && bOff ? -20.0f : 25.0f;
  return r;
}

// The species groups of the lure rating.
enum BehaviourGroup {
  GROUP_NONE,
  GROUP_BASS,
  GROUP_WHITE_BASS,
  GROUP_TROUT,
  GROUP_PIKE,
  GROUP_PANFISH,
  GROUP_CATFISH,
  GROUP_WALLEYE,
};

// Group membership by species number; a number in no set falls to GROUP_NONE, which RateLure makes
// a fish that never strikes.
BehaviourGroup BehaviourGroupOf(int32_t species) {
  if (InBehaviourSet(species, {0, 1, 22})) return GROUP_BASS;
  if (InBehaviourSet(species, {2, 8, 16})) return GROUP_WHITE_BASS;
  if (InBehaviourSet(species, {3, 28, 29, 30, 31})) return GROUP_TROUT;
  if (InBehaviourSet(species, {4, 25, 26})) return GROUP_PIKE;
  if (InBehaviourSet(species, {5, 6, 7, 11, 12, 13, 15, 18, 20, 21, 23, 32})) return GROUP_PANFISH;
  if (InBehaviourSet(species, {9, 10, 14, 19, 27})) return GROUP_CATFISH;
  if (InBehaviourSet(species, {17, 24})) return GROUP_WALLEYE;
  return GROUP_NONE;
}

// A spinner other than the two bladeless ones, the lure 11 or a fast-sinking lure: panfish do not
// take them, nor favourites of texture family 5.
bool HeavyForPanfish(const Lure& lure) {
  // Read twice by RateLure: a panfish's interest is zeroed by such a lure, and a favourite fails
  // when it is such a lure and the fish is of texture family 5.
  return (lure.lureClass == LURE_SPINNER && lure.lureId != 34 && lure.lureId != 30) || lure.lureId == 11 ||
         lure.sinkSetting == 2;
}

// The fish is frightened and swims off.
void Frighten(Fish& fish) {
  // The mode lasts until RateLure sees timeInState pass timeLimit (drawn here up to 20 s). Until
  // then RateLure only halves the interest.
  fish.interest = kFrightInterest;
  fish.mode = FISH_MODE_FRIGHTENED;
  fish.nextState = FISH_CRUISING;
  fish.SwimToward(kFrightSpeed, {});
  fish.timeLimit = RandomInt(20000);
}

// Heads away from the lure at a random speed. The heading draws first: two draws in one call's
// arguments would come in the order the compiler picks (GCC's is the heading first, clang's the
// speed), and every build must swim the same fish.
void HeadAwayFromLure(Fish& fish, float speedFactor) {
  // The heading is the lure's heading plus an offset; a draw of 0.5 gives +180 degrees, straight
  // away from the lure.
  const float heading = (RandomFloat() + 0.5f) * 180.0f + FishFrame.lureHeading;
  // Speed is (draw+1) x factor x 1.25: for factor 0.15 and a draw of 0 it is 0.1875.
  fish.SetHeading((RandomFloat() + 1.0f) * speedFactor * 1.25f, 0.0f, heading);
}

// Loses the lure for a while and turns away from it: next 2 when the interest is at most 80, else
// 3 (it follows again after the pause).
void TurnAwayFromLure(Fish& fish, float speedFactor) {
  // The change is a draw of RandomInt(120) less assistance 3, truncated toward zero. With a draw
  // of 30 and assistance 50 the fish loses 20, so a high assistance tends to cool it.
  fish.interest += static_cast<float>(static_cast<int32_t>(static_cast<float>(RandomInt(120)) - BehaviourAssistance(3)));
  fish.nextState = fish.interest <= 80.0f ? FISH_CRUISING : FISH_FOLLOWING;
  fish.mode = FISH_MODE_PAUSING;
  // The pause lasts 3000 ms plus a draw of up to 2000 before RateLure or Follow resumes.
  fish.timeLimit = RandomInt(2000) + 3000;
  HeadAwayFromLure(fish, speedFactor);
}

void SwimAtLure(Fish& fish, float speed) {
  fish.SwimToward(speed, FishFrame.toLure);
  // The pitch is clamped after SwimToward has set the wanted angles, so a lure far above or below
  // is never chased steeper than 45 degrees.
  fish.wanted.x = std::clamp(fish.wanted.x, -kPitchLimit, kPitchLimit);
}

// A draw of 0.5 gives (0.13+0.13) x 1.25 = 0.325.
float DrawFollowSpeed() { return (RandomFloat() * 0.26f + 0.13f) * 1.25f; }

// Active fish following or striking, or about to follow.
int32_t CountFollowers() {
  int32_t count = 0;
  for (auto* link = LinkList<Fish>::head; link != nullptr; link = link->next) {
    const Fish* f = static_cast<const Fish*>(link);
    // nextState is counted too, so fish that chose to follow earlier on the same tick, before
    // Update carried their state out, already count against FishCrowdLimit.
    if (f->active && (f->state == FISH_FOLLOWING || f->state == FISH_STRIKING || f->nextState == FISH_FOLLOWING)) ++count;
  }
  return count;
}

float Distance(const Point3F& a, const Point3F& b) {
  const Point3F d{a.x - b.x, a.y - b.y, a.z - b.z};
  return Length(d);
}

}  // namespace

void InstallFishBehaviour() {
  // The lambdas capture nothing and so convert to the plain function pointers of
  // FishBehaviourSteps.
  FishBehaviour.UpdateBehaviour = [](Fish& fish) { fish.UpdateBehaviour(); };
  FishBehaviour.Strike = [](Fish& fish) { fish.Strike(); };
  FishBehaviour.BreakLoose = [](Fish& fish, bool randomSize) { fish.BreakLoose(randomSize); };
}

// ---- The frights -----------------------------------------------------------------------------

float Fish::GetBoatSpookDistance() const {
  const BehaviourDay day = ReadBehaviourDay();
  float base = kLeastBoatSpook;
  if (!FishPopulationState.outsideWindow) {
    // Example inside the window with weather 0 and lighting 0: 6 x 1/6 x 4.5731707 = 4.573 m. The
    // 0.1 floor keeps the base at 0.457 m when weather plus lighting reaches 6 or more.
    base = std::max(0.1f, static_cast<float>(6 - day.weather - day.lighting) * 0.16666667f) * 4.5731707f;
  }
  const float d = base * static_cast<float>(GetSpeciesWariness(species)) * 0.1f;
  // Scaled by wariness/10: a wariness of 2 with the 4.573 base gives 0.915, raised to
  // kLeastBoatSpook.
  return std::max(d, kLeastBoatSpook);
}

float Fish::GetSplashSpookDistance() const {
  const Fisherman* angler = ThePlayer.fisherman;
  const int32_t cast = angler != nullptr ? angler->castKind : 0;
  // A zero or negative cast kind gives 0, and UpdateBehaviour's "distance below 0" test can then
  // never frighten.
  if (cast <= 0) return 0.0f;
  static constexpr int32_t kSinkTerm[3] = {0, 2, 5};
  static constexpr int32_t kCastTerm[7] = {0, 0, 1, 2, 2, 3, 5};
  const float line = BehaviourLineOut();
  // The line out sets a band 0..5 by length out.
  const int32_t c = line > 30.487804f ? 5 : line > 24.390244f ? 4 : line > 15.243902f ? 3 : line > 10.670732f ? 2
                    : line > 6.097561f ? 1 : 0;
  const Lure* lure = ThePlayer.lure;
  const int32_t sink = lure != nullptr ? std::clamp(lure->sinkSetting, 0, 2) : 0;
  const BehaviourDay day = ReadBehaviourDay();
  // Example: cast 2 (term 1), 12 m of line (band 2), sink setting 1 (term 2): 5 x 0.2667 = 1.333.
  // With lighting 2 and weather 1 this adds 3 to give 4.333, times 0.1 x 3.0488 = 1.321, times
  // assistance 50 x 0.01 = 0.661 m.
  float r = (static_cast<float>(c + kSinkTerm[sink] + kCastTerm[std::min(cast, 6)]) * 0.26666668f +
             static_cast<float>(6 - day.lighting - day.weather)) *
            0.1f * 3.0487804f * BehaviourAssistance(2) * 0.01f;
  r = std::max(r, kLeastSplashSpook);
  return r * static_cast<float>(GetSpeciesWariness(species)) * 0.1f;
}

// ---- The step --------------------------------------------------------------------------------

void Fish::UpdateBehaviour() {
  Lure* lure = ThePlayer.lure;
  const BehaviourDay day = ReadBehaviourDay();
  const PopulationState& population = FishPopulationState;
  BehaviourStep& now = BehaviourNow;
  now.pikeFlag = PikeFlagOf(species);
  const Fisherman* angler = ThePlayer.fisherman;
  // Without an angler the boat's distance stands in, so `near` below is just the boat distance.
  now.anglerDistance = angler != nullptr ? Distance(position, angler->position) : FishFrame.boatDistance;

  // In light below 4 the radius is only lowered, never raised. With line test 10 and lighting 2
  // the cap is ((97-17.5) x 0.02778 - 0.1) x base = 2.108 x base.
  if (day.lighting < 4) {
    const float limit = ((97.0f - BehaviourLineTest() * 1.75f) * 0.027777778f - static_cast<float>(3 - day.lighting) * 0.1f) *
                        baseAttractionRadius;
    attractionRadius = std::min(attractionRadius, limit);
  }
  // Follow compares the lure's distance with this third of the attraction radius.
  now.followRange = attractionRadius * 0.33333334f;

  const bool lureOut = lure != nullptr && lure->lureOut != 0;
  // Each fish keeps its own lureInWater, so every fish redraws the shared crowd limit and records
  // the splash point on its first step with the lure out.
  if (!lureInWater && lureOut) {
    FishCrowdLimit = RandomInt(3) + 3;
    splashPoint = lure->position;
  }
  lureInWater = lureOut ? 1 : 0;

  // Only on the step the splash counter reads 1, and not for a fish already frightened. The fright
  // also halves the attraction radius until a rating widens it again.
  if (lure != nullptr && lure->splashCounter == 1 && mode != FISH_MODE_FRIGHTENED &&
      Distance(position, splashPoint) < GetSplashSpookDistance()) {
    Frighten(*this);
    attractionRadius = baseAttractionRadius * 0.5f;
  }

  // A hooked fish is always engaged. Otherwise the lure must be out, not above the water, with no
  // fish on the line, over at least kShallowLure of water, within the attraction radius
  // horizontally, and with hitFlag clear.
  const bool engaged = state == FISH_HOOKED ||
                       (lureOut && lure->depth >= 0.0f && BehaviourHookedFish() == nullptr &&
                        FishFrame.lureWaterDepth >= kShallowLure && FishFrame.lureHorizontalDistance < attractionRadius &&
                        lure->hitFlag == 0);
  const float near = std::min(now.anglerDistance, FishFrame.boatDistance);
  if (engaged) {
    if (state < FISH_FOLLOWING) {
      Roam();
      // The rating runs only on population ticks, while Roam steers on every step.
      if (population.tickFlag) RateLure();
    } else if (state == FISH_FOLLOWING) {
      Follow();
    } else if (state == FISH_STRIKING) {
      Attack();
    } else if (state == FISH_HOOKED) {
      FishBehaviour.Strike(*this);
    }
    // The boat can still frighten an engaged fish short of the hook. The early return skips the
    // interest drift below.
    if (state < FISH_HOOKED && mode != FISH_MODE_FRIGHTENED && near < GetBoatSpookDistance()) Frighten(*this);
    return;
  }

  if (population.tickFlag) {
    // Outside engagement the interest drifts one unit a tick toward zero; from -500 that takes 500
    // ticks.
    if (interest > 0.0f) interest -= 1.0f;
    if (interest < 0.0f) interest += 1.0f;
  }
  // A fish not yet frightened that is within the boat distance flees instead of roaming. It keeps
  // at least its present speed on a heading 90..270 degrees off the boat's.
  if (mode == FISH_MODE_FRIGHTENED || near >= GetBoatSpookDistance()) {
    Roam();
  } else {
    mode = FISH_MODE_FRIGHTENED;
    nextState = FISH_CRUISING;
    interest = kFrightInterest;
    attractionRadius = baseAttractionRadius * 0.5f;
    timeLimit = RandomInt(20000);
    SetHeading(std::max(speed, kFrightSpeed), 0.0f, (RandomFloat() + 0.5f) * 180.0f + FishFrame.boatHeading);
  }
  // A follower or striker whose lure left the engaged range pauses 2..7 s heading away, then
  // cruises.
  if (state == FISH_FOLLOWING || state == FISH_STRIKING) {
    // The lure left its range.
    nextState = FISH_CRUISING;
    mode = FISH_MODE_PAUSING;
    timeLimit = RandomInt(5000) + 2000;
    HeadAwayFromLure(*this, 0.15f);
  }
}

// ---- The rating ------------------------------------------------------------------------------

void Fish::RateLure() {
  Lure* lure = ThePlayer.lure;
  if (lure == nullptr) return;
  const BehaviourDay day = ReadBehaviourDay();
  // Pike-group draws use J: 5 from 10 to 14 o'clock inclusive, otherwise 10, so midday motion
  // excites them less.
  const int32_t J = day.hour >= 10 && day.hour <= 14 ? 5 : 10;
  const int32_t level = FishPopulationState.activityLevel;
  const int32_t s = GetSpeciesLurePreference(*this, *lure);
  const float a3 = BehaviourAssistance(3);
  const uint32_t motion = lure->motionFlags;
  // lastLureAction is stored at the end of each rating (and on a favourite), so this flags a
  // change of the lure's motion since the previous tick.
  const bool motionChanged = motion != lastLureAction;

  // The timed modes end here: past the limit the fish returns to no mode with a new cruise speed
  // and a 10 s limit.
  if ((mode == FISH_MODE_FRIGHTENED || mode == FISH_MODE_TO_POINT || mode == FISH_MODE_PAUSING ||
       mode == FISH_MODE_CLEAR_OBSTACLE) &&
      timeInState > timeLimit) {
    mode = FISH_MODE_NONE;
    timeInState = 0;
    timeLimit = 10000;
    cruiseSpeed = (RandomFloat() * 0.2f + 0.1f) * 1.25f;
  }
  if (mode == FISH_MODE_FRIGHTENED) {
    interest *= 0.5f;
    return;
  }
  if (mode == FISH_MODE_PAUSING) return;

  // The favourite: the chosen catalogue row and colour variant (not the lure's kind id and colour
  // code, which count on other scales) is struck at once, whatever the other rules say.
  const bool favourite =
      ThePlayer.chosenLureType == favouriteLure && ThePlayer.chosenLureColour == favouriteColour &&
      !(lure->lureClass == LURE_TOPWATER && textureFamily == 3) &&
      (((lure->lureClass != LURE_SPINNER || lure->lureId == 34 || lure->lureId == 30) && lure->lureId != 11 &&
        lure->sinkSetting != 2) ||
       textureFamily != 5);
  // strikeOnce 1 means Attack skips its one refusal draw, so a favourite is taken unless it misses
  // on contact.
  if (favourite) {
    nextState = FISH_STRIKING;
    mode = FISH_MODE_NONE;
    strikeOnce = 1;
    interest += 100.0f;
    followSpeed = DrawFollowSpeed();
    strikeSpeed = (RandomFloat() * 0.52f + 0.26f) * 1.25f;
    lastLureAction = motion;
    return;
  }

  // The base rating is given only in the band -20..0 and while the lure is not splashing. An
  // interested fish, or one still well below zero after a fright, skips it.
  if (interest > -20.0f && interest <= 0.0f && lure->splashCounter == 0) {
    // This assigns rather than adds: in good light a lure farther than three splash distances
    // restarts the rating at 5.
    if (day.lighting > 2 && FishFrame.lureDistance > 3.0f * GetSplashSpookDistance()) interest = 5.0f;
    if (day.lighting < 3) interest -= (BehaviourAssistance(6) * 0.005f + 1.0f) * BehaviourLineTest() * 0.5f;
    // The surface bonus needs a surface lure outside season 3 over a fish within kSurfaceWindow of
    // it, and an hour within two of the day's start or end.
    if (lure->depth == 0.0f && day.season != 3 && std::fabs(lure->depth - depth) <= kSurfaceWindow &&
        (day.hour < day.startHour + 2 || day.hour > day.endHour - 2))
      interest += 10.0f;
    if (lure->colourA == favouriteColour) interest += 5.0f;
    if (lure->colourB == favouriteColour) interest += 3.0f;
    if (lure->companion != 0 && lure->rigType == 0) interest += RateColours(lure->companionColourA, lure->companionColourB, level);
    interest += RateColours(lure->colourA, lure->colourB, level);
    // Assistance 3 below 25 lifts the interest to at least 50; above 80, a first colour off the
    // level wipes it before the suitability term is added.
    if (a3 < 25.0f) {
      interest = std::max(interest, 50.0f);
    } else if (a3 > 80.0f && interest != 0.0f && (lure->colourA < 0 || lure->colourA > level)) {
      interest = 0.0f;
    }
    // Suitability 1 adds most, 10. A rating of 0 adds from -150 (assistance 3 above 80) up to +10
    // (30 or less).
    switch (s) {
      case 3: interest += 5.0f; break;
      case 2: interest += 3.0f; break;
      case 1: interest += 10.0f; break;
      default:
        interest += a3 > 80.0f ? -150.0f : a3 > 60.0f ? -50.0f : a3 > 40.0f ? -25.0f : a3 > 30.0f ? -10.0f : 10.0f;
        break;
    }
  }

  // For a topwater lure the window narrows with the light: lighting 0 gives 20 x 0.305 = 6.1 m,
  // lighting 3 gives 3.35 m.
  const float w = lure->lureClass == LURE_TOPWATER ? static_cast<float>(20 - 3 * day.lighting) * 0.30487806f : attractionRadius;
  const float gap = lure->depth - depth;
  // A lure above the fish (negative gap) is always in the window; only a lure deeper than w below
  // the fish is out.
  const bool inWindow = std::fabs(gap) < w || gap < 0.0f;
  // False only for a lure at depth 0 in season 3.
  const bool notIcedSurface = lure->depth != 0.0f || day.season != 3;
  switch (BehaviourGroupOf(species)) {
    case GROUP_BASS:
      if (interest != 0.0f && s != 0 && inWindow && notIcedSurface) {
        if (motion & LURE_REEL_PULLS) {
          interest += static_cast<float>(day.lighting < 3 ? RandomInt(10) : RandomInt(15));
          // Reaching 100 on a pull triples the radius, unless the fish is already set to follow.
          if (interest >= 100.0f && nextState != FISH_FOLLOWING) attractionRadius = baseAttractionRadius * 3.0f;
        } else if (motionChanged || ((motion & LURE_SINKING) && RandomInt(44) == 0)) {
          interest += static_cast<float>(RandomInt(10));
        }
      }
      break;
    case GROUP_WHITE_BASS:
      if (s != 0 && motionChanged) interest += static_cast<float>(RandomInt(30));
      break;
    case GROUP_TROUT:
      if (interest != 0.0f && s != 0 && gap < 0.5f) interest += static_cast<float>(RandomInt(20));
      break;
    case GROUP_PIKE:
      if (interest != 0.0f && s != 0) {
        if (motionChanged) interest += static_cast<float>(RandomInt(static_cast<uint32_t>(J)));
        if (motion & LURE_FAST) interest += static_cast<float>(RandomInt(static_cast<uint32_t>(4 * J)));
      }
      break;
    case GROUP_PANFISH:
      if (inWindow && notIcedSurface && s != 0 && (motionChanged || (motion & LURE_SINKING))) {
        interest += static_cast<float>(RandomInt(5));
      }
      // Applied after the draw, so such a lure leaves a panfish at 0 whatever it gained.
      if (HeavyForPanfish(*lure)) interest = 0.0f;
      break;
    case GROUP_CATFISH:
      if (s != 0 && gap >= 0.0f) interest += static_cast<float>(RandomInt(5));
      // Likewise a topwater lure always zeroes a catfish's interest.
      if (lure->lureClass == LURE_TOPWATER) interest = 0.0f;
      break;
    case GROUP_WALLEYE:
      if (s != 0 && motionChanged) interest += static_cast<float>(RandomInt(50));
      break;
    case GROUP_NONE:
      interest = kNeverStrikes;
      break;
  }

  // Small adjustments by the lure's work.
  if (InBehaviourSet(lure->lureId, {35, 26, 22}) || lure->lureClass == LURE_JIG ||
      (lure->lureClass == LURE_SOFT_BAIT_RIG && (lure->rigType == 4 || lure->rigType == 5))) {
    // These nudges of 0.5 move an interest that has stalled just below a threshold across it over
    // a few ticks.
    interest += (motion & LURE_SINKING) ? 0.5f : -0.5f;
  }
  if (lure->lureClass == LURE_TOPWATER && !InBehaviourSet(lure->lureId, {8, 9, 10}) &&
      !(lure->lureId == 11 && InBehaviourSet(lure->colourA, {9, 25, 23}))) {
    interest += lure->speed > 0.25f ? 0.5f : -0.5f;
  }
  if ((lure->lureClass == LURE_CRANK || lure->lureClass == LURE_SPINNER || lure->lureId == 27) &&
      lure->snagTimer.Remaining(0) > 0) {
    interest += 0.5f;
  }

  // The decision.
  if (interest > 50.0f && interest < 100.0f) {
    // Between 50 and 100 (exclusive) the radius widens by interest/100 m: 75 gives base + 0.75.
    // Exactly 100 takes neither branch.
    attractionRadius = interest * 0.01f + baseAttractionRadius;
    if (BehaviourGroupOf(species) == GROUP_PIKE) {
      mode = FISH_MODE_TO_POINT;
      timeInState = 0;
      nextState = FISH_CRUISING;
      timeLimit = (RandomInt(3) + 1) * 1000;
      // A pike-group fish turns toward the lure at speed 0 for 1..3 s before cruising on.
      SwimToward(0.0f, FishFrame.toLure);
    }
  } else if (interest > 100.0f) {
    const int32_t count = CountFollowers();
    // A soft-bait rig within 0.1 m of the bottom allows only one follower from this tick on.
    if (lure->depth >= FishFrame.lureWaterDepth - 0.1f && lure->lureClass == LURE_SOFT_BAIT_RIG) FishCrowdLimit = 1;
    // Over the crowd limit the fish keeps its interest and tries again on a later tick.
    if (count < FishCrowdLimit) {
      nextState = FISH_FOLLOWING;
      if (BehaviourNow.pikeFlag != 0) {
        strikeSpeed = 1.25f;
        followSpeed = DrawFollowSpeed();
      } else {
        followSpeed = DrawFollowSpeed();
        strikeSpeed = (RandomFloat() * 0.52f + 0.26f) * 1.25f;
      }
    }
  }
  lastLureAction = motion;
}

// ---- Following -------------------------------------------------------------------------------

namespace {

void PauseFollowing(Fish& fish) {
  fish.mode = FISH_MODE_PAUSING;
  fish.timeInState = 0;
  fish.timeLimit = RandomInt(2000) + 3000;
  const float heading = (RandomFloat() - 0.5f) * 180.0f + fish.current.y;  // drawn first (HeadAwayFromLure)
  fish.SetHeading((RandomFloat() * 0.2f + 0.4f) * fish.followSpeed, 0.0f, heading);
}

// The lure's speed between the follow and the strike speed: a crank or spinner is struck at once.
bool LureInStrikeBand(const Fish& fish, float lureSpeed) {
  return fish.followSpeed < lureSpeed * 0.5f && lureSpeed * 0.5f < fish.strikeSpeed;
}

}  // namespace

void Fish::Follow() {
  const Lure* lure = ThePlayer.lure;
  // The next state is set first, so each early return below keeps the fish following.
  nextState = FISH_FOLLOWING;
  if (lure == nullptr || mode == FISH_MODE_CLEAR_OBSTACLE) return;
  // While pausing nothing is done until the pause ends; the new follow speed then changes how it
  // trails.
  if (mode == FISH_MODE_PAUSING) {
    if (timeInState <= timeLimit) return;
    mode = FISH_MODE_NONE;
    timeInState = 0;
    followSpeed = DrawFollowSpeed();
  }
  const BehaviourStep& now = BehaviourNow;
  const float lureSpeed = lure->speed;
  // Depth grows downward, so v is positive when the fish is below the lure. More than half the
  // follow range below it, the fish waits unless the lure is topwater.
  const float v = depth - lure->depth;
  if (v > now.followRange * 0.5f && lure->lureClass != LURE_TOPWATER) return;
  const float distance = FishFrame.lureDistance;
  const bool crankOrSpinner = lure->lureClass == LURE_CRANK || lure->lureClass == LURE_SPINNER;

  bool strike = false;
  // Close enough in range and depth, the fish strikes on a draw above T or whenever the lure is
  // nearer than R.
  if (distance < now.followRange && v < kFollowDepthLimit) {
    const int32_t r = RandomInt(50000);
    int32_t T = 49500;
    float R = now.followRange * 0.5f;
    if (crankOrSpinner) {
      // In the strike band T is -1, so any non-negative draw strikes.
      if (LureInStrikeBand(*this, lureSpeed)) T = -1;
      R = now.followRange * 0.75f;
    } else if (lure->lureClass == LURE_SOFT_BAIT_RIG && strikeSpeed < 0.05f) {
      T = -1;
      R = now.followRange;
    }
    if (r > T || distance < R) {
      strike = true;
    } else if (v < 1.0f && RandomInt(512) < (lure->lureClass != LURE_CRANK ? 15 : 2)) {
      PauseFollowing(*this);
      return;
    } else {
      SwimAtLure(*this, (lureSpeed + followSpeed) * 0.5f);
      return;
    }
  } else {
    // Out of the follow range the fish gives up when another fish is on or the lure is beyond 1.5
    // radii. It loses interest as in TurnAwayFromLure, but always cruises next.
    if (BehaviourHookedFish() != nullptr || distance >= attractionRadius * 1.5f) {
      // Gives up.
      attractionRadius = baseAttractionRadius;
      interest += static_cast<float>(static_cast<int32_t>(static_cast<float>(RandomInt(120)) - BehaviourAssistance(3)));
      nextState = FISH_CRUISING;
      mode = FISH_MODE_PAUSING;
      timeLimit = RandomInt(2000) + 3000;
      HeadAwayFromLure(*this, 0.15f);
      return;
    }
    int32_t T = 20;
    // The pause chance is 20 of 1024, 100 for a crank or spinner, and none for one in the strike
    // band.
    if (crankOrSpinner) T = LureInStrikeBand(*this, lureSpeed) ? -1 : 100;
    if (RandomInt(1024) < T) {
      PauseFollowing(*this);
      return;
    }
    float chase = followSpeed;
    if (now.pikeFlag == 0) {
      // A slow lure (0.5 or less) is chased at follow speed plus its speed. A faster one is
      // trailed just under its speed: lure 0.8 and follow 0.3 give 0.721875.
      chase = lureSpeed <= 0.5f ? followSpeed + lureSpeed : std::max(lureSpeed - 0.078125f, followSpeed);
    } else {
      // A pike keeps its radius at least twice the horizontal gap, so the 1.5-radius give-up test
      // cannot end the chase.
      attractionRadius = std::max(attractionRadius, 2.0f * FishFrame.lureHorizontalDistance);
    }
    SwimAtLure(*this, chase);
    return;
  }

  if (strike) {
    nextState = FISH_STRIKING;
    mode = FISH_MODE_NONE;
    // strikeOnce 0 gives Attack its one refusal draw for pike and texture families 0 and 4.
    strikeOnce = 0;
    float run = strikeSpeed;
    if (now.pikeFlag == 0) {
      if (lureSpeed >= 0.2f) run += lureSpeed;
    } else {
      // A pike's radius covers the gap plus 0.1 m, up to 10 m, so it keeps engaged during the run.
      attractionRadius = std::max(attractionRadius, std::min(FishFrame.lureHorizontalDistance + 0.1f, 10.0f));
    }
    SwimAtLure(*this, run);
  }
}

// ---- The strike ------------------------------------------------------------------------------

void Fish::Attack() {
  const Lure* lure = ThePlayer.lure;
  if (lure == nullptr || mode == FISH_MODE_CLEAR_OBSTACLE) return;
  const BehaviourStep& now = BehaviourNow;
  const Point3F relative{velocity.x - lure->velocity.x, velocity.y - lure->velocity.y, velocity.z - lure->velocity.z};
  // Example: relative speed 1, non-pike, capped at 0.625; at frameTime 0.02 the step is 0.0125 m.
  // A lure on the bottom raises it to 0.05.
  const float closing = std::min(Length(relative), now.pikeFlag != 0 ? 1.25f : 0.625f);
  float step = closing * frameTime;
  if (lure->depth >= FishFrame.lureWaterDepth - 0.1f) step = std::max(step, 0.05f);
  const float distance = FishFrame.lureDistance;
  // The mouth is taken as half a body length ahead of the fish's position.
  const float gap = distance - length * 0.5f;
  const float fishSpeed = Length(velocity);

  // Contact is a gap within one step. If the run is off the lure by more than the limit (length
  // 0.3, frameTime 0.02: 0.02/1.1 x 10 = 0.18 rad), one draw in ten misses; otherwise the fish
  // takes it.
  if (gap <= step) {
    if (fishSpeed > 0.0f && distance > 0.0f) {
      const float c = std::clamp(Dot(velocity, FishFrame.toLure) / (fishSpeed * distance), -1.0f, 1.0f);
      const float limit = (frameTime / (length * 0.33333334f + 1.0f)) * 10.0f;
      if (std::acos(c) > limit && RandomInt(10) == 5) {
        TurnAwayFromLure(*this, 0.1f);
        return;
      }
    }
    TakeLure();
    return;
  }

  distanceToLure = gap;
  const Fish* hooked = BehaviourHookedFish();
  // Another fish on the line ends this strike with a turn away.
  if (hooked != nullptr && hooked != this) {
    TurnAwayFromLure(*this, 0.15f);
    return;
  }
  nextState = FISH_STRIKING;
  const float lureSpeed = lure->speed;
  const float chase = strikeSpeed + (lureSpeed >= 0.2f ? lureSpeed : 0.0f);
  float run = chase;
  if (now.pikeFlag != 0 || textureFamily == 0 || textureFamily == 4) {
    if (gap < 0.25f && strikeOnce == 0) {
      strikeOnce = 1;
      // Example: assistance 3 of 50 refuses on draws below 100 of 400.
      if (static_cast<float>(RandomInt(400)) < BehaviourAssistance(3) + 50.0f) {
        TurnAwayFromLure(*this, 0.15f);
        return;
      }
    }
    // A pike runs at its strike speed alone; the others add a lure moving at 0.2 or more.
    run = now.pikeFlag != 0 ? strikeSpeed : chase;
  }
  // Set when the run outpaces the lure by more than step/0.75.
  if (step / 0.75f < run - lureSpeed) FishFrame.lurePassed = true;
  if (distance < 1.0f) mode = FISH_MODE_AT_LURE;
  // Off course it turns on the spot. A fish that has turned to face the lure sets off again though
  // its body still slides: the sideways drag falls with the speed, so at the turn's crawl a slide of
  // a few cm/s outlasts the lure, and its velocity alone would keep reading it as off course.
  float alignment = fishSpeed > 0.0f && distance > 0.0f ? std::fabs(Dot(velocity, FishFrame.toLure)) / fishSpeed / distance : 1.0f;
  if (distance > 0.0f) alignment = std::max(alignment, Dot(FishFrame.forward, FishFrame.toLure) / distance);
  SwimToward(alignment >= 0.5f ? run : 0.01f, FishFrame.toLure);
}

// ---- The take --------------------------------------------------------------------------------

void Fish::TakeLure() {
  // The order matters: the mouth point is read in the present pose, then the fish is shifted by
  // lure minus mouth so its mouth sits on the lure. The node is written, and the hook position is
  // recorded before the rod starts its fight on the placed fish.
  nextState = FISH_HOOKED;
  mode = FISH_MODE_NONE;
  SwimToward(strikeSpeed, FishFrame.toLure);
  ClearFightVectors();
  // The mouth on the lure.
  Point3F mouth{};
  GetMouthPoint(&mouth, nullptr, nullptr);
  position = {position.x + FishFrame.lurePosition.x - mouth.x, position.y + FishFrame.lurePosition.y - mouth.y,
              position.z + FishFrame.lurePosition.z - mouth.z};
  ApplyNode();
  hookPosition = position;
  if (Pole* pole = ThePlayer.pole; pole != nullptr) pole->StartFight(*this);

  const float a6 = BehaviourAssistance(6);
  // Assistance 6 below 40 gives a 2000 ms hook-set window, below 80 gives 1500, and otherwise
  // 1000.
  hookSetTimer.limit = a6 < 40.0f ? 2000u : a6 < 80.0f ? 1500u : 1000u;
  hookSetTimer.Elapsed(1);
  FishLargestPull = 0.0f;
  ShowStrikeIndicator();

  // The fight's run fields restart so ChooseFightRun sees a fresh first run (runStart 1, no jump,
  // no line out).
  hookSet = 0;
  jumpPhase = 0;
  runStart = 1;
  runDuration = 0;
  lineOut = 0;
  // Draws 0..1 put the first run 112.5..247.5 degrees off the boat's heading; 0.5 gives 180,
  // straight away, normalised into -180..180.
  runHeading = previousRunHeading = NormalizeAngleDegrees(RandomFloat() * 135.0f + FishFrame.boatHeading + 112.5f);
  // Both run times come from the fish's own clock, so the first run's timing starts at the take.
  runStartTime = lastRunChange = clock.Elapsed(0);
}

void Fish::ClearFightVectors() {
  // Cleared at the take, so no jump spin or turn from before the strike carries into the fight.
  spin = {};
  angularVelocity = {};
}
