// The device's answers by pool and by kind of object: the scratch pool, buffer usages, DXT locks
// by pool, depth image surfaces, containers, back-buffer types, the references of an additional
// swap chain's back buffers, eviction of managed textures, the parameters written back, copy swap
// effects and the display after a full-screen mode change.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8_fixture.h"
#include "platform/window.h"

namespace d3d8test {
namespace {

// Owns one reference of a COM object; a failed assertion leaks nothing.
struct Releaser {
  void operator()(IUnknown* object) const {
    if (object) object->Release();
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Releaser>;

class PoolsTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    CreateDevice();
  }
  // The device's reference count, read without changing it.
  ULONG DeviceRefs() {
    device_->AddRef();
    return device_->Release();
  }
  static D3DPRESENT_PARAMETERS Windowed(D3DSWAPEFFECT effect, UINT count = 1) {
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = effect;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = count;
    return pp;
  }
  Owned<IDirect3DSwapChain8> Chain() {
    D3DPRESENT_PARAMETERS pp = Windowed(D3DSWAPEFFECT_COPY);
    IDirect3DSwapChain8* chain = nullptr;
    EXPECT_EQ(device_->CreateAdditionalSwapChain(&pp, &chain), D3D_OK);
    return Owned<IDirect3DSwapChain8>(chain);
  }
};

DWORD FirstTexel(const D3DLOCKED_RECT& locked) { return *static_cast<const DWORD*>(locked.pBits); }

// Scratch textures and cube textures live in system memory: they lock and copy, keep their
// contents over a Reset, and the device never draws from them.
TEST_F(PoolsTest, ScratchTexturesLockAndCopyButAreNeverDrawn) {
  IDirect3DTexture8* made = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &made), D3D_OK);
  Owned<IDirect3DTexture8> texture(made);
  IDirect3DCubeTexture8* madeCube = nullptr;
  ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &madeCube), D3D_OK);
  Owned<IDirect3DCubeTexture8> cube(madeCube);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Pool, D3DPOOL_SCRATCH);
  ASSERT_EQ(cube->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Pool, D3DPOOL_SCRATCH);

  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int i = 0; i < 16; ++i) static_cast<DWORD*>(locked.pBits)[i] = 0xFF336699;
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &locked, nullptr, 0), D3D_OK);
  *static_cast<DWORD*>(locked.pBits) = 0xFF102030;
  ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0), D3D_OK);

  // Copies out of and into a scratch level.
  IDirect3DSurface8 *rawImage = nullptr, *rawLevel = nullptr, *rawFace = nullptr;
  ASSERT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &rawImage), D3D_OK);
  Owned<IDirect3DSurface8> image(rawImage);
  ASSERT_EQ(texture->GetSurfaceLevel(0, &rawLevel), D3D_OK);
  Owned<IDirect3DSurface8> level(rawLevel);
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &rawFace), D3D_OK);
  Owned<IDirect3DSurface8> face(rawFace);
  ASSERT_EQ(device_->CopyRects(level.get(), nullptr, 0, image.get(), nullptr), D3D_OK);
  ASSERT_EQ(image->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(FirstTexel(locked), 0xFF336699u) << "copied out of the scratch level";
  image->UnlockRect();
  ASSERT_EQ(device_->CopyRects(face.get(), nullptr, 0, level.get(), nullptr), D3D_OK);
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(FirstTexel(locked), 0xFF102030u) << "copied into the scratch level";
  texture->UnlockRect(0);

  // Never drawn from, nor updated into a texture that is.
  struct Refused {
    const char* name;
    IDirect3DBaseTexture8* texture;
  } refused[] = {{"texture", texture.get()}, {"cube texture", cube.get()}};
  for (const Refused& r : refused) {
    EXPECT_EQ(device_->SetTexture(0, r.texture), D3DERR_INVALIDCALL) << r.name;
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    ASSERT_EQ(device_->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, nullptr) << r.name << ": the stage keeps what it had";
  }
  IDirect3DTexture8* rawTarget = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rawTarget), D3D_OK);
  Owned<IDirect3DTexture8> target(rawTarget);
  EXPECT_EQ(device_->UpdateTexture(texture.get(), target.get()), D3DERR_INVALIDCALL);
  target.reset();

  // Not in the default pool: a Reset goes past them and keeps their contents.
  ASSERT_EQ(device_->Reset(&pp_), D3D_OK);
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(FirstTexel(locked), 0xFF102030u);
  texture->UnlockRect(0);
}

