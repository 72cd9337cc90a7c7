// Inside our Direct3D 8: the objects behind the interfaces of platform/d3d8.h and what they share.
// Only platform/d3d8/*.cpp include this.
#pragma once

#include "platform/d3d8.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Window;

namespace d3d8gl {

class Device;

// ---------------------------------------------------------------------------------------------
// Formats (formats.cpp)
struct FormatInfo {
  D3DFORMAT format;
  UINT blockBytes;  // bytes of one pixel, or of one 4x4 block for DXT
  UINT blockSize;   // 1, or 4 for DXT
  bool alpha;
  bool depth;
  bool stencil;
  bool palette;
  GLenum internalFormat;  // what GL keeps
  GLenum uploadFormat;    // how our memory layout reads to GL (0 when converted first)
  GLenum uploadType;
};
const FormatInfo* FindFormat(D3DFORMAT format);
UINT FormatPitch(D3DFORMAT format, UINT width);    // bytes per row (per block row for DXT)
UINT FormatRows(D3DFORMAT format, UINT height);    // rows (block rows for DXT)
UINT FormatBytes(D3DFORMAT format, UINT width, UINT height);
bool IsDXT(D3DFORMAT format);
bool GLTakesDXT();  // the driver takes S3TC blocks and the processor road is not forced
// 32-bit BGRA (A8R8G8B8 memory order) from other layouts.
void ExpandPalette(const BYTE* indices, size_t count, const PALETTEENTRY* palette, bool paletteAlpha, BYTE* out);
void DecodeDXT(D3DFORMAT format, UINT width, UINT height, const BYTE* blocks, BYTE* out);
// One pixel of `format` at `src` as A8R8G8B8 (read-back and tests).
DWORD PixelToARGB(D3DFORMAT format, const BYTE* src);

// ---------------------------------------------------------------------------------------------
// Reference counting shared by every object the device makes.
class Object {
 public:
  Object(Device* device, bool counted);
  virtual ~Object();
  UINT serial() const { return serial_; }
  Device* device() const { return device_; }
  // A default-pool object the application holds: Reset cannot go past it.
  virtual bool InDefaultPool() const { return false; }
  // Leaves video memory when the resource manager discards (managed textures).
  virtual void Evict() {}
  // What it is, for the report of objects still live when the device goes.
  virtual const char* KindName() const = 0;

 protected:
  friend class Device;
  ULONG AddRefObject() { return ++refs_; }
  ULONG ReleaseObject();
  Device* device_;
  ULONG refs_ = 1;
  UINT serial_;
  bool counted_;  // holds the device alive and counts as a live object
};

// ---------------------------------------------------------------------------------------------
// Textures, surfaces, buffers (resources.cpp)
class TextureCore;
class SwapChain;

enum class SurfaceKind { TextureLevel, RenderTarget, BackBuffer, DepthStencil, Image };

class Surface final : public IDirect3DSurface8, public Object {
 public:
  Surface(Device* device, SurfaceKind kind, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
          bool counted);
  ~Surface() override;

