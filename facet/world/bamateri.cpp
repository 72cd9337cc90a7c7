/*
 * Handles the material lifecycle and its chunk format. Open builds a file-static free list sized
 * by the material registry. The create and clone paths take a block with defaults (white, no
 * texture, null pipeline, current default coefficients, one reference) and then run plugin
 * construction or copying. Destroy lowers the reference count and frees only on the last
 * reference, releasing the texture then. The struct body is 28 little-endian bytes: colour at 4, a
 * textured word at 12, and ambient, specular and diffuse at 16 to 27. A texture chunk and plugin
 * data chunks follow it, and reads accept bodies shorter than 28 bytes.
 */
#include "facet/world/bamateri.h"

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/world/readexact_internal.h"

namespace {

PluginRegistry materialRegistry = batkreg_Registry(sizeof(Material));
// Null outside an Open/Close pair.
FreeList* materialFreeList = nullptr;
int32_t openCount = 0;
// Copied into each material at creation, so changing it affects only materials created later.
SurfaceProperties defaultSurfaceProps = {1.0f, 1.0f, 1.0f};

// Callers add plugin handling next: Create calls InitObject and Clone calls CopyObject. Allocation
// failure records an out-of-memory error carrying the registry's struct size.
Material* createDefault() {
  auto* material = static_cast<Material*>(badevice_FreeListAlloc(materialFreeList));
  if (material == nullptr) {
    baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, materialRegistry.sizeOfStruct));
    return nullptr;
  }
  material->texture = nullptr;
  material->color = {255, 255, 255, 255};
  material->pipeline = nullptr;
  material->surfaceProps = defaultSurfaceProps;
  material->refCount = 1;
  return material;
}

// The struct body: flags, colour, reserved, textured, then the three coefficients.
void putU32(uint8_t* at, uint32_t value) {
  // Little-endian whatever the host order: 1 is written as 01 00 00 00.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t getU32(const uint8_t* at) {
  // Inverse of putU32: bytes 01 00 00 00 read back as 1.
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}
void putF32(uint8_t* at, float value) {
  // The float's bit pattern is copied with memcpy and stored as a little-endian word.
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  putU32(at, bits);
}
float getF32(const uint8_t* at) {
  const uint32_t bits = getU32(at);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// Finds the struct chunk and reads its body (at most 28 bytes, refused above)
// into `body`, zero-filled past it.
bool readStructBody(Stream* stream, uint8_t* body, uint32_t* size) {
  uint32_t length = 0;
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, &length, nullptr)) return false;
  // Longer bodies are refused with a core read error, not skipped.
  if (length > MATERIAL_STRUCT_SIZE) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
    return false;
  }
  // Zeroing first makes a short body read zero beyond its end: a 12-byte body gives a textured
  // word of 0.
  std::memset(body, 0, MATERIAL_STRUCT_SIZE);
  // On a failed read `size` is left unset and the caller gets false.
  if (!world::readExact(stream, body, length)) return false;
  *size = length;
  return true;
}

}  // namespace

// The offset and size arguments are ignored; all state is file-static.
void* bamateri_Open(void* instance, int32_t, int32_t) {
  materialFreeList =
      bamemory_FreeListCreate(static_cast<uint32_t>(materialRegistry.sizeOfStruct), 20, alignof(Material));
  // openCount rises only when the list was created.
  if (materialFreeList == nullptr) return nullptr;
  ++openCount;
  return instance;
}

void* bamateri_Close(void* instance, int32_t, int32_t) {
  // Only the list is destroyed; materials still allocated are not visited here.
  if (materialFreeList != nullptr) bamemory_FreeListDestroy(materialFreeList);
  materialFreeList = nullptr;
  --openCount;
  return instance;
}

int32_t bamateri_GetOpenCount() { return openCount; }

// Runs plugin constructors on the defaulted block; their result is not checked.
Material* bamateri_Create() {
  Material* material = createDefault();
  if (material == nullptr) return nullptr;
  batkreg_InitObject(&materialRegistry, material);
  return material;
}

int32_t bamateri_Destroy(Material* material) {
  // With refCount 3 this drops to 2 and the material survives; only a count of 1 reaches the
  // teardown below.
  if (material->refCount != 1) {
    --material->refCount;
    return 1;
  }
  batkreg_DeInitObject(&materialRegistry, material);
  // The material's single texture reference is released before the block is freed.
  if (material->texture != nullptr) batextur_Destroy(material->texture);
  material->texture = nullptr;
  badevice_FreeListFree(materialFreeList, material);
  return 1;
}

// The clone starts with its own count of 1. It shares the texture, taking an extra reference, and
// the pipeline pointer; plugin data is copied through the registry.
Material* bamateri_Clone(const Material* material) {
  Material* clone = createDefault();
  if (clone == nullptr) return nullptr;
  if (material->texture != nullptr) ++material->texture->refCount;
  clone->texture = material->texture;
  clone->color = material->color;
  clone->pipeline = material->pipeline;
  clone->surfaceProps = material->surfaceProps;
  batkreg_CopyObject(&materialRegistry, clone, material);
  return clone;
}

