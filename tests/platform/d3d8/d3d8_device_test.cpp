// The device as an object: adapters, creation, reference counts, the trace, loss and Reset,
// resources and their formats.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/d3d8/d3d8_fixture.h"

namespace d3d8test {
namespace {

// Only the exact D3D_SDK_VERSION is accepted; Release returning 0 shows that the created object
// held a single reference.
TEST(Direct3D, RefusesOtherSdkVersions) {
  EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->Release(), 0u);
}

TEST(Direct3D, AnswersFromAScriptedAdapter) {
  // A scripted adapter starts from the defaults; D3D8SetAdapters installs the list that
  // Direct3DCreate8 answers from (here two copies), and D3D8ResetAdapters at the end puts the
  // defaults back.
  D3D8Adapter a = D3D8DefaultAdapter();
  a.description = "Scripted card";
  a.desktop = {800, 600, 75, D3DFMT_R5G6B5};
  a.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {640, 480, 85, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}};
  a.depthFormats = {D3DFMT_D16};
  a.textureFormats = {D3DFMT_A4R4G4B4};
  // One bit per sample count: with bits 2 and 4 set, only 2- and 4-sample multisampling pass the
  // loop below.
  a.multiSampleLevels = (1u << 2) | (1u << 4);
  a.caps.MaxTextureWidth = 2048;
  a.caps.MaxTextureHeight = 1024;
  D3D8SetAdapters({a, a});
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  EXPECT_EQ(d3d->GetAdapterCount(), 2u);
  D3DADAPTER_IDENTIFIER8 id;
  // Adapter index 1 is the second copy, so its description matches the scripted one.
  ASSERT_EQ(d3d->GetAdapterIdentifier(1, D3DENUM_NO_WHQL_LEVEL, &id), D3D_OK);
  EXPECT_STREQ(id.Description, "Scripted card");
  ASSERT_EQ(d3d->GetAdapterModeCount(0), 3u);
  D3DDISPLAYMODE mode;
  // Mode 1 is the second scripted mode, 640×480 at 85 Hz; index 3 is one past the three modes and
  // is refused.
  ASSERT_EQ(d3d->EnumAdapterModes(0, 1, &mode), D3D_OK);
  EXPECT_EQ(mode.RefreshRate, 85u);
  EXPECT_EQ(d3d->EnumAdapterModes(0, 3, &mode), D3DERR_INVALIDCALL);
  // The display mode comes from the scripted desktop, not from the mode list.
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
  // Texture formats are checked against textureFormats and depth formats against depthFormats;
  // only A4R4G4B4 and D16 are listed, so A8R8G8B8 and D24S8 are not available.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4), D3D_OK);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                   D3DFMT_D24S8),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16), D3D_OK);
  for (DWORD level = 2; level <= 16; ++level)
    EXPECT_EQ(SUCCEEDED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, TRUE,
                                                        static_cast<D3DMULTISAMPLE_TYPE>(level))),
              level == 2 || level == 4)
        << level;
  D3DCAPS8 caps;
  ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_EQ(caps.MaxTextureWidth, 2048u);
  // Caps taken from the adapter still report no vertex or pixel shader version.
  EXPECT_EQ(caps.VertexShaderVersion, 0u);
  EXPECT_EQ(caps.PixelShaderVersion, 0u);
  d3d->Release();
  D3D8ResetAdapters();
}

TEST(Direct3D, DefaultAdapterRendersWindowedWithTheCommonFormats) {
  // The default adapter renders windowed with hardware transform and lighting, has a desktop and
  // at least one mode, and lists the common texture formats and D24S8 for depth.
  D3D8Adapter a = D3D8DefaultAdapter();
  EXPECT_NE(a.caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED, 0u);
  EXPECT_NE(a.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
  EXPECT_GT(a.desktop.Width, 0u);
  EXPECT_FALSE(a.modes.empty());
  for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_P8, D3DFMT_DXT1, D3DFMT_DXT5})
    EXPECT_NE(std::find(a.textureFormats.begin(), a.textureFormats.end(), f), a.textureFormats.end()) << f;
  EXPECT_NE(std::find(a.depthFormats.begin(), a.depthFormats.end(), D3DFMT_D24S8), a.depthFormats.end());
}

