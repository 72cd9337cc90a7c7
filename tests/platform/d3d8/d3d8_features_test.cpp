// The fixed function beyond the basics: combiner operations, untextured stages, the temporary
// register, alpha test, stencil, texture coordinates, cube maps, DXT, lights, point sprites,
// render-target textures, dirty regions, swap chains, copies.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8_fixture.h"

namespace d3d8test {
namespace {

// Fixture for every feature test: a device with an A8R8G8B8 back buffer, with lighting, depth test
// and culling off, and with target, depth and stencil cleared to opaque black, 1.0 and 0, so an
// untouched pixel reads 0xFF000000. Objects a test creates go into owned_ and are released in
// TearDown.
class FeatureTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    CreateDevice(D3DFMT_A8R8G8B8);
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_ZENABLE, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Tests depend on this clear. The black is what pixels read when nothing was drawn, and the
    // stencil of 0 is what keeps the unmarked region failing the EQUAL 5 test in
    // StencilMasksLaterDraws.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
  }
  void TearDown() override {
    // Stages 0 to 3 are unbound before the owned objects are released, so the device holds no
    // reference to them when DeviceTest::TearDown expects its own Release to return 0.
    for (DWORD s = 0; s < 4; ++s) device_->SetTexture(s, nullptr);
    for (IUnknown* o : owned_) o->Release();
    DeviceTest::TearDown();
  }
  // A texture of the given texels (A8R8G8B8), rows top first.
  IDirect3DTexture8* MakeTexture(UINT width, UINT height, const DWORD* texels) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    // Rows are copied one at a time because the lock's Pitch can be wider than width * 4 bytes.
    // texels is read as width * height packed values, and the texture is kept in owned_, so
    // callers must not release it.
    for (UINT y = 0; y < height; ++y)
      std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, texels + y * width, width * 4);
    texture->UnlockRect(0);
    owned_.push_back(texture);
    return texture;
  }
  // Writes `texel` into a rectangle of level 0 (the whole level for null).
  static void Paint(IDirect3DTexture8* texture, const RECT* rect, DWORD texel, DWORD flags = 0) {
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    // With a rectangle, the lock returns pBits at the rectangle's top left, so the loops index
    // from 0 and r only supplies the size. With null, r spans the level size from GetLevelDesc.
    // flags pass straight to LockRect, so D3DLOCK_NO_DIRTY_UPDATE writes without marking anything
    // dirty.
    RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, rect, flags), D3D_OK);
    for (LONG y = 0; y < r.bottom - r.top; ++y)
      for (LONG x = 0; x < r.right - r.left; ++x)
        reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = texel;
    texture->UnlockRect(0);
  }
  // Draws a 4 x 4 texture texel for pixel at the top left and reads it back, rows first.
  std::vector<DWORD> Shown(IDirect3DTexture8* texture) {
    // DrawQuad spans coordinates 0 to 1 over 4 x 4 pixels, so a 4 x 4 texture shows one texel per
    // pixel. The 16 values come back row by row to match Picture. Stage 0 is left selecting the
    // texture.
    device_->SetTexture(0, texture);
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
    std::vector<DWORD> shown;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) shown.push_back(Pixel(x, y));
    device_->SetTexture(0, nullptr);
    return shown;
  }
  // A 4 x 4 picture of `outside` with `inside` in the rectangle.
  static std::vector<DWORD> Picture(DWORD outside, RECT r, DWORD inside) {
    std::vector<DWORD> picture;
    for (LONG y = 0; y < 4; ++y)
      for (LONG x = 0; x < 4; ++x)
        picture.push_back(x >= r.left && x < r.right && y >= r.top && y < r.bottom ? inside : outside);
    return picture;
  }
  // By default the alpha side selects the diffuse alpha, so a test that names only the colour
  // operation keeps the vertex alpha.
  void Stage(DWORD stage, DWORD colorOp, DWORD arg1, DWORD arg2, DWORD alphaOp = D3DTOP_SELECTARG1,
             DWORD alphaArg1 = D3DTA_DIFFUSE, DWORD alphaArg2 = D3DTA_CURRENT) {
    device_->SetTextureStageState(stage, D3DTSS_COLOROP, colorOp);
    device_->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
    device_->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
    device_->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
    device_->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg1);
    device_->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alphaArg2);
  }
  std::vector<IUnknown*> owned_;
};

