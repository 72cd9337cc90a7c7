#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/mutex.h"
#include "platform/window.h"
#include "scoped_environment.h"
#include "toolbox/report_fixture.h"
#include "toolbox/tbapp.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbpixel.h"
#include "temp_folder.h"

namespace {

class SysWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetScreenSize(1280, 1024);
    TBShowCommand = SW_SHOWNORMAL;
  }
  void TearDown() override {
    if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
    PlatformSetScreenSize(0, 0);
    TBShowCommand = SW_SHOWNORMAL;
  }
};

struct ScrollCall {
  int mode, dx, dy;
};
ScrollCall gScroll{};
class ScrollWindow : public TBWinXWindow {
 public:
  using TBWinXWindow::TBWinXWindow;
  void Scroll(int mode, int dx, int dy) override { gScroll = {mode, dx, dy}; }
};

}  // namespace

TEST_F(SysWindowTest, DefaultMainWindowIsVisibleCentredWithItsClientSizeAndNoScrollBars) {
  TBWindow* main = TBTheSysWindow->Create(nullptr, nullptr, 0, TBWINDOW_CENTRE, TBWINDOW_CENTRE, 640, 480);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(TBTheSysWindow->mainWindow, main);
  EXPECT_TRUE(main->IsVisible());
  int rect[4];
  ASSERT_EQ(main->GetClientRect(rect), 1);
  EXPECT_EQ(rect[0], 0);
  EXPECT_EQ(rect[1], 0);
  EXPECT_EQ(rect[2], 640);
  EXPECT_EQ(rect[3], 480);
  RECT outer{};
  GetWindowRect(main->handle, &outer);
  EXPECT_EQ(outer.left, (1280 - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (1024 - (outer.bottom - outer.top)) / 2);
  const DWORD style = static_cast<DWORD>(GetWindowLongA(main->handle, GWL_STYLE));
  EXPECT_EQ(style & 0x16FF0000u, 0x16FF0000u);  // the default style and the clipping bits
  for (int bar : {SB_HORZ, SB_VERT}) {
    int lo = -1, hi = -1;
    GetScrollRange(main->handle, bar, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
  }
  // The window object came from the shared procedure with the default hook.
  EXPECT_EQ(main->hook, TBWinXSysWindow::DefaultWindowHook);
  EXPECT_EQ(TBTheSysWindow->FromHandle(main->handle, 0), main);
}

TEST_F(SysWindowTest, ClientAreaIsPlacedAtTheGivenPosition) {
  TBWindow* main = TBTheSysWindow->CreateParent("at", nullptr, 0x80CA0000u, 30, 40, 800, 600);
  ASSERT_NE(main, nullptr);
  POINT p{0, 0};
  main->ClientToScreen(&p);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 40);
  char title[16];
  GetWindowTextA(main->handle, title, sizeof(title));
  EXPECT_STREQ(title, "at");
}

TEST_F(SysWindowTest, MaximisedAndMinimisedStylesSetTheShowCommand) {
  struct Case {
    DWORD style;
    int show;
  };
  const Case cases[] = {{WS_MAXIMIZE | WS_CAPTION, 3}, {WS_MINIMIZE | WS_MAXIMIZE | WS_CAPTION, 6}};
  for (const Case& c : cases) {
    TBShowCommand = SW_SHOWNORMAL;
    TBWindow* main = TBTheSysWindow->CreateParent("s", nullptr, c.style, 0, 0, 100, 100);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(TBShowCommand, c.show);
    TBTheSysWindow->Destroy(main);
  }
}

TEST_F(SysWindowTest, ASecondParentIsRefusedWithItsMessage) {
  ASSERT_NE(TBTheSysWindow->CreateParent("one", nullptr, 0, 0, 0, 100, 100), nullptr);
  ReportCapture reports;
  EXPECT_EQ(TBTheSysWindow->CreateParent("two", nullptr, 0, 0, 0, 100, 100), nullptr);
  ASSERT_EQ(reports.errors.size(), 1u);
  EXPECT_EQ(reports.errors[0], "TBWinXSysWindow::CreateParent: Only one parent window can be created!");
}

TEST_F(SysWindowTest, DestroyingTheMainWindowPostsQuitZeroAndClearsTheField) {
  std::unique_ptr<TBWindow> main(TBTheSysWindow->CreateParent("q", nullptr, 0, 0, 0, 100, 100));
  ASSERT_NE(main, nullptr);
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  const HWND handle = main->handle;
  DestroyWindow(handle);  // as the close box does
  EXPECT_EQ(TBTheSysWindow->mainWindow, nullptr);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 0u);
  // The handle left the map on WM_DESTROY; the object is the caller's to delete.
  EXPECT_NE(TBTheSysWindow->FromHandle(handle, 0), main.get());
}

