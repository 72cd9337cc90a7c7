// The device's answers where callers rely on them: Reset and what the application holds,
// reference counts of the device's own surfaces, swap chains, creation rules, UpdateTexture's
// pools, lock outputs, format checks and the parameters written back.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8_fixture.h"

namespace d3d8test {
namespace {

// Each test starts from the fixture's window and Direct3D object plus a device created in SetUp;
// the helpers build square A8R8G8B8 textures and fill or read their texels through locks.
class AnswersTest : public DeviceTest {
 protected:
  // The fixture's setup runs first, then a device is created, so every test begins with device_
  // live; tests that release it themselves also set device_ to null.
  void SetUp() override {
    DeviceTest::SetUp();
    CreateDevice();
  }
  // The device's reference count, read without changing it.
  ULONG DeviceRefs() {
    // AddRef then Release leaves the count unchanged, and Release returns the count after its
    // drop, which equals the count before the AddRef.
    device_->AddRef();
    return device_->Release();
  }
  // Creates a size by size A8R8G8B8 texture in the given pool; a failure is recorded with EXPECT
  // rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  IDirect3DTexture8* Texture(UINT size, D3DPOOL pool, DWORD usage = 0, UINT levels = 1) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(size, size, levels, usage, D3DFMT_A8R8G8B8, pool, &texture), D3D_OK);
    return texture;
  }
  // Writes one value over every texel of level 0. Pitch is the byte length of a row and may exceed
  // Width times four, so each row starts at pBits plus y times Pitch.
  static void Fill(IDirect3DTexture8* texture, DWORD texel, DWORD flags = 0) {
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, flags), D3D_OK);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = texel;
    texture->UnlockRect(0);
  }
  // Reads one texel of a level through a read-only lock. A refused lock gives 0xDEADBEEF, which
  // none of the values expected in these tests equal, so the comparison fails visibly.
  static DWORD Texel(IDirect3DTexture8* texture, UINT x, UINT y, UINT level = 0) {
    D3DLOCKED_RECT locked;
    if (texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0xDEADBEEF;
    DWORD texel = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch)[x];
    texture->UnlockRect(level);
    return texel;
  }
};

// Reset frees the default pool and the device's own surfaces, so it waits while the application
// holds any of them; it never frees what is held.
TEST_F(AnswersTest, ResetWaitsUntilTheDefaultPoolAndOwnSurfacesAreReleased) {
  // Each case names a kind of object that Reset frees and a function that takes one reference to
  // it from the device.
  struct Case {
    const char* name;
    std::function<IUnknown*(IDirect3DDevice8*)> take;
  } cases[] = {
      {"back buffer",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &s);
         return s;
       }},
      {"current render target",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->GetRenderTarget(&s);
         return s;
       }},
      {"depth surface",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->GetDepthStencilSurface(&s);
         return s;
       }},
      {"default-pool texture",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DTexture8* t = nullptr;
         d->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t);
         return t;
       }},
      {"render-target texture",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DTexture8* t = nullptr;
         d->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t);
         return t;
       }},
      {"default-pool vertex buffer",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DVertexBuffer8* b = nullptr;
         d->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &b);
         return b;
       }},
      {"default-pool index buffer",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DIndexBuffer8* b = nullptr;
         d->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b);
         return b;
       }},
      {"render target",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &s);
         return s;
       }},
      {"depth-stencil surface",
       [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, &s);
         return s;
       }},
      {"additional swap chain",
       [](IDirect3DDevice8* d) -> IUnknown* {
         D3DPRESENT_PARAMETERS pp{};
         pp.Windowed = TRUE;
         pp.SwapEffect = D3DSWAPEFFECT_COPY;
         pp.BackBufferFormat = D3DFMT_X8R8G8B8;
         IDirect3DSwapChain8* s = nullptr;
         d->CreateAdditionalSwapChain(&pp, &s);
         return s;
       }},
  };
  // For each case: a Reset to a 48-wide back buffer must fail while the object is held, leaving
  // the device lost and waiting for a reset. Once the last reference is released, the same Reset
  // must succeed, and the new back buffer must report the new width.
  for (const Case& c : cases) {
    IUnknown* held = c.take(device_);
    ASSERT_NE(held, nullptr) << c.name;
    // Changing the width makes the successful Reset visible in the back buffer's description.
    D3DPRESENT_PARAMETERS pp = pp_;
    pp.BackBufferWidth = 48;
    EXPECT_EQ(device_->Reset(&pp), D3DERR_DEVICELOST) << c.name;
    // While the reset is pending, TestCooperativeLevel reports that the device can be reset, and
    // Present reports a lost device.
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET) << c.name;
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST) << c.name;
    // What is held is still whole (the address sanitizer would see a freed surface read here).
    IDirect3DSurface8* surface = nullptr;
    // Only objects that answer the surface interface are described; the others go straight to
    // their release.
    if (held->QueryInterface(IID_IDirect3DSurface8, reinterpret_cast<void**>(&surface)) == S_OK) {
      D3DSURFACE_DESC desc{};
      EXPECT_EQ(surface->GetDesc(&desc), D3D_OK) << c.name;
      EXPECT_GT(desc.Width, 0u) << c.name;
      surface->Release();
    }
    // The query's extra reference was released above, so the case's one reference is the last, and
    // Release must report zero before Reset can go ahead.
    EXPECT_EQ(held->Release(), 0u) << c.name;
    // The same 48-wide parameters are passed again, so the width check below compares against 48.
    ASSERT_EQ(device_->Reset(&pp), D3D_OK) << c.name;
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK) << c.name;
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 48u) << c.name;
    back->Release();
  }
}

