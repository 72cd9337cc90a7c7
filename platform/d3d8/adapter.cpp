// The Direct3D object and its adapters. An adapter is plain data (modes, formats, caps) so that
// tests can script it; the default describes what this machine and our GL device offer.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/d3d8/device.h"
#include "platform/sdl_bridge.h"

namespace d3d8gl {

namespace {

// Adapters a test installs through D3D8SetAdapters. Whenever this list is not empty it replaces
// the machine adapters, both for AdapterCount and for AdapterAt.
std::vector<D3D8Adapter>& ScriptedAdapters() {
  static std::vector<D3D8Adapter> adapters;
  return adapters;
}

// Filled once, with one D3D8DefaultAdapter, by the first AdapterCount call that finds no scripted
// adapters. After that it is never rebuilt, so the desktop and modes stay as they were at that
// moment.
std::vector<D3D8Adapter>& MachineAdapters() {
  static std::vector<D3D8Adapter> adapters;
  return adapters;
}

// Adapters a full-screen device changed the mode of, with that mode.
std::unordered_map<UINT, D3DDISPLAYMODE>& ChangedModes() {
  static std::unordered_map<UINT, D3DDISPLAYMODE> modes;
  return modes;
}

// Fixed capabilities for the HAL device. They are returned by value and copied into each default
// adapter, so a scripted adapter can change its own copy freely.
D3DCAPS8 DefaultCaps() {
  D3DCAPS8 c{};
  c.DeviceType = D3DDEVTYPE_HAL;
  // No gamma ramp: full-screen gamma is not claimed.
  c.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
  c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
  c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_DRAWPRIMTLVERTEX |
              D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY;
  c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                        D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP;
  c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE |
                 D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS | D3DPRASTERCAPS_FOGRANGE |
                 D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_WFOG | D3DPRASTERCAPS_ZFOG;
  c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
  c.SrcBlendCaps = c.DestBlendCaps = 0x1FFF;
  c.ShadeCaps = 0x8 | 0x200 | 0x4000 | 0x80000;  // Gouraud colour, specular, alpha, fog
  c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_ALPHAPALETTE |
                  D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP |
                  D3DPTEXTURECAPS_MIPCUBEMAP;
  c.TextureFilterCaps = c.CubeTextureFilterCaps =
      D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
      D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
      D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
  c.TextureAddressCaps = 0x3F;  // wrap, mirror, clamp, border, independent U/V, mirror once
  c.LineCaps = 0x1F;
  c.MaxTextureWidth = c.MaxTextureHeight = 4096;
  c.MaxTextureRepeat = 8192;
  c.MaxTextureAspectRatio = 4096;
  c.MaxAnisotropy = 16;
  c.MaxVertexW = 1e10f;
  c.GuardBandLeft = c.GuardBandTop = -8192.0f;
  c.GuardBandRight = c.GuardBandBottom = 8192.0f;
  c.StencilCaps = 0xFF;
  c.FVFCaps = 8;  // texture coordinate sets
  c.TextureOpCaps = 0;
  // Sets the capability bit, through D3DTEXOPCAPS, for each texture operation from DISABLE through
  // LERP except the two bump-environment operations. This relies on those operation values being
  // consecutive.
  for (DWORD op = D3DTOP_DISABLE; op <= D3DTOP_LERP; ++op)
    if (op != D3DTOP_BUMPENVMAP && op != D3DTOP_BUMPENVMAPLUMINANCE) c.TextureOpCaps |= D3DTEXOPCAPS(op);
  c.MaxTextureBlendStages = D3D8_TEXTURE_STAGES;
  c.MaxSimultaneousTextures = D3D8_TEXTURE_STAGES;
  c.VertexProcessingCaps = 0x1 /*texgen*/ | 0x2 /*material source*/ | 0x8 /*directional*/ |
                           0x10 /*positional*/ | 0x20 /*local viewer*/;
  c.MaxActiveLights = 8;
  c.MaxPointSize = 64.0f;
  c.MaxPrimitiveCount = 0xFFFFF;
  c.MaxVertexIndex = 0xFFFFFF;
  c.MaxStreams = 1;
  c.MaxStreamStride = 256;
  c.VertexShaderVersion = 0;
  c.PixelShaderVersion = 0;
  return c;
}

}  // namespace

// Linear search; an empty list answers false for every format.
bool ListHas(const std::vector<D3DFORMAT>& list, D3DFORMAT format) {
  return std::find(list.begin(), list.end(), format) != list.end();
}

bool IsDisplayFormat(D3DFORMAT format) {
  return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// Maps a back-buffer format to the display format it is shown in. For example, A8R8G8B8 gives
// X8R8G8B8, A1R5G5B5 gives X1R5G5B5, and R5G6B5 comes back unchanged. A format such as A4R4G4B4
// also comes back unchanged and then fails IsDisplayFormat.
D3DFORMAT DisplayFormatOf(D3DFORMAT backBuffer) {
  switch (backBuffer) {
    case D3DFMT_A8R8G8B8: return D3DFMT_X8R8G8B8;
    case D3DFMT_A1R5G5B5: return D3DFMT_X1R5G5B5;
    default: return backBuffer;
  }
}

// A non-null mode replaces any earlier mode for that adapter. Null removes the entry, so
// GetAdapterDisplayMode answers the desktop mode again.
void SetAdapterMode(UINT adapter, const D3DDISPLAYMODE* mode) {
  if (mode)
    ChangedModes()[adapter] = *mode;
  else
    ChangedModes().erase(adapter);
}

// The scripted list wins when present. Otherwise the machine list is built on first use, so the
// result is at least one.
UINT AdapterCount() {
  if (!ScriptedAdapters().empty()) return static_cast<UINT>(ScriptedAdapters().size());
  if (MachineAdapters().empty()) MachineAdapters().push_back(D3D8DefaultAdapter());
  return static_cast<UINT>(MachineAdapters().size());
}

// Calls AdapterCount first so that the machine list exists before it is indexed. The pointer
// refers into a static vector that D3D8SetAdapters and D3D8ResetAdapters can replace, so callers
// should not keep it across those calls.
const D3D8Adapter* AdapterAt(UINT adapter) {
  if (adapter >= AdapterCount()) return nullptr;
  return ScriptedAdapters().empty() ? &MachineAdapters()[adapter] : &ScriptedAdapters()[adapter];
}

namespace {

// Every query looks its adapter up through AdapterAt. An unknown ordinal, or a device type other
// than HAL, answers D3DERR_INVALIDCALL, while a request the adapter data does not list answers
// D3DERR_NOTAVAILABLE.
class Direct3D final : public IDirect3D8 {
 public:
  // Answers no interface at all, but still clears the out pointer when one is given.
  HRESULT QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  // The object deletes itself when the count reaches zero, so `this` must not be used after that
  // point; the returned count is taken first.
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  UINT GetAdapterCount() override { return AdapterCount(); }
  // The flags argument is ignored. The struct is zeroed before filling, and snprintf truncates
  // names longer than the fixed fields while keeping them terminated.
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id) override {
    const D3D8Adapter* a = AdapterAt(adapter);
    if (a == nullptr || id == nullptr) return D3DERR_INVALIDCALL;
    std::memset(id, 0, sizeof *id);
    std::snprintf(id->Driver, sizeof id->Driver, "%s", a->driver.c_str());
    std::snprintf(id->Description, sizeof id->Description, "%s", a->description.c_str());
    id->VendorId = 0x1AF4;
    id->DeviceId = 0x0008;
    return D3D_OK;
  }
  UINT GetAdapterModeCount(UINT adapter) override {
    const D3D8Adapter* a = AdapterAt(adapter);
    return a ? static_cast<UINT>(a->modes.size()) : 0;
  }
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override {
    const D3D8Adapter* a = AdapterAt(adapter);
    if (a == nullptr || out == nullptr || mode >= a->modes.size()) return D3DERR_INVALIDCALL;
    *out = a->modes[mode];
    return D3D_OK;
  }
  // A mode recorded through SetAdapterMode takes precedence over the adapter's desktop mode.
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override {
    const D3D8Adapter* a = AdapterAt(adapter);
    if (a == nullptr || out == nullptr) return D3DERR_INVALIDCALL;
    auto changed = ChangedModes().find(adapter);
    *out = changed != ChangedModes().end() ? changed->second : a->desktop;
    return D3D_OK;
  }
  // A display format with a back-buffer format shown in it (A8R8G8B8 and X8R8G8B8 on X8R8G8B8 ...).
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer,
                          BOOL) override {
    const D3D8Adapter* a = AdapterAt(adapter);
    if (a == nullptr || type != D3DDEVTYPE_HAL || !IsDisplayFormat(display)) return D3DERR_INVALIDCALL;
    if (!ListHas(a->displayFormats, display) || DisplayFormatOf(backBuffer) != display ||
        !ListHas(a->renderTargetFormats, backBuffer))
      return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  // The checks run in order: depth-stencil usage, then render-target usage, then resource type. So
  // usage decides before type does. Plain surfaces accept texture or depth formats, and resource
  // types other than surface, texture and cube texture are never available.
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT format) override {
    const D3D8Adapter* a = AdapterAt(adapter);
    if (a == nullptr || type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat)) return D3DERR_INVALIDCALL;
    if (!ListHas(a->displayFormats, adapterFormat)) return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL) return ListHas(a->depthFormats, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
      return ListHas(a->renderTargetFormats, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_SURFACE)
      return ListHas(a->textureFormats, format) || ListHas(a->depthFormats, format) ? D3D_OK
                                                                                     : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_CUBETEXTURE)
      return ListHas(a->textureFormats, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
  }
  // multiSampleLevels is a bit mask with bit n standing for level n. For example, a mask of 0x14
  // allows levels 2 and 4. NONE is always accepted, and levels above 16 are invalid.
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                     D3DMULTISAMPLE_TYPE level) override {
    const D3D8Adapter* a = AdapterAt(adapter);
    if (a == nullptr || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (level == D3DMULTISAMPLE_NONE) return D3D_OK;
    if (level > 16) return D3DERR_INVALIDCALL;
    return (a->multiSampleLevels >> level) & 1 ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  // The adapter format is ignored. Any listed depth format matches any listed render-target
  // format, with no pairing between them.
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT renderTarget,
                                 D3DFORMAT depth) override {
    const D3D8Adapter* a = AdapterAt(adapter);
    if (a == nullptr || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (!ListHas(a->depthFormats, depth)) return D3DERR_NOTAVAILABLE;
    if (!ListHas(a->renderTargetFormats, renderTarget)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }
  // The stored caps carry no ordinal, so it is filled in on each copy.
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
    const D3D8Adapter* a = AdapterAt(adapter);
    if (a == nullptr || caps == nullptr || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    *caps = a->caps;
    caps->AdapterOrdinal = adapter;
    return D3D_OK;
  }
  // *out is cleared before anything else, so it is null on every failure after the first check.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice8** out) override {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (AdapterAt(adapter) == nullptr || type != D3DDEVTYPE_HAL || pp == nullptr) return D3DERR_INVALIDCALL;
    auto* device = new Device(this, adapter, type, focus, behavior);
    HRESULT hr = device->Init(pp);
    // When Init fails, Release drops the device's only reference rather than deleting it directly.
    if (FAILED(hr)) {
      device->Release();
      return hr;
    }
    *out = device;
    return D3D_OK;
  }

 private:
  // Starts at one: the reference handed back by Direct3DCreate8.
  ULONG refs_ = 1;
};

}  // namespace

}  // namespace d3d8gl

