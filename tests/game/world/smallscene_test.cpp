// The small scene: the menus' scene without a lake.
#include "game/world/smallscene.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworld.h"
#include "game/world/camera.h"
#include "game/world/framerate.h"
#include "game/world/overlay_fixture.h"
#include "game/world/programloop.h"
#include "game/world/scene.h"

namespace {

class SmallSceneTest : public EngineTest {};

TEST_F(SmallSceneTest, TheFirstSceneMadeIsCurrentAndItsDestructionClearsThePointer) {
  ASSERT_TRUE(StartEngine());
  // StartEngine makes the fixture's scene, the first scene made, so it is the current one.
  EXPECT_EQ(CurrentScene, scene);
  {
    // The second scene is made and destroyed inside this block; since it is not current,
    // destroying it must leave the pointer alone.
    SmallScene second;
    EXPECT_EQ(CurrentScene, scene) << "a second scene does not replace the current one";
  }
  EXPECT_EQ(CurrentScene, scene);
  // Deleting the current scene clears CurrentScene; scene is set to null so the fixture no longer
  // holds the deleted pointer.
  delete scene;
  scene = nullptr;
  EXPECT_EQ(CurrentScene, nullptr);
}

TEST_F(SmallSceneTest, ItsWorldReachesTenEachWayAndItsCameraStandsAtTheOrigin) {
  ASSERT_TRUE(StartEngine());
  ASSERT_NE(scene->world, nullptr);
  EXPECT_FLOAT_EQ(scene->world->boundingBox.sup.x, 10.0f);
  EXPECT_FLOAT_EQ(scene->world->boundingBox.inf.y, -10.0f);
  ASSERT_NE(scene->camera, nullptr);
  // Before any render the far plane is 100; the render below sets it to 1000.
  EXPECT_FLOAT_EQ(scene->camera->camera->farPlane, 100.0f);
  EXPECT_FLOAT_EQ(scene->camera->camera->nearPlane, 0.5f);
  EXPECT_EQ(scene->camera->Width(), 800);
  EXPECT_EQ(scene->camera->Height(), 600);
  EXPECT_FLOAT_EQ(scene->camera->position.x, 0.0f);
  EXPECT_TRUE(scene->aboveWater);
  scene->Render();
  EXPECT_FLOAT_EQ(scene->camera->camera->farPlane, 1000.0f) << "the render's far clip";
}

TEST_F(SmallSceneTest, ItsRenderClearsTheViewToBlack) {
  ASSERT_TRUE(StartEngine());
  const Picture shot = Frame();
  ASSERT_EQ(shot.width, 800);
  int lit = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) lit += (shot.At(x, y) & 0xFFFFFF) != 0;
  EXPECT_EQ(lit, 0);
}

TEST_F(SmallSceneTest, WithoutAnEngineItHoldsNothingAndDrawsNothing) {
  // No engine is started, so bare is the first scene made and becomes current, with no camera or
  // world.
  SmallScene bare;
  EXPECT_EQ(bare.camera, nullptr);
  EXPECT_EQ(bare.world, nullptr);
  EXPECT_EQ(bare.GetAmbientLight(), nullptr);
  // With a null camera and world, Update and Render return without drawing anything.
  bare.Update(0.1f);
  bare.Render();
  EXPECT_EQ(CurrentScene, &bare);
}

// The frame loop of play and the menus: the overlays, then the scene.
class SceneLoop : public ProgramLoop {
 public:
  // Each pass of the loop draws the overlays and then the scene.
  void DrawOverlays() override { DrawOverlaysAndScene(); }
};

// A menu standing still: a painted buffer shown, another hidden, the scene drawn once by the loop.
class StillMenuTest : public EngineTest {
 public:
  // Returns false when the engine does not start, so tests can assert on it. The single pass at
  // the end shows the first picture, so later passes have nothing new to draw.
  bool Stand() {
    if (!StartEngine()) return false;
    shown = PixelBuffer(128, 64, 64, 40, 30);
    hidden = PixelBuffer(64, 64, 64, 300, 30);
    // The shown buffer is a gradient: at (1, 1) it paints 0xFF000302.
    Paint(*shown, [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 2) | static_cast<uint32_t>(y * 3) << 8; });
    Paint(*hidden, [](int, int) { return 0xFF00FF00u; });
    hidden->SetVisible(false);
    loop.DrawOverlays();
    return true;
  }
  // The buffers go before the engine stops.
  void TearDown() override {
    added.clear();
    shown.reset();
    hidden.reset();
    EngineTest::TearDown();
  }
  // The frames the loop shows in `count` passes.
  uint64_t FramesOf(int count) {
    // The count is static, so frames shown by any scene during the passes are included.
    const uint64_t before = Scene::FramesShown();
    for (int i = 0; i < count; ++i) loop.DrawOverlays();
    return Scene::FramesShown() - before;
  }

  // The buffer drawn into the scene's camera as a render draws it, the frame not shown.
  void DrawUnshown(FacetBuffer& buffer) {
    // If BeginUpdate fails, nothing is drawn.
    if (!scene->camera->BeginUpdate()) return;
    buffer.Draw();
    scene->camera->EndUpdate();
  }

  SceneLoop loop;
  OwnedBuffer shown, hidden;
  std::vector<OwnedBuffer> added;
};

