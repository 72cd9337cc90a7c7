// Fuzz target over the engine's chunk reader: any bytes given as a memory stream are read as
// chunk headers, extension chunks, typed data, frame lists and cameras, both from the start and
// after a search for their chunk. A frame list or camera that reads must write back to bytes
// that read and write again to the same bytes. Seeds: chunks our writers make.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/baplugin.h"
#include "facet/core/bastream.h"
#include "fuzz_seeds.h"

namespace {

// The device block the engine gets a copy of when it asks answer to register the driver.
DeviceBlock block;
// Succeeds for every request up to DEVICE_REGISTER and for DEVICE_STANDARDS and fails the rest;
// only DEVICE_REGISTER writes to out.
int32_t answer(DeviceBlock*, int32_t request, void* out, void*, int32_t) {
  if (request == DEVICE_REGISTER) std::memcpy(out, &block, sizeof(DeviceBlock));
  return request <= DEVICE_REGISTER || request == DEVICE_STANDARDS ? 1 : 0;
}
DeviceBlock* driver() { return &block; }

PluginRegistry registry = batkreg_Registry(16);

// Reads at most 16 bytes of the plugin's data, rounded down to whole words, keeps the first word
// at the plugin's offset and skips the rest: length 10 reads 8 and skips 2, length 40 reads 16 and
// skips 24.
Stream* readWords(Stream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  int32_t words[4];
  const uint32_t bytes = static_cast<uint32_t>(length) < sizeof(words) ? static_cast<uint32_t>(length) : sizeof(words);
  if (babinary_StreamReadInt32(stream, words, bytes & ~3u) == nullptr) return nullptr;
  std::memcpy(static_cast<char*>(object) + offset, words, 4);
  return bastream_Skip(stream, static_cast<uint32_t>(length) - (bytes & ~3u));
}
// Writes the single word readWords keeps, and wordSize reports the same 4 bytes.
Stream* writeWord(Stream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  return babinary_StreamWriteInt32(stream, reinterpret_cast<const int32_t*>(static_cast<const char*>(object) + offset), 4);
}
int32_t wordSize(const void*, int32_t, int32_t) { return 4; }

// What a write stream made, copied out of engine memory.
std::vector<uint8_t> Closed(Stream* out) {
  // Closing a memory write stream fills record with a buffer the engine allocated; the bytes are
  // copied out before that buffer is freed with bamemory_Free.
  MemoryRecord record = {};
  bastream_Close(out, &record);
  std::vector<uint8_t> bytes(record.start, record.start + record.length);
  bamemory_Free(record.start);
  return bytes;
}

void DestroyFrames(FrameList& list) {
  // Only frames with no parent are destroyed, each taking its children with it, so no frame is
  // destroyed twice.
  for (int32_t i = 0; i < list.numFrames; ++i) {
    if (list.frames[i]->parent == nullptr) baframe_DestroyHierarchy(list.frames[i]);
  }
  babinfrm_FrameListDeinitialize(&list);
}

// Reads a frame list (its chunk header searched for first when asked) and, when it reads,
// gives back what the writer makes of it; empty when it does not read.
std::vector<uint8_t> FrameListAgain(const std::vector<uint8_t>& bytes, bool search, bool* read) {
  MemoryRecord record = {const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  if (in == nullptr) return {};
  // With search set, the frame list chunk must be found first; a failed find means no read is
  // attempted.
  FrameList list = {};
  *read = (!search || babinary_FindChunk(in, CHUNK_FRAMELIST, nullptr, nullptr)) &&
          babinfrm_FrameListStreamRead(in, &list) != nullptr;
  bastream_Close(in, nullptr);
  if (!*read) return {};
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  // A list that read must also write, so a failed write aborts as a fuzz failure.
  if (babinfrm_FrameListStreamWrite(&list, out) == nullptr) std::abort();
  DestroyFrames(list);
  return Closed(out);
}

std::vector<uint8_t> CameraAgain(const std::vector<uint8_t>& bytes, bool search, bool* read) {
  MemoryRecord record = {const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())};
  Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  if (in == nullptr) return {};
  RenderCamera* camera = nullptr;
  // The camera is read only when no search is asked for or the camera chunk is found.
  if (!search || babinary_FindChunk(in, CHUNK_CAMERA, nullptr, nullptr)) camera = babincam_CameraStreamRead(in);
  bastream_Close(in, nullptr);
  *read = camera != nullptr;
  if (camera == nullptr) return {};
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  // As with frame lists, a camera that read but will not write aborts.
  if (babincam_CameraStreamWrite(camera, out) == nullptr) std::abort();
  bacamera_Destroy(camera);
  return Closed(out);
}

// What reads once must write, read and write again to the same bytes.
void RoundTrip(std::vector<uint8_t> (*again)(const std::vector<uint8_t>&, bool, bool*), const uint8_t* data,
               size_t size, bool search) {
  // The written bytes are read again with a search, and the second write must match the first; the
  // raw input is not compared, since its bytes can differ from what the writer makes.
  bool read = false;
  const std::vector<uint8_t> first = again(std::vector<uint8_t>(data, data + size), search, &read);
  if (!read) return;
  const std::vector<uint8_t> second = again(first, true, &read);
  if (!read || second != first) std::abort();
}

// Nothing is written without a corpus folder. The seeds are a three-level frame hierarchy with a
// scale, a translation and a rotation; a parallel camera with set window, offset and clip planes;
// one extension chunk; and a struct chunk of four reals.
void WriteSeeds(const std::string& folder) {
  if (folder.empty()) return;
  Frame* root = baframe_Create();
  Frame* child = baframe_Create();
  Frame* grandchild = baframe_Create();
  const V3d move = {1.5f, -2.0f, 8.25f}, axis = {0.0f, 1.0f, 0.0f}, stretch = {2.0f, 0.5f, 1.0f};
  baframe_Translate(child, &move, COMBINE_REPLACE);
  baframe_Rotate(grandchild, &axis, 30.0f, COMBINE_REPLACE);
  baframe_Scale(root, &stretch, COMBINE_REPLACE);
  baframe_AddChild(root, child);
  baframe_AddChild(child, grandchild);
  FrameList list;
  if (babinfrm_FrameListInitialize(&list, root) != nullptr) {
    Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
    babinfrm_FrameListStreamWrite(&list, out);
    FuzzWriteSeed(folder, "frames", Closed(out));
    babinfrm_FrameListDeinitialize(&list);
  }
  // Destroying the root frees the whole hierarchy once the list has been written and
  // deinitialised.
  baframe_DestroyHierarchy(root);

  RenderCamera* camera = bacamera_Create();
  const V2d window = {1.25f, 0.75f}, offset = {0.1f, -0.2f};
  bacamera_SetViewWindow(camera, &window);
  bacamera_SetViewOffset(camera, &offset);
  bacamera_SetNearClipPlane(camera, 0.5f);
  bacamera_SetFarClipPlane(camera, 300.0f);
  bacamera_SetProjection(camera, CAMERA_PARALLEL);
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  babincam_CameraStreamWrite(camera, out);
  FuzzWriteSeed(folder, "camera", Closed(out));
  bacamera_Destroy(camera);

  alignas(8) char object[24] = {};
  const int32_t word = 0x2A;
  // The word 0x2A goes where the registry keeps plugin 0x120's data, so the extension chunk
  // carries what readWords reads.
  std::memcpy(object + batkreg_GetPluginOffset(&registry, 0x120), &word, 4);
  out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  batkbin_WriteDataChunks(&registry, out, object);
  FuzzWriteSeed(folder, "extensions", Closed(out));

  const float reals[4] = {0.5f, -1.0f, 3.0f, 1e-3f};
  out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  // The header declares 16 bytes, the size of the four reals written after it.
  babinary_WriteChunkHeader(out, CHUNK_STRUCT, sizeof(reals), LIBRARY_VERSION, LIBRARY_BUILD);
  babinary_StreamWriteReals(out, reals, sizeof(reals));
  FuzzWriteSeed(folder, "reals", Closed(out));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  block.system = answer;
  block.zBufferFar = 1.0f;
  badevice_SetDriver(driver);
  // Static, so the address handed to EngineOpen stays valid after initialisation returns.
  static int window = 0;
  if (!badevice_EngineInit(nullptr, 0, 0x10000)) return 1;
  batkreg_AddPlugin(&registry, 4, 0x120, nullptr, nullptr, nullptr);
  batkbin_RegisterPluginStream(&registry, 0x120, readWords, writeWord, wordSize);
  if (!badevice_EngineOpen(&window) || !badevice_EngineStart()) return 1;
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A memory record's length is 32 bits, so larger inputs are skipped.
  if (size > 0xFFFFFFFFu) return 0;
  MemoryRecord record = {const_cast<uint8_t*>(data), static_cast<uint32_t>(size)};
  // Each pass opens a fresh stream on the same bytes: pass 0 reads extension chunks into a zeroed
  // object, pass 1 skips them, and pass 2 reads every struct chunk it can find.
  for (int pass = 0; pass < 3; ++pass) {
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
      default:
        while (babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) {
          float reals[8];
          // At most 32 bytes of each struct chunk are read as reals and the rest skipped, so
          // length 40 reads 32 and skips 8; a failed read or skip ends the search.
          const uint32_t take = length < sizeof(reals) ? length : sizeof(reals);
          if (babinary_StreamReadReals(stream, reals, take) == nullptr) break;
          if (length > take && bastream_Skip(stream, length - take) == nullptr) break;
        }
        break;
    }
    bastream_Close(stream, nullptr);
  }
  // Round trips run on the raw input both from its start and after a chunk search.
  for (const bool search : {false, true}) {
    RoundTrip(FrameListAgain, data, size, search);
    RoundTrip(CameraAgain, data, size, search);
  }
  // Fetches whatever error the passes left; its value is not checked.
  ErrorRecord error;
  baerr_ErrorGet(&error);
  return 0;
}
