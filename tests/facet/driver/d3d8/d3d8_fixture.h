// The engine on the Direct3D 8 driver over a hidden window, with the stand-in's adapter
// scriptable before the engine opens, and what the driver tests read back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8raster.h"
#include "facet/owners.h"
#include "engine_picture.h"
#include "picture.h"
#include "platform/d3d8.h"

namespace d3d8drivertest {

// A desktop of 640 x 480 in X8R8G8B8 with the stand-in's own formats and caps, no video modes.
D3D8Adapter BaseAdapter();

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Scripts the adapters the driver will find (call before Open).
  void Script(const std::vector<D3D8Adapter>& adapters);
  bool Open();
  bool Start();  // opens first when needed
  void Stop();
  // The memory functions the engine is initialised with; null: the runtime library's.
  virtual const MemoryFunctions* memoryFunctions() const { return nullptr; }

  IDirect3DDevice8* device() const { return d3d8driver.device; }
  // The device calls since the last look, from the driver's start on.
  std::vector<std::string> Trace();
  // Trace lines that begin with `prefix`.
  std::vector<std::string> Calls(const std::string& prefix);
  DWORD DeviceRenderState(D3DRENDERSTATETYPE state);
  DWORD DeviceStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type);

  HWND window_ = nullptr;
  bool opened_ = false;
  bool started_ = false;
  std::vector<std::string> trace_;
};

// A 32-bit raster's level-0 pixels through a read lock, without their top byte.
std::vector<uint32_t> ReadPixels(Raster* raster);

// The device's picture and the cameras' stand (tests/engine_picture.h).
using ::DevicePicture;
using ::LookAt;

// A raster record with its device extension, as the raster module makes them.
struct TestRaster {
  alignas(16) unsigned char bytes[256] = {};
  TestRaster(uint8_t type, IDirect3DBaseTexture8* texture, bool alpha, uint8_t anisotropy = 1);
  Raster* raster() { return reinterpret_cast<Raster*>(bytes); }
  D3D8RasterExt* ext() { return d3d8raster_GetExt(raster()); }
};

}  // namespace d3d8drivertest