  HRESULT QueryInterface(REFIID, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  HRESULT GetContainer(REFIID riid, void** container) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  bool InDefaultPool() const override { return counted_ && pool == D3DPOOL_DEFAULT; }
  const char* KindName() const override { return "surface"; }

  // Pixels of a rectangle in the surface's own format, to and from processor memory.
  bool ReadRect(const RECT& rect, BYTE* out, UINT pitch);
  bool WriteRect(const RECT& rect, const BYTE* in, UINT pitch);
  void DropGL();
  bool CreateGL();  // the GL texture or renderbuffer of a stand-alone surface
  bool InGLOnly() const;  // render targets: no processor copy
  // The device's own back buffers and depth surface, and the back buffers of an additional swap
  // chain, count the application's references only; while it holds any, the surface holds the
  // device (and keeps its chain).
  void MakeImplicit(SwapChain* chain = nullptr);
  ULONG HeldReferences() const { return refs_; }

  SurfaceKind kind;
  D3DFORMAT format;
  UINT width, height;
  D3DPOOL pool;
  DWORD usage;
  bool lockable = true;  // render targets and back buffers only when asked for
  // Where GL keeps it: a texture level (own or the container's) or a renderbuffer.
  GLuint glTexture = 0;
  GLenum glTarget = GL_TEXTURE_2D;  // the face target for cube levels
  GLint glLevel = 0;
  GLuint glRenderbuffer = 0;
  // The texture that holds our reference count (texture levels), or null.
  TextureCore* container = nullptr;
  SwapChain* chain = nullptr;  // the additional swap chain of a back buffer
  UINT face = 0, level = 0;
  D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;  // as asked for; drawn with one sample
  std::vector<BYTE> memory;  // image surfaces, and the staging copy of a lock
  bool locked = false;
  bool lockReadOnly = false;
  RECT lockRect{};
  bool implicit = false;  // the device's own back buffer or depth surface (MakeImplicit)
  // The device's back buffer drawn straight into its window's framebuffer (rows bottom first, so
  // draws flip); the GL texture then only serves read-backs, writes and scaled presents.
  bool inWindow = false;
};

// Dirty regions: what changed since the last copy to the video copy (managed textures) or to a
// default-pool texture (UpdateTexture from system memory). As Direct3D does, they are kept in the
// top level's coordinates; a region covers the same area, scaled, on every level.
class TextureCore {
 public:
  TextureCore(Device* device, IDirect3DBaseTexture8* self, bool cube, UINT width, UINT height, UINT levels,
              DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~TextureCore();
  HRESULT Create();  // the GL texture and the level surfaces
  HRESULT LevelDesc(UINT level, D3DSURFACE_DESC* desc);
  HRESULT Lock(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT Unlock(UINT face, UINT level);
  HRESULT AddDirtyRect(UINT face, const RECT* rect);
  // A level's memory changed in `rect`: system memory records it, the video copy takes it.
  void Written(UINT face, UINT level, const RECT& rect, bool markDirty);
  // Copies the source's dirty regions (system memory, same format and size) and clears them.
  void UpdateFrom(TextureCore& source);
  // A managed texture leaves video memory: its video copy is taken again whole before the next
  // draw that uses it.
  void Evict();
  Surface* LevelSurface(UINT face, UINT level);
  void Upload(UINT face, UINT level, const RECT* region = nullptr);
  // Before a draw: palette textures follow the current palette, managed ones take what is dirty.
  void Prepare();
  void DropGL();

  Device* device;
  IDirect3DBaseTexture8* self;
  bool cube;
  UINT width, height, levels;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  GLuint glTexture = 0;
  GLenum glTarget = GL_TEXTURE_2D;
  std::vector<std::vector<BYTE>> memory;  // per face x level, in our format
  std::vector<std::unique_ptr<Surface>> surfaces;
  struct LevelLock {
    bool locked = false, writes = false, dirties = false;
    RECT rect{};
  };
  std::vector<LevelLock> locks;           // per face x level
  std::vector<std::vector<RECT>> dirty;   // per face, top-level coordinates
  UINT expandedPalette = 0xFFFFFFFF;
  uint64_t expandedVersion = 0;
  DWORD lod = 0;
  UINT Index(UINT face, UINT level) const { return face * levels + level; }
  UINT LevelWidth(UINT level) const { return width >> level ? width >> level : 1; }
  UINT LevelHeight(UINT level) const { return height >> level ? height >> level : 1; }
  RECT LevelRect(UINT level) const {
    return {0, 0, static_cast<LONG>(LevelWidth(level)), static_cast<LONG>(LevelHeight(level))};
  }

 private:
  void MarkDirty(UINT face, const RECT& topLevelRect);
  // The part of `level` a top-level region covers, widened to whole blocks.
  RECT LevelRegion(UINT level, const RECT& topLevelRect) const;
};

// Hands out the device with a reference, for GetDevice.
HRESULT HandOutDevice(Device* device, IDirect3DDevice8** out);

// The interface identities each object answers QueryInterface for.
bool Implements(const IDirect3DTexture8*, REFIID riid);
bool Implements(const IDirect3DCubeTexture8*, REFIID riid);
bool Implements(const IDirect3DVertexBuffer8*, REFIID riid);
bool Implements(const IDirect3DIndexBuffer8*, REFIID riid);
// QueryInterface's answer: `self` with a reference when `implements`.
HRESULT AnswerInterface(IUnknown* self, bool implements, void** object);

// What every resource answers alike.
template <typename Interface>
class Resource : public Interface, public Object {
 public:
  explicit Resource(Device* device) : Object(device, true) {}
  HRESULT QueryInterface(REFIID riid, void** object) override {
    Interface* self = this;
    return AnswerInterface(self, Implements(self, riid), object);
  }
  ULONG AddRef() override { return AddRefObject(); }
  ULONG Release() override { return ReleaseObject(); }
  HRESULT GetDevice(IDirect3DDevice8** out) override { return HandOutDevice(device_, out); }
  DWORD SetPriority(DWORD priority) override {
    DWORD old = priority_;
    priority_ = priority;
    return old;
  }
  DWORD GetPriority() override { return priority_; }
  void PreLoad() override {}

 protected:
  DWORD priority_ = 0;
};

template <typename Interface>
class TextureResource : public Resource<Interface> {
 public:
  TextureResource(Device* device, bool cube, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                  D3DPOOL pool)
      : Resource<Interface>(device), core(device, this, cube, width, height, levels, usage, format, pool) {}
  DWORD SetLOD(DWORD lod) override {
    DWORD old = core.lod;
    core.lod = lod;
    return old;
  }
  DWORD GetLOD() override { return core.lod; }
  DWORD GetLevelCount() override { return core.levels; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return core.LevelDesc(level, desc); }
  bool InDefaultPool() const override { return core.pool == D3DPOOL_DEFAULT; }
  void Evict() override { core.Evict(); }
  TextureCore core;
};

class Texture final : public TextureResource<IDirect3DTexture8> {
 public:
  Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  const char* KindName() const override { return "texture"; }
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT* rect) override;
};

class CubeTexture final : public TextureResource<IDirect3DCubeTexture8> {
 public:
  CubeTexture(Device* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  const char* KindName() const override { return "cube texture"; }
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
  HRESULT AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override;
};

TextureCore* CoreOf(IDirect3DBaseTexture8* texture);

// Vertex and index buffers keep a processor copy; unlocking sends the written range to GL.
class BufferCore {
 public:
  BufferCore(Device* device, UINT length, DWORD usage, D3DPOOL pool, bool index);
  ~BufferCore();
  HRESULT Create();
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags);
  HRESULT Unlock();
  void DropGL();

