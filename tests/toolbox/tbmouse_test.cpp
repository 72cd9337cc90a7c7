/*
 * Tests TBTheMouse through the InputTest fixture. SDL button, move and wheel events go through the
 * window layer to the mouse, and Frame or TBEvents.Update turns what is pending into
 * TBEvents.current. Button words change from the first frame of a press to later frames, wheel
 * steps and click times last one update, and positions are given in the frame of the buffer
 * presented under the pointer, or else the main window's. Other tests send window messages
 * straight to HandleMessage after StampMessageTime sets the time they carry, and check capture
 * nesting, child windows and pointer placement.
 */
#include "toolbox/tbmouse.h"

#include <gtest/gtest.h>

#include <memory>

#include "input_fixture.h"
#include "platform/cursor.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbsyswindow.h"

namespace {

using MouseTest = InputTest;

// Packs x into the low word and y into the high word, as mouse messages carry them; the WORD casts
// keep negative values in their 16-bit form.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

}  // namespace

TEST_F(MouseTest, PressAndReleaseInOneFrameReadsPressedThenNothing) {
  // Both SDL events arrive before one frame, yet the press is still seen once; active marks the
  // update that had mouse input, and the next frame has neither.
  Button(SDL_BUTTON_LEFT, true, 50, 60);
  Button(SDL_BUTTON_LEFT, false, 50, 60);
  Frame();
  EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_LEFT], TBBUTTON_PRESSED);
  EXPECT_TRUE(TBEvents.active);
  Frame();
  EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_LEFT], 0u);
  EXPECT_FALSE(TBEvents.active);
}

TEST_F(MouseTest, AButtonHeldOverThreeFramesReads3Then9Then9) {
  Button(SDL_BUTTON_RIGHT, true, 50, 60);
  // The word for a held button changes once after its first frame and then stays, so a new press
  // can be told from one that is held.
  const uint32_t expected[] = {3, 9, 9};
  for (uint32_t word : expected) {
    Frame();
    EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_RIGHT], word);
  }
  Button(SDL_BUTTON_RIGHT, false, 50, 60);
  Frame();
  EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_RIGHT], 0u);
}

TEST_F(MouseTest, DoubleClicksAndTheMiddleButton) {
  Button(SDL_BUTTON_MIDDLE, true, 5, 5);
  Button(SDL_BUTTON_MIDDLE, false, 5, 5);
  // The last argument is the click count, and 2 makes this second press a double click.
  Button(SDL_BUTTON_MIDDLE, true, 5, 5, 2);
  Frame();
  // The main window's class asks for double clicks.
  EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_MIDDLE], TBBUTTON_DOWN | TBBUTTON_DOUBLE);
}

TEST_F(MouseTest, OneWheelNotchGivesOneStepThenNone) {
  // A wheel step shows for one frame only, and -2 notches read as -2 rather than one step.
  Wheel(1);
  Frame();
  EXPECT_EQ(TBEvents.current.wheel, 1);
  Frame();
  EXPECT_EQ(TBEvents.current.wheel, 0);
  Wheel(-2);
  Frame();
  EXPECT_EQ(TBEvents.current.wheel, -2);

  // Each message's delta counts in whole notches.
  StampMessageTime(2000);
  // -60 is half of the 120 that makes a notch, so each message counts 0 and the pair sums to 0
  // rather than to one notch.
  TBTheMouse->HandleMessage(main, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)), 0);
  TBTheMouse->HandleMessage(main, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-60)), 0);
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.wheel, 0);
}

