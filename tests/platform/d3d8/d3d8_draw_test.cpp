// Pixel tests: what Direct3D would put on the screen, read back from the render target.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d8/d3d8_fixture.h"

namespace d3d8test {
namespace {

// A screen-space quad from (x1, y1) to (x2, y2) as a triangle strip, all in one colour.
std::array<TLVertex, 4> Quad(float x1, float y1, float x2, float y2, DWORD color) {
  // The four corners run (x1,y1), (x2,y1), (x1,y2), (x2,y2), so a two-triangle strip splits the
  // rectangle along the diagonal from (x2,y1) to (x1,y2). Every vertex sits at z 0.5 with rhw 1,
  // and the last two fields are zero.
  return {{{x1, y1, 0.5f, 1, color, 0, 0},
           {x2, y1, 0.5f, 1, color, 0, 0},
           {x1, y2, 0.5f, 1, color, 0, 0},
           {x2, y2, 0.5f, 1, color, 0, 0}}};
}

// Fixture for every test below. Each test starts on a fresh device with lighting, depth testing
// and culling off.
class DrawTest : public DeviceTest {
 protected:
  // The base SetUp runs before CreateDevice, and the render states are set only once a device
  // exists. Culling is off so that the winding of Quad's strip never hides a quad. Depth testing
  // is off so that each draw lands regardless of z unless a test turns it on.
  void SetUp() override {
    DeviceTest::SetUp();
    CreateDevice();
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    UseDiffuseOnly();
  }
};

// The assertions read pixels_, width_ and height_ only after Refresh, which comes after the clear.
// Every pixel of the 64 by 64 target must equal the clear colour exactly.
TEST_F(DrawTest, ClearFillsEveryPixel) {
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
  Refresh();
  ASSERT_EQ(width_, 64u);
  ASSERT_EQ(height_, 64u);
  for (DWORD p : pixels_) ASSERT_EQ(p, 0xFF336699u);
}

// The viewport at (8,4), 16 by 16, covers x 8..23 and y 4..19. The probes check each corner of the
// cleared areas and the first pixel just beyond each edge: (7,4) lies left of the viewport,
// (24,19) lies right of it and (23,20) lies below it.
TEST_F(DrawTest, ClearKeepsToTheViewportAndRectangles) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  D3DVIEWPORT8 vp{8, 4, 16, 16, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  D3DRECT r{20, 10, 40, 30};  // clipped to the viewport: 20..23 x 10..19
  device_->Clear(1, &r, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  EXPECT_EQ(Pixel(8, 4), 0xFFFF0000u);
  EXPECT_EQ(Pixel(23, 19), 0xFF00FF00u);
  EXPECT_EQ(Pixel(19, 19), 0xFFFF0000u);
  EXPECT_EQ(Pixel(7, 4), 0xFF000000u);
  EXPECT_EQ(Pixel(24, 19), 0xFF000000u);
  EXPECT_EQ(Pixel(23, 20), 0xFF000000u);
}

// A stage that reads a texture it does not have passes the current value through: with the
// default stage states an untextured quad brings its own colour and alpha to blending.
TEST_F(DrawTest, UntexturedStagesPassTheCurrentValue) {
  // Stage 0 asks for a texture that is never bound. Blending uses source alpha 0x40, so each
  // channel becomes s*64/255 + d*191/255. For the blue quad, red is 255*191/255 = 0xBF and blue is
  // 255*64/255 = 0x40. For the 0x80 grey, red is 32 + 191 = 0xDF and green and blue are 0x20.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  struct Case {
    DWORD quad;
    DWORD expected;  // 0x40 of the quad's colour over 0xBF of opaque red
  } cases[] = {{0x400000FF, 0xFFBF0040}, {0x40808080, 0xFFDF2020}, {0x4000FF00, 0xFFBF4000}};
  for (const Case& c : cases) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    DrawQuad(0, 0, 64, 64, c.quad);
    // A tolerance of 1 allows for rounding in the blend.
    EXPECT_LE(ColorDistance(Pixel(32, 32), c.expected), 1) << std::hex << c.quad << " gave " << Pixel(32, 32);
  }
}

// Pixel centres sit on integer coordinates and the top-left rule settles centres on edges.
TEST_F(DrawTest, PreTransformedTriangleFollowsDirect3DEdges) {
  // The hypotenuse is x + y = 60. (29,30) sums to 59 and is inside. (30,30) sums to 60 and sits
  // exactly on the sloped right edge, which excludes it. The vertex pixels (50,10) and (10,50) lie
  // on that same edge.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  TLVertex v[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {50, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {10, 50, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  device_->SetVertexShader(kTLFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex)), D3D_OK);
  Refresh();
  struct Case {
    int x, y;
    bool inside;
  } cases[] = {
      {10, 10, true},  {9, 10, false},  {10, 9, false},   // top and left edges belong to the triangle
      {49, 10, true},  {50, 10, false},                   // the sloped edge is a right edge
      {10, 49, true},  {10, 50, false},  {29, 30, true},  {30, 30, false}, {30, 29, true},
      {20, 20, true},  {55, 55, false},  {5, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Pixel(c.x, c.y), c.inside ? 0xFFFFFFFFu : 0xFF000000u) << c.x << "," << c.y;
}

// Point filtering with clamped addressing, on a quad exactly 4 by 4 pixels, maps each pixel to one
// texel. Texel i lands at (20 + i%4, 12 + i/4).
TEST_F(DrawTest, TextureAtOneToOneReproducesEveryTexel) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  DWORD texels[16];
  for (int i = 0; i < 16; ++i) {
    // Each texel gets a distinct colour: red steps by 16, green falls by 16 and blue steps by 37
    // modulo 256. A texel read at the wrong position therefore cannot match.
    texels[i] = D3DCOLOR_ARGB(255, i * 16, 255 - i * 16, (i * 37) & 0xFF);
    // Rows are addressed through locked.Pitch rather than 4 texels of 4 bytes, because the pitch
    // may be wider than the row.
    auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + (i / 4) * locked.Pitch);
    row[i % 4] = texels[i];
  }
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  device_->SetTexture(0, texture);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  device_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  device_->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  DrawQuad(20, 12, 24, 16, 0xFFFFFFFF);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(Pixel(20 + i % 4, 12 + i / 4) & 0xFFFFFF, texels[i] & 0xFFFFFF) << "texel " << i;
  // (24,12) is the first pixel right of the quad and (19,12) the last pixel left of it. Both must
  // stay at the clear colour.
  EXPECT_EQ(Pixel(24, 12), 0xFF000000u);
  EXPECT_EQ(Pixel(19, 12), 0xFF000000u);
  // The texture is unbound before Release so that the device holds no binding to a released
  // texture.
  device_->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(DrawTest, SourceAlphaBlendingOverAKnownColour) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2040C0, 1.0f, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Source alpha is 0x60 = 96, so a = 96/255 ≈ 0.3765. Red is 240a + 32(1 − a) = 90.35 + 19.95 =
  // 110.3 → 0x6E. Green is 128a + 64(1 − a) = 88.1 → 0x58. Blue is 16a + 192(1 − a) = 125.7 →
  // 0x7E. The expected colour is 0xFF6E587E.
  DrawQuad(0, 0, 64, 64, 0x60F08010);
  float a = 0x60 / 255.0f;
  auto mix = [&](int s, int d) { return static_cast<DWORD>(std::lround(s * a + d * (1 - a))); };
  DWORD expected = 0xFF000000u | (mix(0xF0, 0x20) << 16) | (mix(0x80, 0x40) << 8) | mix(0x10, 0xC0);
  // The read-back alpha is forced to 0xFF, so only the three colour channels are measured.
  EXPECT_LE(ColorDistance(Pixel(32, 32) | 0xFF000000u, expected), 1) << std::hex << Pixel(32, 32);
}

