// A started engine over a driver that accepts everything, for benchmarks.
#pragma once

#include <cstring>

#include "facet/core/badevice.h"

namespace bench {

inline DeviceBlock& benchBlock() {
  static DeviceBlock block = {};
  return block;
}

inline int32_t benchStandard(void*, void*, int32_t) { return 1; }

inline int32_t benchSystem(DeviceBlock*, int32_t request, void* out, void*, int32_t number) {
  if (request == DEVICE_REGISTER) std::memcpy(out, &benchBlock(), sizeof(DeviceBlock));
  if (request == DEVICE_STANDARDS) {
    for (int32_t i = 0; i < number; ++i) static_cast<StandardFunctions*>(out)->fn[i] = benchStandard;
  }
  return 1;
}

inline DeviceBlock* benchDriver() { return &benchBlock(); }

// Starts the engine once per use; Stop ends it again.
struct Engine {
  Engine() {
    benchBlock().system = benchSystem;
    benchBlock().zBufferFar = 1.0f;
    benchBlock().gammaCorrection = 1.0f;
    badevice_SetDriver(benchDriver);
    static int window = 0;
    ok = badevice_EngineInit(nullptr, 0, 0x400000) && badevice_EngineOpen(&window) && badevice_EngineStart();
  }
  ~Engine() {
    badevice_EngineStop();
    badevice_EngineClose();
    badevice_EngineTerm();
    badevice_SetDriver(nullptr);
  }
  bool ok = false;
};

}  // namespace bench