// Managed and system-memory objects survive a Reset with their contents.
TEST_F(AnswersTest, ResetKeepsManagedAndSystemMemoryObjects) {
  IDirect3DTexture8* managed = Texture(4, D3DPOOL_MANAGED);
  IDirect3DTexture8* system = Texture(4, D3DPOOL_SYSTEMMEM);
  Fill(managed, 0xFF112233);
  Fill(system, 0xFF445566);
  IDirect3DVertexBuffer8* buffer = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(16, 0, 0, D3DPOOL_SYSTEMMEM, &buffer), D3D_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
  // The literal's fifteen letters and its terminating zero fill all 16 bytes, so EXPECT_STREQ
  // after the Reset finds the string ending inside the buffer.
  std::memcpy(data, "fifteen letters", 16);
  buffer->Unlock();
  IDirect3DSurface8* image = nullptr;
  ASSERT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
  // The managed and system-memory textures, the buffer and the image surface are all held across
  // this Reset, which must allow them, unlike held default-pool objects.
  ASSERT_EQ(device_->Reset(&pp_), D3D_OK);
  // Texel 3,3 is the last texel of the 4 by 4 level, so it shows that the fill reached the end of
  // the level.
  EXPECT_EQ(Texel(managed, 3, 3), 0xFF112233u);
  EXPECT_EQ(Texel(system, 0, 0), 0xFF445566u);
  ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  EXPECT_STREQ(reinterpret_cast<const char*>(data), "fifteen letters");
  buffer->Unlock();
  D3DLOCKED_RECT locked;
  EXPECT_EQ(image->LockRect(&locked, nullptr, 0), D3D_OK);
  image->UnlockRect();
  image->Release();
  buffer->Release();
  system->Release();
  managed->Release();
}

// The device's own surfaces count the application's references only, and hold the device while
// it has any.
TEST_F(AnswersTest, OwnSurfacesCountTheCallersReferencesAndHoldTheDevice) {
  // Each case is one way the device hands out a surface it owns itself.
  struct Case {
    const char* name;
    std::function<HRESULT(IDirect3DDevice8*, IDirect3DSurface8**)> get;
  } cases[] = {
      {"GetBackBuffer",
       [](IDirect3DDevice8* d, IDirect3DSurface8** s) { return d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, s); }},
      {"GetRenderTarget", [](IDirect3DDevice8* d, IDirect3DSurface8** s) { return d->GetRenderTarget(s); }},
      {"GetDepthStencilSurface",
       [](IDirect3DDevice8* d, IDirect3DSurface8** s) { return d->GetDepthStencilSurface(s); }},
  };
  // base is the device's count with no surface handed out; every device count below is compared
  // against it.
  const ULONG base = DeviceRefs();
  for (const Case& c : cases) {
    IDirect3DSurface8* surface = nullptr;
    ASSERT_EQ(c.get(device_, &surface), D3D_OK) << c.name;
    EXPECT_EQ(DeviceRefs(), base + 1) << c.name;
    // The surface's count starts at 1, the caller's reference, so AddRef gives 2. A further
    // surface reference does not change the device's count: the device is held once while any
    // reference exists.
    EXPECT_EQ(surface->AddRef(), 2u) << c.name;
    EXPECT_EQ(DeviceRefs(), base + 1) << c.name;
    EXPECT_EQ(surface->Release(), 1u) << c.name;
    EXPECT_EQ(surface->Release(), 0u) << c.name;
    // Dropping the last caller reference returns the device to base, although the device still
    // owns the surface.
    EXPECT_EQ(DeviceRefs(), base) << c.name;
    // The container of the device's own surfaces is the device.
    IDirect3DSurface8* again = nullptr;
    ASSERT_EQ(c.get(device_, &again), D3D_OK);
    IDirect3DDevice8* container = nullptr;
    ASSERT_EQ(again->GetContainer(IID_IDirect3DDevice8, reinterpret_cast<void**>(&container)), S_OK) << c.name;
    EXPECT_EQ(container, device_) << c.name;
    container->Release();
    // other starts non-null so that the check that a refused GetContainer writes null means
    // something.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(again->GetContainer(IID_IDirect3DTexture8, &other), E_NOINTERFACE) << c.name;
    EXPECT_EQ(other, nullptr) << c.name;
    EXPECT_EQ(again->Release(), 0u) << c.name;
  }
  // A held back buffer keeps the device after the application's last release of it.
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // The application drops its own device reference. Release reports 1, the reference that the held
  // back buffer keeps, and the back buffer can still be described.
  EXPECT_EQ(device_->Release(), 1u);
  D3DSURFACE_DESC desc{};
  EXPECT_EQ(back->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(back->Release(), 0u);  // the device goes with it
  // The device was destroyed with the back buffer's last release, so device_ is nulled to keep it
  // from being released again.
  device_ = nullptr;
}

