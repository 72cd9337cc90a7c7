/*
 * Drives the engine through its life cycle (terminated, initialised, opened, started, and back)
 * and keeps the current EngineInstance in badevice_engineInstance. Init installs the string,
 * memory and file functions on the static block, opens the registry and registers the core
 * modules. Open allocates a heap copy sized by the engine registry, so module globals sit after
 * the fixed part, and hands it to the driver. Start runs every module's open over that copy, and
 * stop and close undo these steps in reverse. Each call checks the status it needs and returns 0
 * on the wrong one; all driver traffic goes through badevice_SystemRequest, which falls back to
 * built-in answers when the driver's handler returns 0.
 */
#include "facet/core/badevice.h"

#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/baim3d.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bapipe.h"
#include "facet/core/baplugin.h"
#include "facet/core/baraster.h"
#include "facet/core/baresour.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/core/bavector.h"

namespace {

// The instance used from init until open and again after close; its status starts at
// ENGINE_TERMINATED because it is zero-initialised.
EngineInstance staticInstance = {};
// Starts at the fixed part's size; each registered module or plugin grows sizeOfStruct, and open
// allocates that full size.
PluginRegistry engineRegistry = batkreg_Registry(sizeof(EngineInstance));
int32_t openCount = 0;
// Stays null until badevice_SetDriver; open fails with BAERR_INVALIDPARAM while it is null.
DeviceBlockGetter driver = nullptr;

struct CoreModule {
  uint32_t pluginID;
  int32_t globalsSize;
  EnginePluginFunction open;
  EnginePluginFunction close;
};

// The thirteen core modules, in the order they open at engine start.
const CoreModule coreModules[] = {
    {0x40F, static_cast<int32_t>(sizeof(ErrorRecord)), baerr_ModuleOpen, baerr_ModuleClose},
    {0x401, bavector_GlobalsSize, bavector_ModuleOpen, bavector_ModuleClose},
    {0x40D, 0, bacolor_ModuleOpen, bacolor_ModuleClose},
    {0x402, bamatrix_GlobalsSize, bamatrix_ModuleOpen, bamatrix_ModuleClose},
    {0x403, baframe_GlobalsSize, baframe_ModuleOpen, baframe_ModuleClose},
    {0x404, bastream_GlobalsSize, bastream_ModuleOpen, bastream_ModuleClose},
    {0x405, bacamera_GlobalsSize, bacamera_ModuleOpen, bacamera_ModuleClose},
    {0x406, baimage_GlobalsSize, baimage_ModuleOpen, baimage_ModuleClose},
    {0x407, baraster_GlobalsSize, baraster_ModuleOpen, baraster_ModuleClose},
    {0x408, batextur_GlobalsSize, batextur_ModuleOpen, batextur_ModuleClose},
    {0x409, bapipe_GlobalsSize, bapipe_PipelineModuleOpen, bapipe_PipelineModuleClose},
    {0x40A, baim3d_GlobalsSize, baim3d_ModuleOpen, baim3d_ModuleClose},
    {0x40B, baresour_GlobalsSize, baresour_ModuleOpen, baresour_ModuleClose},
};

// Always addresses the current instance's device block, so before open it reaches the static
// block's driver hooks.
int32_t request(int32_t number, void* out, void* in, int32_t value) {
  return badevice_SystemRequest(&badevice_engineInstance->deviceBlock, number, out, in, value);
}

// Tears the base down in the reverse of the order init set it up.
void closeBase() {
  batkreg_Close();
  bafsys_CloseFileFunctions();
  bamemory_Close();
  bastring_CloseStringFunctions();
}

// Leaves the heap copy: the static block takes the fixed part back.
void returnToStaticBlock() {
  EngineInstance* copy = badevice_engineInstance;
  // Copies only the fixed part; module globals in the heap copy are dropped with it.
  std::memcpy(&staticInstance, copy, sizeof(EngineInstance));
  // The list head was copied from the heap instance and would still point into it, so it is made
  // empty again at its new address.
  lllist_Init(&staticInstance.dirtyFrameList);
  badevice_engineInstance = &staticInstance;
  // Frees through the static block's hooks, since the copy being freed can no longer be used.
  staticInstance.memoryFuncs.free(copy);
}

}  // namespace

// Starts as the static block; open switches it to the heap copy and close switches it back.
EngineInstance* badevice_engineInstance = &staticInstance;

void badevice_SetDriver(DeviceBlockGetter getter) { driver = getter; }

// Takes no entry from the pool: each call is one bamemory_Malloc of entrySize, recording
// BAERR_NOMEM on null.
void* badevice_FreeListAllocPlain(FreeList* freeList) {
  void* entry = bamemory_Malloc(freeList->entrySize);
  if (entry == nullptr) baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
  return entry;
}

FreeList* badevice_FreeListFreePlain(FreeList* freeList, void* entry) {
  bamemory_Free(entry);
  return freeList;
}