TEST_F(DrawTest, CullModesRemoveTheirWinding) {
  // In screen space y grows downward, so (10,10) → (30,10) → (10,30) turns clockwise on screen.
  // The counter array swaps the last two vertices to reverse the winding.
  TLVertex clockwise[3] = {{10, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                           {30, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                           {10, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  TLVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    DWORD cull;
    const TLVertex* triangle;
    bool drawn;
  } cases[] = {
      {D3DCULL_CW, clockwise, false}, {D3DCULL_CW, counter, true},  {D3DCULL_CCW, clockwise, true},
      {D3DCULL_CCW, counter, false},  {D3DCULL_NONE, clockwise, true}, {D3DCULL_NONE, counter, true},
  };
  device_->SetVertexShader(kTLFvf);
  // Each case clears, sets its cull mode and reads back. The probe (15,15) has x + y = 30, which
  // is inside the triangle whose hypotenuse is x + y = 40.
  for (const Case& c : cases) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_CULLMODE, c.cull);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, c.triangle, sizeof(TLVertex));
    Refresh();
    EXPECT_EQ(Pixel(15, 15) == 0xFFFFFFFFu, c.drawn) << "cull " << c.cull << (c.triangle == clockwise ? " cw" : " ccw");
  }
}

TEST_F(DrawTest, LessEqualDepthHidesTheFartherTriangle) {
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  // The two passes draw the same pair of quads in opposite orders. In their overlap (20..39) the
  // nearer red quad at z 0.3 must win both times, which shows that depth, not draw order, decides.
  for (int order = 0; order < 2; ++order) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    if (order == 0) {
      DrawQuad(0, 0, 40, 40, 0xFFFF0000, 0.3f);
      DrawQuad(20, 20, 60, 60, 0xFF00FF00, 0.7f);
    } else {
      DrawQuad(20, 20, 60, 60, 0xFF00FF00, 0.7f);
      DrawQuad(0, 0, 40, 40, 0xFFFF0000, 0.3f);
    }
    EXPECT_EQ(Pixel(30, 30), 0xFFFF0000u) << "order " << order;
    EXPECT_EQ(Pixel(50, 50), 0xFF00FF00u);
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
  }
  // Equal depth passes LESSEQUAL.
  DrawQuad(25, 25, 35, 35, 0xFF0000FF, 0.3f);
  EXPECT_EQ(Pixel(30, 30), 0xFF0000FFu);
}

