// The sky on the running engine: the band's and the reflection's geometry, the band centred on
// the camera, and a sky with fewer textures than it asks for.
#include "game/world/sky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/batextur.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "game/world/camera.h"
#include "game/world/lakeview_fixture.h"

namespace {

Geometry* OnlyGeometry(Clump* clump) {
  Atomic* found = nullptr;
  // The callback stores each atomic it is handed in found, so for a clump with one atomic, found
  // holds that atomic.
  baclump_ForAllAtomics(
      clump, [](Atomic* a, void* data) { return *static_cast<Atomic**>(data) = a; }, &found);
  // A clump whose walk visited no atomic gives null rather than a geometry.
  return found != nullptr ? found->geometry : nullptr;
}

Material* TriangleMaterial(const Geometry* g, int32_t t) { return bageomet_GetTriangleMaterial(g, &g->triangles[t]); }

class SkyTest : public LakeViewTest {
 protected:
  // A sky of the weather's textures, its reflection from these values.
  std::unique_ptr<Sky> MakeSky(Weather weather, float radius) {
    auto sky = std::make_unique<Sky>();
    // The folder pointer refers to the fixture's string, which lives longer than the sky in every
    // test here.
    sky->textureFolder = textures.c_str();
    // These three values are what the reflection test works from: 153, 178 and the 1500 outer
    // edge.
    sky->reflectionGrey = 0.6f;
    sky->reflectionAlpha = 0.7f;
    sky->outerSize = 1500.0f;
    // Textures are loaded before Build, because Build gives the band's triangles materials from
    // that list.
    sky->LoadTextures(SkyTextureSet(weather));
    sky->Build(radius, SkyBaseHeight(weather));
    return sky;
  }
};

TEST_F(SkyTest, TheBandHas36VerticesAnd18TrianglesWithPanelMaterialsIModFourAndTheLidFour) {
  const float r = 424.0f;
  auto sky = MakeSky(WEATHER_CLOUDY, r);
  ASSERT_EQ(sky->materials.count, SKY_TEXTURES);
  const Geometry* g = OnlyGeometry(sky->band);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->numVertices, SKY_BAND_VERTICES);
  ASSERT_EQ(g->numTriangles, SKY_BAND_TRIANGLES);
  for (int32_t t = 0; t < g->numTriangles; ++t) {
    const uint16_t first = g->triangles[t].vertIndex[0];
    // Panel vertices come in fours: eight panels over vertices 0 to 31, panel first / 4 using
    // material (first / 4) % 4. For example, a triangle starting at vertex 20 is panel 5 and uses
    // material 1; one starting at 33 is in the lid.
    const int32_t expected = first >= 32 ? SKY_LID_MATERIAL : (first / 4) % 4;
    EXPECT_EQ(TriangleMaterial(g, t), sky->materials.data[expected]) << "triangle " << t << " of vertex " << first;
  }
  const V3d* v = g->morphTarget[0].verts;
  for (int32_t i = 0; i < 8; ++i) {
    // Vertex 4i sits at i * 45 degrees on radius r; for i = 2, a is pi / 2, so x is about 0 and z
    // is 424.
    const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 4.0f;
    EXPECT_NEAR(v[4 * i].x, r * std::cos(a), 1e-3f) << "angle " << i;
    EXPECT_NEAR(v[4 * i].z, r * std::sin(a), 1e-3f) << "angle " << i;
    EXPECT_FLOAT_EQ(v[4 * i + 1].y, -1.0f) << "angle " << i;       // the cloudy base
    EXPECT_FLOAT_EQ(v[4 * i + 3].y, -1.0f + r) << "angle " << i;  // the top
  }
  // The lid reaches 1.6 r = 678.4 out and stands 50 above the top: -1 + 424 + 50 = 473.
  EXPECT_NEAR(v[32].x, 1.6f * r, 1e-3f);
  EXPECT_NEAR(v[33].z, -1.6f * r, 1e-3f);
  EXPECT_FLOAT_EQ(v[34].y, -1.0f + r + 50.0f);
  // Clamped in both directions, mip-filtered.
  for (int32_t i = 0; i < sky->textures.count; ++i)
    EXPECT_EQ(sky->textures.data[i]->filterAddressing, FILTER_MIPLINEAR | (ADDRESS_CLAMP << 8) | (ADDRESS_CLAMP << 12));
}