int32_t badevice_EngineInit(const MemoryFunctions* memoryFuncs, uint32_t flags, uint32_t resArenaSize) {
  // A second init must not touch the running engine's hooks or arena size.
  if (badevice_engineInstance->status != ENGINE_TERMINATED) return 0;
  // Points back at the static block in case an earlier failed open or a close left something else
  // here.
  badevice_engineInstance = &staticInstance;
  EngineInstance* inst = badevice_engineInstance;
  // Bit 0 selects the plain per-entry hooks; otherwise entries come from the pooled bamemory free
  // lists.
  if (flags & 1) {
    inst->freeListAlloc = badevice_FreeListAllocPlain;
    inst->freeListFree = badevice_FreeListFreePlain;
  } else {
    inst->freeListAlloc = bamemory_FreeListAlloc;
    inst->freeListFree = bamemory_FreeListFree;
  }
  inst->resArenaSize = resArenaSize;
  lllist_Init(&inst->dirtyFrameList);
  // String, memory and file functions go in before the registry opens, and are closed in reverse
  // when it fails.
  bastring_InstallStringFunctions();
  bamemory_Open(memoryFuncs);
  bafsys_InstallFileFunctions();
  if (!batkreg_Open()) {
    bafsys_CloseFileFunctions();
    bamemory_Close();
    bastring_CloseStringFunctions();
    return 0;
  }
  bool failed = false;
  // Every module is attempted even after one fails; a single failure unwinds the whole base and
  // init returns 0.
  for (const CoreModule& module : coreModules) {
    if (badevice_EngineRegisterPlugin(module.globalsSize, module.pluginID, module.open, module.close) < 0) {
      failed = true;
    }
  }
  if (failed) {
    closeBase();
    return 0;
  }
  // Status changes only on full success, so a failed init can be retried.
  inst->status = ENGINE_INITIALISED;
  return 1;
}

int32_t badevice_EngineOpen(void* openParams) {
  if (badevice_engineInstance == nullptr) badevice_engineInstance = &staticInstance;
  if (badevice_engineInstance->status != ENGINE_INITIALISED) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_BADOPEN);
    return 0;
  }
  if (openParams == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return 0;
  }
  DeviceBlock* device = driver != nullptr ? driver() : nullptr;
  if (device == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return 0;
  }
  // Fixed part plus every registered module's and plugin's globals.
  const auto size = static_cast<size_t>(engineRegistry.sizeOfStruct);
  auto* copy = static_cast<EngineInstance*>(staticInstance.memoryFuncs.malloc(size));
  if (copy == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return 0;
  }
  // Carries the hooks, arena size and ENGINE_INITIALISED status from the static block into the
  // copy.
  std::memcpy(copy, &staticInstance, sizeof(EngineInstance));
  // Module globals start zeroed; their open functions fill them at start.
  std::memset(reinterpret_cast<char*>(copy) + sizeof(EngineInstance), 0, size - sizeof(EngineInstance));
  // Same reason as in returnToStaticBlock: the copied list head still points into the static
  // block.
  lllist_Init(&copy->dirtyFrameList);
  // Switched before the driver is asked anything, so that request() reaches the copy's device
  // block.
  badevice_engineInstance = copy;
  // Goes straight to the driver's block: the driver fills the copy's device block and receives its
  // memory functions.
  badevice_SystemRequest(device, DEVICE_REGISTER, &copy->deviceBlock, &copy->memoryFuncs, 0);
  // A refused open frees the copy and leaves the static block current and still initialised.
  if (!request(DEVICE_OPEN, nullptr, openParams, 0)) {
    returnToStaticBlock();
    return 0;
  }
  // Fills all STD_FUNCTIONCOUNT slots of the standard function table from the driver.
  request(DEVICE_STANDARDS, &copy->stdFunc, nullptr, STD_FUNCTIONCOUNT);
  ++openCount;
  copy->status = ENGINE_OPENED;
  return 1;
}

int32_t badevice_EngineStart() {
  if (badevice_engineInstance->status != ENGINE_OPENED) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_BADOPEN);
    return 0;
  }
  if (!request(DEVICE_START, nullptr, nullptr, 0)) return 0;
  // Runs every module open in registration order over the instance; on failure the driver is
  // stopped again.
  if (batkreg_InitObject(&engineRegistry, badevice_engineInstance) == nullptr) {
    request(DEVICE_STOP, nullptr, nullptr, 0);
    return 0;
  }
  // The gamma is read only after the module opens, from the value in the device block.
  baimage_SetGamma(badevice_engineInstance->deviceBlock.gammaCorrection);
  // When the driver returns 0 here, the built-in answer in badevice_SystemRequest still gives 1.
  request(DEVICE_FINALIZESTART, nullptr, nullptr, 0);
  badevice_engineInstance->status = ENGINE_STARTED;
  return 1;
}

int32_t badevice_EngineStop() {
  if (badevice_engineInstance->status != ENGINE_STARTED) return 0;
  // Mirrors start in reverse: the driver is warned, the modules close, and then the driver stops.
  request(DEVICE_INITIATESTOP, nullptr, nullptr, 0);
  batkreg_DeInitObject(&engineRegistry, badevice_engineInstance);
  const int32_t result = request(DEVICE_STOP, nullptr, nullptr, 0);
  // A refused stop leaves the status at ENGINE_STARTED even though the modules are already closed.
  if (result) badevice_engineInstance->status = ENGINE_OPENED;
  return result;
}

