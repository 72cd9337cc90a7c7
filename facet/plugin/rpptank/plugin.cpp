// The plugin's attach and the atomic extension that carries a tank's record.
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/bamemory.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpptank/rpptank_internal.h"
#include "facet/world/baclump.h"

namespace ptank {

Module module;

PTankAtomicData*& tankOf(const Atomic* atomic) {
  auto* base = reinterpret_cast<uint8_t*>(const_cast<Atomic*>(atomic));
  return *reinterpret_cast<PTankAtomicData**>(base + module.atomicOffset);
}

namespace {

void* construct(void* object, int32_t, int32_t) {
  tankOf(static_cast<Atomic*>(object)) = nullptr;
  return object;
}

void* destruct(void* object, int32_t, int32_t) {
  PTankAtomicData*& tank = tankOf(static_cast<Atomic*>(object));
  if (tank != nullptr) {
    bamemory_Free(tank->rawData);
    bamemory_Free(tank);
  }
  tank = nullptr;
  return object;
}

}  // namespace

}  // namespace ptank

using ptank::module;

int32_t rpptank_PluginAttach() {
  // The engine data is unused; the open and close read the device.
  if (badevice_EngineRegisterPlugin(sizeof(int32_t), PLUGIN_ID_PTANK, ptankd3d8_Open, ptankd3d8_Close) < 0) return 0;
  // No copy: a cloned atomic is an ordinary atomic, and tanks are not streamed.
  module.atomicOffset = baclump_RegisterAtomicPlugin(sizeof(PTankAtomicData*), PLUGIN_ID_PTANK, ptank::construct,
                                                     ptank::destruct, nullptr);
  return module.atomicOffset >= 0 ? 1 : 0;
}

int32_t rpptank_AtomicIsPTank(const Atomic* atomic) {
  return atomic != nullptr && module.atomicOffset >= 0 && ptank::tankOf(atomic) != nullptr;
}

PTankAtomicData* rpptank_AtomicGetTankData(const Atomic* atomic) {
  return rpptank_AtomicIsPTank(atomic) ? ptank::tankOf(atomic) : nullptr;
}

PTankFormat* rpptank_AtomicGetDataFormat(const Atomic* atomic) {
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  return tank != nullptr ? &tank->publicData.format : nullptr;
}
