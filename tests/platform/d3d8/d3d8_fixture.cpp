/*
 * Provides the base for the Direct3D 8 tests. SetUp binds a hidden 64 x 64 OpenGL window to a
 * fixed HWND and creates the Direct3D object. CreateDevice makes a windowed device on that window.
 * TearDown releases both, resets adapter and DXT state, and destroys the windows. The drawing
 * helpers and Pixel share one cached readback of the current render target, which DrawQuad empties
 * and Refresh fills.
 */
#include "platform/d3d8/d3d8_fixture.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "platform/gl_test_setup.h"
#include "platform/sdl_bridge.h"

namespace d3d8test {

namespace {
// SecondWindow's handle, distinct from hwnd_, used both to bind and unbind the second window.
const HWND kSecondHandle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xD3D9));
}  // namespace

void DeviceTest::SetUp() {
  ASSERT_TRUE(PrepareGLForTests());
  window_ = SDL_CreateWindow("d3d8", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window_, nullptr) << SDL_GetError();
  hwnd_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xD3D8));
  PlatformBindSDLWindow(hwnd_, window_);
  d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
}

void DeviceTest::CreateDevice(D3DFORMAT backBuffer, D3DFORMAT depth) {
  pp_ = {};
  pp_.Windowed = TRUE;
  pp_.SwapEffect = D3DSWAPEFFECT_COPY;
  pp_.BackBufferFormat = backBuffer;
  pp_.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
  pp_.AutoDepthStencilFormat = depth;
  pp_.hDeviceWindow = hwnd_;
  ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, hwnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp_, &device_),
            D3D_OK);
  ASSERT_NE(device_, nullptr);
}

void DeviceTest::TearDown() {
  if (device_) {
    // The device's last reference must go here. Anything a test leaves alive keeps the count above
    // 0.
    EXPECT_EQ(device_->Release(), 0u) << "objects left alive by the test";
  }
  if (d3d_) d3d_->Release();
  // Reset after the releases, so the next test starts with default adapters and the DXT road not
  // forced.
  D3D8ResetAdapters();
  D3D8ForceProcessorDXT(false);
  if (second_) {
    PlatformReleaseGLContext(second_);
    PlatformUnbindSDLWindow(kSecondHandle);
    SDL_DestroyWindow(second_);
  }
  if (window_) {
    PlatformReleaseGLContext(window_);
    PlatformUnbindSDLWindow(hwnd_);
    SDL_DestroyWindow(window_);
  }
}

HWND DeviceTest::SecondWindow(int width, int height) {
  second_ = SDL_CreateWindow("second", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  EXPECT_NE(second_, nullptr) << SDL_GetError();
  PlatformBindSDLWindow(kSecondHandle, second_);
  return kSecondHandle;
}

void DeviceTest::Refresh() { ASSERT_TRUE(D3D8ReadRenderTarget(device_, &width_, &height_, &pixels_)); }

DWORD DeviceTest::Pixel(int x, int y) {
  if (pixels_.empty()) Refresh();
  // The cache is filled only when empty, and nothing checks bounds, so x must stay below width_
  // and y below height_.
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void DeviceTest::DrawQuad(float x1, float y1, float x2, float y2, DWORD color, float z) {
  // Strip order is top left, top right, bottom left, bottom right, with texture coordinates at the
  // corners 0 and 1.
  TLVertex v[4] = {{x1, y1, z, 1.0f, color, 0.0f, 0.0f},
                   {x2, y1, z, 1.0f, color, 1.0f, 0.0f},
                   {x1, y2, z, 1.0f, color, 0.0f, 1.0f},
                   {x2, y2, z, 1.0f, color, 1.0f, 1.0f}};
  ASSERT_EQ(device_->SetVertexShader(kTLFvf), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), D3D_OK);
  pixels_.clear();
}

void DeviceTest::LightWhiteMaterial() {
  device_->SetRenderState(D3DRS_LIGHTING, TRUE);
  device_->SetRenderState(D3DRS_AMBIENT, 0);
  D3DMATERIAL8 material{};
  material.Diffuse = {1, 1, 1, 1};
  device_->SetMaterial(&material);
}

void DeviceTest::UseDiffuseOnly() {
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

void DeviceTest::UseEyeDepthProjection() {
  D3DMATRIX projection{};
  projection._11 = 1.0f / 32, projection._22 = 1.0f / 32, projection._33 = 0.1f, projection._44 = 1.0f;
  device_->SetTransform(D3DTS_PROJECTION, &projection);
}

int ColorDistance(DWORD a, DWORD b) {
  int worst = 0;
  // Takes the largest difference over all four bytes, alpha included. For example, 0xFF402020
  // against 0xFF412022 gives 2.
  for (int shift = 0; shift < 32; shift += 8) {
    int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    if (d > worst) worst = d;
  }
  return worst;
}

DWORD FloatBits(float f) {
  DWORD d;
  // memcpy moves the float's bits into the DWORD that render states such as fog density and point
  // size take.
  std::memcpy(&d, &f, 4);
  return d;
}

}  // namespace d3d8test