// Vertex and index buffers refuse the render-target and depth-stencil usages and the scratch pool,
// as textures do, and hand out null when they refuse.
TEST_F(PoolsTest, BuffersRefuseTargetUsagesAndTheScratchPool) {
  struct Case {
    const char* name;
    DWORD usage;
    D3DPOOL pool;
    HRESULT expected;
  } cases[] = {
      {"render target", D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
      {"depth stencil", D3DUSAGE_DEPTHSTENCIL, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"both target usages", D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
      {"scratch", 0, D3DPOOL_SCRATCH, D3DERR_INVALIDCALL},
      {"a pool Direct3D 8 has not", 0, static_cast<D3DPOOL>(4), D3DERR_INVALIDCALL},
      {"dynamic write-only in the default pool", D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, D3D_OK},
      {"managed", 0, D3DPOOL_MANAGED, D3D_OK},
      {"system memory", D3DUSAGE_SOFTWAREPROCESSING, D3DPOOL_SYSTEMMEM, D3D_OK},
  };
  for (const Case& c : cases) {
    IDirect3DVertexBuffer8* vertices = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
    const HRESULT madeVertices = device_->CreateVertexBuffer(64, c.usage, kTLFvf, c.pool, &vertices);
    Owned<IDirect3DVertexBuffer8> ownedVertices(SUCCEEDED(madeVertices) ? vertices : nullptr);
    IDirect3DIndexBuffer8* indices = reinterpret_cast<IDirect3DIndexBuffer8*>(1);
    const HRESULT madeIndices = device_->CreateIndexBuffer(64, c.usage, D3DFMT_INDEX16, c.pool, &indices);
    Owned<IDirect3DIndexBuffer8> ownedIndices(SUCCEEDED(madeIndices) ? indices : nullptr);
    EXPECT_EQ(madeVertices, c.expected) << c.name;
    ASSERT_EQ(madeIndices, c.expected) << c.name;
    if (FAILED(c.expected)) {
      EXPECT_EQ(vertices, nullptr) << c.name;
      EXPECT_EQ(indices, nullptr) << c.name;
      continue;
    }
    ASSERT_EQ(madeVertices, c.expected) << c.name;
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(vertices->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Pool, c.pool) << c.name;
    EXPECT_EQ(desc.Usage, c.usage) << c.name;
  }
}

// A rectangle whose edges are not on 4-pixel blocks locks a DXT level in the managed, system-memory
// and scratch pools (at the block that holds its corner) and is refused in the default pool; a
// level smaller than a block locks whole everywhere.
TEST_F(PoolsTest, DXTLocksOffTheBlocksOnlyOutsideTheDefaultPool) {
  struct Rect {
    const char* name;
    UINT level;
    RECT rect;
    bool onBlocks;
    size_t offset;  // bytes from the level's first block, for DXT1 (8 bytes a block, 2 blocks a row)
  } rects[] = {
      {"whole level", 0, {0, 0, 8, 8}, true, 0},
      {"one block", 0, {4, 4, 8, 8}, true, 24},
      {"left edge inside a block", 0, {1, 0, 4, 4}, false, 0},
      {"bottom edge inside a block", 0, {4, 0, 8, 6}, false, 8},
      {"corner inside the last block", 0, {5, 6, 7, 7}, false, 24},
      {"a 2 x 2 level whole", 2, {0, 0, 2, 2}, true, 0},
      {"a 2 x 2 level in part", 2, {0, 0, 1, 1}, false, 0},
  };
  for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM, D3DPOOL_SCRATCH}) {
    IDirect3DTexture8* made = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 3, 0, D3DFMT_DXT1, pool, &made), D3D_OK) << pool;
    Owned<IDirect3DTexture8> texture(made);
    for (const Rect& r : rects) {
      D3DLOCKED_RECT whole{};
      ASSERT_EQ(texture->LockRect(r.level, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
      texture->UnlockRect(r.level);
      const bool taken = r.onBlocks || pool != D3DPOOL_DEFAULT;
      D3DLOCKED_RECT locked{7, reinterpret_cast<void*>(1)};
      EXPECT_EQ(texture->LockRect(r.level, &locked, &r.rect, 0), taken ? D3D_OK : D3DERR_INVALIDCALL)
          << r.name << " in pool " << pool;
      if (!taken) {
        EXPECT_EQ(locked.pBits, nullptr) << r.name << " in pool " << pool;
        continue;
      }
      EXPECT_EQ(static_cast<BYTE*>(locked.pBits) - static_cast<BYTE*>(whole.pBits), static_cast<ptrdiff_t>(r.offset))
          << r.name << " in pool " << pool;
      EXPECT_EQ(texture->UnlockRect(r.level), D3D_OK);
    }
  }
}