// A left-handed perspective view: placement on pixel centres, depth 0..1 and near-plane clipping.
TEST_F(DrawTest, PerspectiveViewPlacesAndClipsAsDirect3D) {
  // This matrix gives x' = x, y' = y, w = z and z' = q(z − zn), so depth is q(z − zn)/z. With zn =
  // 1 and zf = 100, q = 100/99, and a vertex at z = 10 gets depth 1.0101 * 9/10 ≈ 0.909.
  const float zn = 1.0f, zf = 100.0f, q = zf / (zf - zn);
  D3DMATRIX projection{};
  projection._11 = 1.0f, projection._22 = 1.0f;  // 90 degrees, square
  projection._33 = q, projection._34 = 1.0f, projection._43 = -q * zn;
  device_->SetTransform(D3DTS_PROJECTION, &projection);
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device_->SetVertexShader(kColorFvf);
  auto quad = [&](float half, float z, DWORD color) {
    ColorVertex v[4] = {{-half, half, z, color}, {half, half, z, color}, {-half, -half, z, color}, {half, -half, z, color}};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex));
  };
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  // At z 10 the half-width 5 divides to ±0.5. On the 64-pixel viewport that gives screen x = (ndc
  // + 1) * 32 = 16..48. With pixel centres on integers and the right edge excluded, the covered
  // pixels are 16..47.
  quad(5.0f, 10.0f, 0xFFFF0000);  // x and y from -0.5 to 0.5: pixels 16 to 47
  Refresh();
  EXPECT_EQ(Pixel(16, 16), 0xFFFF0000u);
  EXPECT_EQ(Pixel(47, 47), 0xFFFF0000u);
  EXPECT_EQ(Pixel(15, 20), 0xFF000000u);
  EXPECT_EQ(Pixel(48, 20), 0xFF000000u);
  EXPECT_EQ(Pixel(20, 15), 0xFF000000u);
  // Every quad from here on is tested with LESS against the depths the red quad left behind.
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  quad(5.0f, 10.0f, 0xFF00FF00);  // the same depth fails LESS
  // At z 50 the half-width 50 spans the whole screen at depth 1.0101 * 49/50 ≈ 0.99. That loses to
  // red's 0.909 in the centre but beats the cleared 1.0 elsewhere, so (4,4) turns blue.
  quad(50.0f, 50.0f, 0xFF0000FF);  // farther, behind
  Refresh();
  EXPECT_EQ(Pixel(32, 32), 0xFFFF0000u);
  EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
  // z 0.5 is in front of zn = 1. Its depth would be negative, so the quad is clipped and the
  // centre stays red.
  quad(0.4f, 0.5f, 0xFFFFFFFF);  // nearer than the near plane: clipped away
  Refresh();
  EXPECT_EQ(Pixel(32, 32), 0xFFFF0000u);
}