TEST_F(FeatureTest, CombinerOperations) {
  // Diffuse 0x80 40 C0 20 (a r g b), texture factor 0x40 80 20 FF.
  const DWORD diffuse = 0x8040C020, factor = 0x408020FF;
  // Each case runs stage 0 alone over an 8 x 8 quad. Only the low 24 bits are compared, within 2
  // per channel. Modulate red: 0x40 * 0x80 / 255 = 0x20. Add blue: 0x20 + 0xFF saturates at 0xFF.
  // Subtract green: 0x20 - 0xC0 clamps at 0.
  struct Case {
    const char* name;
    DWORD op, arg1, arg2, arg0;
    DWORD expected;  // colour only
  } cases[] = {
      {"select diffuse", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, 0x40C020},
      {"select factor", D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, 0x8020FF},
      {"modulate", D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, 0x201820},
      {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, 0x403040},
      {"modulate 4x", D3DTOP_MODULATE4X, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, 0x806080},
      {"add", D3DTOP_ADD, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, 0xC0E0FF},
      {"subtract", D3DTOP_SUBTRACT, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0, 0x4000DF},
      {"complement", D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT, D3DTA_TFACTOR, 0, 0xBF3FDF},
      {"alpha replicate", D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, 0, 0, 0x808080},
      {"blend diffuse alpha", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, 0x607090},
      {"blend current alpha", D3DTOP_BLENDCURRENTALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, 0x607090},
      {"blend factor alpha", D3DTOP_BLENDFACTORALPHA, D3DTA_DIFFUSE, D3DTA_TFACTOR, 0, 0x7048C7},
      {"multiply add", D3DTOP_MULTIPLYADD, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_TFACTOR, 0xA038FF},
      {"lerp", D3DTOP_LERP, D3DTA_DIFFUSE, D3DTA_TFACTOR, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE, 0x7048C7},
  };
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
  // Blend diffuse alpha weights arg1 by the diffuse alpha 0x80, about 0.5, so red is 0x40 * 0.5 +
  // 0x80 * 0.5 = 0x60. In stage 0 the current value is the diffuse colour, so blend current alpha
  // gives the same result.
  for (const Case& c : cases) {
    Stage(0, c.op, c.arg1, c.arg2);
    // Set on every case so that one case's third argument never carries into the next. Multiply
    // add is arg0 + arg1 * arg2, so red is 0x80 + 0x20 = 0xA0. Lerp weights by the factor alpha
    // 0x40, about 0.25, matching blend factor alpha at 0x7048C7.
    device_->SetTextureStageState(0, D3DTSS_COLORARG0, c.arg0);
    DrawQuad(0, 0, 8, 8, diffuse);
    EXPECT_LE(ColorDistance(Pixel(4, 4) & 0xFFFFFF, c.expected), 2) << c.name << std::hex << " " << Pixel(4, 4);
  }
}

TEST_F(FeatureTest, SecondStageWorksOnTheFirstStagesResult) {
  const DWORD texel[1] = {0xFF8080FF};
  device_->SetTexture(1, MakeTexture(1, 1, texel));
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF804020);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0);
  // Stage 1 multiplies its texel by stage 0's factor: red 0x80 * 0x80 / 255 = 0x40, green 0x80 *
  // 0x40 / 255 = 0x20, blue 0xFF * 0x20 / 255 = 0x20. Alpha stays 0xFF because both alpha sides
  // select the diffuse alpha.
  Stage(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
  // Stage 1 reads coordinate set 0, the only set DrawQuad's vertices carry.
  device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  EXPECT_LE(ColorDistance(Pixel(4, 4), 0xFF402020), 1) << std::hex << Pixel(4, 4);
  // A disabled stage ends the chain.
  Stage(1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
  DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
  // With stage 1 disabled, the output is exactly stage 0's factor, so no tolerance is needed.
  EXPECT_EQ(Pixel(4, 4), 0xFF804020u);
}

// Untextured, the default stages keep the vertex alpha, even 0.
TEST_F(FeatureTest, UntexturedDefaultStagesKeepTheVertexAlpha) {
  // No Stage call is made, so stage state is the device default.
  TLVertex tri[3] = {{0, 0, 0.5f, 1, 0x00336699, 0, 0}, {32, 0, 0.5f, 1, 0x00336699, 0, 0},
                     {0, 32, 0.5f, 1, 0x00336699, 0, 0}};
  device_->SetVertexShader(kTLFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TLVertex)), D3D_OK);
  // DrawPrimitiveUP does not empty the cached pixels the way DrawQuad does, so Refresh must run
  // before Pixel. This holds in every test that draws with DrawPrimitiveUP.
  Refresh();
  EXPECT_EQ(Pixel(8, 8), 0x00336699u) << std::hex << Pixel(8, 8);
}

