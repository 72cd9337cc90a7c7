// The Win32-shaped MessageBoxA over SDL's message box, with the button sets, icons, default
// buttons and modality flags the Toolbox passes on, and the answers it reads back.
//
// Backends: SDL (the default) and a recorder for tests, which shows nothing, keeps every call and
// answers from a script.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

// Button sets (bits 0-3).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
// Icons (bits 4-7).
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0xF0;
// Default button (bits 8-11).
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFBUTTON4 = 0x300;
constexpr UINT MB_DEFMASK = 0xF00;
// Modality (bits 12-15).
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_MODEMASK = 0xF000;

// Answers; 0 means the box could not be shown.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;

// Shows a modal box over the owner's SDL window (or none) and returns the button pressed.
// Closing the box gives the set's cancelling answer (IDCANCEL, IDNO for Yes/No, IDABORT for
// Abort/Retry/Ignore, IDOK for a lone OK).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// What a box of the given type shows: its buttons in order (labels and answers), the button that
// Return presses, the answer that closing the box gives, and its icon (one of the MB_ICON* values
// or 0). A button set outside the list shows a lone OK; a default past the last button is the first.
struct PlatformMessageBoxLayout {
  int count;
  int answers[3];
  const char* labels[3];
  int defaultAnswer;
  int cancelAnswer;
  UINT icon;
};
PlatformMessageBoxLayout PlatformMessageBoxLayoutFor(UINT type);

// The SDL backend's boxes do not wrap their text: it is broken between words into lines of at
// most this many characters (a longer word stands alone), its own line feeds kept.
constexpr size_t kPlatformMessageColumns = 72;
std::string PlatformWrapMessageText(const std::string& text, size_t columns);

// Test seam. Recording: no box is shown; each call is kept and answered with the next queued
// answer (IDOK once the queue is empty). Switching to recording clears the calls and the queue.
struct PlatformMessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
void PlatformRecordMessageBoxes();
void PlatformQueueMessageBoxAnswer(int answer);
const std::vector<PlatformMessageBoxCall>& PlatformRecordedMessageBoxes();
void PlatformShowRealMessageBoxes();

// Test seam under the SDL backend: it builds SDL's message box data and hands it, with the
// place for the button pressed, to this call, SDL_ShowMessageBox unless a test installs its own
// to read what SDL would show and answer for it. `data` is a const SDL_MessageBoxData* (this
// header stays free of SDL's). Returns the previous call; null restores SDL's own.
using PlatformSDLMessageBoxCall = int (*)(const void* data, int* pressed);
PlatformSDLMessageBoxCall PlatformSetSDLMessageBoxCall(PlatformSDLMessageBoxCall call);
