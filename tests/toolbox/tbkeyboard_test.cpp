/*
 * Tests TBWinXKeyboard, which turns window messages into Toolbox key events. A test feeds
 * WM_KEYDOWN, WM_CHAR and WM_KEYUP to HandleMessage, and each TBEvents.Update then shows one
 * queued event in TBEvents.current. Modifier, down and toggle state comes from the platform window
 * layer, so tests also send SDL key events through Key to change it. Before each test the fixture
 * resets TBEvents, clears the keyboard and registers it as an event driver; after it, the fixture
 * releases shift and control so no modifier carries into the next test.
 */
#include "toolbox/tbkeyboard.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/window.h"
#include "report_fixture.h"

namespace {

// Presses or releases a key as SDL reports it; the window layer keeps the key state.
void Key(SDL_Scancode scancode, bool down, bool repeat = false) {
  // The event is zeroed first so that fields not set here read as zero.
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  PlatformTranslateEvent(e);
}

// Bit 30 of a key message's lParam is the key's previous state: set on WM_KEYDOWN it marks an
// auto-repeat, and WM_KEYUP always carries it.
constexpr LPARAM kRepeat = LPARAM{1} << 30;

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    TBEvents = TBEventState{};
    keyboard.Clear();
    // Registering makes TBEvents.Update take its key events from this keyboard.
    TBEventDriver::Register(&keyboard, 200);
  }
  void TearDown() override {
    Key(SDL_SCANCODE_LSHIFT, false);
    Key(SDL_SCANCODE_LCTRL, false);
    TBEvents = TBEventState{};
  }
  TBWinXKeyboard keyboard;
};

}  // namespace

TEST(KeyTable, CodesAndCharacters) {
  TBWinXKeyboard keyboard;
  struct Case {
    int character, code;
  };
  // Upper and lower case share a code (81 for Q and q), some punctuation and control keys map to
  // codes above 127, and characters with no key give 0.
  const Case codes[] = {{'Q', 81},    {'q', 81},    {'0', 48},    {' ', 32},  {'*', 141}, {'/', 144},
                        {'\r', 252},  {'\t', 250},  {'\b', 253},  {0x1B, 255}, {'~', 0},  {0x0C, 0}};
  for (const Case& c : codes) EXPECT_EQ(keyboard.CodeOfChar(c.character), c.code) << c.character;
  // The reverse table gives 0 for codes with no character, such as 130 or the function key 201,
  // and a code above 255 reads as its low byte: 321 gives 'A'.
  const Case characters[] = {{'A', 65}, {'9', 57}, {0, 130}, {0, 150}, {0, 201}, {'\t', 250},
                             {0, 251},  {'\r', 252}, {0, 145}, {0, 0},  {'A', 65 + 256}};
  for (const Case& c : characters) EXPECT_EQ(keyboard.CharOfCode(c.code), c.character) << c.code;
}

TEST_F(Keyboard, ShiftAGivesModifierCodeAndCharacter) {
  Key(SDL_SCANCODE_LSHIFT, true);
  keyboard.HandleMessage(nullptr, WM_KEYDOWN, VK_SHIFT, 1);
  Key(SDL_SCANCODE_A, true);
  keyboard.HandleMessage(nullptr, WM_KEYDOWN, 'A', 1);
  // The WM_CHAR joins the 'A' key-down instead of making a third event, which is why two updates
  // cover the three messages.
  keyboard.HandleMessage(nullptr, WM_CHAR, 'A', 1);
  // The shift key's own event first, then the letter's.
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.keyCode, TBKEY_SHIFT);
  EXPECT_EQ(TBEvents.current.character, 0);
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.modifiers, TBMOD_SHIFT);
  EXPECT_EQ(TBEvents.current.keyCode, 65);
  EXPECT_EQ(TBEvents.current.character, 'A');
  EXPECT_TRUE(keyboard.IsDown(TBKEY_SHIFT));
  EXPECT_TRUE(keyboard.IsDown(65));
  EXPECT_FALSE(keyboard.IsDown(66));

  // Shown for one frame only, although the key is still down.
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.keyCode, 0);
  EXPECT_EQ(TBEvents.current.character, 0);
  EXPECT_EQ(TBEvents.current.modifiers, TBMOD_SHIFT);
  Key(SDL_SCANCODE_A, false);
}

TEST_F(Keyboard, KeysWithoutCharactersTakeTheTablesCharacter) {
  struct Case {
    WPARAM virtualKey;
    int code, character;
  };
  const Case cases[] = {{VK_ESCAPE, 255, 0x1B}, {VK_RETURN, 252, 0x0D}, {VK_TAB, 250, 0x09},
                        {VK_LEFT, 137, 0},      {VK_F1, 201, 0},        {VK_LWIN, 0, 0}};
  for (const Case& c : cases) {
    // Each key is released before its update; key-ups queue no event, so the update shows the
    // key-down with the character the table gives for its code, and VK_LWIN, with no code, gives
    // neither.
    keyboard.HandleMessage(nullptr, WM_KEYDOWN, c.virtualKey, 1);
    keyboard.HandleMessage(nullptr, WM_KEYUP, c.virtualKey, 1 | kRepeat);
    TBEvents.Update();
    EXPECT_EQ(TBEvents.current.keyCode, c.code) << c.virtualKey;
    EXPECT_EQ(TBEvents.current.character, c.character) << c.virtualKey;
  }
}

