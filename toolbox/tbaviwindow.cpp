/*
 * Plays a video file through MCI string commands inside a child window of the given parent. Create
 * opens the file under an alias unique to the object, asks MCI for the source size, sizes and
 * optionally centres a new window, hands that window to MCI and starts playing with notification.
 * Update is polled afterwards: once MCI no longer reports playing or seeking, Stop stops and
 * closes the alias and destroys the window. The destructor runs the same Stop, so an object can be
 * deleted at any point after Create.
 */
#include <cinttypes>
#include <cstdio>
#include <strings.h>

#include "platform/clock.h"
#include "platform/window.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbtimer.h"
#include "toolbox/tbvideo.h"

namespace {

// Shared by every instance: the first object gets alias "DWXAvi1", the next "DWXAvi2", so two open
// videos never share an MCI alias.
int g_nextAlias = 1;

// Window handles go into the commands as unsigned 64-bit numbers: they are pointer-sized.
unsigned long long HandleNumber(HWND handle) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace

TBWinXAVIWindow::TBWinXAVIWindow() { std::snprintf(alias, sizeof alias, "DWXAvi%d", g_nextAlias++); }

TBWinXAVIWindow::~TBWinXAVIWindow() {
  TBWinXAVIWindow::Stop();
  TBVideo::Stop();
}

TBWinXAVIWindow* TBWinXAVIWindow::Create(TBWindow* parent, const char* name, int x, int y, int width, int height,
                                         uint32_t style) {
  // Nothing is created without a parent, a file name and the system window object.
  if (parent == nullptr || name == nullptr || TBTheSysWindow == nullptr) return nullptr;
  auto* video = new TBWinXAVIWindow();
  // Its result is ignored; success is decided by the file open below.
  mciSendStringA("open AVIVideo", nullptr, 0, nullptr);
  if (mciSendStringA(TBFormatTemp("open \"%s\" alias %s parent %llu", name, video->alias, HandleNumber(parent->handle)),
                     nullptr, 0, nullptr) != 0) {
    delete video;
    return nullptr;
  }
  // Fallback of 320 x 240 when the "where" query fails or does not give four numbers.
  int rect[4] = {0, 0, 320, 240};
  char answer[128] = {};
  if (mciSendStringA(TBFormatTemp("where %s source", video->alias), answer, sizeof answer, nullptr) == 0) {
    int r[4];
    if (std::sscanf(answer, "%d %d %d %d", &r[0], &r[1], &r[2], &r[3]) == 4)
      for (int i = 0; i < 4; ++i) rect[i] = r[i];
  }
  // A nonzero width or height overrides the source size; zero keeps it.
  if (width != 0) rect[2] = width;
  if (height != 0) rect[3] = height;
  // The low eight bits of style are kept out of the window style and WS_VISIBLE is always added;
  // bit 0 asks for centring.
  const DWORD windowStyle = (style | WS_VISIBLE) & ~0xFFu;
  if (style & 1) {
    RECT adjusted{rect[0], rect[1], rect[2], rect[3]};
    // The rectangle grows by the frame, so centring uses the outer size: a 640 x 480 client and an
    // adjusted right of 324 give x = 158.
    AdjustWindowRect(&adjusted, windowStyle, FALSE);
    int client[4] = {0, 0, 0, 0};
    parent->GetClientRect(client);
    x = (client[2] - adjusted.right) / 2;
    y = (client[3] - adjusted.bottom) / 2;
  }
  TBWinXWindow* main = TBTheSysWindow->mainWindow;
  // mainWindow points at parent only for this Create call and is restored right after.
  TBTheSysWindow->mainWindow = static_cast<TBWinXWindow*>(parent);
  video->window = static_cast<TBWinXWindow*>(TBTheSysWindow->Create(name, TBWinXSysWindow::DefaultWindowHook, windowStyle, x, y, rect[2], rect[3]));
  TBTheSysWindow->mainWindow = main;
  if (video->window == nullptr ||
      mciSendStringA(TBFormatTemp("window %s handle %llu", video->alias, HandleNumber(video->window->handle)), nullptr,
                     0, nullptr) != 0) {
    delete video;
    return nullptr;
  }
  mciSendStringA(TBFormatTemp("put %s destination", video->alias), nullptr, 0, nullptr);
  // Notification goes to the new window's handle.
  mciSendStringA(TBFormatTemp("play %s notify", video->alias), nullptr, 0, video->window->handle);
  return video;
}

bool TBWinXAVIWindow::IsPlaying() {
  if (window == nullptr) return false;
  char mode[300] = {};
  // A failed status query counts as not playing.
  if (mciSendStringA(TBFormatTemp("status %s mode", alias), mode, sizeof mode, nullptr) != 0) return false;
  return strcasecmp(mode, "playing") == 0 || strcasecmp(mode, "seeking") == 0;
}

void TBWinXAVIWindow::Update() {
  if (window == nullptr) return;
  // Stop clears window, so once the video ends later calls return at the first line.
  if (!IsPlaying()) {
    Stop();
    return;
  }
  // One static timer for every instance; when its Remaining is not positive the thread yields its
  // time slice with Sleep(0).
  static TBCountDownTimer slice(5);
  if (slice.Remaining(1) <= 0) Sleep(0);
}

void TBWinXAVIWindow::Stop() {
  // Only the first call after Create has a window to close; TBVideo::Stop runs on every call.
  if (window != nullptr) {
    mciSendStringA(TBFormatTemp("stop %s", alias), nullptr, 0, nullptr);
    mciSendStringA(TBFormatTemp("close %s", alias), nullptr, 0, nullptr);
    TBTheSysWindow->Destroy(window);
    window = nullptr;
  }
  TBVideo::Stop();
}
