// Particle tanks on the Direct3D 8 driver over the stand-in device: the world attached as the
// model writer does it, the tank plugin after it, the engine started, and a camera looking along
// +z from (0, 0, -10) whose update the tests begin and end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/engine_fixture.h"
#include "facet/plugin/rpptank.h"
#include "facet/world/baclump.h"

class PTankTest : public d3d8drivertest::DriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The window's size, before the engine starts.
  virtual void windowSize(int* width, int* height) const;
  // Before the engine starts: for tests that script the adapter.
  virtual void beforeStart() {}

  // Begins and ends the camera's update (a new render frame each time).
  void BeginFrame();
  void EndFrame();
  // Turns the camera's frame to these axes (at its position).
  void Aim(V3d right, V3d up, V3d at);

  // A tank destroyed at the end of the test.
  Atomic* Tank(int32_t maxPCount, uint32_t dataFlags, uint32_t platformFlags = 0);
  // Writes positions through a write lock.
  void WritePositions(Atomic* atomic, const std::vector<V3d>& positions);
  // The bytes of what the tank last wrote: numParticles x vertices a particle x stride.
  std::vector<uint8_t> WrittenVertices(Atomic* atomic);
  // Trace lines with this prefix, of the given list.
  static std::vector<std::string> With(const std::vector<std::string>& trace, const std::string& prefix);

  RenderCamera* camera_ = nullptr;
  Raster* screen_ = nullptr;
  Raster* depth_ = nullptr;
  std::vector<Atomic*> tanks_;
};

// The float at `offset` of a byte vector.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset);
V3d V3dAt(const std::vector<uint8_t>& bytes, size_t offset);
