// The device's life: creation on a window's GL context, reference counting of everything it
// makes, presentation, clearing, render targets, surface copies, palettes, loss and Reset.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/d3d8/device.h"
#include "platform/d3d8_glerror.h"
#include "platform/sdl_bridge.h"

namespace d3d8gl {

namespace {

// Counts, across every device in the process, each Release that left only references held by the
// device's own objects. D3D8LeakReports reads it, and nothing resets it.
UINT g_leakReports = 0;

using ClipControlFn = void (*)(GLenum, GLenum);

// What Direct3D fills in of the caller's presentation parameters; the rest stays as given.
void WriteBack(const D3DPRESENT_PARAMETERS& used, D3DPRESENT_PARAMETERS* pp) {
  // `used` is the copy after CreateImplicit or the swap chain has settled it, so a caller that
  // passed D3DFMT_UNKNOWN gets back the format actually chosen.
  pp->BackBufferWidth = used.BackBufferWidth;
  pp->BackBufferHeight = used.BackBufferHeight;
  pp->BackBufferFormat = used.BackBufferFormat;
  pp->BackBufferCount = used.BackBufferCount;
}

}  // namespace

// An unchecked downcast: the interface pointer must be one this module's Device created, or the
// result is undefined.
Device* AsDevice(IDirect3DDevice8* device) { return static_cast<Device*>(device); }
Surface* AsSurface(IDirect3DSurface8* surface) { return static_cast<Surface*>(surface); }

// Holds a reference on the IDirect3D8 for the device's whole life; the destructor releases it
// last.
Device::Device(IDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior)
    : d3d_(d3d), adapter_(adapter), type_(type), focus_(focus), behavior_(behavior) {
  d3d_->AddRef();
  world_ = view_ = projection_ = MatrixIdentity();
  for (D3DMATRIX& m : textureMatrix_) m = MatrixIdentity();
}

// The order matters. Full screen is left first so the adapter mode is restored. The targets are
// nulled before the surfaces they point at are freed. GL names are deleted only when the context
// can be made current, because GL deletes act on the current context.
Device::~Device() {
  LeaveFullScreen();
  renderTarget_ = depthStencil_ = nullptr;
  if (MakeCurrent()) ReleaseGLObjects();
  swap_.reset();
  autoDepth_.reset();
  d3d_->Release();
}

// Deletes every GL object the device made itself and zeroes the names, so the `if` guards skip a
// second delete. The default bindings are restored so no deleted name stays bound.
void Device::ReleaseGLObjects() {
  for (auto& entry : programs_)
    if (entry.second->name) glDeleteProgram(entry.second->name);
  programs_.clear();
  program_ = nullptr;
  for (const FramebufferEntry& f : framebuffers_) glDeleteFramebuffers(1, &f.framebuffer);
  framebuffers_.clear();
  glDeleteSamplers(8, samplers_);
  if (userVao_) glDeleteVertexArrays(1, &userVao_);
  if (userBuffer_) glDeleteBuffers(1, &userBuffer_);
  if (userIndexBuffer_) glDeleteBuffers(1, &userIndexBuffer_);
  userVao_ = userBuffer_ = userIndexBuffer_ = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

// The steps run in order: adapter caps first, because CheckPresentation reads `caps`; then the
// window and GL context; then extension probes and the shared GL objects; then the presentation
// chain. Without a window the call fails with D3DERR_INVALIDCALL, and without a context with
// D3DERR_NOTAVAILABLE.
HRESULT Device::Init(D3DPRESENT_PARAMETERS* pp) {
  const D3D8Adapter* adapter = AdapterAt(adapter_);
  caps = adapter->caps;
  caps.AdapterOrdinal = adapter_;
  HWND window = pp->hDeviceWindow ? pp->hDeviceWindow : focus_;
  window_ = PlatformSDLWindow(window);
  if (window_ == nullptr) return D3DERR_INVALIDCALL;
  context_ = PlatformGLContext(window_);
  if (context_ == nullptr) return D3DERR_NOTAVAILABLE;
  // The flag is set only when the extension is advertised and the entry point actually resolves.
  // Only the flag is kept here, not the pointer.
  if (SDL_GL_ExtensionSupported("GL_ARB_clip_control")) {
    auto clipControl = reinterpret_cast<ClipControlFn>(SDL_GL_GetProcAddress("glClipControl"));
    clipControl_ = clipControl != nullptr;
  }
  hasAnisotropy = SDL_GL_ExtensionSupported("GL_EXT_texture_filter_anisotropic") ||
                  SDL_GL_ExtensionSupported("GL_ARB_texture_filter_anisotropic");
  // The limit is queried only when one of the two anisotropic extensions is present; otherwise
  // maxAnisotropy keeps whatever value it held.
  if (hasAnisotropy) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
  hasMirrorOnce = SDL_GL_ExtensionSupported("GL_ARB_texture_mirror_clamp_to_edge") ||
                  SDL_GL_ExtensionSupported("GL_EXT_texture_mirror_clamp");
  GLboolean doubleBuffered = GL_FALSE;
  // The default framebuffer is bound before the double-buffer query so the answer describes the
  // window's own framebuffer. CopyWindowRows depends on that answer.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  doubleBuffered_ = doubleBuffered == GL_TRUE;
  glGenSamplers(8, samplers_);
  glGenVertexArrays(1, &userVao_);
  glGenBuffers(1, &userBuffer_);
  glGenBuffers(1, &userIndexBuffer_);
  // The caller's struct is touched only by WriteBack after every step succeeds. The resolved
  // window is stored so that a later Reset with no window can fall back to it.
  D3DPRESENT_PARAMETERS used = *pp;
  used.hDeviceWindow = window;
  HRESULT hr = CheckPresentation(used);
  // Each step runs only if the earlier ones succeeded, so the first failing HRESULT is the one
  // returned.
  if (SUCCEEDED(hr)) hr = CreateImplicit(&used);
  if (SUCCEEDED(hr)) hr = ApplyPresentation();
  if (FAILED(hr)) return hr;
  WriteBack(used, pp);
  // Must come after CreateImplicit: the default viewport reads the render target's size, and Z
  // enable reads whether an automatic depth buffer was made.
  SetDefaultState();
  return D3D_OK;
}

bool Device::OffersMultiSample(D3DMULTISAMPLE_TYPE type) const {
  // The type doubles as a bit index into the adapter's mask. For example, D3DMULTISAMPLE_4_SAMPLES
  // tests bit 4 of multiSampleLevels. Values outside 2..16 are refused before the shift.
  if (type == D3DMULTISAMPLE_NONE) return true;
  if (type < D3DMULTISAMPLE_2_SAMPLES || type > D3DMULTISAMPLE_16_SAMPLES) return false;
  return (AdapterAt(adapter_)->multiSampleLevels >> type) & 1;
}

HRESULT Device::CheckPresentation(const D3DPRESENT_PARAMETERS& pp) const {
  // At most three back buffers, and only a multisample type the adapter offers.
  if (!OffersMultiSample(pp.MultiSampleType) || pp.BackBufferCount > 3) return D3DERR_INVALIDCALL;
  if (pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) return D3DERR_INVALIDCALL;
  // A copy shows one back buffer: there is no chain of them to copy from.
  const bool copies = pp.SwapEffect == D3DSWAPEFFECT_COPY || pp.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC;
  if (copies && pp.BackBufferCount > 1) return D3DERR_INVALIDCALL;
  // A windowed chain needs no mode or interval check.
  if (pp.Windowed) return D3D_OK;
  // Full screen: one of the adapter's modes, at a presentation interval the caps offer.
  DWORD interval = pp.FullScreen_PresentationInterval;
  // `x & (x - 1)` clears the lowest set bit, so the result is zero only for zero or a single bit.
  // For example, 0x3 gives 0x2 and is refused, while 0x2 gives 0 and must then also be in the
  // caps.
  bool oneBit = (interval & (interval - 1)) == 0;
  if (interval != D3DPRESENT_INTERVAL_DEFAULT && (!oneBit || !(caps.PresentationIntervals & interval)))
    return D3DERR_INVALIDCALL;
  // A mode matches on width, height and the display format derived from the back buffer format.
  // The refresh rate is not compared.
  D3DFORMAT display = DisplayFormatOf(pp.BackBufferFormat);
  for (const D3DDISPLAYMODE& m : AdapterAt(adapter_)->modes)
    if (m.Width == pp.BackBufferWidth && m.Height == pp.BackBufferHeight && m.Format == display) return D3D_OK;
  return D3DERR_INVALIDCALL;
}

// The window follows the presentation parameters: full screen at the mode's size, or windowed;
// and the swap interval follows the swap effect or the presentation interval.
HRESULT Device::ApplyPresentation() {
  // Needs swap_ to exist, so it runs only after CreateImplicit. Full screen is left when going
  // windowed or when another window holds it. A switch on the same window keeps it full screen and
  // only changes the mode.
  SDL_Window* window = swap_->window;
  if (pp_.Windowed || fullScreenWindow_ != window) LeaveFullScreen();
  if (!pp_.Windowed) {
    SDL_DisplayMode mode{};
    mode.w = static_cast<int>(pp_.BackBufferWidth);
    mode.h = static_cast<int>(pp_.BackBufferHeight);
    mode.refresh_rate = static_cast<int>(pp_.FullScreen_RefreshRateInHz);
    // If SDL refuses either the mode or the switch, the call fails, and fullScreenWindow_ keeps
    // its previous value.
    if (SDL_SetWindowDisplayMode(window, &mode) != 0 || SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
      return D3DERR_NOTAVAILABLE;
    fullScreenWindow_ = window;
    // The display runs in the device's mode until the device leaves full screen.
    const D3DDISPLAYMODE shown = FullScreenMode();
    SetAdapterMode(adapter_, &shown);
    PlatformSetDisplayModeSize(mode.w, mode.h);
  }
  // The swap interval is applied only if the context can be made current; a failure here is not
  // reported.
  if (MakeCurrent()) SDL_GL_SetSwapInterval(swap_->SwapInterval());
  return D3D_OK;
}

void Device::LeaveFullScreen() {
  // Returns early when not full screen, so the destructor, Reset and ApplyPresentation can all
  // call it freely.
  if (fullScreenWindow_ == nullptr) return;
  SDL_SetWindowFullscreen(fullScreenWindow_, 0);
  fullScreenWindow_ = nullptr;
  SetAdapterMode(adapter_, nullptr);
  PlatformSetDisplayModeSize(0, 0);
}

// Built from pp_, so it always describes the last presentation that CreateImplicit committed.
D3DDISPLAYMODE Device::FullScreenMode() const {
  return {pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.FullScreen_RefreshRateInHz,
          DisplayFormatOf(pp_.BackBufferFormat)};
}

HRESULT Device::CreateImplicit(D3DPRESENT_PARAMETERS* pp) {
  const D3D8Adapter* adapter = AdapterAt(adapter_);
  // An unknown back buffer format becomes the desktop format before anything else sees it.
  if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = adapter->desktop.Format;
  // The depth format is checked before any swap chain is built, so a bad format costs nothing.
  if (pp->EnableAutoDepthStencil) {
    const FormatInfo* depth = FindFormat(pp->AutoDepthStencilFormat);
    if (depth == nullptr || !depth->depth) return D3DERR_INVALIDCALL;
  }
  auto swap = std::make_unique<SwapChain>(this, *pp, true);
  HRESULT hr = swap->Create(pp->hDeviceWindow);
  if (FAILED(hr)) return hr;
  *pp = swap->pp;
  std::unique_ptr<Surface> depth;
  if (pp->EnableAutoDepthStencil) {
    depth = std::make_unique<Surface>(this, SurfaceKind::DepthStencil, pp->AutoDepthStencilFormat,
                                      pp->BackBufferWidth, pp->BackBufferHeight, D3DPOOL_DEFAULT,
                                      D3DUSAGE_DEPTHSTENCIL, false);
    depth->MakeImplicit();
    depth->multiSample = pp->MultiSampleType;
    // Returning here frees the new swap chain and depth surface through their unique_ptrs and
    // leaves the device's current ones untouched.
    if (!depth->CreateGL()) return D3DERR_OUTOFVIDEOMEMORY;
  }
  // Device state changes only after every piece is made, so a failure anywhere above leaves pp_,
  // swap_ and autoDepth_ as they were.
  pp_ = *pp;
  swap_ = std::move(swap);
  autoDepth_ = std::move(depth);
  renderTarget_ = swap_->Front();
  depthStencil_ = autoDepth_.get();
  return D3D_OK;
}

void Device::SetDefaultState() {
  // Float render states are stored by bit pattern, so the lambda copies the float's bytes into a
  // DWORD. For example, 1.0f becomes 0x3F800000.
  auto f = [](float v) {
    DWORD d;
    std::memcpy(&d, &v, 4);
    return d;
  };
  // Everything starts at zero, and only states whose default is not zero are written below.
  std::memset(rs_, 0, sizeof rs_);
  // Depth testing starts on only when the device made its own depth buffer.
  rs_[D3DRS_ZENABLE] = pp_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs_[D3DRS_ZWRITEENABLE] = TRUE;
  rs_[D3DRS_LASTPIXEL] = TRUE;
  rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRS_FOGEND] = f(1.0f);
  rs_[D3DRS_FOGDENSITY] = f(1.0f);
  rs_[D3DRS_STENCILFAIL] = rs_[D3DRS_STENCILZFAIL] = rs_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRS_STENCILMASK] = rs_[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs_[D3DRS_CLIPPING] = TRUE;
  rs_[D3DRS_LIGHTING] = TRUE;
  rs_[D3DRS_COLORVERTEX] = TRUE;
  rs_[D3DRS_LOCALVIEWER] = TRUE;
  rs_[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs_[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs_[D3DRS_POINTSIZE] = f(1.0f);
  rs_[D3DRS_POINTSCALE_A] = f(1.0f);
  // The maximum point size comes from the caps, so it tracks the adapter.
  rs_[D3DRS_POINTSIZE_MAX] = f(caps.MaxPointSize);
  rs_[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs_[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs_[D3DRS_COLORWRITEENABLE] = 0xF;
  rs_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  // Stage 0 modulates its texture with the current colour and takes alpha from the texture; stages
  // 1 to 7 start disabled. Each stage reads the texture coordinate set with its own index.
  for (DWORD s = 0; s < 8; ++s) {
    DWORD* t = tss_[s];
    std::memset(t, 0, sizeof(DWORD) * D3DTSS_COUNT);
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_TEXCOORDINDEX] = s;
    t[D3DTSS_ADDRESSU] = t[D3DTSS_ADDRESSV] = t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
    t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    textures_[s] = nullptr;
    textureObjects_[s] = nullptr;
  }
  world_ = view_ = projection_ = MatrixIdentity();
  for (D3DMATRIX& m : textureMatrix_) m = MatrixIdentity();
  std::memset(&material_, 0, sizeof material_);
  lights_.clear();
  stream_ = nullptr;
  streamStride_ = 0;
  indices_ = nullptr;
  baseVertex_ = 0;
  fvf_ = 0;
  pixelShader_ = 0;
  // Precondition: renderTarget_ is set. Callers run this only after CreateImplicit.
  viewport_ = {0, 0, renderTarget_->width, renderTarget_->height, 0.0f, 1.0f};
  keyValid_ = false;
  // Bumping every block version makes anything cached against an earlier version see a change.
  for (uint32_t& v : versions_) ++v;
  // 0xFF marks all eight stages, one bit per stage.
  samplerStateDirty_ = 0xFF;
  InvalidateGLState();
}

void Device::InvalidateGLState() {
  // Forgets what the cache believes is bound, so the next draw re-issues every piece of GL state.
  // Use it whenever something outside this cache may have touched the context.
  dirty_ = kDirtyAll;
  samplerDirty_ = textureDirty_ = 0xFF;
  boundProgram_ = 0xFFFFFFFF;
  boundVao_ = 0xFFFFFFFF;
  boundFramebuffer_ = 0xFFFFFFFF;
  for (GLuint& t : boundTextures_) t = 0xFFFFFFFF;
}

void Device::YieldGLState() {
  // Our sampler objects would override the texture parameters of whoever draws next.
  for (GLuint unit = 0; unit < D3D8_TEXTURE_STAGES; ++unit) glBindSampler(unit, 0);
  glBindVertexArray(0);
  // The cache no longer matches GL after these unbinds, so it is dropped as well.
  InvalidateGLState();
}

bool Device::MakeCurrent() {
  if (context_ == nullptr) return false;
  // Cheap when this context and window are already current. Otherwise SDL switches, and the cache
  // is dropped because the bindings it recorded may no longer hold.
  if (SDL_GL_GetCurrentContext() == context_ && SDL_GL_GetCurrentWindow() == window_) return true;
  if (SDL_GL_MakeCurrent(window_, context_) != 0) return false;
  InvalidateGLState();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Objects

void Device::Register(Object* object, bool counted) {
  // Uncounted objects are neither listed nor allowed to keep the device alive. Counted ones add
  // one device reference each, so the device outlives every counted object it made.
  if (!counted) return;
  objects_.insert(object);
  ++liveCounted_;
  HoldFromObject();
}

void Device::Unregister(Object* object, bool counted) {
  if (!counted) return;
  // Can delete the device through DropObjectHold, so the caller must not touch the device after
  // this returns.
  objects_.erase(object);
  --liveCounted_;
  DropObjectHold();
}

void Device::HoldFromObject() {
  // Both counters rise together, so refs_ minus objectHolds_ is the number of outside holders.
  ++refs_;
  ++objectHolds_;
}

void Device::DropObjectHold() {
  --objectHolds_;
  // The last object to go can be what deletes the device.
  if (--refs_ == 0) delete this;
}

std::string Device::LiveObjectsByKind() const {
  // std::map keeps the kinds sorted by name. For example, two of kind A and one of kind B produce
  // "2 A, 1 B".
  std::map<std::string, unsigned> counts;
  for (const Object* object : objects_) ++counts[object->KindName()];
  std::string text;
  for (const auto& [kind, count] : counts)
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
  return text;
}

void Device::TextureChanged(TextureCore* texture) {
  // Sets bit s for each stage holding the texture. A texture on stage 3 sets 0x08.
  for (DWORD s = 0; s < 8; ++s)
    if (textures_[s] == texture) textureDirty_ |= 1u << s;
}

HRESULT Device::QueryInterface(REFIID riid, void** object) {
  return AnswerInterface(this, riid == IID_IDirect3DDevice8, object);
}

ULONG Device::AddRef() { return ++refs_; }

ULONG Device::Release() {
  // A Release at zero returns 0 without touching the count.
  if (refs_ == 0) return 0;
  ULONG left = --refs_;
  if (left == 0) {
    delete this;
    return 0;
  }
  // Every remaining reference belongs to an object the device made. For example, the application's
  // 1 plus 2 objects gives refs_ 3 and objectHolds_ 2. After one Release, left is 2, which equals
  // 2, so it is reported, and the device stays alive until those objects go.
  if (left == objectHolds_) {
    // The last outside holder let go while objects it made still live: they keep the device.
    ++g_leakReports;
    const std::string kinds = LiveObjectsByKind();
    // Printing to stderr happens only when a debug environment variable is set; the trace line
    // needs tracing on.
    if (std::getenv("TIDEWAKE_DEBUG"))
      std::fprintf(stderr, "IDirect3DDevice8::Release: device released with %u live objects (%s)\n",
                   static_cast<unsigned>(liveCounted_), kinds.c_str());
    if (trace.on) trace.Add("LeakReport(%u: %s)", static_cast<unsigned>(liveCounted_), kinds.c_str());
  }
  return left;
}

HRESULT Device::TakeCreationFailure() {
  // Each call uses up one injected failure, as set by D3D8FailCreations. A count of 2 fails two
  // creations with failResult, and the third succeeds.
  if (failCount <= 0) return D3D_OK;
  --failCount;
  return failResult;
}

HRESULT Device::TakeBufferLockFailure() {
  // Works the same way as TakeCreationFailure, for buffer locks, with the count set by
  // D3D8FailBufferLocks.
  if (lockFailCount <= 0) return D3D_OK;
  --lockFailCount;
  return lockFailResult;
}

void Device::Forget(TextureCore* texture) {
  // Clears the texture from every stage that holds it, so no stage keeps a pointer to it. Each
  // cleared stage is marked dirty, and the cached key is dropped.
  for (DWORD s = 0; s < 8; ++s) {
    if (textures_[s] == texture) {
      textures_[s] = nullptr;
      textureObjects_[s] = nullptr;
      keyValid_ = false;
      textureDirty_ |= 1u << s;
    }
  }
  // The texture's own surfaces may be the render target or depth buffer, so they are forgotten
  // too.
  for (auto& s : texture->surfaces) Forget(s.get());
}

void Device::Forget(BufferCore* buffer) {
  // Matched by the address of the buffer's core, so either wrapper type is found.
  if (stream_ && &stream_->core == buffer) stream_ = nullptr;
  if (indices_ && &indices_->core == buffer) indices_ = nullptr;
}

void Device::Forget(Surface* surface) {
  if (renderTarget_ == surface) {
    // A forgotten render target falls back to the swap chain's Front surface, or to null when
    // there is no chain.
    renderTarget_ = swap_ ? swap_->Front() : nullptr;
    dirty_ |= kDirtyTarget;
  }
  if (depthStencil_ == surface) {
    // A forgotten depth buffer falls back to the automatic one, which is null when none was made.
    depthStencil_ = autoDepth_.get();
    dirty_ |= kDirtyTarget;
  }
}

void Device::ForgetGLTexture(GLuint texture) {
  // `i` does not advance after an erase, because the next entry has moved into slot i.
  for (size_t i = 0; i < framebuffers_.size();) {
    if (framebuffers_[i].colorTexture == texture) {
      glDeleteFramebuffers(1, &framebuffers_[i].framebuffer);
      framebuffers_.erase(framebuffers_.begin() + static_cast<long>(i));
      // The deleted framebuffer may have been the bound one, so the cached binding is dropped and
      // BindTarget must run again.
      boundFramebuffer_ = 0xFFFFFFFF;
      dirty_ |= kDirtyTarget;
    } else {
      ++i;
    }
  }
  // Cached texture bindings with this name are dropped too, so a recycled GL name is bound again.
  for (GLuint& t : boundTextures_)
    if (t == texture) t = 0xFFFFFFFF;
}

void Device::ForgetGLRenderbuffer(GLuint renderbuffer) {
  // Same sweep as ForgetGLTexture, matching the name as either the depth or the colour
  // renderbuffer.
  for (size_t i = 0; i < framebuffers_.size();) {
    if (framebuffers_[i].depthRenderbuffer == renderbuffer || framebuffers_[i].colorRenderbuffer == renderbuffer) {
      glDeleteFramebuffers(1, &framebuffers_[i].framebuffer);
      framebuffers_.erase(framebuffers_.begin() + static_cast<long>(i));
      boundFramebuffer_ = 0xFFFFFFFF;
      dirty_ |= kDirtyTarget;
    } else {
      ++i;
    }
  }
}

void Device::ForgetVertexArray(GLuint vao) {
  if (boundVao_ == vao) boundVao_ = 0xFFFFFFFF;
}

GLuint Device::FramebufferFor(Surface* color, Surface* depth) {
  // The cache key is the colour texture, target and level plus the depth renderbuffer. A depth
  // surface without a renderbuffer attaches no depth.
  GLuint colorTexture = color ? color->glTexture : 0;
  GLenum colorTarget = color ? color->glTarget : 0;
  GLint colorLevel = color ? color->glLevel : 0;
  GLuint depthRb = depth ? depth->glRenderbuffer : 0;
  for (const FramebufferEntry& f : framebuffers_)
    if (f.colorTexture == colorTexture && f.colorTarget == colorTarget && f.colorLevel == colorLevel &&
        f.depthRenderbuffer == depthRb)
      return f.framebuffer;
  // No colour texture means no framebuffer object; 0 selects GL's default framebuffer.
  if (colorTexture == 0) return 0;
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  // Making the object binds it, so the cached binding is wrong afterwards and the target is marked
  // for BindTarget to rebind.
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  boundFramebuffer_ = 0xFFFFFFFF;
  dirty_ |= kDirtyTarget;
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, colorTarget, colorTexture, colorLevel);
  if (depthRb) {
    const FormatInfo* info = FindFormat(depth->format);
    // Formats with stencil attach at the combined depth-stencil point; the others attach at depth
    // only.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, info->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, depthRb);
  }
  // An incomplete framebuffer is deleted and nothing is cached, so the next request for the same
  // pair tries again.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &fbo);
    return 0;
  }
  framebuffers_.push_back({colorTexture, colorTarget, colorLevel, 0, depthRb, fbo});
  return fbo;
}

// ---------------------------------------------------------------------------------------------
// Device queries

HRESULT Device::TestCooperativeLevel() {
  if (trace.on) trace.Add("TestCooperativeLevel()");
  // Three answers: not lost, lost and waiting for Reset, or lost with Reset not yet allowed.
  if (!lost) return D3D_OK;
  return resetAllowed ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
}

// A fixed figure: 256 << 20 is 268435456 bytes.
UINT Device::GetAvailableTextureMem() { return 256u << 20; }

// Every managed resource leaves video memory, whatever the count asked for: the next draw that
// uses one takes it again from its own copy.
HRESULT Device::ResourceManagerDiscardBytes(DWORD bytes) {
  // `bytes` is used only in the trace line.
  if (trace.on) trace.Add("ResourceManagerDiscardBytes(%u)", bytes);
  for (Object* object : objects_) object->Evict();
  return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D8** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = d3d_;
  // The caller gets its own reference and must release it.
  d3d_->AddRef();
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = caps;
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
  if (mode == nullptr) return D3DERR_INVALIDCALL;
  *mode = pp_.Windowed ? AdapterAt(adapter_)->desktop : FullScreenMode();
  return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = {adapter_, type_, focus_, behavior_};
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out) {
  if (trace.on) trace.Add("GetBackBuffer(%u,%u)", index, type);
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!swap_) return D3DERR_INVALIDCALL;
  return swap_->GetBackBuffer(index, type, out);
}

// ---------------------------------------------------------------------------------------------
// Creation

HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pp, IDirect3DSwapChain8** out) {
  if (trace.on) trace.Add("CreateAdditionalSwapChain(%ux%u,%u)", pp ? pp->BackBufferWidth : 0, pp ? pp->BackBufferHeight : 0, pp ? static_cast<unsigned>(pp->BackBufferFormat) : 0u);
  // The pointers are checked after the trace line, which guards its own reads of `pp`.
  if (out == nullptr || pp == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The presentation check runs before any injected failure is used up.
  HRESULT hr = CheckPresentation(*pp);
  if (FAILED(hr)) return hr;
  hr = TakeCreationFailure();
  if (FAILED(hr)) return hr;
  D3DPRESENT_PARAMETERS used = *pp;
  // An unknown format takes the device's back buffer format, not the desktop's.
  if (used.BackBufferFormat == D3DFMT_UNKNOWN) used.BackBufferFormat = pp_.BackBufferFormat;
  auto* swap = new SwapChain(this, used, false);
  // The chain is created on the device's window, pp_.hDeviceWindow.
  hr = swap->Create(pp_.hDeviceWindow);
  if (FAILED(hr)) {
    // Release frees the half-made chain and its reference.
    swap->Release();
    return hr;
  }
  WriteBack(swap->pp, pp);
  *out = swap;
  return D3D_OK;
}

// The common end of every creation: an injected failure, the object's own set-up, the trace.
template <typename Made, typename Interface, typename Setup>
HRESULT Device::Finish(Made* made, Setup setup, Interface** out) {
  // An injected failure skips the object's setup. Either failure path drops the creation
  // reference, so the caller never sees the object. On success that reference passes to the
  // caller.
  HRESULT hr = TakeCreationFailure();
  if (SUCCEEDED(hr)) hr = setup(made);
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  if (trace.on) trace.Add("  -> #%u", made->serial());
  *out = made;
  return D3D_OK;
}

bool Device::TakesTextureFormat(DWORD usage, D3DFORMAT format) const {
  const D3D8Adapter* adapter = AdapterAt(adapter_);
  // Render-target usage checks the adapter's render-target list; any other usage checks the
  // texture list.
  return ListHas((usage & D3DUSAGE_RENDERTARGET) ? adapter->renderTargetFormats : adapter->textureFormats, format);
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** out) {
  if (trace.on) trace.Add("CreateTexture(%u,%u,%u,0x%X,%u,%u)", width, height, levels, usage, format, pool);
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // An unlisted format fails before any object is made.
  if (!TakesTextureFormat(usage, format)) return D3DERR_INVALIDCALL;
  return Finish(new Texture(this, width, height, levels, usage, format, pool),
                [](Texture* t) { return t->core.Create(); }, out);
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture8** out) {
  if (trace.on) trace.Add("CreateCubeTexture(%u,%u,0x%X,%u,%u)", edge, levels, usage, format, pool);
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!TakesTextureFormat(usage, format)) return D3DERR_INVALIDCALL;
  return Finish(new CubeTexture(this, edge, levels, usage, format, pool),
                [](CubeTexture* t) { return t->core.Create(); }, out);
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** out) {
  if (trace.on) trace.Add("CreateVertexBuffer(%u,0x%X,0x%X,%u)", length, usage, fvf, pool);
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  return Finish(new VertexBuffer(this, length, usage, fvf, pool), [](VertexBuffer* b) { return b->core.Create(); },
                out);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** out) {
  if (trace.on) trace.Add("CreateIndexBuffer(%u,0x%X,%u,%u)", length, usage, format, pool);
  // Only 16-bit and 32-bit index formats are accepted.
  if (out == nullptr || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
  *out = nullptr;
  return Finish(new IndexBuffer(this, length, usage, format, pool), [](IndexBuffer* b) { return b->core.Create(); },
                out);
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                   BOOL lockable, IDirect3DSurface8** out) {
  if (trace.on) trace.Add("CreateRenderTarget(%u,%u,%u,%u)", width, height, format, multiSample);
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The format must be a render-target format, and the size and multisample type must be valid,
  // before anything is made.
  if (!ListHas(AdapterAt(adapter_)->renderTargetFormats, format) || width == 0 || height == 0 ||
      !OffersMultiSample(multiSample))
    return D3DERR_INVALIDCALL;
  return Finish(new Surface(this, SurfaceKind::RenderTarget, format, width, height, D3DPOOL_DEFAULT,
                            D3DUSAGE_RENDERTARGET, true),
                [multiSample, lockable](Surface* s) {
                  s->multiSample = multiSample;
                  // Any nonzero BOOL counts as lockable.
                  s->lockable = lockable != FALSE;
                  return s->CreateGL() ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
                },
                out);
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          IDirect3DSurface8** out) {
  if (trace.on) trace.Add("CreateDepthStencilSurface(%u,%u,%u,%u)", width, height, format, multiSample);
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!ListHas(AdapterAt(adapter_)->depthFormats, format) || width == 0 || height == 0 ||
      !OffersMultiSample(multiSample))
    return D3DERR_INVALIDCALL;
  return Finish(new Surface(this, SurfaceKind::DepthStencil, format, width, height, D3DPOOL_DEFAULT,
                            D3DUSAGE_DEPTHSTENCIL, true),
                [multiSample](Surface* s) {
                  s->multiSample = multiSample;
                  return s->CreateGL() ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
                },
                out);
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** out) {
  if (trace.on) trace.Add("CreateImageSurface(%u,%u,%u)", width, height, format);
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* info = FindFormat(format);
  // Both sides must be whole blocks. With a block size of 4, a width of 6 leaves 2 and is refused;
  // with a block size of 1, any nonzero size passes.
  if (info == nullptr || width == 0 || height == 0 || width % info->blockSize != 0 || height % info->blockSize != 0)
    return D3DERR_INVALIDCALL;
  // Depth formats where the adapter offers them for surfaces.
  if (info->depth && !ListHas(AdapterAt(adapter_)->depthFormats, format)) return D3DERR_INVALIDCALL;
  return Finish(new Surface(this, SurfaceKind::Image, format, width, height, D3DPOOL_SYSTEMMEM, 0, true),
                [](Surface* s) {
                  // A system-memory surface: its pixels live in a zero-filled byte vector sized by
                  // FormatBytes.
                  s->memory.assign(FormatBytes(s->format, s->width, s->height), 0);
                  return D3D_OK;
                },
                out);
}

// ---------------------------------------------------------------------------------------------
// Copies

HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count, IDirect3DSurface8* dest,
                          const POINT* destPoints) {
  if (trace.on)
    trace.Add("CopyRects(%s,%u,%s)", TraceName(source).c_str(), count, TraceName(dest).c_str());
  // Copying a surface onto itself is refused along with null surfaces.
  if (source == nullptr || dest == nullptr || source == dest) return D3DERR_INVALIDCALL;
  Surface* src = AsSurface(source);
  Surface* dst = AsSurface(dest);
  // No conversion is done, so the formats must match, and depth formats are refused.
  if (src->format != dst->format) return D3DERR_INVALIDCALL;
  const FormatInfo* info = FindFormat(src->format);
  if (info == nullptr || info->depth) return D3DERR_INVALIDCALL;
  RECT whole{0, 0, static_cast<LONG>(src->width), static_cast<LONG>(src->height)};
  // Without rectangles there is one pass over the whole source. With rectangles but no points,
  // each one lands at its own position in the destination.
  UINT n = sourceRects ? count : 1;
  for (UINT i = 0; i < n; ++i) {
    RECT r = sourceRects ? sourceRects[i] : whole;
    POINT p = destPoints ? destPoints[i] : POINT{r.left, r.top};
    if (!sourceRects && !destPoints) p = {0, 0};
    // The destination rectangle keeps the source's size and starts at the chosen point.
    RECT d{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
    UINT pitch = FormatPitch(src->format, static_cast<UINT>(r.right - r.left));
    // The bounce buffer holds pitch times rows, and FormatRows and FormatPitch cover block
    // formats.
    std::vector<BYTE> pixels(static_cast<size_t>(pitch) * FormatRows(src->format, static_cast<UINT>(r.bottom - r.top)));
    // The first failing rectangle ends the call, and rectangles already copied stay copied.
    if (!src->ReadRect(r, pixels.data(), pitch) || !dst->WriteRect(d, pixels.data(), pitch))
      return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) {
  if (trace.on) trace.Add("UpdateTexture(%s,%s)", TraceName(source).c_str(), TraceName(dest).c_str());
  TextureCore* src = CoreOf(source);
  TextureCore* dst = CoreOf(dest);
  // Only from system memory into the default pool, between textures of one shape and format.
  if (src == nullptr || dst == nullptr || src->pool != D3DPOOL_SYSTEMMEM || dst->pool != D3DPOOL_DEFAULT ||
      src->format != dst->format || src->cube != dst->cube || src->width != dst->width || src->height != dst->height)
    return D3DERR_INVALIDCALL;
  // Levels are not compared here; UpdateFrom decides what is copied.
  dst->UpdateFrom(*src);
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Targets, scenes, clearing and presentation

HRESULT Device::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
  if (trace.on) trace.Add("SetRenderTarget(%s,%s)", TraceName(renderTarget).c_str(), TraceName(depthStencil).c_str());
  // A null render target keeps the current one, so only the depth buffer changes. A null depth
  // buffer means no depth at all.
  Surface* color = renderTarget ? AsSurface(renderTarget) : renderTarget_;
  Surface* depth = depthStencil ? AsSurface(depthStencil) : nullptr;
  if (color == nullptr || color->device() != this || !(color->usage & D3DUSAGE_RENDERTARGET))
    return D3DERR_INVALIDCALL;
  if (depth && (depth->device() != this || depth->kind != SurfaceKind::DepthStencil)) return D3DERR_INVALIDCALL;
  // The depth buffer must cover the colour target. A 512x512 depth buffer against a 640x480 target
  // fails, because 512 < 640.
  if (depth && (depth->width < color->width || depth->height < color->height)) return D3DERR_INVALIDCALL;
  renderTarget_ = color;
  depthStencil_ = depth;
  // As in Direct3D, the viewport resets to cover the new target, and the viewport and point
  // versions move on.
  viewport_ = {0, 0, color->width, color->height, 0.0f, 1.0f};
  dirty_ |= kDirtyTarget | kDirtyViewport;
  ++versions_[kBlockViewport];
  ++versions_[kBlockPoint];
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (renderTarget_ == nullptr) return D3DERR_INVALIDCALL;
  *out = renderTarget_;
  // The caller receives its own reference and must release it.
  renderTarget_->AddRef();
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = depthStencil_;
  if (depthStencil_ == nullptr) return D3DERR_NOTFOUND;
  depthStencil_->AddRef();
  return D3D_OK;
}

HRESULT Device::BeginScene() {
  if (trace.on) trace.Add("BeginScene()");
  // Scenes do not nest: a second BeginScene fails.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  // The window's 2D presentation may have used the context since our last frame.
  InvalidateGLState();
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (trace.on) trace.Add("EndScene()");
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  // The samplers and vertex array are unbound so other users of the context are not affected. This
  // is skipped if the context cannot be made current.
  if (MakeCurrent()) YieldGLState();
  return D3D_OK;
}

void Device::BindTarget() {
  // Runs only when the target is marked dirty, so callers may call it before every clear or draw.
  if (!(dirty_ & kDirtyTarget)) return;
  // A back buffer in the window draws with the window's own depth and stencil buffers.
  const bool window = renderTarget_->inWindow;
  // A texture target gets the cached framebuffer for its colour and depth pair.
  GLuint fbo = window ? 0 : FramebufferFor(renderTarget_, depthStencil_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  boundFramebuffer_ = fbo;
  // Drawing into the window's back buffer clears the flag CopyWindowRows reads to choose the front
  // buffer.
  if (window) frontHoldsFrame_ = false;
  // Moving between window and texture flips the row order, so the raster and viewport state must
  // be set again.
  if (window != windowTarget_) {
    windowTarget_ = window;
    dirty_ |= kDirtyRaster | kDirtyViewport;
    ++versions_[kBlockViewport];
  }
  // A new target may bring or drop the depth buffer the program's depth line is for.
  dirty_ |= kDirtyDepth | kDirtyStencil | kDirtyProgram;
  // Kept for Clear's scissor flip.
  targetWidth_ = renderTarget_->width;
  targetHeight_ = renderTarget_->height;
  dirty_ &= ~kDirtyTarget;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  if (trace.on) trace.Add("Clear(%u,%s,0x%X,0x%08X,%g,%u)", count, rects ? "rects" : "0", flags, color, z, stencil);
  // These checks run even while lost, so a bad call is still refused.
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depthStencil_ == nullptr) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !FindFormat(depthStencil_->format)->stencil) return D3DERR_INVALIDCALL;
  // A lost device accepts the clear and draws nothing.
  if (lost) return D3D_OK;
  if (!MakeCurrent() || renderTarget_ == nullptr) return D3DERR_INVALIDCALL;
  // Outside a scene, something else may have used the context since the last call.
  if (!inScene_) InvalidateGLState();
  BindTarget();
  GLbitfield bits = 0;
  if (flags & D3DCLEAR_TARGET) {
    bits |= GL_COLOR_BUFFER_BIT;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // D3DCOLOR is ARGB. For example, 0x80FF0000 gives r 1, g 0, b 0 and a 128/255, about 0.502.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 ((color >> 24) & 0xFF) / 255.0f);
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    bits |= GL_DEPTH_BUFFER_BIT;
    glDepthMask(GL_TRUE);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
  }
  if (flags & D3DCLEAR_STENCIL) {
    bits |= GL_STENCIL_BUFFER_BIT;
    glStencilMask(0xFF);
    // Only the low 8 bits of the stencil value are used.
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
  }
  glEnable(GL_SCISSOR_TEST);
  LONG vx1 = static_cast<LONG>(viewport_.X), vy1 = static_cast<LONG>(viewport_.Y);
  LONG vx2 = vx1 + static_cast<LONG>(viewport_.Width), vy2 = vy1 + static_cast<LONG>(viewport_.Height);
  UINT n = rects ? count : 1;
  for (UINT i = 0; i < n; ++i) {
    // Each rectangle is cut to the viewport, and one with no area is skipped.
    LONG x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
    if (rects) {
      x1 = std::max(x1, rects[i].x1);
      y1 = std::max(y1, rects[i].y1);
      x2 = std::min(x2, rects[i].x2);
      y2 = std::min(y2, rects[i].y2);
    }
    if (x2 <= x1 || y2 <= y1) continue;
    // A texture target's rows are Direct3D's (row 0 the top); the window's run from the bottom.
    glScissor(x1, windowTarget_ ? static_cast<LONG>(targetHeight_) - y2 : y1, x2 - x1, y2 - y1);
    glClear(bits);
  }
  // The scissor and the masks were changed here, so the states that own them are marked to be set
  // again.
  dirty_ |= kDirtyBlend | kDirtyDepth | kDirtyStencil | kDirtyViewport;
  return D3D_OK;
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) {
  if (trace.on) trace.Add("Present()");
  // A lost device presents nothing and reports the loss.
  if (lost) return D3DERR_DEVICELOST;
  if (!swap_) return D3DERR_INVALIDCALL;
  return swap_->Present(source, dest, destWindow, dirty);
}

// Blits between the window's rows (bottom first) and the texture's (top first) flip `r`.
bool Device::CopyWindowRows(Surface* back, const RECT& r, RowsTo to) {
  // Fails when the surface has no complete framebuffer.
  const GLuint fbo = FramebufferFor(back, nullptr);
  if (fbo == 0) return false;
  const bool toWindow = to == RowsTo::kWindow;
  // After a swap the shown picture is in the front buffer; the back one holds nothing defined.
  const bool fromFront = !toWindow && doubleBuffered_ && frontHoldsFrame_;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, toWindow ? fbo : 0);
  if (fromFront) glReadBuffer(GL_FRONT);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toWindow ? 0 : fbo);
  // The scissor test would limit the blit, so it is turned off.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const GLint h = static_cast<GLint>(back->height), left = static_cast<GLint>(r.left),
              top = static_cast<GLint>(r.top), right = static_cast<GLint>(r.right),
              bottom = static_cast<GLint>(r.bottom);
  const GLint texture[4] = {left, top, right, bottom};
  // Window rows count from the bottom. With h 480, texture rows 0..100 become 480..380, and the
  // reversed y range makes the blit flip the image.
  const GLint window[4] = {left, h - top, right, h - bottom};
  const GLint* from = toWindow ? texture : window;
  const GLint* into = toWindow ? window : texture;
  glBlitFramebuffer(from[0], from[1], from[2], from[3], into[0], into[1], into[2], into[3], GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  if (fromFront) {
    // The read buffer is set back to GL_BACK, so later reads from the window go to the back buffer
    // again.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
  }
  if (toWindow) frontHoldsFrame_ = false;
  // Both read and draw bindings were changed behind the cache.
  InvalidateGLState();
  return true;
}

void Device::FramePresented(bool swapped) {
  // presentCopies is 1 when the frame was copied rather than swapped. The totals become lastFrame
  // and the counters restart from zero.
  counts_.presentCopies = swapped ? 0 : 1;
  lastFrame = counts_;
  counts_ = {};
  // After a real swap, the shown picture is in the front buffer.
  frontHoldsFrame_ = swapped;
}

bool Device::ReadTarget(UINT* width, UINT* height, std::vector<DWORD>* pixels) {
  Surface* target = renderTarget_;
  if (target == nullptr || pixels == nullptr) return false;
  // Reads the whole render target once, then converts each pixel to ARGB.
  RECT r{0, 0, static_cast<LONG>(target->width), static_cast<LONG>(target->height)};
  UINT pitch = FormatPitch(target->format, target->width);
  std::vector<BYTE> raw(static_cast<size_t>(pitch) * target->height);
  if (!target->ReadRect(r, raw.data(), pitch)) return false;
  const FormatInfo* info = FindFormat(target->format);
  pixels->resize(static_cast<size_t>(target->width) * target->height);
  for (UINT y = 0; y < target->height; ++y)
    for (UINT x = 0; x < target->width; ++x)
      (*pixels)[static_cast<size_t>(y) * target->width + x] =
          PixelToARGB(target->format, raw.data() + static_cast<size_t>(y) * pitch + x * info->blockBytes);
  // Width and height are optional outputs; the pixels are not.
  if (width) *width = target->width;
  if (height) *height = target->height;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Loss and Reset

bool Device::HoldsDefaultPool() const {
  // Any counted object in the default pool, or any back buffer or automatic depth buffer that
  // still has references held, blocks Reset.
  for (const Object* object : objects_)
    if (object->InDefaultPool()) return true;
  if (swap_)
    for (const auto& back : swap_->backBuffers)
      if (back->HeldReferences()) return true;
  return autoDepth_ && autoDepth_->HeldReferences();
}

// After a failed Reset the device waits for one that succeeds.
void Device::NeedReset() {
  // TestCooperativeLevel now reports D3DERR_DEVICENOTRESET.
  lost = true;
  resetAllowed = true;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pp) {
  if (trace.on)
    trace.Add("Reset(%ux%u,%u)", pp ? pp->BackBufferWidth : 0, pp ? pp->BackBufferHeight : 0,
              pp ? static_cast<unsigned>(pp->BackBufferFormat) : 0u);
  if (pp == nullptr) return D3DERR_INVALIDCALL;
  // A device lost with no Reset allowed refuses Reset without changing anything.
  if (lost && !resetAllowed) return D3DERR_DEVICELOST;
  if (!MakeCurrent()) return D3DERR_INVALIDCALL;
  HRESULT hr = CheckPresentation(*pp);
  // Bad parameters leave the device lost and needing a Reset, even if it was not lost before.
  if (FAILED(hr)) {
    NeedReset();
    return hr;
  }
  // Reset frees the default pool and the device's own surfaces: not while the application holds
  // any of them. Managed and system-memory objects stay as they are.
  if (HoldsDefaultPool()) {
    NeedReset();
    return D3DERR_DEVICELOST;
  }
  // The targets are dropped before the surfaces they point at are freed.
  renderTarget_ = nullptr;
  depthStencil_ = nullptr;
  swap_.reset();
  autoDepth_.reset();
  D3DPRESENT_PARAMETERS used = *pp;
  // Reset without a window keeps the device's window.
  if (used.hDeviceWindow == nullptr) used.hDeviceWindow = pp_.hDeviceWindow;
  // The previous parameters are kept to rebuild with if the new ones fail.
  D3DPRESENT_PARAMETERS old = pp_;
  hr = CreateImplicit(&used);
  if (SUCCEEDED(hr)) hr = ApplyPresentation();
  if (FAILED(hr)) {
    NeedReset();
    // Keep a usable target so later calls do not meet a null one.
    if (FAILED(CreateImplicit(&old))) return hr;
    ApplyPresentation();
    SetDefaultState();
    return hr;
  }
  WriteBack(used, pp);
  // Only a full success clears the loss and ends any open scene.
  lost = false;
  resetAllowed = false;
  inScene_ = false;
  SetDefaultState();
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Palettes

HRESULT Device::SetPaletteEntries(UINT number, const PALETTEENTRY* entries) {
  if (trace.on) trace.Add("SetPaletteEntries(%u)", number);
  // Palette numbers run 0..0xFFFF, and 256 entries are always read from `entries`.
  if (entries == nullptr || number > 0xFFFF) return D3DERR_INVALIDCALL;
  palettes_[number].assign(entries, entries + 256);
  // The clock rises on every write, so a texture can tell a changed palette by its version.
  paletteVersions_[number] = ++paletteClock_;
  // Every stage is marked, because any texture may use the current palette.
  if (number == currentPalette_) textureDirty_ = 0xFF;
  return D3D_OK;
}

HRESULT Device::GetPaletteEntries(UINT number, PALETTEENTRY* entries) {
  auto it = palettes_.find(number);
  // A palette that was never set is refused.
  if (entries == nullptr || it == palettes_.end()) return D3DERR_INVALIDCALL;
  std::copy(it->second.begin(), it->second.end(), entries);
  return D3D_OK;
}

HRESULT Device::SetCurrentTexturePalette(UINT number) {
  if (trace.on) trace.Add("SetCurrentTexturePalette(%u)", number);
  if (number > 0xFFFF) return D3DERR_INVALIDCALL;
  // Setting the same number again marks nothing.
  if (number != currentPalette_) {
    currentPalette_ = number;
    textureDirty_ = 0xFF;
  }
  return D3D_OK;
}

HRESULT Device::GetCurrentTexturePalette(UINT* number) {
  if (number == nullptr) return D3DERR_INVALIDCALL;
  *number = currentPalette_;
  return D3D_OK;
}

const PALETTEENTRY* Device::CurrentPalette(UINT* number, uint64_t* version) {
  static const PALETTEENTRY kBlack[256] = {};
  *number = currentPalette_;
  auto it = palettes_.find(currentPalette_);
  // A palette that was never set reads as 256 zeroed entries, with version 0.
  if (it == palettes_.end()) {
    *version = 0;
    return kBlack;
  }
  *version = paletteVersions_[currentPalette_];
  return it->second.data();
}

// ---------------------------------------------------------------------------------------------
// Shaders: only flexible vertex formats and the fixed function are offered.

HRESULT Device::CreateVertexShader(const DWORD*, const DWORD*, DWORD* handle, DWORD) {
  if (trace.on) trace.Add("CreateVertexShader()");
  // Shader creation always fails and hands back handle 0.
  if (handle) *handle = 0;
  return D3DERR_INVALIDCALL;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
  if (handle == nullptr) return D3DERR_INVALIDCALL;
  *handle = fvf_;
  return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD) { return D3DERR_INVALIDCALL; }
// Constants are accepted and ignored.
HRESULT Device::SetVertexShaderConstant(DWORD, const void*, DWORD) { return D3D_OK; }

HRESULT Device::CreatePixelShader(const DWORD*, DWORD* handle) {
  if (trace.on) trace.Add("CreatePixelShader()");
  if (handle) *handle = 0;
  return D3DERR_INVALIDCALL;
}

HRESULT Device::SetPixelShader(DWORD handle) {
  if (trace.on) trace.Add("SetPixelShader(%u)", handle);
  // Only handle 0, the fixed function, is accepted.
  if (handle != 0) return D3DERR_INVALIDCALL;
  pixelShader_ = 0;
  return D3D_OK;
}

HRESULT Device::GetPixelShader(DWORD* handle) {
  if (handle == nullptr) return D3DERR_INVALIDCALL;
  *handle = pixelShader_;
  return D3D_OK;
}

HRESULT Device::DeletePixelShader(DWORD) { return D3DERR_INVALIDCALL; }
HRESULT Device::SetPixelShaderConstant(DWORD, const void*, DWORD) { return D3D_OK; }

// The stages in place (up to the first disabled one) against the caps: every operation
// offered, no more stages than blend, no more textures bound than sampled at once.
HRESULT Device::ValidateDevice(DWORD* passes) {
  if (trace.on) trace.Add("ValidateDevice()");
  if (passes == nullptr) return D3DERR_INVALIDCALL;
  *passes = 0;
  auto offered = [&](DWORD op) {
    // An operation counts as offered only when it lies in D3DTOP_DISABLE..D3DTOP_LERP and its caps
    // bit is set.
    return op >= D3DTOP_DISABLE && op <= D3DTOP_LERP && (caps.TextureOpCaps & D3DTEXOPCAPS(op)) != 0;
  };
  const DWORD stages = std::min<DWORD>(caps.MaxTextureBlendStages, D3D8_TEXTURE_STAGES);
  DWORD textures = 0;
  // The walk stops at the first stage whose colour operation is disabled; later stages are not
  // checked.
  for (DWORD s = 0; s < 8 && tss_[s][D3DTSS_COLOROP] != D3DTOP_DISABLE; ++s) {
    // With MaxTextureBlendStages of 2, an enabled stage 2 fails here.
    if (s >= stages) return D3DERR_TOOMANYOPERATIONS;
    if (!offered(tss_[s][D3DTSS_COLOROP])) return D3DERR_UNSUPPORTEDCOLOROPERATION;
    if (tss_[s][D3DTSS_ALPHAOP] != D3DTOP_DISABLE && !offered(tss_[s][D3DTSS_ALPHAOP]))
      return D3DERR_UNSUPPORTEDALPHAOPERATION;
    // Only stages with a texture object bound count toward the simultaneous-texture limit.
    if (textureObjects_[s]) ++textures;
  }
  if (textures > caps.MaxSimultaneousTextures) return D3DERR_TOOMANYOPERATIONS;
  *passes = 1;
  return D3D_OK;
}

}  // namespace d3d8gl

// ---------------------------------------------------------------------------------------------
// Test seams

void D3D8StartTrace(IDirect3DDevice8* device) {
  d3d8gl::Device* d = d3d8gl::AsDevice(device);
  // Tracing turns on and drops any earlier lines.
  d->trace.on = true;
  d->trace.lines.clear();
}

std::vector<std::string> D3D8TakeTrace(IDirect3DDevice8* device) {
  d3d8gl::Device* d = d3d8gl::AsDevice(device);
  std::vector<std::string> lines;
  // Takes the lines and leaves the list empty. Tracing stays on.
  lines.swap(d->trace.lines);
  return lines;
}

void D3D8LoseDevice(IDirect3DDevice8* device) {
  d3d8gl::Device* d = d3d8gl::AsDevice(device);
  // A loss with no Reset allowed: TestCooperativeLevel reports D3DERR_DEVICELOST, and Reset is
  // refused.
  d->lost = true;
  d->resetAllowed = false;
}

void D3D8AllowReset(IDirect3DDevice8* device) {
  d3d8gl::Device* d = d3d8gl::AsDevice(device);
  // Has effect only on a lost device.
  if (d->lost) d->resetAllowed = true;
}

void D3D8FailCreations(IDirect3DDevice8* device, HRESULT result, int count) {
  d3d8gl::Device* d = d3d8gl::AsDevice(device);
  d->failResult = result;
  // The next `count` creations fail with `result`; see TakeCreationFailure.
  d->failCount = count;
}

void D3D8FailBufferLocks(IDirect3DDevice8* device, HRESULT result, int count) {
  d3d8gl::Device* d = d3d8gl::AsDevice(device);
  d->lockFailResult = result;
  // The next `count` buffer locks fail with `result`; see TakeBufferLockFailure.
  d->lockFailCount = count;
}

bool D3D8ReadRenderTarget(IDirect3DDevice8* device, UINT* width, UINT* height, std::vector<DWORD>* pixels) {
  return d3d8gl::AsDevice(device)->ReadTarget(width, height, pixels);
}

UINT d3d8gl::Device::TakeGLError() {
  // Returns GL_NO_ERROR, which is 0, when the context cannot be made current.
  if (!MakeCurrent()) return 0;
  const GLenum first = glGetError();
  // A lost context answers the same error for ever: a bounded drain.
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
  }
  // Only the first error is returned; the drain clears the rest.
  return first;
}

D3D8FrameCounts D3D8LastFrameCounts(IDirect3DDevice8* device) { return d3d8gl::AsDevice(device)->lastFrame; }

std::string D3D8LastFragmentProgram(IDirect3DDevice8* device) {
  return d3d8gl::AsDevice(device)->LastFragmentSource();
}

void D3D8KeepBackBufferOffscreen(IDirect3DDevice8* device, bool offscreen) {
  d3d8gl::Device* d = d3d8gl::AsDevice(device);
  // Stores the choice, then ChooseTargets acts on it.
  d->keepOffscreen = offscreen;
  d->ChooseTargets();
}

UINT D3D8TakeGLError(IDirect3DDevice8* device) { return d3d8gl::AsDevice(device)->TakeGLError(); }

UINT D3D8LiveObjects(IDirect3DDevice8* device) { return d3d8gl::AsDevice(device)->LiveObjects(); }

// The count spans the whole process, not this device.
UINT D3D8LeakReports() { return d3d8gl::g_leakReports; }
