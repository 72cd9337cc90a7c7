// The system window object. Every window and dialog of the program passes through one procedure
// (TBWinXSysWindow::StaticProc), which finds the handle's window object in the window map and
// gives the message to its hook; hooks end in TBWinXSysWindow::WindowProc, the default handling
// (painting from the pixel buffers, input to the mouse and keyboard drivers, sound in the
// background, scroll messages, size limits).
#pragma once

#include "toolbox/tbarray.h"
#include "toolbox/tbwindow.h"

class TBSysWindow {
 public:
  virtual ~TBSysWindow() = default;
  virtual TBWindow* Create(const char* title, TBWindowHook hook, DWORD style, int x, int y, int width,
                           int height) = 0;
  virtual void Destroy(TBWindow* window) = 0;
  virtual LRESULT WindowProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual TBWindow* FindWindow(TBWindow* parent, const char* className, const char* title) = 0;
  virtual INT_PTR DoModal(const void* dialogTemplate, TBWindowHook hook) = 0;
  virtual LRESULT DefaultDialogProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual int SingleInstance(const char* name) = 0;
  virtual TBWindow* GetActiveWindow() = 0;
  virtual TBWindow* FromHandle(HWND handle, int dialogItem) = 0;
};

// x or y of a window to create: centre it (on the screen for the main window, in the main
// window's client area for the others).
constexpr int TBWINDOW_CENTRE = -7777;

class TBWinXSysWindow : public TBSysWindow {
 public:
  TBWinXWindow* mainWindow = nullptr;
  TBWindow* activeDialog = nullptr;  // the dialog of DoModal while it is active
  TBArray<TBWinXWindow*> windows{TBARRAY_ZERO, 5};
  TBArray<HANDLE> mutexes{TBARRAY_ZERO, 5};
  TBWindowHook pendingHook = nullptr;  // given to the next new handle that reaches StaticProc
  char classNameOverride[256] = {};    // the single-instance name, used once as the main class
  TBWinXWindow* recreating = nullptr;  // set only while Recreate makes the new window

  // At exit: the window objects still mapped are freed with the arrays.
  ~TBWinXSysWindow() override;

  // A child of the main window when one exists, else the main window.
  TBWindow* Create(const char* title, TBWindowHook hook, DWORD style, int x, int y, int width,
                   int height) override;
  void Destroy(TBWindow* window) override;
  LRESULT WindowProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  TBWindow* FindWindow(TBWindow* parent, const char* className, const char* title) override;
  INT_PTR DoModal(const void* dialogTemplate, TBWindowHook hook) override;
  LRESULT DefaultDialogProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // 1 when another instance runs (its window is brought forward), 0 when this one is alone, -1
  // when it cannot be told: there is no folder for the lock (reported with each reason).
  int SingleInstance(const char* name) override;
  TBWindow* GetActiveWindow() override;
  TBWindow* FromHandle(HWND handle, int dialogItem) override;

  TBWinXWindow* CreateParent(const char* title, TBWindowHook hook, DWORD style, int x, int y, int width,
                             int height);
  TBWinXWindow* CreateChild(const char* title, TBWindowHook hook, DWORD style, int x, int y, int width,
                            int height);
  bool Recreate(TBWindow* window);

  static LRESULT StaticProc(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT DefaultWindowHook(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT DefaultDialogHook(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT DialogSubclassProc(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  TBWinXWindow* Lookup(HWND handle);
  void Unmap(HWND handle);
};

extern TBWinXSysWindow* TBTheSysWindow;

// A dialog template for DoModal: a zero-filled 512-byte calloc block (the caller frees it).
void* TBBuildDialogTemplate(const char* caption, DWORD style, int x, int y, int width, int height);

// What the window procedure hands to the other Toolbox services besides the keyboard driver
// (TBTheKeyboard). Each entry stays null (the message is then only passed on) until the service
// that owns it installs itself.
struct TBWindowServices {
  // The mouse driver's message slot: every mouse and cursor message of a Toolbox window.
  void (*mouseMessage)(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);
  // The program comes to the front (true) or goes to the background (false); `stop` asks the
  // sound to stop as well as pause (a window that is not a child of the main one went away).
  void (*soundActivate)(bool active, bool stop);
};
extern TBWindowServices TBWindowServiceTable;
// Whether the sound pauses in the background (a byte setting, default on).
extern bool TBPauseSound;
