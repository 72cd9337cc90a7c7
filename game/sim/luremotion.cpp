// The lure in the water: the retrieve's pull, sinking, floating and diving by kind, bottom contact,
// the line's length, the clearance above the bottom and the objects in the lure's path.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "game/sim/lure.h"
#include "game/sim/lurework.h"
#include "game/world/collision.h"
#include "game/world/lake.h"
#include "game/world/randomobjects.h"
#include "game/world/shape.h"

namespace {

using lurework::Distance;
using lurework::kDegreesPerRadian;
using lurework::Normalise;


// Sink value S, dive value V and target depth D by lure id (D of LURE_BOTTOM_DEPTH: the bottom).
struct LureDepthRow {
  float sink;
  float dive;
  float depth;
};

LureDepthRow LureDepthRowOf(int32_t id) {
  switch (id) {
    case 0: return {-0.5f, 4.0f, 0.0f};
    case 1:
    case 2: return {-0.5f, 6.0f, 0.0f};
    case 3: return {-0.5f, 6.0f, 1.5243902f};
    case 4: return {-0.35f, 1.5f, 1.5243902f};
    case 5:
    case 7:
    case 8:
    case 9:
    case 15:
    case 16: return {-0.75f, -0.05f, 0.0f};
    case 6:
    case 11: return {-0.75f, 1.0f, 0.0f};
    case 10: return {0.5f, -5.0f, LURE_BOTTOM_DEPTH};
    case 26:
    case 28:
    case 29: return {1.0f, -1.5f, LURE_BOTTOM_DEPTH};
    default: return {1.0f, -3.5f, LURE_BOTTOM_DEPTH};
  }
}

// The row with the rig rules and the line's strength applied.
LureDepthRow LureDepthRowFor(const Lure& lure) {
  LureDepthRow row = LureDepthRowOf(lure.lureId);
  if (lure.lureClass == LURE_SOFT_BAIT_RIG) {
    if (lure.rigType == 1) {
      row.sink = 0.1667f;
      row.depth = 1.2195122f;
    } else if (lure.rigType == 6) {
      row.sink = 0.1667f;
      row.depth = 1.8292683f;
    } else {
      row.depth = LURE_BOTTOM_DEPTH;
      row.sink = lure.rigType == 2 ? 0.5f : 1.0f;
      row.dive = lure.rigType == 2 ? -1.5f : -1.0f;
    }
  }
  if (lure.lureClass == LURE_SOFT_BAIT_RIG || row.sink > 0.0f) {
    row.sink = 0.8f * row.sink * (1.0f - (lure.rod.lineTest - 12.0f) * 0.01f);
    if (lure.companionLure != nullptr) row.sink *= 0.75f;
  }
  return row;
}

// The shape a collision structure is tested with: an object's own, a scattered instance's posed
// shared model.
Shape* LureHitShapeOf(CollisionStructure* structure) {
  if (auto* object = dynamic_cast<Object*>(structure)) return object->shape;
  if (auto* instance = dynamic_cast<ObjectData*>(structure)) {
    Object* model = instance->manager != nullptr ? instance->PoseModel() : nullptr;
    return model != nullptr ? model->shape : nullptr;
  }
  return nullptr;
}

// The box's eight corners in the world, or the point itself without a model.
int32_t LureWorldCorners(Shape* shape, const Point3F& at, Point3F (&corners)[8]) {
  if (shape == nullptr || shape->clump == nullptr) {
    corners[0] = at;
    return 1;
  }
  const Matrix* m = shape->GetMatrix();
  if (m == nullptr) {
    corners[0] = at;
    return 1;
  }
  for (int32_t i = 0; i < 8; ++i) {
    const float x = (i & 1) ? shape->box[0] : shape->box[3];
    const float y = (i & 2) ? shape->box[1] : shape->box[4];
    const float z = (i & 4) ? shape->box[2] : shape->box[5];
    corners[i] = {x * m->right.x + y * m->up.x + z * m->at.x + m->pos.x,
                  x * m->right.y + y * m->up.y + z * m->at.y + m->pos.y,
                  x * m->right.z + y * m->up.z + z * m->at.z + m->pos.z};
  }
  return 8;
}

struct LureHitWalk {
  Lure* lure;
  Point3F centre;
  float radius;
  Point3F starts[8];
  Point3F ends[8];
  int32_t corners;
  bool hit;
  double fraction;
};

bool VisitLureHit(CollisionStructure* structure, void* data) {
  auto* walk = static_cast<LureHitWalk*>(data);
  if (structure == static_cast<CollisionStructure*>(walk->lure)) return true;
  if (structure->GetFlags() & OBJECT_NO_WALKS) return true;
  Point3F c{};
  structure->GetCenter(&c);
  const float reach = structure->GetRadius() + walk->radius;
  const float dx = c.x - walk->centre.x, dy = c.y - walk->centre.y, dz = c.z - walk->centre.z;
  if (dx * dx + dy * dy + dz * dz > reach * reach) return true;
  Shape* shape = LureHitShapeOf(structure);
  if (shape == nullptr) return true;
  for (int32_t i = 0; i < walk->corners; ++i) {
    NearestHitQuery query;
    query.start = {walk->starts[i].x, walk->starts[i].y, walk->starts[i].z};
    query.end = {walk->ends[i].x, walk->ends[i].y, walk->ends[i].z};
    if (shape->FindNearestHit(&query) && query.bestFraction < walk->fraction) {
      walk->hit = true;
      walk->fraction = query.bestFraction;
    }
  }
  return true;
}

}  // namespace