TEST_F(AnswersTest, TextureLevelsAnswerTheirTextureAsContainer) {
  // Two levels of an 8 by 8 texture, so level 1 is a 4 by 4 surface and not the top level.
  IDirect3DTexture8* texture = Texture(8, D3DPOOL_MANAGED, 0, 2);
  IDirect3DSurface8* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
  IDirect3DTexture8* container = nullptr;
  ASSERT_EQ(level->GetContainer(IID_IDirect3DTexture8, reinterpret_cast<void**>(&container)), S_OK);
  EXPECT_EQ(container, texture);
  IDirect3DBaseTexture8* base = nullptr;
  ASSERT_EQ(level->GetContainer(IID_IDirect3DBaseTexture8, reinterpret_cast<void**>(&base)), S_OK);
  EXPECT_EQ(base, static_cast<IDirect3DBaseTexture8*>(texture));
  EXPECT_EQ(texture->Release(), 3u);  // the level and the two containers handed out
  base->Release();
  container->Release();
  level->Release();

  IDirect3DCubeTexture8* cube = nullptr;
  ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
  IDirect3DSurface8* face = nullptr;
  ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Y, 0, &face), D3D_OK);
  IDirect3DCubeTexture8* cubeContainer = nullptr;
  ASSERT_EQ(face->GetContainer(IID_IDirect3DCubeTexture8, reinterpret_cast<void**>(&cubeContainer)), S_OK);
  EXPECT_EQ(cubeContainer, cube);
  void* none = nullptr;
  // A face's container is only its cube texture; asking a face for a plain texture is refused.
  EXPECT_EQ(face->GetContainer(IID_IDirect3DTexture8, &none), E_NOINTERFACE);
  cubeContainer->Release();
  face->Release();
  // With the face and the container released, the test's reference is the last, so the cube goes
  // at zero.
  EXPECT_EQ(cube->Release(), 0u);

  // An image surface belongs to no texture, so its container is the device itself.
  IDirect3DSurface8* image = nullptr;
  ASSERT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(image->GetContainer(IID_IDirect3DDevice8, reinterpret_cast<void**>(&device)), S_OK);
  EXPECT_EQ(device, device_);
  device->Release();
  image->Release();
}

