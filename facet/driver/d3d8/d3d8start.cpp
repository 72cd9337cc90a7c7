// Device start (present parameters, depth format, behaviour flags), the release, reset and
// restore around every Reset, the scene start that recovers a lost device, and the device part
// of the stop sequence.
#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/driver/d3d8/d3d82drend.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8raster.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/driver/d3d8/d3d8submit.h"
#include "platform/window.h"

namespace {

// Creates the Direct3D 8 device from the current mode and window and brings up the parts drawing
// needs, keeping all state in the shared driver global g. Start fills the present parameters,
// picks a depth-stencil format and vertex-processing flags, creates the device, then opens the
// caches, the 2D renderer, the render-state layer and the lock buffers. Around a Reset,
// ReleaseResources drops what the device holds, Reset calls the device, and RestoreResources
// rebuilds in a fixed order. BeginScene runs that sequence when the device reports it can be
// reset. StopDevice tears everything down and also undoes a failed start.
D3D8Driver& g = d3d8driver;

// A depth format paired with the value g.hasStencil takes when that format is chosen.
struct DepthCandidate {
  D3DFORMAT format;
  int32_t stencil;
};

// Tried in order with stencil formats first, so a device that takes both D24S8 and D32 gets D24S8
// and a stencil.
constexpr DepthCandidate depth32[] = {
    {D3DFMT_D24S8, 1}, {D3DFMT_D24X4S4, 1}, {D3DFMT_D32, 0}, {D3DFMT_D24X8, 0}};

// Both checks use the HAL device: the format must work as a depth-stencil surface on the desktop
// format and must match the render-target format in g.currentMode.Format.
bool depthAccepted(const D3DDISPLAYMODE& desktop, D3DFORMAT candidate) {
  return g.d3d->CheckDeviceFormat(g.adapter, D3DDEVTYPE_HAL, desktop.Format, D3DUSAGE_DEPTHSTENCIL,
                                  D3DRTYPE_SURFACE, candidate) == D3D_OK &&
         g.d3d->CheckDepthStencilMatch(g.adapter, D3DDEVTYPE_HAL, desktop.Format, g.currentMode.Format,
                                       candidate) == D3D_OK;
}

// The first depth format the adapter takes for the colour depth; a 32-bit depth that finds
// none falls back to the 16-bit list, whose last entry is taken unchecked.
void chooseDepthFormat(const D3DDISPLAYMODE& desktop) {
  // Reset first, so a choice without stencil leaves hasStencil at 0; a colour depth that is
  // neither 32 nor 16 leaves the format D3DFMT_UNKNOWN.
  g.present.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  g.hasStencil = 0;
  if (g.colourDepth == 32) {
    for (const DepthCandidate& c : depth32) {
      if (depthAccepted(desktop, c.format)) {
        g.present.AutoDepthStencilFormat = c.format;
        g.hasStencil = c.stencil;
        return;
      }
    }
    // Lowers the recorded colour depth so the 16-bit block below runs; the lowered value stays in
    // g.colourDepth afterwards.
    g.colourDepth = 16;
  }
  if (g.colourDepth == 16) {
    if (depthAccepted(desktop, D3DFMT_D15S1)) {
      g.present.AutoDepthStencilFormat = D3DFMT_D15S1;
      g.hasStencil = 1;
    } else {
      g.present.AutoDepthStencilFormat = D3DFMT_D16;
    }
  }
}

void takeMainTargets() {
  // Nulled first, so a failed Get leaves null and not a pointer from an earlier device.
  g.mainRenderTarget = nullptr;
  g.mainDepthSurface = nullptr;
  // Kept without a reference: the device keeps them alive for as long as it runs.
  if (g.device->GetRenderTarget(&g.mainRenderTarget) == D3D_OK && g.mainRenderTarget != nullptr) {
    g.mainRenderTarget->Release();
  }
  if (g.device->GetDepthStencilSurface(&g.mainDepthSurface) == D3D_OK && g.mainDepthSurface != nullptr) {
    g.mainDepthSurface->Release();
  }
}

}  // namespace

