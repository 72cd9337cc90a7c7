// Textures, surfaces, vertex and index buffers and swap chains. Lockable resources keep a
// processor copy in their Direct3D layout; what was written reaches GL at unlock (default pool),
// before the next draw (managed pool, its dirty regions) or through UpdateTexture (system memory).
#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/d3d8/device.h"
#include "platform/sdl_bridge.h"

namespace d3d8gl {

namespace {

// Starts at 1, so 0 never names a buffer.
uint64_t NextBufferId() {
  static uint64_t id = 0;
  return ++id;
}

// Binds a texture on the unit kept for uploads, so that the stage bindings stay as they are.
constexpr GLenum kUploadUnit = GL_TEXTURE7;

// Past this many dirty regions a face keeps their bounding rectangle instead.
constexpr size_t kMaxDirtyRegions = 8;

// Inside a width x height image; an empty rectangle (left equal to right) is inside.
bool RectInside(const RECT& r, UINT width, UINT height) {
  // Right and bottom are exclusive, so they may equal width and height. The casts come only after
  // left <= right and left >= 0 have been checked, so the values cast are never negative.
  return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
         static_cast<UINT>(r.right) <= width && static_cast<UINT>(r.bottom) <= height;
}

// Inverted rectangles count as empty, as well as zero-width or zero-height ones.
bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool RectContains(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// Widened to whole blocks of `block` pixels, kept inside width x height.
RECT BlockAligned(RECT r, UINT block, UINT width, UINT height) {
  // Example with block 4 on a 16x16 level: {5,1,7,3} becomes {4,0,8,4}. Right and bottom are
  // clamped, so a level smaller than one block, such as 2x2, is not widened beyond its own size.
  if (block <= 1) return r;
  const LONG b = static_cast<LONG>(block);
  r.left -= r.left % b;
  r.top -= r.top % b;
  r.right = std::min<LONG>((r.right + b - 1) / b * b, static_cast<LONG>(width));
  r.bottom = std::min<LONG>((r.bottom + b - 1) / b * b, static_cast<LONG>(height));
  return r;
}

// Every edge on a block boundary or on the image's own edge.
bool OnBlocks(const RECT& r, UINT block, UINT width, UINT height) {
  // Example: on a 6x6 DXT level, right = 6 is accepted because it is the image edge, while right =
  // 5 is refused.
  const LONG b = static_cast<LONG>(block);
  auto onX = [&](LONG x) { return x % b == 0 || x == static_cast<LONG>(width); };
  auto onY = [&](LONG y) { return y % b == 0 || y == static_cast<LONG>(height); };
  return onX(r.left) && onX(r.right) && onY(r.top) && onY(r.bottom);
}

// Where a rectangle's bytes lie in an image with rows of `pitch` bytes: its first byte, its rows
// (block rows) and the bytes of each.
struct Span {
  // Byte offset from the start of the image to the block holding the rectangle's top-left pixel.
  size_t offset;
  UINT rows, bytes;
};

// Left and top are divided down, so a rectangle that starts inside a block starts at that block.
// Example: A8R8G8B8 with pitch 256 and top-left (3,2) gives 2 * 256 + 3 * 4 = 524. An empty
// rectangle gives 0 rows and 0 bytes, so CopySpan copies nothing.
Span SpanOf(const FormatInfo* info, const RECT& r, UINT pitch) {
  const UINT block = info->blockSize;
  Span s;
  s.offset = static_cast<size_t>(r.top / block) * pitch + static_cast<size_t>(r.left / block) * info->blockBytes;
  s.rows = RectEmpty(r) ? 0 : (static_cast<UINT>(r.bottom - r.top) + block - 1) / block;
  s.bytes = RectEmpty(r) ? 0 : (static_cast<UINT>(r.right - r.left) + block - 1) / block * info->blockBytes;
  return s;
}

// src and dst already point at the rectangle's first byte, not at the start of their images; each
// pitch steps one row of blocks.
void CopySpan(const Span& span, const BYTE* src, UINT srcPitch, BYTE* dst, UINT dstPitch) {
  for (UINT y = 0; y < span.rows; ++y)
    std::memcpy(dst + static_cast<size_t>(y) * dstPitch, src + static_cast<size_t>(y) * srcPitch, span.bytes);
}

// GL numbers the six cube faces consecutively in the same +X, -X, +Y, -Y, +Z, -Z order as
// D3DCUBEMAP_FACES, so face 0..5 can be added to POSITIVE_X.
GLenum FaceTarget(bool cube, UINT face) {
  return cube ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
}

}  // namespace

// Follows the COM rules: *object is cleared on every failure, a null out pointer gives E_POINTER,
// and a reference is added only on success.
HRESULT AnswerInterface(IUnknown* self, bool implements, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!implements) return E_NOINTERFACE;
  self->AddRef();
  *object = self;
  return S_OK;
}

// The pointer parameter only selects the overload. Each overload accepts its own IID and those of
// the interfaces it derives from.
bool Implements(const IDirect3DTexture8*, REFIID riid) {
  return riid == IID_IDirect3DTexture8 || riid == IID_IDirect3DBaseTexture8 || riid == IID_IDirect3DResource8;
}
bool Implements(const IDirect3DCubeTexture8*, REFIID riid) {
  return riid == IID_IDirect3DCubeTexture8 || riid == IID_IDirect3DBaseTexture8 || riid == IID_IDirect3DResource8;
}
bool Implements(const IDirect3DVertexBuffer8*, REFIID riid) {
  return riid == IID_IDirect3DVertexBuffer8 || riid == IID_IDirect3DResource8;
}
bool Implements(const IDirect3DIndexBuffer8*, REFIID riid) {
  return riid == IID_IDirect3DIndexBuffer8 || riid == IID_IDirect3DResource8;
}

// ---------------------------------------------------------------------------------------------
Object::Object(Device* device, bool counted) : device_(device), counted_(counted) {
  // The same counted_ value goes to both Register and Unregister, so the device's registration and
  // unregistration of this object match.
  serial_ = device_->NextSerial();
  device_->Register(this, counted_);
}

Object::~Object() { device_->Unregister(this, counted_); }

// Returns the count after the decrement. When that is 0 the object is already deleted, so the
// caller must not touch it again.
ULONG Object::ReleaseObject() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------------------------------------
Surface::Surface(Device* device, SurfaceKind kind, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool,
                 DWORD usage, bool counted)
    : Object(device, counted), kind(kind), format(format), width(width), height(height), pool(pool), usage(usage) {}

// The device forgets the surface before its GL names are deleted.
Surface::~Surface() {
  device_->Forget(this);
  DropGL();
}

// An implicit surface never deletes itself on release. Its count starts at zero so that only
// references handed out to the application are counted. owner is null for the implicit chain's
// back buffers.
void Surface::MakeImplicit(SwapChain* owner) {
  implicit = true;
  refs_ = 0;
  chain = owner;
}

HRESULT Surface::QueryInterface(REFIID riid, void** object) {
  return AnswerInterface(this, riid == IID_IDirect3DSurface8, object);
}

// A texture level has no count of its own: references go to its texture, so holding any level
// keeps the whole texture alive. An implicit surface takes a hold on the device with its first
// reference.
ULONG Surface::AddRef() {
  if (container) return container->self->AddRef();
  if (implicit && refs_ == 0) device_->HoldFromObject();
  return AddRefObject();
}

// Releases on a level go to its container as well. Plain surfaces follow the ordinary count;
// implicit ones only give back the device hold.
ULONG Surface::Release() {
  if (container) return container->self->Release();
  if (!implicit) return ReleaseObject();
  if (refs_ == 0) return 0;  // more releases than references: nothing to give back
  const ULONG left = --refs_;
  if (left == 0) {
    // The device may go with its last hold, and this surface with it. An additional chain holds
    // the device while it lives, so its back buffer drops its hold first and then lets the
    // chain go.
    SwapChain* owner = chain;
    device_->DropObjectHold();
    if (owner) owner->BackBufferLetGo();
  }
  return left;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** out) { return HandOutDevice(device_, out); }

// A texture level's container is its texture; every other surface's is the device. Asked for
// IUnknown, the container answers itself.
HRESULT Surface::GetContainer(REFIID riid, void** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  IUnknown* whole = container ? static_cast<IUnknown*>(container->self) : static_cast<IUnknown*>(device_);
  if (riid == IID_IUnknown) return AnswerInterface(whole, true, out);
  // Asking for any other interface goes through the container's own QueryInterface, so asking a
  // level for IDirect3DTexture8 returns its texture with a reference added.
  return whole->QueryInterface(riid, out);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  desc->Format = format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage;
  desc->Pool = pool;
  // Size is worked out from format and dimensions, so it is 0 for a format FindFormat does not
  // know.
  desc->Size = FormatBytes(format, width, height);
  desc->MultiSampleType = multiSample;
  desc->Width = width;
  desc->Height = height;
  return D3D_OK;
}

// Depth-stencil surfaces become renderbuffers; every other kind becomes a one-level 2D texture,
// bound on the upload unit. An error left pending in GL from before also makes this return false.
bool Surface::CreateGL() {
  const FormatInfo* info = FindFormat(format);
  if (info == nullptr || !device_->MakeCurrent()) return false;
  if (kind == SurfaceKind::DepthStencil) {
    glGenRenderbuffers(1, &glRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, glRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, info->internalFormat, static_cast<GLsizei>(width),
                          static_cast<GLsizei>(height));
    return glGetError() == GL_NO_ERROR;
  }
  glGenTextures(1, &glTexture);
  glActiveTexture(kUploadUnit);
  glBindTexture(GL_TEXTURE_2D, glTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info->internalFormat), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, info->uploadFormat, info->uploadType, nullptr);
  // With one level and no mipmap filtering, the texture is complete without any further levels.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return glGetError() == GL_NO_ERROR;
}

