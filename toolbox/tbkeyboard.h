// The keyboard driver: the window procedures hand it every key and character message; at each
// input update it writes the oldest key event it holds (character, Toolbox key code, modifiers)
// into the pending block of the input state. Events wait their turn in arrival order, so keys
// typed faster than frames come are all read, one a frame. Toolbox key codes (0 to 255) name keys through a
// constant table of (virtual key, character) pairs.
#pragma once

#include "platform/win32.h"
#include "toolbox/tbevent.h"

class TBWindow;

// Toolbox key codes with a meaning of their own.
enum : int {
  TBKEY_HOME = 130, TBKEY_END = 131, TBKEY_PAGEUP = 132, TBKEY_PAGEDOWN = 133, TBKEY_INSERT = 134,
  TBKEY_DELETE = 135, TBKEY_UP = 136, TBKEY_LEFT = 137, TBKEY_RIGHT = 138, TBKEY_DOWN = 139,
  TBKEY_SHIFT = 150, TBKEY_CONTROL = 153, TBKEY_ALT = 156, TBKEY_RIGHTALT = 157,
  TBKEY_F1 = 201, TBKEY_TAB = 250, TBKEY_RETURN = 252, TBKEY_BACKSPACE = 253, TBKEY_ESCAPE = 255,
};

class TBKeyboard : public TBEventDriver {
 public:
  // Forgets the key event gathered so far and the modifiers.
  virtual void Clear() = 0;
  // Whether the key of the code is held now (codes are taken modulo 256).
  virtual bool IsDown(int code) = 0;
  // The code whose character is this one (letters in either case give the capital's code); 0
  // when none.
  virtual int CodeOfChar(int character) = 0;
  // The character of the code, 0 for codes without one.
  virtual int CharOfCode(int code) = 0;
  // A key or character message of a window (the window may be null).
  virtual void HandleMessage(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual bool HasCount() = 0;
  virtual int GetCount(int ignored) = 0;
  // Whether the key of the code is toggled on (Caps Lock and the like).
  virtual bool IsToggled(int code) = 0;
};

// One key event as the keyboard gathered it.
struct TBKeyEvent {
  uint32_t keyWord;    // bits 8-15: virtual key of the key-down (0: a character alone); bits 0-7: its character
  uint32_t modifiers;  // TBMOD_* bits at the event
};

class TBWinXKeyboard : public TBKeyboard {
 public:
  // Events held at most; a key typed while the queue is full is dropped.
  static constexpr int kQueuedEvents = 64;

  TBKeyEvent queue[kQueuedEvents] = {};  // oldest first
  int32_t queued = 0;
  uint32_t modifiers = 0;  // TBMOD_* bits now
  int32_t count = 0;       // nothing changes it

  ~TBWinXKeyboard() override;
  void Notify(TBEventState* state) override;
  void Clear() override;
  bool IsDown(int code) override;
  int CodeOfChar(int character) override;
  int CharOfCode(int code) override;
  void HandleMessage(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool HasCount() override;
  int GetCount(int ignored) override;
  bool IsToggled(int code) override;

 private:
  void Push(uint32_t keyWord);
};

// The one keyboard; the game registers it with priority 200.
extern TBKeyboard* TBTheKeyboard;
// Points TBTheKeyboard at the Win32 keyboard.
void TBInstallKeyboard();
