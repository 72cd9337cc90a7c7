/*
 * Creates, edits, destroys and streams light objects. Open stores the device-globals offset and
 * builds a free list whose block size comes from the plugin registry, so Open must run before any
 * Create. Close destroys every light still allocated, then frees the list. Colour setters keep a
 * private grey flag in step with the colour, and the cone is stored as minus a cosine. The light
 * chunk holds a 24-byte struct chunk (five reals, then a word packing subType and flags) followed
 * by registry data chunks; both read paths parse that struct through readStruct.
 */
#include "facet/world/balight.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"

namespace {

// Per-instance state kept in the device globals block; balight_GlobalsSize tells the device how
// many bytes to reserve for it.
struct LightGlobals {
  FreeList* freeList;
};

// Stays -1 until balight_Open records the offset, and globals() is only meaningful after that.
int32_t moduleOffset = -1;
// Its sizeOfStruct, starting at sizeof(Light), is read once in Open to size the free-list blocks,
// so plugin data sits after the Light record.
PluginRegistry lightRegistry = batkreg_Registry(sizeof(Light));

LightGlobals* globals() { return badevice_Globals<LightGlobals>(moduleOffset); }

// Frame-sync callback installed by Create; it does no work and hands the object back.
ObjectHasFrame* lightSync(ObjectHasFrame* object) { return object; }

// Uses exact float equality and ignores alpha: (0.5, 0.5, 0.5) gives LIGHT_PRIVATE_GREY, while (1,
// 0.5, 0.5) gives 0.
uint8_t greyFlag(const RGBAReal& c) { return c.red == c.green && c.red == c.blue ? LIGHT_PRIVATE_GREY : 0; }

// Callback for FreeListForAllUsed in Close; the second argument is unused.
void destroyAlive(void* entry, void*) { balight_Destroy(static_cast<Light*>(entry)); }

// Reads the struct chunk into `info`; a body past 24 bytes is skipped, or refused when `refuseLonger`.
LightChunkInfo* readStruct(Stream* stream, LightChunkInfo* info, uint32_t* length, bool refuseLonger) {
  // On success `length` holds the struct chunk's body length, and the caller reads it back.
  if (!babinary_FindChunk(stream, CHUNK_STRUCT, length, nullptr)) return nullptr;
  // StreamRead passes true here, while StreamReadStruct tolerates longer bodies.
  if (refuseLonger && *length > LIGHT_STRUCT_SIZE) {
    baerr_Record(PLUGIN_ID_WORLD, BAERR_READ);
    return nullptr;
  }
  // Zero-filled so a short body leaves the trailing fields zero: a 20-byte body gives typeAndFlags
  // 0, so subType 0 and no flags.
  uint8_t bytes[LIGHT_STRUCT_SIZE] = {};
  // Clamped to the buffer: a 32-byte body reads 24 bytes here and skips the remaining 8 below.
  const uint32_t take = *length < LIGHT_STRUCT_SIZE ? *length : LIGHT_STRUCT_SIZE;
  // A short read or a failed skip records a world read error and yields null.
  if (bastream_Read(stream, bytes, take) != take ||
      (*length > take && bastream_Skip(stream, *length - take) == nullptr)) {
    baerr_Record(PLUGIN_ID_WORLD, BAERR_READ);
    return nullptr;
  }
  // Bytes 0 to 19 are radius, red, green, blue and minusCosAngle, the same order StreamWrite uses.
  float reals[5];
  std::memcpy(reals, bytes, sizeof(reals));
  babinary_RealsToFloat32(reals, sizeof(reals));
  // Bytes 20 to 23 are the packed type/flags word, stored little-endian.
  std::memcpy(&info->typeAndFlags, bytes + sizeof(reals), 4);
  babinary_FromLittleEndian32(&info->typeAndFlags, 4);
  info->radius = reals[0];
  info->red = reals[1];
  info->green = reals[2];
  info->blue = reals[3];
  info->minusCosAngle = reals[4];
  return info;
}

}  // namespace