int32_t badevice_EngineClose() {
  if (badevice_engineInstance->status != ENGINE_OPENED) return 0;
  const int32_t result = request(DEVICE_CLOSE, nullptr, nullptr, 0);
  // Only a successful close frees the copy; the static block then goes back to ENGINE_INITIALISED.
  if (result) {
    returnToStaticBlock();
    --openCount;
    staticInstance.status = ENGINE_INITIALISED;
  }
  return result;
}

int32_t badevice_EngineTerm() {
  // Term needs every open undone and the engine back in the initialised state.
  if (openCount != 0 || badevice_engineInstance->status != ENGINE_INITIALISED) return 0;
  closeBase();
  badevice_engineInstance->status = ENGINE_TERMINATED;
  return 1;
}

int32_t badevice_EngineRegisterPlugin(int32_t size, uint32_t pluginID, EnginePluginFunction open,
                                      EnginePluginFunction close) {
  // Engine plugins have no copy callback; the globals' place in the instance comes from
  // badevice_EngineGetPluginOffset.
  return batkreg_AddPlugin(&engineRegistry, size, pluginID, open, close, nullptr);
}

int32_t badevice_EngineGetPluginOffset(uint32_t pluginID) { return batkreg_GetPluginOffset(&engineRegistry, pluginID); }

// The driver's handler answers first; any nonzero result is returned as is, and only a zero falls
// through to the built-in answers below. For example, a driver that returns 0 for
// DEVICE_GETNUMSUBSYSTEMS still yields 1 subsystem, while an unanswered DEVICE_OPEN records
// BAERR_DEVICEREQUEST and returns 0.
int32_t badevice_SystemRequest(DeviceBlock* device, int32_t number, void* out, void* in, int32_t value) {
  if (device != nullptr && device->system != nullptr) {
    const int32_t result = device->system(device, number, out, in, value);
    if (result != 0) return result;
  }
  switch (number) {
    case DEVICE_GETNUMSUBSYSTEMS:
      *static_cast<int32_t*>(out) = 1;
      return 1;
    case DEVICE_GETSUBSYSTEMINFO:
      // Only subsystem 0 exists by default; any other index falls through to the error.
      if (value != 0) break;
      badevice_engineInstance->stringFuncs.strcpy(static_cast<SubSystemInfo*>(out)->name, "Only rendering sub system");
      return 1;
    case DEVICE_GETCURRENTSUBSYSTEM:
      *static_cast<int32_t*>(out) = 0;
      return 1;
    case DEVICE_SETSUBSYSTEM:
      if (value != 0) break;
      return 1;
    case DEVICE_FINALIZESTART:
    case DEVICE_INITIATESTOP:
      return 1;
    default:
      break;
  }
  baerr_Record(PLUGIN_ID_CORE, BAERR_DEVICEREQUEST);
  return 0;
}

namespace {

// Gives -1 when the request fails, so callers can tell a failure apart from a real 0.
int32_t intQuery(int32_t number) {
  int32_t value = 0;
  return request(number, &value, nullptr, 0) ? value : -1;
}

}  // namespace

int32_t badevice_GetNumSubSystems() { return intQuery(DEVICE_GETNUMSUBSYSTEMS); }

SubSystemInfo* badevice_GetSubSystemInfo(SubSystemInfo* info, int32_t index) {
  return request(DEVICE_GETSUBSYSTEMINFO, info, nullptr, index) ? info : nullptr;
}

int32_t badevice_GetCurrentSubSystem() { return intQuery(DEVICE_GETCURRENTSUBSYSTEM); }

// Turns the request result into 1 or 0, counting only positive results as success.
int32_t badevice_SetSubSystem(int32_t index) { return request(DEVICE_SETSUBSYSTEM, nullptr, nullptr, index) > 0; }

int32_t badevice_GetNumVideoModes() { return intQuery(DEVICE_GETNUMMODES); }

void* badevice_GetVideoModeInfo(void* info, int32_t index) {
  return request(DEVICE_GETMODEINFO, info, nullptr, index) ? info : nullptr;
}

int32_t badevice_GetCurrentVideoMode() { return intQuery(DEVICE_GETMODE); }

int32_t badevice_SetVideoMode(int32_t index) { return request(DEVICE_USEMODE, nullptr, nullptr, index); }

int32_t badevice_GetTextureMemorySize() { return intQuery(DEVICE_GETTEXMEMSIZE); }

int32_t badevice_GetMaxTextureSize() { return intQuery(DEVICE_GETMAXTEXTURESIZE); }

int32_t badevice_EngineSetFocus(int32_t flag) { return request(DEVICE_FOCUS, nullptr, nullptr, flag); }

int32_t badevice_EngineGetVersion() { return ENGINE_VERSION; }

int32_t badevice_EngineGetOpenCount() { return openCount; }

uint32_t badevice_EngineGetWord() { return badevice_engineInstance->spareWord; }