// The default caps claim nothing the device leaves out.
TEST(Direct3D, DefaultCapsClaimNoFeatureTheDeviceLacks) {
  // Each entry holds the bits or count the default caps give for one feature; any nonzero value is
  // a claim, and the loop names the feature that made it.
  const D3DCAPS8 c = D3D8DefaultAdapter().caps;
  struct Case {
    const char* feature;
    DWORD claimed;
  } cases[] = {
      {"W-buffer", c.RasterCaps & D3DPRASTERCAPS_WBUFFER},
      {"user clip planes", c.MaxUserClipPlanes},
      {"vertex-blend matrices", c.MaxVertexBlendMatrices},
      {"vertex-blend matrix index", c.MaxVertexBlendMatrixIndex},
      {"bump-map operations",
       c.TextureOpCaps & (D3DTEXOPCAPS(D3DTOP_BUMPENVMAP) | D3DTEXOPCAPS(D3DTOP_BUMPENVMAPLUMINANCE))},
      {"line pattern", (c.PrimitiveMiscCaps & D3DPMISCCAPS_LINEPATTERNREP) | (c.RasterCaps & D3DPRASTERCAPS_PAT)},
      {"gamma", c.Caps2 & (D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANCALIBRATEGAMMA)},
      {"vertex shaders", c.VertexShaderVersion},
      {"pixel shaders", c.PixelShaderVersion},
  };
  for (const Case& k : cases) EXPECT_EQ(k.claimed, 0u) << k.feature;
}

// Creates the device in SetUp; tests on DeviceTest itself, such as
// ValidateDeviceAnswersFromTheCaps, call CreateDevice when they choose.
class DeviceObjectTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    CreateDevice();
  }
};

TEST_F(DeviceObjectTest, BackBufferTakesTheWindowSize) {
  // After creation, pp_ carries the 64-pixel window size, and the back buffer, the viewport and
  // Present all follow it.
  EXPECT_EQ(pp_.BackBufferWidth, 64u);
  EXPECT_EQ(pp_.BackBufferHeight, 64u);
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc;
  ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
  back->Release();
  D3DVIEWPORT8 vp;
  device_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 64u);
  EXPECT_EQ(vp.MaxZ, 1.0f);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceObjectTest, ReleasingTheDeviceWithLiveObjectsIsReported) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  IDirect3DVertexBuffer8* buffer = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
  // D3D8LiveObjects counts the objects the device still has alive: the texture and the buffer.
  EXPECT_EQ(D3D8LiveObjects(device_), 2u);
  EXPECT_EQ(texture->AddRef(), 2u);
  EXPECT_EQ(texture->Release(), 1u);
  // A level surface counts on its texture.
  IDirect3DSurface8* level = nullptr;
  // The level surface shares the texture's count: GetSurfaceLevel takes it from 1 to 2, this
  // Release brings it back to 1, AddRef raises it to 2 again, and releasing the level leaves 1.
  ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
  EXPECT_EQ(texture->Release(), 1u);
  texture->AddRef();
  EXPECT_EQ(level->Release(), 1u);
  // A baseline, so that only the report from this device is counted.
  UINT reports = D3D8LeakReports();
  D3D8StartTrace(device_);
  // Because each live object holds a reference on the device, releasing the test's own reference
  // returns 2 and files exactly one leak report.
  EXPECT_EQ(device_->Release(), 2u);  // the two objects still hold the device
  EXPECT_EQ(D3D8LeakReports(), reports + 1);
  // The report counts them by kind, so a leak says whose it is.
  const std::vector<std::string> trace = D3D8TakeTrace(device_);
  EXPECT_EQ(trace, std::vector<std::string>{"LeakReport(2: 1 texture, 1 vertex buffer)"});
  // Releasing a leaked object after the report adds no further report.
  EXPECT_EQ(buffer->Release(), 0u);
  EXPECT_EQ(D3D8LeakReports(), reports + 1);
  // The texture is the last holder, so releasing it destroys the device; device_ is cleared
  // because nothing is left to release.
  EXPECT_EQ(texture->Release(), 0u);  // the last one takes the device with it
  device_ = nullptr;
}