// The device is told about each name before it is deleted. Handles are zeroed even when no context
// could be made current.
void Surface::DropGL() {
  if (container) return;  // the container owns the GL texture
  if ((glTexture || glRenderbuffer) && device_->MakeCurrent()) {
    if (glTexture) {
      device_->ForgetGLTexture(glTexture);
      glDeleteTextures(1, &glTexture);
    }
    if (glRenderbuffer) {
      device_->ForgetGLRenderbuffer(glRenderbuffer);
      glDeleteRenderbuffers(1, &glRenderbuffer);
    }
  }
  glTexture = 0;
  glRenderbuffer = 0;
}

// True where no processor copy exists: render-target texture levels (Create gives them no memory),
// render targets and back buffers.
bool Surface::InGLOnly() const {
  if (kind == SurfaceKind::TextureLevel) return container->memory.empty();
  return kind == SurfaceKind::RenderTarget || kind == SurfaceKind::BackBuffer;
}

// Texture levels defer to their texture's lock bookkeeping. Image surfaces hand out their own
// memory. Other kinds read the current GL contents into a staging buffer the size of the whole
// surface, so Pitch is the full surface pitch and pBits points at the rectangle's first byte
// inside it.
HRESULT Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
  if (device_->trace.on)
    device_->trace.Add("Surface::LockRect(%s,%s,0x%X)", TraceName(this).c_str(), rect ? "rect" : "0", flags);
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = {0, nullptr};
  if (kind == SurfaceKind::TextureLevel) return container->Lock(face, level, out, rect, flags);
  // One lock at a time. Depth-stencil surfaces are never lockable, and back buffers are lockable
  // only with D3DPRESENTFLAG_LOCKABLE_BACKBUFFER.
  if (locked || kind == SurfaceKind::DepthStencil || !lockable) return D3DERR_INVALIDCALL;
  RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
  if (!RectInside(r, width, height)) return D3DERR_INVALIDCALL;
  const FormatInfo* info = FindFormat(format);
  UINT pitch = FormatPitch(format, width);
  Span span = SpanOf(info, r, pitch);
  if (kind != SurfaceKind::Image) {
    // A render target is read into a staging copy, and written back on unlock.
    memory.assign(static_cast<size_t>(pitch) * FormatRows(format, height), 0);
    if (!ReadRect(r, memory.data() + span.offset, pitch)) return D3DERR_INVALIDCALL;
  }
  out->Pitch = static_cast<INT>(pitch);
  out->pBits = memory.data() + span.offset;
  locked = true;
  // Read-only locks are not written back on unlock.
  lockReadOnly = (flags & D3DLOCK_READONLY) != 0;
  lockRect = r;
  return D3D_OK;
}

