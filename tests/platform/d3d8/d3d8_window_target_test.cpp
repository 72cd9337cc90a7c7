// The device's back buffer drawn straight into its window against the same frame drawn in an
// offscreen texture and copied: the same pixels, read back or presented; and the per-frame counts.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <memory>

#include "platform/d3d8/d3d8_fixture.h"

namespace d3d8test {
namespace window_target {

constexpr DWORD kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

struct Released {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using Owned = std::unique_ptr<T, Released>;

class WindowTargetTest : public DeviceTest {
 protected:
  // A 2 x 2 texture: red, green on the top row, blue, white below.
  Owned<IDirect3DTexture8> Quadrants() {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    if (texture != nullptr && texture->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
      auto* rows = static_cast<BYTE*>(locked.pBits);
      reinterpret_cast<DWORD*>(rows)[0] = kRed;
      reinterpret_cast<DWORD*>(rows)[1] = kGreen;
      reinterpret_cast<DWORD*>(rows + locked.Pitch)[0] = kBlue;
      reinterpret_cast<DWORD*>(rows + locked.Pitch)[1] = kWhite;
      texture->UnlockRect(0);
    }
    return Owned<IDirect3DTexture8>(texture);
  }

  // Transformed vertices with an identity view and projection: x and y from -1 to 1 fill the
  // viewport, y up.
  void DrawTriangle(const ColorVertex (&v)[3]) {
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device_->SetTransform(D3DTS_PROJECTION, &identity);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    UseDiffuseOnly();
    device_->SetVertexShader(kColorFvf);
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ColorVertex)), D3D_OK);
  }

  std::vector<DWORD> Frame(void (*draw)(WindowTargetTest&), bool offscreen) {
    D3D8KeepBackBufferOffscreen(device_, offscreen);
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    const D3DVIEWPORT8 whole{0, 0, 64, 64, 0.0f, 1.0f};
    device_->SetViewport(&whole);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device_->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
    draw(*this);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    pixels_.clear();
    Refresh();
    return pixels_;
  }

  friend void ClearRectsAndQuads(WindowTargetTest& t);
  friend void CulledWindings(WindowTargetTest& t);
  friend void ViewportInACorner(WindowTargetTest& t);
  friend void DepthAgainstAutoDepth(WindowTargetTest& t);
  friend void CopiedIntoTheBackBuffer(WindowTargetTest& t);
  friend void PointSprite(WindowTargetTest& t);
};

void ClearRectsAndQuads(WindowTargetTest& t) {
  const D3DRECT rect{2, 3, 20, 10};
  t.device_->Clear(1, &rect, D3DCLEAR_TARGET, kRed, 1.0f, 0);
  t.UseDiffuseOnly();
  t.DrawQuad(30, 5, 60, 20, kGreen);
  t.DrawQuad(5, 40, 25, 60, kBlue);
}

void CulledWindings(WindowTargetTest& t) {
  // Clockwise on screen (y up in clip space): kept under counter-clockwise culling.
  const ColorVertex clockwise[3] = {{-1, 1, 0.5f, kRed}, {0, 1, 0.5f, kRed}, {-1, 0, 0.5f, kRed}};
  const ColorVertex counter[3] = {{0, -1, 0.5f, kGreen}, {1, -1, 0.5f, kGreen}, {1, 0, 0.5f, kGreen}};
  t.device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  t.DrawTriangle(clockwise);
  t.DrawTriangle(counter);
  t.device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  const ColorVertex counterBlue[3] = {{0, 1, 0.5f, kBlue}, {1, 0, 0.5f, kBlue}, {1, 1, 0.5f, kBlue}};
  t.DrawTriangle(counterBlue);
}

void ViewportInACorner(WindowTargetTest& t) {
  const D3DVIEWPORT8 corner{8, 4, 40, 24, 0.0f, 1.0f};
  t.device_->SetViewport(&corner);
  const ColorVertex top[3] = {{-1, 1, 0.5f, kRed}, {1, 1, 0.5f, kRed}, {-1, 0, 0.5f, kRed}};
  const ColorVertex bottom[3] = {{-1, -1, 0.5f, kBlue}, {1, 0, 0.5f, kBlue}, {1, -1, 0.5f, kBlue}};
  t.device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  t.DrawTriangle(top);
  t.DrawTriangle(bottom);
  const D3DRECT whole{0, 0, 64, 64};
  t.device_->Clear(1, &whole, D3DCLEAR_TARGET, kGreen, 1.0f, 0);  // inside the viewport only
  t.DrawTriangle(top);
}

