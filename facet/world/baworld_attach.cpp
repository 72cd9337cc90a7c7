#include "facet/core/badevice.h"
#include "facet/world/baclump.h"
#include "facet/world/balight.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "facet/world/d3d8lights.h"
#include "facet/world/native.h"
#include "facet/world/world.h"

namespace {

struct Module {
  int32_t globalsSize;
  uint32_t pluginID;
  EnginePluginFunction open;
  EnginePluginFunction close;
};

}  // namespace

int32_t baworld_PluginAttach() {
  // Modules open in this order at every engine open: what a module opens may use those before it.
  const Module modules[] = {
      {0, PLUGIN_ID_MATERIALMODULE, bamateri_Open, bamateri_Close},
      {0, PLUGIN_ID_MESHMODULE, bamesh_Open, bamesh_Close},
      {0, PLUGIN_ID_GEOMETRYMODULE, bageomet_Open, bageomet_Close},
      {baclump_GlobalsSize, PLUGIN_ID_CLUMPMODULE, baclump_Open, baclump_Close},
      {balight_GlobalsSize, PLUGIN_ID_LIGHTMODULE, balight_Open, balight_Close},
      {0, PLUGIN_ID_SECTORMODULE, basector_Open, basector_Close},
      {baworld_GlobalsSize, PLUGIN_ID_WORLDMODULE, baworld_Open, baworld_Close},
      {0, PLUGIN_ID_NATIVEMODULE, native_Open, native_Close},
  };
  // Every module is registered even after one was refused.
  bool registered = true;
  for (const Module& m : modules) {
    if (badevice_EngineRegisterPlugin(m.globalsSize, m.pluginID, m.open, m.close) < 0) registered = false;
  }
  if (!registered) return 0;
  if (baworobj_PluginAttach() == 0 || baclump_RegisterTies() == 0) return 0;
  return D3D8lights_PluginAttach();
}