TEST_F(DeviceObjectTest, TraceRecordsCallsWithTheirArguments) {
  D3D8StartTrace(device_);
  IDirect3DTexture8* texture = nullptr;
  device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device_->SetTexture(0, texture);
  device_->SetTexture(0, nullptr);
  std::vector<std::string> trace = D3D8TakeTrace(device_);
  // Six entries: the create call, a line naming the created object, and the four Set calls; enum
  // arguments are written as numbers and usage as hex.
  ASSERT_EQ(trace.size(), 6u);
  EXPECT_EQ(trace[0], "CreateTexture(4,4,1,0x0,21,1)");
  // The object line is "  -> #" followed by the object's id. substr(5) of it gives "#" plus the
  // id, which is how SetTexture names the texture; a null texture is written as 0.
  EXPECT_EQ(trace[1].substr(0, 6), "  -> #");
  EXPECT_EQ(trace[2], "SetRenderState(27,1)");
  EXPECT_EQ(trace[3], "SetTextureStageState(1,1,4)");
  EXPECT_EQ(trace[4], "SetTexture(0," + trace[1].substr(5) + ")");
  EXPECT_EQ(trace[5], "SetTexture(0,0)");
  // Taking the trace empties it.
  EXPECT_TRUE(D3D8TakeTrace(device_).empty());
  texture->Release();
}

// Loss: lost until the test lets it be reset; Reset waits until the default pool is released,
// and keeps the managed pool drawable.
TEST_F(DeviceObjectTest, LostDeviceResetsAndKeepsManagedResources) {
  // Two default-pool resources, which block Reset while they are alive, and a managed texture
  // filled with one colour, which has to survive Reset.
  IDirect3DVertexBuffer8* dynamic = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(256, D3DUSAGE_DYNAMIC, kTLFvf, D3DPOOL_DEFAULT, &dynamic), D3D_OK);
  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  IDirect3DTexture8* managed = nullptr;
  ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF10C080;
  managed->UnlockRect(0);

  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  // Loss lasts until D3D8AllowReset: Present and Reset report DEVICELOST, while Clear succeeds
  // without drawing anything.
  D3D8LoseDevice(device_);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Reset(&pp_), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);  // quietly dropped
  D3D8AllowReset(device_);
  // Once reset is allowed the device reports DEVICENOTRESET, but Reset still fails while the
  // default-pool target and buffer are held, and the state stays DEVICENOTRESET.
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device_->Reset(&pp_), D3DERR_DEVICELOST) << "the default pool is still held";
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_EQ(dynamic->Release(), 0u);
  // With both default-pool objects released, Reset succeeds and the device is usable again.
  ASSERT_EQ(device_->Reset(&pp_), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);

  // Reset brought the states back to Direct3D's defaults.
  DWORD lighting = 0;
  device_->GetRenderState(D3DRS_LIGHTING, &lighting);
  // Lighting reads back TRUE, Direct3D's default, even though nothing set it after Reset.
  EXPECT_EQ(lighting, TRUE);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTexture(0, managed);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  // A white quad from (0,0) to (16,16), with stage 0 selecting the texture, shows the managed
  // texel unchanged at pixel (8, 8).
  DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(8, 8), 0xFF10C080u);
  device_->SetTexture(0, nullptr);
  managed->Release();
}

// The window-resize road: Reset with a new back-buffer size, the viewport following it.
TEST_F(DeviceObjectTest, ResetTakesANewBackBufferSize) {
  // A copy, so pp_ keeps the fixture's parameters while the device takes 40×20.
  D3DPRESENT_PARAMETERS pp = pp_;
  pp.BackBufferWidth = 40;
  pp.BackBufferHeight = 20;
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  IDirect3DSurface8* back = nullptr;
  device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  D3DSURFACE_DESC desc;
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 40u);
  EXPECT_EQ(desc.Height, 20u);
  back->Release();
  D3DVIEWPORT8 vp;
  device_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 40u);
  EXPECT_EQ(vp.Height, 20u);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
  // After Refresh, width_ and Pixel follow the new back buffer; pixel (39, 19) is its last, so the
  // blue clear covered the whole new size.
  Refresh();
  EXPECT_EQ(width_, 40u);
  EXPECT_EQ(Pixel(39, 19), 0xFF0000FFu);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceObjectTest, InjectedCreationFailures) {
  // The next single creation fails with the given error and leaves the out pointer null; the
  // creation after it succeeds.
  D3D8FailCreations(device_, D3DERR_OUTOFVIDEOMEMORY, 1);
  IDirect3DTexture8* texture = nullptr;
  EXPECT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(texture, nullptr);
  ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  texture->Release();
}

