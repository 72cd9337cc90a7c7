// The plugin's attach, engine open and close, and its extensions of materials, atomics and world
// sectors with their constructors, destructors and copies.
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworld.h"

namespace matfx {

Module module;

MatFXMaterialData*& recordOf(const Material* material) {
  // The material's extension lives materialOffset bytes into the material, as registered at
  // attach. The returned reference lets callers both read and set the record pointer.
  auto* base = reinterpret_cast<uint8_t*>(const_cast<Material*>(material));
  return *reinterpret_cast<MatFXMaterialData**>(base + module.materialOffset);
}

// Same scheme using the atomic's offset, and below the sector's; each of these extensions is a
// single 32-bit enabled flag.
uint32_t& enabledOf(const Atomic* atomic) {
  auto* base = reinterpret_cast<uint8_t*>(const_cast<Atomic*>(atomic));
  return *reinterpret_cast<uint32_t*>(base + module.atomicOffset);
}

uint32_t& enabledOf(const WorldSector* sector) {
  auto* base = reinterpret_cast<uint8_t*>(const_cast<WorldSector*>(sector));
  return *reinterpret_cast<uint32_t*>(base + module.sectorOffset);
}

namespace {

// Records hold pointers: entries are aligned for them.
constexpr uint32_t RECORDS_PER_BLOCK = 50;

void* constructMaterial(void* object, int32_t, int32_t) {
  // Every material starts without a record; a record is taken only when effects are set or copied.
  recordOf(static_cast<Material*>(object)) = nullptr;
  return object;
}

void* destructMaterial(void* object, int32_t, int32_t) {
  MatFXMaterialData*& record = recordOf(static_cast<Material*>(object));
  // The record's textures are destroyed first, then the entry goes back to the free list and the
  // slot is nulled.
  if (record != nullptr) {
    clearRecord(record);
    if (module.records != nullptr) bamemory_FreeListFree(module.records, record);
    record = nullptr;
  }
  return object;
}

// A material clone's extension is not constructed before its copy: the copy starts it.
void* copyMaterial(void* dst, const void* src, int32_t, int32_t) {
  recordOf(static_cast<Material*>(dst)) = nullptr;
  // copyEffects takes a fresh record for the clone, so the source and the clone never share one.
  copyEffects(static_cast<Material*>(dst), static_cast<const Material*>(src));
  return dst;
}

void* constructAtomic(void* object, int32_t, int32_t) {
  enabledOf(static_cast<Atomic*>(object)) = 0;
  return object;
}

void* copyAtomic(void* dst, const void* src, int32_t, int32_t) {
  auto* to = static_cast<Atomic*>(dst);
  // The clone is enabled only when the source is enabled and the clone is not yet. Enabling goes
  // through the public call, so the pipeline switches as well.
  if (enabledOf(static_cast<const Atomic*>(src)) != 0 && enabledOf(to) == 0) rpmatfx_AtomicEnableEffects(to);
  return dst;
}

void* constructSector(void* object, int32_t, int32_t) {
  enabledOf(static_cast<WorldSector*>(object)) = 0;
  return object;
}

void* copySector(void* dst, const void* src, int32_t, int32_t) {
  auto* to = static_cast<WorldSector*>(dst);
  if (enabledOf(static_cast<const WorldSector*>(src)) != 0 && enabledOf(to) == 0) {
    rpmatfx_WorldSectorEnableEffects(to);
  }
  return dst;
}

}  // namespace

// materialOffset stays -1 until the material extension is registered, so an attach that fails
// there leaves the plugin inactive.
bool active() { return module.openCount > 0 && module.materialOffset >= 0; }

bool activeOrRefuse() {
  if (active()) return true;
  baerr_RecordMessage(PLUGIN_ID_MATFX, BAERR_NOTSTARTED, "Material effects plugin is not attached and open.");
  return false;
}

MatFXEffect* findEffect(const Material* material, uint32_t type) {
  MatFXMaterialData* record = material != nullptr && active() ? recordOf(material) : nullptr;
  if (record == nullptr) return nullptr;
  // Slots are searched from slot 0, so for the combined type BUMPMAP finds slot 0 and ENVMAP finds
  // slot 1.
  for (MatFXEffect& effect : record->effects) {
    if (effect.type == type) return &effect;
  }
  return nullptr;
}

}  // namespace matfx

