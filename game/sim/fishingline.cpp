/*
 * Rebuilds the fishing line each frame from the player's pole and lure, and draws it with the rod.
 * Simulate sizes the chain to the line out and lays it twice: ForwardPass goes from the lure end
 * and BackwardPass from the rod tip. It then turns and places the lure, and the companion on a
 * leader rig, from the chain. Render draws whatever Simulate last left in `points` and `leader`,
 * through the LineDraw table, with alpha blending that it saves beforehand and restores at the
 * end. The rod's guides, the chain and the leader share the one vertex buffer reserved at
 * construction.
 */
#include "game/sim/fishingline.h"

#include <algorithm>
#include <cmath>

#include "facet/core/baim3d.h"
#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rphanim.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/camera.h"
#include "game/world/object.h"
#include "game/world/player.h"
#include "game/world/scene.h"

namespace {

// Degrees in a radian; it turns the atan2 and asin results into the degrees the lure's rotation
// holds.
constexpr float kLineDegrees = 57.295776f;

// The qualified call runs the base Shape draw of the hook model, not FishingLine::Render, so
// drawing the hook does not re-enter the line's own Render.
int32_t EngineRenderHook(Shape* hook, const RenderCamera* camera) { return hook->Shape::Render(camera); }

float LineDistance(const Point3F& a, const Point3F& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// `from` moved `step` toward `to`, whose distance is `d` (> 0).
Point3F LineToward(const Point3F& from, const Point3F& to, float d, float step) {
  // Each caller passes a step no larger than d, so the result lies on the segment and never passes
  // `to`.
  const float f = step / d;
  return {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f};
}

// Yaw and pitch (degrees) along a segment; a component below 1e-6 leaves its angle.
void LineTurnAlong(Point3F& rotation, const Point3F& from, const Point3F& to) {
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  // atan2(dx, dz) gives heading 0 along +z and 90 along +x; a nearly vertical segment keeps the
  // old yaw rather than take a noisy one.
  if (dx * dx >= 1e-12f || dz * dz >= 1e-12f) rotation.y = std::atan2(dx, dz) * kLineDegrees;
  const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A rising segment (dy > 0) gives a negative pitch; the clamp keeps asin in its domain when
  // rounding puts dy / length just past 1.
  if (length >= 1e-6f && std::fabs(dy) >= 1e-6f) rotation.x = -std::asin(std::clamp(dy / length, -1.0f, 1.0f)) * kLineDegrees;
}

// Sets the lure's own fields and its shape together, so the sim state and the drawn model agree.
void LinePlace(Lure& lure, const Point3F& position, const Point3F& rotation) {
  lure.position = position;
  lure.rotation = rotation;
  lure.PlaceShape(position, rotation);
}

ObjSpace3DVertex LineVertex(const Point3F& p, uint32_t colour) {
  return ObjSpace3DVertex{{p.x, p.y, p.z}, {0.0f, 0.0f, 0.0f}, colour, 0.0f, 0.0f};
}

bool LineCameraDriving() {
  // With no scene or no camera the line counts as not driving and is drawn.
  return CurrentScene != nullptr && CurrentScene->camera != nullptr && CurrentScene->camera->mode == CAMERA_DRIVING;
}

}  // namespace

const LineDrawCalls kEngineLineDraw = {baim3d_Transform,          baim3d_RenderPrimitive,   baim3d_End,
                                       baimmedi_RenderStateSet, baimmedi_RenderStateGet, EngineRenderHook};
// A writable copy of the engine table; every draw and render-state call in this file goes through
// it, so swapping the table redirects all of them.
LineDrawCalls LineDraw = kEngineLineDraw;

FishingLine::FishingLine() : Shape(kHookModel) {
  points.Resize(kLineMaxPoints);
  leader.Resize(kLeaderMaxPoints);
  // The rod's guides (two vertices a segment) share the draw's vertices with the chain.
  vertices_.Resize(std::max(kLineMaxPoints, 2 * (kRodGuideSegments + 1)));
  // The chains start empty, with their storage already reserved.
  points.count = leader.count = 0;
}

FishingLine::~FishingLine() {
  points.Reset();
  leader.Reset();
  vertices_.Reset();
}

// ---- The rebuild ------------------------------------------------------------------------------

void FishingLine::Simulate(float) {
  const Pole* rod = ThePlayer.pole;
  Lure* lure = ThePlayer.lure;
  // With no line out both chains are emptied, so Render's polyline draws reject them (fewer than 2
  // points).
  if (rod == nullptr || rod->lineOut == 0.0f || lure == nullptr) {
    points.count = leader.count = 0;
    return;
  }
  // A tight line does not sag: the sink is only applied while the tension is zero or less.
  float sink = rod->tension > 0.0f ? 0.0f : kLineSink;
  // Point 0 is the lure end and must exist before the growth loop copies the tip after it.
  if (points.count == 0) points.Append(LinePoint{});
  const Point3F tip = rod->tip;
  const float water = ObjectWaterLevel();
  const float leaderLength = lure->GetLeaderLength();
  // For example, a lineOut of 10 gives trunc(0.8 × 10 × 6.56) = trunc(52.48) = 52 points.
  const int32_t wanted = std::min(static_cast<int32_t>(0.8f * rod->lineOut * 6.56f), kLineMaxPoints);

  while (points.count < wanted) {
    // New points start at the tip. Each one halves the sink, so a line paid out quickly sags less
    // that frame: three new points take 0.25 down to 0.03125.
    if (!points.Append(LinePoint{tip, 1.0f, 0})) break;
    sink *= 0.5f;
  }
  // Trimming stops at 2 points, and each new last point is moved to the tip so the chain still
  // ends there.
  while (points.count > wanted && points.count >= 3) {
    --points.count;
    points.data[points.count - 1].position = tip;
  }
  points.data[0].first = 0.0f;

  Point3F start = lure->position;
  const bool hooked = rod->hookedFish != nullptr;
  // On a hooked leader rig the line runs from the companion, and the lure is placed along the
  // chain later.
  if (hooked && leaderLength > 0.0f && lure->companionLure != nullptr) start = lure->companionLure->position;
  ForwardPass(start);
  BackwardPass(tip, sink, water);

  if (leaderLength <= 0.0f || wanted < 2 || points.count < 2) {
    leader.count = 0;
    return;
  }
  if (hooked) {
    leader.count = 0;
    PlaceLureOnFish(leaderLength);
  } else {
    PlaceLeader(leaderLength);
  }
}

void FishingLine::ForwardPass(Point3F start) {
  for (int32_t i = 0; i + 1 < points.count; ++i) {
    points.data[i].position = start;
    const Point3F& next = points.data[i + 1].position;
    const float d = LineDistance(start, next);
    // Once the next point is within half a foot the rest of the chain keeps last frame's
    // positions.
    if (d <= kHalfFoot) break;
    start = LineToward(start, next, d, kHalfFoot);
  }
}

void FishingLine::BackwardPass(const Point3F& tip, float sink, float water) {
  Point3F p = tip;
  for (int32_t i = points.count - 1; i >= 1; --i) {
    points.data[i].position = p;
    Point3F& before = points.data[i - 1].position;
    // Point 0 is fixed to the lure end and never sinks; the others drop by `sink` but not below
    // the water level.
    if (i - 1 != 0 && before.y > water) before.y = std::max(before.y - sink, water);
    const float d = LineDistance(p, before);
    // The walk stops early only where the line is settled: the gap is short, and the line is
    // either tight or already under water.
    if (d < kHalfFoot && (sink == 0.0f || before.y < water)) break;
    // A gap already within half a foot keeps that point; a longer one is pulled in to exactly half
    // a foot from p.
    p = d <= kHalfFoot ? before : LineToward(p, before, d, kHalfFoot);
  }
}

void FishingLine::PlaceLeader(float leaderLength) {
  Lure* lure = ThePlayer.lure;
  Point3F rotation = lure->rotation;
  // The lure faces along the chain's first segment, toward the rod.
  LineTurnAlong(rotation, points.data[0].position, points.data[1].position);
  LinePlace(*lure, lure->position, rotation);
  lure->PlaceCompanion(true);
  Lure* companion = lure->companionLure;
  if (companion == nullptr) {
    leader.count = 0;
    return;
  }
  // For example, a leader of 0.3 gives trunc(0.3 / 0.0381) + 1 = 8 points, 0.3 / 7 ≈ 0.043 apart.
  const int32_t n = std::clamp(static_cast<int32_t>(leaderLength / kLeaderSpacing) + 1, 2, kLeaderMaxPoints);
  const float spacing = leaderLength / static_cast<float>(n - 1);
  leader.count = 0;
  Point3F p = companion->position;
  for (int32_t k = 0; k < n; ++k) {
    leader.Append(LinePoint{p, k == 0 ? 0.0f : 1.0f, 0});
    const float d = LineDistance(p, lure->position);
    // The walk snaps to the lure once it is within one spacing, so the last point lands on the
    // lure even when the companion is nearer than the leader's length.
    if (d > spacing) p = LineToward(p, lure->position, d, spacing);
    else p = lure->position;
  }
  Point3F turn = companion->rotation;
  // The companion turns to face along the last leader segment, toward the lure; n is at least 2,
  // so both indices are valid.
  LineTurnAlong(turn, leader.data[leader.count - 2].position, leader.data[leader.count - 1].position);
  LinePlace(*companion, companion->position, turn);
  // The hook rides the companion's animation.
  if (animationCount > 0 && hierarchies[0] != nullptr && animations[0] != nullptr && animations[0]->duration > 0.0f) {
    // fmod wraps the companion's running time into the clip's length.
    rphanim_HierarchySetCurrentAnimTime(hierarchies[0], std::fmod(companion->animationTime, animations[0]->duration));
    rphanim_HierarchyUpdateMatrices(hierarchies[0]);
  }
}

void FishingLine::PlaceLureOnFish(float leaderLength) {
  Lure* lure = ThePlayer.lure;
  float walked = 0.0f;
  for (int32_t i = 0; i + 1 < points.count; ++i) {
    const Point3F& a = points.data[i].position;
    const Point3F& b = points.data[i + 1].position;
    const float segment = LineDistance(a, b);
    // The lure sits leaderLength along the chain from point 0. With segments of 0.15 and a leader
    // of 0.4, it lands 0.1 into the third segment. A chain shorter than the leader leaves the lure
    // unmoved, and zero-length segments are skipped.
    if (walked + segment < leaderLength || segment <= 0.0f) {
      walked += segment;
      continue;
    }
    Point3F rotation = lure->rotation;
    LineTurnAlong(rotation, a, b);
    LinePlace(*lure, LineToward(a, b, segment, leaderLength - walked), rotation);
    return;
  }
}

// ---- The draw ---------------------------------------------------------------------------------

int32_t FishingLine::DrawPolyline(const TBArray<LinePoint>& chain, uint32_t colour) {
  // The vertices were reserved for the longest chain at construction.
  if (chain.count < 2 || chain.count > vertices_.capacity) return 0;
  for (int32_t i = 0; i < chain.count; ++i) vertices_.data[i] = LineVertex(chain.data[i].position, colour);
  // End is only called after a successful Transform; a failed one draws nothing and returns 0.
  if (LineDraw.Transform(vertices_.data, static_cast<uint32_t>(chain.count), nullptr, IM3D_ALLOPAQUE) == nullptr) return 0;
  const int32_t drawn = LineDraw.RenderPrimitive(PRIMTYPE_POLYLINE);
  LineDraw.End();
  return drawn;
}

int32_t FishingLine::Render(const RenderCamera* camera) {
  const Pole* rod = ThePlayer.pole;
  const Lure* lure = ThePlayer.lure;
  // The buffer must hold the rod's guides, at two vertices a segment, before anything is drawn.
  if (ThePlayer.fisherman == nullptr || rod == nullptr || LineCameraDriving()) return 0;
  if (vertices_.capacity < 2 * (kRodGuideSegments + 1)) return 0;  // the reservation failed
  // Above the water and seen from below it: the same grey.
  const uint32_t colours[2] = {kLineColour, kLineColour};
  const bool below = CurrentScene != nullptr && CurrentScene->camera != nullptr &&
                     CurrentScene->camera->position.y <= ObjectWaterLevel();
  const uint32_t colour = colours[below ? 1 : 0];

  uintptr_t source = 0, destination = 0;
  LineDraw.RenderStateGet(ENGINESTATE_SRCBLEND, &source);
  LineDraw.RenderStateGet(ENGINESTATE_DESTBLEND, &destination);
  LineDraw.RenderStateSet(ENGINESTATE_SRCBLEND, reinterpret_cast<void*>(static_cast<uintptr_t>(D3DBLEND_SRCALPHA)));
  LineDraw.RenderStateSet(ENGINESTATE_DESTBLEND, reinterpret_cast<void*>(static_cast<uintptr_t>(D3DBLEND_INVSRCALPHA)));

  // The rod: each bend node to the next, the last to the grip; through the reel point at the seventh.
  const bool reel = reelPoint.x != 0.0f || reelPoint.y != 0.0f || reelPoint.z != 0.0f;
  // Without a rod shape the grip falls back to the last bend node, and that final segment then has
  // zero length.
  const Point3F grip = rod->shape != nullptr ? rod->shape->position : rod->nodes[POLE_NODES - 1];
  int32_t v = 0;
  // Each call writes two vertices, the layout PRIMTYPE_LINELIST expects.
  const auto segment = [&](const Point3F& a, const Point3F& b) {
    vertices_.data[v++] = LineVertex(a, colour);
    vertices_.data[v++] = LineVertex(b, colour);
  };
  for (int32_t i = 0; i + 1 < POLE_NODES; ++i) {
    // A set reel point splits the guide segment from node 6 into two, through the reel.
    if (i == 6 && reel) {
      segment(rod->nodes[i], reelPoint);
      segment(reelPoint, rod->nodes[i + 1]);
    } else {
      segment(rod->nodes[i], rod->nodes[i + 1]);
    }
  }
  segment(rod->nodes[POLE_NODES - 1], grip);
  int32_t drawn = 0;
  if (LineDraw.Transform(vertices_.data, static_cast<uint32_t>(v), nullptr, IM3D_ALLOPAQUE) != nullptr) {
    drawn += LineDraw.RenderPrimitive(PRIMTYPE_LINELIST);
    LineDraw.End();
  }

  if (rod->lineOut != 0.0f) drawn += DrawPolyline(points, colour);
  // The leader and the hook are only drawn while no fish is hooked; once one is, the lure rides
  // the line instead.
  if (lure != nullptr && lure->GetLeaderLength() > 0.0f && rod->hookedFish == nullptr) {
    drawn += DrawPolyline(leader, colour);
    if (const Lure* companion = lure->companionLure) {
      position = companion->position;
      // The hook is drawn at the companion, its yaw offset by 20 degrees, rolled 180 and scaled to
      // 0.95; the pending flags make UpdateFrame rebuild the frame from these values.
      rotation = {companion->rotation.x, companion->rotation.y - 20.0f, 180.0f};
      scale = {0.95f, 0.95f, 0.95f};
      pending |= NODE_POSITION_PENDING | NODE_ROTATION_PENDING | NODE_SCALE_PENDING;
      UpdateFrame();
      drawn += LineDraw.RenderHook(this, camera);
    }
  }

  // The saved blend states are put back so later draws are unaffected.
  LineDraw.RenderStateSet(ENGINESTATE_SRCBLEND, reinterpret_cast<void*>(source));
  LineDraw.RenderStateSet(ENGINESTATE_DESTBLEND, reinterpret_cast<void*>(destination));
  return drawn;
}