// Buffer locks appear in the trace with their range and flags.
TEST_F(DeviceObjectTest, TraceRecordsBufferLocks) {
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(8192, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
  ASSERT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  D3D8StartTrace(device_);
  BYTE* data = nullptr;
  // A lock of 3200 bytes at offset 1024 is traced with its offset, its size and the two flags ORed
  // together in hex.
  ASSERT_EQ(vb->Lock(1024, 3200, &data, D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK), D3D_OK);
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  ib->Unlock();
  std::vector<std::string> trace = D3D8TakeTrace(device_);
  ASSERT_EQ(trace.size(), 4u);
  // v is the buffer's "#id", cut from the '#' up to the first comma, so the Unlock entry can be
  // matched to the same buffer.
  const std::string v = trace[0].substr(trace[0].find('#'), trace[0].find(',') - trace[0].find('#'));
  EXPECT_EQ(trace[0], "VertexBuffer::Lock(" + v + ",1024,3200,0x1800)");
  EXPECT_EQ(trace[1], "VertexBuffer::Unlock(" + v + ")");
  EXPECT_EQ(trace[2].substr(0, 18), "IndexBuffer::Lock(");
  // A whole-buffer lock is traced as offset 0, size 0, with the read-only flag.
  EXPECT_EQ(trace[2].substr(trace[2].find(',')), ",0,0,0x10)");
  EXPECT_EQ(trace[3].substr(0, 20), "IndexBuffer::Unlock(");
  EXPECT_NE(trace[2].find('#'), std::string::npos);
  ib->Release();
  vb->Release();
}

// The lock-failure seam: the next locks fail without a pointer, then locks work again.
TEST_F(DeviceObjectTest, InjectedBufferLockFailures) {
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
  ASSERT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
  // The next two buffer locks fail with INVALIDCALL and set the out pointer to null, which is why
  // data is first given a non-null value.
  D3D8FailBufferLocks(device_, D3DERR_INVALIDCALL, 2);
  D3D8StartTrace(device_);
  BYTE* data = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL) << "a failed lock leaves nothing to unlock";
  data = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(data, nullptr);
  // Three entries: the vertex-buffer lock, its refused unlock and the index-buffer lock.
  EXPECT_EQ(D3D8TakeTrace(device_).size(), 3u) << "refused locks are still traced";
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  // Both injected failures are used up, so locks on buffers in either pool succeed again.
  ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
  EXPECT_EQ(ib->Unlock(), D3D_OK);
  texture->Release();
  ib->Release();
  vb->Release();
}

