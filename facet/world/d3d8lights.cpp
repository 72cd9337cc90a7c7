/*
 * Drives Direct3D 8 hardware lights for the atomic and world-sector nodes. Each light's extension
 * keeps a device light index from a shared pool, which grows in steps of 16 flags and gets indices
 * back in the light destructor. A lighting callback rebuilds the ambient colour and enables
 * matching directional lights, then the local lights near the atomic or in the sector. Each
 * enabled light is sent to the device and its index appended to this pass's list. FinishLights
 * switches off last pass's lights not listed now, switches on the listed ones and swaps the two
 * lists. Open resets records and reads the device limit before any pass.
 */
#include "facet/world/d3d8lights.h"

#include <cstring>
#include <utility>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/world/baclump.h"
#include "facet/world/balight.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"

namespace {

constexpr int32_t INDEX_STEP = 16;
constexpr int32_t LIST_STEP = 8;
constexpr uint32_t NO_LIMIT = 0xFFFFFFFF;
constexpr float PI = 3.14159274f;

// A growable array of device light indices, with count never above capacity.
struct IndexList {
  int32_t* indices;
  int32_t count;
  int32_t capacity;
};

// extOffset stays -1 until attach. highest is the largest index in use, or -1 when none is. limit
// caps how many listed lights FinishLights enables.
struct Lights {
  int32_t extOffset;
  uint8_t* inUse;  // one flag per device light index
  int32_t capacity;
  int32_t used;
  int32_t highest;
  IndexList lists[2];
  IndexList* current;   // this pass
  IndexList* previous;  // the device lights now on
  uint32_t limit;
  bool failed;  // memory ran out during this pass
  // Records reused for every light. The Enable functions overwrite only colour, direction,
  // position, range, attenuation and cone fields, so what Open sets in the rest persists.
  D3DLIGHT8 directional;
  D3DLIGHT8 local;
};

Lights lights = {-1, nullptr, 0, 0, -1, {}, &lights.lists[0], &lights.lists[1], NO_LIMIT, false, {}, {}};

void reportNoMemory(size_t bytes) {
  baerr_Record(PLUGIN_ID_WORLD, baerr_ErrorCode(BAERR_NOMEM, bytes));
  lights.failed = true;
}

void freeAll() {
  bamemory_Free(lights.inUse);
  lights.inUse = nullptr;
  // With capacity back at 0, any index a light still holds fails the destructor's range check and
  // is not given back.
  lights.capacity = lights.used = 0;
  lights.highest = -1;
  for (IndexList& list : lights.lists) {
    bamemory_Free(list.indices);
    list = {};
  }
  lights.current = &lights.lists[0];
  lights.previous = &lights.lists[1];
  lights.failed = false;
}

// Room for one more index in this pass's list; the list is kept as it was when it cannot grow.
bool reserveSlot() {
  IndexList& list = *lights.current;
  if (list.count < list.capacity) return true;
  // The list grows by eight indices at a time, for example from 8 to 16.
  const size_t bytes = static_cast<size_t>(list.capacity + LIST_STEP) * sizeof(int32_t);
  void* grown = bamemory_Realloc(list.indices, bytes);
  if (grown == nullptr) {
    reportNoMemory(bytes);
    return false;
  }
  list.indices = static_cast<int32_t*>(grown);
  list.capacity += LIST_STEP;
  return true;
}

// A light takes an index the first time it is enabled and keeps it until it is destroyed.
bool hasIndex(D3D8LightExt* ext) { return ext->hardwareIndex >= 0 || D3D8lights_AllocateIndex(ext); }

// Sends the record and appends its index to this pass's list.
bool send(int32_t index, const D3DLIGHT8* record) {
  // When either step fails the index stays off the list. Only a failed reservation marks the pass
  // as failed.
  if (!reserveSlot() || !d3d8device_SetLight(index, record)) return false;
  IndexList& list = *lights.current;
  list.indices[list.count++] = index;
  return true;
}

// A light's world matrix; null for a light without a frame.
const Matrix* placement(const Light* light) {
  Frame* frame = light->object.frame;
  return frame != nullptr ? baframe_GetLTM(frame) : nullptr;
}

// The count is passed separately so that only entries kept after the limit trim are searched.
bool listed(const IndexList& list, int32_t count, int32_t index) {
  for (int32_t i = 0; i < count; ++i) {
    if (list.indices[i] == index) return true;
  }
  return false;
}

struct GlobalPass {
  uint32_t mask;
  bool matched;
};

Light* enableGlobal(Light* light, void* data) {
  auto* pass = static_cast<GlobalPass*>(data);
  // Lights with none of the mask's flags are skipped. A matching light that is not directional
  // adds its colour to the ambient colour instead of taking a device light.
  if ((light->object.flags & pass->mask) == 0) return light;
  pass->matched = true;
  if (light->object.subType == LIGHT_DIRECTIONAL) {
    D3D8lights_EnableDirectionalLight(light);
  } else {
    AmbientLightColour[0] += light->color.red;
    AmbientLightColour[1] += light->color.green;
    AmbientLightColour[2] += light->color.blue;
  }
  return light;
}

struct AtomicPass {
  const Sphere* sphere;
  uint16_t stamp;
  bool any;
};

Light* enableNearAtomic(Light* light, void* data) {
  auto* pass = static_cast<AtomicPass*>(data);
  // A light tied to several of the atomic's sectors is considered once.
  if (light->lightFrame == pass->stamp || (light->object.flags & LIGHT_LIGHTATOMICS) == 0) return light;
  light->lightFrame = pass->stamp;
  const Matrix* matrix = placement(light);
  if (matrix == nullptr) return light;
  const V3d& c = pass->sphere->center;
  const float dx = matrix->pos.x - c.x, dy = matrix->pos.y - c.y, dz = matrix->pos.z - c.z;
  const float reach = light->radius + pass->sphere->radius;
  // Lit only when the centres are strictly closer than the two radii added. With a light radius of
  // 3 and a sphere radius of 2, a distance of 4 gives 25 > 16 and the light is lit, while a
  // distance of 5 gives 25 > 25, false.
  if (reach * reach > dx * dx + dy * dy + dz * dz) pass->any |= D3D8lights_EnableLocalLight(light) != 0;
  return light;
}

WorldSector* enableSectorLightsNearAtomic(WorldSector* sector, void* data) {
  baworld_ForAllSectorLights(sector, enableNearAtomic, data);
  return sector;
}

Light* enableInSector(Light* light, void* data) {
  // Sector lights need only the world flag; there is no distance test.
  if ((light->object.flags & LIGHT_LIGHTWORLD) != 0) *static_cast<bool*>(data) |= D3D8lights_EnableLocalLight(light) != 0;
  return light;
}

}  // namespace