TEST_F(StillMenuTest, AStandingMenuIsShownOnceAndTheWindowKeepsItsPicture) {
  ASSERT_TRUE(Stand());
  const Picture drawn = DevicePicture();
  // At (41, 31) the gradient's 2 and 3 appear; At's value holds the painted low three bytes in
  // reverse order.
  EXPECT_EQ((drawn.At(41, 31) & 0xFFFFFF), 0x020300u) << "the shown buffer is in the picture";
  EXPECT_EQ(FramesOf(5), 0u) << "nothing changed: nothing drawn";
  const Picture kept = DevicePicture();
  ASSERT_EQ(kept.rgba.size(), drawn.rgba.size());
  EXPECT_TRUE(kept.rgba == drawn.rgba) << "the picture read back after the skipped frames is the one drawn";
  // Frame draws again and reads the picture back, which must equal the kept one.
  EXPECT_TRUE(Frame().rgba == drawn.rgba) << "drawn again, the picture is the same";
}

// A frame-rate counter on the standing menu: with "FPS" 0 it draws nothing, so hiding, moving or
// showing it leaves the picture and the skip as they were; measuring, it draws every frame only
// while shown.
TEST_F(StillMenuTest, AFrameRateCounterRedrawsTheMenuOnlyWhileItShowsARate) {
  ASSERT_TRUE(Stand());
  added.emplace_back(CreateFrameRateBuffer());
  auto& counter = static_cast<FrameRateBuffer&>(*added.back());
  counter.setting = 0;
  // Adding a buffer is a change in itself, so it costs one frame even with the counter off.
  EXPECT_EQ(FramesOf(1), 1u) << "a buffer more in the list";
  EXPECT_EQ(FramesOf(3), 0u) << "off: nothing of it to draw";
  struct Step {
    const char* name;
    void (*change)(FrameRateBuffer& counter);
    uint64_t frames;  // shown in three passes after it
  };
  // A measuring counter draws on every pass while shown; hiding it draws once to take it away; a
  // hidden counter that moves draws nothing.
  const Step steps[] = {
      {"off, hidden", [](FrameRateBuffer& c) { c.SetVisible(false); }, 0},
      {"off, moved", [](FrameRateBuffer& c) { c.presentX += 5; }, 0},
      {"off, shown again", [](FrameRateBuffer& c) { c.SetVisible(true); }, 0},
      {"on, shown", [](FrameRateBuffer& c) { c.setting = 2; }, 3},
      {"on, hidden", [](FrameRateBuffer& c) { c.SetVisible(false); }, 1},
      {"on, hidden, moved", [](FrameRateBuffer& c) { c.presentY += 5; }, 0},
      {"on, shown again", [](FrameRateBuffer& c) { c.SetVisible(true); }, 3},
  };
  for (const Step& step : steps) {
    step.change(counter);
    EXPECT_EQ(FramesOf(3), step.frames) << step.name;
  }
  // A change to the menu's own buffer draws one frame even with the counter off.
  shown->Present(TBRect{100, 40, 2, 2});
  counter.setting = 0;
  EXPECT_EQ(FramesOf(3), 1u) << "a change of the menu's own is drawn with the counter off";
}

// Pixels that reach a buffer's texture by a draw whose frame the window never showed: the kept
// frame lacks them, so the next pass draws again and shows them; then the menu stands still again.
TEST_F(StillMenuTest, PixelsUploadedOutsideTheShownFrameAreDrawnAtTheNextPass) {
  ASSERT_TRUE(Stand());
  ASSERT_EQ(FramesOf(2), 0u);
  Paint(*shown, [](int, int) { return 0xFF355D43u; });
  // Presenting the whole buffer and then drawing it unshown puts the new pixels in the texture but
  // not in the kept frame.
  shown->Present(TBRect{0, 0, 128, 64});
  DrawUnshown(*shown);
  EXPECT_EQ(FramesOf(1), 1u) << "the window's frame lacks the uploaded pixels";
  // The painted 0x355D43 reads back as 0x435D35, the same reversed order as in the standing-menu
  // test.
  EXPECT_EQ((DevicePicture().At(41, 31) & 0xFFFFFF), 0x435D35u) << "the new pixels are in the picture";
  EXPECT_EQ(FramesOf(3), 0u) << "standing still again";
}