TEST_F(AnswersTest, BackBufferCounts) {
  // Each case gives the requested count, CreateDevice's result and the count written back: 0 is
  // written back as 1, and 4 is refused yet stays 4 in the parameters.
  struct Case {
    UINT count;
    HRESULT created;
    UINT written;
  } cases[] = {{0, D3D_OK, 1}, {1, D3D_OK, 1}, {2, D3D_OK, 2}, {3, D3D_OK, 3}, {4, D3DERR_INVALIDCALL, 4}};
  // The fixture's device is released first, so each case creates its own device on the same
  // window.
  EXPECT_EQ(device_->Release(), 0u);
  device_ = nullptr;
  for (const Case& c : cases) {
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = c.count;
    pp.hDeviceWindow = hwnd_;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
              c.created)
        << c.count;
    EXPECT_EQ(pp.BackBufferCount, c.written) << c.count;
    if (FAILED(c.created)) continue;
    // Every index below the written count must give a back buffer, each one distinct from those
    // before it.
    std::vector<IDirect3DSurface8*> backs(c.written, nullptr);
    for (UINT i = 0; i < c.written; ++i) {
      ASSERT_EQ(device_->GetBackBuffer(i, D3DBACKBUFFER_TYPE_MONO, &backs[i]), D3D_OK) << c.count << " " << i;
      for (UINT j = 0; j < i; ++j) EXPECT_NE(backs[i], backs[j]);
    }
    IDirect3DSurface8* past = reinterpret_cast<IDirect3DSurface8*>(1);
    EXPECT_EQ(device_->GetBackBuffer(c.written, D3DBACKBUFFER_TYPE_MONO, &past), D3DERR_INVALIDCALL);
    EXPECT_EQ(past, nullptr) << "a failed GetBackBuffer hands out null";
    past = reinterpret_cast<IDirect3DSurface8*>(1);
    // An out-of-range buffer type is refused even for an index that exists, and again null is
    // written.
    EXPECT_EQ(device_->GetBackBuffer(0, static_cast<D3DBACKBUFFER_TYPE>(3), &past), D3DERR_INVALIDCALL);
    EXPECT_EQ(past, nullptr);
    // The back buffers are released before Present and before the device's last Release, which
    // must then reach zero.
    for (IDirect3DSurface8* back : backs) back->Release();
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
  }
}

TEST_F(AnswersTest, SwapEffectsOutsideDirect3D8sAreRefused) {
  // Each refused effect is tried on device creation, on Reset and on a new swap chain, and all
  // three must refuse it.
  for (DWORD effect : {0u, 5u}) {
    D3DPRESENT_PARAMETERS pp = pp_;
    pp.SwapEffect = static_cast<D3DSWAPEFFECT>(effect);
    IDirect3DDevice8* other = nullptr;
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &other),
              D3DERR_INVALIDCALL)
        << effect;
    // A refused CreateDevice leaves its out pointer null.
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL) << effect;
    IDirect3DSwapChain8* swap = nullptr;
    EXPECT_EQ(device_->CreateAdditionalSwapChain(&pp, &swap), D3DERR_INVALIDCALL) << effect;
  }
  // The refused Resets leave the device usable, so a Reset to the fixture's parameters still
  // succeeds.
  EXPECT_EQ(device_->Reset(&pp_), D3D_OK);
}

