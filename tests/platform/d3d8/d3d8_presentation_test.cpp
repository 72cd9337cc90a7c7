// Presentation: full screen at a mode's size and back, vertical sync from the swap effect or the
// presentation interval, multisample types the adapter offers.
#include <SDL2/SDL.h>

#include "platform/d3d8/d3d8_fixture.h"

namespace d3d8test {
namespace {

// Each test creates its own device through Create after this SetUp, so device_ starts null; tests
// that release the device set device_ back to null before the next Create writes into it.
class PresentationTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    D3D8Adapter a = D3D8DefaultAdapter();
    // The two listed modes are the only full-screen sizes and formats the refusal test counts as
    // offered, so 1024 x 768 and 640 x 480 in R5G6B5 both fall outside them.
    a.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_R5G6B5}};
    // Bit n set means n samples are offered: bits 2 and 4 give the mask 0x14, and the multisample
    // test expects types 0, 2 and 4 to pass and all others in 0..17 to be refused.
    a.multiSampleLevels = (1u << 2) | (1u << 4);
    D3D8SetAdapters({a});
  }

  static D3DPRESENT_PARAMETERS Windowed(D3DSWAPEFFECT effect = D3DSWAPEFFECT_COPY) {
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.SwapEffect = effect;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
  }
  // Starts from the windowed parameters, so the D24S8 auto depth surface comes along; the refresh
  // rate is 60 for every size, including the 800 x 600 mode listed at 75.
  static D3DPRESENT_PARAMETERS FullScreen(UINT width, UINT height, D3DFORMAT format, DWORD interval) {
    D3DPRESENT_PARAMETERS pp = Windowed(D3DSWAPEFFECT_FLIP);
    pp.Windowed = FALSE;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = format;
    pp.FullScreen_RefreshRateInHz = 60;
    pp.FullScreen_PresentationInterval = interval;
    return pp;
  }
  // Takes the parameters by value and keeps them in pp_, so anything the device writes back lands
  // in pp_ and not in the caller's copy; the window is always the fixture's hidden one.
  HRESULT Create(D3DPRESENT_PARAMETERS pp) {
    pp.hDeviceWindow = hwnd_;
    pp_ = pp;
    return d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp_, &device_);
  }
  bool FullScreenWindow() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }
  // Returns a zeroed description if GetBackBuffer fails, and gives back the reference it took, so
  // calling it leaves the device's counts as they were.
  D3DSURFACE_DESC BackBufferDesc() {
    D3DSURFACE_DESC desc{};
    IDirect3DSurface8* back = nullptr;
    EXPECT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    if (back) {
      back->GetDesc(&desc);
      back->Release();
    }
    return desc;
  }
};

TEST_F(PresentationTest, FullScreenTakesTheModeAndResetGoesBackToTheWindow) {
  ASSERT_EQ(Create(FullScreen(640, 480, D3DFMT_A8R8G8B8, D3DPRESENT_INTERVAL_IMMEDIATE)), D3D_OK);
  EXPECT_TRUE(FullScreenWindow());
  SDL_DisplayMode shown{};
  ASSERT_EQ(SDL_GetWindowDisplayMode(window_, &shown), 0);
  EXPECT_EQ(shown.w, 640);
  EXPECT_EQ(shown.h, 480);
  EXPECT_EQ(shown.refresh_rate, 60);
  EXPECT_EQ(BackBufferDesc().Width, 640u);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(device_->GetDisplayMode(&mode), D3D_OK);
  EXPECT_EQ(mode.Width, 640u);
  // The back buffer was asked for in A8R8G8B8 while the listed 640 x 480 mode is X8R8G8B8, so this
  // checks which of the two the device reports.
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8) << "an alpha back buffer is shown in its display format";
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  D3DPRESENT_PARAMETERS windowed = Windowed();
  windowed.hDeviceWindow = hwnd_;
  ASSERT_EQ(device_->Reset(&windowed), D3D_OK);
  EXPECT_FALSE(FullScreenWindow());
  // 64 is the client width of the fixture's 64 x 64 window.
  EXPECT_EQ(BackBufferDesc().Width, 64u) << "windowed, the back buffer takes the client size";

  D3DPRESENT_PARAMETERS other = FullScreen(800, 600, D3DFMT_R5G6B5, D3DPRESENT_INTERVAL_ONE);
  other.hDeviceWindow = hwnd_;
  ASSERT_EQ(device_->Reset(&other), D3D_OK);
  EXPECT_TRUE(FullScreenWindow());
  ASSERT_EQ(SDL_GetWindowDisplayMode(window_, &shown), 0);
  EXPECT_EQ(shown.w, 800);
  EXPECT_EQ(BackBufferDesc().Format, D3DFMT_R5G6B5);

  // Zero means nothing else still holds the device, which is what lets it hand the window back;
  // device_ is then cleared so it is not used again.
  EXPECT_EQ(device_->Release(), 0u);
  device_ = nullptr;
  EXPECT_FALSE(FullScreenWindow()) << "the released device gives the window back";
}

