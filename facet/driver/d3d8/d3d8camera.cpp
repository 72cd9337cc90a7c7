// A frame from the engine's camera to the screen: camera begin and end update (view, projection,
// render target, viewport, scene), camera clear and the raster show, with the window resize, the
// minimised window, the vertical-sync switch and the lost device handled on the way; and cameras
// that present through another window's swap chain.
#include <cmath>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8raster.h"
#include "facet/driver/d3d8/fccseg.h"
#include "platform/window.h"

namespace {

D3D8Driver& g = d3d8driver;

// Set at begin update when a camera texture cannot be the render target: the scene is drawn into
// the back buffer and copied into the texture at end update.
bool copyToTexture = false;

bool windowed() { return g.present.Windowed != FALSE; }

// The client size of a window; false when it has no width or height.
bool clientSize(HWND window, LONG* width, LONG* height) {
  RECT client{};
  if (window == nullptr || !GetClientRect(window, &client)) return false;
  *width = client.right - client.left;
  *height = client.bottom - client.top;
  return *width > 0 && *height > 0;
}

D3DMATRIX identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// The inverse of the frame's world matrix, as Direct3D's left-handed view.
D3DMATRIX viewMatrix(RenderCamera* camera) {
  Matrix inverse{};
  if (camera->object.frame != nullptr) {
    bamatrix_Invert(&inverse, baframe_GetLTM(camera->object.frame));
  } else {
    inverse.right = {1, 0, 0};
    inverse.up = {0, 1, 0};
    inverse.at = {0, 0, 1};
  }
  D3DMATRIX m{};
  const V3d* rows[4] = {&inverse.right, &inverse.up, &inverse.at, &inverse.pos};
  for (int i = 0; i < 4; ++i) {
    m.m[i][0] = -rows[i]->x;
    m.m[i][1] = rows[i]->y;
    m.m[i][2] = rows[i]->z;
    m.m[i][3] = i == 3 ? 1.0f : 0.0f;
  }
  return m;
}

D3DMATRIX projectionMatrix(const RenderCamera* camera) {
  D3DMATRIX m = identity();
  m._11 = camera->recipViewWindow.x;
  m._22 = camera->recipViewWindow.y;
  m._31 = camera->viewOffset.x * camera->recipViewWindow.x;
  m._32 = camera->viewOffset.y * camera->recipViewWindow.y;
  m._41 = -m._31;
  m._42 = -m._32;
  const float depth = camera->farPlane - camera->nearPlane;
  if (camera->projectionType == CAMERA_PARALLEL) {
    m._33 = 1.0f / depth;
    m._34 = 0.0f;
    m._44 = 1.0f;
  } else {
    m._33 = camera->farPlane / depth;
    m._34 = 1.0f;
    m._44 = 0.0f;
  }
  m._43 = -m._33 * camera->nearPlane;
  return m;
}

IDirect3DSurface8* zSurface(RenderCamera* camera) {
  D3D8RasterExt* ext = d3d8raster_GetExt(d3d8raster_TopLevel(camera->zBuffer));
  return ext != nullptr ? static_cast<IDirect3DSurface8*>(ext->resource) : nullptr;
}

bool ownsSwapChain(Raster* frame) {
  const D3D8RasterExt* ext = d3d8raster_GetExt(d3d8raster_TopLevel(frame));
  return ext != nullptr && ext->swapChain != nullptr;
}

void setViewport(const Raster* frame, bool atOrigin) {
  const D3DVIEWPORT8 viewport = {atOrigin ? 0 : static_cast<DWORD>(frame->offsetX),
                                 atOrigin ? 0 : static_cast<DWORD>(frame->offsetY), static_cast<DWORD>(frame->width),
                                 static_cast<DWORD>(frame->height), 0.0f, 1.0f};
  g.device->SetViewport(&viewport);
}

void restoreMainTargets() { g.device->SetRenderTarget(g.mainRenderTarget, g.mainDepthSurface); }

// The main window was resized: the back buffer follows it, or the window goes back to the back
// buffer's size when the device cannot follow. False when the device is left without a frame.
bool followWindowSize(LONG width, LONG height) {
  d3d8device_ReleaseResources();
  if (g.device->TestCooperativeLevel() == D3D_OK && windowed()) {
    g.present.BackBufferWidth = static_cast<UINT>(width);
    g.present.BackBufferHeight = static_cast<UINT>(height);
  }
  if (d3d8device_Reset(false) == D3D_OK) {
    if (d3d8device_RestoreResources()) {
      g.currentMode.Width = static_cast<UINT>(width);
      g.currentMode.Height = static_cast<UINT>(height);
      return true;
    }
    d3d8device_ReleaseResources();
  }
  if (!windowed()) return false;
  g.present.BackBufferWidth = g.currentMode.Width;
  g.present.BackBufferHeight = g.currentMode.Height;
  if (d3d8device_Reset(false) != D3D_OK) return false;
  RECT client{};
  GetClientRect(g.window, &client);
  RECT frame = {client.left, client.top, client.left + static_cast<LONG>(g.currentMode.Width),
                client.top + static_cast<LONG>(g.currentMode.Height)};
  auto style = static_cast<DWORD>(GetWindowLongA(g.window, GWL_STYLE));
  if (style & WS_MAXIMIZE) {
    style &= ~WS_MAXIMIZE;
    SetWindowLongA(g.window, GWL_STYLE, static_cast<LONG>(style));
  }
  // The platform's windows carry no menu bar.
  AdjustWindowRectEx(&frame, style, FALSE, static_cast<DWORD>(GetWindowLongA(g.window, GWL_EXSTYLE)));
  SetWindowPos(g.window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER);
  d3d8device_RestoreResources();
  return true;
}

// The main window can take a frame: it has a size, is not minimised and the back buffer fits it.
bool mainWindowReady() {
  LONG width = 0, height = 0;
  if (!clientSize(g.window, &width, &height) || IsIconic(g.window)) return false;
  if (static_cast<UINT>(width) != g.currentMode.Width || static_cast<UINT>(height) != g.currentMode.Height) {
    return followWindowSize(width, height);
  }
  return true;
}

// A camera on another window's swap chain: its rasters follow that window's client size.
bool ownWindowReady(RenderCamera* camera) {
  Raster* frame = d3d8raster_TopLevel(camera->frameBuffer);
  HWND window = d3d8raster_GetExt(frame)->window;
  LONG width = 0, height = 0;
  if (!clientSize(window, &width, &height)) return false;
  if (width != frame->savedWidth || height != frame->savedHeight) {
    return d3d8device_CameraAttachWindow(camera, window) != 0;
  }
  if (camera->zBuffer != nullptr && (camera->zBuffer->width != width || camera->zBuffer->height != height)) {
    baraster_Destroy(camera->zBuffer);
    camera->zBuffer = baraster_Create(width, height, 0, RASTER_ZBUFFER);
  }
  return true;
}

// The camera texture's level-0 surface as the target, with the camera's Z surface; false when
// the texture is no render target or the device refuses it.
bool targetCameraTexture(RenderCamera* camera, IDirect3DSurface8* surface) {
  if (surface == nullptr) return false;
  D3DSURFACE_DESC desc{};
  surface->GetDesc(&desc);
  return (desc.Usage & D3DUSAGE_RENDERTARGET) && g.device->SetRenderTarget(surface, zSurface(camera)) == D3D_OK;
}

// Copies the frame raster's rectangle of the main render target into its camera texture.
void copyMainTargetInto(Raster* frame, IDirect3DSurface8* surface) {
  if (surface == nullptr || g.mainRenderTarget == nullptr) return;
  const RECT area = {frame->offsetX, frame->offsetY, frame->offsetX + frame->width, frame->offsetY + frame->height};
  const POINT at = {frame->offsetX, frame->offsetY};
  g.device->CopyRects(g.mainRenderTarget, &area, 1, surface, &at);
}

// Release, Reset and restore after a vertical-sync switch or a lost present; false when the
// Reset failed (nothing is restored then: the next scene start resets again).
bool resetDevice() {
  d3d8device_ReleaseResources();
  if (d3d8device_Reset(false) != D3D_OK) return false;
  d3d8device_RestoreResources();
  return true;
}

}  // namespace

