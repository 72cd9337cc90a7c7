// The fishing line from the rod tip to the lure, or to the hooked fish, and for rigs with a leader
// the short leader from the lure to its companion. It is no force simulation: each frame it
// rebuilds a chain of points half a foot apart between the two ends, lets the points above the
// water sink toward it while the line is not tight, and places the lure (and on a leader rig the
// companion) from the chain. The rod owns the line length; the line only shows it. The shape's model
// is the hook ("./models/hook.dff"), drawn at the companion of a leader rig.
#pragma once

#include <cstdint>

#include "game/world/point3f.h"
#include "game/world/shape.h"
#include "toolbox/tbarray.h"

constexpr const char* kHookModel = "./models/hook.dff";
constexpr float kHalfFoot = 0.15243903f;
constexpr int32_t kLineMaxPoints = 399;
constexpr int32_t kLeaderMaxPoints = 20;
constexpr float kLineSink = 0.25f;

// One point of the chain.
struct LinePoint {
  Point3F position;
  float first;     // 0 for the first point
  uint32_t spare;  // not used
};

class FishingLine : public Shape {
 public:
  FishingLine();
  ~FishingLine() override;

  // The per-frame rebuild (after the lure's update); dt is not used.
  void Simulate(float dt = 0.0f);
  // The rod's guides, the line and the leader; the hook at the companion. Nothing without an angler
  // or while driving.
  int32_t Render(const RenderCamera* camera) override;

  TBArray<LinePoint> points{TBARRAY_ZERO, 5};
  TBArray<LinePoint> leader{TBARRAY_ZERO, 5};
  Point3F reelPoint{};  // drawn to the rod's seventh guide when set

 private:
  void ForwardPass(Point3F start, int32_t n);
  void BackwardPass(const Point3F& tip, float sink, float water, int32_t n);
  void PlaceLeader(int32_t wanted);
};