// Operations that read no texture work on an untextured stage; those that do pass the current
// value through, whatever their other arguments.
TEST_F(FeatureTest, UntexturedStagesWorkOrPassThrough) {
  const DWORD diffuse = 0x80406080, factor = 0xC0102030;
  struct Case {
    const char* name;
    DWORD op, arg1, arg2;
    DWORD expected;
  } cases[] = {
      {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_TFACTOR, diffuse},
      {"add texture", D3DTOP_ADD, D3DTA_TFACTOR, D3DTA_TEXTURE | D3DTA_COMPLEMENT, diffuse},
      {"blend by texture alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TFACTOR, D3DTA_DIFFUSE, diffuse},
      {"select factor", D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_TEXTURE, factor},
      {"add factor", D3DTOP_ADD, D3DTA_TFACTOR, D3DTA_DIFFUSE, 0xFF5080B0},
  };
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
  for (const Case& c : cases) {
    // Alpha runs the same operation and arguments as colour, so all 32 bits are compared. Add
    // factor: alpha 0xC0 + 0x80 saturates at 0xFF, red 0x10 + 0x40 = 0x50, blue 0x30 + 0x80 =
    // 0xB0.
    Stage(0, c.op, c.arg1, c.arg2, c.op, c.arg1, c.arg2);
    DrawQuad(0, 0, 8, 8, diffuse);
    EXPECT_LE(ColorDistance(Pixel(4, 4), c.expected), 1) << c.name << std::hex << " " << Pixel(4, 4);
  }
}

// The temporary register: a result kept there and read back two stages on.
TEST_F(FeatureTest, TemporaryRegisterKeepsAStagesResult) {
  D3DCAPS8 caps;
  device_->GetDeviceCaps(&caps);
  // EXPECT_NE lets the draws below run even when the cap is missing.
  EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP, 0u);
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF402010);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, 0, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
  Stage(1, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE);
  // Stage 0 yields the factor, stage 1 replaces current with the diffuse colour, and stage 2 adds
  // current to temp.
  Stage(2, D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TEMP, D3DTOP_SELECTARG1, D3DTA_CURRENT);
  for (DWORD result : {D3DTA_TEMP, D3DTA_CURRENT}) {
    device_->SetTextureStageState(0, D3DTSS_RESULTARG, result);
    DrawQuad(0, 0, 8, 8, 0xFF102030);
    // Without the temporary write stage 2 adds the register's start, zero.
    const DWORD expected = result == D3DTA_TEMP ? 0xFF504040 : 0xFF102030;
    EXPECT_LE(ColorDistance(Pixel(4, 4), expected), 1) << result << std::hex << " " << Pixel(4, 4);
  }
}

// Normals go through the inverse transpose of the whole world-view matrix: with a projective last
// column and a translation the upper 3 x 3 alone would light differently.
TEST_F(FeatureTest, ProjectiveWorldLightsThroughTheWholeInverseTranspose) {
  LightWhiteMaterial();
  // x and y of ±32 map to the edges of the 64 x 64 window, so the quad fills it and Pixel(32, 32)
  // is its centre.
  UseEyeDepthProjection();
  D3DMATRIX world{};
  world._11 = world._22 = world._33 = world._44 = 1.0f;
  world._14 = 0.02f;  // projective last column
  world._43 = 5.0f;   // with a translation
  device_->SetTransform(D3DTS_WORLD, &world);
  // The normal (0, 0, -1) becomes (-0.1, 0, -1); a light at 60 degrees sees 0.1 sin 60 + cos 60.
  const float a = 60.0f * 3.14159265f / 180.0f;
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {std::sin(a), 0.0f, std::cos(a)};
  device_->SetLight(0, &light);
  device_->LightEnable(0, TRUE);
  device_->SetVertexShader(kNormalFvf);
  NormalVertex quad[4] = {{-32, 32, 0, 0, 0, -1}, {32, 32, 0, 0, 0, -1}, {-32, -32, 0, 0, 0, -1},
                          {32, -32, 0, 0, 0, -1}};
  device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex));
  Refresh();
  // v is 150: 0.1 * sin 60 is 0.087, plus cos 60 (0.5) gives 0.587 of 255. The check allows 2 per
  // channel.
  const int v = static_cast<int>(std::lround((0.1f * std::sin(a) + std::cos(a)) * 255));
  EXPECT_LE(ColorDistance(Pixel(32, 32), D3DCOLOR_XRGB(v, v, v)), 2) << std::hex << Pixel(32, 32);
}

