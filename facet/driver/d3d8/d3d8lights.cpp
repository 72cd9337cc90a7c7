// The light cache: every light and its enable flag as the device last took them, kept so that a
// light is sent only when it would light differently, and sent again after a reset.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8_internal.h"

namespace {

// Every function in this file reads and writes the light array and its count through this alias of
// the driver's state.
D3D8Driver& g = d3d8driver;

// The comparison is byte for byte, so 0.0f and -0.0f count as different and two NaNs with the same
// bits count as equal.
bool same(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

// Only r, g and b are compared; the fourth float (alpha) of the colour never decides equality.
bool sameRGB(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b) { return same(&a, &b, 3 * sizeof(float)); }

// Room for `index`; entries added are cleared and disabled.
bool grow(int32_t index) {
  // The array only ever grows, to exactly index + 1 entries: with lightCount 2 and index 5, count
  // becomes 6 and entries 2 to 5 (four of them) are cleared.
  if (index < g.lightCount) return true;
  const int32_t count = index + 1;
  const size_t bytes = static_cast<size_t>(count) * sizeof(D3D8LightEntry);
  void* grown = g.lights != nullptr ? bamemory_Realloc(g.lights, bytes) : bamemory_Malloc(bytes);
  // On failure g.lights and g.lightCount are left as they were, so the existing entries stay
  // usable.
  if (grown == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return false;
  }
  g.lights = static_cast<D3D8LightEntry*>(grown);
  // Zeroing leaves the new entries with Type 0 and enabled 0, which RestoreLights skips and
  // EnableLight treats as off.
  std::memset(g.lights + g.lightCount, 0, static_cast<size_t>(count - g.lightCount) * sizeof(D3D8LightEntry));
  g.lightCount = count;
  return true;
}

// The cache is written only after the device accepted the light, so a failed SetLight leaves the
// entry holding what the device last took.
int32_t send(int32_t index, const D3DLIGHT8* light) {
  if (g.device->SetLight(static_cast<DWORD>(index), light) != D3D_OK) return FALSE;
  g.lights[index].light = *light;
  return TRUE;
}

}  // namespace

// Compares only the fields the light's type uses: two directional lights that differ only in
// Position are equal. Attenuation0 spans three floats (Attenuation0 to Attenuation2) and Theta
// spans two (Theta and Phi).
int32_t d3d8device_LightsEqual(const D3DLIGHT8* a, const D3DLIGHT8* b) {
  if (a->Type != b->Type || !sameRGB(a->Diffuse, b->Diffuse)) return FALSE;
  if (!sameRGB(a->Specular, b->Specular) || !sameRGB(a->Ambient, b->Ambient)) return FALSE;
  // Position, range and attenuation matter only for point and spot lights.
  const bool attenuated = a->Type == D3DLIGHT_POINT || a->Type == D3DLIGHT_SPOT;
  if (attenuated) {
    if (!same(&a->Position, &b->Position, sizeof a->Position) || !same(&a->Range, &b->Range, sizeof a->Range) ||
        !same(&a->Attenuation0, &b->Attenuation0, 3 * sizeof(float))) {
      return FALSE;
    }
  }
  // Direction matters only for spot and directional lights.
  if (a->Type == D3DLIGHT_SPOT || a->Type == D3DLIGHT_DIRECTIONAL) {
    if (!same(&a->Direction, &b->Direction, sizeof a->Direction)) return FALSE;
  }
  if (a->Type == D3DLIGHT_SPOT) {
    if (!same(&a->Theta, &b->Theta, 2 * sizeof(float)) || !same(&a->Falloff, &b->Falloff, sizeof a->Falloff)) {
      return FALSE;
    }
  }
  return TRUE;
}

int32_t d3d8device_SetLight(int32_t index, const D3DLIGHT8* light) {
  if (index < 0 || light == nullptr) return FALSE;
  // An unchanged light at a cached index costs no device call; an index past the cache always goes
  // to the device after growth.
  if (index < g.lightCount && d3d8device_LightsEqual(light, &g.lights[index].light)) return TRUE;
  if (!grow(index)) return FALSE;
  return send(index, light);
}

// Skips the equality test and sends in every case, still growing the cache and recording what the
// device took.
int32_t d3d8device_SetLightAlways(int32_t index, const D3DLIGHT8* light) {
  if (index < 0 || light == nullptr || !grow(index)) return FALSE;
  return send(index, light);
}

int32_t d3d8device_GetLight(int32_t index, D3DLIGHT8* light) {
  if (light == nullptr) return FALSE;
  // An index outside the cache reads back as an all-zero light with TRUE, the same as an entry
  // that growth added and nothing set.
  if (index < 0 || index >= g.lightCount) {
    std::memset(light, 0, sizeof *light);
    return TRUE;
  }
  *light = g.lights[index].light;
  return TRUE;
}

int32_t d3d8device_EnableLight(int32_t index, int32_t enable) {
  // An index the cache does not cover is left alone and reported as success, so a light is enabled
  // only after it was set at least once.
  if (index < 0 || index >= g.lightCount) return TRUE;
  // Any non-zero enable becomes 1, so enabling with 5 after enabling with 1 sends nothing.
  const uint32_t flag = enable != 0;
  if (g.lights[index].enabled == flag) return TRUE;
  if (g.device->LightEnable(static_cast<DWORD>(index), flag) != D3D_OK) return FALSE;
  g.lights[index].enabled = flag;
  return TRUE;
}

// Returns the first cached index whose light compares equal under the type's fields, or -1 when
// there is none or the cache is empty.
int32_t d3d8device_FindSimilarLight(const D3DLIGHT8* light) {
  if (light == nullptr) return -1;
  for (int32_t i = 0; i < g.lightCount; ++i) {
    if (d3d8device_LightsEqual(light, &g.lights[i].light)) return i;
  }
  return -1;
}

// With the count reset to 0, the next SetLight grows the cache from nothing.
void d3d8device_FreeLightCache() {
  if (g.lights != nullptr) bamemory_Free(g.lights);
  g.lights = nullptr;
  g.lightCount = 0;
}

// Sends every light and its flag again, bypassing the equality test. Each LightEnable overwrites
// result, so the value returned is that of the last entry restored, and TRUE when none is.
int32_t d3d8device_RestoreLights() {
  int32_t result = TRUE;
  for (int32_t i = 0; i < g.lightCount; ++i) {
    const D3D8LightEntry& entry = g.lights[i];
    // Entries that growth added and nothing set are no light at all.
    if (entry.light.Type == 0) continue;
    g.device->SetLight(static_cast<DWORD>(i), &entry.light);
    result = g.device->LightEnable(static_cast<DWORD>(i), entry.enabled) == D3D_OK;
  }
  return result;
}
