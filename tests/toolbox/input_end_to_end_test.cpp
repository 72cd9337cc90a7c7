// Input from SDL's own event queue to the input blocks, through the platform layer: the pump
// takes the events off the queue, the window procedure hands them to the drivers, and the
// frame's update makes them the current block.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "input_fixture.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbsystem.h"

namespace {

void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

}  // namespace

TEST_F(InputTest, MovesClicksAndKeysFromSDLReachTheInputBlocks) {
  TBBuffer back(640, 480, 8888, false);
  back.SetWindow(main);
  back.presentX = 10;
  back.presentY = 20;

  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = sdlWindowId;
  e.motion.x = 200;
  e.motion.y = 150;
  Push(e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = sdlWindowId;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  e.button.x = 210;
  e.button.y = 160;
  Push(e);
  e = SDL_Event{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = sdlWindowId;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
  e.key.keysym.sym = SDLK_LSHIFT;
  Push(e);
  e.key.keysym.scancode = SDL_SCANCODE_A;
  e.key.keysym.sym = SDLK_a;
  e.key.keysym.mod = KMOD_LSHIFT;
  Push(e);
  e = SDL_Event{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = sdlWindowId;
  SDL_strlcpy(e.text.text, "A", sizeof e.text.text);
  Push(e);

  PlatformAdvanceTestClock(16);
  TBSystem::PumpMessages(0, false);
  TBEvents.Update();

  const TBEventBlock& c = TBEvents.current;
  EXPECT_EQ(c.buttons[TBBUTTON_LEFT], TBBUTTON_DOWN | TBBUTTON_PRESSED);
  EXPECT_EQ(c.clickX, 220);
  EXPECT_EQ(c.clickY, 180);
  EXPECT_EQ(c.clickBuffer, &back);
  EXPECT_EQ(c.pointerX, 220);
  EXPECT_EQ(c.pointerBuffer, &back);
  EXPECT_NE(c.clickNow, 0u);
  EXPECT_EQ(c.modifiers, TBMOD_SHIFT);
  EXPECT_EQ(c.keyCode, 65);
  EXPECT_EQ(c.character, 'A');
  EXPECT_EQ(TBEvents.buttonLatch, TBLATCH_CLICK);

  // The next frame: the button is held, the key event is gone.
  PlatformAdvanceTestClock(16);
  TBSystem::PumpMessages(0, false);
  TBEvents.Update();
  EXPECT_EQ(c.buttons[TBBUTTON_LEFT], TBBUTTON_DOWN | TBBUTTON_HELD);
  EXPECT_EQ(c.keyCode, 0);
  EXPECT_EQ(c.clickNow, 0u);

  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.windowID = sdlWindowId;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_RELEASED;
  e.button.x = 210;
  e.button.y = 160;
  Push(e);
  e = SDL_Event{};
  e.type = SDL_KEYUP;
  e.key.windowID = sdlWindowId;
  e.key.state = SDL_RELEASED;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  e.key.keysym.sym = SDLK_a;
  Push(e);
  e.key.keysym.scancode = SDL_SCANCODE_LSHIFT;
  e.key.keysym.sym = SDLK_LSHIFT;
  Push(e);
  PlatformAdvanceTestClock(16);
  TBSystem::PumpMessages(0, false);
  TBEvents.Update();
  EXPECT_EQ(c.buttons[TBBUTTON_LEFT], 0u);
  EXPECT_EQ(c.modifiers, 0u);
}
