/*
 * Tests the edit button widget by building a one-widget layout from a text description, loading it
 * into the fixture's FishingInterface, and then checking the pixels it draws or the fields it
 * sets. Draw clears the layout before each build, so a loop of cases can reuse id 1, and TearDown
 * clears it again before the base fixture tears down. The strip-table test removes and rewrites
 * the art files in every case, so it releases the loaded art first.
 */
#include "game/screens/gkeditbutton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidget_fixture.h"
#include "game/screens/gamewidgets.h"
#include "toolbox/report_fixture.h"

namespace {

class GameEditButtonTest : public GameWidgetTest {
 protected:
  void TearDown() override {
    layout.Clear();
    GameWidgetTest::TearDown();
  }
  // A 110-wide edit button at (10, 10) of the look, with no text, drawn on a clear screen.
  GKEditButton* Draw(const std::string& more) {
    // Clearing here lets one test call Draw once per case without the previous case's widget still
    // sitting under id 1.
    layout.Clear();
    BuildGame("widget 68 id=1 x=10 y=10 font=\"\" " + more + "\n", "edit.tbi");
    EXPECT_NE(LoadGame(layout, "edit.tbi"), 0u);
    layout.SetBuffer(screen);
    // Clearing to 0 leaves every pixel transparent, which the alpha-zero checks past the strip
    // depend on.
    screen->Clear(0);
    auto* edit = dynamic_cast<GKEditButton*>(TBFindButton(1));
    // A failed cast gives null, and null is returned without drawing so the caller's ASSERT_NE
    // reports it.
    if (edit != nullptr) edit->Draw();
    return edit;
  }
  FishingInterface layout;
};

TEST_F(GameEditButtonTest, AnEditButtonDrawsItsStripOfItsLookAcrossItsWidth) {
  WriteEditStrips();
  struct Case {
    const char* look;
    uint32_t seed;
  };
  // look=7 matches no strip table, and the case expects kSeedEdit1's colours, so the button falls
  // back to look 0.
  const Case cases[] = {{"look=0", kSeedEdit1}, {"look=1", kSeedEdit2}, {"look=7", kSeedEdit1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    GKEditButton* edit = Draw(c.look);
    ASSERT_NE(edit, nullptr);
    // Left end 8 wide, middle pieces 6 wide up to the right end at 10 + 110 - 8, cut there.
    for (int x = 10; x < 120; ++x) {
      // The middle runs from 18 to 111, which is 94 pixels: fifteen whole 6-wide pieces plus 4
      // pixels of a sixteenth, cut where the right end begins at 112.
      const uint32_t piece = x < 18 ? 0 : x < 112 ? 1 : 2;
      ASSERT_TRUE(SameColour(Pixel(*screen, x, 20), FrameColour(c.seed, piece))) << "x " << x;
    }
    // x=120 is one past the button's right edge (10 + 110), so nothing may be drawn there.
    EXPECT_EQ(Pixel(*screen, 120, 20).a, 0);
  }
}

TEST_F(GameEditButtonTest, AStripTableWithoutItsThreeImagesIsReportedAndDrawsNoStrip) {
  struct Case {
    uint32_t frames;
    const char* report;
  };
  const Case cases[] = {
      {2, "Not enough images in edit button bitmaps (GKEditButton1.tbb)!"},
      {0, "edit button bitmaps (GKEditButton1.tbb)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    // Art kept from an earlier case must be released before its files are removed and rewritten
    // with fewer frames.
    ReleaseGameWidgetArt();
    std::remove(Posix("GKEditButton1.tbb").c_str());
    std::remove(Posix("GKEditButton2.tbb").c_str());
    // A table of no frames may not be writable at all: then it is missing.
    const bool written = WriteWidgetArtTable("GKEditButton1.tbb", WidgetArtSizes(c.frames, {8, 33}), kSeedEdit1) &&
                         WriteWidgetArtTable("GKEditButton2.tbb", WidgetArtSizes(c.frames, {8, 33}), kSeedEdit2);
    // Two frames must be writable; for zero frames a failed write is accepted.
    EXPECT_TRUE(written || c.frames == 0);
    ReportCapture reports;
    // The button is still made and drawn despite the short table, and only the report and the
    // blank row show the failure.
    ASSERT_NE(Draw("look=0 flags=0"), nullptr);
    ASSERT_FALSE(reports.asserts.empty());
    // Only part of the report is matched, so a zero-frame or missing table passes as long as its
    // report names the file.
    EXPECT_NE(reports.asserts[0].find(c.report), std::string::npos) << reports.asserts[0];
    for (int x = 10; x < 120; ++x) ASSERT_EQ(Pixel(*screen, x, 20).a, 0) << "x " << x;
  }
}

TEST_F(GameEditButtonTest, ADisabledEditButtonIsShaded) {
  WriteEditStrips();
  ASSERT_NE(Draw("flags=8"), nullptr);
  const TBColor black{0, 0, 0, 255};
  // The two neighbouring pixels differ in whether they are black, which is the alternating shade
  // of a disabled button.
  EXPECT_NE(SameColour(Pixel(*screen, 30, 20), black), SameColour(Pixel(*screen, 31, 20), black));
  // Whichever pixel is not blacked out still shows the middle piece of look 0.
  EXPECT_TRUE(SameColour(Pixel(*screen, 30, 20), FrameColour(kSeedEdit1, 1)) ||
              SameColour(Pixel(*screen, 31, 20), FrameColour(kSeedEdit1, 1)));
}

TEST_F(GameEditButtonTest, AnEditButtonMadeWithoutARecordTakesLookZero) {
  WriteFonts();
  // A null record gives the defaults, and WriteFonts provides the font file the default font
  // refers to.
  GKEditButton edit(&layout, GKTYPE_EDIT, nullptr);
  EXPECT_EQ(edit.look, 0u);
  EXPECT_EQ((std::vector<int>{edit.width, edit.height}), (std::vector<int>{110, 33}));
  EXPECT_EQ((std::vector<int>{edit.margins[0], edit.margins[1], edit.margins[2], edit.margins[3]}),
            (std::vector<int>{30, 30, 10, 7}));
  struct Entry {
    int32_t entry;
    std::vector<int> colour;
  };
  const Entry entries[] = {
      {TBEDIT_INK, {1, 255, 255, 255, 255}},  {TBEDIT_CARET, {1, 255, 255, 255, 255}},
      {TBEDIT_MARK, {1, 0, 128, 0, 255}},     {TBEDIT_MARK_INK, {1, 255, 255, 255, 255}},
  };
  for (const Entry& e : entries) {
    const TBIColour& c = edit.colours[e.entry];
    EXPECT_EQ((std::vector<int>{c.set, c.r, c.g, c.b, c.a}), e.colour) << "entry " << e.entry;
  }
  EXPECT_EQ(edit.colours[TBEDIT_BACK].set, 0) << "the strip shows";
  EXPECT_STREQ(edit.font.name, "Arial22.tbf");
  EXPECT_NE(edit.font.flags & TBWidgetFont::HOLDS_FONT, 0u);
}

}  // namespace
