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

class ButtonPictureTest : public InterfaceTest {};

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

  const std::vector<uint8_t> drawn = Rgba(*canvas);
  ASSERT_TRUE(PictureWritePng(PicturePath("tidewake_buttons.png"), 100, 18, drawn));
  const std::string here = __FILE__;
  const std::string golden = here.substr(0, here.rfind('/')) + "/golden/buttons.png";
  if (std::getenv("TIDEWAKE_UPDATE_GOLDEN") != nullptr) {
    ASSERT_TRUE(PictureWritePng(golden, 100, 18, drawn));
  }
  int w = 0, h = 0;
  std::vector<uint8_t> expected;
  ASSERT_TRUE(PictureReadPng(golden, w, h, expected)) << golden;
  ASSERT_EQ(w, 100);
  ASSERT_EQ(h, 18);
  EXPECT_TRUE(expected == drawn) << "see " << PicturePath("tidewake_buttons.png");
  layout.Clear();
}

}  // namespace
