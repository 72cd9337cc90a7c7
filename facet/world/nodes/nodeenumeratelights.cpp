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

// Gives the packet an empty lights cluster, has `collect` fill it when lighting applies (false:
// the heap ran out) and passes the packet on. Without a later node that takes lights there is no
// cluster to fill.
template <typename Collect>
int32_t enumerate(PipelineNode* self, const PipelineExecuteParams* params, bool applies, Collect collect) {
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) return 1;
  if (Cluster* lights = p2core_ClusterLockWrite(packet, 0, self)) {
    if (p2core_ClusterInitializeData(lights, LIGHTS_STEP, sizeof(Light*)) == nullptr) return 0;
    if (applies && !collect(lights)) return 0;
  }
  return p2core_PacketPassOn(self, 0, params);
}

int32_t atomicLightsBody(PipelineNode* self, const PipelineExecuteParams* params) {
  auto* atomic = static_cast<Atomic*>(params->dataParam);
  World* world = currentWorld();
  const bool applies = world != nullptr && atomic->geometry != nullptr && (atomic->geometry->flags & GEOMETRY_LIGHT);
  return enumerate(self, params, applies, [&](Cluster* lights) {
    if (!appendGlobals(lights, world, LIGHT_LIGHTATOMICS)) return false;
    LightWalk walk = {lights, ++badevice_engineInstance->lightFrameCounter, true};
    baworobj_ForAllAtomicSectors(atomic, atomicSectorLights, &walk);
    return walk.ok;
  });
}

int32_t sectorLightsBody(PipelineNode* self, const PipelineExecuteParams* params) {
  auto* sector = static_cast<WorldSector*>(params->dataParam);
  World* world = currentWorld();
  const bool applies = world != nullptr && (world->flags & WORLD_LIGHT);
  return enumerate(self, params, applies, [&](Cluster* lights) {
    if (!appendGlobals(lights, world, LIGHT_LIGHTWORLD)) return false;
    LightWalk walk = {lights, 0, true};
    baworld_ForAllSectorLights(sector, sectorLight, &walk);
    return walk.ok;
  });
}

const ClusterOfInterest clusters[] = {{&clusterLights, 0, 0}};
const uint32_t requirements[] = {CLUSTER_IGNORE};
const uint32_t outStates[] = {CLUSTER_VALID};
const NodeOutput outputs[] = {{"DefaultOutput", outStates, CLUSTER_UNCHANGED}};

}  // namespace

NodeDefinition nodeAtomicEnumerateLights = {
    .name = "AtomicEnumerateLights.csl",
    .nodeBody = atomicLightsBody,
    .numClustersOfInterest = 1,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 1,
    .outputs = outputs,
};

NodeDefinition nodeWorldSectorEnumerateLights = {
    .name = "WorldSectorEnumerateLights.csl",
    .nodeBody = sectorLightsBody,
    .numClustersOfInterest = 1,
    .clustersOfInterest = clusters,
    .inputRequirements = requirements,
    .numOutputs = 1,
    .outputs = outputs,
};
