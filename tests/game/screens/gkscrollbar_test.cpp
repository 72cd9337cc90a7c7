#include "game/screens/gkscrollbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidget_fixture.h"
#include "game/screens/gamewidgets.h"
#include "platform/clock.h"

namespace {

class GameScrollBarTest : public GameWidgetTest {
 protected:
  void TearDown() override {
    layout.Clear();
    GameWidgetTest::TearDown();
  }
  // A bar of the layout at (x, y), `height` high, drawing into the screen.
  GKScrollBar* Make(int x, int y, int height, const std::string& more = "") {
    BuildGame("widget 69 id=1 x=" + std::to_string(x) + " y=" + std::to_string(y) + " height=" + std::to_string(height) +
                  " " + more + "\n",
              "bar.tbi");
    EXPECT_NE(LoadGame(layout, "bar.tbi"), 0u);
    layout.SetBuffer(screen);
    return FindGKScrollBar(1);
  }
  void Hold(int x, int y, bool press) {
    widgets.PressAt(x, y, screen);
    if (!press) input.buttons[0] = TBBUTTON_DOWN | TBBUTTON_HELD;
    widgets.Frame();
  }
  static std::vector<int> Rect(const TBRect& r) { return {r.x, r.y, r.w, r.h}; }
  FishingInterface layout;
};

TEST_F(GameScrollBarTest, ABarMadeWithoutARecordIs150HighAsWideAsImageFourAndRunsTo1000) {
  WriteScrollBarArt();
  GKScrollBar bar(&layout, GKTYPE_SCROLL_BAR, nullptr);
  EXPECT_EQ(bar.height, 150);
  EXPECT_EQ(bar.width, ScrollBarImage(4).first);
  EXPECT_EQ(bar.minimum, 0);
  EXPECT_EQ(bar.maximum, 1000);
  // The parts from the images: arrows 11 and 12 high, the track 17 wide between them, the thumb 13
  // wide and two taller than its image, centred in the track one pixel right.
  EXPECT_EQ(Rect(bar.partRects[TBBAR_DECREASE]), (std::vector<int>{0, 0, 23, 11}));
  EXPECT_EQ(Rect(bar.partRects[TBBAR_INCREASE]), (std::vector<int>{0, 138, 23, 12}));
  EXPECT_EQ(Rect(bar.partRects[TBBAR_TRACK]), (std::vector<int>{6, 11, 17, 127}));
  EXPECT_EQ(Rect(bar.partRects[TBBAR_THUMB]), (std::vector<int>{9, 10, 13, 11}));
  EXPECT_EQ(bar.GetFreeLength(), 127 - 11 - 2);
  for (int32_t part : {TBBAR_DECREASE, TBBAR_INCREASE, TBBAR_THUMB, TBBAR_TRACK})
    EXPECT_NE(bar.parts[part].frameCount, 0u) << "part " << part;
  EXPECT_EQ(bar.GetPartSequence(TBBAR_DECREASE), 1);
  EXPECT_EQ(bar.GetPartSequence(TBBAR_TRACK), 2);
  EXPECT_EQ(bar.GetPartSequence(TBBAR_INCREASE), 5);
  EXPECT_EQ(bar.GetPartSequence(TBBAR_THUMB), 6);
}

TEST_F(GameScrollBarTest, ResizingKeepsTheWidthAt23AndTheHeightAtLeast50) {
  WriteScrollBarArt();
  struct Case {
    int dw, dh;
    int width, height;
  };
  const Case cases[] = {{40, -200, 23, 50}, {-5, 30, 23, 180}, {0, -100, 23, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dw) + ", " + std::to_string(c.dh));
    GKScrollBar bar(&layout, GKTYPE_SCROLL_BAR, nullptr);
    bar.Resize(c.dw, c.dh);
    EXPECT_EQ(bar.width, c.width);
    EXPECT_EQ(bar.height, c.height);
    EXPECT_EQ(bar.partRects[TBBAR_INCREASE].y, c.height - 12);
  }
}

