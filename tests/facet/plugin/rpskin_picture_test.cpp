// The model writer's skinned box as the game draws it: read from its bytes, its hierarchy bound
// to its frames and posed by "x.anm", drawn through the plain skin pipeline on the Direct3D 8
// stand-in under an ambient and a directional light, and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/plugin/rpskin_d3d8_fixture.h"
#include "facet/world/balight.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "facet/world/clump_fixture.h"
#include "picture.h"
#include "platform/window.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr int SKIN_WIDTH = 160;
constexpr int SKIN_HEIGHT = 120;

class SkinPictureTest : public SkinOnD3D8Test {
 protected:
  void beforeStart() override {
    SkinOnD3D8Test::beforeStart();
    ASSERT_TRUE(MoveWindow(window_, 0, 0, SKIN_WIDTH, SKIN_HEIGHT, FALSE));
  }

  // The box posed at `time` of the animation, drawn and read back.
  Picture draw(Animation* animation, float time) {
    auto written = owned(ModelwriterSkinnedBox());
    EXPECT_NE(written, nullptr);
    if (written == nullptr) return {};
    Clump* box = own(readClump(clumpBytes(written.get())));
    written.reset();
    EXPECT_NE(box, nullptr);
    if (box == nullptr) return {};
    Atomic* atomic = atomicsOf(box)[0];
    EXPECT_EQ(rpskin_AtomicGetType(atomic), SKIN_TYPE_PLAIN);
    Frame* root = baclump_GetFrame(box);
    AnimHierarchy* hierarchy = root->child != nullptr ? rphanim_FrameGetHierarchy(root->child) : nullptr;
    EXPECT_NE(hierarchy, nullptr);
    if (hierarchy == nullptr) return {};
    rphanim_HierarchyAttach(hierarchy);
    EXPECT_EQ(rpskin_AtomicSetHierarchy(atomic, hierarchy), atomic);
    EXPECT_EQ(rphanim_HierarchySetCurrentAnim(hierarchy, animation), 1);
    EXPECT_EQ(rphanim_HierarchySetCurrentAnimTime(hierarchy, time), 1);
    EXPECT_EQ(rphanim_HierarchyUpdateMatrices(hierarchy), 1);

    const BoundingBox bounds = {{20, 20, 20}, {-20, -20, -20}};
    World* world = baworld_Create(&bounds);
    RenderCamera* camera = bacamera_Create();
    Frame* eye = baframe_Create();
    Frame* sun = baframe_Create();
    Light* ambient = balight_Create(LIGHT_AMBIENT);
    Light* directional = balight_Create(LIGHT_DIRECTIONAL);
    Raster* screen = baraster_Create(SKIN_WIDTH, SKIN_HEIGHT, 0, RASTER_CAMERA);
    Raster* depth = baraster_Create(SKIN_WIDTH, SKIN_HEIGHT, 0, RASTER_ZBUFFER);
    Picture shot;
    if (world != nullptr && camera != nullptr && eye != nullptr && sun != nullptr && ambient != nullptr &&
        directional != nullptr && screen != nullptr && depth != nullptr) {
      const RGBAReal dim = {0.35f, 0.35f, 0.4f, 1.0f};
      const RGBAReal white = {0.8f, 0.8f, 0.75f, 1.0f};
      balight_SetColor(ambient, &dim);
      balight_SetColor(directional, &white);
      d3d8drivertest::LookAt(sun, {2, 6, -4}, {0, 0, 0});
      balight_SetFrame(directional, sun);
      baworobj_AddLight(world, ambient);
      baworobj_AddLight(world, directional);
      // In front of the bar, a little above and to its left.
      d3d8drivertest::LookAt(eye, {-0.4f, 1.8f, -4.0f}, {0.6f, 0.9f, 0.0f});
      batypehf_SetFrame(&camera->object, eye);
      const V2d window = {0.6f, 0.45f};
      bacamera_SetViewWindow(camera, &window);
      bacamera_SetNearClipPlane(camera, 0.5f);
      bacamera_SetFarClipPlane(camera, 50.0f);
      camera->frameBuffer = screen;
      camera->zBuffer = depth;
      EXPECT_EQ(baworobj_AddClump(world, box), world);
      uint8_t clear[4] = {24, 32, 48, 255};
      EXPECT_NE(bacamera_Clear(camera, clear, 3), nullptr);
      EXPECT_NE(bacamera_BeginUpdate(camera), nullptr);
      EXPECT_NE(baclump_Render(box), nullptr);
      EXPECT_NE(bacamera_EndUpdate(camera), nullptr);
      shot = d3d8drivertest::DevicePicture();
      baworobj_RemoveClump(world, box);
      baworobj_RemoveLight(world, ambient);
      baworobj_RemoveLight(world, directional);
    }
    if (camera != nullptr) {
      camera->frameBuffer = nullptr;
      camera->zBuffer = nullptr;
      bacamera_Destroy(camera);
    }
    for (Light* light : {ambient, directional}) {
      if (light != nullptr) balight_Destroy(light);
    }
    for (Frame* frame : {eye, sun}) {
      if (frame != nullptr) baframe_Destroy(frame);
    }
    for (Raster* raster : {screen, depth}) {
      if (raster != nullptr) baraster_Destroy(raster);
    }
    if (world != nullptr) baworld_Destroy(world);
    return shot;
  }
};

// How many pixels of two pictures of one size differ by more than `channel` in some colour.
int differingPixels(const Picture& a, const Picture& b, int channel) {
  int count = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint32_t pa = a.At(x, y), pb = b.At(x, y);
      for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((pa >> shift) & 0xFF) - static_cast<int>((pb >> shift) & 0xFF);
        if (d > channel || -d > channel) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

TEST_F(SkinPictureTest, TheSkinnedBoxBendsWithItsAnimation) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  std::string error;
  ASSERT_TRUE(AnimwriterWriteChain(folder.path, error)) << error;
  auto animation = ownedBy<rphanim_AnimationDestroy>(rphanim_AnimationRead((folder.path + "/x.anm").c_str()));
  ASSERT_NE(animation, nullptr);

  const Picture rest = draw(animation.get(), 0.0f);
  const Picture bent = draw(animation.get(), 0.5f);
  ASSERT_EQ(rest.width, SKIN_WIDTH);
  ASSERT_EQ(bent.width, SKIN_WIDTH);
  // Software rasterisers may differ along edges.
  EXPECT_TRUE(MatchesGolden(rest, "facet/golden/skinned_box_rest.png", {8, 0.01, false}));
  EXPECT_TRUE(MatchesGolden(bent, "facet/golden/skinned_box_bent.png", {8, 0.01, false}));
  // Half a second in, the chain has turned and lifted the bar: a tenth of the picture changed.
  EXPECT_GT(differingPixels(rest, bent, 8), SKIN_WIDTH * SKIN_HEIGHT / 10);
}

}  // namespace