// Image surfaces take a depth format exactly where CheckDeviceFormat offers it for surfaces, and
// lock in system memory.
TEST_F(PoolsTest, DepthImageSurfacesWhereTheAdapterOffersTheFormat) {
  D3D8Adapter adapter = D3D8DefaultAdapter();
  adapter.depthFormats = {D3DFMT_D16, D3DFMT_D24S8};
  ASSERT_EQ(device_->Release(), 0u);
  device_ = nullptr;
  D3D8SetAdapters({adapter});
  CreateDevice(D3DFMT_X8R8G8B8, D3DFMT_D16);
  for (D3DFORMAT format : {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D15S1, D3DFMT_D16_LOCKABLE}) {
    const HRESULT offered =
        d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE, format);
    IDirect3DSurface8* made = reinterpret_cast<IDirect3DSurface8*>(1);
    ASSERT_EQ(device_->CreateImageSurface(8, 4, format, &made), offered == D3D_OK ? D3D_OK : D3DERR_INVALIDCALL)
        << format;
    Owned<IDirect3DSurface8> image(made);
    if (offered != D3D_OK) {
      EXPECT_EQ(made, nullptr) << format;
      continue;
    }
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(image->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, format);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(desc.Width, 8u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(image->LockRect(&locked, nullptr, 0), D3D_OK) << format;
    EXPECT_NE(locked.pBits, nullptr);
    EXPECT_EQ(image->UnlockRect(), D3D_OK);
  }
}

// Asked for IUnknown, a surface hands out its container: the texture of a texture level, the
// device for every other surface.
TEST_F(PoolsTest, GetContainerAnswersIUnknownWithTheContainer) {
  IDirect3DTexture8* rawTexture = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &rawTexture), D3D_OK);
  Owned<IDirect3DTexture8> texture(rawTexture);
  IDirect3DCubeTexture8* rawCube = nullptr;
  ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &rawCube), D3D_OK);
  Owned<IDirect3DCubeTexture8> cube(rawCube);
  struct Case {
    const char* name;
    std::function<HRESULT(IDirect3DSurface8**)> get;
    IUnknown* container;
  } cases[] = {
      {"texture level", [&](IDirect3DSurface8** s) { return texture->GetSurfaceLevel(1, s); }, texture.get()},
      {"cube face", [&](IDirect3DSurface8** s) { return cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_Y, 0, s); },
       cube.get()},
      {"image surface", [&](IDirect3DSurface8** s) { return device_->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, s); },
       device_},
      {"back buffer", [&](IDirect3DSurface8** s) { return device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, s); },
       device_},
      {"depth surface", [&](IDirect3DSurface8** s) { return device_->GetDepthStencilSurface(s); }, device_},
      {"render target",
       [&](IDirect3DSurface8** s) {
         return device_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, s);
       },
       device_},
  };
  for (const Case& c : cases) {
    IDirect3DSurface8* raw = nullptr;
    ASSERT_EQ(c.get(&raw), D3D_OK) << c.name;
    Owned<IDirect3DSurface8> surface(raw);
    void* container = nullptr;
    ASSERT_EQ(surface->GetContainer(IID_IUnknown, &container), S_OK) << c.name;
    Owned<IUnknown> held(static_cast<IUnknown*>(container));
    EXPECT_EQ(container, static_cast<void*>(c.container)) << c.name;
  }
}

