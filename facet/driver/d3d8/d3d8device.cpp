// The device request handler: the Direct3D object, the adapter and its video modes, the
// multisample and refresh-rate settings, the capabilities, the standard-function table, the
// queries beside the handler, and the finalise and stop steps.
#include "facet/driver/d3d8/d3d8device.h"

#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamatrix.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/core/bavector.h"
#include "facet/driver/d3d8/d3d82drend.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8convrt.h"
#include "facet/driver/d3d8/d3d8raster.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/driver/d3d8/d3d8submit.h"
#include "facet/driver/d3d8/d3d8texdic.h"
#include "facet/driver/d3d8/fccseg.h"
#include "platform/window.h"

// Starts with multisampling off (levels 1) and the refresh-rate cap at the largest 32-bit value.
// Every other field starts zeroed, so the adapter is 0, no mode is flagged full screen, and the
// SSE and MMX flags read 0 until finalise runs.
D3D8Driver d3d8driver = [] {
  D3D8Driver d{};
  d.maxMultisample = 1;
  d.wantedMultisample = 1;
  d.refreshRateCap = 0xFFFFFFFF;
  return d;
}();

namespace {

// DEVICE_REGISTER copies this block byte for byte into the engine's record, so edits to it made
// after registration never reach the engine.
DeviceBlock deviceBlock = {
    1.0f,                        // gamma
    d3d8device_System,           // request handler
    0.0f,                        // Im2D near screen z
    1.0f,                        // Im2D far screen z
    d3d8rendst_RenderStateSet,   // engine render states
    d3d8rendst_RenderStateGet,
    d3d82drend_RenderLine,
    d3d82drend_RenderTriangle,
    d3d82drend_RenderPrimitive,
    d3d82drend_RenderIndexedPrimitive,
    {nullptr, nullptr, nullptr, nullptr},
};

// Pairs a standard-function index with the function served there; standardFunctions writes each
// function into the caller's table at its index.
struct StandardEntry {
  int32_t index;
  StandardFunction function;
};

// The standard functions this driver serves; every other index answers with the null standard.
constexpr StandardEntry standardEntries[] = {
    {STD_CAMERABEGINUPDATE, d3d8device_CameraBeginUpdate},
    {STD_RGBTOPIXEL, d3d8convrt_RGBAToPixel},
    {STD_PIXELTORGB, d3d8convrt_PixelToRGBA},
    {STD_RASTERCREATE, d3d8raster_Create},
    {STD_RASTERDESTROY, d3d8raster_Destroy},
    {STD_IMAGEGETRASTER, d3d8convrt_ImageFromRaster},
    {STD_RASTERSETIMAGE, d3d8convrt_RasterFromImage},
    {STD_TEXTURESETRASTER, d3d8raster_TextureSetRaster},
    {STD_IMAGEFINDRASTERFORMAT, d3d8convrt_ImageFindRasterFormat},
    {STD_CAMERAENDUPDATE, d3d8device_CameraEndUpdate},
    {STD_SETRASTERCONTEXT, d3d8raster_SetContext},
    {STD_RASTERSUBRASTER, d3d8raster_SubRaster},
    {STD_RASTERCLEARRECT, d3d8raster_ClearRect},
    {STD_RASTERCLEAR, d3d8raster_Clear},
    {STD_RASTERLOCK, d3d8raster_Lock},
    {STD_RASTERUNLOCK, d3d8raster_Unlock},
    {STD_RASTERRENDER, d3d8raster_Render},
    {STD_RASTERRENDERSCALED, d3d8raster_RenderScaled},
    {STD_RASTERRENDERFAST, d3d8raster_RenderFast},
    {STD_RASTERSHOWRASTER, d3d8device_RasterShowRaster},
    {STD_CAMERACLEAR, d3d8device_CameraClear},
    {STD_RASTERLOCKPALETTE, d3d8raster_LockPalette},
    {STD_RASTERUNLOCKPALETTE, d3d8raster_UnlockPalette},
    {STD_NATIVETEXTURESIZE, d3d8device_NativeTextureSize},
    {STD_NATIVETEXTUREREAD, d3d8texdic_NativeTextureRead},
    {STD_NATIVETEXTUREWRITE, d3d8texdic_NativeTextureWrite},
    {STD_RASTERGETMIPLEVELS, d3d8raster_GetMipLevels},
};

D3D8Driver& g = d3d8driver;

// Bit 0 of the mode flags marks a full-screen entry of the mode list. Open clears the flags, so a
// device counts as windowed until useMode picks a full-screen entry.
bool windowed() { return (g.currentModeFlags & 1) == 0; }

// Maximum = the last level from 2 to 16 the adapter offers for the current mode.
void probeMultisampling() {
  // Both are reset on every mode or adapter change, so a level asked for earlier is dropped and
  // must be asked for again through d3d8device_SetMultisamplingLevels.
  g.maxMultisample = 1;
  g.wantedMultisample = 1;
  for (uint32_t level = 2; level <= 16; ++level) {
    // The answer depends on the current mode's format and on whether it is windowed, so callers
    // set currentMode and its flags before probing.
    if (g.d3d->CheckDeviceMultiSampleType(g.adapter, D3DDEVTYPE_HAL, g.currentMode.Format, windowed(),
                                          static_cast<D3DMULTISAMPLE_TYPE>(level)) == D3D_OK) {
      g.maxMultisample = level;
    }
  }
}

// The mode count read here sizes buildVideoModeList's buffer, so this must run first whenever the
// adapter changes. Formats that d3d8device_FormatDepth does not know leave the depth 0.
void readCurrentMode() {
  g.adapterModeCount = g.d3d->GetAdapterModeCount(g.adapter);
  g.d3d->GetAdapterDisplayMode(g.adapter, &g.currentMode);
  g.currentModeDepth = d3d8device_FormatDepth(g.currentMode.Format);
}

// A zero count makes modeInfo and useMode refuse every index until the list is rebuilt. The next
// DEVICE_GETNUMMODES rebuilds it because the pointer is null.
void freeModeList() {
  if (g.modes != nullptr) bamemory_Free(g.modes);
  g.modes = nullptr;
  g.modeCount = 0;
}

// The windowed desktop first (when the device can render windowed in that format), then one
// entry per full-screen size and format at its best refresh rate.
bool buildVideoModeList() {
  // There is one slot for each adapter mode plus one for the desktop entry; for example, 40
  // adapter modes give 41 slots. An existing list is reallocated rather than freed.
  const size_t capacity = static_cast<size_t>(g.adapterModeCount) + 1;
  const size_t bytes = capacity * sizeof(D3D8VideoMode);
  auto* list = static_cast<D3D8VideoMode*>(g.modes != nullptr ? bamemory_Realloc(g.modes, bytes)
                                                              : bamemory_Malloc(bytes));
  // On failure the out-of-memory error is recorded and modeCount is left as it was.
  if (list == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOMEM);
    return false;
  }
  g.modes = list;
  D3DDISPLAYMODE desktop{};
  g.d3d->GetAdapterDisplayMode(g.adapter, &desktop);
  // Slot 0 is always written but only counted when windowable. Otherwise count starts at 0 and the
  // first full-screen mode overwrites it.
  list[0] = {desktop.Width, desktop.Height, desktop.RefreshRate, desktop.Format, 0};
  // The desktop is only offered windowed when its format has a depth that d3d8device_FormatDepth
  // knows and the caps allow windowed rendering.
  const bool windowable = d3d8device_FormatDepth(desktop.Format) != 0 &&
                          (g.caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) != 0;
  const int32_t firstFullScreen = windowable ? 1 : 0;
  int32_t count = firstFullScreen;
  for (UINT i = 0; i < g.adapterModeCount; ++i) {
    D3DDISPLAYMODE mode{};
    if (g.d3d->EnumAdapterModes(g.adapter, i, &mode) != D3D_OK) continue;
    int32_t same = -1;
    // The search starts past the desktop entry, so a full-screen mode of the desktop's size and
    // format is never merged into it.
    for (int32_t j = firstFullScreen; j < count; ++j) {
      if (list[j].width == mode.Width && list[j].height == mode.Height && list[j].format == mode.Format) {
        same = j;
        break;
      }
    }
    // Modes differing only in refresh rate share one entry holding the highest rate. For example,
    // 800x600 at 60 and then at 85 leaves one entry at 85.
    if (same >= 0) {
      if (mode.RefreshRate > list[same].refreshRate) list[same].refreshRate = mode.RefreshRate;
      continue;
    }
    list[count++] = {mode.Width, mode.Height, mode.RefreshRate, mode.Format, 1};
  }
  g.modeCount = count;
  // Merged duplicates leave the tail unused, so the list is shrunk. If the shrinking realloc
  // fails, the larger block stays in use and remains valid.
  if (count > 0 && static_cast<size_t>(count) < capacity) {
    if (void* shrunk = bamemory_Realloc(list, static_cast<size_t>(count) * sizeof *list)) {
      g.modes = static_cast<D3D8VideoMode*>(shrunk);
    }
  }
  return true;
}