// Returns FALSE when there is no Direct3D object or a device already exists; its parameters are
// unused.
int32_t d3d8device_Start(void*, void*, int32_t) {
  if (g.d3d == nullptr || g.device != nullptr) return FALSE;
  D3DDISPLAYMODE desktop{};
  g.d3d->GetAdapterDisplayMode(g.adapter, &desktop);

  std::memset(&g.present, 0, sizeof g.present);
  g.present.BackBufferCount = 1;
  // Bit 1 of currentModeFlags selects fullscreen, which takes the mode's format and size and a
  // refresh rate capped at g.refreshRateCap, e.g. an 85 Hz mode with a cap of 60 asks for 60.
  if (g.currentModeFlags & 1) {
    g.present.BackBufferFormat = g.currentMode.Format;
    g.present.Windowed = FALSE;
    g.present.FullScreen_RefreshRateInHz =
        g.currentMode.RefreshRate < g.refreshRateCap ? g.currentMode.RefreshRate : g.refreshRateCap;
    g.present.BackBufferWidth = g.currentMode.Width;
    g.present.BackBufferHeight = g.currentMode.Height;
    g.present.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    g.present.SwapEffect = D3DSWAPEFFECT_FLIP;
  } else {
    g.present.Windowed = TRUE;
    g.present.BackBufferFormat = desktop.Format;
    g.present.SwapEffect = D3DSWAPEFFECT_COPY;
    // 0 lets the device take the client size; a window without width or height asks for 1.
    RECT rect{};
    GetWindowRect(g.window, &rect);
    g.present.BackBufferWidth = rect.right == rect.left ? 1 : 0;
    g.present.BackBufferHeight = rect.bottom == rect.top ? 1 : 0;
  }
  g.present.EnableAutoDepthStencil = TRUE;
  // The colour depth of the chosen back-buffer format decides which depth list chooseDepthFormat
  // tries.
  g.colourDepth = d3d8device_FormatDepth(g.present.BackBufferFormat);
  chooseDepthFormat(desktop);

  g.present.hDeviceWindow = g.window;
  // The wanted count is cast straight to the sample enum, e.g. 4 asks for four samples; Direct3D 8
  // needs the discard swap effect for multisampling, so it replaces FLIP or COPY.
  if (g.wantedMultisample > 1) {
    g.present.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(g.wantedMultisample);
    g.present.SwapEffect = D3DSWAPEFFECT_DISCARD;
  } else {
    g.present.MultiSampleType = D3DMULTISAMPLE_NONE;
  }
  g.present.Flags = 0;

  g.d3d->GetDeviceCaps(g.adapter, D3DDEVTYPE_HAL, &g.caps);
  // Software vertex processing by default; hardware T&L gives hardware processing, and a pure
  // device only when the caps also offer one.
  DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  if (g.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
    behaviour = (g.caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
                    ? D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE
                    : D3DCREATE_HARDWARE_VERTEXPROCESSING;
  }
  // The device is nulled on failure so the guard at the top lets a later Start try again.
  if (g.d3d->CreateDevice(g.adapter, D3DDEVTYPE_HAL, g.window, behaviour, &g.present, &g.device) != D3D_OK) {
    g.device = nullptr;
    return FALSE;
  }

  // The recorded mode size becomes the window's client area when one can be read, for fullscreen
  // as well as windowed.
  RECT client{};
  if (g.window != nullptr && GetClientRect(g.window, &client)) {
    g.currentMode.Width = static_cast<UINT>(client.right - client.left);
    g.currentMode.Height = static_cast<UINT>(client.bottom - client.top);
  }
  takeMainTargets();

  d3d8device_ResetCallCaches();
  // Of the cache resets, only the transform cache's result decides whether the start goes on.
  bool ready = d3d8device_ResetTransformCache() != 0;
  d3d8device_FreeLightCache();
  d3d8device_ClearLastMaterial();
  d3d82drend_Open();
  d3d8rendst_Open();
  // The free list is made only when missing, so it is kept across a stop and a later start.
  if (ready && g.poolFreeList == nullptr) {
    g.poolFreeList = bamemory_FreeListCreate(sizeof(D3D8DynamicVertexBuffer), 42, alignof(D3D8DynamicVertexBuffer));
  }
  ready = ready && g.poolFreeList != nullptr && d3d8device_CreateLockBuffers();
  if (!ready) {
    // A device without its lock buffers cannot draw: undo the start.
    d3d8device_StopDevice();
    return FALSE;
  }
  return TRUE;
}

// The half before a device Reset: caches are cleared so state is sent again afterwards, everything
// is unbound, and the 2D renderer, the submit node's index ring, shaders, lock buffers, dynamic
// vertex buffers and video rasters are released; the device itself stays.
void d3d8device_ReleaseResources() {
  d3d8device_ResetCallCaches();
  d3d8device_ResetTransformCache();
  d3d8device_ClearLastMaterial();
  d3d8device_UnbindAll();
  d3d82drend_Close();
  nodeD3D8SubmitNoLight_Close();
  d3d8device_ReleaseVertexShaders();
  d3d8device_ReleasePixelShaders();
  d3d8device_ResetLockBuffers();
  d3d8device_ReleaseDynamicVertexBuffers();
  d3d8raster_ReleaseVideoRasters();
  bamemory_FreeListPurgeAll();
}

// Returns D3DERR_INVALIDCALL when there is no device; the second attempt happens only when asked
// and the device is windowed.
HRESULT d3d8device_Reset(bool retryWindowed) {
  if (g.device == nullptr) return D3DERR_INVALIDCALL;
  HRESULT hr = g.device->Reset(&g.present);
  if (hr == D3DERR_INVALIDCALL && retryWindowed && g.present.Windowed) {
    // The desktop may have changed format under a windowed device.
    D3DDISPLAYMODE desktop{};
    g.d3d->GetAdapterDisplayMode(g.adapter, &desktop);
    // The desktop format is stored in the mode as well as in the present parameters, so later
    // format checks see the same value.
    g.currentMode.Format = desktop.Format;
    g.present.BackBufferFormat = desktop.Format;
    g.colourDepth = d3d8device_FormatDepth(desktop.Format);
    hr = g.device->Reset(&g.present);
  }
  return hr;
}

// Rebuilds in order and stops at the first failure, returning FALSE with the later steps left
// undone; the main targets are taken again first because Reset can give new surfaces.
int32_t d3d8device_RestoreResources() {
  takeMainTargets();
  if (!d3d8raster_RestoreVideoRasters()) return FALSE;
  if (!d3d8device_RestoreDynamicVertexBuffers()) return FALSE;
  if (!d3d8device_RestoreVertexShaders()) return FALSE;
  if (!d3d8device_RestorePixelShaders()) return FALSE;
  d3d8rendst_Restore();
  if (!d3d8device_RestoreLights()) return FALSE;
  if (!d3d82drend_Open()) return FALSE;
  if (!nodeD3D8SubmitNoLight_Open()) return FALSE;
  return d3d8device_CreateLockBuffers();
}

int32_t d3d8device_BeginScene() {
  if (g.device == nullptr) return FALSE;
  // D3DERR_DEVICENOTRESET means a lost device can now be reset; a device that is still lost falls
  // through to FAILED and the scene is skipped.
  HRESULT hr = g.device->TestCooperativeLevel();
  if (hr == D3DERR_DEVICENOTRESET) {
    d3d8device_ReleaseResources();
    hr = d3d8device_Reset(true);
    // A restore that fails leaves the rest for the next reset; the scene still starts.
    if (SUCCEEDED(hr)) d3d8device_RestoreResources();
  }
  if (FAILED(hr)) return FALSE;
  return g.device->BeginScene() == D3D_OK;
}

// FALSE without a device or when EndScene fails.
int32_t d3d8device_EndScene() { return g.device != nullptr && g.device->EndScene() == D3D_OK; }

// Runs with or without a device: only unbinding and Release need one, the rest always runs, which
// lets Start call it after a partial start.
void d3d8device_StopDevice() {
  d3d8device_DestroyTransformCache();
  d3d8device_FreeLightCache();
  if (g.device != nullptr) d3d8device_UnbindAll();
  d3d8raster_Close();
  d3d8device_ResetLockBuffers();
  d3d82drend_Close();
  d3d8device_DestroyVertexShaders();
  d3d8device_DestroyPixelShaders();
  d3d8device_DestroyDynamicVertexBuffers();
  if (g.device != nullptr) g.device->Release();
  g.device = nullptr;
  // The main targets were held without a reference, so they are only cleared.
  g.mainRenderTarget = nullptr;
  g.mainDepthSurface = nullptr;
}