TEST_F(SysWindowTest, ChildrenAreCentredInTheMainWindowAndFoundByTitle) {
  TBWindow* main = TBTheSysWindow->CreateParent("main", nullptr, 0x80CA0000u, 0, 0, 800, 600);
  ASSERT_NE(main, nullptr);
  TBWindow* child = TBTheSysWindow->Create("kid", nullptr, WS_VISIBLE, TBWINDOW_CENTRE, TBWINDOW_CENTRE, 200, 100);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child->handle), main->handle);
  int rect[4];
  ASSERT_EQ(child->GetClientRect(rect), 1);
  EXPECT_EQ(rect[0], 300);
  EXPECT_EQ(rect[1], 250);
  EXPECT_EQ(rect[2], 200);
  EXPECT_EQ(rect[3], 100);
  EXPECT_TRUE(child->IsVisible());
  EXPECT_EQ(TBTheSysWindow->FindWindow(main, nullptr, "KID"), child);
  EXPECT_EQ(TBTheSysWindow->FindWindow(nullptr, nullptr, "main"), main);
  EXPECT_EQ(TBTheSysWindow->FindWindow(main, nullptr, "nobody"), nullptr);
  EXPECT_EQ(main->GetRelatedWindow(GW_CHILD), child);
  TBTheSysWindow->Destroy(child);
  EXPECT_TRUE(IsWindow(main->handle));
}

TEST_F(SysWindowTest, ACentredPopUpIsCentredOnTheMainWindowsClientAreaOnTheScreen) {
  TBWindow* main = TBTheSysWindow->CreateParent("main", nullptr, 0x80CA0000u, 130, 90, 800, 600);
  ASSERT_NE(main, nullptr);
  POINT origin{0, 0};
  main->ClientToScreen(&origin);
  ASSERT_EQ(origin.x, 130);
  ASSERT_EQ(origin.y, 90);
  TBWindow* popup =
      TBTheSysWindow->Create("pop", nullptr, WS_POPUP | WS_VISIBLE, TBWINDOW_CENTRE, TBWINDOW_CENTRE, 200, 100);
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(GetWindowLongA(popup->handle, GWL_STYLE) & WS_CHILD);
  POINT corner{0, 0};
  popup->ClientToScreen(&corner);
  EXPECT_EQ(corner.x, 130 + 300);
  EXPECT_EQ(corner.y, 90 + 250);
  RECT client{};
  GetClientRect(popup->handle, &client);
  EXPECT_EQ(client.right, 200);
  EXPECT_EQ(client.bottom, 100);
  TBTheSysWindow->Destroy(popup);
}

TEST_F(SysWindowTest, DefaultHandlingOfScrollMaximiseAndHitTests) {
  TBWindow* main = TBTheSysWindow->CreateParent("h", nullptr, WS_CAPTION | WS_VISIBLE, 0, 0, 800, 600);
  ASSERT_NE(main, nullptr);
  // Scrolling asks the window object; here one that records.
  ScrollWindow recorder(main->handle, nullptr);
  struct Case {
    UINT msg;
    WPARAM wParam;
    ScrollCall expected;
  };
  const Case cases[] = {
      {WM_HSCROLL, SB_PAGERIGHT, {1, 800, 0}},
      {WM_HSCROLL, SB_LINELEFT, {1, -16, 0}},
      {WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 42), {4, 42, 0}},
      {WM_HSCROLL, SB_RIGHT, {4, 777777, 0}},
      {WM_VSCROLL, SB_PAGEUP, {2, 0, -600}},
      {WM_VSCROLL, SB_BOTTOM, {8, 0, 777777}},
  };
  for (const Case& c : cases) {
    gScroll = {};
    EXPECT_EQ(TBTheSysWindow->WindowProc(&recorder, c.msg, c.wParam, 0), 0);
    EXPECT_EQ(gScroll.mode, c.expected.mode);
    EXPECT_EQ(gScroll.dx, c.expected.dx);
    EXPECT_EQ(gScroll.dy, c.expected.dy);
  }

  // A 640 x 480 buffer fits the 800 x 600 client area: maximising is swallowed.
  TBBuffer buffer(640, 480, TBPF_8888, false);
  buffer.SetWindow(main);
  EXPECT_FALSE(IsZoomed(main->handle));
  TBTheSysWindow->WindowProc(main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(IsZoomed(main->handle));
  buffer.SetWindow(nullptr);
  TBTheSysWindow->WindowProc(main, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(main->handle));

  // The close box of a window without a system menu is nowhere.
  RECT outer{};
  GetWindowRect(main->handle, &outer);
  const LPARAM closeBox = MAKELPARAM(static_cast<WORD>(outer.right - 6), static_cast<WORD>(outer.top + 8));
  EXPECT_EQ(DefWindowProcA(main->handle, WM_NCHITTEST, 0, closeBox), HTCLOSE);
  EXPECT_EQ(TBTheSysWindow->WindowProc(main, WM_NCHITTEST, 0, closeBox), HTNOWHERE);
  SetWindowLongA(main->handle, GWL_STYLE, GetWindowLongA(main->handle, GWL_STYLE) | static_cast<LONG>(WS_SYSMENU));
  EXPECT_EQ(TBTheSysWindow->WindowProc(main, WM_NCHITTEST, 0, closeBox), HTCLOSE);
}