void Lure::ApplyPull(float dt) {
  const float water = ObjectWaterLevel();
  if (rod.slack == 0.0f && rod.reelIn != 0.0f) {
    const Point3F d{rod.tip.x - position.x, rod.tip.y - position.y, rod.tip.z - position.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f) {
      pull = {d.x / length * rod.reelIn, d.y / length * rod.reelIn, d.z / length * rod.reelIn};
      if (swingAngle != 0.0f) {
        // The swing leads the lure aside: the level part turned, nothing up or down.
        const float a = swingAngle / kDegreesPerRadian;
        const float x = pull.x * std::cos(a) + pull.z * std::sin(a);
        const float z = -pull.x * std::sin(a) + pull.z * std::cos(a);
        pull = {x, 0.0f, z};
      }
    }
  } else if (position.y <= water || rod.lineOut < 4.5f) {
    pull = {dt * velocity.x, 0.0f, dt * velocity.z};
  }
  position.x += pull.x;
  position.y += pull.y;
  position.z += pull.z;
}

void Lure::UpdateDepth(float dt) {
  const float water = ObjectWaterLevel();
  const LureDepthRow row = LureDepthRowFor(*this);
  const float h = horizontalSpeed;
  const float w = rod.lineTest;
  const float startY = position.y;
  float total = 0.0f;
  bool inWater = true;

  // 1. Above the water: a lure that has just left it on a steep line drops back; then it falls.
  if (position.y > water) {
    const bool wasAbove = (motionFlags & LURE_ABOVE_WATER) != 0;
    if (!wasAbove && bottomClearance != 0.0f && bottomHeight < water && water < rod.tip.y) {
      const float distance = Distance(rod.tip, position);
      // On the tip itself the lure hangs straight below it.
      const float c = distance > 0.0f ? (rod.tip.y - position.y) / distance : 1.0f;
      if (c >= 0.707f) {
        position.y -= (1.0f - c) * (position.y - water) * 3.412969f;
      } else {
        position.y = water;
      }
    }
    if (position.y > water) {
      const float k = velocity.y >= 0.0f ? 0.75f : 1.25f;
      float fall = (4.9f * dt - velocity.y * k) * dt;
      fall = std::min(fall, bottomHeight > water ? bottomClearance : position.y - water);
      position.y -= fall;
    }
    inWater = position.y <= water;
  }

  if (inWater) {
    // 2. Toward the kind's depth.
    const float d = water - position.y;
    const float sink = std::fabs(row.sink);
    const float v = d < row.depth ? sink : d > row.depth ? -sink : 0.0f;
    // 3. The retrieve's dive or rise.
    float retrieve = 0.0f;
    if (h < 2.0f) {
      if (row.dive < 0.0f) {
        retrieve = 0.5f * h * (0.0333f * w + 0.167f) * row.dive * dt;
      } else if (row.dive > 0.0f) {
        const float distance = Distance(rod.tip, position);
        const float ratio = distance > 0.0f ? std::clamp((rod.tip.y - position.y) / distance, -1.0f, 1.0f) : 1.0f;
        const float a = std::acos(ratio) * kDegreesPerRadian;
        if (a > 45.0f) {
          retrieve = (48.0f / (w + 8.0f)) * (1.0f - (90.0f - std::min(a, 90.0f)) * 0.02222222f) * row.dive * h * 0.18f * dt;
        }
      }
    }
    // 4. The step, eased over the last 0.3 and not past the target.
    const float r = row.depth - d;
    float step;
    if (v >= 0.0f) {
      step = r >= 0.3f ? 0.4f * v * dt : 0.4f * r * v * dt * 3.3333333f;
      if (row.depth != 0.0f) step = std::min(step, r);
    } else {
      step = -r >= 0.3f ? 0.4f * v * dt : 0.4f * r * v * dt * -3.3333333f;
      if (row.depth != 0.0f) step = std::max(step, r);
    }
    total = step + retrieve;
  }

  // 5. Bottom contact.
  const bool wasOnBottom = (motionFlags & LURE_ON_BOTTOM) != 0;
  motionFlags &= ~LURE_ON_BOTTOM;
  if (wasOnBottom) {
    if (bottomDrag < 0.005f) {
      total = -0.15f * dt;
      bottomDrag += 0.15f * dt;
      motionFlags |= LURE_ON_BOTTOM;
    }
  } else if (bottomClearance < 0.025f && h > 0.1f) {
    if (lureClass == LURE_CRANK) motionFlags |= LURE_ON_BOTTOM;
    bottomDrag = 0.0f;
    if (mudTimer.Remaining(0) == 0) MakeMudPuff();
  }
  total = std::min(total, bottomClearance);
  position.y -= total;
  // The dive and rise never lift a lure out of the water; one above it falls as it did in step 1.
  if (inWater) position.y = std::min(position.y, water);
  if (lureClass == LURE_CRANK && lureId != 3 && lureId != 4 && startY >= water && sinkSpeed < 0.001f && h < 0.001f) {
    position.y = water;
  }

  // 6. The line holds the lure to its length.
  const float distance = Distance(rod.tip, position);
  if (distance > rod.lineOut && distance > 0.0f) {
    const float excess = distance - rod.lineOut;
    const Point3F move{(rod.tip.x - position.x) / distance * excess, (rod.tip.y - position.y) / distance * excess,
                       (rod.tip.z - position.z) / distance * excess};
    position.x += move.x;
    position.y += move.y;
    position.z += move.z;
    // The pull, which sets the next frame's velocity, loses 0.8 of the move: a reeled pull toward
    // the tip is shortened by it, a drift away from the tip that the line stops is taken back by it
    // (taking the move off a drift grew it each frame until the lure's place overflowed).
    const float lose = pull.x * move.x + pull.y * move.y + pull.z * move.z >= 0.0f ? -0.8f : 0.8f;
    pull.x += lose * move.x;
    pull.y += lose * move.y;
    pull.z += lose * move.z;
    if (rod.lineOut >= 4.25f) position.y = std::min(position.y, water);
  }
}

