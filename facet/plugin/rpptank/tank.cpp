// Tanks: creation with their particle block, locks, the render callback and the material.
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rpptank/rpptank_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"

namespace ptank {

namespace {

// The platform's callbacks, copied into every tank.
struct PlatformCallBacks {
  PTankAllocCallBack alloc;
  PTankCreateCallBack create;
  PTankInstanceCallBack instance;
  PTankRenderCallBack render;
};
// The alloc slot is null, so rpptank_AtomicCreate lays out the particle block itself through
// allocateParticles. The create callback runs once at creation, instance on every render, and
// render to draw.
constexpr PlatformCallBacks platform = {nullptr, ptankd3d8_Create, ptankd3d8_Instance, ptankd3d8_Render};

// Each constant twin, and the per-particle property that wins over it when both are asked for.
constexpr uint32_t twins[][2] = {
    {PTANK_2DROTATE, PTANK_C2DROTATE},           {PTANK_VTXCOLOR, PTANK_CVTXCOLOR},
    {PTANK_VTX2TEXCOORDS, PTANK_CVTX2TEXCOORDS}, {PTANK_VTX4TEXCOORDS, PTANK_CVTX4TEXCOORDS},
    {PTANK_MATRIX, PTANK_CMATRIX},
};

// Drops each constant twin whose per-particle property is also set: PTANK_2DROTATE |
// PTANK_C2DROTATE leaves PTANK_2DROTATE alone. A twin asked for by itself stays.
uint32_t withoutTwins(uint32_t flags) {
  for (const auto& twin : twins) {
    if (flags & twin[0]) flags &= ~twin[1];
  }
  return flags;
}

// Lays the clusters out from `start`, interleaved or as arrays one after another.
void placeClusters(PTankData* data, uint8_t* start, int32_t maxPCount, bool interleaved, int32_t particleSize) {
  // Clusters of unrequested properties are left as they were. Interleaved, position and colour get
  // offsets 0 and 12, both with stride 16. As arrays with maxPCount 100, colour starts at byte
  // 1200 with stride 4.
  size_t offset = 0;
  for (int32_t p = 0; p < PTANK_NUMPROPERTIES; ++p) {
    if ((data->format.dataFlags & properties[p].flag) == 0) continue;
    data->clusters[p].data = start + offset;
    data->clusters[p].stride = interleaved ? particleSize : properties[p].bytes;
    offset += interleaved ? static_cast<size_t>(properties[p].bytes)
                          : static_cast<size_t>(properties[p].bytes) * static_cast<size_t>(maxPCount);
  }
}

// The particle block: one allocation, data from its first 16-byte aligned address.
bool allocateParticles(PTankAtomicData* tank, uint32_t requested) {
  PTankData* data = &tank->publicData;
  int32_t particleSize = 0;
  // Reset before counting, so only the requested properties are counted.
  data->format.numClusters = 0;
  for (const Property& property : properties) {
    if (requested & property.flag) {
      particleSize += property.bytes;
      ++data->format.numClusters;
    }
  }
  const bool interleaved = (requested & PTANK_INTERLEAVED) != 0;
  // Stride 0 marks separate arrays, and rpptank_AtomicLock then falls back to each cluster's own
  // stride.
  data->format.stride = interleaved ? particleSize : 0;
  // The extra 16 bytes cover the up to 15 skipped for alignment. A count of 0 or no properties
  // still allocates those 16.
  const size_t bytes = static_cast<size_t>(tank->maxPCount) * static_cast<size_t>(particleSize) + 16;
  tank->rawData = bamemory_Malloc(bytes);
  // The tank already sits in the atomic's slot, so the caller only destroys the atomic and the
  // extension destructor frees the tank.
  if (tank->rawData == nullptr) {
    baerr_Record(PLUGIN_ID_PTANK, baerr_ErrorCode(BAERR_NOMEM, bytes));
    return false;
  }
  // Rounds up to a multiple of 16: an address ending in 0x04 moves to the next one ending in 0x10.
  auto* start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(tank->rawData) + 15) & ~uintptr_t{15});
  placeClusters(data, start, tank->maxPCount, interleaved, particleSize);
  return true;
}

