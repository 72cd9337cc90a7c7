// The game's wrapper of the rendering engine, the second base of the application. It starts the
// engine on the main window in a fixed order of steps, undoing the steps done when one fails: init
// with a 4 MB resource arena, the game's file functions, the eight plugins, open on the window, the
// adapter and video mode, start (the Direct3D 8 device), the image formats "bmp" and "png",
// mipmapping; full screen, the window loses its frame. Each failing step is reported through
// TBErrorMessage with one of "Unable to initialize Facet engine.", "Unable to attach all
// plugins.", "Unable to open Facet engine.", "Unable to select Facet device.", "Unable to start
// Facet engine.". Stop tears it down again.
#pragma once

#include "facet/core/badevice.h"
#include "platform/win32.h"

class Facet {
 public:
  Facet();
  virtual ~Facet() = default;

  // True when the engine runs.
  virtual bool Start();
  // Only after a successful start: texture dictionaries, then stop, close and terminate. A device
  // released while objects made on it still live is reported.
  virtual void Stop();
  // The system window object's main window, null when there is none.
  virtual HWND GetWindowHandle();
  virtual HINSTANCE GetInstanceHandle();
  // 640 by 480 here.
  virtual void GetScreenSize(int size[2]);
  // False here.
  virtual bool IsFullscreen();
  // World, collision, material effects, morph targets, hierarchical animation, skinning, patches
  // and the particle tank, in that order, stopping at the first failure.
  virtual bool AttachPlugins();
  // The current adapter and, full screen, the last exclusive mode of the screen size at 32 bits,
  // else at 16 bits, else mode 0 (the windowed mode).
  bool SelectDevice();

  bool started = false;

  // Test seams: the driver the engine opens on (the Direct3D 8 driver); told each plugin's name
  // once it attached.
  DeviceBlockGetter driver;
  void (*pluginAttached)(const char* name) = nullptr;
};

// The engine's resource arena.
constexpr unsigned kFacetArenaBytes = 4194304;
