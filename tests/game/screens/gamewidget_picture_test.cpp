#include <gtest/gtest.h>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidget_fixture.h"
#include "game/screens/gkpushbutton.h"
#include "game/screens/gkselectorbutton.h"
#include "toolbox/interface/tbhotspot.h"

namespace {

class GameWidgetPictureTest : public GameWidgetTest {
 protected:
  void TearDown() override {
    layout.Clear();
    GameWidgetTest::TearDown();
  }
  FishingInterface layout;
};

// A screen of the game's widgets on the test art: a framed box, push buttons in their three looks
// and disabled, edit buttons of both looks, selectors of both looks (one active), a scroll bar
// and a text box.
TEST_F(GameWidgetPictureTest, TheGameWidgetsMatchTheGoldenPicture) {
  WriteAllArt();
  WriteText("Lakes.txt", "Lake Tamsin\nBrackwen Reservoir\n");
  BuildGame("widget 65 id=1 x=4 y=4 width=60 height=36 border=2\n"
            "widget 66 id=2 x=70 y=4 caption=\"Cast\"\n"
            "widget 66 id=3 x=160 y=4 caption=\"Reel\"\n"
            "widget 66 id=4 x=70 y=42 caption=\"Net\"\n"
            "widget 66 id=5 x=160 y=42 caption=\"Stop\" flags=8\n"
            "widget 68 id=6 x=4 y=84 text=\"Angler\"\n"
            "widget 68 id=7 x=120 y=84 text=\"Bass\" look=1\n"
            "widget 67 id=8 x=4 y=124 width=140 height=20 look=0 list=\"Lakes.txt\" font=\"Arial20.tbf\""
            " normal=1,255,255,255,255\n"
            "widget 67 id=9 x=150 y=124 width=140 height=20 list=\"Lakes.txt\"\n"
            "widget 69 id=10 x=292 y=4 height=200\n"
            "widget 13 id=11 x=4 y=156 width=280 height=40 text=\"Largemouth bass, 4 lb 2 oz\" font=\"Arial20.tbf\""
            " ink=1,255,255,255,255\n",
            "screen.tbi");
  ASSERT_NE(LoadGame(layout, "screen.tbi"), 0u);
  layout.SetBuffer(screen);
  dynamic_cast<GKPushButton*>(TBFindButton(3))->currentFrame = 1;
  dynamic_cast<GKPushButton*>(TBFindButton(4))->currentFrame = 2;
  GetSelectorButton(9)->selectorState = GKSEL_ACTIVE | GKSEL_RIGHT_HOT;
  SelectSelectorValue(9, 1);
  TBDrawHotspots(0, layout.group);
  ExpectGolden(*screen, "game_widgets");
}

}  // namespace