// ValidateDevice answers from the caps for the stages in place.
TEST_F(DeviceTest, ValidateDeviceAnswersFromTheCaps) {
  // Every op bit in the mask except the two bump-map ones, which the default caps also leave out.
  constexpr DWORD kAllOps = 0x03FFFFFF & ~(D3DTEXOPCAPS(D3DTOP_BUMPENVMAP) | D3DTEXOPCAPS(D3DTOP_BUMPENVMAPLUMINANCE));
  struct Case {
    const char* name;
    DWORD opCaps, blendStages, simultaneous;
    DWORD stage1Op, stage2Op, stage1Alpha;  // stages 0 and 1 hold textures
    bool stage1Texture;
    HRESULT expected;
  } cases[] = {
      {"default stages", kAllOps, 4, 4, D3DTOP_DISABLE, D3DTOP_DISABLE, D3DTOP_DISABLE, false, D3D_OK},
      {"two textures on two", kAllOps, 4, 2, D3DTOP_ADD, D3DTOP_DISABLE, D3DTOP_DISABLE, true, D3D_OK},
      {"two textures on one", kAllOps, 4, 1, D3DTOP_ADD, D3DTOP_DISABLE, D3DTOP_DISABLE, true,
       D3DERR_TOOMANYOPERATIONS},
      {"texture on a disabled stage", kAllOps, 4, 1, D3DTOP_DISABLE, D3DTOP_DISABLE, D3DTOP_DISABLE, true, D3D_OK},
      {"three stages on two", kAllOps, 2, 4, D3DTOP_ADD, D3DTOP_MODULATE, D3DTOP_DISABLE, false,
       D3DERR_TOOMANYOPERATIONS},
      {"three stages on three", kAllOps, 3, 4, D3DTOP_ADD, D3DTOP_MODULATE, D3DTOP_DISABLE, false, D3D_OK},
      {"stage 2 after a disabled stage 1", kAllOps, 1, 4, D3DTOP_DISABLE, D3DTOP_MODULATE, D3DTOP_DISABLE, false,
       D3D_OK},
      {"colour operation not offered", kAllOps & ~D3DTEXOPCAPS(D3DTOP_ADD), 4, 4, D3DTOP_ADD, D3DTOP_DISABLE,
       D3DTOP_DISABLE, false, D3DERR_UNSUPPORTEDCOLOROPERATION},
      {"modulate 2x not offered", kAllOps & ~D3DTEXOPCAPS(D3DTOP_MODULATE2X), 4, 4, D3DTOP_MODULATE2X,
       D3DTOP_DISABLE, D3DTOP_DISABLE, false, D3DERR_UNSUPPORTEDCOLOROPERATION},
      {"alpha operation not offered", kAllOps & ~D3DTEXOPCAPS(D3DTOP_MULTIPLYADD), 4, 4, D3DTOP_ADD,
       D3DTOP_DISABLE, D3DTOP_MULTIPLYADD, false, D3DERR_UNSUPPORTEDALPHAOPERATION},
      {"bump mapping on the default caps", kAllOps, 4, 4, D3DTOP_BUMPENVMAP, D3DTOP_DISABLE, D3DTOP_DISABLE,
       false, D3DERR_UNSUPPORTEDCOLOROPERATION},
  };
  // Each case installs a single adapter with its caps and builds a fresh device. A texture on a
  // disabled stage does not count against MaxSimultaneousTextures, and stages after the first
  // disabled one do not count against MaxTextureBlendStages.
  for (const Case& c : cases) {
    D3D8Adapter a = D3D8DefaultAdapter();
    a.caps.TextureOpCaps = c.opCaps;
    a.caps.MaxTextureBlendStages = c.blendStages;
    a.caps.MaxSimultaneousTextures = c.simultaneous;
    D3D8SetAdapters({a});
    CreateDevice();
    IDirect3DTexture8 *t0 = nullptr, *t1 = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t0), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t1), D3D_OK);
    device_->SetTexture(0, t0);
    // Stage 0 always holds t0; stage 1 gets t1 only in the cases that ask for it.
    if (c.stage1Texture) device_->SetTexture(1, t1);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, c.stage1Op);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, c.stage1Alpha);
    device_->SetTextureStageState(2, D3DTSS_COLOROP, c.stage2Op);
    // Seeded with 7 to show that ValidateDevice writes 1 pass on success and 0 on failure.
    DWORD passes = 7;
    EXPECT_EQ(device_->ValidateDevice(&passes), c.expected) << c.name;
    EXPECT_EQ(passes, SUCCEEDED(c.expected) ? 1u : 0u) << c.name;
    // A null pass pointer is refused.
    EXPECT_EQ(device_->ValidateDevice(nullptr), D3DERR_INVALIDCALL) << c.name;
    device_->SetTexture(0, nullptr);
    device_->SetTexture(1, nullptr);
    t0->Release();
    t1->Release();
    // With both textures released the device's count reaches 0, and device_ is cleared so the next
    // case creates a new device.
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
  }
}

