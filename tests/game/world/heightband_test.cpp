// The height band: its scale and offset, preparing a model for each fading mode, and what each
// mode writes for heights at, above and below the band; and a prepared wall drawn across the band
// in the three modes, camera above the water.
#include "game/world/heightband.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/owners.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/world/bageomet.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/lake.h"
#include "game/world/scene.h"
#include "game/world/shape_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

Geometry* WallGeometry(Object& object) {
  std::vector<Geometry*> found;
  baclump_ForAllAtomics(object.shape->clump, [](Atomic* a, void* data) {
    static_cast<std::vector<Geometry*>*>(data)->push_back(a->geometry);
    return a;
  }, &found);
  return found.size() == 1 ? found[0] : nullptr;
}

class HeightBandTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    if (HasFatalFailure()) return;
    TheLake = &lake;
    // A 4 x 16 ramp of dark water, clear at the top row, opaque at the bottom.
    Image* image = baimage_Create(4, 16, 32);
    ASSERT_NE(image, nullptr);
    baimage_AllocatePixels(image);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 4; ++x) {
        uint8_t* p = image->pixels + y * image->stride + 4 * x;
        p[0] = 20;
        p[1] = 60;
        p[2] = 90;
        p[3] = static_cast<uint8_t>(y * 17);
      }
    band = ModelwriterTexture("band", image);
    baimage_Destroy(image);
    ASSERT_NE(band, nullptr);
    // Above the band the first row, below it the last.
    band->filterAddressing = (band->filterAddressing & 0xFF) | (ADDRESS_CLAMP << 8) | (ADDRESS_CLAMP << 12);
  }
  void TearDown() override {
    ObjectHeightBand = HeightBand{};
    if (band != nullptr) batextur_Destroy(band);
    band = nullptr;
    ShapeTest::TearDown();
  }
  // The wall at height y with the mode's flags, prepared; null (a failure) when it is not.
  std::unique_ptr<Object> Wall(uint32_t modeFlags, float y = 0.0f) {
    auto wall = std::make_unique<Object>("band.dff");
    EXPECT_NE(wall->shape->clump, nullptr);
    wall->shape->position = {0.0f, y, 0.0f};
    wall->shape->pending = NODE_POSITION_PENDING;
    wall->shape->UpdateFrame();
    wall->flags |= modeFlags;
    EXPECT_TRUE(wall->PrepareGeometry());
    EXPECT_EQ(wall->flags & (OBJECT_BAND_PREPARED | OBJECT_BAND_ON), OBJECT_BAND_PREPARED | OBJECT_BAND_ON);
    return wall;
  }

  Lake lake;
  Texture* band = nullptr;
};

using HeightBandScaleTest = ::testing::Test;

}  // namespace

TEST_F(HeightBandScaleTest, TheParameterRunsFrom0AtTheTopTo1AtTheBottom) {
  const struct {
    float top, bottom, scale;
  } cases[] = {{0.0f, -10.0f, -0.1f}, {2.0f, -2.0f, -0.25f}, {3.0f, 3.0f, 1.0f}};
  for (const auto& c : cases) {
    SetObjectHeightBand(nullptr, c.top, c.bottom);
    EXPECT_FLOAT_EQ(ObjectHeightBand.scale, c.scale) << c.top << " .. " << c.bottom;
    if (c.top != c.bottom) {
      EXPECT_NEAR(ObjectHeightBand.Parameter(c.top), 0.0f, 1e-6) << c.top << " .. " << c.bottom;
      EXPECT_NEAR(ObjectHeightBand.Parameter(c.bottom), 1.0f, 1e-6) << c.top << " .. " << c.bottom;
    }
  }
  ObjectHeightBand = HeightBand{};
}