// An orthographic view where eye z is the vertex z, fogging a white quad to green: the factor at
// z = 5 between 0 and 10 is 0.5; a start at the end fogs wholly by vertex, and by pixel fogs only
// what lies beyond the end.
TEST_F(DrawTest, LinearFogAtKnownDepths) {
  struct Case {
    const char* name;
    DWORD table, vertex;
    float start, end, depth;
    // A fogged pixel is factor * white + (1 − factor) * green. Red and blue therefore read
    // 255*factor while green stays 255, which is what the probe colour encodes.
    float factor;  // of the quad's own colour
  } cases[] = {
      {"vertex", D3DFOG_NONE, D3DFOG_LINEAR, 0.0f, 10.0f, 5.0f, 0.5f},
      {"table", D3DFOG_LINEAR, D3DFOG_NONE, 0.0f, 1.0f, 5.0f, 0.5f},  // orthographic: table fog on depth 0..1
      {"vertex quarter", D3DFOG_NONE, D3DFOG_LINEAR, 2.5f, 7.5f, 5.0f, 0.5f},
      {"vertex, start at end, nearer", D3DFOG_NONE, D3DFOG_LINEAR, 5.0f, 5.0f, 2.0f, 0.0f},
      {"vertex, start at end, at", D3DFOG_NONE, D3DFOG_LINEAR, 5.0f, 5.0f, 5.0f, 0.0f},
      {"vertex, start at end, farther", D3DFOG_NONE, D3DFOG_LINEAR, 5.0f, 5.0f, 8.0f, 0.0f},
      {"table, start at end, nearer", D3DFOG_LINEAR, D3DFOG_NONE, 0.5f, 0.5f, 2.0f, 1.0f},
      {"table, start at end, farther", D3DFOG_LINEAR, D3DFOG_NONE, 0.5f, 0.5f, 8.0f, 0.0f},
      {"table, start at end, just beyond", D3DFOG_LINEAR, D3DFOG_NONE, 0.5f, 0.5f, 5.5f, 0.0f},
      {"table, start and end at 1, nearer", D3DFOG_LINEAR, D3DFOG_NONE, 1.0f, 1.0f, 9.0f, 1.0f},
  };
  // Linear fog is (end − d)/(end − start). The first vertex row gives (10 − 5)/10 = 0.5, and the
  // quarter row gives (7.5 − 5)/5 = 0.5. The table rows expect eye z 5 to reach depth 0.5. On that
  // scale, depth 2 is 0.2 and is nearer than 0.5, so it is unfogged, while 5.5 and 8 are beyond
  // and wholly fogged.
  UseEyeDepthProjection();
  device_->SetVertexShader(kColorFvf);
  device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device_->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00);
  for (const Case& c : cases) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_FOGTABLEMODE, c.table);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertex);
    // Fog start and end are DWORD render states that carry the bit pattern of a float, not a
    // converted integer.
    device_->SetRenderState(D3DRS_FOGSTART, FloatBits(c.start));
    device_->SetRenderState(D3DRS_FOGEND, FloatBits(c.end));
    ColorVertex quad[4] = {{-32, 32, c.depth, 0xFFFFFFFF}, {32, 32, c.depth, 0xFFFFFFFF},
                           {-32, -32, c.depth, 0xFFFFFFFF}, {32, -32, c.depth, 0xFFFFFFFF}};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    Refresh();
    const int v = static_cast<int>(std::lround(255 * c.factor));
    // Probes at the left, centre and right of row 32 check that a quad at constant depth fogs
    // evenly across its width.
    for (int x : {2, 32, 61})
      EXPECT_LE(ColorDistance(Pixel(x, 32), D3DCOLOR_XRGB(v, 255, v)), 2)
          << c.name << " at " << x << std::hex << " " << Pixel(x, 32);
  }
}

TEST_F(DrawTest, DirectionalLightGivesNDotL) {
  LightWhiteMaterial();
  struct Case {
    float angleDegrees;
  } cases[] = {{0.0f}, {60.0f}, {75.0f}, {100.0f}};
  UseEyeDepthProjection();
  device_->SetVertexShader(kNormalFvf);
  // The surface faces the viewer: its normal points back along -z.
  NormalVertex quad[4] = {{-32, 32, 5, 0, 0, -1}, {32, 32, 5, 0, 0, -1}, {-32, -32, 5, 0, 0, -1},
                          {32, -32, 5, 0, 0, -1}};
  for (const Case& c : cases) {
    // For 0°, 60°, 75° and 100° the expected greys are 255, lround(127.5) = 128, lround(0.2588 *
    // 255) = 66, and 0, because cos 100° is negative and is clamped by max(0, …).
    float a = c.angleDegrees * 3.14159265f / 180.0f;
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {std::sin(a), 0.0f, std::cos(a)};  // travelling into the screen
    // Light 0 is replaced and re-enabled on each pass, so only the current angle lights the quad.
    ASSERT_EQ(device_->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(device_->LightEnable(0, TRUE), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex));
    Refresh();
    int expected = static_cast<int>(std::lround(std::max(0.0f, std::cos(a)) * 255));
    EXPECT_LE(ColorDistance(Pixel(32, 32), D3DCOLOR_XRGB(expected, expected, expected)), 2)
        << c.angleDegrees << std::hex << " " << Pixel(32, 32);
  }
}

TEST_F(DrawTest, PaletteTextureShowsItsPaletteAndFollowsChanges) {
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  // P8 stores one byte per texel, so a 4-wide texture is expected to have a 4-byte pitch.
  EXPECT_EQ(locked.Pitch, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) static_cast<BYTE*>(locked.pBits)[y * locked.Pitch + x] = static_cast<BYTE>(y * 4 + x);
  texture->UnlockRect(0);
  PALETTEENTRY palette[256] = {};
  // The entries fill PALETTEENTRY's red, green, blue and flags fields. Entries 16 to 255 stay
  // zero, and the texture never indexes them.
  for (int i = 0; i < 16; ++i) palette[i] = {static_cast<BYTE>(i * 16), static_cast<BYTE>(200 - i), 7, 255};
  ASSERT_EQ(device_->SetPaletteEntries(3, palette), D3D_OK);
  // Palette 3 is chosen on purpose, so a lookup through palette 0 would not match.
  ASSERT_EQ(device_->SetCurrentTexturePalette(3), D3D_OK);
  device_->SetTexture(0, texture);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(Pixel(i % 4, i / 4), D3DCOLOR_XRGB(i * 16, 200 - i, 7)) << "index " << i;
  // Palette 3 is rewritten without touching the texture or the current-palette choice. The next
  // draw must show the new colours, so nothing may keep the old entries.
  for (int i = 0; i < 16; ++i) palette[i] = {7, static_cast<BYTE>(i * 8), static_cast<BYTE>(255 - i), 255};
  ASSERT_EQ(device_->SetPaletteEntries(3, palette), D3D_OK);
  DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(Pixel(i % 4, i / 4), D3DCOLOR_XRGB(7, i * 8, 255 - i)) << "index " << i;
  device_->SetTexture(0, nullptr);
  texture->Release();
}

