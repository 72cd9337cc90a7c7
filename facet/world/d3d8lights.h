// Engine lights as Direct3D 8 device lights. Each light takes a device light index the first
// time it is sent and keeps it until it is destroyed. Before an atomic or a world sector is
// drawn, its lighting callback sends the lights that reach it, sums the world's ambient lights
// into the driver's AmbientLightColour, and switches on this object's lights (up to the
// device's limit) and off the previous object's that it does not need.
#pragma once

#include <cstdint>

struct Light;

// The light extension (plugin id 0x505 on every light).
constexpr uint32_t PLUGIN_ID_D3D8LIGHTS = 0x505;

struct D3D8LightExt {
  int32_t hardwareIndex;  // -1 until the light is first sent
  float attenuation[3];   // constant, linear, quadratic, before scaling by the radius
};

// Registers the extension on lights; before the engine opens.
int32_t D3D8lights_PluginAttach();
// The extension's constructor (index -1, attenuation 1, 0, 5), destructor (gives the index
// back) and copy (the attenuation; a copy takes an index of its own when first sent).
void* D3D8lights_LightCtor(void* object, int32_t offset, int32_t size);
void* D3D8lights_LightDtor(void* object, int32_t offset, int32_t size);
void* D3D8lights_LightCopy(void* dst, const void* src, int32_t offset, int32_t size);
D3D8LightExt* D3D8lights_GetLightExt(const Light* light);

Light* D3D8lights_SetAttenuationParams(Light* light, float constant, float linear, float quadratic);
const Light* D3D8lights_GetAttenuationParams(const Light* light, float* constant, float* linear, float* quadratic);

// With the platform atomic pipeline: the index pool and both enabled lists start empty and the
// light limit is read from the device (0 counts as no limit).
int32_t D3D8lights_Open();
void D3D8lights_Close();

// One lighting pass: the current world's global lights whose flags share a bit with `mask`
// (1 atomics, 2 sectors); directional ones are sent, the others summed into the ambient colour.
// TRUE when any light matched.
int32_t D3D8lights_EnableGlobalLights(uint32_t mask);
// A point, spot or soft spot light at its frame; FALSE (nothing sent) for a radius of 0, another
// type, or an index or list slot that memory could not be had for (reported).
int32_t D3D8lights_EnableLocalLight(Light* light);
int32_t D3D8lights_EnableDirectionalLight(Light* light);
// Ends the pass: with lights, enables this pass's (the first `limit` sent win), disables the
// previous pass's others and turns lighting on; without, turns lighting off and leaves the
// device lights alone. A pass in which memory ran out switches no device light.
void D3D8lights_FinishLights(int32_t anyLights);
// Gives the light the lowest free index; FALSE (reported) when the pool could not grow.
int32_t D3D8lights_AllocateIndex(D3D8LightExt* ext);

// The all-in-one nodes' lighting callbacks (the object is the atomic or the world sector). The
// particle tank and the patches call the atomic one themselves.
void nodeD3D8AtomicAllInOne_LightingCallBack(void* atomic);
void nodeD3D8WorldSectorAllInOne_LightingCallBack(void* sector);

// ---------------------------------------------------------------------------------------------
// Test seams: the index pool and the enabled lists as they stand.
struct D3D8LightsPool {
  int32_t capacity;
  int32_t used;
  int32_t highest;      // -1 when none is in use
  int32_t numEnabled;   // the previous pass's list: the device lights now on
  uint32_t lightLimit;  // 0xFFFFFFFF for no limit
};
D3D8LightsPool D3D8lights_GetPool();
