// The sky on the running engine: the band's and the reflection's geometry, the band centred on
// the camera, and a sky with fewer textures than it asks for.
#include "game/world/sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>

#include "facet/core/baframe.h"
#include "facet/core/batextur.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "game/world/camera.h"
#include "game/world/lakeview_fixture.h"

namespace {

Geometry* OnlyGeometry(Clump* clump) {
  Atomic* found = nullptr;
  baclump_ForAllAtomics(
      clump, [](Atomic* a, void* data) { return *static_cast<Atomic**>(data) = a; }, &found);
  return found != nullptr ? found->geometry : nullptr;
}

Material* TriangleMaterial(const Geometry* g, int32_t t) { return bageomet_GetTriangleMaterial(g, &g->triangles[t]); }

class SkyTest : public LakeViewTest {
 protected:
  // A sky of the weather's textures, its reflection from these values.
  std::unique_ptr<Sky> MakeSky(Weather weather, float radius) {
    auto sky = std::make_unique<Sky>();
    sky->textureFolder = textures.c_str();
    sky->reflectionGrey = 0.6f;
    sky->reflectionAlpha = 0.7f;
    sky->outerSize = 1500.0f;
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
    const int32_t expected = first >= 32 ? SKY_LID_MATERIAL : (first / 4) % 4;
    EXPECT_EQ(TriangleMaterial(g, t), sky->materials.data[expected]) << "triangle " << t << " of vertex " << first;
  }
  const V3d* v = g->morphTarget[0].verts;
  for (int32_t i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 4.0f;
    EXPECT_NEAR(v[4 * i].x, r * std::cos(a), 1e-3f) << "angle " << i;
    EXPECT_NEAR(v[4 * i].z, r * std::sin(a), 1e-3f) << "angle " << i;
    EXPECT_FLOAT_EQ(v[4 * i + 1].y, -1.0f) << "angle " << i;       // the cloudy base
    EXPECT_FLOAT_EQ(v[4 * i + 3].y, -1.0f + r) << "angle " << i;  // the top
  }
  EXPECT_NEAR(v[32].x, 1.6f * r, 1e-3f);
  EXPECT_NEAR(v[33].z, -1.6f * r, 1e-3f);
  EXPECT_FLOAT_EQ(v[34].y, -1.0f + r + 50.0f);
  // Clamped in both directions, mip-filtered.
  for (int32_t i = 0; i < sky->textures.count; ++i)
    EXPECT_EQ(sky->textures.data[i]->filterAddressing, FILTER_MIPLINEAR | (ADDRESS_CLAMP << 8) | (ADDRESS_CLAMP << 12));
}

TEST_F(SkyTest, TheReflectionHas20VerticesAnd16TrianglesWithColourBOnInnerVertices3_6_12And13) {
  auto sky = MakeSky(WEATHER_SUNNY, 424.0f);
  const Geometry* g = OnlyGeometry(sky->reflection);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->numVertices, SKY_REFLECTION_VERTICES);
  EXPECT_EQ(g->numTriangles, SKY_REFLECTION_TRIANGLES);
  ASSERT_NE(sky->reflectionMaterial, nullptr);
  EXPECT_EQ(sky->reflectionMaterial->texture, sky->materials.data[0]->texture);  // a copy of the first
  for (int32_t t = 0; t < g->numTriangles; ++t) EXPECT_EQ(TriangleMaterial(g, t), sky->reflectionMaterial) << t;
  // g = trunc(255 x 0.6) = 153, s = trunc(255 x 0.7) = 178.
  for (int32_t k = 0; k < SKY_REFLECTION_VERTICES; ++k) {
    const bool b = k == 3 || k == 6 || k == 12 || k == 13;
    const RGBA c = g->preLitLum[k];
    EXPECT_EQ(c.red, 153) << k;
    EXPECT_EQ(c.blue, 153) << k;
    EXPECT_EQ(c.alpha, b ? 178 : 255) << "vertex " << k;
  }
  const V3d* v = g->morphTarget[0].verts;
  EXPECT_FLOAT_EQ(v[0].x, -250.0f);
  EXPECT_FLOAT_EQ(v[14].z, 250.0f);
  EXPECT_FLOAT_EQ(v[16].x, -1500.0f);
  EXPECT_FLOAT_EQ(v[18].z, 1500.0f);
  for (int32_t k = 0; k < SKY_REFLECTION_VERTICES; ++k) EXPECT_FLOAT_EQ(v[k].y, 0.0f) << k;
}

TEST_F(SkyTest, TheBandIsDrawnAroundTheCameraAtAnyPositionItsTranslationReplaced) {
  auto sky = MakeSky(WEATHER_RAIN, 300.0f);
  const V3d eyes[] = {{0.0f, 2.0f, 0.0f}, {850.5f, 13.5f, -420.25f}, {-3000.0f, -4.0f, 77.0f}, {850.5f, 13.5f, -420.25f}};
  for (const V3d& eye : eyes) {
    Stand(eye, {eye.x + 1.0f, eye.y, eye.z + 5.0f});
    ASSERT_TRUE(scene->camera->BeginUpdate());
    sky->Render(scene->camera);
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
    EXPECT_EQ(SkyTextureSet(c.weather)[SKY_TEXTURES], nullptr);
    EXPECT_FLOAT_EQ(SkyBaseHeight(c.weather), c.base);
    EXPECT_FLOAT_EQ(SkyReflectionGrey(c.weather), c.grey);
  }
  const float values[LIGHTING_SLOTS] = {0.7f, 0.5f, 0.6f, 0.5f, 0.3f};
  for (int32_t slot = 0; slot < LIGHTING_SLOTS; ++slot) EXPECT_FLOAT_EQ(SkyValue(slot), values[slot]) << slot;
}

}  // namespace