// Each blend field is taken from the engine's current render state only when that read succeeds;
// otherwise it keeps its earlier value. The four constant UVs run (0,0), (0,1), (1,1), (1,0).
void setDefaults(PTankData* data) {
  data->cCenter = {0.0f, 0.0f};
  data->cSize = {1.0f, 1.0f};
  data->cRotate = 0.0f;
  data->cColor = {0, 0, 0, 255};
  for (RGBA& colour : data->cVtxColor) colour = {0, 0, 0, 255};
  data->cUV[0] = {0.0f, 0.0f};
  data->cUV[1] = {0.0f, 1.0f};
  data->cUV[2] = {1.0f, 1.0f};
  data->cUV[3] = {1.0f, 0.0f};
  bamatrix_SetIdentity(&data->cMatrix);
  uintptr_t value = 0;
  if (baimmedi_RenderStateGet(ENGINESTATE_SRCBLEND, &value)) data->srcBlend = static_cast<uint32_t>(value);
  if (baimmedi_RenderStateGet(ENGINESTATE_DESTBLEND, &value)) data->dstBlend = static_cast<uint32_t>(value);
  if (baimmedi_RenderStateGet(ENGINESTATE_VERTEXALPHAENABLE, &value)) {
    data->vertexAlphaBlend = static_cast<int32_t>(value);
  }
}

}  // namespace

Material* firstMaterial(const Geometry* geometry) {
  // Null when there is no geometry or its material list is empty.
  if (geometry == nullptr || geometry->matList.numMaterials == 0) return nullptr;
  return geometry->matList.materials[0];
}

bool setOnlyMaterial(Geometry* geometry, Material* material) {
  MaterialList& list = geometry->matList;
  // With an empty list the append takes the reference. Otherwise the count goes up before the old
  // first material is destroyed, so passing the material that is already first does not drop it.
  if (list.numMaterials == 0) return bamatlst_AppendMaterial(&list, material) >= 0;
  ++material->refCount;
  bamateri_Destroy(list.materials[0]);
  list.materials[0] = material;
  return true;
}

}  // namespace ptank

using ptank::tankOf;

// A negative count is refused; 0 is accepted and makes a tank that never draws.
Atomic* rpptank_AtomicCreate(int32_t maxPCount, uint32_t dataFlags, uint32_t platformFlags) {
  if (maxPCount < 0) {
    baerr_Record(PLUGIN_ID_PTANK, BAERR_INVALIDPARAM);
    return nullptr;
  }
  Atomic* atomic = baclump_CreateAtomic();
  if (atomic == nullptr) return nullptr;
  auto* tank = static_cast<PTankAtomicData*>(bamemory_Malloc(sizeof(PTankAtomicData)));
  if (tank == nullptr) {
    baerr_Record(PLUGIN_ID_PTANK, baerr_ErrorCode(BAERR_NOMEM, sizeof(PTankAtomicData)));
    baclump_DestroyAtomic(atomic);
    return nullptr;
  }
  *tank = PTankAtomicData{};
  // The atomic's own callback is kept so that rpptank_AtomicRender can finish through it.
  tank->defaultRenderCallBack = atomic->renderCallBack;
  atomic->renderCallBack = rpptank_AtomicRender;
  tank->maxPCount = maxPCount;

  const uint32_t requested = ptank::withoutTwins(dataFlags);
  uint32_t stored = requested;
  // When neither layout is asked for, interleaved is assumed. The stored flags record this, but
  // the callbacks receive `requested`.
  if ((stored & (PTANK_SEPARATEARRAYS | PTANK_INTERLEAVED)) == 0) stored |= PTANK_INTERLEAVED;
  tank->publicData.format.dataFlags = stored;
  tank->platformFlags = platformFlags;
  // All bits are set so that the first render instances every property.
  tank->instanceFlags = 0xFFFFFFFF;
  // Stored before any allocation, so each later failure can simply destroy the atomic.
  tankOf(atomic) = tank;

  tank->allocCallBack = ptank::platform.alloc;
  tank->createCallBack = ptank::platform.create;
  tank->instanceCallBack = ptank::platform.instance;
  tank->renderCallBack = ptank::platform.render;

  PTankData* data = &tank->publicData;
  if (tank->allocCallBack != nullptr) {
    tank->rawData = tank->allocCallBack(data, maxPCount, requested, platformFlags);
    if (tank->rawData == nullptr) {
      baclump_DestroyAtomic(atomic);
      return nullptr;
    }
  } else if (!ptank::allocateParticles(tank, requested)) {
    baclump_DestroyAtomic(atomic);
    return nullptr;
  }

  // Any create result other than exactly 1 fails the creation.
  if (tank->createCallBack != nullptr && tank->createCallBack(atomic, data, maxPCount, requested, platformFlags) != 1) {
    baclump_DestroyAtomic(atomic);
    return nullptr;
  }

  if (Material* material = ptank::firstMaterial(atomic->geometry)) bamateri_SetTexture(material, nullptr);
  // Runs after the create callback, so these values replace any constants it set.
  ptank::setDefaults(data);
  return atomic;
}