TEST_F(HeightBandTest, VertexAlphaIs255AtTheTopAnd0AtTheBottom) {
  SetObjectHeightBand(band, 0.0f, -1.0f);
  auto wall = Wall(OBJECT_BAND_VERTEX_ALPHA);
  Geometry* geometry = WallGeometry(*wall);
  ASSERT_NE(geometry, nullptr);
  wall->RefreshBandEffect();
  int checked = 0;
  for (int32_t i = 0; i < geometry->numVertices; ++i) {
    const float y = geometry->morphTarget[0].verts[i].y;
    const uint8_t alpha = geometry->preLitLum[i].alpha;
    if (y >= 0.0f) {
      EXPECT_EQ(alpha, 255) << "y " << y;
    }
    if (y <= -1.0f) {
      EXPECT_EQ(alpha, 0) << "y " << y;
    }
    if (y == -0.5f) {
      EXPECT_EQ(alpha, 127) << "y " << y;
    }
    if (y == 0.0f || y == -1.0f) ++checked;
  }
  EXPECT_EQ(checked, 2 * (BAND_WALL_COLUMNS + 1)) << "rows at the top and the bottom";
  // Switched off, every vertex is opaque again.
  wall->DisableBandEffect();
  EXPECT_FALSE(wall->flags & OBJECT_BAND_ON);
  for (int32_t i = 0; i < geometry->numVertices; ++i) ASSERT_EQ(geometry->preLitLum[i].alpha, 255) << i;
}

TEST_F(HeightBandTest, TheBandTexturesVIs0AtTheTopAnd1AtTheBottom) {
  SetObjectHeightBand(band, 0.0f, -1.0f);
  auto wall = Wall(0, 0.5f);  // raised by half a metre
  Geometry* geometry = WallGeometry(*wall);
  ASSERT_NE(geometry, nullptr);
  Material* material = geometry->matList.materials[0];
  EXPECT_EQ(rpmatfx_MaterialGetEffects(material), MATFX_DUAL) << "an opaque texture gets the band pass";
  EXPECT_EQ(rpmatfx_MaterialGetDualTexture(material), band);
  wall->RefreshBandEffect();
  for (int32_t i = 0; i < geometry->numVertices; ++i) {
    const float y = geometry->morphTarget[0].verts[i].y + 0.5f;
    EXPECT_FLOAT_EQ(geometry->texCoords[1][i].u, 0.25f);
    if (y == 0.0f) {
      EXPECT_NEAR(geometry->texCoords[1][i].v, 0.0f, 1e-6) << "y " << y;
    }
    if (y == -1.0f) {
      EXPECT_NEAR(geometry->texCoords[1][i].v, 1.0f, 1e-6) << "y " << y;
    }
  }
}

TEST_F(HeightBandTest, PartAlphaFadesWithDepthAndDistanceAndNeverPassesTheCap) {
  SetObjectHeightBand(band, 0.0f, -1.0f);
  const struct {
    float y, distance;
    uint8_t cap, expected;
  } cases[] = {
      {0.5f, 50.0f, 100, 255},   // above the top: whole, whatever the distance and cap
      {0.0f, 50.0f, 100, 255},   // at the top
      {-0.9f, 10.0f, 255, 0},    // deep in the band, ten metres off
      {-0.9f, 0.0f, 255, 25},    // the depth alone
      {-0.1f, 0.0f, 100, 100},   // near the top, near: the cap
      {-0.1f, 6.0f, 255, 102},   // the distance: 255 - trunc(153)
      {-2.0f, 0.0f, 255, 0},     // below the band
  };
  for (const auto& c : cases) {
    auto wall = Wall(OBJECT_BAND_PART_ALPHA, c.y);
    Geometry* geometry = WallGeometry(*wall);
    ASSERT_NE(geometry, nullptr);
    ObjectHeightBand.alphaCap = c.cap;
    LastCameraDistance = c.distance;
    wall->RefreshBandEffect();
    EXPECT_EQ(geometry->matList.materials[0]->color.alpha, c.expected)
        << "y " << c.y << ", distance " << c.distance << ", cap " << int(c.cap);
    wall->RefreshBandEffect(200);
    EXPECT_EQ(geometry->matList.materials[0]->color.alpha, 200) << "a given alpha";
    wall->DisableBandEffect();
    EXPECT_EQ(geometry->matList.materials[0]->color.alpha, 255);
  }
}

