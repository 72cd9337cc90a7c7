// The chat window of a multiplayer game.
// Least form: closed, so it never holds the mouse.
#pragma once

class Chat {
 public:
  // The chat window is open and its element holds the mouse capture.
  static bool HasCapture() { return false; }
  // ... and the pointer lies inside the element.
  static bool IsMouseOver() { return false; }
  static void Destroy() {}
};