// `in` points to the window handle. The caps and current mode come from whatever adapter is stored
// (0 at first). The mode list is not built here; GETNUMMODES or SETSUBSYSTEM builds it later.
int32_t open(void* in) {
  if (in == nullptr) return FALSE;
  g.window = *static_cast<HWND*>(in);
  freeModeList();
  g.d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (g.d3d == nullptr) return FALSE;
  g.d3d->GetDeviceCaps(g.adapter, D3DDEVTYPE_HAL, &g.caps);
  readCurrentMode();
  g.currentModeFlags = 0;
  g.currentModeIndex = 0;
  probeMultisampling();
  return TRUE;
}

int32_t close() {
  // A list built while open but never started would otherwise outlive the adapter it describes.
  freeModeList();
  if (g.d3d != nullptr) g.d3d->Release();
  g.d3d = nullptr;
  // Undoes the immediate-mode driver that DEVICE_REGISTER installed.
  baim3d_SetDriver(nullptr);
  return TRUE;
}

// Depth is derived from the stored format, so full-screen formats that d3d8device_FormatDepth does
// not know report depth 0.
int32_t modeInfo(void* out, int32_t index) {
  if (out == nullptr || index < 0 || index >= g.modeCount) return FALSE;
  const D3D8VideoMode& mode = g.modes[index];
  auto* info = static_cast<VideoMode*>(out);
  info->width = static_cast<int32_t>(mode.width);
  info->height = static_cast<int32_t>(mode.height);
  info->depth = static_cast<int32_t>(d3d8device_FormatDepth(static_cast<D3DFORMAT>(mode.format)));
  info->flags = mode.flags;
  return TRUE;
}

