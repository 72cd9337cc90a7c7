// The device: one GL context (the window's), the state Direct3D keeps, and the cached GL state
// that state turns into at each draw.
#pragma once

#include <string>
#include <unordered_set>

#include "platform/d3d8/d3d8_internal.h"

namespace d3d8gl {

struct ProgramKeyHash {
  size_t operator()(const ProgramKey& key) const;
};
struct ProgramKeyEqual {
  bool operator()(const ProgramKey& a, const ProgramKey& b) const { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// What needs sending to GL before the next draw.
enum DirtyBits : uint32_t {
  kDirtyTarget = 1u << 0,
  kDirtyViewport = 1u << 1,
  kDirtyBlend = 1u << 2,
  kDirtyDepth = 1u << 3,
  kDirtyStencil = 1u << 4,
  kDirtyRaster = 1u << 5,
  kDirtyProgram = 1u << 6,
  kDirtyAll = 0x7F,
};

struct LightSlot {
  D3DLIGHT8 light{};
  bool enabled = false;
  bool set = false;
};

class Device final : public IDirect3DDevice8 {
 public:
  Device(IDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior);
  ~Device();
  HRESULT Init(D3DPRESENT_PARAMETERS* pp);

  // IUnknown
  HRESULT QueryInterface(REFIID, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDirect3DDevice8
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT ResourceManagerDiscardBytes(DWORD bytes) override;
  HRESULT GetDirect3D(IDirect3D8** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pp, IDirect3DSwapChain8** swapChain) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** texture) override;
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture8** texture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                             BOOL lockable, IDirect3DSurface8** surface) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    IDirect3DSurface8** surface) override;
  HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
  HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count, IDirect3DSurface8* dest,
                    const POINT* destPoints) override;
  HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override;
  HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* material) override;
  HRESULT GetMaterial(D3DMATERIAL8* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT ValidateDevice(DWORD* passes) override;
  HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) override;
  HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) override;
  HRESULT SetCurrentTexturePalette(UINT paletteNumber) override;
  HRESULT GetCurrentTexturePalette(UINT* paletteNumber) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                               UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                 const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                 UINT stride) override;
  HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
  HRESULT SetVertexShader(DWORD handle) override;
  HRESULT GetVertexShader(DWORD* handle) override;
  HRESULT DeleteVertexShader(DWORD handle) override;
  HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;
  HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) override;
  HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
  HRESULT SetPixelShader(DWORD handle) override;
  HRESULT GetPixelShader(DWORD* handle) override;
  HRESULT DeletePixelShader(DWORD handle) override;
  HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;

  // Inside the device.
  bool MakeCurrent();  // our context current on our window; false when there is none
  void Register(Object* object, bool counted);
  void Unregister(Object* object, bool counted);
  // A reference an object holds on the device: every counted object while it lives, the device's
  // own surfaces while the application holds them. The last one may delete the device.
  void HoldFromObject();
  void DropObjectHold();
  void TextureChanged(TextureCore* texture);  // a managed texture bound to a stage has new dirt
  void Forget(TextureCore* texture);  // unbind from stages and targets before it goes
  void Forget(BufferCore* buffer);
  void Forget(Surface* surface);
  void ForgetGLTexture(GLuint texture);
  void ForgetGLRenderbuffer(GLuint renderbuffer);
  void ForgetVertexArray(GLuint vao);
  const PALETTEENTRY* CurrentPalette(UINT* number, uint64_t* version);
  HRESULT TakeCreationFailure();  // D3D_OK, or an injected failure
  HRESULT TakeBufferLockFailure();  // the same for buffer locks
  bool OffersMultiSample(D3DMULTISAMPLE_TYPE type) const;
  template <typename Made, typename Interface, typename Setup>
  HRESULT Finish(Made* made, Setup setup, Interface** out);
  bool TakesTextureFormat(DWORD usage, D3DFORMAT format) const;
  UINT NextSerial() { return ++serials_; }
  bool ReadTarget(UINT* width, UINT* height, std::vector<DWORD>* pixels);
  // The first OpenGL error pending on the context (0 when none); every pending one is cleared.
  UINT TakeGLError();
  GLuint FramebufferFor(Surface* color, Surface* depth);
  void InvalidateGLState();  // another user of the context may have changed anything
  void YieldGLState();       // unbind what would disturb another user of the context
  UINT LiveObjects() const { return static_cast<UINT>(liveCounted_); }
  std::string LastFragmentSource() const { return keyValid_ ? FragmentShaderSource(lastKey_) : std::string(); }
  // The live objects counted by kind, "3 texture, 1 vertex buffer", kinds in name order.
  std::string LiveObjectsByKind() const;
  // Back buffers drawn in the window: its pixels of `r` into the surface's texture and back.
  enum class RowsTo { kTexture, kWindow };
  bool CopyWindowRows(Surface* back, const RECT& r, RowsTo to);
  // A frame was shown: the counts move to the last frame's, and a double-buffered window's
  // picture is now in its front buffer.
  void FramePresented(bool swapped);
  void ChooseTargets() {
    if (swap_) swap_->ChooseTarget();
  }
  D3D8FrameCounts lastFrame;
  bool keepOffscreen = false;

  Trace trace;
  bool lost = false;
  bool resetAllowed = false;
  HRESULT failResult = D3D_OK;
  int failCount = 0;
  HRESULT lockFailResult = D3D_OK;
  int lockFailCount = 0;
  D3DCAPS8 caps{};
  bool hasAnisotropy = false;
  float maxAnisotropy = 1.0f;
  bool hasMirrorOnce = false;

 private:
  friend class SwapChain;
  void SetDefaultState();
  HRESULT CheckPresentation(const D3DPRESENT_PARAMETERS& pp) const;
  HRESULT CreateImplicit(D3DPRESENT_PARAMETERS* pp);
  HRESULT ApplyPresentation();
  void LeaveFullScreen();
  D3DDISPLAYMODE FullScreenMode() const;  // what the display runs in while the device is full screen
  void ReleaseGLObjects();
  void BindTarget();
  bool HoldsDefaultPool() const;  // what Reset would take from the application
  void NeedReset();
  void RefreshActiveLights();
  bool BindStream();
  bool PrepareDraw();
  void ApplyFixedState();
  void ApplyProgram();
  void ApplyUniforms();
  // Sends a uniform the program has, counting it for the frame's report.
  template <typename Send, typename... Values>
  void SendUniform(Send send, GLint location, Values... values) {
    if (location < 0) return;
    ++counts_.uniformCalls;
    send(location, values...);
  }
  void ApplyTextures();
  void ApplySampler(DWORD stage);
  void BuildKey(ProgramKey* key) const;
  // Whether the bound target has depth to test: without a depth buffer GL's test passes and
  // writes nothing, as Direct3D's does; the window's own buffers stand in only for a depth surface.
  bool HasDepthBuffer() const { return depthStencil_ != nullptr || !windowTarget_; }
  void UpdateMatrices();
  void UpdateLights();
  void SetupVertexArray(GLuint vao, DWORD fvf, UINT stride, GLuint buffer);
  bool StreamUser(GLuint buffer, GLsizeiptr* size, GLintptr* used, const void* data, UINT bytes, UINT align,
                  GLintptr* offset);
  HRESULT DrawUser(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride,
                   const void* indices, D3DFORMAT indexFormat, UINT vertexTotal);

  void MarkState(DWORD state);
  void MarkStageState(DWORD stage, DWORD type);

  ULONG refs_ = 1;
  ULONG objectHolds_ = 0;
  size_t liveCounted_ = 0;
  UINT serials_ = 0;
  std::unordered_set<Object*> objects_;
  IDirect3D8* d3d_;
  UINT adapter_;
  D3DDEVTYPE type_;
  HWND focus_;
  DWORD behavior_;
  D3DPRESENT_PARAMETERS pp_{};
  SDL_Window* window_ = nullptr;
  SDL_Window* fullScreenWindow_ = nullptr;  // the window we made full screen, to give back
  void* context_ = nullptr;
  bool inScene_ = false;

  // Direct3D state.
  DWORD rs_[256] = {};
  DWORD tss_[8][D3DTSS_COUNT] = {};
  D3DMATRIX world_, view_, projection_, textureMatrix_[8];
  D3DVIEWPORT8 viewport_{};
  D3DMATERIAL8 material_{};
  std::vector<LightSlot> lights_;
  TextureCore* textures_[8] = {};
  IDirect3DBaseTexture8* textureObjects_[8] = {};
  VertexBuffer* stream_ = nullptr;
  UINT streamStride_ = 0;
  IndexBuffer* indices_ = nullptr;
  UINT baseVertex_ = 0;
  DWORD fvf_ = 0;
  bool rhwDepth_ = false;  // the depth range last sent is the one for pre-transformed vertices
  DWORD pixelShader_ = 0;
  std::unique_ptr<SwapChain> swap_;
  std::unique_ptr<Surface> autoDepth_;
  Surface* renderTarget_ = nullptr;
  Surface* depthStencil_ = nullptr;
  std::unordered_map<UINT, std::vector<PALETTEENTRY>> palettes_;
  std::unordered_map<UINT, uint64_t> paletteVersions_;
  uint64_t paletteClock_ = 0;
  UINT currentPalette_ = 0;

  // GL state, as last sent.
  uint32_t dirty_ = kDirtyAll;
  uint32_t samplerDirty_ = 0xFF;        // stages whose sampler is to be bound again
  uint32_t samplerStateDirty_ = 0xFF;   // stages whose sampler's parameters changed
  uint32_t textureDirty_ = 0xFF;
  uint32_t versions_[kBlockCount] = {1, 1, 1, 1, 1, 1, 1, 1};
  uint32_t matricesBuilt_ = 0, lightsBuilt_ = 0;
  float wvp_[16], wv_[16], normalMat_[9];
  float lightData_[7][8][4] = {};
  int activeLightIndex_[8] = {};
  int activeLights_ = 0;
  ProgramKey lastKey_{};
  bool keyValid_ = false;
  std::unordered_map<ProgramKey, std::unique_ptr<Program>, ProgramKeyHash, ProgramKeyEqual> programs_;
  Program* program_ = nullptr;
  GLuint boundProgram_ = 0;
  GLuint boundVao_ = 0;
  GLuint boundFramebuffer_ = 0xFFFFFFFF;
  GLuint boundTextures_[8] = {};
  GLenum boundTargets_[8] = {};
  GLuint samplers_[8] = {};
  GLuint userVao_ = 0;
  DWORD userVaoFvf_ = 0xFFFFFFFF;
  UINT userVaoStride_ = 0;
  GLuint userBuffer_ = 0, userIndexBuffer_ = 0;
  GLsizeiptr userBufferSize_ = 0, userIndexSize_ = 0;
  GLintptr userBufferUsed_ = 0, userIndexUsed_ = 0;

  struct FramebufferEntry {
    GLuint colorTexture;
    GLenum colorTarget;
    GLint colorLevel;
    GLuint colorRenderbuffer;
    GLuint depthRenderbuffer;
    GLuint framebuffer;
  };
  std::vector<FramebufferEntry> framebuffers_;
  bool clipControl_ = false;
  bool windowTarget_ = false;    // the bound target is the window's own framebuffer
  bool doubleBuffered_ = false;  // the window has a back and a front buffer
  bool frontHoldsFrame_ = false; // presented, and not drawn into since
  D3D8FrameCounts counts_;       // this frame's, so far
  UINT targetWidth_ = 0, targetHeight_ = 0;
};

Device* AsDevice(IDirect3DDevice8* device);
Surface* AsSurface(IDirect3DSurface8* surface);

}  // namespace d3d8gl
