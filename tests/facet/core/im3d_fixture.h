// Immediate-mode 3D and the standard nodes over the recording driver: a camera whose view matrix
// is the identity (object space is camera space: x / z and y / z from 0 to 1 are on screen) on a
// 640 x 480 frame raster, the draws and render states the nodes hand the driver, and a probe node
// that records the packet it is given.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "facet/core/baim3d.h"
#include "facet/core/bacamera.h"
#include "facet/core/baraster.h"
#include "facet/engine_fixture.h"

namespace im3dtest {

struct Draw {
  int32_t primType;
  bool indexed;
  std::vector<ScrSpace2DVertex> vertices;
  std::vector<uint16_t> indices;
};

// What the probe saw, and through which output of the node before it ("ClipAllClipped" ...).
struct ProbeRecord {
  int runs = 0;
  std::vector<CamSpace3DVertex> cam;
  std::vector<ScrSpace2DVertex> scr;
  std::vector<uint16_t> indices;
  MeshState mesh{};
  bool hasMesh = false;
};

// "Probe.csl" takes camera and screen vertices, indices and the mesh state where they are.
NodeDefinition* Im3dProbeDefinition();
extern ProbeRecord probe;

ObjSpace3DVertex Vertex(float x, float y, float z, uint32_t colour = 0xFFFFFFFF, float u = 0.0f, float v = 0.0f);

class Im3DTest : public EngineTest {
 protected:
  void beforeOpen() override;
  void SetUp() override;
  void TearDown() override;

  // Re-sets the camera (ends and begins its update again).
  void UseCamera(int32_t projection, float nearPlane, float farPlane);
  // A render pipeline of the render set-up, `middle` and the probe behind output `probeOutput` of
  // the last middle node, made current for the type.
  Pipeline* ProbePipeline(std::vector<NodeDefinition*> middle, int32_t primType, uint32_t probeOutput = 0);

  RenderCamera* camera_ = nullptr;
  Raster raster_{};
  std::vector<Pipeline*> pipelines_;

 public:
  static std::vector<Draw> draws;
  static std::vector<std::pair<int32_t, uintptr_t>> stateSets;
  static std::map<int32_t, uintptr_t> states;
};

}  // namespace im3dtest