// Mode changes are refused once DEVICE_START has succeeded. The refresh rate taken is the highest
// one the list kept for that size and format.
int32_t useMode(int32_t index) {
  if (g.started || index < 0 || index >= g.modeCount) return FALSE;
  const D3D8VideoMode& mode = g.modes[index];
  g.currentModeIndex = index;
  // The aggregate follows D3DDISPLAYMODE's member order: width, height, refresh rate, format.
  g.currentMode = {mode.width, mode.height, mode.refreshRate, static_cast<D3DFORMAT>(mode.format)};
  g.currentModeFlags = mode.flags;
  g.currentModeDepth = d3d8device_FormatDepth(g.currentMode.Format);
  probeMultisampling();
  return TRUE;
}

// Requires a created device. Full-screen devices hide or restore the window; windowed ones do
// nothing and still answer TRUE.
int32_t focus(int32_t flag) {
  if (g.device == nullptr) return FALSE;
  if (!windowed()) ShowWindow(g.window, flag != 0 ? SW_RESTORE : SW_HIDE);
  return TRUE;
}

// `count` is the size of the caller's table. Every slot first gets the null standard, and entries
// whose index does not fit are skipped, so a short table receives only the served functions that
// fit.
int32_t standardFunctions(void* out, int32_t count) {
  if (out == nullptr || count < 0) return FALSE;
  auto* table = static_cast<StandardFunction*>(out);
  for (int32_t i = 0; i < count; ++i) table[i] = d3d8device_NullStandard;
  for (const StandardEntry& entry : standardEntries) {
    if (entry.index < count) table[entry.index] = entry.function;
  }
  return TRUE;
}

