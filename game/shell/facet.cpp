/*
 * Brings the Facet engine up and down on the Toolbox's main window. Start runs the engine's steps
 * in a fixed order: initialize, route file reads through the Toolbox, attach the plugins of
 * kPlugins, set the D3D8 driver, open on the window, select a device and video mode, start; it
 * then registers image formats and turns on mipmapping. Stop acts only after a successful Start
 * and destroys the texture dictionaries before the engine goes down.
 */
#include "game/shell/facet.h"

#include <cstdio>
#include <cstdlib>

#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/plugin/plugins.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"
#include "facet/world/world.h"
#include "game/shell/facetfiles.h"
#include "platform/d3d8.h"
#include "platform/window.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbsyswindow.h"

namespace {

// In the engine's attach order: material effects after collision, the particle tank last.
struct Plugin {
  const char* name;
  // Returns zero on failure, which ends the attach loop.
  int32_t (*attach)();
};
constexpr Plugin kPlugins[] = {
    {"world", baworld_PluginAttach},   {"collision", rpcollis_PluginAttach}, {"material effects", rpmatfx_PluginAttach},
    {"morph", rpmorph_PluginAttach},   {"animation", rphanim_PluginAttach},  {"skin", rpskin_PluginAttach},
    {"patch", rppatch_PluginAttach},   {"particles", rpptank_PluginAttach},
};

// Callback for batextur_ForAllDictionaries, given each dictionary in turn.
TexDictionary* DestroyDictionary(TexDictionary* dictionary, void*) {
  batextur_DictionaryDestroy(dictionary);
  return dictionary;
}

}  // namespace

Facet::Facet() : driver(d3d8device_GetDeviceBlock) {}

bool Facet::Start() {
  HWND window = GetWindowHandle();
  if (!badevice_EngineInit(nullptr, 0, kFacetArenaBytes)) {
    TBErrorMessage("Unable to initialize Facet engine.");
    return false;
  }
  if (std::getenv("TIDEWAKE_DEBUG") != nullptr) std::fputs("Debugging Initialized\n", stderr);
  // The engine's own reads at start go through the Toolbox's files already.
  InstallFacetFileInterface();
  if (!AttachPlugins()) {
    TBErrorMessage("Unable to attach all plugins.");
    // Each failure undoes only the steps already done: before the engine is open, terminating it
    // is enough; after that, it is closed first.
    badevice_EngineTerm();
    return false;
  }
  badevice_SetDriver(driver);
  if (!badevice_EngineOpen(&window)) {
    TBErrorMessage("Unable to open Facet engine.");
    badevice_EngineTerm();
    return false;
  }
  if (!SelectDevice()) {
    TBErrorMessage("Unable to select Facet device.");
    badevice_EngineClose();
    badevice_EngineTerm();
    return false;
  }
  if (!badevice_EngineStart()) {
    TBErrorMessage("Unable to start Facet engine.");
    badevice_EngineClose();
    badevice_EngineTerm();
    return false;
  }
  baimage_RegisterImageFormat("bmp", rtbmp_ImageRead, rtbmp_ImageWrite);
  // PNG images can be read but, with no writer given, not written.
  baimage_RegisterImageFormat("png", rtpng_ImageRead, nullptr);
  batextur_SetMipmapping(TRUE);
  batextur_SetAutoMipmapping(TRUE);
  // Set only once every step has succeeded, so Stop does nothing after a failed or absent Start.
  started = true;
  if (IsFullscreen()) {
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(WS_POPUP));
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  ShowWindow(window, SW_SHOWNORMAL);
  return true;
}

void Facet::Stop() {
  // Clearing started first makes a second Stop do nothing.
  if (!started) return;
  started = false;
  const UINT leaksBefore = D3D8LeakReports();
  // Dictionaries are destroyed while the engine still runs, before it is stopped, closed and
  // terminated.
  batextur_ForAllDictionaries(DestroyDictionary, nullptr);
  badevice_EngineStop();
  badevice_EngineClose();
  badevice_EngineTerm();
  // Whatever was made on the device is released by now: what still lives leaks with it.
  if (D3D8LeakReports() != leaksBefore)
    TBErrorMessage("Facet::Stop: the device was released while objects made on it still lived");
}

HWND Facet::GetWindowHandle() {
  TBWinXWindow* main = TBTheSysWindow != nullptr ? TBTheSysWindow->mainWindow : nullptr;
  // Null when the Toolbox has no system window or that window has no main window.
  return main != nullptr ? main->handle : nullptr;
}

HINSTANCE Facet::GetInstanceHandle() { return TBInstance; }

void Facet::GetScreenSize(int size[2]) {
  // A fixed 640 by 480, whatever the display.
  size[0] = 640;
  size[1] = 480;
}

bool Facet::IsFullscreen() { return false; }

bool Facet::AttachPlugins() {
  for (const Plugin& plugin : kPlugins) {
    if (!plugin.attach()) return false;
    // pluginAttached is optional; when set, it is told each plugin's name after that plugin
    // attached.
    if (pluginAttached != nullptr) pluginAttached(plugin.name);
  }
  return true;
}

bool Facet::SelectDevice() {
  // At least one subsystem is needed, and the one the engine reports as current is kept.
  if (badevice_GetNumSubSystems() <= 0) return false;
  if (!badevice_SetSubSystem(badevice_GetCurrentSubSystem())) return false;
  int32_t mode = 0;
  if (IsFullscreen()) {
    int size[2];
    GetScreenSize(size);
    int32_t mode16 = 0, mode32 = 0;
    const int32_t count = badevice_GetNumVideoModes();
    for (int32_t i = 0; i < count; ++i) {
      VideoMode info{};
      if (badevice_GetVideoModeInfo(&info, i) == nullptr) continue;
      if (info.width != size[0] || info.height != size[1] || !(info.flags & VIDEOMODE_EXCLUSIVE)) continue;
      if (info.depth == 16) mode16 = i;
      if (info.depth == 32) mode32 = i;
    }
    mode = mode32 != 0 ? mode32 : mode16;
  }
  return badevice_SetVideoMode(mode) != 0;
}