TEST_F(SkyTest, TheReflectionHas20VerticesAnd16TrianglesWithColourBUnderTheCamera) {
  auto sky = MakeSky(WEATHER_SUNNY, 424.0f);
  const Geometry* g = OnlyGeometry(sky->reflection);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->numVertices, SKY_REFLECTION_VERTICES);
  EXPECT_EQ(g->numTriangles, SKY_REFLECTION_TRIANGLES);
  ASSERT_NE(sky->reflectionMaterial, nullptr);
  EXPECT_EQ(sky->reflectionMaterial->texture, sky->materials.data[0]->texture);  // a copy of the first
  for (int32_t t = 0; t < g->numTriangles; ++t) EXPECT_EQ(TriangleMaterial(g, t), sky->reflectionMaterial) << t;
  const V3d* v = g->morphTarget[0].verts;
  // g = trunc(255 x 0.6) = 153, s = trunc(255 x 0.7) = 178; alpha 1 away from the centre.
  for (int32_t k = 0; k < SKY_REFLECTION_VERTICES; ++k) {
    // The centre is where the local x and z are both zero; every other vertex counts as away from
    // it.
    const bool centre = v[k].x == 0.0f && v[k].z == 0.0f;
    const RGBA c = g->preLitLum[k];
    EXPECT_EQ(c.red, 153) << k;
    EXPECT_EQ(c.blue, 153) << k;
    // Grey fills red and blue at every vertex; only the alpha changes between the centre and the
    // rest.
    EXPECT_EQ(c.alpha, centre ? 178 : 1) << "vertex " << k;
  }
  EXPECT_EQ(v[2].x, 0.0f);
  EXPECT_EQ(v[12].z, 0.0f);  // the centre is in every square
  // Vertices at one place have one colour and one texture corner, whichever square they are in.
  for (int32_t a = 0; a < SKY_REFLECTION_VERTICES; ++a)
    for (int32_t b = a + 1; b < SKY_REFLECTION_VERTICES; ++b) {
      // Only pairs of vertices at the same x and z are compared; all other pairs are skipped.
      if (v[a].x != v[b].x || v[a].z != v[b].z) continue;
      EXPECT_EQ(g->preLitLum[a].alpha, g->preLitLum[b].alpha) << a << " and " << b;
      EXPECT_EQ(g->texCoords[0][a].u, g->texCoords[0][b].u) << a << " and " << b;
      EXPECT_EQ(g->texCoords[0][a].v, g->texCoords[0][b].v) << a << " and " << b;
    }
  // The inner square reaches 250 from the centre, and the outer one reaches the outerSize of 1500
  // set in MakeSky.
  EXPECT_FLOAT_EQ(v[0].x, -250.0f);
  EXPECT_FLOAT_EQ(v[14].z, 250.0f);
  EXPECT_FLOAT_EQ(v[16].x, -1500.0f);
  EXPECT_FLOAT_EQ(v[18].z, 1500.0f);
  // The geometry lies flat at local y 0; its height comes from where its frame is placed, as the
  // band test shows with 12.5.
  for (int32_t k = 0; k < SKY_REFLECTION_VERTICES; ++k) EXPECT_FLOAT_EQ(v[k].y, 0.0f) << k;
}

// The reflection alone over a dark lake, seen from a boat: a sheen near the camera that fades out
// towards the horizon, with no edge where the squares meet under the camera (the line x = camera
// x runs up the middle of the picture).
TEST_F(SkyTest, TheReflectionFadesFromUnderTheCameraWithNoEdgeBetweenItsSquares) {
  for (const Weather weather : {WEATHER_SUNNY, WEATHER_RAIN}) {
    auto sky = MakeSky(weather, 424.0f);
    // The grey is changed after MakeSky, so BuildReflection rebuilds with the weather's own grey,
    // 0.6 for sunny and 0.7 for rain.
    sky->reflectionGrey = SkyReflectionGrey(weather);
    ASSERT_TRUE(sky->BuildReflection());
    // The eye is 6 up at x 40, looking along +z at the water on the same x, so the line x = 40
    // falls on the picture's middle column.
    Stand({40.0f, 6.0f, -30.0f}, {40.0f, 0.0f, 20.0f});
    RGBA clear{20, 40, 60, 255};
    // Clearing to a known colour lets the sheen be measured as a distance from it.
    bacamera_Clear(scene->camera->camera, &clear, 3);
    ASSERT_TRUE(scene->camera->BeginUpdate());
    sky->RenderReflection(scene->camera, 1.0f);
    scene->camera->EndUpdate();
    const Picture shot = DevicePicture();
    ASSERT_EQ(shot.width, 800);
    const auto at = [&shot](int x, int y, int k) { return static_cast<int>(shot.rgba[4 * (y * shot.width + x) + k]); };
    int seam = 0;
    // Columns 396 and 404 lie four pixels either side of the middle, 400; rows from 320 to the
    // bottom are compared, and no channel may differ by more than 4.
    for (int y = 320; y < shot.height; ++y)
      for (int k = 0; k < 3; ++k) seam = std::max(seam, std::abs(at(396, y, k) - at(404, y, k)));
    EXPECT_LE(seam, 4) << "an edge up the middle";
    // Beside the clear colour: strong near the boat, all but gone at the horizon (row 205).
    const auto sheen = [&](int y) { return std::abs(at(400, y, 0) - 20) + std::abs(at(400, y, 1) - 40) + std::abs(at(400, y, 2) - 60); };
    // The sheen sums the three channel differences; the bottom row needs at least 25, and row 205
    // must be under a quarter of that.
    EXPECT_GE(sheen(shot.height - 1), 25);
    EXPECT_LT(sheen(205), sheen(shot.height - 1) / 4);
    const char* golden = weather == WEATHER_SUNNY ? "game/golden/sky_reflection_sunny.png" : "game/golden/sky_reflection_rain.png";
    EXPECT_TRUE(MatchesGolden(shot, golden)) << golden;
  }
}