void DepthAgainstAutoDepth(WindowTargetTest& t) {
  t.UseDiffuseOnly();
  t.DrawQuad(4, 4, 40, 40, kRed, 0.3f);
  t.DrawQuad(20, 20, 60, 60, kGreen, 0.6f);
}

void CopiedIntoTheBackBuffer(WindowTargetTest& t) {
  IDirect3DSurface8* image = nullptr;
  ASSERT_EQ(t.device_->CreateImageSurface(8, 4, D3DFMT_X8R8G8B8, &image), D3D_OK);
  Owned<IDirect3DSurface8> owned(image);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(image->LockRect(&locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = y == 0 ? kRed : kBlue;
  image->UnlockRect();
  IDirect3DSurface8* back = nullptr;
  ASSERT_EQ(t.device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  Owned<IDirect3DSurface8> ownedBack(back);
  const RECT source{0, 0, 8, 4};
  const POINT at{10, 20};
  EXPECT_EQ(t.device_->CopyRects(image, &source, 1, back, &at), D3D_OK);
  t.UseDiffuseOnly();
  t.DrawQuad(40, 40, 50, 44, kGreen);  // drawn after the copy, over the same frame
}

void PointSprite(WindowTargetTest& t) {
  Owned<IDirect3DTexture8> texture = t.Quadrants();
  t.device_->SetTexture(0, texture.get());
  t.device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  t.device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  t.device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  t.device_->SetRenderState(D3DRS_POINTSIZE, FloatBits(16.0f));
  const TLVertex point{32, 32, 0.5f, 1.0f, kWhite, 0, 0};
  t.device_->SetVertexShader(kTLFvf);
  EXPECT_EQ(t.device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
  t.device_->SetTexture(0, nullptr);
}

struct SceneCase {
  const char* name;
  void (*draw)(WindowTargetTest&);
  int x, y;  // a pixel whose colour shows the frame the right way up
  DWORD expected;
};

const SceneCase kScenes[] = {
    {"clear rectangles and pre-transformed quads", ClearRectsAndQuads, 4, 5, kRed},
    {"culled windings", CulledWindings, 4, 4, kRed},
    {"a viewport in a corner", ViewportInACorner, 10, 6, kRed},
    {"depth against the automatic depth buffer", DepthAgainstAutoDepth, 30, 30, kRed},
    {"a surface copied into the back buffer", CopiedIntoTheBackBuffer, 12, 20, kRed},
    {"a point sprite's texture coordinates", PointSprite, 26, 26, kRed},
};

TEST_F(WindowTargetTest, WindowAndOffscreenBackBuffersHoldTheSamePixels) {
  CreateDevice();
  for (const SceneCase& c : kScenes) {
    const std::vector<DWORD> offscreen = Frame(c.draw, true);
    const std::vector<DWORD> window = Frame(c.draw, false);
    ASSERT_EQ(window.size(), offscreen.size()) << c.name;
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < window.size(); ++i)
      if (window[i] != offscreen[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << c.name << ": first at (" << first % 64 << ", " << first / 64 << "): 0x" << std::hex
                             << window[first] << " in the window, 0x" << offscreen[first] << " offscreen";
    EXPECT_EQ(window[static_cast<size_t>(c.y) * 64 + c.x] | 0xFF000000, c.expected) << c.name;
    EXPECT_NE(window[63 * 64 + 63] | 0xFF000000, c.expected) << c.name << ": not one colour all over";
  }
}

// The window's own framebuffer, rows top first, as the player sees it.
std::vector<DWORD> WindowPixels() {
  std::vector<DWORD> rows(64 * 64), out(64 * 64);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadPixels(0, 0, 64, 64, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) out[static_cast<size_t>(y) * 64 + x] = rows[static_cast<size_t>(63 - y) * 64 + x] | 0xFF000000;
  return out;
}

TEST_F(WindowTargetTest, OnlyTheWindowRoadDrawsInTheWindowBeforePresent) {
  CreateDevice();
  struct Case {
    bool offscreen;
    bool inWindowBeforePresent;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    // A colour of our own in the window first.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<DWORD> frame = Frame(ClearRectsAndQuads, c.offscreen);
    EXPECT_EQ(WindowPixels() == frame, c.inWindowBeforePresent) << "offscreen " << c.offscreen;
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(WindowPixels(), frame) << "presented, offscreen " << c.offscreen;
    pixels_.clear();
    Refresh();
    EXPECT_EQ(pixels_, frame) << "read back after the present, offscreen " << c.offscreen;
  }
}

TEST_F(WindowTargetTest, ScaledPresentShowsTheSamePictureFromEitherRoad) {
  CreateDevice();
  const RECT source{0, 0, 32, 32}, dest{0, 0, 64, 64};
  std::vector<DWORD> shown[2];
  for (int offscreen = 0; offscreen < 2; ++offscreen) {
    Frame(ClearRectsAndQuads, offscreen != 0);
    EXPECT_EQ(device_->Present(&source, &dest, nullptr, nullptr), D3D_OK);
    shown[offscreen] = WindowPixels();
  }
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_EQ(shown[0][10 * 64 + 8], kRed) << "the clear rectangle at (2, 3), doubled";
}

// A window that grows after it was made, its back buffer reset to follow it: drawn in the window
// and swapped where the window's framebuffer is of the back buffer's size, copied where the
// framebuffer kept the window's first size (the offscreen driver keeps the surface it made; under
// X11 the framebuffer follows the window), and drawn in the window again once the sizes agree.
TEST_F(WindowTargetTest, AGrownWindowIsShownByACopyOnlyWhileItsFramebufferKeepsAnotherSize) {
  CreateDevice();
  const bool framebufferKeepsFirstSize = std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
  struct Case {
    int width, height;
    UINT copies;
  };
  const Case cases[] = {{64, 64, 0}, {80, 72, framebufferKeepsFirstSize ? 1u : 0u}, {64, 64, 0}};
  for (const Case& c : cases) {
    SDL_SetWindowSize(window_, c.width, c.height);
    pp_.BackBufferWidth = 0;  // the window's size
    pp_.BackBufferHeight = 0;
    ASSERT_EQ(device_->Reset(&pp_), D3D_OK);
    EXPECT_EQ(pp_.BackBufferWidth, static_cast<UINT>(c.width));
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
    UseDiffuseOnly();
    DrawQuad(2, 3, 20, 10, kRed);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(D3D8LastFrameCounts(device_).presentCopies, c.copies) << c.width << " x " << c.height;
    Refresh();
    ASSERT_EQ(width_, static_cast<UINT>(c.width));
    EXPECT_EQ(Pixel(4, 5) | 0xFF000000, kRed) << c.width << " x " << c.height;
    EXPECT_EQ(Pixel(c.width - 1, c.height - 1) | 0xFF000000, kBlue) << c.width << " x " << c.height;
  }
}

TEST_F(WindowTargetTest, CountsAreTheLastPresentedFramesOwn) {
  CreateDevice();
  Owned<IDirect3DTexture8> a = Quadrants(), b = Quadrants();
  auto frame = [&] {
    device_->BeginScene();
    device_->SetTexture(0, a.get());
    DrawQuad(0, 0, 10, 10, kWhite);
    DrawQuad(10, 0, 20, 10, kWhite);
    device_->SetTexture(0, b.get());
    DrawQuad(20, 0, 30, 10, kWhite);
    device_->SetTexture(0, nullptr);
    device_->EndScene();
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  };
  for (int round = 0; round < 2; ++round) {
    frame();
    const D3D8FrameCounts counts = D3D8LastFrameCounts(device_);
    EXPECT_EQ(counts.draws, 3u) << "round " << round;
    // Every stage at the frame's first draw (the others to none), then the second texture.
    EXPECT_EQ(counts.textureBinds, D3D8_TEXTURE_STAGES + 1) << "round " << round;
    EXPECT_EQ(counts.programBinds, 1u) << "round " << round;
    // Each stage's sampler is bound again every frame; its parameters are sent once (eight, and
    // anisotropy where offered).
    if (round == 0) {
      EXPECT_GE(counts.samplerCalls, D3D8_TEXTURE_STAGES * 9) << "round " << round;
      EXPECT_LE(counts.samplerCalls, D3D8_TEXTURE_STAGES * 10) << "round " << round;
    } else {
      EXPECT_EQ(counts.samplerCalls, D3D8_TEXTURE_STAGES) << "round " << round;
    }
    // Raster, viewport, blend, depth and stencil, once each at the frame's first draw.
    EXPECT_EQ(counts.stateGroups, 5u) << "round " << round;
    // The one program's uniforms, each sent once at the frame's first draw: after the first
    // frame only those whose values the frame changed; nothing moves between these frames.
    if (round == 0)
      EXPECT_GT(counts.uniformCalls, 0u);
    else
      EXPECT_EQ(counts.uniformCalls, 0u) << "round " << round;
    EXPECT_EQ(counts.presentCopies, 0u) << "round " << round << ": drawn in the window and swapped";
  }
  D3D8KeepBackBufferOffscreen(device_, true);
  frame();
  EXPECT_EQ(D3D8LastFrameCounts(device_).presentCopies, 1u) << "kept offscreen: shown by a copy";
}

}  // namespace window_target
}  // namespace d3d8test