namespace {
unsigned gCommand = 0;
class CommandApp : public TBApp {
 public:
  void OnCommand(unsigned command) override { gCommand = command; }
};
int gMouse = 0, gKeys = 0;
void CountMouse(TBWindow*, UINT, WPARAM, LPARAM) { ++gMouse; }
class CountingKeyboard : public TBWinXKeyboard {
 public:
  void HandleMessage(TBWindow*, UINT, WPARAM, LPARAM) override { ++gKeys; }
};
}  // namespace

TEST_F(SysWindowTest, CommandsGoToTheApplicationAndInputToTheDrivers) {
  TBWindow* main = TBTheSysWindow->CreateParent("c", nullptr, 0, 0, 0, 100, 100);
  ASSERT_NE(main, nullptr);
  CommandApp app;
  TBApp* saved = TBTheApp;
  TBTheApp = &app;
  SendMessageA(main->handle, WM_COMMAND, 1234, 0);
  TBTheApp = saved;
  EXPECT_EQ(gCommand, 1234u);

  const TBWindowServices savedServices = TBWindowServiceTable;
  TBWindowServiceTable.mouseMessage = CountMouse;
  CountingKeyboard keyboard;
  TBKeyboard* savedKeyboard = TBTheKeyboard;
  TBTheKeyboard = &keyboard;
  for (UINT msg : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEWHEEL, WM_SETCURSOR, WM_NCMOUSEMOVE})
    SendMessageA(main->handle, msg, 0, 0);
  for (UINT msg : {WM_KEYDOWN, WM_CHAR, WM_SYSKEYUP}) SendMessageA(main->handle, msg, 0, 0);
  SendMessageA(main->handle, WM_USER, 0, 0);
  TBWindowServiceTable = savedServices;
  TBTheKeyboard = savedKeyboard;
  EXPECT_EQ(gMouse, 5);
  EXPECT_EQ(gKeys, 3);
}

TEST_F(SysWindowTest, DialogTemplatesAndModalRuns) {
  EXPECT_EQ(TBTheSysWindow->DoModal(nullptr, nullptr), 0);
  auto* block = static_cast<uint8_t*>(TBBuildDialogTemplate("Hi", 0x00C00000u, 8, 16, 100, 50));
  ASSERT_NE(block, nullptr);
  const auto u16 = [&](int at) { return block[at] | (block[at + 1] << 8); };
  const uint32_t style = u16(0) | (static_cast<uint32_t>(u16(2)) << 16);
  EXPECT_EQ(style, 0x92C00001u);
  EXPECT_EQ(u16(8), 0);            // no items
  EXPECT_EQ(u16(10), 4);           // 4 * 8 / 8
  EXPECT_EQ(u16(12), 8);           // 8 * 16 / 16
  EXPECT_EQ(u16(14), 50);          // (8 + 400 - 1) / 8
  EXPECT_EQ(u16(16), 25);          // (16 + 400 - 1) / 16
  EXPECT_EQ(u16(22), 'H');
  EXPECT_EQ(u16(24), 'i');
  EXPECT_EQ(u16(26), 0);
  // The dialog runs until its hook ends it; its result comes back.
  EXPECT_EQ(TBTheSysWindow->DoModal(block, [](TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_INITDIALOG) PostMessageA(window->handle, WM_USER, 17, 0);
    if (msg == WM_USER) {
      EndDialog(window->handle, static_cast<INT_PTR>(wParam));
      return 1;
    }
    return TBTheSysWindow->DefaultDialogProc(window, msg, wParam, lParam);
  }),
            17);
  std::free(block);
}