// An additional swap chain without a window of its own shows in the device's window.
TEST_F(AnswersTest, AdditionalSwapChainWithoutAWindowUsesTheDevicesWindow) {
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  IDirect3DSwapChain8* swap = nullptr;
  ASSERT_EQ(device_->CreateAdditionalSwapChain(&pp, &swap), D3D_OK);
  EXPECT_EQ(pp.hDeviceWindow, nullptr) << "the caller's parameters keep their window";
  // The zero width and height are written back as 64 by 64, while the window field stays null.
  EXPECT_EQ(pp.BackBufferWidth, 64u);
  EXPECT_EQ(pp.BackBufferHeight, 64u);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(swap->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // Rendering to the chain's back buffer and presenting the chain shows that it works with no
  // window of its own.
  ASSERT_EQ(device_->SetRenderTarget(back, nullptr), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
  EXPECT_EQ(swap->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  back->Release();
  EXPECT_EQ(swap->Release(), 0u);
}

// Direct3D 8's creation rules.
TEST_F(AnswersTest, CreationsDirect3D8Refuses) {
  // Each case is one creation request and the result CreateTexture must give; square cases are
  // tried again as cube textures.
  struct Case {
    const char* name;
    UINT width, height;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
  } cases[] = {
      {"write-only texture", 8, 8, D3DUSAGE_WRITEONLY, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"render target in the managed pool", 8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL},
      {"render target in system memory", 8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
       D3DERR_INVALIDCALL},
      {"render target in the default pool", 8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
      {"depth-stencil texture", 8, 8, D3DUSAGE_DEPTHSTENCIL, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
      {"dynamic in the managed pool", 8, 8, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"dynamic in the default pool", 8, 8, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
      {"dynamic in system memory", 8, 8, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3D_OK},
      {"a pool Direct3D 8 has not", 8, 8, 0, D3DFMT_A8R8G8B8, static_cast<D3DPOOL>(4), D3DERR_INVALIDCALL},
      {"scratch", 8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, D3D_OK},
      {"render target in the scratch pool", 8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
       D3DERR_INVALIDCALL},
      {"DXT1 6 wide", 6, 8, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"DXT5 6 high", 8, 6, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"DXT1 2 by 2", 2, 2, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"DXT3 8 by 4", 8, 4, 0, D3DFMT_DXT3, D3DPOOL_MANAGED, D3D_OK},
  };
  // texture starts at a non-null marker, so a refused call must write null for the Release below
  // to be skipped; an accepted texture has only the test's reference, so its Release reaches zero.
  for (const Case& c : cases) {
    IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(device_->CreateTexture(c.width, c.height, 1, c.usage, c.format, c.pool, &texture), c.expected)
        << c.name;
    if (texture) {
      EXPECT_EQ(texture->Release(), 0u) << c.name;
    }
    // Cube textures need equal sides, so only square cases are tried again as cubes, with the same
    // expected result.
    if (c.width != c.height) continue;
    IDirect3DCubeTexture8* cube = nullptr;
    EXPECT_EQ(device_->CreateCubeTexture(c.width, 1, c.usage, c.format, c.pool, &cube), c.expected) << c.name;
    if (cube) cube->Release();
  }
  // Image surfaces follow the same DXT rule as the texture cases, where sides that are not
  // multiples of 4 are refused: 6 wide is refused and 8 by 8 is accepted.
  IDirect3DSurface8* image = nullptr;
  EXPECT_EQ(device_->CreateImageSurface(6, 8, D3DFMT_DXT1, &image), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->CreateImageSurface(8, 8, D3DFMT_DXT1, &image), D3D_OK);
  image->Release();
}

TEST_F(AnswersTest, RenderTargetsOfAnotherDeviceAreRefused) {
  // A second window and device supply surfaces that belong to a device other than device_.
  HWND handle = SecondWindow(32, 32);
  D3DPRESENT_PARAMETERS pp = pp_;
  pp.hDeviceWindow = handle;
  IDirect3DDevice8* other = nullptr;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, handle, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &other), D3D_OK);
  IDirect3DSurface8 *theirTarget = nullptr, *theirDepth = nullptr, *ourDepth = nullptr;
  ASSERT_EQ(other->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &theirTarget), D3D_OK);
  ASSERT_EQ(other->CreateDepthStencilSurface(64, 64, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, &theirDepth), D3D_OK);
  EXPECT_EQ(device_->SetRenderTarget(theirTarget, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetRenderTarget(nullptr, theirDepth), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->GetDepthStencilSurface(&ourDepth), D3D_OK);
  // A null target is accepted with the device's own depth surface, so the refusal above comes from
  // the depth surface belonging to the other device.
  EXPECT_EQ(device_->SetRenderTarget(nullptr, ourDepth), D3D_OK);
  ourDepth->Release();
  theirDepth->Release();
  theirTarget->Release();
  // The other device's surfaces are released first, so its own Release reaches zero.
  EXPECT_EQ(other->Release(), 0u);
}

// The back buffer locks only on a device asked for a lockable one; render targets as created.
TEST_F(AnswersTest, BackBufferLocksOnlyWhenAskedFor) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00C0FF, 1.0f, 0);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  // locked starts with a non-zero Pitch and pBits so that the test can see a refused lock clear
  // both.
  D3DLOCKED_RECT locked{7, reinterpret_cast<void*>(1)};
  EXPECT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
  EXPECT_EQ(locked.pBits, nullptr);
  EXPECT_EQ(locked.Pitch, 0);
  back->Release();

  D3DPRESENT_PARAMETERS pp = pp_;
  pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  // The clear is done again after the Reset, so the read below checks the content of the new
  // lockable back buffer.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00C0FF, 1.0f, 0);
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Only the low 24 bits are compared, because the top byte of an X8R8G8B8 texel is unused.
  EXPECT_EQ(*static_cast<const DWORD*>(locked.pBits) & 0xFFFFFF, 0x00C0FFu);
  back->UnlockRect();
  back->Release();

  for (BOOL lockable : {FALSE, TRUE}) {
    IDirect3DSurface8* target = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, lockable, &target), D3D_OK);
    // The lockable argument of CreateRenderTarget decides whether LockRect is allowed.
    EXPECT_EQ(target->LockRect(&locked, nullptr, 0), lockable ? D3D_OK : D3DERR_INVALIDCALL) << lockable;
    if (lockable) target->UnlockRect();
    target->Release();
  }
}