// Unlocking a surface that is not locked fails here, unlike a texture level's unlock.
HRESULT Surface::UnlockRect() {
  if (device_->trace.on) device_->trace.Add("Surface::UnlockRect(%s)", TraceName(this).c_str());
  if (kind == SurfaceKind::TextureLevel) return container->Unlock(face, level);
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  if (kind != SurfaceKind::Image) {
    UINT pitch = FormatPitch(format, width);
    // Only the locked rectangle goes back to GL. The staging buffer is then freed, so a render
    // target holds no processor copy between locks, while an Image surface keeps its memory.
    if (!lockReadOnly) WriteRect(lockRect, memory.data() + SpanOf(FindFormat(format), lockRect, pitch).offset, pitch);
    memory.clear();
    memory.shrink_to_fit();
  }
  return D3D_OK;
}

// out points at the rectangle's first byte, with rows pitch bytes apart. Surfaces with a processor
// copy are copied from it; GL-only ones are read through a framebuffer. An empty rectangle
// succeeds without touching anything.
bool Surface::ReadRect(const RECT& r, BYTE* out, UINT pitch) {
  const FormatInfo* info = FindFormat(format);
  if (info == nullptr || !RectInside(r, width, height)) return false;
  if (RectEmpty(r)) return true;
  if (!InGLOnly()) {
    const std::vector<BYTE>& src = kind == SurfaceKind::Image ? memory : container->memory[container->Index(face, level)];
    UINT srcPitch = FormatPitch(format, width);
    Span span = SpanOf(info, r, srcPitch);
    CopySpan(span, src.data() + span.offset, srcPitch, out, pitch);
    return true;
  }
  // Depth formats, and formats that have no direct GL layout (palette, DXT), cannot be read back
  // from GL.
  if (info->depth || info->uploadFormat == 0 || !device_->MakeCurrent()) return false;
  // When the surface's frame lives in the window, its rows are copied into the surface's texture
  // first, so that the framebuffer read sees the current frame.
  if (inWindow && !device_->CopyWindowRows(this, r, Device::RowsTo::kTexture)) return false;
  GLuint fbo = device_->FramebufferFor(this, nullptr);
  if (fbo == 0) return false;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts row length in pixels: 640-wide A8R8G8B8 has a pitch of 2560, which gives 2560 / 4 =
  // 640. It is reset to 0 afterwards so that later reads assume tight rows.
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch / info->blockBytes));
  glReadPixels(r.left, r.top, r.right - r.left, r.bottom - r.top, info->uploadFormat, info->uploadType, out);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // The read framebuffer binding was changed here outside the device's own calls, so the device is
  // told to stop relying on the GL state it set last.
  device_->InvalidateGLState();
  return glGetError() == GL_NO_ERROR;
}

// The counterpart of ReadRect, with in holding the rectangle's first byte at rows pitch bytes
// apart.
bool Surface::WriteRect(const RECT& r, const BYTE* in, UINT pitch) {
  const FormatInfo* info = FindFormat(format);
  if (info == nullptr || !RectInside(r, width, height)) return false;
  if (RectEmpty(r)) return true;
  if (!InGLOnly()) {
    std::vector<BYTE>& dst = kind == SurfaceKind::Image ? memory : container->memory[container->Index(face, level)];
    UINT dstPitch = FormatPitch(format, width);
    Span span = SpanOf(info, r, dstPitch);
    CopySpan(span, in, pitch, dst.data() + span.offset, dstPitch);
    // markDirty is always true here, so writes through a level surface always mark a managed or
    // system-memory texture dirty.
    if (kind == SurfaceKind::TextureLevel) container->Written(face, level, r, true);
    return true;
  }
  if (info->depth || info->uploadFormat == 0 || !device_->MakeCurrent()) return false;
  // A level of a render-target texture writes into its container's GL texture: it binds the
  // container's target but writes to its own face target and level.
  GLuint texture = kind == SurfaceKind::TextureLevel ? container->glTexture : glTexture;
  GLenum bindTarget = kind == SurfaceKind::TextureLevel ? container->glTarget : GL_TEXTURE_2D;
  glActiveTexture(kUploadUnit);
  glBindTexture(bindTarget, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / info->blockBytes));
  glTexSubImage2D(glTarget, glLevel, r.left, r.top, r.right - r.left, r.bottom - r.top, info->uploadFormat,
                  info->uploadType, in);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (glGetError() != GL_NO_ERROR) return false;
  // When the surface is shown in the window, the written rows are copied there as well, so the
  // window keeps matching the texture.
  return !inWindow || device_->CopyWindowRows(this, r, Device::RowsTo::kWindow);
}