// UpdateTexture copies what is dirty in the system-memory source: a clean source changes nothing,
// a partly dirty one only its dirty rectangle.
TEST_F(FeatureTest, UpdateTextureCopiesOnlyWhatIsDirty) {
  const DWORD red = 0xFFFF0000, blue = 0xFF0000FF;
  const RECT none{0, 0, 0, 0}, middle{1, 1, 3, 3};
  IDirect3DTexture8 *source = nullptr, *dest = nullptr;
  // The source is in system memory and the destination in the default pool, as UpdateTexture takes
  // them.
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source), D3D_OK);
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dest), D3D_OK);
  owned_.push_back(source);
  owned_.push_back(dest);
  // The unrestricted lock in Paint marks the whole source dirty, so the first update copies all of
  // it.
  Paint(source, nullptr, red);
  ASSERT_EQ(device_->UpdateTexture(source, dest), D3D_OK);
  EXPECT_EQ(Shown(dest), Picture(red, none, 0));
  // Blue is written without marking anything. The read-only lock that follows must not mark
  // anything either, so the next update leaves dest red.
  Paint(source, nullptr, blue, D3DLOCK_NO_DIRTY_UPDATE);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(source->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  source->UnlockRect(0);
  ASSERT_EQ(device_->UpdateTexture(source, dest), D3D_OK);
  EXPECT_EQ(Shown(dest), Picture(red, none, 0)) << "a clean source changes nothing";
  // Only texels (1, 1) to (2, 2) are dirty now, so only they take the blue already in the source.
  ASSERT_EQ(source->AddDirtyRect(&middle), D3D_OK);
  ASSERT_EQ(device_->UpdateTexture(source, dest), D3D_OK);
  EXPECT_EQ(Shown(dest), Picture(red, middle, blue)) << "only the dirty rectangle";
  // A lock marks what it covers.
  const RECT corner{3, 0, 4, 1};
  // This lock dirties only texel (3, 0), which is index 3 in row order. The rest of the source
  // still holds blue that was never marked, and it must stay out of dest.
  Paint(source, &corner, 0xFF00FF00);
  ASSERT_EQ(device_->UpdateTexture(source, dest), D3D_OK);
  std::vector<DWORD> expected = Picture(red, middle, blue);
  expected[3] = 0xFF00FF00;
  EXPECT_EQ(Shown(dest), expected);
}

// A managed texture's video copy takes only what is dirty.
TEST_F(FeatureTest, ManagedTextureShowsOnlyWhatIsDirty) {
  const DWORD red = 0xFFFF0000, green = 0xFF00FF00;
  const RECT none{0, 0, 0, 0}, left{0, 0, 2, 4};
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  owned_.push_back(texture);
  Paint(texture, nullptr, red);
  EXPECT_EQ(Shown(texture), Picture(red, none, 0));
  // Green is written with no dirty mark, so the video copy keeps showing red.
  Paint(texture, nullptr, green, D3DLOCK_NO_DIRTY_UPDATE);
  EXPECT_EQ(Shown(texture), Picture(red, none, 0));
  ASSERT_EQ(texture->AddDirtyRect(&left), D3D_OK);
  // left covers columns 0 and 1 of all four rows. Those turn green, and columns 2 and 3 stay red.
  EXPECT_EQ(Shown(texture), Picture(red, left, green));
  // Bound and drawn while it changes: the next draw still takes the change.
  device_->SetTexture(0, texture);
  DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);  // not read back: reading hands the context over
  // The whole-level lock marks everything while the texture is still bound from the previous draw.
  // The next draw must then show green at (3, 3), a texel that was red before.
  Paint(texture, nullptr, green);
  DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(3, 3), green);
}

// Flat shading takes the first vertex's colour; the specular colour is added after the stages.
TEST_F(FeatureTest, FlatShadingAndSpecularAdd) {
  UseDiffuseOnly();
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  TLVertex tri[3] = {{0, 0, 0.5f, 1, 0xFF204060, 0, 0}, {32, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                     {0, 32, 0.5f, 1, 0xFF000000, 0, 0}};
  device_->SetVertexShader(kTLFvf);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(TLVertex));
  Refresh();
  EXPECT_EQ(Pixel(8, 8), 0xFF204060u);
  // (20, 4) lies near the white vertex, yet flat shading gives it the first vertex's colour.
  EXPECT_EQ(Pixel(20, 4), 0xFF204060u);
  // Fields follow the FVF order: position with rhw, then diffuse, then specular.
  struct SV {
    float x, y, z, rhw;
    DWORD diffuse, specular;
  };
  SV quad[4] = {{0, 0, 0.5f, 1, 0xFF204060, 0xFF101010}, {8, 0, 0.5f, 1, 0xFF204060, 0xFF101010},
                {0, 8, 0.5f, 1, 0xFF204060, 0xFF101010}, {8, 8, 0.5f, 1, 0xFF204060, 0xFF101010}};
  device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
  device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SV));
  Refresh();
  // 0x204060 + 0x101010 = 0x305070. Alpha stays 0xFF from the diffuse colour.
  EXPECT_EQ(Pixel(4, 4), 0xFF305070u);
  device_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SV));
  Refresh();
  EXPECT_EQ(Pixel(4, 4), 0xFF204060u);
}