TEST_F(SysWindowTest, RecreateKeepsTheObjectOnANewHandle) {
  TBWindow* main = TBTheSysWindow->CreateParent("r", nullptr, 0, 0, 0, 100, 100);
  ASSERT_NE(main, nullptr);
  const HWND old = main->handle;
  ASSERT_TRUE(TBTheSysWindow->Recreate(main));
  EXPECT_NE(main->handle, old);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_TRUE(IsWindow(main->handle));
  EXPECT_EQ(TBTheSysWindow->FromHandle(main->handle, 0), main);
  EXPECT_EQ(TBTheSysWindow->mainWindow, main);
}

namespace {

std::string gLockFolder;

// Asks for the single instance from a fresh process (this program, running only the probe).
int SingleInstanceInChild() {
  return RunProbeInChild("SingleInstanceProbe.*", "TIDEWAKE_INSTANCE_PROBE", gLockFolder);
}

}  // namespace

// The other process of the test below; does nothing in a normal run.
TEST(SingleInstanceProbe, Ask) {
  const char* folder = std::getenv("TIDEWAKE_INSTANCE_PROBE");
  if (folder == nullptr) GTEST_SKIP();
  PlatformSetLockFolder(folder);
  _exit(TBTheSysWindow->SingleInstance("Tidewake probe"));
}

TEST_F(SysWindowTest, TheFirstProcessGetsTheSingleInstanceAndTheSecondIsToldAnotherRuns) {
  gLockFolder = MakeTempFolder("tidewake-instance");
  ASSERT_FALSE(gLockFolder.empty());
  PlatformSetLockFolder(gLockFolder.c_str());
  EXPECT_EQ(TBTheSysWindow->SingleInstance("Tidewake probe"), 0);
  EXPECT_EQ(SingleInstanceInChild(), 1);
  // Once the main window exists the guard is let go, and the window carries the name as its
  // class, so that a later copy finds it and raises it when it is in this process.
  TBWindow* main = TBTheSysWindow->CreateParent("Tidewake", nullptr, 0, 0, 0, 100, 100);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(TBTheSysWindow->mutexes.count, 0);
  char cls[64];
  GetClassNameA(main->handle, cls, sizeof(cls));
  EXPECT_STREQ(cls, "Tidewake probe");
  EXPECT_EQ(TBTheSysWindow->SingleInstance("Tidewake probe"), 1);
  EXPECT_EQ(GetActiveWindow(), main->handle);
  // A copy started now takes the free guard, but finds the window and is told another runs.
  EXPECT_EQ(SingleInstanceInChild(), 1);
  // Once the window is gone a new copy is alone.
  TBTheSysWindow->Destroy(main);
  EXPECT_EQ(SingleInstanceInChild(), 0);
  PlatformSetLockFolder(nullptr);
  std::system(("rm -rf '" + gLockFolder + "'").c_str());
}

// A lock that cannot be made (here a folder stands where the lock file goes) is not another copy
// running: it is reported, and every copy runs.
TEST_F(SysWindowTest, ALockThatCannotBeMadeIsReportedAndTheCopyRuns) {
  gLockFolder = MakeTempFolder("tidewake-instance");
  ASSERT_FALSE(gLockFolder.empty());
  PlatformSetLockFolder(gLockFolder.c_str());
  const std::string planted = PlatformLockPath("Tidewake probe", ".lock");
  ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
  {
    ReportCapture reports;
    EXPECT_EQ(TBTheSysWindow->SingleInstance("Tidewake probe"), 0);
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_NE(reports.errors[0].find("cannot make the lock \"" + planted + "\""), std::string::npos)
        << reports.errors[0];
  }
  EXPECT_EQ(TBTheSysWindow->mutexes.count, 0);
  EXPECT_EQ(SingleInstanceInChild(), 0);
  PlatformSetLockFolder(nullptr);
  std::system(("rm -rf '" + gLockFolder + "'").c_str());
}