// GetBackBuffer takes the left and right types as mono, on the device and on an additional swap
// chain; other types are refused with null handed out.
TEST_F(PoolsTest, GetBackBufferTakesLeftAndRightAsMono) {
  Owned<IDirect3DSwapChain8> chain = Chain();
  ASSERT_NE(chain, nullptr);
  struct Source {
    const char* name;
    std::function<HRESULT(DWORD, IDirect3DSurface8**)> get;
  } sources[] = {
      {"device", [&](DWORD t, IDirect3DSurface8** s) { return device_->GetBackBuffer(0, static_cast<D3DBACKBUFFER_TYPE>(t), s); }},
      {"swap chain", [&](DWORD t, IDirect3DSurface8** s) { return chain->GetBackBuffer(0, static_cast<D3DBACKBUFFER_TYPE>(t), s); }},
  };
  struct Case {
    DWORD type;
    HRESULT expected;
  } cases[] = {{D3DBACKBUFFER_TYPE_MONO, D3D_OK},
               {D3DBACKBUFFER_TYPE_LEFT, D3D_OK},
               {D3DBACKBUFFER_TYPE_RIGHT, D3D_OK},
               {3, D3DERR_INVALIDCALL},
               {0xFFFFFFFF, D3DERR_INVALIDCALL}};
  for (const Source& source : sources) {
    IDirect3DSurface8* rawMono = nullptr;
    ASSERT_EQ(source.get(D3DBACKBUFFER_TYPE_MONO, &rawMono), D3D_OK) << source.name;
    Owned<IDirect3DSurface8> mono(rawMono);
    for (const Case& c : cases) {
      IDirect3DSurface8* raw = reinterpret_cast<IDirect3DSurface8*>(1);
      const HRESULT hr = source.get(c.type, &raw);
      Owned<IDirect3DSurface8> got(SUCCEEDED(hr) ? raw : nullptr);
      EXPECT_EQ(hr, c.expected) << source.name << " type " << c.type;
      EXPECT_EQ(raw, FAILED(c.expected) ? nullptr : mono.get()) << source.name << " type " << c.type;
    }
  }
}

// The back buffers of an additional swap chain count the caller's references and hold the device
// while it has any, as the device's own do; releasing one more often than it was taken frees
// nothing, and a chain its caller lets go of lives on while one of its back buffers is held.
TEST_F(PoolsTest, AdditionalBackBuffersCountTheirReferencesOnTheDevice) {
  const ULONG base = DeviceRefs();
  Owned<IDirect3DSwapChain8> chain = Chain();
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(DeviceRefs(), base + 1) << "the chain holds the device";
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  struct Step {
    const char* name;
    std::function<ULONG()> call;
    ULONG result, deviceRefs;
  } steps[] = {
      {"AddRef", [&] { return back->AddRef(); }, 2, base + 2},
      {"Release", [&] { return back->Release(); }, 1, base + 2},
      {"last Release", [&] { return back->Release(); }, 0, base + 1},
      {"one Release too many", [&] { return back->Release(); }, 0, base + 1},
      {"another one", [&] { return back->Release(); }, 0, base + 1},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.call(), s.result) << s.name;
    EXPECT_EQ(DeviceRefs(), s.deviceRefs) << s.name;
  }
  // The chain is whole after the extra releases.
  ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(back, nullptr), D3D_OK);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.0f, 0), D3D_OK);
  EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  IDirect3DSurface8* own = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &own), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(own, nullptr), D3D_OK);
  own->Release();

  // Released by its caller while a back buffer is held: the chain stays until that goes.
  EXPECT_EQ(chain.release()->Release(), 0u);
  D3DSURFACE_DESC desc{};
  EXPECT_EQ(back->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(DeviceRefs(), base + 2) << "the held back buffer and its chain hold the device";
  D3DPRESENT_PARAMETERS pp = pp_;
  EXPECT_EQ(device_->Reset(&pp), D3DERR_DEVICELOST) << "a default-pool back buffer is still held";
  EXPECT_EQ(back->Release(), 0u);
  EXPECT_EQ(DeviceRefs(), base) << "the chain went with its last back buffer";
  EXPECT_EQ(device_->Reset(&pp), D3D_OK);
}

// ResourceManagerDiscardBytes takes managed textures out of video memory, whatever the count: what
// was locked without marking it dirty shows at the next draw after it.
TEST_F(PoolsTest, DiscardingBytesEvictsManagedTextures) {
  struct Case {
    const char* name;
    DWORD bytes;
  } cases[] = {{"everything", 0}, {"a few bytes", 1}};
  for (const Case& c : cases) {
    IDirect3DTexture8* made = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK);
    Owned<IDirect3DTexture8> texture(made);
    auto fill = [&](DWORD texel, DWORD flags) {
      D3DLOCKED_RECT locked{};
      ASSERT_EQ(texture->LockRect(0, &locked, nullptr, flags), D3D_OK);
      for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
          reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = texel;
      texture->UnlockRect(0);
    };
    auto drawn = [&] {
      device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
      DrawQuad(8, 8, 56, 56, 0xFFFFFFFF);
      return Pixel(32, 32);
    };
    fill(0xFFFF0000, 0);
    ASSERT_EQ(device_->SetTexture(0, texture.get()), D3D_OK);
    EXPECT_EQ(drawn(), 0xFFFF0000u) << c.name;
    fill(0xFF0000FF, D3DLOCK_NO_DIRTY_UPDATE);
    EXPECT_EQ(drawn(), 0xFFFF0000u) << c.name << ": not dirty, the video copy stays";
    EXPECT_EQ(device_->ResourceManagerDiscardBytes(c.bytes), D3D_OK);
    EXPECT_EQ(drawn(), 0xFF0000FFu) << c.name << ": evicted, the texture is taken again";
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
  }
}