TEST_F(MouseTest, AClickIsReportedInTheBufferPresentedUnderIt) {
  // The buffer is presented at (10, 20) of the main window, and the click at (30, 40) reads as (30
  // + 10, 40 + 20) = (40, 60) in it, the position the pointer takes too.
  TBBuffer buffer(200, 100, 8888, false);
  buffer.SetWindow(main);
  buffer.presentX = 10;
  buffer.presentY = 20;
  Button(SDL_BUTTON_LEFT, true, 30, 40);
  Frame();
  EXPECT_EQ(TBEvents.current.clickX, 40);
  EXPECT_EQ(TBEvents.current.clickY, 60);
  EXPECT_EQ(TBEvents.current.clickBuffer, &buffer);
  EXPECT_EQ(TBEvents.current.pointerX, 40);
  EXPECT_EQ(TBEvents.current.pointerBuffer, &buffer);
  // clickNow equals clickTime, and is non-zero, only on the update that carries the click.
  EXPECT_EQ(TBEvents.current.clickNow, TBEvents.current.clickTime);
  EXPECT_NE(TBEvents.current.clickNow, 0u);

  // The same pointer in the main window's frame and moved into the buffer's frame.
  int x = 0, y = 0;
  TBEvents.GetPointerIn(nullptr, &x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  // SetBuffer with a null buffer puts the pointer back in the main window's frame, so x is 30
  // again.
  TBEvents.SetBuffer(nullptr, &x, nullptr);
  EXPECT_EQ(TBEvents.current.pointerBuffer, nullptr);
  EXPECT_EQ(TBEvents.current.pointerX, 30);
  TBEvents.GetPointerIn(&buffer, &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 60);

  // Outside the buffer's area the main window is the frame.
  Move(300, 40);
  Frame();
  EXPECT_EQ(TBEvents.current.pointerBuffer, nullptr);
  EXPECT_EQ(TBEvents.current.pointerX, 300);
  // A move after the click keeps the click's own position.
  EXPECT_EQ(TBEvents.current.clickX, 40);
  EXPECT_EQ(TBEvents.current.clickNow, 0u);
}

// A buffer that goes away leaves its positions in screen coordinates with no buffer.
TEST_F(MouseTest, ABufferThatGoesAwayIsForgotten) {
  POINT origin{0, 0};
  // The main window's client origin in screen coordinates, which the positions fall back to.
  ClientToScreen(main->handle, &origin);
  auto buffer = std::make_unique<TBBuffer>(200, 100, 8888, false);
  buffer->SetWindow(main);
  buffer->presentX = 10;
  buffer->presentY = 20;
  Button(SDL_BUTTON_LEFT, true, 30, 40);
  Frame();
  Move(31, 41);
  Pump();  // pending with the mouse
  ASSERT_EQ(TBEvents.current.clickBuffer, buffer.get());
  // Destroying the buffer rewrites TBEvents.current at once, without an update: the click at (30,
  // 40) becomes the origin plus (30, 40).
  buffer.reset();
  EXPECT_EQ(TBEvents.current.clickBuffer, nullptr);
  EXPECT_EQ(TBEvents.current.clickX, origin.x + 30);
  EXPECT_EQ(TBEvents.current.clickY, origin.y + 40);
  EXPECT_EQ(TBEvents.current.pointerBuffer, nullptr);
  EXPECT_EQ(TBEvents.current.pointerX, origin.x + 30);
  // The pending move to (31, 41) is no longer tied to the buffer either, so the update gives its
  // screen position.
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.pointerBuffer, nullptr);  // the mouse forgot it too
  EXPECT_EQ(TBEvents.current.pointerX, origin.x + 31);
  EXPECT_EQ(TBEvents.current.pointerY, origin.y + 41);
}

// While the mouse is captured, the main window's messages over a visible child are the child's.
TEST_F(MouseTest, ACapturedPointerOverAChildIsTheChilds) {
  TBWindow* child = TBTheSysWindow->Create("child", nullptr, WS_VISIBLE, 100, 50, 200, 150);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(child, main);
  POINT childOrigin{0, 0};
  // The child's client origin in the main window's client coordinates, used to aim messages at the
  // child.
  MapWindowPoints(child->handle, main->handle, &childOrigin, 1);
  TBBuffer buffer(200, 150, 8888, false);
  buffer.SetWindow(child);

  StampMessageTime(3000);
  TBTheMouse->HandleMessage(main, WM_MOUSEMOVE, 0, At(childOrigin.x + 10, childOrigin.y + 12));
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.pointerBuffer, nullptr);
  EXPECT_EQ(TBEvents.current.pointerX, childOrigin.x + 10);

  // Under capture, the same message lands in the child's buffer at (10, 12), with the time set by
  // StampMessageTime.
  TBTheMouse->Capture(true);
  TBTheMouse->HandleMessage(main, WM_MOUSEMOVE, 0, At(childOrigin.x + 10, childOrigin.y + 12));
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.pointerBuffer, &buffer);
  EXPECT_EQ(TBEvents.current.pointerX, 10);
  EXPECT_EQ(TBEvents.current.pointerY, 12);
  EXPECT_EQ(TBEvents.current.moveTime, 3000u);
  TBTheMouse->Capture(false);
  TBTheSysWindow->Destroy(child);
}