Material* bamateri_SetTexture(Material* material, Texture* texture) {
  // Passing null detaches the texture and releases the old one.
  if (texture != nullptr) ++texture->refCount;
  if (material->texture != nullptr) batextur_Destroy(material->texture);
  material->texture = texture;
  return material;
}

void bamateri_SetDefaultSurfaceProperties(const SurfaceProperties* props) {
  // Copies the values, so the caller's struct need not outlive the call.
  defaultSurfaceProps = props != nullptr ? *props : SurfaceProperties{1.0f, 1.0f, 1.0f};
}

// Points at the static, so later calls to SetDefaultSurfaceProperties show through it.
const SurfaceProperties* bamateri_GetDefaultSurfaceProperties() { return &defaultSurfaceProps; }

int32_t bamateri_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&materialRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t bamateri_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                      PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&materialRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t bamateri_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&materialRegistry, pluginID, alwaysCB);
}

int32_t bamateri_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&materialRegistry, pluginID); }

uint32_t bamateri_StreamGetSize(const Material* material) {
  // Struct chunk header and 28-byte body, one more header, and plugin data; with a texture,
  // another header and the texture's size are added.
  uint32_t size = CHUNK_HEADER_SIZE + MATERIAL_STRUCT_SIZE + CHUNK_HEADER_SIZE +
                  static_cast<uint32_t>(batkbin_GetDataChunksSize(&materialRegistry, material));
  if (material->texture != nullptr) {
    size += CHUNK_HEADER_SIZE + static_cast<uint32_t>(babintex_TextureStreamGetSize(material->texture));
  }
  return size;
}

const Material* bamateri_StreamWrite(const Material* material, Stream* stream) {
  // Zero-initialised, so the flags (0 to 3) and reserved (8 to 11) words are written as zero.
  uint8_t body[MATERIAL_STRUCT_SIZE] = {};
  // The colour's four bytes are copied raw, the same way StreamRead copies them back.
  std::memcpy(body + 4, &material->color, 4);
  putU32(body + 12, material->texture != nullptr ? 1 : 0);
  putF32(body + 16, material->surfaceProps.ambient);
  putF32(body + 20, material->surfaceProps.specular);
  putF32(body + 24, material->surfaceProps.diffuse);
  // Writing stops at the first failure, possibly leaving a partial chunk.
  if (babinary_WriteChunkHeader(stream, CHUNK_MATERIAL, bamateri_StreamGetSize(material), LIBRARY_VERSION,
                                LIBRARY_BUILD) == nullptr ||
      babinary_WriteChunkHeader(stream, CHUNK_STRUCT, MATERIAL_STRUCT_SIZE, LIBRARY_VERSION, LIBRARY_BUILD) ==
          nullptr ||
      bastream_Write(stream, body, sizeof(body)) == nullptr) {
    return nullptr;
  }
  // The texture follows the struct and comes before the plugin data, the order StreamRead expects.
  if (material->texture != nullptr && babintex_TextureStreamWrite(material->texture, stream) == nullptr) {
    return nullptr;
  }
  if (batkbin_WriteDataChunks(&materialRegistry, stream, material) == nullptr) return nullptr;
  return material;
}

// The stream must be positioned after the material chunk's header.
Material* bamateri_StreamRead(Stream* stream) {
  uint8_t body[MATERIAL_STRUCT_SIZE];
  uint32_t size = 0;
  if (!readStructBody(stream, body, &size)) return nullptr;
  Material* material = bamateri_Create();
  if (material == nullptr) return nullptr;
  std::memcpy(&material->color, body + 4, 4);
  // Older files stop after the textured word and take the current default.
  if (size > 16) {
    material->surfaceProps = {getF32(body + 16), getF32(body + 20), getF32(body + 24)};
  }
  // A textured flag with no texture chunk following it discards the material.
  if (getU32(body + 12) != 0) {
    if (!babinary_FindChunk(stream, CHUNK_TEXTURE, nullptr, nullptr)) {
      bamateri_Destroy(material);
      return nullptr;
    }
    // A texture that cannot be found leaves the material untextured.
    material->texture = babintex_TextureStreamRead(stream);
  }
  // On failure, Destroy with refCount 1 also releases any texture that was read.
  if (batkbin_ReadDataChunks(&materialRegistry, stream, material) == nullptr) {
    bamateri_Destroy(material);
    return nullptr;
  }
  return material;
}

// `out` must hold 28 bytes. A 28-byte body reports 28 + CHUNK_HEADER_SIZE consumed.
uint8_t* bamateri_StreamReadStruct(Stream* stream, uint8_t* out, uint32_t* consumed) {
  uint32_t size = 0;
  if (!readStructBody(stream, out, &size)) return nullptr;
  if (consumed != nullptr) *consumed = size + CHUNK_HEADER_SIZE;
  return out;
}
