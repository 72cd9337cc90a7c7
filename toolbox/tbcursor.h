// The system cursor: the interface requests shapes by id and priority during a frame; the
// winning request is applied once, at the end of the frame, and shown on every WM_SETCURSOR.
// Showing any cursor takes the main window's mouse capture; hiding it (id 0) gives it back.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class TBWindow;

// A cursor handle and whether one was had. Records never own their handles.
struct TBCursorRecord {
  HCURSOR handle = nullptr;
  bool loaded = false;

  void Clear() {
    handle = nullptr;
    loaded = false;
  }
  // A standard cursor by id (TBCURSOR_ARROW ...) or a system cursor by number.
  void Load(int id);
  // A cursor resource of the program by name.
  void Load(HINSTANCE instance, const char* name);
};

// Cursor ids.
enum : int {
  TBCURSOR_HIDDEN = 0,       // no cursor and no mouse capture
  TBCURSOR_REQUESTED = -1,   // in a request: the id already requested
  TBCURSOR_NONE = -2,        // no cursor shape
  TBCURSOR_QUERY = -3,       // in a request: changes nothing, returns the id shown
  TBCURSOR_ARROW = -4,
  TBCURSOR_WAIT = -5,
  TBCURSOR_CUSTOM = -6,      // the custom record
  TBCURSOR_IBEAM = -7,
  TBCURSOR_CROSS = -8,
  TBCURSOR_UPARROW = -9,
  TBCURSOR_SIZE = -10,
  TBCURSOR_ICON = -11,
  TBCURSOR_SIZENWSE = -12,
  TBCURSOR_SIZENESW = -13,
  TBCURSOR_SIZEWE = -14,
  TBCURSOR_SIZENS = -15,
  TBCURSOR_SIZEALL = -16,
  TBCURSOR_NO = -17,
  TBCURSOR_APPSTARTING = -18,
  TBCURSOR_HELP = -19,
};

// The priority that applies a request at once.
constexpr uint32_t TBCURSOR_APPLY_NOW = 0xFFFFFFFFu;

class TBCursor {
 public:
  virtual ~TBCursor() = default;
  // Makes the record the custom cursor and requests it: 0 for a null handle, 2 when it is the
  // custom cursor already, else 1.
  virtual int SetCustom(const TBCursorRecord* record, uint32_t priority) = 0;
  // Requests a cursor for this frame: 2 when it is the one requested now, else 1.
  virtual int Request(int id, uint32_t priority) = 0;
  virtual int GetApplied() = 0;
  virtual void Apply() = 0;
  // Shows the applied cursor.
  virtual void SetCursor() = 0;
  virtual bool SetPosition(int x, int y, TBWindow* window) = 0;
  virtual bool GetPosition(int* x, int* y, TBWindow* window) = 0;
  virtual int Show(bool on) = 0;
  // Confines the cursor to (x, y, width, height) in screen coordinates; null frees it.
  virtual bool Clip(const int* rect) = 0;
};

class TBSysCursor : public TBCursor {};

class TBWinXSysCursor : public TBSysCursor {
 public:
  TBCursorRecord current;       // the cursor shown
  TBCursorRecord custom;        // the cursor given by SetCustom
  int32_t requested = 0;        // the winning request since the last apply
  uint32_t requestPriority = 0;  // its priority; 0 after every apply
  int32_t applied = 0;          // the id applied last

  ~TBWinXSysCursor() override;
  int SetCustom(const TBCursorRecord* record, uint32_t priority) override;
  int Request(int id, uint32_t priority) override;
  int GetApplied() override;
  void Apply() override;
  void SetCursor() override;
  bool SetPosition(int x, int y, TBWindow* window) override;
  bool GetPosition(int* x, int* y, TBWindow* window) override;
  int Show(bool on) override;
  bool Clip(const int* rect) override;
};

// The one system cursor.
extern TBSysCursor* TBTheSysCursor;
// Points TBTheSysCursor at the Win32 system cursor.
void TBInstallSysCursor();
