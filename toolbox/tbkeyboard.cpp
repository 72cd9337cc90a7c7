/*
 * Window key messages become queued events: a key-down pushes its virtual key in bits 8-15, and
 * the character message after it fills bits 0-7 of that same event. Each Notify pops the oldest
 * event, turns its virtual key into a Toolbox code through the constant table, and writes the
 * character, code and modifiers into the pending block. The modifier word is rebuilt from the live
 * key state on every key-down and key-up, and carries a repeat bit taken from the message.
 */
#include "toolbox/tbkeyboard.h"

#include "platform/window.h"
#include "toolbox/tbassert.h"

#include <array>

namespace {

// The Windows virtual-key code and the character of a Toolbox key code.
struct TBKeyTableEntry {
  unsigned char virtualKey;
  unsigned char character;
};

// Entries left unset stay {0, 0}, so those codes have neither a virtual key nor a character.
constexpr std::array<TBKeyTableEntry, 256> BuildKeyTable() {
  std::array<TBKeyTableEntry, 256> t{};
  t[32] = {0x20, 0x20};
  for (int i = 0; i <= 9; ++i) t[48 + i] = {static_cast<unsigned char>(0x30 + i), static_cast<unsigned char>('0' + i)};
  for (int i = 0; i < 26; ++i) t[65 + i] = {static_cast<unsigned char>(0x41 + i), static_cast<unsigned char>('A' + i)};
  const unsigned char navigation[] = {0x24, 0x23, 0x21, 0x22, 0x2D, 0x2E, 0x26, 0x25, 0x27, 0x28, 0x0C};
  for (int i = 0; i < 11; ++i) t[130 + i] = {navigation[i], 0};
  t[141] = {0x6A, '*'};
  t[142] = {0x6D, '-'};
  t[143] = {0x6B, '+'};
  t[144] = {0x6F, '/'};
  // No keyboard sends 0xFC; its carriage return would win over Return's (252) when a character
  // is turned into a code, so the entry has no character.
  t[145] = {0xFC, 0};
  const unsigned char modifierKeys[] = {0x10, 0x96, 0xA1, 0x11, 0x99, 0x99, 0x12, 0xA5, 0x14, 0x90, 0x91};
  for (int i = 0; i < 11; ++i) t[150 + i] = {modifierKeys[i], 0};
  for (int i = 0; i < 19; ++i) t[201 + i] = {static_cast<unsigned char>(0x70 + i), 0};
  t[250] = {0x09, 0x09};  // Tab types a tab
  t[251] = {0x0A, 0};
  t[252] = {0x0D, 0x0D};
  t[253] = {0x08, 0x08};
  t[254] = {0x2C, 0};
  t[255] = {0x1B, 0x1B};
  return t;
}

constexpr std::array<TBKeyTableEntry, 256> kKeyTable = BuildKeyTable();

TBWinXKeyboard gKeyboard;

}  // namespace

TBKeyboard* TBTheKeyboard = nullptr;

void TBInstallKeyboard() { TBTheKeyboard = &gKeyboard; }

TBWinXKeyboard::~TBWinXKeyboard() {
  if (TBTheKeyboard == this) TBTheKeyboard = nullptr;
}

void TBWinXKeyboard::Notify(TBEventState* state) {
  // With nothing queued, the block gets no key but the current modifiers.
  if (queued == 0) {
    state->pending.character = 0;
    state->pending.keyCode = 0;
    state->pending.modifiers = modifiers;
    modifiers &= ~TBMOD_REPEAT;
    return;
  }
  const TBKeyEvent event = queue[0];
  --queued;
  // Shifts the rest down so that queue[0] stays the oldest.
  for (int i = 0; i < queued; ++i) queue[i] = queue[i + 1];
  const int virtualKey = (event.keyWord >> 8) & 0xFF;
  int code = 0;
  if (virtualKey != 0) {
    // Scanning from 255 down, the highest code sharing a virtual key wins; virtual key 0 (a
    // character alone) gives code 0.
    for (int c = 255; c >= 1; --c) {
      if (kKeyTable[c].virtualKey == virtualKey) {
        code = c;
        break;
      }
    }
  }
  int character = event.keyWord & 0xFF;
  // Example: keyWord 0x4161 gives code 65 and character 'a'; keyWord 0x0D00, a key-down with no
  // character, gives code 252 and the table's character 0x0D.
  if (character == 0 && code != 0) character = kKeyTable[code].character;
  state->pending.character = character;
  state->pending.keyCode = code;
  state->pending.modifiers = event.modifiers;
  modifiers &= ~TBMOD_REPEAT;
}

