/*
 * Tests the game-layout writer from text to running widgets. A description goes through
 * GameLayoutParse and GameLayoutWrite, is loaded into a FishingInterface, and its widgets are then
 * found by id and their fields read. Descriptions the writer must refuse are checked both for the
 * stage that refuses them and for the message. The fixture clears the loaded layout in TearDown,
 * so no test leaves widgets behind for the next.
 */
#include "tools/gamedata/gamelayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidget_fixture.h"
#include "game/screens/gkeditbutton.h"
#include "game/screens/gkpushbutton.h"
#include "game/screens/gkscrollbar.h"
#include "game/screens/gkselectorbutton.h"
#include "tools/layoutbuild/layoutbuild.h"

namespace {

class GameLayoutTest : public GameWidgetTest {
 protected:
  // The layout is cleared first, so its widgets are gone before the base teardown resets the
  // hotspot list and releases the widget art.
  void TearDown() override {
    layout.Clear();
    GameWidgetTest::TearDown();
  }
  FishingInterface layout;
};

TEST_F(GameLayoutTest, TheNamedFormWritesTheSameBytesAsEveryFieldInOrder) {
  struct Case {
    const char* what;
    std::string named, positional;
  };
  // The x=4 y=6 width=80 height=16 nav=2 of the named forms appear here as 4 6 80 16 2, followed
  // by fields left at zero.
  const std::string button = " 0 0 4 6 80 16 2 0 0 0 0 0 0 0 0";
  const std::string colours = " 1 0 0 0 255 1 9 9 9 255 0 0 0 0 255 0 0 0 255 255 0 0 0 0 255 0 0 0 0 0";
  // Each pair must write identical bytes, so every positional line spells out each field,
  // including the defaults that its named form leaves unsaid.
  const Case cases[] = {
      {"an edit field",
       "widget 11 id=3 x=4 y=6 width=80 height=16 nav=2 maxlength=9 margins=1,2 ink=1 back=1,9,9,9\n",
       "widget 11 3" + button + " 1000 0 0 9 1 2 0 0 42" + colours + " \"\" \"\"\n"},
      {"a push button of the Toolbox", "widget 12 id=3 x=4 y=6 width=80 height=16 nav=2\n",
       "widget 12 3" + button + " 1000 0x48\n"},
      {"a game edit button",
       "widget 68 id=3 x=4 y=6 width=80 height=16 nav=2 look=1 text=\"Jo\" font=\"\"\n",
       "widget 68 3" + button + " 1000 0 0 -1 30 30 10 7 42 1 255 255 255 255 0 255 255 255 255"
                                " 1 255 255 255 255 1 0 128 0 255 1 255 255 255 255 0 0 0 0 0 \"Jo\" \"\" 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failure to parse or write is reported by BuildGame's own assertions.
    BuildGame(c.named, "named.tbi");
    BuildGame(c.positional, "positional.tbi");
    EXPECT_EQ(FileBytes("named.tbi"), FileBytes("positional.tbi"));
  }
}

TEST_F(GameLayoutTest, TheGameWidgetsTakeTheirLooksWhereTheDescriptionSaysNothing) {
  WriteAllArt();
  WriteText("L.txt", "one\ntwo\n");
  // Only type and id are given (plus the selector's list), so every size, look and colour checked
  // below comes from the game widgets' defaults.
  BuildGame("widget 66 id=1\nwidget 67 id=2 list=\"L.txt\"\nwidget 68 id=3\nwidget 69 id=4\n", "plain.tbi");
  ASSERT_NE(LoadGame(layout, "plain.tbi"), 0u);
  auto* push = dynamic_cast<GKPushButton*>(TBFindButton(1));
  auto* selector = GetSelectorButton(2);
  auto* edit = dynamic_cast<GKEditButton*>(TBFindButton(3));
  GKScrollBar* bar = FindGKScrollBar(4);
  ASSERT_NE(push, nullptr);
  ASSERT_NE(selector, nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(bar, nullptr);
  // The sizes are compared as vectors so that a mismatch prints width and height together.
  EXPECT_EQ((std::vector<int>{push->width, push->height}), (std::vector<int>{86, 33}));
  EXPECT_EQ(push->pushStyle, 0x48u);
  EXPECT_EQ(push->captionId, 1);
  EXPECT_EQ(push->colours[TBEDIT_INK].r, 225);
  EXPECT_NE(push->font.flags & TBWidgetFont::HOLDS_FONT, 0u);
  EXPECT_EQ((std::vector<int>{selector->width, selector->height}), (std::vector<int>{110, 33}));
  EXPECT_EQ(selector->look, 1u);
  EXPECT_EQ(selector->section, -1);
  EXPECT_EQ(selector->separator, '#');
  // L.txt has two lines, so the selector holds two entries.
  EXPECT_EQ(selector->count, 2);
  EXPECT_NE(selector->font.flags & TBWidgetFont::HOLDS_FONT, 0u);
  EXPECT_EQ((std::vector<int>{edit->width, edit->height}), (std::vector<int>{110, 33}));
  EXPECT_EQ(edit->margins[0], 30);
  EXPECT_EQ(edit->colours[TBEDIT_MARK].g, 128);
  EXPECT_EQ((std::vector<int>{bar->width, bar->height}), (std::vector<int>{23, 150}));
}

TEST_F(GameLayoutTest, CaptionsTakeTheNextFreeIdOrTheirOwnAndMayShareTheTextTable) {
  // Text 7 is declared first. A captionid is kept as given, while a caption without an id takes
  // the next free one.
  BuildGame("text 7 \"Seven\"\n"
            "widget 66 id=1 caption=\"First\"\n"
            "widget 66 id=2 captionid=7\n"
            "widget 66 id=3 captionid=12 caption=\"Twelve\"\n"
            "widget 66 id=4 caption=\"Fourth\"\n",
            "captions.tbi");
  ASSERT_NE(LoadGame(layout, "captions.tbi"), 0u);
  struct Want {
    uint32_t id;
    int16_t caption;
    const char* text;
  };
  // Button 1 gets 8, the id after the declared 7, and not one of the unused ids 1 to 6. Button 4
  // gets 13, the id after the 12 that button 3 claims.
  const Want wants[] = {{1, 8, "First"}, {2, 7, "Seven"}, {3, 12, "Twelve"}, {4, 13, "Fourth"}};
  for (const Want& w : wants) {
    auto* b = dynamic_cast<GKPushButton*>(TBFindButton(w.id));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->captionId, w.caption) << w.id;
    EXPECT_EQ(b->text, w.text) << w.id;
  }
}

TEST_F(GameLayoutTest, TheWriterRefusesWhatAGameLayoutCannotHold) {
  struct Case {
    const char* text;
    const char* why;
    bool parses;
  };
  // Cases marked false must fail in GameLayoutParse. The two marked true parse, and are refused
  // only by GameLayoutWrite.
  const Case cases[] = {
      {"widget 66 id=1 colour=3\n", "widget type 66 has no field \"colour\"", false},
      {"widget 66 id=1 x=3 x=4\n", "\"x\" is named twice", false},
      {"widget 11 id=1 margins=1,2,3,4,5\n", "\"margins\" takes at most 4 numbers", false},
      {"widget 66 id=1 caption=3\n", "\"caption\" is a quoted text", false},
      {"widget 66 id=1 push=\"x\"\n", "\"push\" takes numbers", false},
      {"widget 65 id=1 border=70000\n", "\"border\" is out of range", false},
      {"widget 8 id=1 columns=2,30,0\n", "takes a count, then a width and flags per column", false},
      {"widget 66 id=1 x=\n", "has no value", false},
      {"widget 66 id=1 look\n", "is no NAME=VALUE", false},
      {"text 0 \"zero\"\n", "a text id runs from 1 to 65535", false},
      {"text 65536 \"big\"\n", "a text id runs from 1 to 65535", false},
      {"text 5 unquoted\n", "text takes an id and a quoted text", false},
      {"textfile a b\n", "textfile takes one name", false},
      {"\n\nwidget 70 id=1\n", "line 3: unknown widget type 70", false},
      {"text 7 \"Seven\"\nwidget 66 id=1 captionid=7 caption=\"Eight\"\n", "caption id 7 holds another text", true},
      {"widget 66 id=0\n", "id 0 is reserved", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GameLayout parsed;
    std::string error;
    const bool parses = GameLayoutParse(c.text, parsed, error);
    // Whichever stage refuses the case, error has to hold the expected text.
    EXPECT_EQ(parses, c.parses) << error;
    if (parses) {
      EXPECT_FALSE(GameLayoutWrite(parsed, "refused.tbi", error));
    }
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    // A refused description leaves no hotspot behind and no group counted.
    EXPECT_EQ(TBFirstHotspot(), nullptr);
    EXPECT_EQ(TBInterfaceGroupCounter, 0u);
  }
}

TEST_F(GameLayoutTest, ACommentMayFollowATextThatHoldsAHash) {
  // The hash inside the quotes belongs to the caption; the one after the closing quote starts the
  // comment.
  BuildGame("widget 66 id=1 caption=\"No. #1\"  # the first button\n", "hash.tbi");
  ASSERT_NE(LoadGame(layout, "hash.tbi"), 0u);
  EXPECT_EQ(dynamic_cast<GKPushButton*>(TBFindButton(1))->text, "No. #1");
}

}  // namespace