// Exponential fog by vertex, at eye depth 5 with density 0.1: exp(-0.5) and exp(-0.25).
TEST_F(FeatureTest, ExponentialFogFormulas) {
  UseDiffuseOnly();
  UseEyeDepthProjection();
  device_->SetVertexShader(kColorFvf);
  ColorVertex quad[4] = {{-32, 32, 5, 0xFFFFFFFF}, {32, 32, 5, 0xFFFFFFFF}, {-32, -32, 5, 0xFFFFFFFF},
                         {32, -32, 5, 0xFFFFFFFF}};
  device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device_->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
  // Render states hold floats as their bits, via FloatBits.
  device_->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.1f));
  struct Case {
    DWORD mode;
    float factor;
  } cases[] = {{D3DFOG_EXP, std::exp(-0.5f)}, {D3DFOG_EXP2, std::exp(-0.25f)}};
  for (const Case& c : cases) {
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, c.mode);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex));
    Refresh();
    // The fog colour is black, so the white quad shows factor * 255 in every channel.
    int v = static_cast<int>(std::lround(255 * c.factor));
    EXPECT_LE(ColorDistance(Pixel(32, 32), D3DCOLOR_XRGB(v, v, v)), 2) << c.mode << std::hex << " " << Pixel(32, 32);
  }
}

TEST_F(FeatureTest, AlphaTestComparesWithTheReference) {
  UseDiffuseOnly();
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  DrawQuad(0, 0, 8, 8, 0x80FF0000);
  // Alpha 0x80 is not greater than the reference 0x80, so nothing is written and the cleared black
  // remains.
  EXPECT_EQ(Pixel(4, 4), 0xFF000000u);
  DrawQuad(0, 0, 8, 8, 0x81FF0000);
  // 0x81 passes, and its alpha reaches the back buffer too.
  EXPECT_EQ(Pixel(4, 4), 0x81FF0000u);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_EQUAL);
  // Drawn beside the first quad at x 8 to 16, so the earlier result cannot stand in for this one.
  DrawQuad(8, 0, 16, 8, 0x80FFFF00);
  EXPECT_EQ(Pixel(12, 4), 0x80FFFF00u);
}

TEST_F(FeatureTest, StencilMasksLaterDraws) {
  UseDiffuseOnly();
  device_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  device_->SetRenderState(D3DRS_STENCILREF, 5);
  device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  // With colour writes off, this quad only stamps 5 into the stencil for 0 to 16.
  DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
  device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  device_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  device_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  // The green quad covers 0 to 32 but passes only where the stencil is 5. The cleared stencil of 0
  // keeps (24, 24) black.
  DrawQuad(0, 0, 32, 32, 0xFF00FF00);
  EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);
  EXPECT_EQ(Pixel(24, 24), 0xFF000000u);
}

TEST_F(FeatureTest, TextureTransformMovesCoordinates) {
  DWORD texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  device_->SetTexture(0, MakeTexture(4, 1, texels));
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  // Two-element coordinates take their translation from the third row.
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  // Coordinates are (u, v, 1), so the third row adds 0.25 to u, which is one texel right. Pixel 0
  // at u 0.125 reads 0.375, texel 1. Pixel 3 at 0.875 reads 1.125, which wraps to texel 0 under
  // the default wrap address mode; hence (i + 1) % 4.
  m._31 = 0.25f;
  device_->SetTransform(D3DTS_TEXTURE0, &m);
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Pixel(i, 1), texels[(i + 1) % 4]) << i;
  // With the transform disabled, each pixel reads its own texel again.
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Pixel(i, 1), texels[i]) << i;
}

// The environment mapping road: camera-space normals through the half-scale matrix.
TEST_F(FeatureTest, CameraSpaceNormalGeneratesCoordinates) {
  DWORD texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  device_->SetTexture(0, MakeTexture(2, 2, texels));
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  D3DMATRIX env{};
  // u = 0.5 nx + 0.5 and v = 0.5 - 0.5 ny, so positive ny lands on the top texel row. For example,
  // (-0.8, 0.8) gives (0.1, 0.1), texel 0, and (0.8, -0.8) gives (0.9, 0.9), texel 3.
  env._11 = 0.5f, env._22 = -0.5f, env._33 = 1.0f, env._41 = 0.5f, env._42 = 0.5f;
  device_->SetTransform(D3DTS_TEXTURE0, &env);
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  device_->SetVertexShader(kNormalFvf);
  struct Case {
    float nx, ny;
    DWORD expected;
  } cases[] = {{-0.8f, 0.8f, texels[0]}, {0.8f, 0.8f, texels[1]}, {-0.8f, -0.8f, texels[2]}, {0.8f, -0.8f, texels[3]}};
  for (const Case& c : cases) {
    // All three vertices share one normal, so the generated coordinate is the same across the
    // triangle.
    NormalVertex v[3] = {{-1, 1, 0.5f, c.nx, c.ny, -0.2f}, {1, 1, 0.5f, c.nx, c.ny, -0.2f}, {-1, -1, 0.5f, c.nx, c.ny, -0.2f}};
    // Cleared so a failed draw reads black rather than the previous case's texel.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(NormalVertex));
    Refresh();
    EXPECT_EQ(Pixel(16, 16), c.expected) << c.nx << "," << c.ny;
  }
}

