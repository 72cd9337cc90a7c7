// A device on a hidden 64 x 64 window, and what pixel tests need around it.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d8.h"

struct SDL_Window;

namespace d3d8test {

constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x144
struct TLVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};

constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;  // 0x42
struct ColorVertex {
  float x, y, z;
  DWORD color;
};

constexpr DWORD kNormalFvf = D3DFVF_XYZ | D3DFVF_NORMAL;
struct NormalVertex {
  float x, y, z, nx, ny, nz;
};

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes the device; tests that script the adapter call it themselves after D3D8SetAdapters.
  void CreateDevice(D3DFORMAT backBuffer = D3DFMT_X8R8G8B8, D3DFORMAT depth = D3DFMT_D24S8);

  DWORD Pixel(int x, int y);
  void Refresh();  // read the render target again
  // A screen-space quad from (x1, y1) to (x2, y2), colour c, texture coordinates 0..1.
  void DrawQuad(float x1, float y1, float x2, float y2, DWORD color, float z = 0.5f);
  // A second hidden window with a handle of its own, destroyed at tear-down (release what was
  // made on it first).
  HWND SecondWindow(int width, int height);
  // Lighting on, no ambient light, a white diffuse material.
  void LightWhiteMaterial();
  // Stage 0 passes the diffuse colour only.
  void UseDiffuseOnly();
  // An orthographic projection where eye x and y from -32 to 32 fill the target and depth is
  // eye z / 10, so that fog and lighting see a known eye depth.
  void UseEyeDepthProjection();

  SDL_Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
  SDL_Window* second_ = nullptr;
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
  D3DPRESENT_PARAMETERS pp_{};
  std::vector<DWORD> pixels_;
  UINT width_ = 0, height_ = 0;
};

// Channel difference of two A8R8G8B8 colours, the largest of the four.
int ColorDistance(DWORD a, DWORD b);
DWORD FloatBits(float f);

}  // namespace d3d8test
