// Roaming by species group: structure fish swim from one fish-attraction structure to the next and
// hold there, schooling fish follow their school, bottom fish cruise and rest along the bottom.
// Also the target record of a structure, the point a fish picks near it and the depth a placed
// fish swims at.
#include <algorithm>
#include <cmath>

#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fishmath.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/species.h"
#include "game/world/lake.h"
#include "game/world/object.h"
#include "game/world/player.h"

namespace {

using namespace fishmath;

// World units per foot; the other distances in this file are multiples of it.
constexpr float kRoamFoot = 0.30487806f;      // world units a foot
constexpr float kRoamShallow = 0.6097561f;    // 2 ft
constexpr float kStructureReach = 36.585365f;  // 120 ft from the boat
constexpr float kSchoolReturn = 21.951221f;    // 72 ft
constexpr float kBottomReturn = 12.195122f;    // 40 ft
// Three times kRoamFoot. It is the random jitter range used for depths and for target points.
constexpr float kRoamThreeFeet = 0.91463417f;

enum RoamGroup { ROAM_NONE, ROAM_STRUCTURE, ROAM_SCHOOL, ROAM_BOTTOM };

// Maps a species index to the roaming behaviour that Fish::Roam dispatches on. Any index not
// listed, including a negative one, falls to ROAM_NONE, and Roam then simply resets the fish to
// idle.
RoamGroup GroupOf(int32_t species) {
  switch (species) {
    case 0: case 1: case 4: case 5: case 6: case 7: case 11: case 12: case 13: case 15: case 17:
    case 18: case 20: case 21: case 22: case 23: case 24: case 25: case 26: case 32: case 33:
      return ROAM_STRUCTURE;
    case 2: case 3: case 8: case 16: case 28: case 29: case 30: case 31:
      return ROAM_SCHOOL;
    case 9: case 10: case 14: case 19: case 27:
      return ROAM_BOTTOM;
    default:
      return ROAM_NONE;
  }
}

// Bits 5-7 of the structure flags, as a class 0-7. PickTarget treats classes 1-5 as sunken
// footprints and classes 0, 6 and 7 as open.
int32_t RoamStructureClass(uint32_t flags) { return static_cast<int32_t>((flags >> 5) & 7); }

// Whether a structure of these flags suits the species' structure preference.
bool RoamSuits(int32_t species, uint32_t flags) {
  const SpeciesInfo* info = GetSpecies(species);
  // A missing species record counts as preference 0, which accepts any structure.
  const int32_t preference = info != nullptr ? info->structurePreference : 0;
  // Preference 1 wants flag bit 0 set and preference 2 wants it clear. Every other value accepts
  // both.
  if (preference == 1) return (flags & 1) != 0;
  if (preference == 2) return (flags & 1) == 0;
  return true;
}

// Without a boat the fish's own position is returned, so the 120 ft reach is then measured from
// the fish itself.
Point3F RoamBoat(const Fish& fish) { return ThePlayer.boat != nullptr ? ThePlayer.boat->position : fish.position; }

// Horizontal distance in the x-z plane only, so a fish straight above a point counts as on it.
float RoamFlatDistance(const Point3F& a, const Point3F& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Both read 0 without a lake, which gives the smallest arrival radius in RoamStructure.
int32_t RoamWeather() { return TheLake != nullptr ? TheLake->weather : 0; }
int32_t RoamLighting() { return TheLake != nullptr ? TheLake->lightingSlot : 0; }

// world = x*right + y*up + z*at + origin. With the identity frame that FillFishTarget sets for a
// frameless structure, this only adds the centre.
Point3F RoamToWorld(const FishTarget& t, const Point3F& p) {
  return {p.x * t.right.x + p.y * t.up.x + p.z * t.at.x + t.origin.x,
          p.x * t.right.y + p.y * t.up.y + p.z * t.at.y + t.origin.y,
          p.x * t.right.z + p.y * t.up.z + p.z * t.at.z + t.origin.z};
}

// Accumulator passed to the structure walk through its void* argument. best starts null and
// bestDistance starts at 0.
struct NearestSearch {
  Fish* fish;
  Point3F boat;
  Structure* best;
  float bestDistance;
};

// Returns true on every path. Of the structures that suit the species, lie within 120 ft of the
// boat horizontally and stand in at least 2 ft of water, it keeps the one nearest the fish in full
// 3D distance.
bool VisitStructure(AttractionStructure* structure, void* data) {
  auto* search = static_cast<NearestSearch*>(data);
  const uint32_t flags = structure->GetFlags();
  if (!RoamSuits(search->fish->species, flags)) return true;  // the walk leaves out excluded ones
  Point3F c{};
  structure->GetCenter(&c);
  if (RoamFlatDistance(c, search->boat) > kStructureReach) return true;
  if (FishLake.WaterDepth(c) < kRoamShallow) return true;
  const Point3F d{c.x - search->fish->position.x, c.y - search->fish->position.y, c.z - search->fish->position.z};
  const float distance = Length(d);
  // The null check lets the first accepted structure win regardless of distance, since
  // bestDistance starts at 0.
  if (search->best == nullptr || distance < search->bestDistance) {
    search->best = structure;
    search->bestDistance = distance;
  }
  return true;
}

}  // namespace

// ---- The target ------------------------------------------------------------------------------

void Fish::SetTarget(Structure* structure) { FillFishTarget(target, structure); }

// A null structure leaves the target untouched, has included. The bounding box is read as max in
// box[0..2] and min in box[3..5].
void FillFishTarget(FishTarget& target, Structure* structure) {
  if (structure == nullptr) return;
  target.structure = structure;
  structure->GetCenter(&target.position);
  target.flags = structure->GetFlags();
  const float* box = structure->GetBoundingBox();
  if (box != nullptr) {
    target.boxMax = {box[0], box[1], box[2]};
    target.boxMin = {box[3], box[4], box[5]};
  } else {
    target.boxMax = target.boxMin = {};
  }
  // The matrix columns become the axes that RoamToWorld uses to map PickTarget's local point into
  // the world.
  if (const Matrix* m = structure->GetMatrix(); m != nullptr) {
    target.right = {m->right.x, m->right.y, m->right.z};
    target.up = {m->up.x, m->up.y, m->up.z};
    target.at = {m->at.x, m->at.y, m->at.z};
    target.origin = {m->pos.x, m->pos.y, m->pos.z};
  } else {
    // No frame: unturned, unscaled, on its centre.
    target.right = {1.0f, 0.0f, 0.0f};
    target.up = {0.0f, 1.0f, 0.0f};
    target.at = {0.0f, 0.0f, 1.0f};
    structure->GetCenter(&target.origin);
  }
  // has is set last, and only after every field has been filled.
  target.radius = structure->GetRadius();
  target.has = 1;
}

// has is cleared first, so when no structure qualifies the target stays empty and RoamStructure
// sends the fish to hold.
void Fish::FindNearestStructure() {
  target.has = 0;
  NearestSearch search{this, RoamBoat(*this), nullptr, 0.0f};
  ForAllAttractionStructures(VisitStructure, &search);
  if (search.best != nullptr) SetTarget(search.best);
}

// Picks target.point near the target structure in box-local coordinates by one of three rules,
// chosen by class and flag bit 0. The point is then mapped to the world and clamped into the water
// column. A non-negative share fixes the first fraction drawn, clamped to at most 1.
void Fish::PickTarget(float share) {
  if (!target.has) return;
  // The lambda hands back share once and then sets it to -1, so every later call draws
  // RandomFloat.
  const auto fraction = [&share]() {
    if (share >= 0.0f) {
      const float f = std::min(share, 1.0f);
      share = -1.0f;  // only the first
      return f;
    }
    return RandomFloat();
  };
  const Point3F& lo = target.boxMin;
  const Point3F& hi = target.boxMax;
  const Point3F centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
  const float width = hi.x - lo.x, height = hi.y - lo.y, depthSpan = hi.z - lo.z;
  const int32_t kind = RoamStructureClass(target.flags);
  const bool open = kind == 0 || kind > 5;
  const bool flagged = (target.flags & 1) != 0;
  Point3F local{};
  if (open && !flagged) {
    // Beside the box on one of its four sides, a fish length out from the side.
    const int32_t side = RandomInt(4);
    const float along = fraction();
    const float up = RandomFloat();
    local.y = lo.y + up * height;
    if (side < 2) {
      local.x = centre.x + (side == 0 ? 1.0f : -1.0f) * (width * 0.5f + length);
      local.z = lo.z + along * depthSpan;
    } else {
      local.z = centre.z + (side == 2 ? 1.0f : -1.0f) * (depthSpan * 0.5f + length);
      local.x = lo.x + along * width;
    }
  } else if (open && flagged && height > width && height > depthSpan) {
    // A tall structure (a stump, a post): on a ring around it.
    const float ring = (fraction() + 0.25f) * std::sqrt(width * width + depthSpan * depthSpan);
    const float angle = RandomFloat() * 360.0f / kDegrees;
    local = {centre.x + std::sin(angle) * ring, lo.y + RandomFloat() * height, centre.z + std::cos(angle) * ring};
  } else {
    // Within the footprint, under the middle for sunken classes and structures that reach out of
    // the water, over it for the others.
    local.x = lo.x + fraction() * width;
    local.z = lo.z + RandomFloat() * depthSpan;
    // The offset is between half and the full box height, measured from the box centre.
    const float offset = (RandomFloat() + 1.0f) * height * 0.5f;
    // The top of the box's centre column in world y. If it rises above the water level, the fish
    // goes under the middle.
    const float top = RoamToWorld(target, {centre.x, hi.y, centre.z}).y;
    const bool below = (kind >= 1 && kind <= 5) || top > FishLake.WaterLevel();
    local.y = centre.y + (below ? -offset : offset);
  }
  Point3F p = RoamToWorld(target, local);
  const float level = FishLake.WaterLevel();
  const float water = std::max(0.0f, FishLake.WaterDepth(p));
  const float reference = GetLakeDepthReference();
  // Where the water is deeper than the lake's depth reference, the point is lifted to that
  // reference depth plus up to 3 ft.
  if (water > reference) p.y = level - reference - RandomFloat() * kRoamThreeFeet;
  // Never into the ground, never out of the water.
  p.y = std::max(p.y, FishLake.TerrainHeight(p.x, p.z) + length * 0.5f);
  p.y = std::min(p.y, level - length * 0.5f);
  target.point = p;
}

// ---- Depth -----------------------------------------------------------------------------------

float Fish::ChooseDepth(float maximum) {
  // r is a 0-3 ft jitter shared by every branch. Each return also stores the result in depth.
  const float r = RandomFloat() * kRoamThreeFeet;
  const int32_t lighting = std::clamp(RoamLighting(), 0, 4);
  // m is the minimum depth: 4 ft at lighting slot 0, shrinking to r alone at slot 4.
  const float m = static_cast<float>(4 - lighting) * kRoamFoot + r;
  // s is the lake's depth reference less r, never below 0.
  const float s = std::max(0.0f, GetLakeDepthReference() - r);
  const int32_t season = TheLake != nullptr ? TheLake->season : 0;
  // Without a lake the temperature reads 65 and the season reads 0.
  const int32_t t = TheLake != nullptr ? TheLake->waterTemperature : 65;
  int32_t t0 = 40;
  switch (species) {
    case 0: case 1: case 8: case 16:
      // In season 1 these species skip the temperature rule.
      if (season == 1) return depth = std::min(s, maximum);
      t0 = 65;
      break;
    case 2: t0 = 50; break;
    case 5: t0 = 45; break;
    case 6: case 7: t0 = 65; break;
    case 17: case 24: t0 = 50; break;
    case 22:
      if (season == 1) return depth = std::min(s + r, maximum);
      t0 = 55;
      break;
    case 9: case 10: case 14: case 19: case 27:
      // These species stay within r/6 (at most half a foot) above maximum.
      return depth = maximum - r * 0.16666667f;  // near the bottom
    case 20: case 21:
      return depth = maximum - r;
    case 11: case 12: case 13: case 15: case 18: case 23: case 32: {
      // The draw covers up to 5 ft and is capped at maximum. It is then raised to m, and m is not
      // capped by maximum here.
      const float d = std::min(RandomFloat() * 1.5243902f, maximum);
      return depth = d < m ? m : d;
    }
    default:  // trout, whitefish, pike and muskies and the rest: 40
      break;
  }
  // One foot for each 3 degrees above t0, using integer division that truncates toward zero.
  // Example: t 65 and t0 50 give 15/3 = 5, so 5 ft + r. A temperature below t0 goes negative and
  // is then raised to m.
  float d = static_cast<float>((t - t0) / 3) * kRoamFoot + r;
  d = std::max(d, m);
  // The maximum cap comes after the m floor, so maximum wins when the two conflict.
  return depth = d > maximum ? maximum : d;
}

// ---- Roaming ---------------------------------------------------------------------------------

namespace {

void RoamStructure(Fish& f) {
  // Only an idle fish with no queued state and no mode, once its time runs out, is launched
  // cruising on a random heading for 10 s plus RandomInt(10) seconds.
  if (f.state == FISH_IDLE && f.nextState == -1 && f.mode == FISH_MODE_NONE && f.timeInState > f.timeLimit) {
    f.mode = FISH_MODE_TO_POINT;
    f.timeInState = 0;
    f.nextState = FISH_CRUISING;
    f.timeLimit = (RandomInt(10) + 10) * 1000;
    // The speed is 0.1-0.35 scaled by 1.25, so 0.125 to 0.4375.
    const float speed = (RandomFloat() * 0.25f + 0.1f) * 1.25f;
    f.SetHeading(speed, 0.0f, RandomFloat() * 360.0f);
    return;
  }
  if (f.state != FISH_CRUISING) return;
  const int32_t mode = f.mode;
  // A fish in one of these timed modes is left alone until its limit passes. It then returns to
  // plain cruising with a new speed, a 10 s window and a new point.
  if (mode == FISH_MODE_FRIGHTENED || mode == FISH_MODE_TO_POINT || mode == FISH_MODE_PAUSING ||
      mode == FISH_MODE_CLEAR_OBSTACLE) {
    if (f.timeInState <= f.timeLimit) return;
    f.mode = FISH_MODE_NONE;
    f.timeLimit = 10000;
    f.timeInState = 0;
    f.cruiseSpeed = (RandomFloat() * 0.25f + 0.1f) * 1.25f;
    f.PickTarget();
  }
  // Each expired window picks a new point around the same structure.
  if (f.timeInState > f.timeLimit) {
    f.timeInState = 0;
    f.PickTarget();
  }
  // With no target, it searches for the nearest structure and gives 60 s to reach it. If nothing
  // qualifies, the fish holds where it is.
  if (!f.target.has) {
    f.timeLimit = 60000;
    f.timeInState = 0;
    f.FindNearestStructure();
    f.PickTarget();
    if (!f.target.has) {
      f.nextState = FISH_HOLDING;  // nothing near: it holds where it is
      return;
    }
  }
  const Point3F to{f.target.point.x - f.position.x, f.target.point.y - f.position.y, f.target.point.z - f.position.z};
  // The arrival radius is 2 ft plus one foot per 3 of weather plus lighting, using integer
  // division. Example: weather 2 and lighting 4 give 6/3 = 2, so 4 ft.
  const float arrival = static_cast<float>((RoamWeather() + RoamLighting()) / 3) * 0.30487806f + 0.6097561f;
  if (Length(to) < arrival) {
    f.nextState = FISH_HOLDING;
    // The hold lasts 45 s plus RandomInt(45) seconds.
    f.timeLimit = (RandomInt(45) + 45) * 1000;
    return;
  }
  f.SwimToward(f.cruiseSpeed, to);
  // Caps the x component that SwimToward left in wanted at ±10.
  f.wanted.x = std::clamp(f.wanted.x, -10.0f, 10.0f);
}

// Level, toward the target's point.
void ReturnToPoint(Fish& f) {
  // The y component is zeroed, so the swim stays level. RoamSchool clears the TO_SCHOOL mode once
  // its 5 s pass.
  f.SwimToward(0.375f, {f.target.point.x - f.position.x, 0.0f, f.target.point.z - f.position.z});
  f.timeInState = 0;
  f.timeLimit = 5000;
  f.mode = FISH_MODE_TO_SCHOOL;
}

void RoamSchool(Fish& f) {
  // School numbers are 1-based. Zero or an out-of-range number means no school.
  const FishSchool* school =
      f.school >= 1 && f.school <= SPECIES_SCHOOLS ? &FishPopulationState.schools[f.school - 1] : nullptr;
  // With a school of two or more, an idle or cruising fish that is not in some other mode cruises
  // and steers with its school.
  if (school != nullptr && school->memberCount >= 2 && (f.state == FISH_IDLE || f.state == FISH_CRUISING) &&
      (f.mode == FISH_MODE_NONE || f.mode == FISH_MODE_TO_POINT)) {
    f.state = FISH_CRUISING;
    f.nextState = FISH_CRUISING;
    // Once the school timer has no time left, its limit becomes 500 and the fish steers with the
    // school.
    if (f.schoolTimer.Remaining(0) <= 0) {
      f.schoolTimer.limit = 500;
      f.schoolTimer.Elapsed(1);
      f.SteerWithSchool();
    }
    return;
  }
  // Without a usable school, an idle or holding fish starts cruising.
  if (f.state == FISH_IDLE || f.state == FISH_HOLDING) {
    f.nextState = FISH_CRUISING;
  } else if (f.state == FISH_CRUISING && f.timeInState > f.timeLimit) {
    // Within 72 ft of its point, the fish wanders for 5 s plus RandomInt(5000) ms on a heading
    // within ±90 degrees of current.y. Farther out, it swims back.
    if (RoamFlatDistance(f.target.point, f.position) <= kSchoolReturn) {
      f.timeInState = 0;
      f.timeLimit = RandomInt(5000) + 5000;
      const float speed = (RandomFloat() * 0.3f + 0.1f) * 1.25f;
      f.SetHeading(speed, 0.0f, (RandomFloat() - 0.5f) * 180.0f + f.current.y);
      f.mode = FISH_MODE_TO_POINT;
    } else {
      ReturnToPoint(f);
    }
  }
  // Clears any mode whose time has run out, TO_SCHOOL included.
  if (f.mode != FISH_MODE_NONE && f.timeInState > f.timeLimit) f.mode = FISH_MODE_NONE;
}

void RoamBottom(Fish& f) {
  // Nothing happens until the state's time limit has passed.
  if (f.timeInState <= f.timeLimit) return;
  f.timeInState = 0;
  if (f.state == FISH_IDLE) {
    f.nextState = FISH_CRUISING;
    f.mode = FISH_MODE_TO_POINT;
    f.timeLimit = (RandomInt(5) + 5) * 1000;
    const float heading = (RandomFloat() - 0.5f) * 180.0f + f.current.y;
    const float speed = (RandomFloat() * 0.5f + 0.1f) * 1.25f;
    // The bigger the gap above the bottom, the steeper the pitch. More than 3 ft also adds 10 s to
    // the swim.
    const float h = FishFrame.waterDepth - f.depth;  // height above the bottom
    float pitch = 0.0f;
    if (h > 0.91463417f) {
      pitch = -0.1f;
      f.timeLimit += 10000;
    } else if (h > 0.30487806f) {
      pitch = -0.05f;
    }
    const float a = heading / kDegrees;
    f.SwimToward(speed, {std::sin(a), pitch, std::cos(a)});
  } else if (f.state == FISH_CRUISING) {
    f.mode = FISH_MODE_NONE;
    // A cruising fish more than 40 ft from its point swims back. Otherwise it holds for 45 s plus
    // RandomInt(45) seconds.
    if (RoamFlatDistance(f.target.point, f.position) > kBottomReturn) {
      ReturnToPoint(f);
    } else {
      f.nextState = FISH_HOLDING;
      f.timeLimit = (RandomInt(45) + 45) * 1000;
    }
  }
}

}  // namespace

void Fish::Roam() {
  switch (GroupOf(species)) {
    case ROAM_STRUCTURE:
      RoamStructure(*this);
      break;
    case ROAM_SCHOOL:
      RoamSchool(*this);
      break;
    case ROAM_BOTTOM:
      RoamBottom(*this);
      break;
    case ROAM_NONE:
      // An ungrouped species resets to idle with its state time and animation counter at zero.
      nextState = FISH_IDLE;
      timeInState = 0;
      animationCounter = 0;
      break;
  }
}