TEST_F(FeatureTest, CubeTextureFacesFollowTheDirection) {
  IDirect3DCubeTexture8* cube = nullptr;
  ASSERT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
  owned_.push_back(cube);
  const DWORD colors[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
  for (DWORD f = 0; f < 6; ++f) {
    D3DLOCKED_RECT locked;
    // Face f is locked as the D3DCUBEMAP_FACES value f and filled with colors[f].
    ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = colors[f];
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 0);
  }
  device_->SetTexture(0, cube);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  struct V {
    float x, y, z, rhw;
    float u, v, w;
  };
  device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
  // Each direction's largest component points along face f's axis (+x, -x, +y, -y, +z, -z in enum
  // order). The 0.1 components keep that face the clear winner.
  const float dirs[6][3] = {{1, 0.1f, 0.1f}, {-1, 0.1f, 0.1f}, {0.1f, 1, 0.1f}, {0.1f, -1, 0.1f}, {0.1f, 0.1f, 1}, {0.1f, 0.1f, -1}};
  for (int f = 0; f < 6; ++f) {
    V quad[4];
    const float corners[4][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
    // Every corner carries the same direction, so the whole 8 x 8 quad samples one face.
    for (int i = 0; i < 4; ++i) quad[i] = {corners[i][0], corners[i][1], 0.5f, 1.0f, dirs[f][0], dirs[f][1], dirs[f][2]};
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
    Refresh();
    EXPECT_EQ(Pixel(4, 4), colors[f]) << "face " << f;
  }
}

TEST_F(FeatureTest, DXTBlocksDecodeOnBothRoads) {
  for (bool processor : {false, true}) {
    // Chooses one of the two decode roads. DeviceTest::TearDown sets it back to false.
    D3D8ForceProcessorDXT(processor);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A compressed lock's pitch covers one row of 4 x 4 blocks, here the single 16-byte block.
    EXPECT_EQ(locked.Pitch, 16);
    // Alpha: a0 255, a1 0, every pixel index 1 (0) except row 0 (index 0: 255).
    BYTE block[16] = {255, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
    // Alpha indices: 3 bits per pixel; pixels 0-3 index 0, the rest index 1.
    uint64_t bits = 0;
    // Pixel i's 3-bit index sits at bit 3i. Setting the low bit for pixels 4 to 15 gives index 1
    // (a1, 0) there and leaves index 0 (a0, 255) on row 0.
    for (int i = 4; i < 16; ++i) bits |= 1ull << (3 * i);
    // The 48 index bits go little-endian into bytes 2 to 7, replacing the zeros.
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<BYTE>(bits >> (8 * i));
    // In the colour half, c0 is 0xF800 (red in 565) and c1 is 0x001F (blue). Row indices 0, 1, 2,
    // 3 give red, blue, two thirds red (0xAA0055) and one third red (0x5500AA).
    std::memcpy(locked.pBits, block, 16);
    texture->UnlockRect(0);
    device_->SetTexture(0, texture);
    // Alpha is also taken from the texture, so the decoded alpha reaches the back buffer.
    Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(1, 0), 0xFFFF0000u) << processor;  // colour 0, alpha 255
    EXPECT_EQ(Pixel(1, 1) & 0xFFFFFF, 0x0000FFu) << processor;
    EXPECT_EQ(Pixel(1, 1) >> 24, 0u) << processor;
    EXPECT_LE(ColorDistance(Pixel(1, 2) & 0xFFFFFF, 0xAA0055), 2) << processor << std::hex << " " << Pixel(1, 2);
    EXPECT_LE(ColorDistance(Pixel(1, 3) & 0xFFFFFF, 0x5500AA), 2) << processor << std::hex << " " << Pixel(1, 3);
    device_->SetTexture(0, nullptr);
    // Released inside the loop rather than through owned_, so each road decodes a new texture.
    texture->Release();
  }
}

TEST_F(FeatureTest, PointAndSpotLightsAttenuate) {
  LightWhiteMaterial();
  UseEyeDepthProjection();
  device_->SetVertexShader(kNormalFvf);
  // The quad sits at z 5 and the light at z -995, a distance of 1000 to the centre and about 1001
  // to a corner. In range, a0 = 1 gives 255. Range 500 is short of 1000, giving 0. Linear gives 1
  // / (1 + 0.001 * 1000) = 0.5, about 128.
  NormalVertex quad[4] = {{-32, 32, 5, 0, 0, -1}, {32, 32, 5, 0, 0, -1}, {-32, -32, 5, 0, 0, -1}, {32, -32, 5, 0, 0, -1}};
  // Lighting is by vertex: the light stands far off so that every corner sees it alike.
  struct Case {
    const char* name;
    D3DLIGHTTYPE type;
    float range, a0, a1;
    // Cone angles are full widths. The corners lie about atan(45 / 1000) = 0.045 rad off the axis,
    // inside half of theta 0.5 but outside half of phi 0.02.
    float theta, phi;  // spot cone
    int expected;
  } cases[] = {
      {"point in range", D3DLIGHT_POINT, 2000.0f, 1.0f, 0.0f, 0, 0, 255},
      {"point out of range", D3DLIGHT_POINT, 500.0f, 1.0f, 0.0f, 0, 0, 0},
      {"point linear attenuation", D3DLIGHT_POINT, 2000.0f, 1.0f, 0.001f, 0, 0, 128},
      {"spot inside the cone", D3DLIGHT_SPOT, 2000.0f, 1.0f, 0.0f, 0.5f, 1.0f, 255},
      {"spot outside the cone", D3DLIGHT_SPOT, 2000.0f, 1.0f, 0.0f, 0.01f, 0.02f, 0},
  };
  for (const Case& c : cases) {
    D3DLIGHT8 light{};
    light.Type = c.type;
    light.Diffuse = {1, 1, 1, 1};
    light.Position = {0, 0, -995};
    light.Direction = {0, 0, 1};
    light.Range = c.range;
    light.Attenuation0 = c.a0;
    light.Attenuation1 = c.a1;
    light.Theta = c.theta;
    light.Phi = c.phi;
    light.Falloff = 1.0f;
    // Slot 2 is reused, so each case's SetLight replaces the previous light.
    device_->SetLight(2, &light);
    device_->LightEnable(2, TRUE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex));
    Refresh();
    EXPECT_LE(ColorDistance(Pixel(32, 32), D3DCOLOR_XRGB(c.expected, c.expected, c.expected)), 2)
        << c.name << std::hex << " " << Pixel(32, 32);
  }
}