// The adapter number is passed to Direct3D without a range check here. The copy stops one byte
// short and the last byte is set to zero, so the name is always terminated.
int32_t subSystemInfo(void* out, int32_t adapter) {
  if (out == nullptr) return FALSE;
  D3DADAPTER_IDENTIFIER8 identifier{};
  g.d3d->GetAdapterIdentifier(static_cast<UINT>(adapter), D3DENUM_NO_WHQL_LEVEL, &identifier);
  // The description can be longer than the record's name: keep what fits.
  char* name = static_cast<SubSystemInfo*>(out)->name;
  constexpr size_t nameSize = sizeof(SubSystemInfo::name);
  badevice_engineInstance->stringFuncs.strncpy(name, identifier.Description, nameSize - 1);
  name[nameSize - 1] = '\0';
  return TRUE;
}

// Only negative numbers are refused. The mode list is rebuilt for the new adapter, but a failed
// rebuild does not change the TRUE answer.
int32_t selectSubSystem(int32_t adapter) {
  if (adapter < 0) return FALSE;
  g.adapter = static_cast<UINT>(adapter);
  readCurrentMode();
  buildVideoModeList();
  probeMultisampling();
  return TRUE;
}

// The CPU flags read here also decide, in stop, whether flush-to-zero is switched back off. The
// matrix and vector hooks route engine maths through the fccseg routines.
int32_t finalise() {
  g.sse = cpuext_HasSSE();
  g.mmx = cpuext_HasMMX();
  fccseg_SetSinglePrecision();
  if (g.sse) fccseg_SetFlushToZero(1);
  bamatrix_SetMultiplyHook(fccseg_MatrixMultiply);
  bavector_SetTransformHooks(fccseg_TransformPoints, fccseg_TransformVectors);
  return TRUE;
}

// Clearing `started` first lets useMode work again. The mode list is freed so the next start sees
// a fresh one.
int32_t stop() {
  g.started = 0;
  freeModeList();
  fccseg_RestorePrecision();
  if (g.sse) fccseg_SetFlushToZero(0);
  d3d8device_StopDevice();
  return TRUE;
}

// Whether CheckDeviceFormat accepts `format` on the current mode for this usage and type.
bool formatAccepted(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format) {
  // A missing Direct3D object answers false, and the && then spares any caller from reaching
  // depthMatches, which does not check for it.
  return g.d3d != nullptr &&
         g.d3d->CheckDeviceFormat(g.adapter, D3DDEVTYPE_HAL, g.currentMode.Format, usage, type, format) == D3D_OK;
}

bool depthMatches(D3DFORMAT renderTarget, D3DFORMAT depth) {
  return g.d3d->CheckDepthStencilMatch(g.adapter, D3DDEVTYPE_HAL, g.currentMode.Format, renderTarget, depth) ==
         D3D_OK;
}

}  // namespace

// Only these four formats have a known depth. Any other answers 0, which makes buildVideoModeList
// treat the desktop as not windowable.
uint32_t d3d8device_FormatDepth(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
      return 16;
    default:
      return 0;
  }
}

DeviceBlock* d3d8device_GetDeviceBlock() { return &deviceBlock; }

int32_t d3d8device_NullStandard(void*, void*, int32_t) { return FALSE; }

