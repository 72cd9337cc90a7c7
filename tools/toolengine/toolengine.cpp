#include "tools/toolengine/toolengine.h"

#include <cstring>

#include "facet/core/badevice.h"

namespace {

DeviceBlock block = {};

int32_t accept(void*, void*, int32_t) { return 1; }

int32_t system(DeviceBlock*, int32_t request, void* out, void*, int32_t number) {
  if (request == DEVICE_REGISTER) std::memcpy(out, &block, sizeof(DeviceBlock));
  if (request == DEVICE_STANDARDS) {
    for (int32_t i = 0; i < number; ++i) static_cast<StandardFunctions*>(out)->fn[i] = accept;
  }
  return 1;
}

DeviceBlock* driver() { return &block; }

}  // namespace

ToolEngine::ToolEngine(bool (*attach)()) {
  block.system = system;
  block.gammaCorrection = 1.0f;
  block.zBufferFar = 1.0f;
  badevice_SetDriver(driver);
  static int window = 0;
  ok = badevice_EngineInit(nullptr, 0, 0x10000) && attach() && badevice_EngineOpen(&window) && badevice_EngineStart();
}

ToolEngine::~ToolEngine() {
  badevice_EngineStop();
  badevice_EngineClose();
  badevice_EngineTerm();
  badevice_SetDriver(nullptr);
}
