// Bitmap tables made in memory: a loader registered under ".gen" fills each frame with seeded
// pixels, so that the system's own savers write the ".tbb" and ".bmp" fixtures the tests read.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files_fixture.h"
#include "toolbox/tbbitmaptable.h"

struct GeneratedTable {
  int32_t format = 8888;
  std::vector<std::pair<int32_t, int32_t>> sizes;  // width, height of each frame
  uint32_t seed = 1;
  bool palette = false;  // 8-bit tables: seeded colours
  bool solid = false;    // every pixel of frame n is the generator's pixel (0, 0) of frame n
};

// Bytes of a ".bmp" file written field by field, for the cases the saver never writes.
struct BmpSpec {
  uint32_t headerSize = 40;  // 12: core header
  bool fileHeader = true;
  int32_t width = 2, height = 2;  // negative height: rows top to bottom
  uint16_t planes = 1, bits = 24;
  uint32_t compression = 0;
  uint32_t masks[3] = {0, 0, 0};  // written after a 40-byte header (or inside a longer one) for compression 3
  uint32_t colourCount = 0;       // biClrUsed
  uint32_t tableEntries = 0;      // colour entries actually written
  std::vector<uint8_t> rows;      // pixel data as stored
};
std::vector<uint8_t> BmpBytes(const BmpSpec& spec);

// The byte the generator puts at byte b of pixel (x, y) of a frame.
uint8_t GeneratedByte(uint32_t seed, uint32_t frame, int32_t x, int32_t y, int32_t b);
TBColor GeneratedColour(uint32_t seed, int i);

// A scratch folder with the standard loaders and the generator installed.
class BitmapTest : public FilesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens "<name>.gen" with every frame loaded; the caller removes it.
  TBBitmapTable* Generate(const std::string& name, const GeneratedTable& spec);
  // True when every pixel of the record equals the generator's pixel (rows of width x bytes).
  static bool MatchesGenerated(const TBImageRecord& image, uint32_t seed, uint32_t frame);
};
