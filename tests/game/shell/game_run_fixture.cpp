/*
 * Runs the game in a child process and records what it does, for tests that check a whole start-up
 * and shutdown. The parent side, GameRunTest::Run, writes setup.txt into a temporary folder. It
 * forks, re-executes this test binary filtered to GameProbe.Runs, waits up to the run limit, and
 * reads back trace.txt and, optionally, stderr.txt. In the child, GameProbe.Runs applies each
 * setup line, hooks TheFishing's step and plugin callbacks, and calls WinMain. Each step writes
 * the calls noted since the previous step, then one line describing the game state. After "first
 * screens", the play loop is swapped for one that traces each frame and sets the quit flag.
 */
#include "game/shell/game_run_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "facet/core/badevice.h"
#include "game/online/exports.h"
#include "game/online/mpscreens.h"
#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"
#include "game/shell/fishing.h"
#include "game/world/framerate.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "game/world/smallscene.h"
#include "game/world/callrecord.h"
#include "platform/d3d8.h"
#include "platform/files.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/systime.h"
#include "platform/gl_test_setup.h"
#include "platform/mutex.h"
#include "platform/window.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbmouse.h"
#include "toolbox/interface/tbibutton.h"
#include "tools/gamedata/firstrun.h"
#include "tools/volpack/volpack.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbsysbuffer.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbtexttable.h"
#include "toolbox/tbvolume.h"
#include "toolbox/tbwindow.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Set only in the child; it names the run folder and is what makes GameProbe.Runs do anything.
constexpr const char* kProbeVariable = "TIDEWAKE_GAME_PROBE";
// Once this much time has passed, the parent kills the child with SIGKILL.
constexpr auto kRunLimit = std::chrono::seconds(180);

// ---- the parent's half -------------------------------------------------------------------------