// Appending with NOOVERWRITE leaves what was written before drawable; DISCARD gives new storage
// without disturbing draws already made from the old.
TEST_F(DrawTest, DynamicVertexBufferAppendsAndDiscards) {
  IDirect3DVertexBuffer8* buffer = nullptr;
  // The buffer holds six vertices, room for two triangles written in turn.
  ASSERT_EQ(device_->CreateVertexBuffer(6 * sizeof(TLVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTLFvf,
                                        D3DPOOL_DEFAULT, &buffer),
            D3D_OK);
  auto triangle = [](BYTE* out, float x, DWORD color) {
    TLVertex v[3] = {{x, 0, 0.5f, 1, color, 0, 0}, {x + 16, 0, 0.5f, 1, color, 0, 0}, {x, 16, 0.5f, 1, color, 0, 0}};
    std::memcpy(out, v, sizeof v);
  };
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->SetVertexShader(kTLFvf);
  device_->SetStreamSource(0, buffer, sizeof(TLVertex));
  BYTE* data = nullptr;
  // The first triangle goes into vertices 0..2 under DISCARD. It covers (0,0), (16,0) and (0,16),
  // which includes (2,2).
  ASSERT_EQ(buffer->Lock(0, 3 * sizeof(TLVertex), &data, D3DLOCK_DISCARD), D3D_OK);
  triangle(data, 0, 0xFFFF0000);
  buffer->Unlock();
  device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
  // The second triangle is appended at vertex 3 under NOOVERWRITE, at x 20..36. This lock must
  // leave vertices 0..2 as they were.
  ASSERT_EQ(buffer->Lock(3 * sizeof(TLVertex), 3 * sizeof(TLVertex), &data, D3DLOCK_NOOVERWRITE), D3D_OK);
  triangle(data, 20, 0xFF00FF00);
  buffer->Unlock();
  device_->DrawPrimitive(D3DPT_TRIANGLELIST, 3, 1);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);  // both, the first still intact
  Refresh();
  EXPECT_EQ(Pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(Pixel(22, 2), 0xFF00FF00u);
  // DISCARD writes a blue triangle at x 40 over vertices 0..2. No clear precedes it, so the red
  // drawn earlier at (2,2) must remain on the target.
  ASSERT_EQ(buffer->Lock(0, 3 * sizeof(TLVertex), &data, D3DLOCK_DISCARD), D3D_OK);
  triangle(data, 40, 0xFF0000FF);
  buffer->Unlock();
  device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
  Refresh();
  EXPECT_EQ(Pixel(2, 2), 0xFFFF0000u);  // drawn before the discard, untouched
  EXPECT_EQ(Pixel(42, 2), 0xFF0000FFu);
  device_->SetStreamSource(0, nullptr, 0);
  buffer->Release();
}

// Buffers of every pool draw, indexed with a base vertex and straight from a start vertex.
TEST_F(DrawTest, BuffersOfEveryPoolDraw) {
  // The first four vertices are zero-colour fillers at the origin. The real quad is vertices 4..7,
  // so only a correct base vertex or start vertex reaches it.
  TLVertex v[8] = {{0, 0, 0.5f, 1, 0, 0, 0},           {0, 0, 0.5f, 1, 0, 0, 0},
                   {0, 0, 0.5f, 1, 0, 0, 0},           {0, 0, 0.5f, 1, 0, 0, 0},
                   {30, 30, 0.5f, 1, 0xFFFFFF00, 0, 0}, {60, 30, 0.5f, 1, 0xFFFFFF00, 0, 0},
                   {30, 60, 0.5f, 1, 0xFFFFFF00, 0, 0}, {60, 60, 0.5f, 1, 0xFFFFFF00, 0, 0}};
  WORD indices[6] = {0, 1, 2, 2, 1, 3};
  for (D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT}) {
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, kTLFvf, pool, &vb), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool, &ib), D3D_OK);
    D3DVERTEXBUFFER_DESC desc;
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Pool, pool);
    EXPECT_EQ(desc.FVF, kTLFvf);
    BYTE* data;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, v, sizeof v);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    device_->SetVertexShader(kTLFvf);
    device_->SetStreamSource(0, vb, sizeof(TLVertex));
    // Base vertex 4 makes index 0 refer to v[4], so the indices {0,1,2,2,1,3} address the quad.
    device_->SetIndices(ib, 4);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The call uses min index 0, 4 vertices, start index 0 and 2 triangles. The quad spans 30..60,
    // so (59,30) is inside and (60,30) is just past its right edge.
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    Refresh();
    EXPECT_EQ(Pixel(45, 45), 0xFFFFFF00u) << "pool " << pool;
    EXPECT_EQ(Pixel(59, 30), 0xFFFFFF00u) << "pool " << pool;
    EXPECT_EQ(Pixel(60, 30), 0xFF000000u) << "pool " << pool;
    EXPECT_EQ(Pixel(10, 10), 0xFF000000u) << "pool " << pool;
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
    Refresh();
    EXPECT_EQ(Pixel(45, 45), 0xFFFFFF00u) << "pool " << pool;
    // A strip of 2 triangles from vertex 5 needs vertices 5..8, but the buffer holds only 0..7.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 5, 2), D3DERR_INVALIDCALL) << "past the buffer's end";
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
  }
  // The same through user memory, which leaves no stream set.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // The user-memory form takes no base vertex, so the vertex pointer itself starts at v + 4.
  ASSERT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, v + 4,
                                            sizeof(TLVertex)),
            D3D_OK);
  Refresh();
  EXPECT_EQ(Pixel(45, 45), 0xFFFFFF00u);
  // stream and stride are preset to non-null values, so the null check fails if GetStreamSource
  // leaves stream untouched.
  IDirect3DVertexBuffer8* stream = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
  UINT stride = 1;
  device_->GetStreamSource(0, &stream, &stride);
  EXPECT_EQ(stream, nullptr);
}

