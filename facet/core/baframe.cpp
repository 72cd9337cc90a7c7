#include "facet/core/baframe.h"

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"

namespace {

struct FrameGlobals {
  FreeList* frameFreeList;
};

int32_t moduleOffset = -1;
PluginRegistry frameRegistry = batkreg_Registry(sizeof(Frame));

FrameGlobals* globals() { return badevice_Globals<FrameGlobals>(moduleOffset); }

}  // namespace

const int32_t baframe_GlobalsSize = sizeof(FrameGlobals);

void* baframe_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  globals()->frameFreeList =
      bamemory_FreeListCreate(static_cast<uint32_t>(frameRegistry.sizeOfStruct), 50, alignof(Frame));
  if (globals()->frameFreeList == nullptr) return nullptr;
  lllist_Init(&badevice_engineInstance->dirtyFrameList);
  return instance;
}

void* baframe_ModuleClose(void* instance, int32_t, int32_t) {
  if (globals()->frameFreeList != nullptr) bamemory_FreeListDestroy(globals()->frameFreeList);
  globals()->frameFreeList = nullptr;
  return instance;
}

int32_t baframe_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                               PluginObjectDestructor destructCB, PluginObjectCopy copyCB) {
  return batkreg_AddPlugin(&frameRegistry, size, pluginID, constructCB, destructCB, copyCB);
}

int32_t baframe_GetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&frameRegistry, pluginID); }

int32_t baframe_ReserveSpace(int32_t size) {
  return batkreg_ReserveSpace(&frameRegistry, (size + PLUGIN_DATA_ALIGN - 1) & ~(PLUGIN_DATA_ALIGN - 1));
}

int32_t babinfrm_FrameRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                           PluginDataChunkWriteCallBack writeCB,
                                           PluginDataChunkGetSizeCallBack getSizeCB) {
  return batkbin_RegisterPluginStream(&frameRegistry, pluginID, readCB, writeCB, getSizeCB);
}

int32_t babinfrm_FrameSetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB) {
  return batkbin_SetStreamAlwaysCallBack(&frameRegistry, pluginID, alwaysCB);
}