TEST_F(FeatureTest, VertexColourFeedsTheMaterial) {
  device_->SetRenderState(D3DRS_LIGHTING, TRUE);
  device_->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
  // No light is enabled, so the colour is the white ambient times the ambient taken from the
  // vertex colour, which is the vertex colour itself.
  device_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  D3DMATERIAL8 material{};
  device_->SetMaterial(&material);
  device_->SetVertexShader(kColorFvf);
  ColorVertex tri[3] = {{-1, 1, 0.5f, 0xFF30A050}, {1, 1, 0.5f, 0xFF30A050}, {-1, -1, 0.5f, 0xFF30A050}};
  device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ColorVertex));
  Refresh();
  EXPECT_LE(ColorDistance(Pixel(16, 16), 0xFF30A050), 1) << std::hex << Pixel(16, 16);
  // Now the ambient comes from the all-zero material, so the colour is black. Alpha is masked off
  // in the check.
  device_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ColorVertex));
  Refresh();
  EXPECT_EQ(Pixel(16, 16) & 0xFFFFFF, 0u);
}

TEST_F(FeatureTest, PointSpritesCarryTheWholeTexture) {
  DWORD texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  device_->SetTexture(0, MakeTexture(2, 2, texels));
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  device_->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  device_->SetRenderState(D3DRS_POINTSIZE, FloatBits(8.0f));
  TLVertex point = {20, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0};
  device_->SetVertexShader(kTLFvf);
  // A size-8 sprite centred at (20, 20) covers 16 to 24. Sprite coordinates run from 0 to 1 across
  // it, so each 4-pixel quadrant shows one texel of the 2 x 2 texture, and (26, 20) lies outside.
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
  Refresh();
  EXPECT_EQ(Pixel(17, 17), texels[0]);
  EXPECT_EQ(Pixel(22, 17), texels[1]);
  EXPECT_EQ(Pixel(17, 22), texels[2]);
  EXPECT_EQ(Pixel(22, 22), texels[3]);
  EXPECT_EQ(Pixel(26, 20), 0xFF000000u);
}

// A render-target texture keeps Direct3D's orientation: what is drawn at the top is v = 0.
TEST_F(FeatureTest, RenderTargetTextureDrawsUpright) {
  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  owned_.push_back(target);
  IDirect3DSurface8 *level = nullptr, *back = nullptr, *depth = nullptr;
  target->GetSurfaceLevel(0, &level);
  device_->GetRenderTarget(&back);
  device_->GetDepthStencilSurface(&depth);
  // No depth surface goes with the texture. The viewport follows the new target and becomes 16
  // wide.
  ASSERT_EQ(device_->SetRenderTarget(level, nullptr), D3D_OK);
  D3DVIEWPORT8 vp;
  device_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 16u);
  UseDiffuseOnly();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  DrawQuad(0, 0, 16, 4, 0xFFFF0000);  // a red band along the top
  ASSERT_EQ(device_->SetRenderTarget(back, depth), D3D_OK);
  // The Get calls added references. Releasing them here lets the device count reach 0 in TearDown.
  level->Release();
  back->Release();
  depth->Release();
  device_->SetTexture(0, target);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  DrawQuad(0, 0, 16, 16, 0xFFFFFFFF);
  // The red band shows in row 1 and the blue clear in row 12, so the texture is not flipped.
  EXPECT_EQ(Pixel(8, 1), 0xFFFF0000u);
  EXPECT_EQ(Pixel(8, 12), 0xFF0000FFu);
}