int32_t D3D8lights_PluginAttach() {
  // A negative offset means registration failed, and attach reports FALSE.
  lights.extOffset = balight_RegisterPlugin(sizeof(D3D8LightExt), PLUGIN_ID_D3D8LIGHTS, D3D8lights_LightCtor,
                                            D3D8lights_LightDtor, D3D8lights_LightCopy);
  return lights.extOffset >= 0 ? TRUE : FALSE;
}

D3D8LightExt* D3D8lights_GetLightExt(const Light* light) {
  // The extension sits extOffset bytes past the start of the light.
  return reinterpret_cast<D3D8LightExt*>(reinterpret_cast<uintptr_t>(light) + static_cast<uintptr_t>(lights.extOffset));
}

void* D3D8lights_LightCtor(void* object, int32_t offset, int32_t) {
  auto* ext = reinterpret_cast<D3D8LightExt*>(static_cast<char*>(object) + offset);
  *ext = {-1, {1.0f, 0.0f, 5.0f}};
  return object;
}

void* D3D8lights_LightDtor(void* object, int32_t offset, int32_t) {
  auto* ext = reinterpret_cast<D3D8LightExt*>(static_cast<char*>(object) + offset);
  const int32_t index = ext->hardwareIndex;
  ext->hardwareIndex = -1;
  // After the pool closed (engine close destroys the lights last) there is nothing to give back.
  if (index < 0 || index >= lights.capacity || lights.inUse[index] == 0) return object;
  lights.inUse[index] = 0;
  --lights.used;
  // Freeing the top index walks highest down past unused flags. With {0, 1, 3} in use, freeing 3
  // leaves highest at 1.
  if (index == lights.highest) {
    while (lights.highest >= 0 && lights.inUse[lights.highest] == 0) --lights.highest;
  }
  return object;
}

void* D3D8lights_LightCopy(void* dst, const void* src, int32_t offset, int32_t) {
  auto* to = reinterpret_cast<D3D8LightExt*>(static_cast<char*>(dst) + offset);
  const auto* from = reinterpret_cast<const D3D8LightExt*>(static_cast<const char*>(src) + offset);
  // Sharing the source's index would let the first of the two destroyed free it under the other.
  to->hardwareIndex = -1;
  std::memcpy(to->attenuation, from->attenuation, sizeof to->attenuation);
  return dst;
}

Light* D3D8lights_SetAttenuationParams(Light* light, float constant, float linear, float quadratic) {
  D3D8LightExt* ext = D3D8lights_GetLightExt(light);
  ext->attenuation[0] = constant;
  ext->attenuation[1] = linear;
  ext->attenuation[2] = quadratic;
  return light;
}