TEST_F(SkyTest, TheBandIsDrawnAroundTheCameraAtAnyPositionItsTranslationReplaced) {
  auto sky = MakeSky(WEATHER_RAIN, 300.0f);
  // The last eye repeats the second after the far third one, so the frame's position must be set
  // each time, not added to the previous one.
  const V3d eyes[] = {{0.0f, 2.0f, 0.0f}, {850.5f, 13.5f, -420.25f}, {-3000.0f, -4.0f, 77.0f}, {850.5f, 13.5f, -420.25f}};
  for (const V3d& eye : eyes) {
    Stand(eye, {eye.x + 1.0f, eye.y, eye.z + 5.0f});
    ASSERT_TRUE(scene->camera->BeginUpdate());
    sky->Render(scene->camera);
    // The reflection's height is the second argument, whatever the eye's y, while its x and z
    // follow the eye.
    sky->RenderReflection(scene->camera, 12.5f);
    scene->camera->EndUpdate();
    const V3d band = baframe_GetLTM(baclump_GetFrame(sky->band))->pos;
    const V3d sheen = baframe_GetLTM(baclump_GetFrame(sky->reflection))->pos;
    EXPECT_FLOAT_EQ(band.x, eye.x);
    EXPECT_FLOAT_EQ(band.y, eye.y);
    EXPECT_FLOAT_EQ(band.z, eye.z);
    EXPECT_FLOAT_EQ(sheen.x, eye.x);
    EXPECT_FLOAT_EQ(sheen.y, 12.5f);
    EXPECT_FLOAT_EQ(sheen.z, eye.z);
  }
}

TEST_F(SkyTest, WithOnlyThreeTexturesBuildingAndDrawingReadNothingPastTheList) {
  // The fourth and fifth files of the sunny set are removed, so the texture list holds only three.
  std::remove((textures + "FSSky4.bmp").c_str());
  std::remove((textures + "FSSky5.bmp").c_str());
  auto sky = MakeSky(WEATHER_SUNNY, 424.0f);
  EXPECT_EQ(sky->materials.count, 3);
  EXPECT_TRUE(Reported("Sky::LoadTextures: couldn't load texture 'FSSky4.bmp'"));
  const Geometry* g = OnlyGeometry(sky->band);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->numVertices, SKY_BAND_VERTICES);
  // Panels 3 and 7 (material 3) and the lid (material 4) are left out.
  EXPECT_EQ(g->numTriangles, 12);
  for (int32_t t = 0; t < g->numTriangles; ++t) {
    const uint16_t first = g->triangles[t].vertIndex[0];
    EXPECT_LT(first, 32) << "the lid has no material";
    EXPECT_NE((first / 4) % 4, 3) << "triangle " << t;
    EXPECT_EQ(TriangleMaterial(g, t), sky->materials.data[(first / 4) % 4]) << t;
  }
  // The camera looks up at the lid's side, and the render must finish with only three materials in
  // the list.
  Stand({10.0f, 5.0f, 10.0f}, {20.0f, 50.0f, 40.0f});
  ASSERT_TRUE(scene->camera->BeginUpdate());
  sky->Render(scene->camera);
  scene->camera->EndUpdate();
}

TEST_F(SkyTest, TheWeatherChoosesTheTexturesTheBaseAndTheGreyAndTheSlotTheAlpha) {
  const struct {
    Weather weather;
    const char* first;
    float base;
    float grey;
  } cases[] = {{WEATHER_SUNNY, "FSSky1.bmp", 0.0f, 0.6f}, {WEATHER_CLOUDY, "FCSky1.bmp", -1.0f, 0.75f},
               {WEATHER_RAIN, "FRSky1.bmp", -2.0f, 0.7f}};
  for (const auto& c : cases) {
    EXPECT_STREQ(SkyTextureSet(c.weather)[0], c.first);
    // Each set ends with a null at index SKY_TEXTURES.
    EXPECT_EQ(SkyTextureSet(c.weather)[SKY_TEXTURES], nullptr);
    EXPECT_FLOAT_EQ(SkyBaseHeight(c.weather), c.base);
    EXPECT_FLOAT_EQ(SkyReflectionGrey(c.weather), c.grey);
  }
  // One expected value for each lighting slot, in slot order.
  const float values[LIGHTING_SLOTS] = {0.7f, 0.5f, 0.6f, 0.5f, 0.3f};
  for (int32_t slot = 0; slot < LIGHTING_SLOTS; ++slot) EXPECT_FLOAT_EQ(SkyValue(slot), values[slot]) << slot;
}

}  // namespace