namespace {

// Raised only when Open succeeds and lowered on every Close.
int32_t openCount = 0;

}  // namespace

const int32_t balight_GlobalsSize = sizeof(LightGlobals);

// The offset must be stored before globals() is used on the next line.
void* balight_Open(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  globals()->freeList =
      bamemory_FreeListCreate(static_cast<uint32_t>(lightRegistry.sizeOfStruct), 20, alignof(Light));
  // On failure openCount is left unchanged and the null result reports it.
  if (globals()->freeList == nullptr) return nullptr;
  ++openCount;
  return instance;
}

void* balight_Close(void* instance, int32_t, int32_t) {
  // Each live light goes through balight_Destroy, so plugin destructors run and frames are
  // detached before the memory goes away.
  if (globals()->freeList != nullptr) {
    bamemory_FreeListForAllUsed(globals()->freeList, destroyAlive, nullptr);
    bamemory_FreeListDestroy(globals()->freeList);
  }
  // Reset so that a later Close finds no list.
  globals()->freeList = nullptr;
  --openCount;
  return instance;
}

int32_t balight_GetOpenCount() { return openCount; }

// Defaults: white, lights atomics and world, radius 0, grey flag set to match white, and
// minusCosAngle 1, which GetConeAngle reports as pi.
Light* balight_Create(uint8_t type) {
  auto* light = static_cast<Light*>(badevice_FreeListAlloc(globals()->freeList));
  if (light == nullptr) return nullptr;
  std::memset(light, 0, sizeof(Light));
  light->object.type = LIGHT_OBJECT_TYPE;
  light->object.subType = type;
  light->object.flags = LIGHT_LIGHTATOMICS | LIGHT_LIGHTWORLD;
  light->object.privateFlags = LIGHT_PRIVATE_GREY;
  light->object.sync = lightSync;
  light->color = {1.0f, 1.0f, 1.0f, 1.0f};
  light->minusCosAngle = 1.0f;
  lllist_Init(&light->WorldSectorsInLight);
  // Not yet visited in the current frame.
  light->lightFrame = static_cast<uint16_t>(badevice_engineInstance->lightFrameCounter - 1);
  // If plugin construction fails, the block goes straight back to the free list.
  if (batkreg_InitObject(&lightRegistry, light) == nullptr) {
    badevice_FreeListFree(globals()->freeList, light);
    return nullptr;
  }
  return light;
}

// Plugins are deinitialised while the light is still intact, then the frame link is removed, then
// the block is freed; it always returns 1.
int32_t balight_Destroy(Light* light) {
  batkreg_DeInitObject(&lightRegistry, light);
  batypehf_RemoveFrame(&light->object);
  badevice_FreeListFree(globals()->freeList, light);
  return 1;
}

Light* balight_SetRadius(Light* light, float radius) {
  light->radius = radius;
  // Only a light that has a frame can be marked dirty. The radius value itself is not checked.
  if (light->object.frame != nullptr) baframe_SetDirty(light->object.frame);
  return light;
}

Light* balight_SetColor(Light* light, const RGBAReal* color) {
  light->color = *color;
  // Assigns the whole privateFlags byte, so no other private bit survives.
  light->object.privateFlags = greyFlag(*color);
  return light;
}

Light* balight_SetConeAngle(Light* light, float angle) {
  // An out-of-range angle returns null and leaves the stored value untouched.
  if (angle < 0.0f || angle > 180.0f) return nullptr;
  light->minusCosAngle = -std::cos(angle);
  return light;
}

float balight_GetConeAngle(const Light* light) {
  // Undoes the negation, then clamps so acos never sees a value outside -1 to 1. A stored -1 gives
  // cosine 1 and angle 0; Create's 1 gives pi.
  const float cosine = -light->minusCosAngle;
  if (cosine <= -1.0f) return std::numbers::pi_v<float>;
  if (cosine >= 1.0f) return 0.0f;
  return std::acos(cosine);
}