using matfx::module;

void* rpmatfx_Open(void* instance, int32_t, int32_t) {
  // Only the first open makes the free list and the pipelines; later opens only add to the count.
  if (module.openCount == 0) {
    module.records = bamemory_FreeListCreate(sizeof(MatFXMaterialData), matfx::RECORDS_PER_BLOCK,
                                             alignof(MatFXMaterialData));
    // A failed free list fails the open without counting it, so a later open tries again.
    if (module.records == nullptr) return nullptr;
    // A pipeline that cannot be made stays null; its objects then draw through the default.
    effectPipesD3D8_CreatePipelines();
  }
  ++module.openCount;
  return instance;
}

void* rpmatfx_Close(void* instance, int32_t, int32_t) {
  // A close without a matching open is ignored, which keeps the count from going negative.
  if (module.openCount <= 0) return instance;
  // The last close destroys the pipelines and the free list, and nulls the list so active callers
  // cannot reach it.
  if (--module.openCount == 0) {
    effectPipesD3D8_DestroyPipelines();
    if (module.records != nullptr) bamemory_FreeListDestroy(module.records);
    module.records = nullptr;
  }
  return instance;
}

int32_t rpmatfx_PluginAttach() {
  // Registration stops at the first failure and returns 0; offsets set before that point keep
  // their values.
  if (badevice_EngineRegisterPlugin(0, PLUGIN_ID_MATFX, rpmatfx_Open, rpmatfx_Close) < 0) return 0;
  module.materialOffset = bamateri_RegisterPlugin(sizeof(MatFXMaterialData*), PLUGIN_ID_MATFX,
                                                  matfx::constructMaterial, matfx::destructMaterial,
                                                  matfx::copyMaterial);
  if (module.materialOffset < 0 ||
      bamateri_RegisterPluginStream(PLUGIN_ID_MATFX, matfx::readMaterial, matfx::writeMaterial,
                                    matfx::sizeMaterial) < 0) {
    return 0;
  }
  module.atomicOffset = baclump_RegisterAtomicPlugin(sizeof(uint32_t), PLUGIN_ID_MATFX, matfx::constructAtomic,
                                                     matfx::constructAtomic, matfx::copyAtomic);
  if (module.atomicOffset < 0 ||
      baclump_RegisterAtomicPluginStream(PLUGIN_ID_MATFX, matfx::readAtomic, matfx::writeFlag, matfx::sizeFlag) < 0) {
    return 0;
  }
  module.sectorOffset = basector_RegisterPlugin(sizeof(uint32_t), PLUGIN_ID_MATFX, matfx::constructSector,
                                                matfx::constructSector, matfx::copySector);
  if (module.sectorOffset < 0 ||
      basector_RegisterPluginStream(PLUGIN_ID_MATFX, matfx::readSector, matfx::writeFlag, matfx::sizeFlag) < 0) {
    return 0;
  }
  return 1;
}

Atomic* rpmatfx_AtomicEnableEffects(Atomic* atomic) {
  if (!matfx::activeOrRefuse()) return nullptr;
  // Enabling an already enabled atomic just returns it.
  if (matfx::enabledOf(atomic) != 0) return atomic;
  if (effectPipesD3D8_AtomicSetPipeline(atomic) == nullptr) return nullptr;
  // The flag is set only after the pipeline switch succeeds; it is the value the stream writes for
  // the atomic.
  matfx::enabledOf(atomic) = 1;
  return atomic;
}

WorldSector* rpmatfx_WorldSectorEnableEffects(WorldSector* sector) {
  if (!matfx::activeOrRefuse()) return nullptr;
  if (matfx::enabledOf(sector) != 0) return sector;
  if (effectPipesD3D8_WorldSectorSetPipeline(sector) == nullptr) return nullptr;
  matfx::enabledOf(sector) = 1;
  return sector;
}