TEST_F(HeightBandTest, PreparationFailsWithoutWhatTheModeNeeds) {
  const struct {
    const char* model;
    uint32_t mode;
    bool withTexture;
    bool prepared;
  } cases[] = {{"band.dff", 0, false, false},
               {"fin.dff", 0, true, false},                          // one texture-coordinate set
               {"fin.dff", OBJECT_BAND_VERTEX_ALPHA, true, false},   // no prelit colours
               {"fin.dff", OBJECT_BAND_PART_ALPHA, true, true},
               {"band.dff", OBJECT_BAND_VERTEX_ALPHA, true, true}};
  for (const auto& c : cases) {
    SetObjectHeightBand(c.withTexture ? band : nullptr, 0.0f, -1.0f);
    Object object(c.model);
    object.flags |= c.mode | OBJECT_BAND_ON;
    EXPECT_EQ(object.PrepareGeometry(), c.prepared) << c.model << " mode " << std::hex << c.mode;
    EXPECT_EQ((object.flags & OBJECT_BAND_PREPARED) != 0, c.prepared) << c.model;
    EXPECT_EQ((object.flags & OBJECT_BAND_ON) != 0, c.prepared) << c.model;
  }
  Object empty;
  SetObjectHeightBand(band, 0.0f, -1.0f);
  EXPECT_FALSE(empty.PrepareGeometry());
}

TEST_F(HeightBandTest, AWallAcrossTheBandFadesInEachModeAsTheGoldenPictureShows) {
  // Walls in modes 0 and 1 from a metre above the water to two below it, and in mode 2 a fin
  // (a lit model without prelit colours, as fish are) half a metre under the water.
  SetObjectHeightBand(band, 0.0f, -1.0f);
  lake.waterLevel = 0.0f;
  std::vector<std::unique_ptr<Object>> objects;
  objects.push_back(Wall(OBJECT_BAND_REFRESH, 0.0f));
  objects.push_back(Wall(OBJECT_BAND_VERTEX_ALPHA | OBJECT_BAND_REFRESH, 0.0f));
  auto fin = std::make_unique<Object>("fin.dff");
  ASSERT_NE(fin->shape->clump, nullptr);
  fin->flags |= OBJECT_BAND_PART_ALPHA | OBJECT_BAND_REFRESH;
  ASSERT_TRUE(fin->PrepareGeometry());
  fin->shape->scale = {0.5f, 0.5f, 0.5f};
  fin->shape->pending = NODE_SCALE_PENDING;
  fin->shape->UpdateFrame();
  // Wholly under the water, its centre in the band.
  const float finY = -0.05f - fin->GetRadius() - (fin->shape->center.y * 0.5f);
  ASSERT_GT(finY + fin->shape->center.y * 0.5f, -1.0f);
  objects.push_back(std::move(fin));
  const Point3F places[] = {{2.6f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {-1.5f, finY, -4.0f}};
  for (size_t i = 0; i < objects.size(); ++i) {
    objects[i]->shape->position = places[i];
    objects[i]->shape->pending |= NODE_POSITION_PENDING;
    objects[i]->flags |= OBJECT_MOVING | OBJECT_DIRTY;
  }
  Camera* camera = scene->camera;
  ASSERT_NE(camera, nullptr);
  camera->position = {0.0f, 1.5f, -9.0f};
  camera->rotation = {8.0f, 0.0f, 0.0f};
  camera->WriteFrame();
  RGBA grey{90, 110, 120, 255};
  ASSERT_TRUE(camera->BeginUpdate());
  bacamera_Clear(camera->camera, &grey, 3);
  for (auto& object : objects) object->Render(camera);
  ASSERT_EQ(FrameObjects.count, 3);
  DrawList::Sort(BelowSurfaceDrawList);
  DrawList::Sort(AboveSurfaceDrawList);
  const int32_t below = DrawList::Draw(BelowSurfaceDrawList, camera, DRAWPASS_CAMERA_ABOVE_WATER | DRAWPASS_THROUGH_SURFACE);
  const int32_t above = DrawList::Draw(AboveSurfaceDrawList, camera, DRAWPASS_CAMERA_ABOVE_WATER);
  camera->EndUpdate();
  EXPECT_EQ(below, 3) << "all three reach under the water";
  EXPECT_EQ(above, 2) << "the walls cross the surface, the fin does not";
  const Picture shot = DevicePicture();
  ASSERT_GT(shot.width, 0);
  EXPECT_TRUE(MatchesGolden(shot, "game/golden/band_modes.png", PictureTolerance{8, 0.002, false}));
}