// A child's message outside any buffer it shows is the main window's, in the main window's
// client coordinates.
TEST_F(MouseTest, AChildsMessageOutsideAnyFrameIsThePointInTheMainWindow) {
  TBWindow* child = TBTheSysWindow->Create("child", nullptr, WS_VISIBLE, 100, 50, 200, 150);
  ASSERT_NE(child, nullptr);
  POINT childOrigin{0, 0};
  MapWindowPoints(child->handle, main->handle, &childOrigin, 1);
  POINT mainOrigin{0, 0};
  ClientToScreen(main->handle, &mainOrigin);
  ASSERT_NE(mainOrigin.x, 0) << "the main window's client area is away from the screen origin";

  StampMessageTime(3000);
  // The child shows no buffer, so its (10, 12) is moved by the child's origin into main-window
  // coordinates.
  TBTheMouse->HandleMessage(child, WM_LBUTTONDOWN, 0, At(10, 12));
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.clickBuffer, nullptr);
  EXPECT_EQ(TBEvents.current.clickX, childOrigin.x + 10);
  EXPECT_EQ(TBEvents.current.clickY, childOrigin.y + 12);
  EXPECT_EQ(TBEvents.current.pointerBuffer, nullptr);
  EXPECT_EQ(TBEvents.current.pointerX, childOrigin.x + 10);
  EXPECT_EQ(TBEvents.current.pointerY, childOrigin.y + 12);
  TBTheSysWindow->Destroy(child);
}

TEST_F(MouseTest, NonClientMessagesMoveThePointerButPressNothing) {
  StampMessageTime(4000);
  // A non-client press sets the move time but no button, leaves pointerX at 0 and records no
  // click.
  TBTheMouse->HandleMessage(main, WM_NCLBUTTONDOWN, 0, At(5, 5));
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_LEFT], 0u);
  EXPECT_EQ(TBEvents.current.pointerX, 0);
  EXPECT_EQ(TBEvents.current.moveTime, 4000u);
  EXPECT_EQ(TBEvents.current.clickNow, 0u);

  // A release outside the client area still ends a press.
  Button(SDL_BUTTON_LEFT, true, 10, 10);
  Frame();
  TBTheMouse->HandleMessage(main, WM_NCLBUTTONUP, 0, At(5, 5));
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_LEFT], 0u);
}

TEST_F(MouseTest, CaptureNestsAndSetPositionMovesThePointer) {
  EXPECT_FALSE(TBTheMouse->IsCaptured());
  // Capture counts nested calls and returns the new depth; the system capture stays on the main
  // window until the count is back to 0.
  EXPECT_EQ(TBTheMouse->Capture(true), 1);
  EXPECT_EQ(TBTheMouse->Capture(true), 2);
  EXPECT_EQ(GetCapture(), main->handle);
  EXPECT_EQ(TBTheMouse->Capture(false), 1);
  EXPECT_EQ(GetCapture(), main->handle);
  EXPECT_EQ(TBTheMouse->Capture(false), 0);
  EXPECT_EQ(GetCapture(), nullptr);

  POINT screen{25, 35};
  ClientToScreen(main->handle, &screen);
  StampMessageTime(5000);
  // SetPosition takes screen coordinates, while GetPosition and the next update give main-window
  // client coordinates, here (25, 35); the system cursor moves too.
  ASSERT_TRUE(TBTheMouse->SetPosition(screen.x, screen.y));
  int x = 0, y = 0;
  TBTheMouse->GetPosition(&x, &y);
  EXPECT_EQ(x, 25);
  EXPECT_EQ(y, 35);
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.pointerX, 25);
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, screen.x);
  EXPECT_EQ(cursor.y, screen.y);
}

TEST_F(MouseTest, ClearButtonsDropsTheStates) {
  Button(SDL_BUTTON_LEFT, true, 10, 10);
  Pump();
  // The press has reached the mouse but not been read; ClearButtons drops it, so the update sees
  // no button.
  TBTheMouse->ClearButtons();
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.buttons[TBBUTTON_LEFT], 0u);
}
