// Window objects: a handle and the hook that handles its messages (toolbox/tbsyswindow.h holds
// the system window object that creates them and routes every message to them).
#pragma once

#include "platform/messages.h"
#include "toolbox/tbarray.h"

class TBWindow;
using TBWindowHook = LRESULT (*)(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam);

class TBWindow {
 public:
  HWND handle = nullptr;
  TBWindowHook hook = nullptr;  // null: the window has no handling of its own

  virtual ~TBWindow() = default;
  virtual void Destroy();
  virtual void Close() {}
  virtual void SetText(const char*) {}
  // The hook called directly; 0 without one.
  virtual LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The hook called directly; true when it returns nonzero.
  virtual bool PostMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void MapPoints(TBWindow*, POINT*, int) {}
  virtual void ClientToScreen(POINT*) {}
  virtual void ScreenToClient(POINT*) {}
  virtual int GetClientRect(int out[4]) { (void)out; return 0; }
  virtual bool IsVisible() { return false; }
  virtual bool IsMinimized() { return false; }
  virtual bool IsMaximized() { return false; }
  // Modes: 1 relative horizontal (dx), 2 relative vertical (dy), 4 absolute horizontal,
  // 8 absolute vertical; 777777 stands for the far end. No window of the program acts on it.
  virtual void Scroll(int mode, int dx, int dy) { (void)mode; (void)dx; (void)dy; }
  virtual TBWindow* GetRelatedWindow(UINT) { return nullptr; }
};

class TBWinXWindow : public TBWindow {
 public:
  TBWinXWindow(HWND handle, TBWindowHook hook);

  void Close() override;
  void SetText(const char* text) override;
  LRESULT SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // From this window's client coordinates to the other's (null: the screen).
  void MapPoints(TBWindow* other, POINT* points, int count) override;
  void ClientToScreen(POINT* point) override;
  void ScreenToClient(POINT* point) override;
  // out = the client origin in the parent's client coordinates (0, 0 for a top-level window),
  // the client width and height; 1 on success.
  int GetClientRect(int out[4]) override;
  bool IsVisible() override;
  bool IsMinimized() override;
  bool IsMaximized() override;
  TBWindow* GetRelatedWindow(UINT relation) override;
};
