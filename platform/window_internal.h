// Shared between the window layer's own files (window.cpp, window_events.cpp, window_queue.cpp).
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/window.h"

struct SDL_Window;

namespace winlayer {

// A device context only names its window.
struct DeviceContext {
  HWND window;
};

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
};

struct Window {
  HWND handle = nullptr;
  std::string className;
  UINT classStyle = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // the parent of a child window, the owner of a top-level one
  RECT rect{};            // top-level: screen coordinates; child: parent's client coordinates
  RECT normalRect{};      // the rectangle to restore from minimised or maximised
  std::vector<HWND> children;  // z-order, topmost first
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::map<std::string, HANDLE> props;
  SDL_Window* sdl = nullptr;  // top-level windows only
  int classLock = -1;         // top-level: tells other processes that a window of its class exists
  bool enabled = true;
  bool destroying = false;
  bool needsPaint = false;
  bool needsErase = false;
  int scrollMin[2] = {0, 0};
  int scrollMax[2] = {0, 0};
  DeviceContext dc{};
};

// A message in the queue; a key-down carries the characters its key typed, which
// TranslateMessage turns into WM_CHAR.
struct QueuedMessage {
  MSG msg{};
  std::string chars;
  uint64_t serial = 0;
};

struct Desktop {
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::map<std::string, WindowClass> classes;  // by lower-case name
  std::vector<HWND> topLevels;                 // z-order, topmost first
  // Handles that stand for another process's top-level window of a class (by lower-case class
  // name). Raising or showing one succeeds without effect; nothing else knows them.
  std::map<std::string, HWND> foreign;
  // Above 4 GiB on 64-bit machines, so that a handle cut to 32 bits anywhere is found at once.
  uintptr_t nextHandle = sizeof(uintptr_t) > 4 ? (uintptr_t{1} << 32) + 0x10000 : 0x10000;
  HWND active = nullptr;
  HWND focus = nullptr;
  HWND capture = nullptr;
  std::array<uint8_t, 256> keys{};  // bit 7 down, bit 0 toggled

  std::mutex queueLock;  // PostMessageA may come from another thread
  std::deque<QueuedMessage> queue;
  std::unordered_set<HWND> live;  // the living handles, for posting from other threads
  uint64_t nextSerial = 1;
  uint64_t lastKeyDownSerial = 0;  // the key-down that characters of a text event belong to
  bool quitPosted = false;
  int quitCode = 0;

  QueuedMessage lastRetrieved;  // for TranslateMessage
  LONG messageTime = 0;
  DWORD messagePos = 0;
  int screenWidth = 0, screenHeight = 0;  // test override
  int modeWidth = 0, modeHeight = 0;      // a full-screen device's display mode
  const PlatformWindowStateCalls* stateCalls = nullptr;  // null: SDL's own
};

Desktop& desktop();
Window* Find(HWND handle);
DWORD Now();
// The frame around the client area that the style implies: left, top, right, bottom.
RECT Insets(DWORD style, bool menu);
// Client origin of a window in screen coordinates.
POINT ClientOrigin(const Window& w);
// The top-level window a window belongs to (itself for a top-level one).
Window* TopLevelOf(Window* w);
// The deepest visible child of `top` (or `top` itself) under a screen point, or null when the
// point is outside its client area.
HWND ChildAt(HWND top, POINT screen);
// Queues a message (any thread).
void Enqueue(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, std::string chars = {});
// Activation as the window manager reports it or as ShowWindow asks: null deactivates the
// application.
void Activate(HWND window);
// Pulls SDL's pending events and translates them into messages (window_events.cpp).
void TranslatePendingEvents();
// Whether SDL has events waiting (without taking them).
bool SDLHasEvents();
// Brings to the front the windows whose raise another copy of the program requested
// (PlatformRequestRaise); checks a few times a second at most.
void NoticeRaiseRequests();

}  // namespace winlayer