TEST_F(FeatureTest, CopyRectsBetweenTargetsImagesAndTextures) {
  D3DRECT band{0, 0, 64, 8};
  device_->Clear(1, &band, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
  IDirect3DSurface8 *back = nullptr, *image = nullptr;
  device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
  ASSERT_EQ(device_->CreateImageSurface(16, 16, D3DFMT_A8R8G8B8, &image), D3D_OK);
  // The 8 x 8 source lands at (1, 1), so image (x, y) takes back-buffer pixel (x + 3, y + 1). (1,
  // 1) and (8, 6) come from the band, (1, 7) comes from row 8 below it, and (0, 0) is outside the
  // copy and keeps its initial 0.
  RECT source{4, 2, 12, 10};  // rows 2..7 are the band, 8..9 black
  POINT at{1, 1};
  ASSERT_EQ(device_->CopyRects(back, &source, 1, image, &at), D3D_OK);
  D3DLOCKED_RECT locked;
  ASSERT_EQ(image->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto at_ = [&](int x, int y) { return reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x]; };
  EXPECT_EQ(at_(1, 1), 0xFF123456u);
  EXPECT_EQ(at_(8, 6), 0xFF123456u);
  EXPECT_EQ(at_(1, 7) & 0xFFFFFF, 0u);
  EXPECT_EQ(at_(0, 0), 0u);
  image->UnlockRect();
  // Image to texture, then drawn.
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  owned_.push_back(texture);
  IDirect3DSurface8* level = nullptr;
  texture->GetSurfaceLevel(0, &level);
  // Null rectangles with a count of 0 copy the whole image to the same place.
  ASSERT_EQ(device_->CopyRects(image, nullptr, 0, level, nullptr), D3D_OK);
  device_->SetTexture(0, texture);
  Stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0);
  // The texture is drawn 1:1 at 32 to 48, so pixel (33, 33) shows texel (1, 1).
  DrawQuad(32, 32, 48, 48, 0xFFFFFFFF);
  EXPECT_EQ(Pixel(33, 33), 0xFF123456u);
  EXPECT_EQ(Pixel(32, 32) & 0xFFFFFF, 0u);
  // Formats must agree.
  IDirect3DSurface8* other = nullptr;
  device_->CreateImageSurface(16, 16, D3DFMT_R5G6B5, &other);
  // The R5G6B5 destination does not match the A8R8G8B8 source.
  EXPECT_EQ(device_->CopyRects(image, nullptr, 0, other, nullptr), D3DERR_INVALIDCALL);
  other->Release();
  level->Release();
  image->Release();
  back->Release();
}

TEST_F(FeatureTest, AdditionalSwapChainRendersIntoItsOwnWindow) {
  HWND handle = SecondWindow(32, 24);
  D3DPRESENT_PARAMETERS pp = pp_;
  pp.hDeviceWindow = handle;
  // A zero size takes the window's 32 x 24, which CreateAdditionalSwapChain writes back into pp.
  pp.BackBufferWidth = pp.BackBufferHeight = 0;
  pp.EnableAutoDepthStencil = FALSE;
  IDirect3DSwapChain8* swap = nullptr;
  ASSERT_EQ(device_->CreateAdditionalSwapChain(&pp, &swap), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 32u);
  EXPECT_EQ(pp.BackBufferHeight, 24u);
  IDirect3DSurface8 *back = nullptr, *main = nullptr, *depth = nullptr;
  ASSERT_EQ(swap->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  device_->GetRenderTarget(&main);
  device_->GetDepthStencilSurface(&depth);
  // The chain has no depth buffer, so its back buffer is set with a null depth surface.
  ASSERT_EQ(device_->SetRenderTarget(back, nullptr), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1.0f, 0);
  // Refresh reads whichever target is current, here the chain's 32-wide back buffer.
  Refresh();
  EXPECT_EQ(width_, 32u);
  EXPECT_EQ(Pixel(31, 23), 0xFF445566u);
  EXPECT_EQ(swap->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_EQ(device_->SetRenderTarget(main, depth), D3D_OK);
  Refresh();
  // The main back buffer still holds SetUp's black, so the chain's clear went only to its own
  // surface.
  EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
  back->Release();
  main->Release();
  depth->Release();
  // back was released above, so the chain's last reference goes here.
  EXPECT_EQ(swap->Release(), 0u);
}

}  // namespace
}  // namespace d3d8test