void Lure::KeepAboveBottom() {
  Point3F corners[8];
  const int32_t count = LureWorldCorners(shape, position, corners);
  float least = FLT_MAX;
  for (int32_t i = 0; i < count; ++i) least = std::min(least, corners[i].y - GetTerrainHeight(corners[i]));
  bottomClearance = least;
  if (least < 0.0f) {
    position.y -= least;
    previousPosition.y -= least;
    bottomClearance = 0.0f;
    MoveShape();
  }
}

bool Lure::CollideWithObjects() {
  hitFlag = 0;
  LureHitWalk walk{this, position, 0.0f, {}, {}, 0, false, DBL_MAX};
  // The corners as they were and as they are: the box moved by the step.
  Point3F now[8];
  MoveShape();
  walk.corners = LureWorldCorners(shape, position, now);
  const Point3F step{position.x - previousPosition.x, position.y - previousPosition.y, position.z - previousPosition.z};
  for (int32_t i = 0; i < walk.corners; ++i) {
    walk.ends[i] = now[i];
    walk.starts[i] = {now[i].x - step.x, now[i].y - step.y, now[i].z - step.z};
  }
  const float length = std::sqrt(step.x * step.x + step.y * step.y + step.z * step.z);
  walk.radius = (shape != nullptr && shape->clump != nullptr ? shape->radius : 0.0f) + length;
  walk.centre = {position.x - step.x * 0.5f, position.y - step.y * 0.5f, position.z - step.z * 0.5f};
  ForAllCollisionStructures(VisitLureHit, &walk);
  if (!walk.hit) return false;
  hitFlag = 1;
  snagTimer.SetRemaining(static_cast<int>(snagTimer.limit));
  const float f = static_cast<float>(std::clamp(walk.fraction, 0.0, 1.0));
  position = {previousPosition.x + f * step.x, previousPosition.y + f * step.y, previousPosition.z + f * step.z};
  rotation = {previousRotation.x + f * (rotation.x - previousRotation.x),
              previousRotation.y + f * (rotation.y - previousRotation.y),
              previousRotation.z + f * (rotation.z - previousRotation.z)};
  velocity = {0.0f, 0.0f, 0.0f};
  previousPosition = position;
  MoveShape();
  return true;
}
