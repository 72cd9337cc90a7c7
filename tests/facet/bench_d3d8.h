// The engine started on the Direct3D 8 driver over a hidden window, for benchmarks
// that draw on the stand-in device.
#pragma once

#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "platform/window.h"

namespace bench {

inline LRESULT plainWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

// Initialises, opens and starts the engine on a window of width x height;
// `attach` (plugins) runs between init and open. The destructor undoes what was done.
class D3D8Engine {
 public:
  D3D8Engine(int width, int height, bool (*attach)() = nullptr) {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = plainWindowProc;
      wc.lpszClassName = "TidewakeBench";
      return RegisterClassA(&wc) != 0;
    }();
    if (!registered) return;
    window = CreateWindowExA(0, "TidewakeBench", "bench", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr,
                             nullptr);
    if (window == nullptr || !badevice_EngineInit(nullptr, 0, 0x400000)) return;
    badevice_SetDriver(d3d8device_GetDeviceBlock);
    if (attach != nullptr && !attach()) return;
    ok = badevice_EngineOpen(&window) && badevice_EngineStart();
  }
  ~D3D8Engine() {
    if (badevice_engineInstance->status == ENGINE_STARTED) badevice_EngineStop();
    if (badevice_engineInstance->status == ENGINE_OPENED) badevice_EngineClose();
    if (badevice_engineInstance->status == ENGINE_INITIALISED) badevice_EngineTerm();
    badevice_SetDriver(nullptr);
    if (window != nullptr) DestroyWindow(window);
  }
  D3D8Engine(const D3D8Engine&) = delete;
  D3D8Engine& operator=(const D3D8Engine&) = delete;

  HWND window = nullptr;
  bool ok = false;
};

}  // namespace bench