std::vector<std::string> ReadLines(const std::string& path) {
  // A missing or unreadable file gives an empty list rather than an error.
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Polls every 20 ms with WNOHANG and returns the child's exit code. It returns -1 if the child was
// ended by a signal or outran kRunLimit; in that case it is killed and then reaped, so no zombie
// remains.
int WaitWithLimit(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + kRunLimit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// ---- the child's half --------------------------------------------------------------------------

struct Probe {
  // Used for every file path the probe opens or creates.
  std::string folder;         // POSIX
  std::string windowsFolder;  // the same in Windows form
  // Opened for appending, so lines written by earlier steps are never lost.
  FILE* trace = nullptr;
  // Index into CallLog.calls of the first call not yet written to the trace.
  size_t callsSeen = 0;
  // Replaced by the "frames" setup line.
  int frames = 2;             // frames before the recording loop sets the quit flag
};

// Shared by the setup code, the step and plugin hooks, and the recording loop.
Probe gProbe;

std::string Mapped(std::string text) {
  const std::string program = TBSys.programFolder;
  for (const auto& [from, to] : {std::pair{gProbe.windowsFolder, std::string("<run>")},
                                 std::pair{gProbe.folder, std::string("<run>")}, std::pair{program, std::string("<program>")}}) {
    // An empty search string would be found at 0 forever, so it is skipped.
    if (from.empty()) continue;
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  }
  return text;
}

// One line of the trace; a newline inside reads "\n".
void Write(const std::string& line) {
  std::string text = Mapped(line);
  // Escaping keeps each entry on one line, so the parent's ReadLines sees exactly one trace entry
  // per line.
  for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\\n");
  std::fprintf(gProbe.trace, "%s\n", text.c_str());
  // Flushed at once because the child ends with _exit, which does not flush stdio, or it may be
  // killed by the parent.
  std::fflush(gProbe.trace);
}

// The noted calls since the last step.
void WriteCalls() {
  // Advancing callsSeen means each noted call is written once, indented two spaces under the step
  // or frame that follows it.
  for (; gProbe.callsSeen < CallLog.calls.size(); ++gProbe.callsSeen) Write("  " + CallLog.calls[gProbe.callsSeen]);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Output longer than 1023 characters is cut off by vsnprintf.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string Volumes(uint32_t group) {
  // Lists the paths of one group in list order, each in brackets and separated by spaces, for
  // example "[a] [b]"; an empty group gives "".
  std::string out;
  for (TBVolume* v = TBVolumeListHead(); v != nullptr; v = v->next) {
    if (v->group != group) continue;
    out += std::string(out.empty() ? "" : " ") + "[" + v->path + "]";
  }
  return out;
}

std::string Drivers() {
  // Names each event driver in list order with its priority, for example "keyboard 3, mouse 2";
  // any driver that matches none of the known ones reads "other".
  std::string out;
  TBArray<TBEventDriver*>& list = TBEventDriver::List();
  for (int i = 0; i < list.count; ++i) {
    TBEventDriver* d = list[i];
    const char* who = d == TBTheKeyboard ? "keyboard" : d == TBTheMouse ? "mouse"
                      : d == &TheFishing.postEvent ? "posted events" : d == &TheFishing.gamePads ? "pads" : "other";
    out += Format("%s%s %u", out.empty() ? "" : ", ", who, d->priority);
  }
  return out;
}

// How many of n short (or long) texts the pools hold before the heap takes over.
int PoolSlots(size_t length, TBTextTable::Storage pool, int tries) {
  // Each text is i zero-padded to length digits; for length 4, i = 7 gives "0007". A fresh table
  // is used so earlier entries do not skew the count, and it is cleared afterwards.
  TBTextTable table;
  int inPool = 0;
  for (int i = 0; i < tries; ++i) {
    std::string text = Format("%0*d", static_cast<int>(length), i);
    const uint32_t id = table.Add(0, text.c_str());
    if (TBTextTable::StorageOf(table.GetText(id)) == pool) ++inPool;
  }
  table.Clear();
  return inPool;
}

std::string WindowPlacement() {
  const HWND window = TheFishing.windowHandle;
  // The steps before the window exists read "none".
  if (window == nullptr) return "none";
  RECT outer{}, client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const int midX = (outer.left + outer.right) / 2, midY = (outer.top + outer.bottom) / 2;
  // Centring is judged on the outer rectangle, with one pixel of slack for the integer halving.
  const bool centred = std::abs(midX - screenW / 2) <= 1 && std::abs(midY - screenH / 2) <= 1;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof cls);
  return Format("\"%s\" class %s client %ldx%ld, %s, style 0x%08X", TheFishing.mainWindow != nullptr ? "Tidewake" : "",
                cls, static_cast<long>(client.right), static_cast<long>(client.bottom),
                centred ? "centred" : Format("client at %ld,%ld", static_cast<long>(origin.x), static_cast<long>(origin.y)).c_str(),
                static_cast<unsigned>(GetWindowLongA(window, GWL_STYLE) & ~WS_VISIBLE));
}

// Maps a step name to a description of the state that step should have produced. An unknown step
// gives "", which leaves the step line without a colon part.
std::string Observe(const std::string& step) {
  Fishing& game = TheFishing;
  if (step == "single instance") return TBTheSysWindow->classNameOverride;
  if (step == "run folder") {
    char cwd[300] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    return cwd;
  }
  if (step == "settings") return game.settings.path;
  if (step == "text pools")
    return Format("%d short, %d long", PoolSlots(4, TBTextTable::ShortPool, 300), PoolSlots(24, TBTextTable::LongPool, 600));
  if (step == "input drivers" || step == "game pads") {
    // The pad names are gathered for both steps but only appear in the "game pads" description.
    std::string pads;
    for (int i = 0; i < game.gamePads.count; ++i) pads += Format(" %s", game.gamePads.Name(i));
    if (step == "input drivers") return Drivers();
    const Gamepad& list = game.gamePads;
    // True only when the pad list is wired to ThePlayer's own pad and control option and has an
    // on-screen marker.
    const bool angler = list.profilePad == &ThePlayer.gamePad && list.controlOption == &ThePlayer.controlOption &&
                        list.markerOnScreen != nullptr;
    return Drivers() + Format("; pads%s, selected %d%s", pads.c_str(), list.selected, angler ? ", on the angler" : "");
  }
  if (step == "data paths") {
    std::string paths;
    // Data paths 1 to 6 are listed in order, with a null one shown as (null).
    for (int n = 1; n <= 6; ++n) {
      const char* path = game.dataPaths.GetDataPath(n);
      paths += Format("%s\"%s\"", n > 1 ? " " : "", path != nullptr ? path : "(null)");
    }
    return paths + "; group 10 " + Volumes(10) + "; group 0 " + Volumes(0);
  }
  if (step == "main window" || step == "show" || step == "restore") {
    std::string seen = WindowPlacement() + (IsWindowVisible(game.windowHandle) ? ", shown" : ", hidden");
    // A message posted once the window exists is taken by the pump that follows the show.
    constexpr UINT kMarker = WM_USER + 77;
    // The marker is posted only at "main window". At "show", a peek without removal finds it still
    // queued ("not pumped") or already taken ("pumped").
    if (step == "main window" && game.windowHandle != nullptr) PostMessageA(game.windowHandle, kMarker, 0, 0);
    MSG msg{};
    if (step == "show") seen += PeekMessageA(&msg, nullptr, kMarker, kMarker, PM_NOREMOVE) ? ", not pumped" : ", pumped";
    return seen;
  }
  if (step == "back buffer") {
    // Dereferenced without a check: this step is expected only while the back buffer exists.
    TBWinXBuffer* b = game.backBuffer;
    return Format("%dx%d format %d, %s", b->image.width, b->image.height, b->GetPixelFormat(),
                  b->GetWindow() == game.mainWindow && b->GetWindow() != nullptr ? "on the main window" : "elsewhere");
  }
  if (step == "wait cursor") return Format("cursor %d", TBTheSysCursor->Request(TBCURSOR_QUERY, 0));
  if (step == "engine" || step == "stop engine")
    return game.started && badevice_engineInstance->status == ENGINE_STARTED ? "running" : "not running";
  if (step == "volumes") return "group 0 " + Volumes(0);
  if (step == "files") {
    // When the cache is empty, the size reads 0.
    const uint32_t size = TBFileCache.count > 0 ? TBFileCache[0].size : 0;
    return Format("flags %u, cache %d x %u", TBFileFlags, TBFileCache.count, size);
  }
  if (step == "sound") {
    std::string devices;
    for (TBSoundDevice* d = TBSoundDevice::List; d != nullptr; d = d->next)
      devices += Format(" %u..%u", d->first, d->first + d->count);
    return Format("devices%s; pausing %s; button sounds %d %d %d", devices.c_str(), TBPauseSound ? "on" : "off",
                  TBDefaultButtonSounds[1], TBDefaultButtonSounds[2], TBDefaultButtonSounds[3]);
  }
  if (step == "scene" || step == "delete scene")
    return CurrentScene == nullptr ? "none" : dynamic_cast<SmallScene*>(CurrentScene) != nullptr ? "small scene" : "other";
  if (step == "graphic level") return Format("%d, stored %s", game.graphicLevel,
                                             game.settings.ReadString(nullptr, "GraphicSetting", "none"));
  if (step == "overlay") {
    const FrameRateBuffer* overlay = game.frameRate;
    if (overlay == nullptr) return "none";
    TBArray<FacetBuffer*>& list = FacetBuffer::List();
    // The present offsets are shown negated. "in front" means the overlay is the last facet buffer
    // in the list.
    return Format("%dx%d at %d,%d%s, %d x %d tiles", overlay->image.width, overlay->image.height, -overlay->presentX,
                  -overlay->presentY, list.count > 0 && list[list.count - 1] == overlay ? " in front" : "",
                  overlay->columns, overlay->rows);
  }
  if (step == "profile") {
    // The current angler, and whether its folder now holds its profile.
    const bool saved = fs::exists(gProbe.folder + "/" + ThePlayer.folder + "/Player.sav");
    return Format("%s in %s, %s", ThePlayer.name, ThePlayer.folder, saved ? "saved" : "not saved");
  }
  if (step == "quit") return game.quit ? "set" : "clear";
  if (step == "delete back buffer") return game.backBuffer == nullptr ? "none" : "kept";
  if (step == "destroy session") return TheOnlineSession == nullptr ? "none" : "kept";
  return "";
}

// The calls made since the last step are written above the step's own line, so they read as the
// work that led to it.
void OnStep(const char* step) {
  WriteCalls();
  const std::string seen = Observe(step);
  Write(std::string("step ") + step + (seen.empty() ? "" : ": " + seen));
}

// Indented like a noted call, so it sits among the calls of the step that attaches the plugin.
void OnPlugin(const char* name) { Write(std::string("  plugin ") + name); }

// The play loop, telling each slot call; it sets the quit flag in the update of the last frame.
class RecordingLoop : public MainProgramLoop {
 public:
  void Frame(int fps) override {
    // frame_ is advanced only here, so Update, Render and DrawOverlays of a frame share its
    // number.
    Write(Format("frame %d: Frame %d", ++frame_, fps));
    MainProgramLoop::Frame(fps);
  }
  void Update() override {
    Write(Format("frame %d: Update", frame_));
    MainProgramLoop::Update();
    // With frames = 2, the quit flag is set in the Update of frame 2, after that update has run.
    if (frame_ >= gProbe.frames) TheFishing.quit = true;
  }
  void Render() override {
    Write(Format("frame %d: Render", frame_));
    MainProgramLoop::Render();
  }
  void DrawOverlays() override {
    Write(Format("frame %d: DrawOverlays", frame_));
    MainProgramLoop::DrawOverlays();
    // The calls noted during the frame follow its slot lines, which keeps each frame's calls
    // together.
    WriteCalls();
  }

 private:
  int frame_ = 0;
};

RecordingLoop gRecordingLoop;

void OnStepThenLoop(const char* step) {
  OnStep(step);
  // The swap happens after the step is traced, so frame tracing starts with the first frame after
  // "first screens".
  if (std::strcmp(step, "first screens") == 0) TheFishing.loop = &gRecordingLoop;
}

// "<run>" in a setup value is the run folder.
std::string Value(std::string value) {
  // 5 is the length of "<run>"; each occurrence becomes the Windows form of the run folder.
  for (size_t at; (at = value.find("<run>")) != std::string::npos;) value.replace(at, 5, gProbe.windowsFolder);
  return value;
}

// The lobby road's transport: made only when the script says so, the host when it says so.
struct ProbeOnline {
  bool connect = false;
  bool master = false;
} gProbeOnline;

// It notes what shows the session at work: its making, each frame's look at the queue, leaving.
class ProbeTransport : public ScriptedTransport {
 public:
  // host is 1 when the script made this side the master and 0 otherwise.
  ProbeTransport() : ScriptedTransport(1) { host = gProbeOnline.master ? 1 : 0; }
  ~ProbeTransport() override { NoteCall("Transport deleted"); }
  int PeekSize(uint32_t* size) override {
    NoteCall("Transport::PeekSize");
    return ScriptedTransport::PeekSize(size);
  }
  int Leave() override {
    NoteCall("Transport::Leave");
    return ScriptedTransport::Leave();
  }
};

// The connect info is ignored. The script alone decides whether a transport is made, and each
// attempt is noted either way.
TBComm* ScriptedProbeTransport(const OnlineConnectInfo&) {
  NoteCall("MakeTransport %s", gProbeOnline.connect ? "made" : "refused");
  return gProbeOnline.connect ? new ProbeTransport : nullptr;
}

// Splits a line into a word, the rest, the first field of the rest, and the remainder with "<run>"
// expanded. For "registry RunDir <run>\\data", first is "RunDir" and second is the Windows run
// folder followed by "\\data". Unknown words return false, and the child then exits with 90.
bool ApplySetup(const std::string& line, std::string& commandLine, bool& runDir) {
  std::istringstream in(line);
  std::string what;
  in >> what;
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  const size_t space = rest.find(' ');
  const std::string first = rest.substr(0, space), second = space == std::string::npos ? "" : Value(rest.substr(space + 1));
  if (what == "args") {
    commandLine = rest;
  } else if (what == "ini") {
    // "Game|Fullscreen" gives section Game and key Fullscreen; "|GraphicSetting" has an empty
    // section, which is written with a null section.
    const size_t bar = first.find('|');
    const std::string section = first.substr(0, bar), key = first.substr(bar + 1);
    TBRegistry ini(nullptr);
    ini.Open((gProbe.windowsFolder + "\\Fishing.ini").c_str());
    ini.WriteString(section.empty() ? nullptr : section.c_str(), key.c_str(), second.c_str());
  } else if (what == "registry") {
    std::unique_ptr<TBRegistry> key(TBSystemRegistry->Create(kProductKey));
    key->WriteString(nullptr, first.c_str(), second.c_str());
    // Setting RunDir here stops the probe from writing its own RunDir default before WinMain.
    if (first == "RunDir") runDir = true;
  } else if (what == "no-rundir") {
    // Suppresses the default RunDir so the game starts with none stored.
    runDir = true;
  } else if (what == "unreadable-ini") {
    fs::remove(gProbe.folder + "/Fishing.ini");
    // A folder in the place of Fishing.ini leaves a path that exists but cannot be read as a file.
    fs::create_directory(gProbe.folder + "/Fishing.ini");
  } else if (what == "script") {
    // atoi gives 0 for text that is not a number, which reads as off.
    const int value = std::atoi(second.c_str());
    if (first == "connect") gProbeOnline.connect = value != 0;
    if (first == "master") gProbeOnline.master = value != 0;
    if (first == "host") TheMPScreensScript.hostResult = value;
    if (first == "wait") TheMPScreensScript.waitResult = value;
  } else if (what == "profiles") {
    std::istringstream names(rest);
    // Names are comma separated; each one gets a Player-<name> folder holding a saved profile.
    for (std::string name; std::getline(names, name, ',');) {
      fs::create_directory(gProbe.folder + "/Player-" + name);
      Player angler;
      angler.SetName(name.c_str());
      angler.SetFolder((gProbe.windowsFolder + "\\Player-" + name).c_str());
      angler.SaveProfile();
    }
  } else if (what == "player") {
    // A new angler named so: saved into a new folder.
    ThePlayer.SetName(rest.c_str());
    ThePlayer.SetFolder("");
  } else if (what == "no-video-modes") {
    // An adapter with no mode and no windowed rendering: the engine cannot select its device.
    D3D8Adapter adapter = D3D8DefaultAdapter();
    adapter.modes.clear();
    adapter.caps.Caps2 &= ~D3DCAPS2_CANRENDERWINDOWED;
    D3D8SetAdapters({adapter});
  } else if (what == "counter-on-clock") {
    // The performance counter in nanoseconds of the (test) clock.
    static const PlatformTestCounter counter{[] { return static_cast<LONGLONG>(timeGetTime()) * 1000000; }, 1000000000LL};
    PlatformSetTestPerformanceCounter(&counter);
  } else if (what == "first-run-settings") {
    // The data-set builder's settings under this program's own section, and a benchmark that
    // says when it runs.
    const std::string program = fs::read_symlink("/proc/self/exe").filename().string();
    std::string error;
    if (!WriteFirstRunSettings(gProbe.folder, error, program.c_str())) return false;
    // The benchmark writes a trace line each time it runs and returns 0.0.
    TheFishing.graphicBenchmark = [] {
      Write("graphic benchmark");
      return 0.0;
    };
  } else if (what == "frames") {
    // Sets how many traced frames run before the recording loop sets quit.
    gProbe.frames = std::atoi(rest.c_str());
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The child: prepares as its setup file says, then runs the game through its entry point.
TEST(GameProbe, Runs) {
  const char* folder = std::getenv(kProbeVariable);
  // Without the variable, this is an ordinary test run and the probe is skipped.
  if (folder == nullptr) GTEST_SKIP() << "started by the game's run tests in a process of its own";
  gProbe.folder = folder;
  gProbe.windowsFolder = PlatformWindowsPath(folder);
  gProbe.trace = std::fopen((gProbe.folder + "/trace.txt").c_str(), "a");
  ASSERT_NE(gProbe.trace, nullptr);
  PlatformSetLockFolder(folder);
  std::string commandLine;
  bool runDir = false;
  for (const std::string& line : ReadLines(gProbe.folder + "/setup.txt")) {
    if (!ApplySetup(line, commandLine, runDir)) {
      Write("bad setup line: " + line);
      // _exit leaves without running gtest's teardown or report; the parent reads 90 as a bad
      // setup.
      _exit(90);
    }
  }
  if (!runDir) {
    // By default, RunDir points at the run folder.
    std::unique_ptr<TBRegistry> key(TBSystemRegistry->Create(kProductKey));
    key->WriteString(nullptr, "RunDir", gProbe.windowsFolder.c_str());
  }
  // Setting TIDEWAKE_PROBE_NO_GL skips the GL preparation.
  if (std::getenv("TIDEWAKE_PROBE_NO_GL") == nullptr) PrepareGLForTests();
  SetOnlineTransportMaker(ScriptedProbeTransport);
  // All hooks and the call log are installed before WinMain, so the first step is already traced.
  TheFishing.stepDone = OnStepThenLoop;
  TheFishing.pluginAttached = OnPlugin;
  CallLog.on = true;
  TBTheApp = &TheFishing;
  WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
  Write("WinMain returned");
  // Exiting with 91 marks that WinMain returned normally, without gtest adding its own output or
  // exit code.
  _exit(91);
}

void GameRunTest::SetUp() {
  // Each test gets its own folder, so the setup, registry, trace and error files of one run never
  // mix with another's.
  folder = MakeTempFolder("tidewake-run");
  ASSERT_FALSE(folder.empty());
}

void GameRunTest::TearDown() { fs::remove_all(folder); }

GameRun GameRunTest::Run(const GameSetup& setup) {
  // An empty volume is built once per folder, and only when the setup asks for a data set.
  if (setup.dataSet && !fs::exists(folder + "/Common.tbv")) {
    std::vector<uint8_t> empty;
    std::string error;
    EXPECT_TRUE(VolpackBuild({}, empty, error)) << error;
    std::ofstream(folder + "/Common.tbv", std::ios::binary)
        .write(reinterpret_cast<const char*>(empty.data()), static_cast<std::streamsize>(empty.size()));
  }
  {
    // The scope closes the file before the fork, so the child reads the whole setup.
    std::ofstream out(folder + "/setup.txt");
    if (setup.firstRun) {
      out << "first-run-settings\n";
    } else {
      // Without a first run, the game is set to a window rather than full screen, with graphic
      // setting 9.
      out << "ini Game|Fullscreen 0\n" << "ini |GraphicSetting 9\n";
    }
    if (!setup.commandLine.empty()) out << "args " << setup.commandLine << "\n";
    for (const std::string& line : setup.lines) out << line << "\n";
  }
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The probe runs whole, whichever shard of the suite started it.
    for (const char* sharding : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
      unsetenv(sharding);
    setenv(kProbeVariable, folder.c_str(), 1);
    // Points the child's registry at a file in the run folder.
    setenv("TIDEWAKE_REGISTRY", (folder + "/registry.txt").c_str(), 1);
    for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
    // Exit 97 means stderr could not be redirected, and 98 means the re-execution failed.
    if (setup.captureErrors && !std::freopen((folder + "/stderr.txt").c_str(), "w", stderr)) _exit(97);
    // Re-executing gives a fresh process image running only GameProbe.Runs.
    execl("/proc/self/exe", "probe", "--gtest_filter=GameProbe.Runs", static_cast<char*>(nullptr));
    _exit(98);
  }
  GameRun run;
  // If fork fails, the run is returned with its default values.
  if (pid < 0) return run;
  run.status = WaitWithLimit(pid);
  run.trace = ReadLines(folder + "/trace.txt");
  if (setup.captureErrors) {
    run.errors = ReadLines(folder + "/stderr.txt");
    // A sanitizer's report lands there too: show it.
    if (run.status != 0)
      for (const std::string& line : run.errors) std::fprintf(stdout, "child: %s\n", line.c_str());
  }
  return run;
}

std::vector<std::string> GameRunTest::LinesWith(const GameRun& run, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : run.trace) {
    // rfind at position 0 matches only at the start, so this keeps the lines that begin with
    // prefix.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}