int32_t d3d8device_CameraBeginUpdate(void*, void* cameraPointer, int32_t) {
  auto* camera = static_cast<RenderCamera*>(cameraPointer);
  if (camera == nullptr || g.device == nullptr || camera->frameBuffer == nullptr) return FALSE;
  fccseg_ForceSinglePrecision();
  g.camera = camera;
  copyToTexture = false;
  const D3DMATRIX view = viewMatrix(camera);
  const D3DMATRIX projection = projectionMatrix(camera);
  d3d8device_SetTransform(D3DTS_VIEW, &view);
  d3d8device_SetTransform(D3DTS_PROJECTION, &projection);

  bool ready;
  if (ownsSwapChain(camera->frameBuffer)) {
    ready = ownWindowReady(camera);
    if (ready) g.device->SetRenderTarget(d3d8raster_CameraSurface(camera->frameBuffer), zSurface(camera));
  } else {
    ready = mainWindowReady();
    if (ready && camera->frameBuffer->type == RASTER_CAMERATEXTURE) {
      IDirect3DSurface8* surface = d3d8raster_GetLevelSurface(camera->frameBuffer, 0);
      copyToTexture = !targetCameraTexture(camera, surface);
      if (surface != nullptr) surface->Release();
    }
  }
  if (ready) {
    setViewport(camera->frameBuffer, false);
    ready = d3d8device_BeginScene() != 0;
  }
  if (!ready) {
    g.camera = nullptr;
    copyToTexture = false;
  }
  return ready ? TRUE : FALSE;
}