// ---------------------------------------------------------------------------------------------
TextureCore::TextureCore(Device* device, IDirect3DBaseTexture8* self, bool cube, UINT width, UINT height,
                         UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : device(device), self(self), cube(cube), width(width), height(height), levels(levels), usage(usage),
      format(format), pool(pool) {}

// As for Surface: the device forgets the texture before its GL texture is deleted.
TextureCore::~TextureCore() {
  device->Forget(this);
  DropGL();
}

// Validates the request, settles the level count, makes a zeroed processor copy for each face and
// level, makes a level surface for each, and then, for the default and managed pools only, creates
// the GL texture.
HRESULT TextureCore::Create() {
  const FormatInfo* info = FindFormat(format);
  if (info == nullptr || info->depth || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  // The usages and pools Direct3D 8 refuses for textures.
  if (pool > D3DPOOL_SCRATCH || (usage & D3DUSAGE_WRITEONLY) || (usage & D3DUSAGE_DEPTHSTENCIL) ||
      ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
    return D3DERR_INVALIDCALL;
  // Render-target textures must be in the default pool and must use a plain, uncompressed,
  // non-palette format.
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || info->palette || info->blockSize != 1))
    return D3DERR_INVALIDCALL;
  // Compressed textures start from whole blocks.
  if (width % info->blockSize != 0 || height % info->blockSize != 0) return D3DERR_INVALIDCALL;
  // Counts levels down to 1x1: for 256x64, 256 >> 8 is still 1 and both sizes reach 0 at shift 9,
  // so maxLevels = 9. Asking for 0 levels, or more than this, gives the full chain.
  UINT maxLevels = 1;
  while ((width >> maxLevels) || (height >> maxLevels)) ++maxLevels;
  if (levels == 0 || levels > maxLevels) levels = maxLevels;
  UINT faces = cube ? 6 : 1;
  // System-memory and scratch textures have no video copy.
  bool inGL = pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED;
  // Render-target textures keep no processor copy, so Lock refuses them and their levels are
  // reached only in GL.
  if (!(usage & D3DUSAGE_RENDERTARGET)) {
    memory.resize(faces * levels);
    for (UINT f = 0; f < faces; ++f)
      for (UINT l = 0; l < levels; ++l)
        memory[Index(f, l)].assign(FormatBytes(format, LevelWidth(l), LevelHeight(l)), 0);
  }
  // One lock record for each face and level, addressed with Index. The dirty lists are kept per
  // face in top-level coordinates and start out covering the whole top level.
  locks.assign(faces * levels, {});
  // A new texture is dirty all over.
  dirty.assign(faces, std::vector<RECT>{LevelRect(0)});
  for (UINT f = 0; f < faces; ++f) {
    for (UINT l = 0; l < levels; ++l) {
      // Levels are created uncounted, are owned through surfaces and go away with the texture.
      // Faces are pushed one after another, each with its levels in order.
      auto s = std::make_unique<Surface>(device, SurfaceKind::TextureLevel, format, LevelWidth(l), LevelHeight(l),
                                         pool, usage, false);
      s->container = this;
      s->face = f;
      s->level = l;
      s->glTarget = FaceTarget(cube, f);
      s->glLevel = static_cast<GLint>(l);
      surfaces.push_back(std::move(s));
    }
  }
  // System-memory and scratch textures keep glTexture 0, so Upload does nothing for them.
  if (!inGL) return D3D_OK;
  if (!device->MakeCurrent()) return D3DERR_NOTAVAILABLE;
  glTarget = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  glGenTextures(1, &glTexture);
  glActiveTexture(kUploadUnit);
  glBindTexture(glTarget, glTexture);
  // DXT stays compressed in GL only when the driver takes it; otherwise GL stores it as GL_RGBA8
  // and Upload decodes it.
  bool compressed = info->blockSize == 4 && GLTakesDXT();
  GLenum internal = (info->blockSize == 4 && !compressed) ? GL_RGBA8 : info->internalFormat;
  for (UINT f = 0; f < faces; ++f) {
    for (UINT l = 0; l < levels; ++l) {
      GLenum target = FaceTarget(cube, f);
      GLsizei w = static_cast<GLsizei>(LevelWidth(l)), h = static_cast<GLsizei>(LevelHeight(l));
      // Compressed storage is created directly from the zeroed blocks, which also sets its
      // starting contents.
      if (compressed)
        glCompressedTexImage2D(target, static_cast<GLint>(l), internal, w, h, 0,
                               static_cast<GLsizei>(memory[Index(f, l)].size()), memory[Index(f, l)].data());
      else
        glTexImage2D(target, static_cast<GLint>(l), static_cast<GLint>(internal), w, h, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
  }
  glTexParameteri(glTarget, GL_TEXTURE_BASE_LEVEL, 0);
  glTexParameteri(glTarget, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  // L8 is stored as GL_R8, and the swizzle makes sampling give grey with alpha 1.
  if (format == D3DFMT_L8) {
    GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
    glTexParameteriv(glTarget, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  }
  // Every level shares the texture's GL name, so surface-level GL paths reach the same texture.
  // Afterwards uncompressed, non-palette levels are uploaded from their zeroed copies; palette
  // levels wait for Prepare.
  for (UINT s = 0; s < surfaces.size(); ++s) surfaces[s]->glTexture = glTexture;
  if (glGetError() != GL_NO_ERROR) return D3DERR_OUTOFVIDEOMEMORY;
  // Start from the zeroed contents (GL leaves new storage undefined).
  if (!memory.empty() && !compressed && !info->palette)
    for (UINT f = 0; f < faces; ++f)
      for (UINT l = 0; l < levels; ++l) Upload(f, l);
  return D3D_OK;
}

HRESULT TextureCore::LevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (desc == nullptr || level >= levels) return D3DERR_INVALIDCALL;
  // Because faces were pushed one after another, surfaces[level] is face 0's surface for that
  // level.
  return surfaces[level]->GetDesc(desc);
}

Surface* TextureCore::LevelSurface(UINT face, UINT level) {
  if (face >= (cube ? 6u : 1u) || level >= levels) return nullptr;
  return surfaces[Index(face, level)].get();
}

// Hands out the processor copy itself; nothing is read back from GL.
HRESULT TextureCore::Lock(UINT face, UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD flags) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = {0, nullptr};
  if (face >= (cube ? 6u : 1u) || level >= levels || memory.empty()) return D3DERR_INVALIDCALL;
  LevelLock& lock = locks[Index(face, level)];
  if (lock.locked) return D3DERR_INVALIDCALL;
  // Without a rectangle the whole level is locked.
  RECT r = rect ? *rect : LevelRect(level);
  // Refused rather than handing out memory outside the level.
  if (!RectInside(r, LevelWidth(level), LevelHeight(level))) return D3DERR_INVALIDCALL;
  // A default-pool level is locked in whole blocks; the other pools lock the blocks a rectangle
  // touches.
  if (pool == D3DPOOL_DEFAULT && !OnBlocks(r, FindFormat(format)->blockSize, LevelWidth(level), LevelHeight(level)))
    return D3DERR_INVALIDCALL;
  // For a DXT level locked away from the top-left, pBits points at the block that holds the
  // rectangle's top-left pixel, and Pitch is one row of blocks.
  UINT pitch = FormatPitch(format, LevelWidth(level));
  out->Pitch = static_cast<INT>(pitch);
  out->pBits = memory[Index(face, level)].data() + SpanOf(FindFormat(format), r, pitch).offset;
  lock.locked = true;
  lock.writes = !(flags & D3DLOCK_READONLY);
  // Read-only and D3DLOCK_NO_DIRTY_UPDATE locks leave the dirty list unchanged. A default-pool
  // level is still uploaded on unlock after a non-read-only lock, because Written uploads before
  // it looks at markDirty.
  lock.dirties = !(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE));
  lock.rect = r;
  return D3D_OK;
}

HRESULT TextureCore::Unlock(UINT face, UINT level) {
  if (face >= (cube ? 6u : 1u) || level >= levels) return D3DERR_INVALIDCALL;
  LevelLock& lock = locks[Index(face, level)];
  // Unlocking a level that is not locked answers success, as Direct3D 8 does.
  if (!lock.locked) return D3D_OK;
  lock.locked = false;
  if (lock.writes) Written(face, level, lock.rect, lock.dirties);
  return D3D_OK;
}

// The rectangle is in top-level coordinates. Default-pool textures ignore it, since their writes
// reach GL at unlock.
HRESULT TextureCore::AddDirtyRect(UINT face, const RECT* rect) {
  if (face >= (cube ? 6u : 1u)) return D3DERR_INVALIDCALL;
  RECT r = rect ? *rect : LevelRect(0);
  if (!RectInside(r, width, height)) return D3DERR_INVALIDCALL;
  if (pool != D3DPOOL_DEFAULT) MarkDirty(face, r);
  return D3D_OK;
}

// A default-pool write is uploaded at once. For other pools, markDirty decides whether the write
// is recorded in the dirty list.
void TextureCore::Written(UINT face, UINT level, const RECT& rect, bool markDirty) {
  if (RectEmpty(rect)) return;
  if (pool == D3DPOOL_DEFAULT) {
    Upload(face, level, &rect);  // no copy of its own to wait in: the video copy is the texture
    return;
  }
  // The level rectangle is scaled up to top-level coordinates and clamped: on a 64x64 texture,
  // level 2's {1,1,3,2} becomes {4,4,12,8}.
  if (!markDirty) return;
  // The level's rectangle on the top level.
  RECT top{rect.left << level, rect.top << level, rect.right << level, rect.bottom << level};
  top.right = std::min<LONG>(top.right, static_cast<LONG>(width));
  top.bottom = std::min<LONG>(top.bottom, static_cast<LONG>(height));
  MarkDirty(face, top);
}

// A region already covered by one on the list is skipped. Past kMaxDirtyRegions the list becomes a
// single bounding rectangle. Only managed textures tell the device; system-memory ones keep their
// list for UpdateFrom.
void TextureCore::MarkDirty(UINT face, const RECT& r) {
  if (RectEmpty(r)) return;
  std::vector<RECT>& regions = dirty[face];
  for (const RECT& d : regions)
    if (RectContains(d, r)) return;
  regions.push_back(r);
  if (regions.size() > kMaxDirtyRegions) {
    RECT u = regions.front();
    for (const RECT& d : regions) {
      u.left = std::min(u.left, d.left);
      u.top = std::min(u.top, d.top);
      u.right = std::max(u.right, d.right);
      u.bottom = std::max(u.bottom, d.bottom);
    }
    regions.assign(1, u);
  }
  if (pool == D3DPOOL_MANAGED) device->TextureChanged(this);
}

// Maps a top-level rectangle onto a level, rounding outward, keeping at least one pixel and
// aligning to blocks. Example: top {5,5,6,6} at level 2 gives {1,1,2,2}; for DXT on a 16x16 level
// that widens to {0,0,4,4}.
RECT TextureCore::LevelRegion(UINT level, const RECT& top) const {
  const LONG scale = 1L << level;
  RECT r{top.left >> level, top.top >> level, (top.right + scale - 1) >> level, (top.bottom + scale - 1) >> level};
  r.right = std::min<LONG>(std::max<LONG>(r.right, r.left + 1), static_cast<LONG>(LevelWidth(level)));
  r.bottom = std::min<LONG>(std::max<LONG>(r.bottom, r.top + 1), static_cast<LONG>(LevelHeight(level)));
  return BlockAligned(r, FindFormat(format)->blockSize, LevelWidth(level), LevelHeight(level));
}

// Copies the source's dirty regions into every level both textures have, through WriteRect, and
// then empties the source's lists. The source is read with this texture's format, pitch and level
// sizes, so the two textures are relied on to match.
void TextureCore::UpdateFrom(TextureCore& source) {
  const FormatInfo* info = FindFormat(format);
  const UINT faces = cube ? 6 : 1;
  const UINT count = std::min(levels, source.levels);
  for (UINT f = 0; f < faces; ++f) {
    for (const RECT& region : source.dirty[f]) {
      for (UINT l = 0; l < count; ++l) {
        RECT r = LevelRegion(l, region);
        UINT pitch = FormatPitch(format, LevelWidth(l));
        const BYTE* from = source.memory[source.Index(f, l)].data() + SpanOf(info, r, pitch).offset;
        // WriteRect stores into this texture's processor copy and marks it dirty or uploads it,
        // according to its pool; a render-target level is written straight into GL.
        LevelSurface(f, l)->WriteRect(r, from, pitch);
      }
    }
    source.dirty[f].clear();
  }
}

// Only managed textures react: every face is marked dirty in full, so the next Prepare uploads
// every level again.
void TextureCore::Evict() {
  if (pool != D3DPOOL_MANAGED) return;
  for (auto& regions : dirty) regions.assign(1, LevelRect(0));
  device->TextureChanged(this);
}

// Uploads one level, either whole or the given region widened to whole blocks. Formats with a
// direct GL layout are uploaded from the processor copy in place; palette and DXT data is first
// packed tightly, because the expander, the decoder and compressed uploads need rows with no gaps.
void TextureCore::Upload(UINT face, UINT level, const RECT* region) {
  if (glTexture == 0 || memory.empty() || !device->MakeCurrent()) return;
  const FormatInfo* info = FindFormat(format);
  const UINT levelWidth = LevelWidth(level);
  RECT r = region ? BlockAligned(*region, info->blockSize, levelWidth, LevelHeight(level)) : LevelRect(level);
  if (RectEmpty(r)) return;
  const UINT pitch = FormatPitch(format, levelWidth);
  const Span span = SpanOf(info, r, pitch);
  const BYTE* first = memory[Index(face, level)].data() + span.offset;
  const GLenum target = FaceTarget(cube, face);
  const GLint x = r.left, y = r.top;
  const GLsizei w = r.right - r.left, h = r.bottom - r.top;
  glActiveTexture(kUploadUnit);
  glBindTexture(glTarget, glTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (info->uploadFormat != 0) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / info->blockBytes));
    glTexSubImage2D(target, static_cast<GLint>(level), x, y, w, h, info->uploadFormat, info->uploadType, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return;
  }
  // Palettes and blocks are converted (or handed over) from the region's own packed copy.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  std::vector<BYTE> packed(static_cast<size_t>(span.rows) * span.bytes);
  CopySpan(span, first, pitch, packed.data(), span.bytes);
  if (info->palette) {
    uint64_t version = 0;
    UINT number = 0;
    // The palette that is current at upload time is used. Prepare compares its number and version
    // to decide when to expand again.
    const PALETTEENTRY* palette = device->CurrentPalette(&number, &version);
    std::vector<BYTE> expanded(static_cast<size_t>(w) * h * 4);
    // For P8, packed holds exactly w * h index bytes, since span.bytes is one byte per pixel.
    ExpandPalette(packed.data(), static_cast<size_t>(w) * h, palette, true, expanded.data());
    glTexSubImage2D(target, static_cast<GLint>(level), x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, expanded.data());
  } else if (GLTakesDXT()) {
    // Compressed sub-uploads need block-aligned regions; BlockAligned provides them, or ends them
    // at the level edge.
    glCompressedTexSubImage2D(target, static_cast<GLint>(level), x, y, w, h, info->internalFormat,
                              static_cast<GLsizei>(packed.size()), packed.data());
  } else {
    // The driver lacks S3TC, so Create gave the texture GL_RGBA8 storage, and the blocks are
    // decoded to BGRA here.
    std::vector<BYTE> decoded(static_cast<size_t>(w) * h * 4);
    DecodeDXT(format, static_cast<UINT>(w), static_cast<UINT>(h), packed.data(), decoded.data());
    glTexSubImage2D(target, static_cast<GLint>(level), x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, decoded.data());
  }
}

// Brings the GL copy up to date: first a palette change, then, for managed textures, the dirty
// regions.
void TextureCore::Prepare() {
  const UINT faces = cube ? 6 : 1;
  if (FindFormat(format)->palette) {
    // Palette textures follow the current palette: expanded again whole when it changed.
    UINT number = 0;
    uint64_t version = 0;
    device->CurrentPalette(&number, &version);
    if (expandedPalette != number || expandedVersion != version) {
      for (UINT f = 0; f < faces; ++f)
        for (UINT l = 0; l < levels; ++l) Upload(f, l);
      expandedPalette = number;
      expandedVersion = version;
      // A full re-expansion already covers every dirty region, so a managed texture's lists are
      // emptied here.
      if (pool == D3DPOOL_MANAGED)
        for (auto& d : dirty) d.clear();
    }
  }
  // Default-pool textures are already current, and system-memory textures have no GL copy to
  // update.
  if (pool != D3DPOOL_MANAGED) return;
  // A managed texture's video copy takes only what is dirty.
  for (UINT f = 0; f < faces; ++f) {
    for (const RECT& region : dirty[f])
      for (UINT l = 0; l < levels; ++l) {
        RECT r = LevelRegion(l, region);
        Upload(f, l, &r);
      }
    dirty[f].clear();
  }
}

// The levels' shared copies of the name are zeroed as well, so that none of them refers to a
// deleted texture.
void TextureCore::DropGL() {
  if (glTexture && device->MakeCurrent()) {
    device->ForgetGLTexture(glTexture);
    glDeleteTextures(1, &glTexture);
  }
  glTexture = 0;
  for (auto& s : surfaces) s->glTexture = 0;
}

// GetType picks the class to cast to. This relies on every base texture passed in being this
// library's Texture or CubeTexture.
TextureCore* CoreOf(IDirect3DBaseTexture8* texture) {
  if (texture == nullptr) return nullptr;
  if (texture->GetType() == D3DRTYPE_CUBETEXTURE) return &static_cast<CubeTexture*>(texture)->core;
  return &static_cast<Texture*>(texture)->core;
}

// ---------------------------------------------------------------------------------------------
Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : TextureResource(device, false, width, height, levels, usage, format, pool) {}

// *out is written even when it is null. A reference is added to the texture, matching
// Surface::Release on a level, which releases the texture.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  Surface* s = core.LevelSurface(0, level);
  *out = s;
  if (s == nullptr) return D3DERR_INVALIDCALL;
  AddRef();
  return D3D_OK;
}
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (device_->trace.on)
    device_->trace.Add("Texture::LockRect(%s,%u,%s,0x%X)", TraceName(this).c_str(), level, rect ? "rect" : "0",
                       flags);
  return core.Lock(0, level, locked, rect, flags);
}
HRESULT Texture::UnlockRect(UINT level) {
  if (device_->trace.on) device_->trace.Add("Texture::UnlockRect(%s,%u)", TraceName(this).c_str(), level);
  return core.Unlock(0, level);
}
HRESULT Texture::AddDirtyRect(const RECT* rect) { return core.AddDirtyRect(0, rect); }

