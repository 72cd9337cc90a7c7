/*
 * MessageBoxA hands each call to the current backend. By default that is ShowWithSDL, which turns
 * the Win32 type bits into a layout through PlatformMessageBoxLayoutFor, wraps the text and passes
 * SDL's box data to g_sdlCall. After PlatformRecordMessageBoxes it is Record, which keeps the call
 * and answers from the queue. The backend pointer, the recorded calls, the queue and g_sdlCall are
 * file-wide state with no lock around them.
 */
#include "platform/messagebox.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <deque>
#include <iterator>

#include "platform/sdl_bridge.h"

namespace {

struct MessageBoxBackend {
  int (*show)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
};

// Indexed by the button-set bits.
constexpr PlatformMessageBoxLayout kButtonSets[] = {
    {1, {IDOK}, {"OK"}, IDOK, IDOK, 0},
    {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}, IDOK, IDCANCEL, 0},
    {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}, IDABORT, IDABORT, 0},
    {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}, IDYES, IDCANCEL, 0},
    {2, {IDYES, IDNO}, {"Yes", "No"}, IDYES, IDNO, 0},
    {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}, IDRETRY, IDCANCEL, 0},
};

// The layout's icon is already 0 or one of the listed values, so the default case only covers the
// 0 of a box with no icon.
Uint32 SDLIcon(UINT icon) {
  switch (icon) {
    case MB_ICONHAND: return SDL_MESSAGEBOX_ERROR;
    case MB_ICONEXCLAMATION: return SDL_MESSAGEBOX_WARNING;
    case MB_ICONQUESTION:  // SDL has no question icon
    case MB_ICONASTERISK: return SDL_MESSAGEBOX_INFORMATION;
    default: return 0;
  }
}

int CallSDL(const void* data, int* pressed) {
  return SDL_ShowMessageBox(static_cast<const SDL_MessageBoxData*>(data), pressed);
}

PlatformSDLMessageBoxCall g_sdlCall = CallSDL;

}  // namespace

// Greedy wrap. lineStart marks where the current output line began, and a word joins that line,
// with one blank, only while line length + 1 + word length stays within columns. With columns 10,
// "aaaa bbbb cc" gives "aaaa bbbb" (9), then 9 + 1 + 2 = 12 > 10 puts "cc" on a new line. The
// first word of a line skips the test, so a longer word stands alone.
std::string PlatformWrapMessageText(const std::string& text, size_t columns) {
  std::string wrapped;
  size_t lineStart = 0;  // in `wrapped`
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '\n') {
      wrapped += '\n';
      lineStart = wrapped.size();
      ++at;
      continue;
    }
    // find_first_of gives npos after the last word, and min turns it into text.size().
    const size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::string word = text.substr(at, end - at);
    const bool first = wrapped.size() == lineStart;
    if (!first && wrapped.size() - lineStart + 1 + word.size() > columns) {
      wrapped += '\n';
      lineStart = wrapped.size();
    } else if (!first) {
      wrapped += ' ';
    }
    wrapped += word;
    at = end;
    // The blanks between words become the one a line takes; a line feed is kept.
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return wrapped;
}

namespace {

// Gives 0, like a box that could not be shown, when the SDL call fails. Closing the box without a
// button leaves pressed negative and yields the set's cancel answer.
int ShowWithSDL(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const PlatformMessageBoxLayout layout = PlatformMessageBoxLayoutFor(type);
  SDL_MessageBoxButtonData buttons[3] = {};
  for (int i = 0; i < layout.count; ++i) {
    buttons[i].buttonid = layout.answers[i];
    buttons[i].text = layout.labels[i];
    if (layout.answers[i] == layout.defaultAnswer) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (layout.answers[i] == layout.cancelAnswer) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  }
  SDL_MessageBoxData data = {};
  data.flags = SDLIcon(layout.icon);
  data.window = owner ? PlatformSDLWindow(owner) : nullptr;
  data.title = caption ? caption : "Error";
  // SDL's boxes lay the text out on one line until a line feed: a long message gets its own.
  const std::string message = PlatformWrapMessageText(text ? text : "", kPlatformMessageColumns);
  data.message = message.c_str();
  data.numbuttons = layout.count;
  data.buttons = buttons;
  int pressed = -1;
  if (g_sdlCall(&data, &pressed) != 0) return 0;
  return pressed < 0 ? layout.cancelAnswer : pressed;
}

std::vector<PlatformMessageBoxCall> g_calls;
std::deque<int> g_answers;

// Text and caption are copied into strings, with null becoming empty, so a record does not depend
// on the caller's buffers.
int Record(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  g_calls.push_back({owner, text ? text : "", caption ? caption : "", type});
  if (g_answers.empty()) return IDOK;
  const int answer = g_answers.front();
  g_answers.pop_front();
  return answer;
}

constexpr MessageBoxBackend kSDLBackend = {ShowWithSDL};
constexpr MessageBoxBackend kRecordingBackend = {Record};
const MessageBoxBackend* g_backend = &kSDLBackend;

}  // namespace

// Example: MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION = 0x124. Set 4 picks Yes/No, default index
// 0x100 >> 8 = 1 makes IDNO the Return answer, and icon 0x20 is kept.
PlatformMessageBoxLayout PlatformMessageBoxLayoutFor(UINT type) {
  const UINT set = type & MB_TYPEMASK;
  // Sets 6 to 15 have no row and fall back to row 0, a lone OK.
  PlatformMessageBoxLayout layout = kButtonSets[set < std::size(kButtonSets) ? set : 0];
  const UINT defaultIndex = (type & MB_DEFMASK) >> 8;
  if (defaultIndex < static_cast<UINT>(layout.count)) layout.defaultAnswer = layout.answers[defaultIndex];
  const UINT icon = type & MB_ICONMASK;
  layout.icon = icon <= MB_ICONASTERISK ? icon : 0;
  return layout;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return g_backend->show(owner, text, caption, type);
}

void PlatformRecordMessageBoxes() {
  g_calls.clear();
  g_answers.clear();
  g_backend = &kRecordingBackend;
}

void PlatformQueueMessageBoxAnswer(int answer) { g_answers.push_back(answer); }

const std::vector<PlatformMessageBoxCall>& PlatformRecordedMessageBoxes() { return g_calls; }

// The recorded calls and queued answers stay as they were.
void PlatformShowRealMessageBoxes() { g_backend = &kSDLBackend; }

// Reports null rather than CallSDL when SDL's own call was installed, so a test can pass the
// result straight back to restore things.
PlatformSDLMessageBoxCall PlatformSetSDLMessageBoxCall(PlatformSDLMessageBoxCall call) {
  const PlatformSDLMessageBoxCall previous = g_sdlCall == CallSDL ? nullptr : g_sdlCall;
  g_sdlCall = call != nullptr ? call : CallSDL;
  return previous;
}
