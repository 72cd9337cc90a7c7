// Lights: a type, a colour, a radius and a cone for positioned lights, two
// switches (lights atomics, lights world sectors) and a frame that places
// them; plugin data after the record. Also the light chunk.
#pragma once

#include <cstdint>

#include "facet/core/baframe.h"
#include "facet/core/baplugin.h"
#include "facet/core/batypes.h"

struct Stream;

constexpr uint8_t LIGHT_OBJECT_TYPE = 3;
// The light engine module.
constexpr uint32_t PLUGIN_ID_LIGHTMODULE = 0x505;

// Light types (the object's subType): below 0x80 global, from 0x80 positioned.
enum LightType : uint8_t {
  LIGHT_DIRECTIONAL = 1,
  LIGHT_AMBIENT = 2,
  LIGHT_POINT = 0x80,
  LIGHT_SPOT = 0x81,
  LIGHT_SOFTSPOT = 0x82,
};

// Flags: what the light lights.
enum : uint8_t {
  LIGHT_LIGHTATOMICS = 0x01,
  LIGHT_LIGHTWORLD = 0x02,
};

// Private flags: red, green and blue are equal.
constexpr uint8_t LIGHT_PRIVATE_GREY = 0x01;

struct Light {
  ObjectHasFrame object;  // type, subType = the light type, flags, privateFlags, frame
  float radius;
  RGBAReal color;
  float minusCosAngle;         // -cos of the cone angle
  LLLink WorldSectorsInLight;  // the light's sector ties
  LLLink inWorld;              // link in its world's light list
  uint16_t lightFrame;         // light-frame counter when last visited
  uint16_t pad;
};

// The chunk of a light, and the bytes of its struct.
constexpr uint32_t CHUNK_LIGHT = 0x12;
constexpr uint32_t LIGHT_STRUCT_SIZE = 24;

// The struct as the chunk stores it.
struct LightChunkInfo {
  float radius;
  float red;
  float green;
  float blue;
  float minusCosAngle;
  uint32_t typeAndFlags;  // (type << 16) | flags
};

// Light module (0x505): the free list from open to close. Close destroys the lights still alive.
void* balight_Open(void* instance, int32_t offset, int32_t size);
void* balight_Close(void* instance, int32_t offset, int32_t size);
int32_t balight_GetOpenCount();
extern const int32_t balight_GlobalsSize;

// White, lighting atomics and the world, radius 0; null when the free list is exhausted.
Light* balight_Create(uint8_t type);
// Plugin destructors, off its frame, freed. Taking it out of a clump or a world is the caller's.
int32_t balight_Destroy(Light* light);
// Marks the frame dirty so that ties follow the new reach.
Light* balight_SetRadius(Light* light, float radius);
Light* balight_SetColor(Light* light, const RGBAReal* color);
// The angle in radians, from 0 to 180 (not pi); null outside, the light unchanged.
Light* balight_SetConeAngle(Light* light, float angle);
// 0 to pi, in single precision.
float balight_GetConeAngle(const Light* light);
inline Light* balight_SetFrame(Light* light, Frame* frame) {
  batypehf_SetFrame(&light->object, frame);
  return light;
}

int32_t balight_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                               PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t balight_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                     PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB);
int32_t balight_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);
int32_t balight_GetPluginOffset(uint32_t pluginID);

// Body bytes of the light chunk.
uint32_t balight_StreamGetSize(const Light* light);
const Light* balight_StreamWrite(const Light* light, Stream* stream);
// After the light chunk's header. A struct longer than 24 bytes is refused.
Light* balight_StreamRead(Stream* stream);
// The struct alone: any bytes past 24 are skipped; *consumed is the struct chunk's length plus 12.
LightChunkInfo* balight_StreamReadStruct(Stream* stream, LightChunkInfo* info, uint32_t* consumed);