// Pre-transformed vertices carry their depth as given, not placed in the viewport's MinZ..MaxZ;
// outside 0..1 it is clamped, not clipped, and without depth testing it plays no part.
TEST_F(DrawTest, PreTransformedDepthIsTakenAsGivenAndClamped) {
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  struct Draw {
    float x1, z;
    DWORD zfunc;
    DWORD color;
  };
  struct Case {
    const char* name;
    float minZ, maxZ, clearZ;
    BOOL zenable;
    // Each quad is 24 wide and 64 high starting at x1. A later draw overlapping an earlier one
    // shows which depth won.
    std::vector<Draw> draws;  // quads 24 wide from x1, drawn in order
    std::vector<std::pair<int, DWORD>> expected;  // x at row 32, colour
  } cases[] = {
      {"beyond the far plane", 0.0f, 1.0f, 1.0f, TRUE, {{0, 1.5f, D3DCMP_LESSEQUAL, 0xFFFF0000}}, {{12, 0xFFFF0000}}},
      {"before the near plane", 0.0f, 1.0f, 1.0f, TRUE,
       {{0, -0.5f, D3DCMP_LESSEQUAL, 0xFFFF0000}, {0, 0.0f, D3DCMP_LESS, 0xFF00FF00}},
       {{12, 0xFFFF0000}}},
      {"far with MaxZ 7.5", 0.0f, 7.5f, 1.0f, TRUE,
       {{0, 5.0f, D3DCMP_LESSEQUAL, 0xFFFF0000}, {12, 10.0f, D3DCMP_LESSEQUAL, 0xFF00FF00}},
       {{6, 0xFFFF0000}, {18, 0xFF00FF00}, {30, 0xFF00FF00}}},
      {"depth not moved into MinZ 0.5", 0.5f, 1.0f, 0.4f, TRUE,
       {{0, 0.3f, D3DCMP_LESS, 0xFFFF0000}, {0, 0.35f, D3DCMP_LESS, 0xFF00FF00}},
       {{12, 0xFFFF0000}}},
      {"no depth test", 0.0f, 1.0f, 1.0f, FALSE,
       {{0, -0.5f, D3DCMP_LESS, 0xFFFF0000}, {12, 10.0f, D3DCMP_LESS, 0xFF00FF00}},
       {{6, 0xFFFF0000}, {18, 0xFF00FF00}, {30, 0xFF00FF00}}},
  };
  for (const Case& c : cases) {
    // The viewport is set in every case, so each case's MinZ and MaxZ replace those of the case
    // before.
    D3DVIEWPORT8 vp{0, 0, 64, 64, c.minZ, c.maxZ};
    ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
    device_->SetRenderState(D3DRS_ZENABLE, c.zenable);
    // The cleared depth is c.clearZ, which is the value each case's first draw is compared
    // against.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, c.clearZ, 0);
    for (const Draw& d : c.draws) {
      device_->SetRenderState(D3DRS_ZFUNC, d.zfunc);
      DrawQuad(d.x1, 0, d.x1 + 24, 64, d.color, d.z);
    }
    for (const auto& [x, color] : c.expected)
      EXPECT_EQ(Pixel(x, 32), color) << c.name << " at " << x << std::hex << " " << Pixel(x, 32);
  }
}