// UpdateTexture copies only from system memory into the default pool; every other pair is refused
// and leaves the destination as it was.
TEST_F(AnswersTest, UpdateTextureCopiesFromSystemMemoryToTheDefaultPoolOnly) {
  const D3DPOOL pools[] = {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM};
  for (D3DPOOL from : pools) {
    for (D3DPOOL to : pools) {
      // Dynamic default-pool textures, so that the test may lock them.
      IDirect3DTexture8* source = Texture(4, from, from == D3DPOOL_DEFAULT ? D3DUSAGE_DYNAMIC : 0);
      IDirect3DTexture8* dest = Texture(4, to, to == D3DPOOL_DEFAULT ? D3DUSAGE_DYNAMIC : 0);
      Fill(source, 0xFF0000FF);
      Fill(dest, 0xFFFF0000);
      // Of the nine pool pairs, only system memory to the default pool is allowed.
      const bool allowed = from == D3DPOOL_SYSTEMMEM && to == D3DPOOL_DEFAULT;
      EXPECT_EQ(device_->UpdateTexture(source, dest), allowed ? D3D_OK : D3DERR_INVALIDCALL) << from << " to " << to;
      // The destination shows the source's value only when the copy was allowed; otherwise it
      // keeps its own fill.
      EXPECT_EQ(Texel(dest, 2, 2), allowed ? 0xFF0000FFu : 0xFFFF0000u) << from << " to " << to;
      dest->Release();
      source->Release();
    }
  }
  // Shapes and formats must agree.
  IDirect3DTexture8* source = Texture(4, D3DPOOL_SYSTEMMEM);
  IDirect3DTexture8* larger = Texture(8, D3DPOOL_DEFAULT);
  IDirect3DTexture8* other = nullptr;
  // X8R8G8B8 and the source's A8R8G8B8 both take 4 bytes per texel, so only the format tells the
  // two textures apart.
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &other), D3D_OK);
  EXPECT_EQ(device_->UpdateTexture(source, larger), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->UpdateTexture(source, other), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->UpdateTexture(source, nullptr), D3DERR_INVALIDCALL);
  other->Release();
  larger->Release();
  source->Release();
}