CubeTexture::CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : TextureResource(device, true, edge, edge, levels, usage, format, pool) {}

// The face value is used directly as a face index from 0 to 5; LevelSurface refuses anything
// higher.
HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  Surface* s = core.LevelSurface(face, level);
  *out = s;
  if (s == nullptr) return D3DERR_INVALIDCALL;
  AddRef();
  return D3D_OK;
}
HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
  if (device_->trace.on)
    device_->trace.Add("CubeTexture::LockRect(%s,%u,%u,%s,0x%X)", TraceName(this).c_str(), face, level,
                       rect ? "rect" : "0", flags);
  return core.Lock(face, level, locked, rect, flags);
}
HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  if (device_->trace.on)
    device_->trace.Add("CubeTexture::UnlockRect(%s,%u,%u)", TraceName(this).c_str(), face, level);
  return core.Unlock(face, level);
}
HRESULT CubeTexture::AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) { return core.AddDirtyRect(face, rect); }

// ---------------------------------------------------------------------------------------------
BufferCore::BufferCore(Device* device, UINT length, DWORD usage, D3DPOOL pool, bool index)
    : device(device), length(length), usage(usage), pool(pool), index(index), id(NextBufferId()) {}

BufferCore::~BufferCore() {
  device->Forget(this);
  DropGL();
}