// CreateAdditionalSwapChain and Reset write the back-buffer sizes they chose for sizes given as 0
// (the window's client size) and keep the ones given.
TEST_F(PoolsTest, SizesGivenAsZeroAreWrittenBack) {
  HWND second = SecondWindow(48, 40);
  struct Case {
    const char* name;
    UINT width, height;
    HWND window;
    UINT writtenWidth, writtenHeight;
  } cases[] = {
      {"both sizes from the device's window", 0, 0, nullptr, 64, 64},
      {"the height from the device's window", 32, 0, nullptr, 32, 64},
      {"the width from the device's window", 0, 16, nullptr, 64, 16},
      {"both given", 40, 24, nullptr, 40, 24},
      {"both sizes from a window of its own", 0, 0, second, 48, 40},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS pp = Windowed(D3DSWAPEFFECT_DISCARD, 0);
    pp.BackBufferWidth = c.width;
    pp.BackBufferHeight = c.height;
    pp.hDeviceWindow = c.window;
    IDirect3DSwapChain8* made = nullptr;
    ASSERT_EQ(device_->CreateAdditionalSwapChain(&pp, &made), D3D_OK) << c.name;
    Owned<IDirect3DSwapChain8> chain(made);
    EXPECT_EQ(pp.BackBufferWidth, c.writtenWidth) << "CreateAdditionalSwapChain, " << c.name;
    EXPECT_EQ(pp.BackBufferHeight, c.writtenHeight) << "CreateAdditionalSwapChain, " << c.name;
    EXPECT_EQ(pp.BackBufferCount, 1u) << "CreateAdditionalSwapChain, " << c.name;
    chain.reset();

    pp = Windowed(D3DSWAPEFFECT_DISCARD, 0);
    pp.BackBufferWidth = c.width;
    pp.BackBufferHeight = c.height;
    pp.hDeviceWindow = c.window;
    ASSERT_EQ(device_->Reset(&pp), D3D_OK) << c.name;
    EXPECT_EQ(pp.BackBufferWidth, c.writtenWidth) << "Reset, " << c.name;
    EXPECT_EQ(pp.BackBufferHeight, c.writtenHeight) << "Reset, " << c.name;
    EXPECT_EQ(pp.BackBufferCount, 1u) << "Reset, " << c.name;
    IDirect3DSurface8* raw = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &raw), D3D_OK);
    Owned<IDirect3DSurface8> back(raw);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, c.writtenWidth) << c.name;
    EXPECT_EQ(desc.Height, c.writtenHeight) << c.name;
  }
  ASSERT_EQ(device_->Reset(&pp_), D3D_OK);
}

// A copy swap effect shows one back buffer: asked for more, CreateDevice, Reset and
// CreateAdditionalSwapChain refuse it.
TEST_F(PoolsTest, ACopySwapEffectWithSeveralBackBuffersIsRefused) {
  HWND second = SecondWindow(32, 32);
  struct Case {
    D3DSWAPEFFECT effect;
    UINT count;
    HRESULT expected;
  } cases[] = {
      {D3DSWAPEFFECT_COPY, 0, D3D_OK},
      {D3DSWAPEFFECT_COPY, 1, D3D_OK},
      {D3DSWAPEFFECT_COPY, 2, D3DERR_INVALIDCALL},
      {D3DSWAPEFFECT_COPY_VSYNC, 1, D3D_OK},
      {D3DSWAPEFFECT_COPY_VSYNC, 3, D3DERR_INVALIDCALL},
      {D3DSWAPEFFECT_DISCARD, 3, D3D_OK},
      {D3DSWAPEFFECT_FLIP, 2, D3D_OK},
  };
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS pp = Windowed(c.effect, c.count);
    IDirect3DSwapChain8* made = reinterpret_cast<IDirect3DSwapChain8*>(1);
    const HRESULT hr = device_->CreateAdditionalSwapChain(&pp, &made);
    Owned<IDirect3DSwapChain8> chain(SUCCEEDED(hr) ? made : nullptr);
    EXPECT_EQ(hr, c.expected) << c.effect << " x " << c.count;
    if (FAILED(hr)) {
      EXPECT_EQ(made, nullptr);
    }
    chain.reset();

    pp = Windowed(c.effect, c.count);
    pp.hDeviceWindow = hwnd_;
    EXPECT_EQ(device_->Reset(&pp), c.expected) << "Reset " << c.effect << " x " << c.count;
    ASSERT_EQ(device_->Reset(&pp_), D3D_OK);

    pp = Windowed(c.effect, c.count);
    pp.hDeviceWindow = second;
    IDirect3DDevice8* other = nullptr;
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, second, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &other),
              c.expected)
        << "CreateDevice " << c.effect << " x " << c.count;
    Owned<IDirect3DDevice8> ownedOther(other);
  }
}

