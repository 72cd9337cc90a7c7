// Fuzz target over the engine's chunk reader: any bytes given as a memory
// stream are read as chunk headers, extension chunks, typed data, frame
// lists and cameras.
// Built by clang with libFuzzer; run as a test for a bounded number of inputs.
#include <cstdint>
#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baplugin.h"
#include "facet/core/bastream.h"

namespace {

DeviceBlock block;
int32_t answer(DeviceBlock*, int32_t request, void* out, void*, int32_t) {
  if (request == DEVICE_REGISTER) std::memcpy(out, &block, sizeof(DeviceBlock));
  return request <= DEVICE_REGISTER || request == DEVICE_STANDARDS ? 1 : 0;
}
DeviceBlock* driver() { return &block; }

PluginRegistry registry = batkreg_Registry(16);

Stream* readWords(Stream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  int32_t words[4];
  const uint32_t bytes = static_cast<uint32_t>(length) < sizeof(words) ? static_cast<uint32_t>(length) : sizeof(words);
  if (babinary_StreamReadInt32(stream, words, bytes & ~3u) == nullptr) return nullptr;
  std::memcpy(static_cast<char*>(object) + offset, words, 4);
  return bastream_Skip(stream, static_cast<uint32_t>(length) - (bytes & ~3u));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  block.system = answer;
  block.zBufferFar = 1.0f;
  badevice_SetDriver(driver);
  static int window = 0;
  if (!badevice_EngineInit(nullptr, 0, 0x10000)) return 1;
  batkreg_AddPlugin(&registry, 4, 0x120, nullptr, nullptr, nullptr);
  batkbin_RegisterPluginStream(&registry, 0x120, readWords, nullptr, nullptr);
  if (!badevice_EngineOpen(&window) || !badevice_EngineStart()) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  MemoryRecord record = {const_cast<uint8_t*>(data), static_cast<uint32_t>(size)};
  for (int pass = 0; pass < 5; ++pass) {
    Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
    if (stream == nullptr) return 0;
    alignas(8) char object[24] = {};
    uint32_t length = 0;
    switch (pass) {
      case 0:
        batkbin_ReadDataChunks(&registry, stream, object);
        break;
      case 1:
        batkbin_SkipDataChunks(&registry, stream);
        break;
      case 3: {
        FrameList list = {};
        if (babinfrm_FrameListStreamRead(stream, &list) != nullptr) {
          for (int32_t i = 0; i < list.numFrames; ++i) {
            if (list.frames[i]->parent == nullptr) baframe_DestroyHierarchy(list.frames[i]);
          }
          babinfrm_FrameListDeinitialize(&list);
        }
        break;
      }
      case 4:
        if (RenderCamera* camera = babincam_CameraStreamRead(stream)) bacamera_Destroy(camera);
        break;
      default:
        while (babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) {
          float reals[8];
          const uint32_t take = length < sizeof(reals) ? length : sizeof(reals);
          if (babinary_StreamReadReals(stream, reals, take) == nullptr) break;
          if (length > take && bastream_Skip(stream, length - take) == nullptr) break;
        }
        break;
    }
    bastream_Close(stream, nullptr);
    ErrorRecord error;
    baerr_ErrorGet(&error);
  }
  return 0;
}