// A pre-transformed draw's program writes the fragment's depth only while depth is tested: with
// the test off GL writes no depth, and a program that writes it costs every pixel for nothing.
// Each row follows the one before on the same device, so a change of the test alone must choose
// another program.
TEST_F(DrawTest, PreTransformedProgramWritesDepthExactlyWhileItIsTested) {
  struct Case {
    const char* name;
    DWORD fvf;
    DWORD zenable, zwrite;
    bool writesDepth;
  } cases[] = {
      {"tested and written", kTLFvf, D3DZB_TRUE, TRUE, true},
      {"neither tested nor written", kTLFvf, D3DZB_FALSE, FALSE, false},
      {"written without the test", kTLFvf, D3DZB_FALSE, TRUE, false},
      {"tested, not written", kTLFvf, D3DZB_TRUE, FALSE, true},
      {"tested by a draw that is not pre-transformed", kColorFvf, D3DZB_TRUE, TRUE, false},
      {"pre-transformed again, the test turned off", kTLFvf, D3DZB_FALSE, TRUE, false},
      {"the test turned on again", kTLFvf, D3DZB_TRUE, TRUE, true},
  };
  // The triangle is used only for the one row that is not pre-transformed. It exists so that a
  // program is generated; no pixel is checked.
  const ColorVertex triangle[3] = {{-1, -1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}, {-1, 1, 0.5f, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    // Each row sets only the depth test and depth write on the device the previous row left. A row
    // differs from its predecessor in its states, and in one row the vertex format, and that alone
    // must lead to the program the row expects.
    device_->SetRenderState(D3DRS_ZENABLE, c.zenable);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, c.zwrite);
    if (c.fvf == kTLFvf) {
      DrawQuad(0, 0, 64, 64, 0xFFFF0000);
    } else {
      device_->SetVertexShader(c.fvf);
      ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof triangle[0]), D3D_OK) << c.name;
    }
    // The check reads the text of the last generated fragment program. A program that writes depth
    // must name gl_FragDepth, and one that does not must not, whatever the depth-write setting.
    const std::string program = D3D8LastFragmentProgram(device_);
    ASSERT_FALSE(program.empty()) << c.name;
    EXPECT_EQ(program.find("gl_FragDepth") != std::string::npos, c.writesDepth) << c.name << "\n" << program;
  }
}

// A depth-stencil surface of our own replaces the automatic one, and clears inside a scene.
TEST_F(DrawTest, OwnDepthSurfaceTakesPart) {
  IDirect3DSurface8 *depth = nullptr, *back = nullptr, *automatic = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilSurface(64, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
  // The depth-stencil creation in D15S1 is expected to fail. automatic is then filled by
  // GetDepthStencilSurface before any use.
  EXPECT_EQ(device_->CreateDepthStencilSurface(64, 64, D3DFMT_D15S1, D3DMULTISAMPLE_NONE, &automatic),
            D3DERR_INVALIDCALL)
      << "the adapter does not offer D15S1";
  // Each Get call returns a reference that is released at the end.
  device_->GetRenderTarget(&back);
  device_->GetDepthStencilSurface(&automatic);
  ASSERT_EQ(device_->SetRenderTarget(back, depth), D3D_OK);
  // A stencil clear needs a stencil part, and the D16 surface has none, so it must be refused.
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL) << "D16 has no stencil";
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  // A second BeginScene inside an open scene must fail without ending the first scene.
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  // Red at 0.2 is drawn before green at 0.6 over the whole target. Red survives at (16,16) only if
  // the attached D16 surface records and tests its depth.
  DrawQuad(0, 0, 32, 32, 0xFFFF0000, 0.2f);
  DrawQuad(0, 0, 64, 64, 0xFF00FF00, 0.6f);
  ASSERT_EQ(device_->EndScene(), D3D_OK);
  EXPECT_EQ(Pixel(16, 16), 0xFFFF0000u);
  EXPECT_EQ(Pixel(48, 48), 0xFF00FF00u);
  // Without any depth surface the depth test passes everything.
  ASSERT_EQ(device_->SetRenderTarget(back, nullptr), D3D_OK);
  // ZENABLE is still TRUE here, yet blue at 0.9 must cover red's 0.2.
  DrawQuad(0, 0, 64, 64, 0xFF0000FF, 0.9f);
  EXPECT_EQ(Pixel(16, 16), 0xFF0000FFu);
  // The automatic depth surface is restored before the references are released, so the device is
  // not left with only the released D16 surface attached.
  ASSERT_EQ(device_->SetRenderTarget(back, automatic), D3D_OK);
  automatic->Release();
  back->Release();
  depth->Release();
}

