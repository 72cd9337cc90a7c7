// Fuzz target over the ".dds" reader and the DXT block decoders, on the Direct3D 8 driver over the
// stand-in device: the input is a file of the scratch folder, read on a device that takes every
// format (its blocks then decoded by the device's own decoder, on the processor), and on one that
// takes no compressed format (the reader decodes the first surface). A texture that reads has
// every level locked and is drawn once. The input is also handed to the decoders as blocks of a
// few sizes. Every input gives back all it made on the device. Seeds: files of each form the
// reader takes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "facet/driver/d3d8/d3d8dxttex.h"
#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "texture_fuzz_engine.h"

namespace {

void ReadLevels(Texture* texture) {
  Raster* raster = texture->raster;
  for (int32_t level = 0; level < baraster_GetNumLevels(raster); ++level) {
    if (baraster_Lock(raster, static_cast<uint8_t>(level), RASTER_LOCKREAD) != nullptr) baraster_Unlock(raster);
  }
}

// The input's bytes as blocks of a picture whose sides its first bytes give (at most 64 x 64):
// each decoder writes only the pixels of whole blocks and reads only the blocks they need.
void DecodeBlocks(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int32_t width = data[0] % 65, height = data[1] % 65;
  const size_t blocks = static_cast<size_t>(width / 4) * static_cast<size_t>(height / 4);
  const std::vector<uint8_t> source(data + 2, data + size);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  if (source.size() >= blocks * 8) d3d8dxttex_DecodeDXT1(width, height, pixels.data(), source.data());
  if (source.size() >= blocks * 16) {
    d3d8dxttex_DecodeDXT3(width, height, pixels.data(), source.data());
    d3d8dxttex_DecodeDXT5(width, height, pixels.data(), source.data());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  TextureFuzzStartEngine();
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  for (const auto& [name, bytes] : TextureFuzzDDSSeeds()) FuzzWriteSeed(corpus, name, bytes);
  TextureFuzzLiveObjects() = D3D8LiveObjects(d3d8driver.device);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("in.dds", data, size);
  for (const bool all : {true, false}) {
    TextureFuzzOfferAllFormats(all);
    D3D8ForceProcessorDXT(all);
    if (Texture* texture = d3d8dxttex_ReadDDSFile("in", "in.dds")) {
      ReadLevels(texture);
      TextureFuzzDraw(texture);
      batextur_Destroy(texture);
    }
    TextureFuzzClearErrors();
  }
  D3D8ForceProcessorDXT(false);
  DecodeBlocks(data, size);
  TextureFuzzCheckNothingLeftOnTheDevice();
  return 0;
}