// Dirty regions are kept on the top level and cover the same area on every level.
TEST_F(AnswersTest, UpdateTextureCopiesTheDirtyRegionOnEveryLevel) {
  IDirect3DTexture8* source = Texture(8, D3DPOOL_SYSTEMMEM, 0, 2);
  IDirect3DTexture8* dest = Texture(8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, 2);
  ASSERT_EQ(device_->UpdateTexture(source, dest), D3D_OK);  // a new texture is dirty all over
  for (UINT level = 0; level < 2; ++level) {
    D3DLOCKED_RECT locked;
    // D3DLOCK_NO_DIRTY_UPDATE keeps these writes from marking the texture dirty, so only the
    // rectangle added below is copied.
    ASSERT_EQ(source->LockRect(level, &locked, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
    // Level n is 8 >> n texels on a side, and each level gets its own value, so every copied texel
    // shows which level it came from.
    for (UINT y = 0; y < 8u >> level; ++y)
      for (UINT x = 0; x < 8u >> level; ++x)
        reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF00FF00 + level;
    source->UnlockRect(level);
  }
  RECT corner{4, 4, 8, 8};
  // With right and bottom exclusive, the rectangle covers texels 4 to 7 of the 8 by 8 top level
  // and is scaled to texels 2 to 3 of the 4 by 4 level.
  ASSERT_EQ(source->AddDirtyRect(&corner), D3D_OK);
  ASSERT_EQ(device_->UpdateTexture(source, dest), D3D_OK);
  // Texel 5,5 of level 0 and texel 3,3 of level 1 lie inside the scaled rectangle and get the new
  // values; texel 3,3 of level 0 and texel 1,1 of level 1 lie outside and keep the 0 from the
  // first update.
  EXPECT_EQ(Texel(dest, 5, 5, 0), 0xFF00FF00u);
  EXPECT_EQ(Texel(dest, 3, 3, 0), 0u);
  EXPECT_EQ(Texel(dest, 3, 3, 1), 0xFF00FF01u);
  EXPECT_EQ(Texel(dest, 1, 1, 1), 0u);
  // Copied regions are clean: a second update copies nothing more.
  Fill(dest, 0xFFFFFFFF);
  ASSERT_EQ(device_->UpdateTexture(source, dest), D3D_OK);
  EXPECT_EQ(Texel(dest, 5, 5, 0), 0xFFFFFFFFu);
  dest->Release();
  source->Release();
}

TEST_F(AnswersTest, AddDirtyRectOutsideTheLevelIsRefused) {
  IDirect3DTexture8* texture = Texture(4, D3DPOOL_SYSTEMMEM);
  IDirect3DCubeTexture8* cube = nullptr;
  ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
  // Rectangles are left, top, right, bottom with right and bottom exclusive: 0,0,4,4 is the whole
  // 4 by 4 level, and 2,2,2,3 has no width yet is accepted. A side of 5 or a negative left lies
  // outside the level, and 3,0,2,2 has its right below its left.
  struct Case {
    RECT rect;
    HRESULT expected;
  } cases[] = {
      {{0, 0, 4, 4}, D3D_OK},          {{1, 1, 3, 2}, D3D_OK},          {{2, 2, 2, 3}, D3D_OK},
      {{0, 0, 5, 4}, D3DERR_INVALIDCALL}, {{0, 0, 4, 5}, D3DERR_INVALIDCALL}, {{-1, 0, 2, 2}, D3DERR_INVALIDCALL},
      {{3, 0, 2, 2}, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texture->AddDirtyRect(&c.rect), c.expected) << c.rect.left << "," << c.rect.top << "," << c.rect.right;
    EXPECT_EQ(cube->AddDirtyRect(D3DCUBEMAP_FACE_POSITIVE_Z, &c.rect), c.expected);
  }
  // A null rectangle is accepted for the texture, while face 6, past the last of the six cube
  // faces, is refused even with a null rectangle.
  EXPECT_EQ(texture->AddDirtyRect(nullptr), D3D_OK);
  EXPECT_EQ(cube->AddDirtyRect(static_cast<D3DCUBEMAP_FACES>(6), nullptr), D3DERR_INVALIDCALL);
  cube->Release();
  texture->Release();
}

// A refused lock hands out no memory; an empty rectangle locks; unlocking twice is answered.
TEST_F(AnswersTest, LockOutputs) {
  IDirect3DTexture8* texture = Texture(4, D3DPOOL_MANAGED);
  IDirect3DSurface8* image = nullptr;
  ASSERT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
  IDirect3DSurface8* depth = nullptr;
  ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
  // On the 4 by 4 level, outside reaches x 5, inverted has its right below its left, and empty has
  // no width.
  const RECT outside{2, 2, 5, 4}, inverted{3, 0, 1, 4}, empty{2, 1, 2, 3};
  struct Case {
    const char* name;
    std::function<HRESULT(D3DLOCKED_RECT*)> lock;
  } refused[] = {
      {"level past the last", [&](D3DLOCKED_RECT* l) { return texture->LockRect(1, l, nullptr, 0); }},
      {"rectangle outside the level", [&](D3DLOCKED_RECT* l) { return texture->LockRect(0, l, &outside, 0); }},
      {"rectangle turned over", [&](D3DLOCKED_RECT* l) { return texture->LockRect(0, l, &inverted, 0); }},
      {"rectangle outside the image", [&](D3DLOCKED_RECT* l) { return image->LockRect(l, &outside, 0); }},
      {"depth surface", [&](D3DLOCKED_RECT* l) { return depth->LockRect(l, nullptr, 0); }},
  };
  // Each refused lock must clear both outputs, which start non-zero so that a left-over value
  // would be seen.
  for (const Case& c : refused) {
    D3DLOCKED_RECT locked{99, reinterpret_cast<void*>(1)};
    EXPECT_EQ(c.lock(&locked), D3DERR_INVALIDCALL) << c.name;
    EXPECT_EQ(locked.pBits, nullptr) << c.name;
    EXPECT_EQ(locked.Pitch, 0) << c.name;
  }
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  D3DLOCKED_RECT again{99, reinterpret_cast<void*>(1)};
  // A second lock of a level that is already locked is refused and clears its output too.
  EXPECT_EQ(texture->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL) << "already locked";
  EXPECT_EQ(again.pBits, nullptr);
  EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
  EXPECT_EQ(texture->UnlockRect(0), D3D_OK) << "a second unlock is answered";
  // This texture has one level, so level 1 does not exist and unlocking it is refused.
  EXPECT_EQ(texture->UnlockRect(1), D3DERR_INVALIDCALL);
  ASSERT_EQ(texture->LockRect(0, &locked, &empty, 0), D3D_OK) << "an empty rectangle locks";
  EXPECT_NE(locked.pBits, nullptr);
  texture->UnlockRect(0);
  ASSERT_EQ(image->LockRect(&locked, &empty, 0), D3D_OK);
  image->UnlockRect();
  depth->Release();
  image->Release();
  texture->Release();
}

TEST_F(AnswersTest, StreamStrideSurvivesUnsettingAndEmptyIndexedUserDraws) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(96, 0, kTLFvf, D3DPOOL_MANAGED, &buffer), D3D_OK);
  ASSERT_EQ(device_->SetStreamSource(0, buffer, sizeof(TLVertex)), D3D_OK);
  // An indexed user-pointer draw with zero primitives and null data must succeed without replacing
  // stream 0.
  EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 0, 0, nullptr, D3DFMT_INDEX16, nullptr, 0), D3D_OK);
  IDirect3DVertexBuffer8* stream = nullptr;
  UINT stride = 0;
  ASSERT_EQ(device_->GetStreamSource(0, &stream, &stride), D3D_OK);
  EXPECT_EQ(stream, buffer) << "an empty user draw changes nothing";
  EXPECT_EQ(stride, sizeof(TLVertex));
  // GetStreamSource added a reference to the buffer, which is released here.
  stream->Release();
  // Unsetting the stream with a stride of 0 clears the buffer, yet GetStreamSource still reports
  // the last stride set.
  ASSERT_EQ(device_->SetStreamSource(0, nullptr, 0), D3D_OK);
  ASSERT_EQ(device_->GetStreamSource(0, &stream, &stride), D3D_OK);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(stride, sizeof(TLVertex));
  buffer->Release();
}

