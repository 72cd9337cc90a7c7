#include "tools/toolengine/toolengine.h"

#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"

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

// The driver keeps no pixels, so a texture read here is its names alone: made for a picture the game
// would find, refused, as the game refuses it, for one that is missing.
Texture* readByName(const char* name, const char* mask) {
  if (baimage_FindFileName(name) == nullptr) return nullptr;
  Texture* texture = batextur_Create(nullptr);
  if (texture == nullptr) return nullptr;
  batextur_SetName(texture, name);
  batextur_SetMaskName(texture, mask != nullptr ? mask : "");
  return texture;
}

}  // namespace

ToolEngine::ToolEngine(bool (*attach)()) {
  block.system = system;
  block.gammaCorrection = 1.0f;
  block.zBufferFar = 1.0f;
  badevice_SetDriver(driver);
  static int window = 0;
  ok = badevice_EngineInit(nullptr, 0, 0x10000) && attach() && badevice_EngineOpen(&window) && badevice_EngineStart();
  // A model streamed here keeps the textures the game will find, so what the writers compile from
  // it (the tree line's blocks) names them.
  if (ok) ok = baimage_RegisterImageFormat("bmp", rtbmp_ImageRead, rtbmp_ImageWrite) &&
               baimage_RegisterImageFormat("png", rtpng_ImageRead, nullptr) && batextur_SetReadCallback(readByName);
}

ToolEngine::~ToolEngine() {
  badevice_EngineStop();
  badevice_EngineClose();
  badevice_EngineTerm();
  badevice_SetDriver(nullptr);
}
