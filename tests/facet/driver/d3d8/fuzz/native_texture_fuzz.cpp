// Fuzz target over the native texture reader of the Direct3D 8 driver (texture dictionaries), on
// the stand-in device: the input is read as a dictionary chunk and as one native texture, on a
// device that takes every format and on one that takes no compressed format, with the conversion
// switch off and on. A dictionary that reads has its textures' levels locked and drawn, and is
// written back by the engine's writer: what it writes reads again. Every input gives back all it
// made on the device. Seeds: dictionaries the engine's writer makes of textures of every raster
// form, compressed ones read from ".dds" files.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/driver/d3d8/d3d8dxttex.h"
#include "facet/driver/d3d8/d3d8texdic.h"
#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "texture_fuzz_engine.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> Written(const TexDictionary* dictionary) {
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  if (out == nullptr) return {};
  const bool written = babintex_DictionaryStreamWrite(dictionary, out) != nullptr;
  MemoryRecord record = {};
  bastream_Close(out, &record);
  std::vector<uint8_t> bytes(record.start, record.start + record.length);
  bamemory_Free(record.start);
  return written ? bytes : std::vector<uint8_t>();
}

TexDictionary* ReadDictionary(const uint8_t* data, size_t size) {
  MemoryRecord record = {const_cast<uint8_t*>(data), static_cast<uint32_t>(size)};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  if (in == nullptr) return nullptr;
  TexDictionary* dictionary = nullptr;
  if (babinary_FindChunk(in, CHUNK_TEXDICTIONARY, nullptr, nullptr)) dictionary = babintex_DictionaryStreamRead(in);
  bastream_Close(in, nullptr);
  return dictionary;
}

Texture* ReadNative(const uint8_t* data, size_t size) {
  MemoryRecord record = {const_cast<uint8_t*>(data), static_cast<uint32_t>(size)};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  if (in == nullptr) return nullptr;
  Texture* texture = nullptr;
  if (!d3d8texdic_NativeTextureRead(in, &texture, static_cast<int32_t>(size))) texture = nullptr;
  bastream_Close(in, nullptr);
  return texture;
}

Texture* UseTexture(Texture* texture, void*) {
  Raster* raster = texture->raster;
  for (int32_t level = 0; raster != nullptr && level < baraster_GetNumLevels(raster); ++level) {
    if (baraster_Lock(raster, static_cast<uint8_t>(level), RASTER_LOCKREAD) != nullptr) baraster_Unlock(raster);
  }
  TextureFuzzDraw(texture);
  return texture;
}

// A texture of `flags` (a raster format and its options), its levels and palette filled.
Texture* MadeTexture(const char* name, int32_t width, int32_t height, uint32_t flags) {
  Raster* raster = baraster_Create(width, height, 0, RASTER_TEXTURE | flags);
  if (raster == nullptr) std::abort();
  for (int32_t level = 0; level < baraster_GetNumLevels(raster); ++level) {
    uint8_t* pixels = baraster_Lock(raster, static_cast<uint8_t>(level), RASTER_LOCKWRITE);
    if (pixels == nullptr) std::abort();
    const std::vector<uint8_t> bytes = TextureFuzzBytes(static_cast<size_t>(raster->stride) * raster->height,
                                                        static_cast<uint32_t>(level + width));
    std::copy(bytes.begin(), bytes.end(), pixels);
    baraster_Unlock(raster);
  }
  if (flags & RASTER_PAL8) {
    uint8_t* palette = baraster_LockPalette(raster, RASTER_LOCKWRITE);
    if (palette == nullptr) std::abort();
    const std::vector<uint8_t> bytes = TextureFuzzBytes(1024, 9);
    std::copy(bytes.begin(), bytes.end(), palette);
    baraster_UnlockPalette(raster);
  }
  Texture* texture = batextur_SetName(batextur_Create(raster), name);
  batextur_SetMaskName(texture, "mask");
  texture->filterAddressing = 0x3304;
  return texture;
}

void WriteSeeds(const std::string& corpus) {
  TexDictionary* plain = batextur_DictionaryCreate();
  batextur_DictionaryAddTexture(plain, MadeTexture("skin", 8, 4, RASTER_FORMAT_8888 | RASTER_MIPMAP));
  batextur_DictionaryAddTexture(plain, MadeTexture("fin", 5, 3, RASTER_FORMAT_565));
  batextur_DictionaryAddTexture(plain, MadeTexture("eye", 4, 4, RASTER_FORMAT_1555 | RASTER_MIPMAP));
  batextur_DictionaryAddTexture(plain, MadeTexture("gill", 2, 2, RASTER_FORMAT_4444));
  batextur_DictionaryAddTexture(plain, MadeTexture("weed", 4, 2, RASTER_FORMAT_888));
  FuzzWriteSeed(corpus, "plain.txd", Written(plain));
  batextur_DictionaryDestroy(plain);

  TexDictionary* palette = batextur_DictionaryCreate();
  batextur_DictionaryAddTexture(palette, MadeTexture("lure", 4, 4, RASTER_FORMAT_888 | RASTER_PAL8));
  FuzzWriteSeed(corpus, "palette.txd", Written(palette));
  batextur_DictionaryDestroy(palette);

  // Compressed textures as the ".dds" reader makes them on a device that takes their blocks.
  TexDictionary* compressed = batextur_DictionaryCreate();
  for (const auto& [name, bytes] : TextureFuzzDDSSeeds()) {
    if (name == "argb.dds" || name == "rgb565.dds" || name == "cube.dds" || name == "cube_tall.dds") continue;
    FuzzWriteFile(name, bytes.data(), bytes.size());
    Texture* texture = d3d8dxttex_ReadDDSFile(name.c_str(), name.c_str());
    if (texture == nullptr) std::abort();
    batextur_DictionaryAddTexture(compressed, texture);
  }
  FuzzWriteSeed(corpus, "compressed.txd", Written(compressed));
  batextur_DictionaryDestroy(compressed);

  // One native texture chunk alone.
  Texture* single = MadeTexture("single", 4, 2, RASTER_FORMAT_8888);
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  if (out == nullptr || !d3d8texdic_NativeTextureWrite(out, single, 0)) std::abort();
  MemoryRecord record = {};
  bastream_Close(out, &record);
  FuzzWriteSeed(corpus, "native", record.start, record.length);
  bamemory_Free(record.start);
  batextur_Destroy(single);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  TextureFuzzStartEngine();
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  TextureFuzzClearErrors();
  TextureFuzzLiveObjects() = D3D8LiveObjects(d3d8driver.device);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  for (int pass = 0; pass < 4; ++pass) {
    TextureFuzzOfferAllFormats(pass < 2);
    d3d8texdic_SetNativeConversion(pass % 2);
    if (TexDictionary* dictionary = ReadDictionary(data, size)) {
      batextur_DictionaryForAllTextures(dictionary, UseTexture, nullptr);
      const std::vector<uint8_t> again = Written(dictionary);
      Check(!again.empty());
      TexDictionary* back = ReadDictionary(again.data(), again.size());
      Check(back != nullptr);
      batextur_DictionaryDestroy(back);
      batextur_DictionaryDestroy(dictionary);
    }
    if (Texture* texture = ReadNative(data, size)) {
      UseTexture(texture, nullptr);
      batextur_Destroy(texture);
    }
    TextureFuzzClearErrors();
  }
  d3d8texdic_SetNativeConversion(0);
  TextureFuzzCheckNothingLeftOnTheDevice();
  return 0;
}
