/*
 * Emulates the USER32 cursor calls over SDL. Standard cursors sit in a fixed table, the address of
 * an entry serves as its handle, and SDL cursors are made lazily. One global state holds the
 * current shape, the display counter, the clip rectangle and the last known position. Shape and
 * counter changes go through applyShape. Without SDL video, the calls keep only the recorded
 * state.
 */
#include "platform/cursor.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace {

// One shared entry per standard cursor; the handle is the entry's address. Its SDL cursor is
// made on first show, and stays null where the video driver has no cursors (offscreen).
struct SystemCursor {
  WORD id;
  SDL_SystemCursor shape;
  SDL_Cursor* sdl;
  bool tried;
};

SystemCursor gCursors[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW, nullptr, false},
    {32513, SDL_SYSTEM_CURSOR_IBEAM, nullptr, false},
    {32514, SDL_SYSTEM_CURSOR_WAIT, nullptr, false},
    {32515, SDL_SYSTEM_CURSOR_CROSSHAIR, nullptr, false},
    {32516, SDL_SYSTEM_CURSOR_ARROW, nullptr, false},  // SDL has no up arrow
    {32640, SDL_SYSTEM_CURSOR_SIZEALL, nullptr, false},
    {32641, SDL_SYSTEM_CURSOR_ARROW, nullptr, false},
    {32642, SDL_SYSTEM_CURSOR_SIZENWSE, nullptr, false},
    {32643, SDL_SYSTEM_CURSOR_SIZENESW, nullptr, false},
    {32644, SDL_SYSTEM_CURSOR_SIZEWE, nullptr, false},
    {32645, SDL_SYSTEM_CURSOR_SIZENS, nullptr, false},
    {32646, SDL_SYSTEM_CURSOR_SIZEALL, nullptr, false},
    {32648, SDL_SYSTEM_CURSOR_NO, nullptr, false},
    {32649, SDL_SYSTEM_CURSOR_HAND, nullptr, false},
    {32650, SDL_SYSTEM_CURSOR_WAITARROW, nullptr, false},
    {32651, SDL_SYSTEM_CURSOR_ARROW, nullptr, false},  // SDL has no help cursor
};

SystemCursor* entryOf(HCURSOR cursor) { return reinterpret_cast<SystemCursor*>(cursor); }
HCURSOR handleOf(SystemCursor* entry) { return reinterpret_cast<HCURSOR>(entry); }

struct CursorState {
  HCURSOR current = nullptr;
  int displayCount = 0;
  bool clipped = false;
  RECT clip{};
  SDL_Window* clipWindow = nullptr;
  POINT position{};
};

CursorState gState;

bool videoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Drivers without a desktop keep no global pointer; there the position is the one noted.
bool hasGlobalPointer() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

SDL_Window* pointerWindow() {
  SDL_Window* window = SDL_GetMouseFocus();
  // Keyboard focus stands in when no window has the mouse.
  return window != nullptr ? window : SDL_GetKeyboardFocus();
}

// Shows the current shape when the counter allows it; a null shape hides the pointer.
void applyShape() {
  if (!videoUp()) return;
  SystemCursor* entry = entryOf(gState.current);
  // Hidden while the counter is below zero or no shape is set: ShowCursor(FALSE) from 0 gives -1
  // and hides it, then ShowCursor(TRUE) gives 0 and shows it.
  bool visible = entry != nullptr && gState.displayCount >= 0;
  if (entry != nullptr) {
    if (!entry->tried) {
      // Marked as tried before creating, so a driver without cursors is asked only once; later
      // shows use SDL's default cursor.
      entry->tried = true;
      entry->sdl = SDL_CreateSystemCursor(entry->shape);
    }
    SDL_SetCursor(entry->sdl != nullptr ? entry->sdl : SDL_GetDefaultCursor());
  }
  SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance != nullptr || name == nullptr || !IS_INTRESOURCE(name)) return nullptr;
  WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
  for (SystemCursor& entry : gCursors)
    if (entry.id == id) return handleOf(&entry);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = gState.current;
  gState.current = cursor;
  applyShape();
  return previous;
}

HCURSOR GetCursor() { return gState.current; }

int ShowCursor(BOOL show) {
  gState.displayCount += show ? 1 : -1;
  applyShape();
  return gState.displayCount;
}

BOOL ClipCursor(const RECT* rect) {
  if (gState.clipWindow != nullptr) SDL_SetWindowMouseRect(gState.clipWindow, nullptr);
  gState.clipWindow = nullptr;
  // The rectangle is recorded even when SDL can't apply it, so GetClipCursor and SetCursorPos
  // still use it.
  gState.clipped = rect != nullptr;
  if (rect == nullptr) return TRUE;
  gState.clip = *rect;
  if (videoUp()) {
    SDL_Window* window = pointerWindow();
    if (window != nullptr) {
      int wx = 0, wy = 0;
      SDL_GetWindowPosition(window, &wx, &wy);
      // Screen to window coordinates: a clip of (100,50)-(300,250) with the window at (80,40)
      // gives x 20, y 10, 200 by 200.
      SDL_Rect area{rect->left - wx, rect->top - wy, rect->right - rect->left, rect->bottom - rect->top};
      if (SDL_SetWindowMouseRect(window, &area) == 0) gState.clipWindow = window;
    }
  }
  return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
  if (rect == nullptr) return FALSE;
  if (gState.clipped) {
    *rect = gState.clip;
    return TRUE;
  }
  SDL_Rect bounds{0, 0, 0, 0};
  // Without video the rectangle is all zeros; otherwise it is display 0's bounds.
  if (videoUp()) SDL_GetDisplayBounds(0, &bounds);
  *rect = RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  if (videoUp() && hasGlobalPointer()) {
    int x = 0, y = 0;
    // Where there is a global pointer, SDL refreshes the noted position; elsewhere the last noted
    // or set position is returned.
    SDL_GetGlobalMouseState(&x, &y);
    gState.position = POINT{x, y};
  }
  *point = gState.position;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  if (gState.clipped) {
    // Right and bottom are exclusive: with left 0 and right 640, x 700 becomes 639 and x -5
    // becomes 0.
    x = x < gState.clip.left ? gState.clip.left : x >= gState.clip.right ? gState.clip.right - 1 : x;
    y = y < gState.clip.top ? gState.clip.top : y >= gState.clip.bottom ? gState.clip.bottom - 1 : y;
  }
  gState.position = POINT{x, y};
  // The position is noted before the warp, so drivers without a global pointer still report it
  // from GetCursorPos.
  if (videoUp() && hasGlobalPointer()) SDL_WarpMouseGlobal(x, y);
  return TRUE;
}

void PlatformNoteCursorPos(int x, int y) { gState.position = POINT{x, y}; }