int32_t d3d8device_System(DeviceBlock*, int32_t request, void* out, void* in, int32_t number) {
  // Only open, register and the queries that need no adapter run before the Direct3D object exists.
  if (g.d3d == nullptr && request != DEVICE_OPEN && request != DEVICE_REGISTER && request != DEVICE_CLOSE &&
      request != DEVICE_STANDARDS && request != DEVICE_FINALIZESTART && request != DEVICE_STOP) {
    return FALSE;
  }
  switch (request) {
    case DEVICE_OPEN:
      return open(in);
    case DEVICE_CLOSE:
      return close();
    case DEVICE_START:
      // The start result is kept as the started flag, so useMode refuses changes while it is
      // nonzero.
      g.started = d3d8device_Start(out, in, number);
      return g.started;
    case DEVICE_STOP:
      return stop();
    case DEVICE_REGISTER:
      if (out == nullptr) return FALSE;
      std::memcpy(out, &deviceBlock, sizeof deviceBlock);
      d3d8raster_Open();
      // Immediate-mode 3D builds its pipelines on this driver's nodes when the engine starts.
      baim3d_SetDriver(d3d8submit_Im3DDriver());
      return TRUE;
    case DEVICE_GETNUMMODES:
      if (out == nullptr) return FALSE;
      // The list is built on first demand here, for example after open, which leaves it unbuilt.
      if (g.modes == nullptr && !buildVideoModeList()) return FALSE;
      *static_cast<int32_t*>(out) = g.modeCount;
      return TRUE;
    case DEVICE_GETMODEINFO:
      return modeInfo(out, number);
    case DEVICE_USEMODE:
      return useMode(number);
    case DEVICE_FOCUS:
      return focus(number);
    case DEVICE_GETMODE:
      if (out == nullptr) return FALSE;
      *static_cast<int32_t*>(out) = g.currentModeIndex;
      return TRUE;
    case DEVICE_STANDARDS:
      return standardFunctions(out, number);
    case DEVICE_GETNUMSUBSYSTEMS:
      if (out == nullptr) return FALSE;
      *static_cast<int32_t*>(out) = static_cast<int32_t>(g.d3d->GetAdapterCount());
      return TRUE;
    case DEVICE_GETSUBSYSTEMINFO:
      return subSystemInfo(out, number);
    case DEVICE_GETCURRENTSUBSYSTEM:
      if (out == nullptr) return FALSE;
      *static_cast<int32_t*>(out) = static_cast<int32_t>(g.adapter);
      return TRUE;
    case DEVICE_SETSUBSYSTEM:
      return selectSubSystem(number);
    case DEVICE_FINALIZESTART:
      return finalise();
    case DEVICE_GETMAXTEXTURESIZE: {
      if (out == nullptr) return FALSE;
      const DWORD width = g.caps.MaxTextureWidth, height = g.caps.MaxTextureHeight;
      *static_cast<int32_t*>(out) = static_cast<int32_t>(width > height ? width : height);
      return TRUE;
    }
    default:  // 9, 12, 18 and anything unknown
      return FALSE;
  }
}

const D3DCAPS8* d3d8device_GetCaps() { return &g.caps; }

uint32_t d3d8device_GetMaxMultisamplingLevels() { return g.maxMultisample; }

// Levels 0 and 1 both mean no multisampling. Higher levels are clamped to the probed maximum and
// then stepped down until the device accepts one. For example, asking 6 with a maximum of 8 tries
// 6, then 5, then 4. Without a Direct3D object the clamped value is kept unchecked.
int32_t d3d8device_SetMultisamplingLevels(uint32_t level) {
  if (level < 2) {
    g.wantedMultisample = 1;
    return TRUE;
  }
  g.wantedMultisample = level < g.maxMultisample ? level : g.maxMultisample;
  while (g.wantedMultisample >= 2 && g.d3d != nullptr &&
         g.d3d->CheckDeviceMultiSampleType(g.adapter, D3DDEVTYPE_HAL, g.currentMode.Format, windowed(),
                                           static_cast<D3DMULTISAMPLE_TYPE>(g.wantedMultisample)) != D3D_OK) {
    --g.wantedMultisample;
  }
  return TRUE;
}

// The rate is kept as given when it is 0 or there is no Direct3D object. Otherwise every adapter
// mode of any size is searched for an exact match, and failing that the highest lower rate is
// kept. With rates 60, 75 and 85, asking 80 keeps 75, and asking 50 keeps 0.
int32_t d3d8device_SetRefreshRate(uint32_t rate) {
  g.refreshRateCap = rate;
  if (rate == 0 || g.d3d == nullptr) return TRUE;
  uint32_t below = 0;
  const UINT count = g.d3d->GetAdapterModeCount(g.adapter);
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode{};
    if (g.d3d->EnumAdapterModes(g.adapter, i, &mode) != D3D_OK) continue;
    if (mode.RefreshRate == rate) return TRUE;
    if (mode.RefreshRate < rate && mode.RefreshRate > below) below = mode.RefreshRate;
  }
  g.refreshRateCap = below;
  return TRUE;
}

