// Buttons drawn from a generated ".tba" into an 8888 buffer at rest, hovered, pressed and
// disabled, compared with a golden picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "picture.h"
#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/tbipushbutton.h"
#include "toolbox/tbfile.h"
#include "tools/layoutbuild/layoutbuild.h"

namespace {

// Red, green, blue of the buffer (alpha made opaque: the frames' alpha is noise).
std::vector<uint8_t> Rgba(const TBBuffer& b) {
  std::vector<uint8_t> out;
  for (int y = 0; y < b.image.height; ++y)
    for (int x = 0; x < b.image.width; ++x) {
      const uint8_t* p = b.image.pixels + y * b.image.pitch + x * 4;
      out.insert(out.end(), {p[2], p[1], p[0], 255});
    }
  return out;
}

class ButtonPictureTest : public InterfaceTest {
 protected:
  // Compares the buffer with golden/<name>.png (rewritten with TIDEWAKE_UPDATE_GOLDEN set); the
  // drawn picture is left in the pictures folder to look at.
  void ExpectGolden(const TBBuffer& canvas, const std::string& name) {
    const int w = canvas.image.width, h = canvas.image.height;
    const std::vector<uint8_t> drawn = Rgba(canvas);
    ASSERT_TRUE(PictureWritePng(PicturePath("tidewake_" + name + ".png"), w, h, drawn));
    const std::string here = __FILE__;
    const std::string golden = here.substr(0, here.rfind('/')) + "/golden/" + name + ".png";
    if (std::getenv("TIDEWAKE_UPDATE_GOLDEN") != nullptr) {
      ASSERT_TRUE(PictureWritePng(golden, w, h, drawn));
    }
    int gw = 0, gh = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(PictureReadPng(golden, gw, gh, expected)) << golden;
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    EXPECT_TRUE(expected == drawn) << "see " << PicturePath("tidewake_" + name + ".png");
  }
};

TEST_F(ButtonPictureTest, RestHoverPressAndDisabledMatchTheGoldenPicture) {
  // Tag 1: the three looks of a press (frames 0-2); tag 2: the hover look (frame 3).
  WriteButtonAnim("buttons.tba", 4, {{0, 1}, {3, 2}});
  LayoutbuildLayout description;
  std::string error;
  ASSERT_TRUE(LayoutbuildParse("bitmaps buttons.tba\n"
                               "widget 0 1 0 0 2 3 22 12 0 1 0 0 0 0 0 0 0\n"
                               "widget 0 2 0 0 27 3 22 12 0 1 0 0 0 0 0 0 0\n"
                               "widget 0 3 0 0 52 3 22 12 0 1 0 0 0 0 0 0 0\n"
                               "widget 0 4 0x8 0 77 3 22 12 0 1 0 0 0 0 0 0 0\n",
                               description, error))
      << error;
  ASSERT_TRUE(LayoutbuildWrite(description, "buttons.tbi", error)) << error;
  TBBuffer* canvas = MakeBuffer(100, 18);
  TBBuffer::MakeCurrent(canvas);
  TBInterface layout;
  TBFile file;
  ASSERT_TRUE(file.Open("buttons.tbi", "rb"));
  ASSERT_EQ(layout.Load(&file, 0), 100u);
  TBSetButtonSequence(2, 2);  // hovered
  PointAt(60, 8, canvas);     // pressed
  input.buttons[0] = TBBUTTON_DOWN | TBBUTTON_PRESSED;
  Frame();
  EXPECT_EQ(TBFindButton(3)->currentFrame, 1u);
  EXPECT_EQ(TBDrawHotspots(0, 0), 4);

  ExpectGolden(*canvas, "buttons");
  layout.Clear();
}

TEST_F(ButtonPictureTest, PushButtonsInEveryStateWithHoverImagesMatchTheGoldenPicture) {
  // Three states with hover images: two frames a state (normal, hovered), tag 2.
  WriteButtonAnim("push.tba", 8, {{0, 1}, {2, 2}});
  LayoutbuildLayout description;
  std::string error;
  std::string text = "bitmaps push.tba\n";
  for (int i = 0; i < 6; ++i)
    text += "widget 12 " + std::to_string(i + 1) + " 0 0 " + std::to_string(2 + 25 * (i % 3)) + " " +
            std::to_string(3 + 15 * (i / 3)) + " 22 12 0 2 0 0 " + std::to_string(i % 3) + " 0 0 0 0 1000 0x0C\n";
  ASSERT_TRUE(LayoutbuildParse(text, description, error)) << error;
  ASSERT_TRUE(LayoutbuildWrite(description, "push.tbi", error)) << error;
  TBBuffer* canvas = MakeBuffer(78, 32);
  TBBuffer::MakeCurrent(canvas);
  TBInterface layout;
  TBFile file;
  ASSERT_TRUE(file.Open("push.tbi", "rb"));
  ASSERT_EQ(layout.Load(&file, 0), 100u);
  // Top row at rest, bottom row hovered; states 0, 1, 2 from left to right.
  const uint32_t expected[6] = {2, 6, 4, 3, 7, 5};  // state 1 takes the last pair, state 2 the one before
  for (uint32_t id = 1; id <= 6; ++id) {
    TBIPushButton* b = TBFindPushButton(id);
    ASSERT_NE(b, nullptr);
    b->hoverMode = id > 3 ? TBPUSH_HOVERING : TBPUSH_NORMAL;
    b->UpdateFrame(id > 3);
    EXPECT_EQ(b->currentFrame, expected[id - 1]) << id;
  }
  EXPECT_EQ(TBDrawHotspots(0, 0), 6);
  ExpectGolden(*canvas, "push_buttons");
  layout.Clear();
}

}  // namespace
