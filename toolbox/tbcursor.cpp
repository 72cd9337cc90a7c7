/*
 * Keeps one Win32 cursor that collects shape requests by priority, loads the winning id's handle
 * in Apply and shows it in SetCursor. Apply resets the priority so that each frame's requests
 * compete afresh, and it takes or releases the mouse capture as the cursor is shown or hidden.
 * Position, visibility and clipping calls pass straight to Win32.
 */
#include "toolbox/tbcursor.h"

#include "platform/cursor.h"
#include "platform/window.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

TBWinXSysCursor gCursor;

// System cursor numbers of the standard ids -4 to -19.
constexpr WORD kStandard[] = {32512, 32514, 0,     32513, 32515, 32516, 32640, 32641,
                              32642, 32643, 32644, 32645, 32646, 32648, 32650, 32651};

}  // namespace

TBSysCursor* TBTheSysCursor = nullptr;

void TBInstallSysCursor() { TBTheSysCursor = &gCursor; }

void TBCursorRecord::Load(int id) {
  Clear();
  WORD number = static_cast<WORD>(id & 0xFFFF);
  // Ids -4 to -19 index the table by ARROW minus id: IBEAM (-7) takes entry 3. CUSTOM (-6) takes
  // entry 2, which is 0, so nothing loads and loaded stays false. Other ids use their low 16 bits.
  if (id <= TBCURSOR_ARROW && id >= TBCURSOR_HELP) number = kStandard[TBCURSOR_ARROW - id];
  if (number != 0) handle = LoadCursorA(nullptr, MAKEINTRESOURCEA(number));
  loaded = handle != nullptr;
}

void TBCursorRecord::Load(HINSTANCE instance, const char* name) {
  Clear();
  handle = LoadCursorA(instance, name);
  loaded = handle != nullptr;
}

TBWinXSysCursor::~TBWinXSysCursor() {
  current.Clear();
  custom.Clear();
  if (TBTheSysCursor == this) TBTheSysCursor = nullptr;
}

int TBWinXSysCursor::SetCustom(const TBCursorRecord* record, uint32_t priority) {
  HCURSOR before = custom.handle;
  // The result compares against the custom handle from before the call, and it is computed even
  // when the priority was too low to take the record.
  if (record != nullptr && priority >= requestPriority) {
    custom = *record;
    Request(TBCURSOR_CUSTOM, priority);
  }
  if (record == nullptr || record->handle == nullptr) return 0;
  return record->handle == before ? 2 : 1;
}

int TBWinXSysCursor::Request(int id, uint32_t priority) {
  if (id == TBCURSOR_QUERY) return applied != 0 ? applied : requested;
  if (id == TBCURSOR_REQUESTED) id = requested;
  // An equal priority also wins, so the later of two equal requests stands; TBCURSOR_APPLY_NOW is
  // the largest value and always wins.
  if (priority >= requestPriority) {
    requested = id;
    requestPriority = priority;
  }
  if (priority == TBCURSOR_APPLY_NOW) {
    Apply();
    SetCursor();
    return 2;
  }
  return requested == id ? 2 : 1;
}

int TBWinXSysCursor::GetApplied() { return applied; }

void TBWinXSysCursor::Apply() {
  if ((requested == applied && requested != TBCURSOR_CUSTOM) ||
      (requested == TBCURSOR_CUSTOM && applied == TBCURSOR_CUSTOM && current.handle == custom.handle)) {
    // Nothing changed, so only the priority resets. A custom cursor is applied again when its
    // handle was replaced.
    requestPriority = 0;
    return;
  }
  applied = requested;
  switch (applied) {
    case TBCURSOR_HIDDEN:
      while (TBTheMouse != nullptr && TBTheMouse->IsCaptured()) TBTheMouse->Capture(false);
      current.Clear();
      break;
    case TBCURSOR_CUSTOM: current = custom; break;
    case TBCURSOR_NONE: current.Clear(); break;
    default: current.Load(applied); break;
  }
  bool dialogActive = TBTheSysWindow != nullptr && TBTheSysWindow->activeDialog != nullptr;
  if (!dialogActive && applied != TBCURSOR_HIDDEN && TBTheMouse != nullptr) TBTheMouse->Capture(true);
  requestPriority = 0;
}

void TBWinXSysCursor::SetCursor() {
  // When the handle is null and the id is not NONE (for example HIDDEN), the system cursor is left
  // as it is.
  if (current.handle != nullptr) {
    ::SetCursor(current.handle);
  } else if (applied == TBCURSOR_NONE) {
    ::SetCursor(nullptr);
  }
}

bool TBWinXSysCursor::SetPosition(int x, int y, TBWindow* window) {
  POINT point{x, y};
  if (window != nullptr) window->ClientToScreen(&point);
  return SetCursorPos(point.x, point.y) != FALSE;
}

bool TBWinXSysCursor::GetPosition(int* x, int* y, TBWindow* window) {
  POINT point{};
  if (!GetCursorPos(&point)) return false;
  if (window != nullptr) window->ScreenToClient(&point);
  if (x != nullptr) *x = point.x;
  if (y != nullptr) *y = point.y;
  return true;
}

int TBWinXSysCursor::Show(bool on) { return ShowCursor(on ? TRUE : FALSE); }

bool TBWinXSysCursor::Clip(const int* rect) {
  if (rect == nullptr) return ClipCursor(nullptr) != FALSE;
  // Width and height become right and bottom edges: (10, 20, 100, 50) clips to left 10, top 20,
  // right 110, bottom 70.
  RECT area{rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]};
  return ClipCursor(&area) != FALSE;
}