int32_t d3d8device_CameraEndUpdate(void*, void*, int32_t) {
  if (g.device == nullptr) return FALSE;
  g.device->EndScene();
  RenderCamera* camera = g.camera;
  if (camera != nullptr && camera->frameBuffer != nullptr) {
    Raster* frame = camera->frameBuffer;
    if (ownsSwapChain(frame)) {
      restoreMainTargets();
    } else if (frame->type == RASTER_CAMERATEXTURE) {
      if (copyToTexture) {
        IDirect3DSurface8* surface = d3d8raster_GetLevelSurface(frame, 0);
        copyMainTargetInto(frame, surface);
        if (surface != nullptr) surface->Release();
        copyToTexture = false;
      }
      restoreMainTargets();
    }
  }
  g.camera = nullptr;
  return TRUE;
}

int32_t d3d8device_CameraClear(void* cameraPointer, void* colourPointer, int32_t mode) {
  auto* camera = static_cast<RenderCamera*>(cameraPointer);
  if (camera == nullptr || g.device == nullptr || camera->frameBuffer == nullptr) return FALSE;
  D3DCOLOR colour = 0;
  if ((mode & 1) && colourPointer != nullptr) {
    const auto* c = static_cast<const uint8_t*>(colourPointer);
    colour = static_cast<D3DCOLOR>(c[3]) << 24 | static_cast<D3DCOLOR>(c[0]) << 16 |
             static_cast<D3DCOLOR>(c[1]) << 8 | c[2];
  }
  if (ownsSwapChain(camera->frameBuffer)) {
    if (!ownWindowReady(camera)) return FALSE;
    g.device->SetRenderTarget(d3d8raster_CameraSurface(camera->frameBuffer), zSurface(camera));
    setViewport(camera->frameBuffer, true);
    g.device->Clear(0, nullptr, static_cast<DWORD>(mode) & 7, colour, 1.0f, g.stencilClear);
    restoreMainTargets();
    return TRUE;
  }
  if (!mainWindowReady()) return FALSE;
  Raster* frame = camera->frameBuffer;
  if (frame->type == RASTER_CAMERATEXTURE) {
    IDirect3DSurface8* surface = d3d8raster_GetLevelSurface(frame, 0);
    const bool onTexture = targetCameraTexture(camera, surface);
    setViewport(frame, false);
    DWORD flags = static_cast<DWORD>(mode) & 7;
    if (camera->zBuffer == nullptr) flags &= ~static_cast<DWORD>(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    g.device->Clear(0, nullptr, flags, colour, 1.0f, g.stencilClear);
    if (!onTexture) copyMainTargetInto(frame, surface);
    restoreMainTargets();
    if (surface != nullptr) surface->Release();
    return TRUE;
  }
  setViewport(frame, false);
  DWORD flags = (mode & 1) ? D3DCLEAR_TARGET : 0;
  if (mode & 2) flags |= D3DCLEAR_ZBUFFER | (g.hasStencil ? D3DCLEAR_STENCIL : 0);
  g.device->Clear(0, nullptr, flags, colour, 1.0f, g.stencilClear);
  return TRUE;
}

int32_t d3d8device_RasterShowRaster(void* rasterPointer, void*, int32_t flags) {
  if (g.device == nullptr) return FALSE;
  const bool vsync = (flags & 1) != 0;
  bool switched = false;
  if (windowed()) {
    if (vsync && g.present.SwapEffect == D3DSWAPEFFECT_COPY) {
      g.present.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
      switched = true;
    } else if (!vsync && g.present.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC) {
      g.present.SwapEffect = D3DSWAPEFFECT_COPY;
      switched = true;
    }
  } else if (vsync && g.present.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE) {
    g.present.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    switched = true;
  } else if (!vsync && g.present.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_ONE) {
    g.present.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    switched = true;
  }
  // A switch the device could not take is reported; the next scene start resets again.
  if (switched && !resetDevice()) return FALSE;

  auto* raster = static_cast<Raster*>(rasterPointer);
  const D3D8RasterExt* ext = d3d8raster_GetExt(d3d8raster_TopLevel(raster));
  const HRESULT hr = ext != nullptr && ext->swapChain != nullptr
                         ? ext->swapChain->Present(nullptr, nullptr, nullptr, nullptr)
                         : g.device->Present(nullptr, nullptr, nullptr, nullptr);
  if (hr == D3DERR_DEVICELOST && g.device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) resetDevice();
  return hr == D3D_OK ? TRUE : FALSE;
}

int32_t d3d8device_CameraAttachWindow(RenderCamera* camera, HWND window) {
  if (camera == nullptr || g.device == nullptr || !windowed()) return FALSE;
  if (camera->frameBuffer != nullptr) baraster_Destroy(camera->frameBuffer);
  if (camera->zBuffer != nullptr) baraster_Destroy(camera->zBuffer);
  camera->frameBuffer = nullptr;
  camera->zBuffer = nullptr;
  D3DPRESENT_PARAMETERS present = g.present;
  present.hDeviceWindow = window;
  present.BackBufferWidth = 0;
  present.BackBufferHeight = 0;
  present.EnableAutoDepthStencil = FALSE;
  IDirect3DSwapChain8* chain = nullptr;
  if (g.device->CreateAdditionalSwapChain(&present, &chain) != D3D_OK) return FALSE;
  IDirect3DSurface8* back = nullptr;
  if (chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) {
    chain->Release();
    return FALSE;
  }
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  const auto width = static_cast<int32_t>(desc.Width);
  const auto height = static_cast<int32_t>(desc.Height);
  Raster* frame = baraster_Create(width, height, 0, RASTER_CAMERA | RASTER_DONTALLOCATE);
  if (frame != nullptr) {
    frame->width = width;
    frame->height = height;
    frame->depth = static_cast<int32_t>(d3d8device_FormatDepth(desc.Format));
    D3D8RasterExt* ext = d3d8raster_GetExt(frame);
    ext->resource = back;
    ext->window = window;
    ext->swapChain = chain;
  } else {
    chain->Release();
  }
  camera->frameBuffer = frame;
  camera->zBuffer = baraster_Create(width, height, 0, RASTER_ZBUFFER);
  back->Release();
  return TRUE;
}