// One change to a standing menu, with what the first pass after it and the three passes after that
// should show.
struct StillCase {
  const char* name;
  void (*change)(StillMenuTest& test);
  bool drawn;    // the next frame is drawn
  bool settles;  // the frames after it are not
};

// Lets googletest print a case by its name rather than as raw bytes.
void PrintTo(const StillCase& c, std::ostream* out) { *out << c.name; }

class StillMenuChange : public StillMenuTest, public ::testing::WithParamInterface<StillCase> {};

TEST_P(StillMenuChange, IsDrawnAgainOnlyWhenWhatItShowsChanged) {
  const StillCase& c = GetParam();
  ASSERT_TRUE(Stand());
  // Two still passes first confirm that the menu is standing before the change.
  ASSERT_EQ(FramesOf(2), 0u);
  c.change(*this);
  EXPECT_EQ(FramesOf(1), c.drawn ? 1u : 0u) << c.name;
  // A case that never settles draws on every later pass, 3 of 3.
  EXPECT_EQ(FramesOf(3), c.settles ? 0u : 3u) << c.name << ", the frames after";
}

// A draw override and a measuring counter never settle; changes to a hidden buffer are not drawn;
// every other change draws one frame and then settles.
const StillCase kStillCases[] = {
    {"nothing", [](StillMenuTest&) {}, false, true},
    {"a shown buffer's rectangle presented", [](StillMenuTest& t) { t.shown->Present(TBRect{100, 40, 2, 2}); }, true, true},
    {"a hidden buffer's rectangle presented", [](StillMenuTest& t) { t.hidden->Present(TBRect{0, 0, 8, 8}); }, false, true},
    {"a shown buffer moved", [](StillMenuTest& t) { t.shown->presentY -= 1; }, true, true},
    {"a shown buffer's opacity", [](StillMenuTest& t) { t.shown->alpha = 0.5f; }, true, true},
    {"a shown buffer hidden", [](StillMenuTest& t) { t.shown->SetVisible(false); }, true, true},
    {"a hidden buffer shown", [](StillMenuTest& t) { t.hidden->SetVisible(true); }, true, true},
    {"a buffer brought to the front", [](StillMenuTest& t) { t.shown->BringToFront(true); }, true, true},
    {"a material's colour", [](StillMenuTest& t) { t.shown->material->color.green = 7; }, true, true},
    {"a new buffer", [](StillMenuTest& t) { t.added.push_back(PixelBuffer(32, 32, 32, 500, 400)); }, true, true},
    {"a buffer gone", [](StillMenuTest& t) { t.hidden.reset(); }, true, true},
    {"a draw override, which may draw anything", [](StillMenuTest& t) { t.shown->drawOverride = &FacetBuffer::Draw; },
     true, false},
    {"a frame-rate counter that measures each frame",
     [](StillMenuTest& t) {
       t.added.emplace_back(CreateFrameRateBuffer());
       static_cast<FrameRateBuffer&>(*t.added.back()).setting = 1;
     },
     true, false},
    {"a frame-rate counter that is off",
     [](StillMenuTest& t) {
       t.added.emplace_back(CreateFrameRateBuffer());
       static_cast<FrameRateBuffer&>(*t.added.back()).setting = 0;
     },
     true, true},
    {"a shown buffer's presented pixels uploaded by another draw",
     [](StillMenuTest& t) {
       t.shown->Present(TBRect{100, 40, 2, 2});
       t.DrawUnshown(*t.shown);
     },
     true, true},
    {"a hidden buffer's presented pixels uploaded by another draw",
     [](StillMenuTest& t) {
       t.hidden->Present(TBRect{0, 0, 8, 8});
       // Visible is set directly only around the draw, so the buffer is hidden again before the
       // loop's next pass, which is expected to draw nothing.
       t.hidden->visible = true;
       t.DrawUnshown(*t.hidden);
       t.hidden->visible = false;
     },
     false, true},
    {"a flush requested", [](StillMenuTest&) { SceneFlushRequest = true; }, true, true},
    {"another scene's frame shown",
     [](StillMenuTest&) {
       // A frame shown by another scene counts as a change, so the menu's next pass draws once and
       // then settles.
       SmallScene other;
       other.Render();
     },
     true, true},
};

INSTANTIATE_TEST_SUITE_P(Changes, StillMenuChange, ::testing::ValuesIn(kStillCases),
                         [](const ::testing::TestParamInfo<StillCase>& info) {
                           std::string name;
                           // googletest accepts only letters, digits and underscores in parameter
                           // names, so every other character is dropped: "a shown buffer moved"
                           // becomes "ashownbuffermoved". Case names must stay distinct after
                           // this.
                           for (const char* c = info.param.name; *c != 0; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