void rpptank_AtomicDestroy(Atomic* atomic) {
  // Null is ignored. The tank and its block go with the atomic through the extension destructor.
  if (atomic != nullptr) baclump_DestroyAtomic(atomic);
}

int32_t rpptank_AtomicLock(Atomic* atomic, PTankLockStruct* lock, uint32_t property, uint32_t lockFlags) {
  // Cleared first, so every failure returns 0 with null data.
  lock->data = nullptr;
  lock->stride = 0;
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  if (tank == nullptr) return 0;
  PTankData& data = tank->publicData;
  for (int32_t p = 0; p < PTANK_NUMPROPERTIES; ++p) {
    // Only a single per-particle flag matches. A combination of flags or a constant twin finds no
    // entry and returns 0.
    if (ptank::properties[p].flag != property) continue;
    if ((data.format.dataFlags & property) == 0) return 0;
    lock->data = data.clusters[p].data;
    // When interleaved, the format's stride is the particle size.
    lock->stride = data.format.stride != 0 ? data.format.stride : data.clusters[p].stride;
    // A write lock records the property and the lock flags themselves. rpptank_AtomicUnlock then
    // moves them into instanceFlags for the next render.
    if (lock->data != nullptr && (lockFlags & PTANK_LOCKWRITE)) tank->changedFlags |= property | lockFlags;
    return 1;
  }
  return 0;
}

void rpptank_AtomicUnlock(Atomic* atomic) {
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  if (tank == nullptr) return;
  // Calling it without a lock still merges whatever changedFlags holds.
  tank->instanceFlags |= tank->changedFlags;
  tank->changedFlags = 0;
}

// Installed as the tank atomic's render callback by rpptank_AtomicCreate.
Atomic* rpptank_AtomicRender(Atomic* atomic) {
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  // A clone carries the callback but no tank: it is an ordinary atomic.
  if (tank == nullptr) return baclump_AtomicDefaultRender(atomic);
  // The count is the caller's to set: never draw more than the block holds.
  if (tank->actPCount > tank->maxPCount) tank->actPCount = tank->maxPCount;
  if (tank->actPCount < 0) tank->actPCount = 0;
  PTankData* data = &tank->publicData;
  // Instancing runs even with no particles. Its flags then clear, so later renders re-instance
  // only properties written since.
  if (tank->instanceCallBack != nullptr) {
    tank->instanceCallBack(atomic, data, tank->actPCount, tank->instanceFlags);
    tank->instanceFlags = 0;
  }
  if (tank->actPCount == 0) return atomic;
  // A render result other than 1 skips the draw through the saved default callback.
  if (tank->renderCallBack != nullptr && tank->renderCallBack(atomic, data, tank->actPCount) != 1) return atomic;
  tank->defaultRenderCallBack(atomic);
  return atomic;
}

// The new material takes over the current first material's pipeline. Returns null for a missing
// geometry or material, a failed lock or a failed assignment.
Atomic* rpptank_AtomicSetMaterial(Atomic* atomic, Material* material) {
  Geometry* geometry = atomic->geometry;
  if (geometry == nullptr || material == nullptr) return nullptr;
  if (Material* first = ptank::firstMaterial(geometry)) material->pipeline = first->pipeline;
  if (geometry->numTriangles == 0) {
    // An empty geometry is never instanced: keep its flags as they were.
    const uint16_t kept = geometry->lockedSinceLastInst;
    if (bageomet_Lock(geometry, GEOMETRY_LOCKALL) == nullptr) return nullptr;
    const bool set = ptank::setOnlyMaterial(geometry, material);
    bageomet_Unlock(geometry);
    geometry->lockedSinceLastInst = kept;
    return set ? atomic : nullptr;
  }
  if (bageomet_Lock(geometry, GEOMETRY_LOCKALL) == nullptr) return nullptr;
  bool set = true;
  // Stops at the first triangle that fails; the triangles before it keep the new material.
  for (int32_t t = 0; t < geometry->numTriangles && set; ++t) {
    set = bageomet_SetTriangleMaterial(geometry, &geometry->triangles[t], material) != nullptr;
  }
  bageomet_Unlock(geometry);
  return set ? atomic : nullptr;
}