TEST_F(GameScrollBarTest, MovingTheBarMovesItsFourParts) {
  WriteScrollBarArt();
  GKScrollBar bar(&layout, GKTYPE_SCROLL_BAR, nullptr);
  TBRect before[4];
  for (int i = 0; i < 4; ++i) before[i] = bar.partRects[i];
  bar.Move(10, 5, false);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Rect(bar.partRects[i]), (std::vector<int>{before[i].x + 10, before[i].y + 5, before[i].w, before[i].h}));
  }
  EXPECT_EQ(bar.x, 10);
  EXPECT_EQ(bar.y, 5);
}

TEST_F(GameScrollBarTest, TheTrackRepeatsItsMiddlePieceBetweenItsTopAndBottomPieces) {
  WriteScrollBarArt();
  GKScrollBar* bar = Make(20, 30, 150);
  ASSERT_NE(bar, nullptr);
  bar->Draw();
  const TBRect& track = bar->partRects[TBBAR_TRACK];
  ASSERT_EQ(Rect(track), (std::vector<int>{26, 41, 17, 127}));
  // Down the track's left column, clear of the thumb: top 6 rows, middle pieces, bottom 5 rows.
  for (int row = 0; row < track.h; ++row) {
    const uint32_t image = row < 6 ? 1 : row >= track.h - 5 ? 3 : 2;
    ASSERT_TRUE(SameColour(Pixel(*screen, track.x, track.y + row), FrameColour(kSeedScrollBar, image)))
        << "row " << row << " should show image " << image;
  }
  // The arrows at the ends and the thumb at the track's top, drawn two pixels below its rectangle.
  EXPECT_TRUE(SameColour(Pixel(*screen, 20, 30), FrameColour(kSeedScrollBar, 0)));
  EXPECT_TRUE(SameColour(Pixel(*screen, 20, 30 + 138), FrameColour(kSeedScrollBar, 4)));
  EXPECT_TRUE(SameColour(Pixel(*screen, 29, 40 + 2), FrameColour(kSeedScrollBar, 12)));
  // At the end of its range the thumb stands at the track's bottom.
  screen->Clear(0);
  bar->SetValue(1000.0f);
  bar->Draw();
  EXPECT_TRUE(SameColour(Pixel(*screen, 29, 40 + 2 + bar->GetFreeLength()), FrameColour(kSeedScrollBar, 12)));
}

TEST_F(GameScrollBarTest, AHeldArrowStepsAtThePressThenAfter500MillisecondsThenAtItsRate) {
  WriteScrollBarArt();
  GKScrollBar* bar = Make(0, 0, 150, "repeat=10 step=2");
  ASSERT_NE(bar, nullptr);
  Hold(5, 145, true);  // the increase arrow
  EXPECT_EQ(bar->value, 2.0f);
  std::vector<int> steps;
  float last = bar->value;
  for (int ms = 10; ms <= 900; ms += 10) {
    PlatformAdvanceTestClock(10);
    Hold(5, 145, false);
    if (bar->value != last) steps.push_back(ms);
    last = bar->value;
  }
  // The press animation takes one more frame (10 ms), then 500 ms, then every 1000 / 10 ms.
  EXPECT_EQ(steps, (std::vector<int>{510, 610, 710, 810}));
  input.buttons[0] = 0;
  widgets.Frame();
  EXPECT_EQ(bar->pressedPart, -1);
}

TEST_F(GameScrollBarTest, DraggingTheThumbUsesTheFreeLength) {
  WriteScrollBarArt();
  GKScrollBar* bar = Make(0, 0, 150);
  ASSERT_NE(bar, nullptr);
  const int free = bar->GetFreeLength();
  Hold(15, 14, true);  // on the thumb
  ASSERT_EQ(bar->pressedPart, TBBAR_THUMB);
  Hold(15, 14 + free / 2, false);
  EXPECT_NEAR(bar->value, 500.0f, 1000.0f / free);
  Hold(15, 14 + free + 10, false);  // past the track, inside the bar
  EXPECT_EQ(bar->value, 1000.0f);
}

TEST_F(GameScrollBarTest, AnImageTableTooShortLaysNothingOutAndDrawsNothing) {
  WriteScrollBarArt(12);
  GKScrollBar* bar = Make(20, 30, 150);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->HasArt());
  EXPECT_EQ(bar->width, 0);
  bar->Draw();
  for (int y = 0; y < screen->image.height; ++y)
    for (int x = 0; x < screen->image.width; ++x) ASSERT_EQ(Pixel(*screen, x, y).a, 0) << x << "," << y;
}

}  // namespace
