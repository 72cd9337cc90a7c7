// A main window on SDL's offscreen driver, the mouse and keyboard registered as the game
// registers them, input injected as SDL events and a frame run as the game runs it.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/window.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbwindow.h"

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // SDL events of the main window, put through the window layer's translation, or with
  // throughSDLQueue set, pushed on SDL's own queue for the pump to take.
  void Move(int x, int y);
  void Button(Uint8 button, bool down, int x, int y, Uint8 clicks = 1);
  void Wheel(int steps);
  void Key(SDL_Scancode scancode, bool down);
  void Text(const char* text);
  // Dispatches every queued message (each window procedure hands input to the drivers).
  void Pump();
  // One frame: the queued messages, then the input update.
  void Frame();
  // Makes the next message handed straight to a driver carry this message time.
  void StampMessageTime(DWORD ms);

  TBWindow* main = nullptr;
  Uint32 sdlWindowId = 0;
  bool throughSDLQueue = false;

 private:
  void Send(SDL_Event& e);
};
