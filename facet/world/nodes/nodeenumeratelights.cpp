// "AtomicEnumerateLights.csl" and "WorldSectorEnumerateLights.csl": the lights that reach the
// object, as a list of light pointers in the packet.
#include "facet/core/badevice.h"
#include "facet/world/baworld_internal.h"
#include "facet/world/baworobj.h"
#include "facet/world/world.h"

ClusterDefinition clusterLights = {"Lights.csl", sizeof(Light*), 0, nullptr};

namespace {


constexpr uint32_t LIGHTS_STEP = 8;

// Appends to the cluster, which grows by eight; false when the heap is out of room.
bool append(Cluster* lights, Light* light) {
  if (lights->numUsed == lights->numAlloced && p2core_ClusterResizeData(lights, lights->numAlloced + LIGHTS_STEP) == nullptr) {
    return false;
  }
  static_cast<Light**>(lights->data)[lights->numUsed++] = light;
  return true;
}

World* currentWorld() { return static_cast<World*>(badevice_engineInstance->currentWorld); }

// The world's ambient and directional lights that have `flag`.
bool appendGlobals(Cluster* lights, World* world, uint8_t flag) {
  return world::forEachListLight(&world->directionalLightList,
                                 [&](Light* light) { return !(light->object.flags & flag) || append(lights, light); });
}

struct LightWalk {
  Cluster* lights;
  uint16_t stamp;
  bool ok;
};

// Each light once, however many of the atomic's sectors it reaches.
Light* stampLight(Light* light, void* data) {
  auto* walk = static_cast<LightWalk*>(data);
  if (light->lightFrame == walk->stamp) return light;
  if ((light->object.flags & LIGHT_LIGHTATOMICS) && !append(walk->lights, light)) {
    walk->ok = false;
    return nullptr;
  }
  light->lightFrame = walk->stamp;
  return light;
}

WorldSector* atomicSectorLights(WorldSector* sector, void* data) {
  baworld_ForAllSectorLights(sector, stampLight, data);
  return static_cast<LightWalk*>(data)->ok ? sector : nullptr;
}

Light* sectorLight(Light* light, void* data) {
  auto* walk = static_cast<LightWalk*>(data);
  if ((light->object.flags & LIGHT_LIGHTWORLD) && !append(walk->lights, light)) {
    walk->ok = false;
    return nullptr;
  }
  return light;
}

// The packet's lights cluster, empty, or null when the node has no slot for it.
Cluster* freshLights(Packet* packet, PipelineNode* self, bool* failed) {
  Cluster* lights = p2core_ClusterLockWrite(packet, 0, self);
  *failed = lights != nullptr && p2core_ClusterInitializeData(lights, LIGHTS_STEP, sizeof(Light*)) == nullptr;
  return *failed ? nullptr : lights;
}

int32_t atomicLightsBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) return 1;
  bool failed = false;
  Cluster* lights = freshLights(packet, self, &failed);
  if (failed) return 0;
  auto* atomic = static_cast<Atomic*>(params->dataParam);
  World* world = currentWorld();
  const Geometry* g = atomic->geometry;
  if (lights != nullptr && world != nullptr && g != nullptr && (g->flags & GEOMETRY_LIGHT)) {
    if (!appendGlobals(lights, world, LIGHT_LIGHTATOMICS)) return 0;
    LightWalk walk = {lights, ++badevice_engineInstance->lightFrameCounter, true};
    baworobj_ForAllAtomicSectors(atomic, atomicSectorLights, &walk);
    if (!walk.ok) return 0;
  }
  return p2core_PacketPassOn(self, 0, params);
}

int32_t sectorLightsBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) return 1;
  bool failed = false;
  Cluster* lights = freshLights(packet, self, &failed);
  if (failed) return 0;
  auto* sector = static_cast<WorldSector*>(params->dataParam);
  World* world = currentWorld();
  if (lights != nullptr && world != nullptr && (world->flags & WORLD_LIGHT)) {
    if (!appendGlobals(lights, world, LIGHT_LIGHTWORLD)) return 0;
    LightWalk walk = {lights, 0, true};
    baworld_ForAllSectorLights(sector, sectorLight, &walk);
    if (!walk.ok) return 0;
  }
  return p2core_PacketPassOn(self, 0, params);
}

const ClusterOfInterest clusters[] = {{&clusterLights, 0, 0}};
const uint32_t requirements[] = {CLUSTER_IGNORE};
const uint32_t outStates[] = {CLUSTER_VALID};
const NodeOutput outputs[] = {{"DefaultOutput", outStates, CLUSTER_UNCHANGED}};

}  // namespace

NodeDefinition nodeAtomicEnumerateLights = {
    "AtomicEnumerateLights.csl", atomicLightsBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    1,                           clusters,         requirements, 1, outputs, 0, 0, 0,
};

NodeDefinition nodeWorldSectorEnumerateLights = {
    "WorldSectorEnumerateLights.csl", sectorLightsBody, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    1,                                clusters,         requirements, 1, outputs, 0, 0, 0,
};