TEST_F(PresentationTest, FullScreenRefusesWhatTheAdapterDoesNotOffer) {
  struct Case {
    const char* name;
    D3DPRESENT_PARAMETERS pp;
  } cases[] = {
      {"no size", FullScreen(0, 0, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_IMMEDIATE)},
      {"size not listed", FullScreen(1024, 768, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_IMMEDIATE)},
      {"format not listed at that size", FullScreen(640, 480, D3DFMT_R5G6B5, D3DPRESENT_INTERVAL_IMMEDIATE)},
      {"interval the caps do not offer", FullScreen(640, 480, D3DFMT_X8R8G8B8, 2)},
      {"two intervals at once", FullScreen(640, 480, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_ONE | 2)},
  };
  // A refused full-screen Create must leave device_ null and the window as it was, so each case
  // starts from the same windowed state.
  for (const Case& c : cases) {
    EXPECT_EQ(Create(c.pp), D3DERR_INVALIDCALL) << c.name;
    EXPECT_EQ(device_, nullptr) << c.name;
    EXPECT_FALSE(FullScreenWindow()) << c.name;
  }
}

TEST_F(PresentationTest, SwapIntervalFollowsSwapEffectAndPresentationInterval) {
  struct Case {
    const char* name;
    D3DPRESENT_PARAMETERS pp;
    int interval;
  } cases[] = {
      {"windowed copy", Windowed(D3DSWAPEFFECT_COPY), 0},
      {"windowed copy with vertical sync", Windowed(D3DSWAPEFFECT_COPY_VSYNC), 1},
      {"windowed discard", Windowed(D3DSWAPEFFECT_DISCARD), 0},
      {"full screen immediate", FullScreen(640, 480, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_IMMEDIATE), 0},
      {"full screen one", FullScreen(640, 480, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_ONE), 1},
      {"full screen default", FullScreen(640, 480, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_DEFAULT), 1},
  };
  for (const Case& c : cases) {
    // Created with the opposite setting, then reset to the case's.
    D3DPRESENT_PARAMETERS start = Windowed(c.interval ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_COPY_VSYNC);
    // Starting from the opposite interval makes the Reset prove a change: for example "full screen
    // one" expects 1, so it is created with COPY (0) and must read 0 first, then 1.
    ASSERT_EQ(Create(start), D3D_OK) << c.name;
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1 - c.interval) << c.name;
    D3DPRESENT_PARAMETERS pp = c.pp;
    pp.hDeviceWindow = hwnd_;
    ASSERT_EQ(device_->Reset(&pp), D3D_OK) << c.name;
    EXPECT_EQ(SDL_GL_GetSwapInterval(), c.interval) << c.name;
    // Presenting puts the device's setting back whatever else changed it.
    SDL_GL_SetSwapInterval(1 - c.interval);
    // The interval was just set to the wrong value from outside; Present must put back the
    // device's own interval.
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << c.name;
    EXPECT_EQ(SDL_GL_GetSwapInterval(), c.interval) << c.name;
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
  }
}

// The scripted adapter offers 2 and 4 samples: the device, its targets and its depth surfaces take
// those and refuse every other type.
TEST_F(PresentationTest, MultisampleTypesTheAdapterOffers) {
  // Type 0 means no multisampling and is always accepted; 1 and 3 to 17 are refused because the
  // adapter's mask offers only 2 and 4.
  for (DWORD type = 0; type <= 17; ++type) {
    const bool offered = type == 0 || type == 2 || type == 4;
    D3DPRESENT_PARAMETERS pp = Windowed(D3DSWAPEFFECT_DISCARD);
    pp.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(type);
    ASSERT_EQ(Create(pp), offered ? D3D_OK : D3DERR_INVALIDCALL) << type;
    if (!offered) continue;
    EXPECT_EQ(BackBufferDesc().MultiSampleType, type);
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
  }
  // A plain COPY device without multisampling, so the refused surface types below say nothing
  // about the device's own buffers.
  ASSERT_EQ(Create(Windowed()), D3D_OK);
  for (DWORD type = 0; type <= 17; ++type) {
    const bool offered = type == 0 || type == 2 || type == 4;
    const auto ms = static_cast<D3DMULTISAMPLE_TYPE>(type);
    IDirect3DSurface8* surface = nullptr;
    EXPECT_EQ(device_->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, ms, FALSE, &surface),
              offered ? D3D_OK : D3DERR_INVALIDCALL)
        << type;
    D3DSURFACE_DESC desc{};
    if (surface) {
      surface->GetDesc(&desc);
      EXPECT_EQ(desc.MultiSampleType, type);
      surface->Release();
      surface = nullptr;
    }
    EXPECT_EQ(device_->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, ms, &surface),
              offered ? D3D_OK : D3DERR_INVALIDCALL)
        << type;
    if (surface) surface->Release();
  }
  // A Reset to a type not offered is refused and leaves the device waiting for a good one.
  D3DPRESENT_PARAMETERS pp = Windowed(D3DSWAPEFFECT_DISCARD);
  pp.hDeviceWindow = hwnd_;
  pp.MultiSampleType = D3DMULTISAMPLE_3_SAMPLES;
  // A refused Reset leaves the device waiting to be reset rather than working, and only a Reset
  // with an offered type, here 4 samples, brings TestCooperativeLevel back to D3D_OK.
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  pp.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
  ASSERT_EQ(device_->Reset(&pp), D3D_OK);
  EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(BackBufferDesc().MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
}

}  // namespace
}  // namespace d3d8test
