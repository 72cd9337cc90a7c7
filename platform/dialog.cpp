// Modal dialog boxes: a window made from a dialog template, run by a message loop of its own until
// its procedure calls EndDialog. A dialog with an owner is a child window inside the owner (child
// windows are rectangles of ours inside the owner's SDL window); one without is a top-level
// window. Controls of the template (its items) are not made: the system's templates have none.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/window.h"

namespace {

constexpr const char* kDialogClass = "#32770";
constexpr DWORD DS_ABSALIGN = 0x01;
// Captions longer than this are cut: templates carry no length, so the read stops here at most.
constexpr size_t kCaptionLimit = 240;

// A modal run in progress; nested runs stack.
struct DialogRun {
  HWND handle;
  DLGPROC proc;
  INT_PTR result;
  bool ended;
};

std::vector<DialogRun*> gRuns;

DialogRun* RunOf(HWND handle) {
  for (DialogRun* run : gRuns) {
    if (run->handle == handle) return run;
  }
  return nullptr;
}

// The dialog procedure first; what it leaves (answers 0) goes to the default handling.
LRESULT DialogWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogRun* run = RunOf(window);
  if (run != nullptr && run->proc != nullptr) {
    const LONG_PTR handled = run->proc(window, msg, wParam, lParam);
    if (handled != 0) return msg == WM_INITDIALOG ? handled : 0;
  }
  return DefWindowProcA(window, msg, wParam, lParam);
}

bool RegisterDialogClass() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DialogWindowProc;
    wc.lpszClassName = kDialogClass;
    return RegisterClassA(&wc) != 0;
  }();
  return registered;
}

// A 16-bit word of the template at a byte offset (templates need not be aligned).
uint16_t WordAt(const uint8_t* bytes, size_t at) {
  uint16_t word;
  std::memcpy(&word, bytes + at, sizeof word);
  return word;
}

// Skips a menu or class field: 0, or 0xFFFF and an ordinal, or a string of 16-bit characters.
size_t SkipField(const uint8_t* bytes, size_t at) {
  const uint16_t first = WordAt(bytes, at);
  if (first == 0) return at + 2;
  if (first == 0xFFFF) return at + 4;
  size_t n = 0;
  while (n < kCaptionLimit && WordAt(bytes, at + 2 * n) != 0) ++n;
  return at + 2 * (n + 1);
}

std::string CaptionAt(const uint8_t* bytes, size_t at) {
  std::string caption;
  for (size_t n = 0; n < kCaptionLimit; ++n) {
    const uint16_t c = WordAt(bytes, at + 2 * n);
    if (c == 0) break;
    caption += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return caption;
}

}  // namespace

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
  if (dialogTemplate == nullptr || !RegisterDialogClass()) return -1;
  if (owner != nullptr && !IsWindow(owner)) return -1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(dialogTemplate);
  const size_t classField = SkipField(bytes, sizeof(DWORD) * 2 + sizeof(WORD) * 5);
  const std::string caption = CaptionAt(bytes, SkipField(bytes, classField));

  // Dialog units to pixels.
  const LONG units = GetDialogBaseUnits();
  const int bx = LOWORD(static_cast<DWORD>(units)), by = HIWORD(static_cast<DWORD>(units));
  POINT at{dialogTemplate->x * bx / 4, dialogTemplate->y * by / 8};
  const int width = dialogTemplate->cx * bx / 4, height = dialogTemplate->cy * by / 8;
  DWORD style = dialogTemplate->style & ~WS_VISIBLE;
  if (owner != nullptr) {
    style = (style & ~WS_POPUP) | WS_CHILD;
    if (dialogTemplate->style & DS_ABSALIGN) ScreenToClient(owner, &at);
  }
  const HWND handle = CreateWindowExA(dialogTemplate->dwExtendedStyle, kDialogClass, caption.c_str(), style, at.x,
                                      at.y, width, height, owner, nullptr, instance, nullptr);
  if (handle == nullptr) return -1;

  DialogRun run{handle, proc, 0, false};
  gRuns.push_back(&run);
  DialogWindowProc(handle, WM_INITDIALOG, 0, param);
  if (!run.ended && IsWindow(handle) && (dialogTemplate->style & WS_VISIBLE)) ShowWindow(handle, SW_SHOWNORMAL);

  bool gone = false;
  MSG msg{};
  while (!run.ended) {
    if (!IsWindow(handle)) {
      gone = true;
      break;
    }
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT ends the dialog and stays for the caller's own loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (!IsDialogMessageA(handle, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  gRuns.erase(std::find(gRuns.begin(), gRuns.end(), &run));
  if (IsWindow(handle)) DestroyWindow(handle);
  if (owner != nullptr && IsWindow(owner)) SetFocus(owner);
  // A dialog destroyed without EndDialog leaves no result.
  return gone ? -1 : run.result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogRun* run = RunOf(dialog);
  if (run == nullptr) return FALSE;
  run->result = result;
  run->ended = true;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}
