#include "facet/core/bacamera.h"

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"

namespace {

struct CameraGlobals {
  FreeList* cameraFreeList;
};

int32_t moduleOffset = -1;
PluginRegistry cameraRegistry = batkreg_Registry(sizeof(RenderCamera));

CameraGlobals* globals() { return badevice_Globals<CameraGlobals>(moduleOffset); }

}  // namespace

const int32_t bacamera_GlobalsSize = sizeof(CameraGlobals);

void* bacamera_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  globals()->cameraFreeList =
      bamemory_FreeListCreate(static_cast<uint32_t>(cameraRegistry.sizeOfStruct), 4, alignof(RenderCamera));
  return globals()->cameraFreeList != nullptr ? instance : nullptr;
}

void* bacamera_ModuleClose(void* instance, int32_t, int32_t) {
  if (globals()->cameraFreeList != nullptr) bamemory_FreeListDestroy(globals()->cameraFreeList);
  globals()->cameraFreeList = nullptr;
  return instance;
}

int32_t bacamera_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&cameraRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t bacamera_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&cameraRegistry, pluginID); }

int32_t babincam_CameraRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                            PluginDataChunkWriteCallBack writeCB,
                                            PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&cameraRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t babincam_CameraSetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&cameraRegistry, pluginID, alwaysCB);
}