const Light* D3D8lights_GetAttenuationParams(const Light* light, float* constant, float* linear, float* quadratic) {
  const D3D8LightExt* ext = D3D8lights_GetLightExt(light);
  *constant = ext->attenuation[0];
  *linear = ext->attenuation[1];
  *quadratic = ext->attenuation[2];
  return light;
}

int32_t D3D8lights_Open() {
  freeAll();
  const uint32_t limit = d3d8device_GetCaps()->MaxActiveLights;
  // A device reporting 0 for MaxActiveLights is treated as having no limit.
  lights.limit = limit == 0 ? NO_LIMIT : limit;
  AmbientLightColour[0] = AmbientLightColour[1] = AmbientLightColour[2] = 0.0f;
  AmbientLightColour[3] = 1.0f;
  const D3DCOLORVALUE black = {0.0f, 0.0f, 0.0f, 1.0f};
  lights.directional = {};
  lights.directional.Type = D3DLIGHT_DIRECTIONAL;
  lights.directional.Diffuse = lights.directional.Specular = lights.directional.Ambient = black;
  lights.local = {};
  lights.local.Diffuse = lights.local.Specular = lights.local.Ambient = black;
  lights.local.Falloff = 1.0f;
  return TRUE;
}

void D3D8lights_Close() { freeAll(); }

// A full pool grows by 16 zeroed flags and hands out the first new one: with 16 used, the next
// light gets index 16. A highest above used minus one means a gap below it, so the lowest free
// index is taken. Otherwise every index up to highest is taken and the next one above it is used.
int32_t D3D8lights_AllocateIndex(D3D8LightExt* ext) {
  int32_t index;
  if (lights.used >= lights.capacity) {
    const int32_t capacity = lights.capacity + INDEX_STEP;
    void* grown = bamemory_Realloc(lights.inUse, static_cast<size_t>(capacity));
    if (grown == nullptr) {
      reportNoMemory(static_cast<size_t>(capacity));
      return FALSE;
    }
    lights.inUse = static_cast<uint8_t*>(grown);
    std::memset(lights.inUse + lights.capacity, 0, INDEX_STEP);
    index = lights.capacity;
    lights.highest = index;
    lights.capacity = capacity;
  } else if (lights.highest > lights.used - 1) {
    // A freed index lies below the highest: take the lowest.
    index = 0;
    while (lights.inUse[index] != 0) ++index;
  } else {
    index = ++lights.highest;
  }
  lights.inUse[index] = 1;
  ++lights.used;
  ext->hardwareIndex = index;
  return TRUE;
}

int32_t D3D8lights_EnableDirectionalLight(Light* light) {
  D3D8LightExt* ext = D3D8lights_GetLightExt(light);
  if (!hasIndex(ext)) return FALSE;
  D3DLIGHT8& record = lights.directional;
  record.Diffuse.r = light->color.red;
  record.Diffuse.g = light->color.green;
  record.Diffuse.b = light->color.blue;
  const Matrix* matrix = placement(light);
  // A frameless directional light shines along +z.
  const V3d at = matrix != nullptr ? matrix->at : V3d{0.0f, 0.0f, 1.0f};
  record.Direction = {at.x, at.y, at.z};
  return send(ext->hardwareIndex, &record) ? TRUE : FALSE;
}

int32_t D3D8lights_EnableLocalLight(Light* light) {
  D3D8LightExt* ext = D3D8lights_GetLightExt(light);
  if (!hasIndex(ext)) return FALSE;
  const Matrix* matrix = placement(light);
  const float radius = light->radius;
  // A zero radius or no frame sends nothing, though the index stays taken. The divisions below
  // also depend on a nonzero radius.
  if (radius == 0.0f || matrix == nullptr) return FALSE;
  D3DLIGHT8& record = lights.local;
  record.Diffuse.r = light->color.red;
  record.Diffuse.g = light->color.green;
  record.Diffuse.b = light->color.blue;
  record.Position = {matrix->pos.x, matrix->pos.y, matrix->pos.z};
  record.Range = radius;
  record.Attenuation0 = ext->attenuation[0];
  // Dividing by radius and radius squared scales distance in units of the radius. A radius of 10
  // with a linear term of 1 sends 0.1.
  record.Attenuation1 = ext->attenuation[1] / radius;
  record.Attenuation2 = ext->attenuation[2] / (radius * radius);
  const D3DVECTOR along = {matrix->at.x, matrix->at.y, matrix->at.z};
  switch (light->object.subType) {
    case LIGHT_POINT:
      record.Type = D3DLIGHT_POINT;
      record.Direction = {0.0f, 0.0f, 0.0f};
      record.Theta = record.Phi = 0.0f;
      break;
    case LIGHT_SPOT: {
      // Doubled to give the full cone width that Direct3D's Phi and Theta take.
      const float cone = 2.0f * balight_GetConeAngle(light);
      record.Type = D3DLIGHT_SPOT;
      record.Direction = along;
      record.Phi = cone;
      // The inner cone must stay inside the outer one, which cannot pass pi.
      record.Theta = cone < PI ? cone : cone - 0.001f;
      break;
    }
    case LIGHT_SOFTSPOT:
      record.Type = D3DLIGHT_SPOT;
      record.Direction = along;
      // An inner cone of zero makes the light fall off across the whole cone.
      record.Theta = 0.0f;
      record.Phi = 2.0f * balight_GetConeAngle(light);
      break;
    // Any other subtype, such as directional or ambient, sends nothing and reports FALSE.
    default:
      return FALSE;
  }
  return send(ext->hardwareIndex, &record) ? TRUE : FALSE;
}