void TBWinXKeyboard::Clear() {
  queued = 0;
  modifiers = 0;
}

void TBWinXKeyboard::Push(uint32_t keyWord) {
  if (queued == kQueuedEvents) return;
  queue[queued++] = TBKeyEvent{keyWord, modifiers};
}

bool TBWinXKeyboard::IsDown(int code) {
  int virtualKey = kKeyTable[code & 0xFF].virtualKey;
  // Either the asynchronous state or the message-queue state counts as held.
  return (GetAsyncKeyState(virtualKey) & 0x8000) != 0 || (GetKeyState(virtualKey) & 0x8000) != 0;
}

bool TBWinXKeyboard::IsToggled(int code) {
  int virtualKey = kKeyTable[code & 0xFF].virtualKey;
  return (GetAsyncKeyState(virtualKey) & 1) != 0 || (GetKeyState(virtualKey) & 1) != 0;
}

int TBWinXKeyboard::CodeOfChar(int character) {
  // Lowercase letters fold to capitals; the upward scan returns the lowest code with that
  // character, which is why entry 145 has none.
  if (character >= 'a' && character <= 'z') character -= 'a' - 'A';
  for (int c = 0; c < 256; ++c)
    if (kKeyTable[c].character == character) return c;
  return 0;
}

int TBWinXKeyboard::CharOfCode(int code) { return kKeyTable[code & 0xFF].character; }

void TBWinXKeyboard::HandleMessage(TBWindow*, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Bit 30 of lParam is set when the key was already down, which marks an auto-repeat.
  const uint32_t repeat = (static_cast<uintptr_t>(lParam) & (1u << 30)) ? uint32_t{TBMOD_REPEAT} : 0u;
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (wParam == VK_CANCEL) TBErrorMessage("User break key has been pressed.");
      modifiers = (modifiers & ~TBMOD_REPEAT) | repeat;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      break;
    case WM_CHAR:
    case WM_SYSCHAR: {
      modifiers = (modifiers & ~TBMOD_REPEAT) | repeat;
      // The character of the key-down just before it joins that key's event.
      TBKeyEvent* last = queued > 0 ? &queue[queued - 1] : nullptr;
      // Merges only into a key-down whose character is still empty; otherwise the character is
      // queued on its own, with virtual key 0.
      if (last != nullptr && (last->keyWord & 0xFF00u) != 0 && (last->keyWord & 0xFFu) == 0) {
        last->keyWord |= static_cast<uint32_t>(wParam & 0xFF);
        last->modifiers |= repeat;
      } else {
        Push(static_cast<uint32_t>(wParam & 0xFF));
      }
      return;
    }
    default:
      return;
  }
  // Key-downs and key-ups both reach here; the four modifier bits are read from the keys now, and
  // only the repeat bit is kept.
  uint32_t rebuilt = modifiers & TBMOD_REPEAT;
  if (IsDown(TBKEY_RIGHTALT)) rebuilt |= TBMOD_RIGHTALT;
  if (IsDown(TBKEY_ALT)) rebuilt |= TBMOD_ALT;
  if (IsDown(TBKEY_CONTROL)) rebuilt |= TBMOD_CONTROL;
  if (IsDown(TBKEY_SHIFT)) rebuilt |= TBMOD_SHIFT;
  modifiers = rebuilt;
  // Rebuilding first means the event records the modifiers as they stand with this key down.
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) Push(static_cast<uint32_t>(wParam & 0xFF) << 8);
}

bool TBWinXKeyboard::HasCount() { return count > 0; }

int TBWinXKeyboard::GetCount(int) { return count; }