// A user-memory draw between two draws from one vertex buffer, all in one vertex format, leaves
// the second draw the buffer's vertices.
TEST_F(DrawTest, AUserMemoryDrawBetweenTwoBufferDrawsLendsTheSecondNoVertices) {
  // The buffer holds the red quad at x 0..20, while the green quad at x 40..60 exists only in user
  // memory.
  const std::array<TLVertex, 4> left = Quad(0, 0, 20, 20, 0xFFFF0000);
  const std::array<TLVertex, 4> right = Quad(40, 0, 60, 20, 0xFF00FF00);
  for (D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM}) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof left, D3DUSAGE_WRITEONLY, kTLFvf, pool, &vb), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, left.data(), sizeof left);
    vb->Unlock();
    device_->SetVertexShader(kTLFvf);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetStreamSource(0, vb, sizeof(TLVertex));
    // The buffer's red quad is drawn twice before the user-memory draw.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // The test on stream 0 earlier in this file shows a user-memory draw leaves no stream set, so
    // the stream is set again below before the buffer is drawn.
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, right.data(), sizeof(TLVertex)), D3D_OK);
    // The buffer again, now drawn in the texture factor's blue.
    device_->SetStreamSource(0, vb, sizeof(TLVertex));
    // The third draw colours the quad with the texture factor, so its output shows which vertices
    // it used. Blue at (10,10) with green still at (50,10) means the buffer's left quad was drawn.
    // Taking the user-memory vertices would have turned (50,10) blue and left (10,10) red.
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0000FF);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // Colour argument 1 goes back to diffuse, so the next pool's draws show vertex colour again.
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Refresh();
    EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu) << "pool " << pool;
    EXPECT_EQ(Pixel(50, 10), 0xFF00FF00u) << "pool " << pool;
    // (30,10) lies in the gap between the two quads and must stay at the clear colour.
    EXPECT_EQ(Pixel(30, 10), 0xFF000000u) << "pool " << pool;
    device_->SetStreamSource(0, nullptr, 0);
    vb->Release();
  }
}

// After a loss the default pool cannot outlive a Reset: while a default-pool vertex or index
// buffer is held the Reset is refused, the buffers stay whole and the lost device's indexed draw
// draws nothing; managed buffers survive the Reset and draw.
TEST_F(DrawTest, IndexedDrawsAfterALossUseOnlyBuffersThatSurviveReset) {
  // The quad covers 10..50, so (30,30) shows whether an indexed draw happened.
  const std::array<TLVertex, 4> quad = Quad(10, 10, 50, 50, 0xFFFFFFFF);
  const WORD indices[6] = {0, 1, 2, 2, 1, 3};
  struct Case {
    D3DPOOL vertexPool, indexPool;
    HRESULT reset;
  };
  // The Reset is refused while either buffer sits in the default pool. Only the case with both
  // buffers managed is expected to reset.
  const Case cases[] = {{D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DERR_DEVICELOST},
                        {D3DPOOL_MANAGED, D3DPOOL_DEFAULT, D3DERR_DEVICELOST},
                        {D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, D3DERR_DEVICELOST},
                        {D3DPOOL_MANAGED, D3DPOOL_MANAGED, D3D_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vertices in pool " << c.vertexPool << ", indices in pool " << c.indexPool);
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, kTLFvf, c.vertexPool, &vb), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, c.indexPool, &ib),
              D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad.data(), sizeof quad);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);  // a lost device clears nothing

    D3D8LoseDevice(device_);
    D3D8AllowReset(device_);
    // The expected Reset result depends only on the pools of the two held buffers.
    ASSERT_EQ(device_->Reset(&pp_), c.reset);
    // These repeat the fixture's SetUp states, since a Reset that succeeds returns render states
    // to their defaults.
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    UseDiffuseOnly();
    device_->SetVertexShader(kTLFvf);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->SetStreamSource(0, vb, sizeof(TLVertex));
    device_->SetIndices(ib, 0);
    // The indexed draw returns D3D_OK even on the lost device. The probe then expects white only
    // when the Reset succeeded, and black otherwise.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    Refresh();
    EXPECT_EQ(Pixel(30, 30), c.reset == D3D_OK ? 0xFFFFFFFFu : 0xFF000000u);
    // A read-only lock must succeed on the held vertex buffer even while the device stays lost,
    // and the bytes must match what was copied in.
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK) << "what is held stays whole";
    EXPECT_EQ(std::memcmp(data, quad.data(), sizeof quad), 0);
    vb->Unlock();
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
    ib->Release();
    vb->Release();
    // After both buffers are released, no default-pool buffer is held, so the Reset must succeed.
    // The next case then starts on a working device.
    EXPECT_EQ(device_->Reset(&pp_), D3D_OK) << "nothing held any more";
  }
}

}  // namespace
}  // namespace d3d8test
