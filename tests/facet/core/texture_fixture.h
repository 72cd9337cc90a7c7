// The engine over the recording driver with rasters in memory: every raster is 32-bit (bytes red,
// green, blue, alpha) with its mip levels, so that the texture module's read path can be followed
// level by level without a device.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "facet/core/baraster.h"
#include "facet/engine_fixture.h"

struct MemoryRasters {
  struct Levels {
    std::vector<std::vector<uint8_t>> pixels;  // level by level, rows of width x 4 bytes
  };
  std::map<const Raster*, Levels> rasters;
  std::vector<std::string> calls;  // "set L<level> <width>x<height>" for each raster set from an image
  bool refuseCreate = false;
  bool declineMipLevels = false;  // creation drops the mip bit

  static MemoryRasters* current;
};

class MemoryRasterTest : public EngineTest {
 protected:
  void beforeOpen() override;
  MemoryRasters memory;
};

// The first pixel of a raster level, as red, green, blue, alpha.
std::vector<uint8_t> FirstPixel(const Raster* raster, int level);