// The desktop starts at 1024x768 at 60 Hz, and display 0 from SDL overrides it when video starts
// and reports a positive size. SDL modes are all recorded as X8R8G8B8, and a refresh rate of zero
// becomes 60.
D3D8Adapter D3D8DefaultAdapter() {
  D3D8Adapter a;
  a.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
  std::vector<std::pair<int, int>> sizes;
  std::vector<int> rates;
  if (PlatformInitVideo()) {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
      a.desktop.Width = static_cast<UINT>(m.w);
      a.desktop.Height = static_cast<UINT>(m.h);
      if (m.refresh_rate > 0) a.desktop.RefreshRate = static_cast<UINT>(m.refresh_rate);
    }
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
      a.modes.push_back({static_cast<UINT>(m.w), static_cast<UINT>(m.h),
                         static_cast<UINT>(m.refresh_rate > 0 ? m.refresh_rate : 60), D3DFMT_X8R8G8B8});
    }
  }
  // With no usable SDL modes, the desktop mode is the only mode.
  if (a.modes.empty()) a.modes.push_back(a.desktop);
  // Every size is offered in both colour depths, as the 16-bit game settings expect.
  size_t trueColour = a.modes.size();
  // The count is taken before the loop so the R5G6B5 copies appended inside it are not copied
  // again. For example, three SDL modes become six, the first three X8R8G8B8.
  for (size_t i = 0; i < trueColour; ++i) {
    D3DDISPLAYMODE m = a.modes[i];
    m.Format = D3DFMT_R5G6B5;
    a.modes.push_back(m);
  }
  a.caps = d3d8gl::DefaultCaps();
  a.displayFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
  a.textureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                      D3DFMT_A4R4G4B4, D3DFMT_P8,       D3DFMT_L8,     D3DFMT_DXT1,     D3DFMT_DXT2,
                      D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};
  a.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                           D3DFMT_A4R4G4B4};
  a.depthFormats = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16, D3DFMT_D32};
  // With no bits set, CheckDeviceMultiSampleType accepts only D3DMULTISAMPLE_NONE.
  a.multiSampleLevels = 0;
  return a;
}

// Copies the list. From then on every adapter query reads the copy, and pointers from earlier
// AdapterAt calls into the previous scripted list no longer apply.
void D3D8SetAdapters(const std::vector<D3D8Adapter>& adapters) { d3d8gl::ScriptedAdapters() = adapters; }

// Back to the machine adapters, which are built once and reused if already built.
void D3D8ResetAdapters() { d3d8gl::ScriptedAdapters().clear(); }

// Returns null on an SDK version mismatch. Each successful call makes a new object holding one
// reference.
IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  if (d3d8gl::AdapterCount() == 0) return nullptr;
  return new d3d8gl::Direct3D();
}