int32_t balight_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                               PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  // These four calls forward to lightRegistry, the same registry that sizes blocks in Open and
  // drives the data chunks in streaming.
  return batkreg_AddPlugin(&lightRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t balight_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                     PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&lightRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t balight_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&lightRegistry, pluginID, alwaysCB);
}

int32_t balight_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&lightRegistry, pluginID); }

// Two chunk headers plus the 24-byte struct plus the registry's data-chunk size; StreamWrite puts
// this value in the light chunk's header.
uint32_t balight_StreamGetSize(const Light* light) {
  return 2 * CHUNK_HEADER_SIZE + LIGHT_STRUCT_SIZE +
         static_cast<uint32_t>(batkbin_GetDataChunksSize(&lightRegistry, light));
}

const Light* balight_StreamWrite(const Light* light, Stream* stream) {
  const float reals[5] = {light->radius, light->color.red, light->color.green, light->color.blue,
                          light->minusCosAngle};
  // subType goes in bits 16 to 23 and flags in the low byte: a spot (0x81) lighting both gives
  // 0x00810003. Private flags are not written.
  const auto word = static_cast<int32_t>((uint32_t{light->object.subType} << 16) | light->object.flags);
  // Writing stops at the first failing step, so a failure can leave a partial chunk in the stream.
  if (babinary_WriteChunkHeader(stream, CHUNK_LIGHT, balight_StreamGetSize(light), LIBRARY_VERSION,
                                LIBRARY_BUILD) == nullptr ||
      babinary_WriteChunkHeader(stream, CHUNK_STRUCT, LIGHT_STRUCT_SIZE, LIBRARY_VERSION, LIBRARY_BUILD) == nullptr ||
      babinary_StreamWriteReals(stream, reals, sizeof(reals)) == nullptr ||
      babinary_StreamWriteInt32(stream, &word, 4) == nullptr ||
      batkbin_WriteDataChunks(&lightRegistry, stream, light) == nullptr) {
    return nullptr;
  }
  return light;
}

// The stream must be positioned after the light chunk's header.
Light* balight_StreamRead(Stream* stream) {
  LightChunkInfo info;
  uint32_t length = 0;
  if (readStruct(stream, &info, &length, true) == nullptr) return nullptr;
  // The cast keeps bits 16 to 23, the subType that StreamWrite packed.
  Light* light = balight_Create(static_cast<uint8_t>(info.typeAndFlags >> 16));
  if (light == nullptr) return nullptr;
  light->radius = info.radius;
  light->color.red = info.red;
  light->color.green = info.green;
  light->color.blue = info.blue;
  light->minusCosAngle = info.minusCosAngle;
  // Recomputed from the stored colour; alpha keeps Create's 1 because the chunk has no alpha.
  light->object.privateFlags = greyFlag(light->color);
  // The low byte replaces Create's default flags.
  light->object.flags = static_cast<uint8_t>(info.typeAndFlags);
  if (batkbin_ReadDataChunks(&lightRegistry, stream, light) == nullptr) {
    // Destroy is used rather than a bare free so that plugin destructors run.
    balight_Destroy(light);
    return nullptr;
  }
  return light;
}

LightChunkInfo* balight_StreamReadStruct(Stream* stream, LightChunkInfo* info, uint32_t* consumed) {
  uint32_t length = 0;
  // Lenient read: a body longer than 24 bytes is skipped, not refused.
  if (readStruct(stream, info, &length, false) == nullptr) return nullptr;
  // Counts the struct chunk's whole body, skipped bytes included, plus its header: a 32-byte body
  // reports 32 + CHUNK_HEADER_SIZE.
  if (consumed != nullptr) *consumed = length + CHUNK_HEADER_SIZE;
  return info;
}