TEST(Direct3D, FormatChecksTakeOnlyDisplayFormatsAndTheirPairs) {
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  // X8R8G8B8, R5G6B5 and X1R5G5B5 are accepted as display formats, while A8R8G8B8 and UNKNOWN are
  // refused as invalid. A back buffer may match its display format or add alpha to it; any other
  // pairing is reported as not available.
  struct Case {
    D3DFORMAT display, backBuffer;
    HRESULT expected;
  } cases[] = {
      {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3D_OK},
      {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3D_OK},
      {D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3D_OK},
      {D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, D3D_OK},
      {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3D_OK},
      {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL},
      {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL},
      {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DERR_NOTAVAILABLE},
      {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
      {D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN, D3DERR_NOTAVAILABLE},
  };
  // Each pair must get the same answer windowed and full-screen.
  for (const Case& c : cases)
    for (BOOL windowed : {TRUE, FALSE})
      EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, c.display, c.backBuffer, windowed), c.expected)
          << c.display << " with " << c.backBuffer;
  // CheckDeviceFormat refuses an adapter format that is not a display format, including a depth
  // format and an out-of-range value.
  for (D3DFORMAT adapterFormat : {D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN, D3DFMT_D24S8, static_cast<D3DFORMAT>(999)})
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapterFormat, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL)
        << adapterFormat;
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
  d3d->Release();
}

// CreateDevice and Reset write back what Direct3D fills in and leave the rest as given.
TEST_F(AnswersTest, PresentationParametersStayAsGivenApartFromWhatIsFilledIn) {
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  // expected differs from the input only in what the device fills in: the zero width and height
  // become 64, and the zero count becomes 1.
  D3DPRESENT_PARAMETERS expected = pp;
  expected.BackBufferWidth = 64;
  expected.BackBufferHeight = 64;
  expected.BackBufferCount = 1;
  // The comparison goes field by field rather than with memcmp, so padding bytes inside the struct
  // play no part.
  auto same = [](const D3DPRESENT_PARAMETERS& a, const D3DPRESENT_PARAMETERS& b) {
    return a.BackBufferWidth == b.BackBufferWidth && a.BackBufferHeight == b.BackBufferHeight &&
           a.BackBufferFormat == b.BackBufferFormat && a.BackBufferCount == b.BackBufferCount &&
           a.MultiSampleType == b.MultiSampleType && a.SwapEffect == b.SwapEffect &&
           a.hDeviceWindow == b.hDeviceWindow && a.Windowed == b.Windowed &&
           a.EnableAutoDepthStencil == b.EnableAutoDepthStencil &&
           a.AutoDepthStencilFormat == b.AutoDepthStencilFormat && a.Flags == b.Flags &&
           a.FullScreen_RefreshRateInHz == b.FullScreen_RefreshRateInHz &&
           a.FullScreen_PresentationInterval == b.FullScreen_PresentationInterval;
  };
  // Reset gets a copy, so pp stays the untouched input for the CreateDevice step.
  D3DPRESENT_PARAMETERS reset = pp;
  ASSERT_EQ(device_->Reset(&reset), D3D_OK);
  EXPECT_TRUE(same(reset, expected)) << "Reset";
  // The device is released and created again so that the same input can also be checked against
  // CreateDevice.
  EXPECT_EQ(device_->Release(), 0u);
  device_ = nullptr;
  D3DPRESENT_PARAMETERS created = pp;  // no device window: the focus window is used
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &created, &device_),
            D3D_OK);
  EXPECT_TRUE(same(created, expected)) << "CreateDevice";
}

}  // namespace
}  // namespace d3d8test