// Every texture format locks with the pitch of its layout and keeps what was written.
TEST_F(DeviceObjectTest, EveryFormatRoundTripsThroughLock) {
  struct Case {
    D3DFORMAT format;
    UINT width, height, pitch, rows;
  } cases[] = {
      {D3DFMT_A8R8G8B8, 8, 4, 32, 4}, {D3DFMT_X8R8G8B8, 8, 4, 32, 4}, {D3DFMT_R5G6B5, 8, 4, 16, 4},
      {D3DFMT_X1R5G5B5, 8, 4, 16, 4}, {D3DFMT_A1R5G5B5, 8, 4, 16, 4}, {D3DFMT_A4R4G4B4, 8, 4, 16, 4},
      {D3DFMT_P8, 8, 4, 8, 4},        {D3DFMT_L8, 8, 4, 8, 4},        {D3DFMT_DXT1, 16, 8, 32, 2},
      {D3DFMT_DXT2, 16, 8, 64, 2},    {D3DFMT_DXT3, 16, 8, 64, 2},    {D3DFMT_DXT4, 16, 8, 64, 2},
      {D3DFMT_DXT5, 16, 8, 64, 2},
  };
  for (const Case& c : cases) {
    IDirect3DTexture8* texture = nullptr;
    // A level count of 0 asks for a full chain, so more than one level results, and level 1 has
    // half the width.
    ASSERT_EQ(device_->CreateTexture(c.width, c.height, 0, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK) << c.format;
    EXPECT_GT(texture->GetLevelCount(), 1u);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Pitch is bytes per row for plain formats (8 × 4 = 32 for 32-bit texels) and bytes per row of
    // 4×4 blocks for DXT: 16 pixels make 4 blocks, at 8 bytes each for DXT1 (32) and 16 for DXT2
    // to DXT5 (64), over 8 / 4 = 2 block rows.
    EXPECT_EQ(static_cast<UINT>(locked.Pitch), c.pitch) << c.format;
    for (UINT y = 0; y < c.rows; ++y)
      for (UINT x = 0; x < c.pitch; ++x) static_cast<BYTE*>(locked.pBits)[y * locked.Pitch + x] = static_cast<BYTE>(x * 7 + y * 13);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Read back under a read-only lock, stopping at the first wrong byte.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT y = 0; y < c.rows; ++y)
      for (UINT x = 0; x < c.pitch; ++x)
        ASSERT_EQ(static_cast<BYTE*>(locked.pBits)[y * locked.Pitch + x], static_cast<BYTE>(x * 7 + y * 13))
            << c.format << " at " << x << "," << y;
    texture->UnlockRect(0);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(1, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, c.width / 2);
    EXPECT_EQ(desc.Format, c.format);
    texture->Release();
  }
}

// Each colour format is drawn with the colours it holds.
TEST_F(DeviceObjectTest, ColourFormatsDrawTheirTexels) {
  struct Case {
    D3DFORMAT format;
    DWORD raw;       // one texel as stored
    DWORD expected;  // what the screen shows
  } cases[] = {
      {D3DFMT_A8R8G8B8, 0xFF336699, 0xFF336699}, {D3DFMT_X8R8G8B8, 0x00336699, 0xFF336699},
      {D3DFMT_R5G6B5, 0xF800, 0xFFFF0000},       {D3DFMT_R5G6B5, 0x07E0, 0xFF00FF00},
      {D3DFMT_X1R5G5B5, 0x001F, 0xFF0000FF},     {D3DFMT_A1R5G5B5, 0xFC00, 0xFFFF0000},
      {D3DFMT_A4R4G4B4, 0xF0F0, 0xFF00FF00},     {D3DFMT_L8, 0x80, 0xFF808080},
  };
  // Lighting is off and stage 0 selects the texture alone, so the screen shows the texel
  // unmodified.
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  for (const Case& c : cases) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    // The texture is 2 texels wide, so half the pitch is one texel's size: 4 bytes for 32-bit
    // formats, 2 for 16-bit and 1 for L8. On a little-endian host memcpy takes that many low bytes
    // of raw.
    UINT bytes = static_cast<UINT>(locked.Pitch) / 2;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * bytes, &c.raw, bytes);
    texture->UnlockRect(0);
    device_->SetTexture(0, texture);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
    // A ColorDistance of at most 1 allows for rounding when narrow channels are widened to 8 bits.
    EXPECT_LE(ColorDistance(Pixel(4, 4), c.expected), 1) << c.format << std::hex << " " << Pixel(4, 4);
    device_->SetTexture(0, nullptr);
    texture->Release();
  }
}

}  // namespace
}  // namespace d3d8test
