// Input from SDL's own event queue to the input blocks, through the platform layer: the pump
// takes the events off the queue, the window procedure hands them to the drivers, and the
// frame's update makes them the current block.
#include <gtest/gtest.h>

#include "input_fixture.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbsystem.h"

namespace {

class EndToEnd : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    throughSDLQueue = true;
  }
  // A frame as the game runs it.
  void GameFrame() {
    PlatformAdvanceTestClock(16);
    TBSystem::PumpMessages(0, false);
    TBEvents.Update();
  }
};

}  // namespace

TEST_F(EndToEnd, MovesClicksAndKeysFromSDLReachTheInputBlocks) {
  TBBuffer back(640, 480, 8888, false);
  back.SetWindow(main);
  back.presentX = 10;
  back.presentY = 20;

  Move(200, 150);
  Button(SDL_BUTTON_LEFT, true, 210, 160);
  Key(SDL_SCANCODE_LSHIFT, true);
  Key(SDL_SCANCODE_A, true);
  Text("A");
  GameFrame();
  const TBEventBlock& c = TBEvents.current;
  EXPECT_EQ(c.buttons[TBBUTTON_LEFT], TBBUTTON_DOWN | TBBUTTON_PRESSED);
  EXPECT_EQ(c.clickX, 220);
  EXPECT_EQ(c.clickY, 180);
  EXPECT_EQ(c.clickBuffer, &back);
  EXPECT_EQ(c.pointerX, 220);
  EXPECT_EQ(c.pointerBuffer, &back);
  EXPECT_NE(c.clickNow, 0u);
  // Two keys in one frame: the shift key's event first, the letter's in the next frame.
  EXPECT_EQ(c.keyCode, TBKEY_SHIFT);
  EXPECT_EQ(TBEvents.buttonLatch, TBLATCH_CLICK);

  // The next frame: the button is held, the letter comes with the shift held.
  GameFrame();
  EXPECT_EQ(c.buttons[TBBUTTON_LEFT], TBBUTTON_DOWN | TBBUTTON_HELD);
  EXPECT_EQ(c.modifiers, TBMOD_SHIFT);
  EXPECT_EQ(c.keyCode, 65);
  EXPECT_EQ(c.character, 'A');
  EXPECT_EQ(c.clickNow, 0u);

  // Then the key events are gone.
  GameFrame();
  EXPECT_EQ(c.keyCode, 0);

  Button(SDL_BUTTON_LEFT, false, 210, 160);
  Key(SDL_SCANCODE_A, false);
  Key(SDL_SCANCODE_LSHIFT, false);
  GameFrame();
  EXPECT_EQ(c.buttons[TBBUTTON_LEFT], 0u);
  EXPECT_EQ(c.modifiers, 0u);
}