// No folder of the user's own for the lock at all (the cache folder cannot be made, the temporary
// folder's is open to everyone): whether another copy runs cannot be told, which is reported with
// each place tried, and the caller is told so (-1) rather than that it runs alone.
TEST_F(SysWindowTest, NoFolderForTheLockIsReportedAndCannotBeTakenForRunningAlone) {
  char base[] = "/tmp/tidewake-instance-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string home = std::string(base) + "/home", temporary = std::string(base) + "/tmp";
  std::ofstream(home) << "not a folder";
  const std::string planted = temporary + "/tidewake-" + std::to_string(getuid());
  std::filesystem::create_directories(planted);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  PlatformSetLockFolder(nullptr);
  {
    ScopedEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", nullptr);
    environment.Set("XDG_CACHE_HOME", nullptr);
    environment.Set("HOME", home.c_str());
    environment.Set("TMPDIR", temporary.c_str());
    ReportCapture reports;
    EXPECT_EQ(TBTheSysWindow->SingleInstance("Tidewake probe"), -1);
    ASSERT_EQ(reports.errors.size(), 1u);
    EXPECT_NE(reports.errors[0].find("no folder of the user's own holds the lock"), std::string::npos) << reports.errors[0];
    EXPECT_NE(reports.errors[0].find("\"" + planted + "\" is not used"), std::string::npos) << reports.errors[0];
    EXPECT_EQ(TBTheSysWindow->mutexes.count, 0);
  }
  std::system(("rm -rf '" + std::string(base) + "'").c_str());
}

namespace {

// A lock file held (flock) through a descriptor of its own, as another process would hold it.
struct HeldLock {
  HeldLock(const std::string& path, int how) : fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd >= 0 && flock(fd, how | LOCK_NB) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~HeldLock() {
    if (fd >= 0) close(fd);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  int fd;
};

}  // namespace

// $XDG_RUNTIME_DIR naming a folder that others can write to (/tmp on a misconfigured session):
// another user's lock and window announcement there do not end this copy. The folder is refused
// with a report, and the copy takes its lock in a folder of its own. A copy that does end says
// why.
TEST_F(SysWindowTest, ARuntimeFolderOthersCanWriteIsRefusedWithAReportAndTheCopyRuns) {
  const std::string made = MakeTempFolder("tidewake-instance");
  ASSERT_FALSE(made.empty());
  const char* base = made.c_str();
  const std::string shared = std::string(base) + "/shared", cache = std::string(base) + "/cache";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  PlatformSetLockFolder(shared.c_str());
  const HeldLock othersLock(PlatformLockPath("Tidewake probe", ".lock"), LOCK_EX);
  const HeldLock othersWindow(PlatformLockPath("tidewake probe", ".window"), LOCK_SH);
  PlatformSetLockFolder(nullptr);
  ASSERT_GE(othersLock.fd, 0);
  ASSERT_GE(othersWindow.fd, 0);
  {
    ScopedEnvironment environment;
    environment.Set("XDG_RUNTIME_DIR", shared.c_str());
    environment.Set("XDG_CACHE_HOME", cache.c_str());
    {
      ReportCapture reports;
      EXPECT_EQ(TBTheSysWindow->SingleInstance("Tidewake probe"), 0) << "the copy runs";
      ASSERT_EQ(reports.errors.size(), 1u);
      EXPECT_NE(reports.errors[0].find("$XDG_RUNTIME_DIR \"" + shared + "\" is not used: other users can write to it"),
                std::string::npos)
          << reports.errors[0];
    }
    EXPECT_EQ(TBTheSysWindow->mutexes.count, 1);
    for (int i = 0; i < TBTheSysWindow->mutexes.count; ++i) {
      ReleaseMutex(TBTheSysWindow->mutexes.data[i]);
      CloseHandle(TBTheSysWindow->mutexes.data[i]);
    }
    TBTheSysWindow->mutexes.Clear();

    // Its own lock held elsewhere: another copy runs, and this one is told so.
    const std::string own = PlatformLockPath("Tidewake probe", ".lock");
    EXPECT_EQ(own, cache + "/tidewake/tidewake-Tidewake_probe.lock");
    const HeldLock otherCopy(own, LOCK_EX);
    ASSERT_GE(otherCopy.fd, 0);
    ReportCapture reports;
    EXPECT_EQ(TBTheSysWindow->SingleInstance("Tidewake probe"), 1);
    ASSERT_EQ(reports.errors.size(), 2u);
    EXPECT_EQ(reports.errors[1], "TBWinXSysWindow::SingleInstance: another copy of \"Tidewake probe\" runs (its lock is "
                                 "held; lock \"" + own + "\"); this copy ends");
    EXPECT_EQ(TBTheSysWindow->mutexes.count, 0);
  }
  std::system(("rm -rf '" + std::string(base) + "'").c_str());
}