int32_t D3D8lights_EnableGlobalLights(uint32_t mask) {
  AmbientLightColour[0] = AmbientLightColour[1] = AmbientLightColour[2] = 0.0f;
  AmbientLightColour[3] = 1.0f;
  GlobalPass pass = {mask, false};
  baworld_ForAllDirectionalLights(enableGlobal, &pass);
  // The ambient render state is white when any global light matched, otherwise zero.
  d3d8rendst_SetRenderState(D3DRS_AMBIENT, pass.matched ? 0xFFFFFFFF : 0);
  return pass.matched ? TRUE : FALSE;
}

void D3D8lights_FinishLights(int32_t anyLights) {
  IndexList& now = *lights.current;
  const bool failed = lights.failed;
  lights.failed = false;
  if (anyLights == 0) {
    // With no lights this pass, the list is dropped and lighting is turned off, while previous
    // keeps its record of the device lights still switched on.
    now.count = 0;
    d3d8rendst_SetRenderState(D3DRS_LIGHTING, FALSE);
    return;
  }
  // A pass that could not list all its lights leaves the device's lights as they were.
  if (failed) {
    now.count = 0;
    d3d8rendst_SetRenderState(D3DRS_LIGHTING, TRUE);
    return;
  }
  // The lights sent first win: the directional ones, then the local ones in sector order.
  if (static_cast<uint32_t>(now.count) > lights.limit) now.count = static_cast<int32_t>(lights.limit);
  const IndexList& before = *lights.previous;
  for (int32_t i = 0; i < before.count; ++i) {
    if (!listed(now, now.count, before.indices[i])) d3d8device_EnableLight(before.indices[i], FALSE);
  }
  for (int32_t i = 0; i < now.count; ++i) d3d8device_EnableLight(now.indices[i], TRUE);
  // The list just enabled becomes previous for the next pass, and the older one is emptied for
  // reuse.
  std::swap(lights.current, lights.previous);
  lights.current->count = 0;
  d3d8rendst_SetRenderState(D3DRS_LIGHTING, TRUE);
}

void nodeD3D8AtomicAllInOne_LightingCallBack(void* object) {
  auto* atomic = static_cast<Atomic*>(object);
  const Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || (geometry->flags & GEOMETRY_LIGHT) == 0 ||
      badevice_engineInstance->currentWorld == nullptr) {
    D3D8lights_FinishLights(FALSE);
    return;
  }
  // any starts out true when a global light matched, so lighting stays on even with no local
  // lights.
  AtomicPass pass = {nullptr, 0, D3D8lights_EnableGlobalLights(LIGHT_LIGHTATOMICS) != 0};
  // A fresh stamp for each atomic lets enableNearAtomic skip lights it has already seen through
  // another of the atomic's sectors.
  pass.stamp = ++badevice_engineInstance->lightFrameCounter;
  pass.sphere = baclump_GetAtomicWorldBoundingSphere(atomic);
  baworobj_ForAllAtomicSectors(atomic, enableSectorLightsNearAtomic, &pass);
  D3D8lights_FinishLights(pass.any ? TRUE : FALSE);
}

void nodeD3D8WorldSectorAllInOne_LightingCallBack(void* object) {
  auto* sector = static_cast<WorldSector*>(object);
  const auto* world = static_cast<const World*>(badevice_engineInstance->currentWorld);
  if (world == nullptr || (world->flags & WORLD_LIGHT) == 0) {
    D3D8lights_FinishLights(FALSE);
    return;
  }
  bool any = D3D8lights_EnableGlobalLights(LIGHT_LIGHTWORLD) != 0;
  ++badevice_engineInstance->lightFrameCounter;
  baworld_ForAllSectorLights(sector, enableInSector, &any);
  D3D8lights_FinishLights(any ? TRUE : FALSE);
}

D3D8LightsPool D3D8lights_GetPool() {
  // previous->count is how many lights the last finished pass left enabled.
  return {lights.capacity, lights.used, lights.highest, lights.previous->count, lights.limit};
}