TEST_F(Keyboard, ACharacterAloneHasNoCodeAndACharacterJoinsItsKeyDown) {
  // A WM_CHAR with no key-down before it is queued alone with code 0, and 0xE9, outside the table,
  // still passes through.
  keyboard.HandleMessage(nullptr, WM_CHAR, 0xE9, 1);
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.keyCode, 0);
  EXPECT_EQ(TBEvents.current.character, 0xE9);

  keyboard.HandleMessage(nullptr, WM_KEYDOWN, 'B', 1);
  keyboard.HandleMessage(nullptr, WM_CHAR, 'b', 1);
  // A key-down that gets no WM_CHAR before the next key-down takes its character from the table,
  // so C reads uppercase.
  keyboard.HandleMessage(nullptr, WM_KEYDOWN, 'C', 1);
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.keyCode, 66);
  EXPECT_EQ(TBEvents.current.character, 'b');
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.keyCode, 67);
  EXPECT_EQ(TBEvents.current.character, 'C');
}

// Typed faster than frames come: twenty keys, each its key-down, character and key-up, between
// two updates; every one is read, in order, one an update.
TEST_F(Keyboard, KeysOfOneFrameAreAllReadInTheirOrder) {
  const std::string typed = "Rowan Reed Millbrook";
  ASSERT_EQ(typed.size(), 20u);
  for (char c : typed) {
    // Virtual keys for letters are the uppercase ASCII codes, so lowercase letters are shifted by
    // 'a' - 'A' and space becomes VK_SPACE.
    const WPARAM key = c == ' ' ? VK_SPACE : static_cast<WPARAM>(c >= 'a' ? c - ('a' - 'A') : c);
    keyboard.HandleMessage(nullptr, WM_KEYDOWN, key, 1);
    keyboard.HandleMessage(nullptr, WM_CHAR, static_cast<WPARAM>(c), 1);
    keyboard.HandleMessage(nullptr, WM_KEYUP, key, 1 | kRepeat);
  }
  std::string read;
  // Twenty-five updates leave five to spare; updates with no event read character 0 and are
  // skipped.
  for (int frame = 0; frame < 25; ++frame) {
    TBEvents.Update();
    if (TBEvents.current.character != 0) read += static_cast<char>(TBEvents.current.character);
  }
  EXPECT_EQ(read, typed);
}

// A queue that is full drops what comes after, keeping what it holds.
TEST_F(Keyboard, AFullQueueKeepsItsFirstKeys) {
  // Three characters past the queue's size: the extra ones are dropped, not the oldest.
  for (int i = 0; i < TBWinXKeyboard::kQueuedEvents + 3; ++i) keyboard.HandleMessage(nullptr, WM_CHAR, 'a' + i % 26, 1);
  int read = 0;
  for (int frame = 0; frame < TBWinXKeyboard::kQueuedEvents + 5; ++frame) {
    TBEvents.Update();
    if (TBEvents.current.character == 0) continue;
    EXPECT_EQ(TBEvents.current.character, 'a' + read % 26);
    ++read;
  }
  EXPECT_EQ(read, TBWinXKeyboard::kQueuedEvents);
}

TEST_F(Keyboard, RepeatsSetTheRepeatBitForTheirUpdateOnly) {
  keyboard.HandleMessage(nullptr, WM_KEYDOWN, VK_DOWN, 1);
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.modifiers & TBMOD_REPEAT, 0u);
  // kRepeat on a key-down marks an auto-repeat, and the repeated event still carries VK_DOWN's
  // code, 139.
  keyboard.HandleMessage(nullptr, WM_KEYDOWN, VK_DOWN, 1 | kRepeat);
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.modifiers & TBMOD_REPEAT, TBMOD_REPEAT);
  EXPECT_EQ(TBEvents.current.keyCode, 139);
  // The next update has no event, and the repeat bit goes with it.
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.modifiers & TBMOD_REPEAT, 0u);
}

TEST_F(Keyboard, ControlBreakIsReportedWithoutACode) {
  ReportCapture reports;
  Key(SDL_SCANCODE_LCTRL, true);
  // With control held, VK_CANCEL is reported once through the error channel, and the event carries
  // no key code, only the control modifier.
  keyboard.HandleMessage(nullptr, WM_KEYDOWN, VK_CANCEL, 1);
  TBEvents.Update();
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_EQ(reports.errors[0], "User break key has been pressed.");
  EXPECT_EQ(TBEvents.current.keyCode, 0);
  EXPECT_EQ(TBEvents.current.modifiers, TBMOD_CONTROL);
}

TEST_F(Keyboard, ClearAndUnusedMessages) {
  keyboard.HandleMessage(nullptr, WM_KEYDOWN, 'X', 1);
  // WM_MOUSEMOVE is not a key message and queues nothing; Clear drops the queued X, so the update
  // reads no key.
  keyboard.HandleMessage(nullptr, WM_MOUSEMOVE, 'Y', 1);
  keyboard.Clear();
  TBEvents.Update();
  EXPECT_EQ(TBEvents.current.keyCode, 0);
  // The keyboard keeps no count: HasCount is false and GetCount gives 0 for index 7.
  EXPECT_FALSE(keyboard.HasCount());
  EXPECT_EQ(keyboard.GetCount(7), 0);
}

TEST_F(Keyboard, CapsLockToggles) {
  Key(SDL_SCANCODE_CAPSLOCK, true);
  Key(SDL_SCANCODE_CAPSLOCK, false);
  // The toggle's starting state is not known here, so the test only checks that a second press and
  // release flips it.
  bool once = keyboard.IsToggled(158);
  Key(SDL_SCANCODE_CAPSLOCK, true);
  Key(SDL_SCANCODE_CAPSLOCK, false);
  EXPECT_NE(keyboard.IsToggled(158), once);
  // Toggle state is kept apart from down state: after its release, caps lock (code 158) is not
  // down.
  EXPECT_FALSE(keyboard.IsDown(158));
}