int32_t d3d8device_SetStencilClear(uint32_t value) {
  g.stencilClear = value;
  return TRUE;
}

uint32_t d3d8device_GetStencilClear() { return g.stencilClear; }

// TRUE as soon as any one of the five compressed formats is accepted as a texture.
int32_t d3d8device_DeviceSupportsDXTTexture() {
  for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}) {
    if (formatAccepted(0, D3DRTYPE_TEXTURE, format)) return TRUE;
  }
  return FALSE;
}

// The format must be usable as a depth-stencil surface and also match the current display format
// taken as the render target.
int32_t d3d8device_CheckValidZBufferFormat(D3DFORMAT format) {
  return formatAccepted(D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format) && depthMatches(g.currentMode.Format, format);
}

int32_t d3d8device_CheckValidTextureFormat(D3DFORMAT format) {
  return formatAccepted(0, D3DRTYPE_TEXTURE, format);
}

// The render-target texture must also match the depth-stencil format in the kept presentation
// parameters.
int32_t d3d8device_CheckValidCameraTextureFormat(D3DFORMAT format) {
  return formatAccepted(D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format) &&
         depthMatches(format, g.present.AutoDepthStencilFormat);
}

int32_t d3d8device_CheckValidCubeTextureFormat(D3DFORMAT format) {
  return formatAccepted(0, D3DRTYPE_CUBETEXTURE, format);
}

int32_t d3d8device_CheckValidCameraCubeTextureFormat(D3DFORMAT format) {
  return formatAccepted(D3DUSAGE_RENDERTARGET, D3DRTYPE_CUBETEXTURE, format) &&
         depthMatches(format, g.present.AutoDepthStencilFormat);
}

int32_t d3d8device_CPUSupportsSSE() { return g.sse; }

int32_t d3d8device_CPUSupportsMMX() { return g.mmx; }

MemoryFunctions* bamemory_GetMemoryFunctions() { return &badevice_engineInstance->memoryFuncs; }

// A texture without a raster counts 84 bytes; one with a raster starts at 100. The format is
// shifted left 8, then the 0x4000 bit adds 128, or else the 0x2000 bit adds 1024. Each level whose
// description can be read adds 4 plus its size, so a raster with neither bit and one 4096-byte
// level gives 100 + 4 + 4096 = 4200.
int32_t d3d8device_NativeTextureSize(void* sizeOut, void* texturePointer, int32_t) {
  auto* texture = static_cast<Texture*>(texturePointer);
  if (sizeOut == nullptr || texture == nullptr) return FALSE;
  int32_t size = 84;
  if (Raster* raster = texture->raster) {
    size = 100;
    const uint32_t format = static_cast<uint32_t>(raster->format) << 8;
    if (format & 0x4000) {
      size += 128;
    } else if (format & 0x2000) {
      size += 1024;
    }
    const D3D8RasterExt* ext = d3d8raster_GetExt(raster);
    if (ext != nullptr && ext->resource != nullptr) {
      auto* base = static_cast<IDirect3DBaseTexture8*>(ext->resource);
      const DWORD levels = base->GetLevelCount();
      for (DWORD level = 0; level < levels; ++level) {
        D3DSURFACE_DESC desc{};
        // The cast follows the extension's cube flag, since plain and cube textures each provide
        // their own level description call.
        const HRESULT hr = ext->cube ? static_cast<IDirect3DCubeTexture8*>(base)->GetLevelDesc(level, &desc)
                                     : static_cast<IDirect3DTexture8*>(base)->GetLevelDesc(level, &desc);
        if (hr == D3D_OK) size += 4 + static_cast<int32_t>(desc.Size);
      }
    }
  }
  *static_cast<int32_t*>(sizeOut) = size;
  return TRUE;
}