  Device* device;
  UINT length;
  DWORD usage;
  D3DPOOL pool;
  bool index;
  std::vector<BYTE> memory;
  GLuint glBuffer = 0;
  uint64_t id;  // never reused, unlike GL names
  int lockCount = 0;
  bool lockWrites = false;
  bool lockDiscard = false;
  UINT lockOffset = 0, lockEnd = 0;
  // Vertex buffers: the vertex array that reads them, for the layout it was set up with.
  GLuint vao = 0;
  DWORD vaoFvf = 0xFFFFFFFF;
  UINT vaoStride = 0;
  uint64_t vaoIndexBuffer = 0;
};

// One trace line for a buffer's Lock or Unlock, when the device traces.
void TraceBufferCall(Device* device, const char* kind, const char* call, UINT serial, UINT offset, UINT size,
                     DWORD flags);

template <typename Interface>
class BufferResource : public Resource<Interface> {
 public:
  BufferResource(Device* device, UINT length, DWORD usage, D3DPOOL pool, bool index, const char* name)
      : Resource<Interface>(device), core(device, length, usage, pool, index), name_(name) {}
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
    TraceBufferCall(this->device_, name_, "Lock", this->serial(), offset, size, flags);
    return core.Lock(offset, size, data, flags);
  }
  HRESULT Unlock() override {
    TraceBufferCall(this->device_, name_, "Unlock", this->serial(), 0, 0, 0);
    return core.Unlock();
  }
  bool InDefaultPool() const override { return core.pool == D3DPOOL_DEFAULT; }
  BufferCore core;

