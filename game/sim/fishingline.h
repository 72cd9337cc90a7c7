// The fishing line from the rod tip to the lure, or to the hooked fish, and for rigs with a leader
// the short leader from the lure to its companion. It is no force simulation: each frame it
// rebuilds a chain of points half a foot apart between the two ends, lets the points above the
// water sink toward it while the line is not tight, and places the lure (and on a leader rig the
// companion) from the chain. The rod owns the line length; the line only shows it. The shape's model
// is the hook ("./models/hook.dff"), drawn at the companion of a leader rig.
//
// The chain holds trunc(0.8 x lineOut x 6.56) points (one per half foot of 80 % of the line), at
// most 399; the leader at most 20, one per 1.5 inches of the leader's length plus one. Both arrays
// are reserved at construction and nothing is allocated per frame.
#pragma once

#include <cstdint>

#include "facet/core/p2nodes.h"
#include "game/world/point3f.h"
#include "game/world/shape.h"
#include "toolbox/tbarray.h"

struct Matrix;

constexpr const char* kHookModel = "./models/hook.dff";
constexpr float kHalfFoot = 0.15243903f;
constexpr int32_t kLineMaxPoints = 399;
constexpr int32_t kLeaderMaxPoints = 20;
constexpr float kLineSink = 0.25f;
constexpr float kLeaderSpacing = 0.0381f;  // 1.5 inches
constexpr uint32_t kLineColour = 0xFF808080;
// The rod's guides: 8 segments, 9 with the reel point.
constexpr int32_t kRodGuideSegments = 8;

// One point of the chain.
struct LinePoint {
  Point3F position;
  float first;     // 0 for the first point
  uint32_t spare;  // not used
};

// What the line draws through: the engine's immediate mode and render states, unless a test puts
// its recorder in.
struct LineDrawCalls {
  ObjSpace3DVertex* (*Transform)(ObjSpace3DVertex* vertices, uint32_t count, const Matrix* matrix, uint32_t flags);
  int32_t (*RenderPrimitive)(int32_t primType);
  int32_t (*End)();
  int32_t (*RenderStateSet)(int32_t state, void* value);
  int32_t (*RenderStateGet)(int32_t state, void* value);
  // The hook model's draw.
  int32_t (*RenderHook)(Shape* hook, const RenderCamera* camera);
};
extern LineDrawCalls LineDraw;
// The engine's calls.
extern const LineDrawCalls kEngineLineDraw;

class FishingLine : public Shape {
 public:
  FishingLine();
  ~FishingLine() override;

  // The per-frame rebuild (after the lure's update); dt is not used.
  void Simulate(float dt = 0.0f);
  // The rod's guides, the line and the leader; the hook at the companion. Nothing without an angler
  // or while driving. The blend states are restored after.
  int32_t Render(const RenderCamera* camera) override;

  TBArray<LinePoint> points{TBARRAY_ZERO, 5};
  TBArray<LinePoint> leader{TBARRAY_ZERO, 5};
  Point3F reelPoint{};  // drawn to the rod's seventh guide when set

 private:
  void ForwardPass(Point3F start);
  void BackwardPass(const Point3F& tip, float sink, float water);
  void PlaceLeader(float leaderLength);
  void PlaceLureOnFish(float leaderLength);
  int32_t DrawPolyline(const TBArray<LinePoint>& chain, uint32_t colour);

  TBArray<ObjSpace3DVertex> vertices_{0, 5};  // the draw's vertices, reserved with the chain
};
