// Fuzz target over the texture stream readers on the recording driver: string chunks, texture
// references, dictionaries (whose native textures a stand-in reader makes from a name string) and
// image chunks, both from the start and after a search for their chunk. Seeds: chunks our writers
// make.
#include <cstdint>
#include <cstring>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baimage.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "fuzz_seeds.h"

namespace {

DeviceBlock block;
// Succeeds for requests up to DEVICE_REGISTER and for DEVICE_STANDARDS; for DEVICE_STANDARDS it
// also clears the first number entries of the table and installs three native texture functions.
int32_t answer(DeviceBlock*, int32_t request, void* out, void*, int32_t number) {
  if (request == DEVICE_REGISTER) std::memcpy(out, &block, sizeof(DeviceBlock));
  if (request == DEVICE_STANDARDS) {
    auto* table = static_cast<StandardFunctions*>(out);
    for (int32_t i = 0; i < number; ++i) table->fn[i] = nullptr;
    // A native texture here is a struct chunk holding its name.
    table->fn[STD_NATIVETEXTUREREAD] = [](void* stream, void* out, int32_t) -> int32_t {
      // Finds the next struct chunk, reads its string as the name and hands back a new texture
      // with that name through out; any failure returns 0 and leaves out alone.
      uint32_t length = 0;
      if (!babinary_FindChunk(static_cast<Stream*>(stream), CHUNK_STRUCT, &length, nullptr)) return 0;
      char name[TEXTURE_NAME_SIZE];
      if (babintex_StringStreamRead(name, sizeof name, static_cast<Stream*>(stream)) == nullptr) return 0;
      Texture* texture = batextur_Create(nullptr);
      if (texture == nullptr) return 0;
      batextur_SetName(texture, name);
      *static_cast<Texture**>(out) = texture;
      return 1;
    };
    // Must agree with the write below: the struct length the write declares, 12 plus the string
    // size, plus 12 more.
    table->fn[STD_NATIVETEXTURESIZE] = [](void* size, void* texture, int32_t) -> int32_t {
      *static_cast<int32_t*>(size) =
          static_cast<int32_t>(12 + babintex_StringStreamGetSize(static_cast<Texture*>(texture)->name) + 12);
      return 1;
    };
    // Writes a struct chunk header declaring 12 plus the string's size, then the name as a string
    // chunk; both steps must succeed for a return of 1.
    table->fn[STD_NATIVETEXTUREWRITE] = [](void* stream, void* texture, int32_t) -> int32_t {
      const char* name = static_cast<Texture*>(texture)->name;
      return babinary_WriteChunkHeader(static_cast<Stream*>(stream), CHUNK_STRUCT,
                                       12 + babintex_StringStreamGetSize(name), LIBRARY_VERSION,
                                       LIBRARY_BUILD) != nullptr &&
             babintex_StringStreamWrite(name, static_cast<Stream*>(stream)) != nullptr;
    };
  }
  return request <= DEVICE_REGISTER || request == DEVICE_STANDARDS ? 1 : 0;
}
DeviceBlock* driver() { return &block; }

// Names of an even first letter are "found on disk"; the others are not.
Texture* evenRead(const char* name, const char*) {
  // Only the low bit of the first byte is tested: "bass_skin" starts with 'b' and reads, "a" does
  // not, and an empty name reads because its terminator is even.
  if ((name[0] & 1) != 0) return nullptr;
  Texture* texture = batextur_Create(nullptr);
  if (texture != nullptr) batextur_SetName(texture, name);
  return texture;
}

// Copies the bytes of a closed memory write stream and frees the engine's buffer.
std::vector<uint8_t> Closed(Stream* out) {
  MemoryRecord record = {};
  bastream_Close(out, &record);
  std::vector<uint8_t> bytes(record.start, record.start + record.length);
  bamemory_Free(record.start);
  return bytes;
}

// No folder means no seeds. The texture seed carries a name, a mask and set filter bits; the
// dictionary seed holds that texture and "lure".
void WriteSeeds(const std::string& folder) {
  if (folder.empty()) return;
  Texture* texture = batextur_SetName(batextur_Create(nullptr), "bass_skin");
  batextur_SetMaskName(texture, "bass_mask");
  texture->filterAddressing = 0x3304;
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  babintex_TextureStreamWrite(texture, out);
  FuzzWriteSeed(folder, "texture", Closed(out));

  TexDictionary* dictionary = batextur_DictionaryCreate();
  batextur_DictionaryAddTexture(dictionary, texture);
  // Once added, both textures are released when the dictionary is destroyed below.
  batextur_DictionaryAddTexture(dictionary, batextur_SetName(batextur_Create(nullptr), "lure"));
  out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  babintex_DictionaryStreamWrite(dictionary, out);
  FuzzWriteSeed(folder, "dictionary", Closed(out));
  batextur_DictionaryDestroy(dictionary);

  // An 8-bit 3 x 2 image with its palette filled with 0x33, so the chunk carries both pixels and
  // palette.
  Image* image = baimage_Create(3, 2, 8);
  baimage_AllocatePixels(image);
  for (int i = 0; i < 8; ++i) image->pixels[i] = static_cast<uint8_t>(i * 40);
  std::memset(image->palette, 0x33, 1024);
  out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  baimage_StreamWrite(image, out);
  FuzzWriteSeed(folder, "image", Closed(out));
  baimage_Destroy(image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  block.system = answer;
  block.zBufferFar = 1.0f;
  badevice_SetDriver(driver);
  static int window = 0;
  if (!badevice_EngineInit(nullptr, 0, 0x10000)) return 1;
  if (!badevice_EngineOpen(&window) || !badevice_EngineStart()) return 1;
  // Set once the engine has started, so every texture name a read stream refers to goes through
  // evenRead.
  batextur_SetReadCallback(evenRead);
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  MemoryRecord record = {const_cast<uint8_t*>(data), static_cast<uint32_t>(size)};
  // Eight passes, each on a fresh stream: pass % 4 picks strings, textures, dictionaries or
  // images, and passes 4 to 7 search for the chunk before reading.
  for (int pass = 0; pass < 8; ++pass) {
    Stream* stream = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
    if (stream == nullptr) return 0;
    const bool search = pass >= 4;
    switch (pass % 4) {
      case 0: {
        char name[TEXTURE_STREAM_NAME_SIZE];
        // Strings are read one after another until one fails.
        while (babintex_StringStreamRead(name, sizeof name, stream) != nullptr) {
        }
        break;
      }
      case 1:
        if (!search || babinary_FindChunk(stream, CHUNK_TEXTURE, nullptr, nullptr)) {
          // Whatever reads is destroyed at once, so a pass leaves nothing behind.
          if (Texture* texture = babintex_TextureStreamRead(stream)) batextur_Destroy(texture);
        }
        break;
      case 2:
        if (!search || babinary_FindChunk(stream, CHUNK_TEXDICTIONARY, nullptr, nullptr)) {
          if (TexDictionary* dictionary = babintex_DictionaryStreamRead(stream)) batextur_DictionaryDestroy(dictionary);
        }
        break;
      default:
        if (!search || babinary_FindChunk(stream, CHUNK_IMAGE, nullptr, nullptr)) {
          if (Image* image = baimage_StreamRead(stream)) baimage_Destroy(image);
        }
        break;
    }
    bastream_Close(stream, nullptr);
  }
  // Reads the last error; its value is not used.
  ErrorRecord error;
  baerr_ErrorGet(&error);
  return 0;
}
