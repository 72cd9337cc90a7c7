/*
 * Checks how a user button draws its bordered box. Draw writes a one-widget game file with a
 * stored border style and flags, loads it into a fresh layout, clears the screen and draws button
 * 1. The tests then compare nine sample pixels against frames of the seeded border table that
 * WriteBorders writes. WriteBorders must run before Draw for anything to show; without it the load
 * reports a missing table. Each style owns nine consecutive frames, and a stored style past the
 * table falls back to style 0.
 */
#include "game/screens/gkuserbutton.h"

#include <gtest/gtest.h>

#include <string>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidget_fixture.h"
#include "toolbox/report_fixture.h"

namespace {

class UserButtonTest : public GameWidgetTest {
 protected:
  void TearDown() override {
    layout.Clear();
    GameWidgetTest::TearDown();
  }
  // A 20 x 20 user button at (10, 10) with the stored border style, drawn on a clear screen.
  GKUserButton* Draw(uint32_t stored, uint32_t flags = 0) {
    // Clearing first lets one test draw several buttons in turn, as the style loop does, without
    // the last load's widgets staying behind.
    layout.Clear();
    BuildGame("widget 65 id=1 x=10 y=10 width=20 height=20 border=" + std::to_string(stored) +
                  " flags=" + std::to_string(flags) + "\n",
              "user.tbi");
    EXPECT_NE(LoadGame(layout, "user.tbi"), 0u);
    layout.SetBuffer(screen);
    screen->Clear(0);
    flagsBefore = screen->flags;
    auto* button = dynamic_cast<GKUserButton*>(TBFindButton(1));
    if (button != nullptr) button->Draw();
    return button;
  }
  FishingInterface layout;
  uint32_t flagsBefore = 0;
};

// Where each of a box's nine pieces shows in a 20 x 20 box at (10, 10) of 4 x 4 pieces.
struct Piece {
  uint32_t frame;
  int x, y;
};
// Pieces run row by row, frames 0 to 8. The box spans 10..29, so 29 is the last pixel of each
// right or bottom 4-pixel piece, and 18 falls in the middle piece between the corners.
const Piece kPieces[] = {{0, 10, 10}, {1, 18, 10}, {2, 29, 10}, {3, 10, 18}, {4, 18, 18},
                         {5, 29, 18}, {6, 10, 29}, {7, 18, 29}, {8, 29, 29}};

TEST_F(UserButtonTest, EachBorderStyleDrawsItsNineFramesAndAStyleOutsideTheTableDrawsStyleZero) {
  WriteBorders();
  struct Case {
    uint32_t stored;
    uint32_t style;
    uint32_t first;
  };
  // Style s starts at frame 9 * s, so stored 3 draws frames 27..35. Stored 7 and 9 are outside the
  // table, so border is rewritten to 0 and frames 0..8 draw.
  const Case cases[] = {{0, 0, 0}, {3, 3, 27}, {6, 6, 54}, {7, 0, 0}, {9, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("stored style " + std::to_string(c.stored));
    GKUserButton* button = Draw(c.stored);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->border, c.style);
    for (const Piece& p : kPieces) {
      const TBColor want = FrameColour(kSeedBorders, c.first + p.frame);
      EXPECT_TRUE(SameColour(Pixel(*screen, p.x, p.y), want)) << "frame " << c.first + p.frame << " at " << p.x << "," << p.y;
    }
    EXPECT_EQ(Pixel(*screen, 9, 9).a, 0) << "outside the box";
    EXPECT_EQ(screen->flags, flagsBefore) << "the buffer's flags are given back";
  }
}

TEST_F(UserButtonTest, AHiddenUserButtonDrawsNothing) {
  WriteBorders();
  ASSERT_NE(Draw(2, TBHS_HIDDEN), nullptr);
  for (const Piece& p : kPieces) EXPECT_EQ(Pixel(*screen, p.x, p.y).a, 0);
}

TEST_F(UserButtonTest, ABorderTableTooShortForTheStyleDrawsNothingOfIt) {
  // 26 frames: styles 0 and 1 are there, style 2 lacks its last frame.
  WriteBorders(26);
  ASSERT_NE(Draw(1), nullptr);
  EXPECT_TRUE(SameColour(Pixel(*screen, 10, 10), FrameColour(kSeedBorders, 9)));
  // Style 2 needs frames 18..26 but only 0..25 exist, so none of its pieces draw, not even the
  // eight that are present.
  ASSERT_NE(Draw(2), nullptr);
  for (const Piece& p : kPieces) EXPECT_EQ(Pixel(*screen, p.x, p.y).a, 0);
}

TEST_F(UserButtonTest, AMissingBorderTableIsReportedAndDrawsNothing) {
  ReportCapture reports;
  ASSERT_NE(Draw(0), nullptr);
  ASSERT_FALSE(reports.asserts.empty());
  EXPECT_EQ(reports.asserts[0], "Unable to load user button bitmaps!");
  for (const Piece& p : kPieces) EXPECT_EQ(Pixel(*screen, p.x, p.y).a, 0);
}

TEST_F(UserButtonTest, TheBorderStylesHaveTheirNames) {
  EXPECT_STREQ(GKUserBorderName(0), "Border #1");
  EXPECT_STREQ(GKUserBorderName(6), "Border #7");
  EXPECT_EQ(GKUserBorderName(7), nullptr);
}

}  // namespace
