// Buttons drawn from a generated ".tba" into an 8888 buffer at rest, hovered, pressed and
// disabled, compared with a golden picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/tbipushbutton.h"

namespace {

class ButtonPictureTest : public InterfaceTest {};

TEST_F(ButtonPictureTest, RestHoverPressAndDisabledMatchTheGoldenPicture) {
  // Tag 1: the three looks of a press (frames 0-2); tag 2: the hover look (frame 3).
  WriteButtonAnim("buttons.tba", 4, {{0, 1}, {3, 2}});
  Build("bitmaps buttons.tba\n"
        "widget 0 1 0 0 2 3 22 12 0 1 0 0 0 0 0 0 0\n"
        "widget 0 2 0 0 27 3 22 12 0 1 0 0 0 0 0 0 0\n"
        "widget 0 3 0 0 52 3 22 12 0 1 0 0 0 0 0 0 0\n"
        "widget 0 4 0x8 0 77 3 22 12 0 1 0 0 0 0 0 0 0\n",
        "buttons.tbi");
  TBBuffer* canvas = MakeBuffer(100, 18);
  TBBuffer::MakeCurrent(canvas);
  TBInterface layout;
  ASSERT_EQ(LoadFile(layout, "buttons.tbi"), 100u);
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
  std::string text = "bitmaps push.tba\n";
  for (int i = 0; i < 6; ++i)
    text += "widget 12 " + std::to_string(i + 1) + " 0 0 " + std::to_string(2 + 25 * (i % 3)) + " " +
            std::to_string(3 + 15 * (i / 3)) + " 22 12 0 2 0 0 " + std::to_string(i % 3) + " 0 0 0 0 1000 0x0C\n";
  Build(text, "push.tbi");
  TBBuffer* canvas = MakeBuffer(78, 32);
  TBBuffer::MakeCurrent(canvas);
  TBInterface layout;
  ASSERT_EQ(LoadFile(layout, "push.tbi"), 100u);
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