HRESULT BufferCore::Create() {
  // The usages and pools Direct3D 8 refuses for buffers, as for textures.
  if (length == 0 || pool > D3DPOOL_SYSTEMMEM || (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    return D3DERR_INVALIDCALL;
  // Every pool keeps a zeroed processor copy; system-memory buffers stop here with no GL buffer.
  memory.assign(length, 0);
  if (pool == D3DPOOL_SYSTEMMEM) return D3D_OK;
  if (!device->MakeCurrent()) return D3DERR_NOTAVAILABLE;
  glGenBuffers(1, &glBuffer);
  // GL_COPY_WRITE_BUFFER is used so that the array and element bindings used for drawing are left
  // untouched.
  glBindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
  glBufferData(GL_COPY_WRITE_BUFFER, length, memory.data(),
               (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT BufferCore::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
  if (data == nullptr) return D3DERR_INVALIDCALL;
  *data = nullptr;
  // The device can hand back a failure for this lock; it is returned before any lock state
  // changes.
  HRESULT injected = device->TakeBufferLockFailure();
  if (FAILED(injected)) return injected;
  // Size 0 means up to the end: length 100 with offset 40 gives 60. The check below is written as
  // size > length - offset so that offset + size cannot wrap around.
  if (size == 0) size = offset < length ? length - offset : 0;
  if (offset > length || size > length - offset) return D3DERR_INVALIDCALL;
  bool writes = !(flags & D3DLOCK_READONLY);
  // Nested locks widen a single byte range and combine their flags, so GL is updated once, when
  // the last unlock comes.
  if (lockCount == 0) {
    lockOffset = offset;
    lockEnd = offset + size;
    lockWrites = writes;
    lockDiscard = (flags & D3DLOCK_DISCARD) != 0;
  } else {
    lockOffset = std::min(lockOffset, offset);
    lockEnd = std::max(lockEnd, offset + size);
    lockWrites = lockWrites || writes;
    lockDiscard = lockDiscard || (flags & D3DLOCK_DISCARD) != 0;
  }
  ++lockCount;
  *data = memory.data() + offset;
  return D3D_OK;
}

HRESULT BufferCore::Unlock() {
  if (lockCount == 0) return D3DERR_INVALIDCALL;
  // Only the last of several nested unlocks does any GL work.
  if (--lockCount > 0) return D3D_OK;
  // Read-only locks and system-memory buffers, which have no GL buffer, need no GL work.
  if (!lockWrites || glBuffer == 0 || !device->MakeCurrent()) return D3D_OK;
  glBindBuffer(GL_COPY_WRITE_BUFFER, glBuffer);
  if (lockDiscard) {
    // Fresh storage: draws already made keep reading the old contents.
    glBufferData(GL_COPY_WRITE_BUFFER, length, memory.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  } else if (lockEnd > lockOffset) {
    // Only the widened range from the nested locks is sent.
    glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset, lockEnd - lockOffset, memory.data() + lockOffset);
  }
  return D3D_OK;
}

// The buffer's vertex array goes too; the device is told about it before it is deleted.
void BufferCore::DropGL() {
  if ((glBuffer || vao) && device->MakeCurrent()) {
    if (vao) {
      device->ForgetVertexArray(vao);
      glDeleteVertexArrays(1, &vao);
    }
    if (glBuffer) glDeleteBuffers(1, &glBuffer);
  }
  vao = 0;
  glBuffer = 0;
  // vaoFvf is reset together with vao, so a stored FVF is not kept for a deleted array.
  vaoFvf = 0xFFFFFFFF;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, core.usage, core.pool, core.length, fvf};
  return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  *desc = {format, D3DRTYPE_INDEXBUFFER, core.usage, core.pool, core.length};
  return D3D_OK;
}

// Only Lock logs its offset, size and flags; every other call logs just the serial.
void TraceBufferCall(Device* device, const char* kind, const char* call, UINT serial, UINT offset, UINT size,
                     DWORD flags) {
  if (!device->trace.on) return;
  if (std::strcmp(call, "Lock") == 0)
    device->trace.Add("%s::Lock(#%u,%u,%u,0x%X)", kind, serial, offset, size, flags);
  else
    device->trace.Add("%s::%s(#%u)", kind, call, serial);
}

// Adds a reference for the caller, who must release it.
HRESULT HandOutDevice(Device* device, IDirect3DDevice8** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = device;
  device->AddRef();
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
SwapChain::SwapChain(Device* device, const D3DPRESENT_PARAMETERS& pp, bool implicit)
    : Object(device, !implicit), pp(pp), implicit(implicit) {}

// Deletes the back buffers' GL objects; the back buffers themselves go with backBuffers.
SwapChain::~SwapChain() { DropGL(); }

HRESULT SwapChain::QueryInterface(REFIID riid, void** object) {
  return AnswerInterface(this, riid == IID_IDirect3DSwapChain8, object);
}
// The implicit chain's count never drops below 1 and it never deletes itself; Release then returns
// 1.
ULONG SwapChain::AddRef() { return implicit ? ++refs_ : AddRefObject(); }
ULONG SwapChain::Release() {
  if (implicit) return refs_ > 1 ? --refs_ : 1;
  if (refs_ == 0) return 0;
  const ULONG left = --refs_;
  // An additional chain whose back buffer is still held outlives its last reference;
  // BackBufferLetGo deletes it later.
  if (left == 0 && !BackBufferHeld()) delete this;
  return left;
}

bool SwapChain::BackBufferHeld() const {
  for (const auto& back : backBuffers)
    if (back->HeldReferences()) return true;
  return false;
}

// Called by Surface::Release when a back buffer's last reference goes, to finish a delete that
// Release put off.
void SwapChain::BackBufferLetGo() {
  if (!implicit && refs_ == 0 && !BackBufferHeld()) delete this;
}

HRESULT SwapChain::Create(HWND deviceWindow) {
  // Without a window of its own a chain shows in the device's.
  if (pp.hDeviceWindow == nullptr) pp.hDeviceWindow = deviceWindow;
  // Missing sizes come from the window's drawable, and are never below 1; a count of 0 means one
  // back buffer.
  window = PlatformSDLWindow(pp.hDeviceWindow);
  if (window == nullptr) return D3DERR_INVALIDCALL;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (pp.BackBufferWidth == 0) pp.BackBufferWidth = w > 0 ? static_cast<UINT>(w) : 1;
  if (pp.BackBufferHeight == 0) pp.BackBufferHeight = h > 0 ? static_cast<UINT>(h) : 1;
  if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
  const FormatInfo* info = FindFormat(pp.BackBufferFormat);
  // Back buffers must use a plain colour format: no depth, palette or DXT.
  if (info == nullptr || info->depth || info->palette || info->blockSize != 1) return D3DERR_INVALIDCALL;
  for (UINT i = 0; i < pp.BackBufferCount; ++i) {
    auto back = std::make_unique<Surface>(device_, SurfaceKind::BackBuffer, pp.BackBufferFormat, pp.BackBufferWidth,
                                          pp.BackBufferHeight, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, false);
    // The implicit chain's back buffers get no owner, so their releases never call back into it.
    back->MakeImplicit(implicit ? nullptr : this);
    back->multiSample = pp.MultiSampleType;
    back->lockable = (pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    if (!back->CreateGL()) return D3DERR_OUTOFVIDEOMEMORY;
    backBuffers.push_back(std::move(back));
  }
  ChooseTarget();
  return D3D_OK;
}

// Decides whether drawing goes straight to the window. That needs the implicit chain with one
// plain 32-bit back buffer in the device's window, 24-bit depth if any, a matching drawable size,
// and a window shown on screen.
bool SwapChain::DrawsInWindow() const {
  if (!implicit || device_->keepOffscreen || backBuffers.size() != 1 || window != device_->window_) return false;
  const Surface* back = Front();
  if (back->format != D3DFMT_X8R8G8B8 && back->format != D3DFMT_A8R8G8B8) return false;
  // The window's depth buffer has 24 bits: a shallower one would test otherwise.
  if (pp.EnableAutoDepthStencil) {
    const FormatInfo* depth = FindFormat(pp.AutoDepthStencilFormat);
    if (depth == nullptr || (depth->internalFormat != GL_DEPTH24_STENCIL8 && depth->internalFormat != GL_DEPTH_COMPONENT24))
      return false;
  }
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  // A back buffer whose size differs from the drawable's cannot be the window's framebuffer.
  if (static_cast<UINT>(w) != back->width || static_cast<UINT>(h) != back->height) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "offscreen") == 0) {
    // Its framebuffer does not follow the window's size.
    int sw = 0, sh = 0;
    return PlatformGLSurfaceSize(window, &sw, &sh) && sw == w && sh == h;
  }
  // A window not on screen may keep no pixels of its own.
  const Uint32 flags = SDL_GetWindowFlags(window);
  return (flags & SDL_WINDOW_SHOWN) && !(flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

// Acts only when the answer changes. It then marks the render target dirty so that the device
// binds the new one.
void SwapChain::ChooseTarget() {
  Surface* back = Front();
  const bool inWindow = DrawsInWindow();
  if (back->inWindow == inWindow) return;
  back->inWindow = inWindow;
  device_->dirty_ |= kDirtyTarget;
}

// Windowed chains wait for vertical sync only with D3DSWAPEFFECT_COPY_VSYNC; full-screen chains
// wait unless the interval is D3DPRESENT_INTERVAL_IMMEDIATE.
int SwapChain::SwapInterval() const {
  if (pp.Windowed) return pp.SwapEffect == D3DSWAPEFFECT_COPY_VSYNC ? 1 : 0;
  return pp.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
}

void SwapChain::DropGL() {
  for (auto& back : backBuffers) back->DropGL();
}

HRESULT SwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** out) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Any type up to D3DBACKBUFFER_TYPE_RIGHT returns the same buffer. The reference goes through
  // Surface::AddRef, so an implicit back buffer takes a device hold with its first reference.
  if (type > D3DBACKBUFFER_TYPE_RIGHT || index >= backBuffers.size()) return D3DERR_INVALIDCALL;
  *out = backBuffers[index].get();
  backBuffers[index]->AddRef();
  return D3D_OK;
}

HRESULT SwapChain::Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA*) {
  if (device_->trace.on) device_->trace.Add("SwapChain::Present(%s)", TraceName(this).c_str());
  if (device_->lost) return D3DERR_DEVICELOST;
  if (backBuffers.empty()) return D3DERR_INVALIDCALL;
  Surface* front = Front();
  SDL_Window* target = window;
  // A destination window is used only when it maps to an SDL window; otherwise the chain's own
  // window is used.
  if (destWindow != nullptr && PlatformSDLWindow(destWindow) != nullptr) target = PlatformSDLWindow(destWindow);
  if (target == nullptr || !device_->MakeCurrent()) return D3DERR_INVALIDCALL;
  const int interval = SwapInterval();
  // With the frame already in the window and no rectangles or other window, swapping is enough.
  if (front->inWindow && source == nullptr && dest == nullptr && target == window) {
    // The frame is in the window already.
    if (SDL_GL_GetSwapInterval() != interval) SDL_GL_SetSwapInterval(interval);
    SDL_GL_SwapWindow(target);
    return Presented(true);
  }
  const RECT whole{0, 0, static_cast<LONG>(front->width), static_cast<LONG>(front->height)};
  // A frame drawn in the window is first copied into the back buffer's texture so that the blit
  // has a source.
  if (front->inWindow && !device_->CopyWindowRows(front, whole, Device::RowsTo::kTexture)) return D3DERR_INVALIDCALL;
  GLuint fbo = device_->FramebufferFor(front, nullptr);
  if (fbo == 0) return D3DERR_INVALIDCALL;
  void* context = SDL_GL_GetCurrentContext();
  // The device's context is moved to the target window; Presented makes the device current again
  // afterwards.
  if (target != SDL_GL_GetCurrentWindow()) SDL_GL_MakeCurrent(target, context);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(target, &dw, &dh);
  RECT src = source ? *source : RECT{0, 0, static_cast<LONG>(front->width), static_cast<LONG>(front->height)};
  RECT dst = dest ? *dest : RECT{0, 0, dw, dh};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Linear filtering only when the blit scales. The destination rows are flipped against the
  // drawable height: with dh = 480, dst.top 0 maps to 480 and dst.bottom 480 maps to 0.
  bool scaled = (src.right - src.left) != (dst.right - dst.left) || (src.bottom - src.top) != (dst.bottom - dst.top);
  // Our rows are top first; the window's are bottom first.
  glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, dh - dst.top, dst.right, dh - dst.bottom,
                    GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
  if (SDL_GL_GetSwapInterval() != interval) SDL_GL_SetSwapInterval(interval);
  SDL_GL_SwapWindow(target);
  return Presented(false);
}

// The target is chosen again after each frame, so a resized, hidden or minimized window moves
// drawing off or back onto the window before the next frame.
HRESULT SwapChain::Presented(bool fromWindow) {
  device_->FramePresented(fromWindow);
  ChooseTarget();
  device_->YieldGLState();
  device_->MakeCurrent();
  return D3D_OK;
}

}  // namespace d3d8gl