// After a full-screen mode change the screen's metrics and the adapter's display mode are the
// device's mode, until the device leaves full screen (by Reset or by going).
TEST_F(PoolsTest, AFullScreenModeIsTheDisplaysUntilTheDeviceLeavesIt) {
  ASSERT_EQ(device_->Release(), 0u);
  device_ = nullptr;
  D3D8Adapter adapter = D3D8DefaultAdapter();
  adapter.desktop = {1280, 1024, 60, D3DFMT_X8R8G8B8};
  adapter.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_R5G6B5}};
  D3D8SetAdapters({adapter});
  PlatformSetScreenSize(1280, 1024);
  std::unique_ptr<const char, void (*)(const char*)> restore("screen", [](const char*) { PlatformSetScreenSize(0, 0); });
  auto fullScreen = [&](UINT w, UINT h, D3DFORMAT format, UINT rate) {
    D3DPRESENT_PARAMETERS pp{};
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = format;
    pp.FullScreen_RefreshRateInHz = rate;
    pp.hDeviceWindow = hwnd_;
    return pp;
  };
  D3DPRESENT_PARAMETERS windowed = Windowed(D3DSWAPEFFECT_COPY);
  windowed.hDeviceWindow = hwnd_;
  struct Step {
    const char* name;
    std::function<HRESULT()> call;
    D3DDISPLAYMODE shown;
  } steps[] = {
      {"before", [] { return D3D_OK; }, adapter.desktop},
      {"full screen at 640 x 480",
       [&] {
         D3DPRESENT_PARAMETERS pp = fullScreen(640, 480, D3DFMT_A8R8G8B8, 60);
         return d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_);
       },
       {640, 480, 60, D3DFMT_X8R8G8B8}},
      {"reset to 800 x 600 in 16 bits",
       [&] {
         D3DPRESENT_PARAMETERS pp = fullScreen(800, 600, D3DFMT_R5G6B5, 75);
         return device_->Reset(&pp);
       },
       {800, 600, 75, D3DFMT_R5G6B5}},
      {"reset to a window", [&] { return device_->Reset(&windowed); }, adapter.desktop},
      {"full screen again",
       [&] {
         D3DPRESENT_PARAMETERS pp = fullScreen(640, 480, D3DFMT_X8R8G8B8, 60);
         return device_->Reset(&pp);
       },
       {640, 480, 60, D3DFMT_X8R8G8B8}},
      {"the device released",
       [&] {
         const ULONG left = device_->Release();
         device_ = nullptr;
         return left == 0 ? D3D_OK : E_FAIL;
       },
       adapter.desktop},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(s.call(), D3D_OK) << s.name;
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(s.shown.Width)) << s.name;
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), static_cast<int>(s.shown.Height)) << s.name;
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, s.shown.Width) << s.name;
    EXPECT_EQ(mode.Height, s.shown.Height) << s.name;
    EXPECT_EQ(mode.RefreshRate, s.shown.RefreshRate) << s.name;
    EXPECT_EQ(mode.Format, s.shown.Format) << s.name;
    if (device_ == nullptr) continue;
    ASSERT_EQ(device_->GetDisplayMode(&mode), D3D_OK);
    EXPECT_EQ(mode.Width, s.shown.Width) << s.name << ": the device's own answer";
  }
}

}  // namespace
}  // namespace d3d8test