 private:
  const char* name_;
};

class VertexBuffer final : public BufferResource<IDirect3DVertexBuffer8> {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
      : BufferResource(device, length, usage, pool, false, "VertexBuffer"), fvf(fvf) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  const char* KindName() const override { return "vertex buffer"; }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  DWORD fvf;
};

class IndexBuffer final : public BufferResource<IDirect3DIndexBuffer8> {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
      : BufferResource(device, length, usage, pool, true, "IndexBuffer"), format(format) {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  const char* KindName() const override { return "index buffer"; }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  D3DFORMAT format;
};

class SwapChain final : public IDirect3DSwapChain8, public Object {
 public:
  SwapChain(Device* device, const D3DPRESENT_PARAMETERS& pp, bool implicit);
  ~SwapChain() override;
  HRESULT QueryInterface(REFIID, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
  HRESULT Create(HWND deviceWindow);
  void DropGL();
  bool InDefaultPool() const override { return true; }  // its back buffers are
  const char* KindName() const override { return "swap chain"; }
  Surface* Front() const { return backBuffers.front().get(); }  // back buffer 0, the one shown
  // Vertical sync: a windowed chain waits with the copy-and-wait swap effect, a full-screen one
  // unless its interval is immediate.
  int SwapInterval() const;
  // Whether back buffer 0 is drawn in the window itself: the device's own chain of one buffer of
  // the window's size and 32-bit pixels, on a window that is shown (every window of the offscreen
  // video driver is drawable), unless a test keeps it offscreen.
  bool DrawsInWindow() const;
  void ChooseTarget();
  HRESULT Presented(bool fromWindow);  // after the swap
  // An additional chain its application let go of lives on while one of its back buffers is
  // held, and goes with the last of them.
  bool BackBufferHeld() const;
  void BackBufferLetGo();

  D3DPRESENT_PARAMETERS pp;
  bool implicit;
  SDL_Window* window = nullptr;
  std::vector<std::unique_ptr<Surface>> backBuffers;
};

// ---------------------------------------------------------------------------------------------
// Fixed-function programs (ffshader.cpp)
struct StageKey {
  BYTE colorOp, colorArg0, colorArg1, colorArg2;
  BYTE alphaOp, alphaArg0, alphaArg1, alphaArg2;
  BYTE resultTemp, texType, coordSet, coordGen;
  BYTE transformCount, projected, pad0, pad1;
};

struct ProgramKey {
  BYTE rhw, normal, diffuse, specular, psize, texCount, blendWeights, depthTest;
  BYTE texSize[8];
  BYTE lighting, normalize, localViewer, specularEnable, colorVertex, diffuseSource, ambientSource,
      specularSource;
  BYTE emissiveSource, fogMode, fogTable, rangeFog, alphaFunc, flat, pointSprite, pointScale;
  BYTE lightTypes[8];
  BYTE stageCount, pad1[7];
  StageKey stages[D3D8_TEXTURE_STAGES];
};

enum UniformBlock {
  kBlockMatrices,
  kBlockLights,
  kBlockMaterial,
  kBlockFog,
  kBlockPixel,
  kBlockTexMatrices,
  kBlockViewport,
  kBlockPoint,
  kBlockCount
};

struct Program {
  GLuint name = 0;
  GLint uWVP = -1, uWV = -1, uNormalMat = -1, uViewport = -1, uPixelAdjust = -1;
  // vec4 arrays of 8: diffuse, specular, ambient, position, direction, attenuation, spot.
  GLint uLightArrays[7] = {-1, -1, -1, -1, -1, -1, -1};
  GLint uMatDiffuse = -1, uMatAmbient = -1, uMatSpecular = -1, uMatEmissive = -1, uMatPower = -1,
        uGlobalAmbient = -1;
  GLint uFogColor = -1, uFogParams = -1;
  GLint uTFactor = -1, uAlphaRef = -1;
  GLint uTexMatrix[D3D8_TEXTURE_STAGES] = {-1, -1, -1, -1};
  GLint uPoint = -1, uPointScale = -1;
  GLint uRowSign = -1;
  uint32_t seen[kBlockCount] = {};
};

std::string VertexShaderSource(const ProgramKey& key);
std::string FragmentShaderSource(const ProgramKey& key);
bool BuildProgram(const ProgramKey& key, Program* program, std::string* log);

// ---------------------------------------------------------------------------------------------
// Trace (trace.cpp)
class Trace {
 public:
  bool on = false;
  std::vector<std::string> lines;
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
};
// "#serial" or "0" for an object the device made.
std::string TraceName(IDirect3DBaseTexture8* texture);
std::string TraceName(IDirect3DSurface8* surface);
std::string TraceName(IDirect3DVertexBuffer8* buffer);
std::string TraceName(IDirect3DIndexBuffer8* buffer);
std::string TraceName(IDirect3DSwapChain8* swapChain);

// ---------------------------------------------------------------------------------------------
// Adapter (adapter.cpp)
const D3D8Adapter* AdapterAt(UINT adapter);
UINT AdapterCount();
bool ListHas(const std::vector<D3DFORMAT>& list, D3DFORMAT format);
// Display formats are X8R8G8B8, R5G6B5 and X1R5G5B5; a back-buffer format is shown in one
// (A8R8G8B8 on X8R8G8B8 ...).
bool IsDisplayFormat(D3DFORMAT format);
D3DFORMAT DisplayFormatOf(D3DFORMAT backBuffer);
// The mode a full-screen device runs the adapter in, which GetAdapterDisplayMode answers; null
// when the adapter is back at its desktop.
void SetAdapterMode(UINT adapter, const D3DDISPLAYMODE* mode);

// ---------------------------------------------------------------------------------------------
// Matrices
void MatrixMultiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out);  // out = a * b
D3DMATRIX MatrixIdentity();
// The upper 3 x 3 of the inverse transpose of `m`, rows first: how normals transform.
bool NormalMatrix(const D3DMATRIX& m, float out[9]);

// Vertex layout of a flexible vertex format.
struct VertexLayout {
  UINT stride = 0;
  UINT position = 0, positionSize = 0;  // floats
  int normal = -1, psize = -1, diffuse = -1, specular = -1;
  int tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  UINT texSize[8] = {};
  UINT texCount = 0;
};
VertexLayout LayoutOf(DWORD fvf);
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives);

}  // namespace d3d8gl
