#include "game/shell/fishing.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/tool/rtpng.h"
#include "game/online/chat.h"
#include "game/online/exports.h"
#include "game/online/quickmessage.h"
#include "game/online/session.h"
#include "game/screens/exports.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/globals.h"
#include "game/screens/intro.h"
#include "game/screens/livewell.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/proginterface.h"
#include "game/shell/graphics.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishmath.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/framerate.h"
#include "game/world/gamesound.h"
#include "game/world/lake.h"
#include "game/world/lakescene.h"
#include "game/world/marker.h"
#include "game/world/online.h"
#include "game/world/player.h"
#include "game/world/randomobjects.h"
#include "game/world/scene.h"
#include "game/world/screens.h"
#include "game/world/smallscene.h"
#include "platform/clock.h"
#include "platform/d3d8.h"
#include "platform/files.h"
#include "platform/gdi.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/savefile.h"
#include "platform/sdl_bridge.h"
#include "platform/testsettings.h"
#include "platform/window.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbilistbox.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbkeyboard.h"
#include "toolbox/tbmouse.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbsysbuffer.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbtexttable.h"
#include "toolbox/tbvideo.h"
#include "toolbox/tbvolume.h"
#include "toolbox/tbwindow.h"

using fishmath::kRadiansPerDegree;

Fishing TheFishing;

namespace {

// The main window: pop-up with caption, system menu and minimise box; no sizing frame, no maximise.
constexpr DWORD kMainWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// A screen-save request is refused while a game pad was used this recently.
constexpr uint32_t kPadKeepsScreenAwake = 60000;
// Window positions beyond 16 bits cannot be told to the window system.
constexpr int kPositionLimit = 32767;
// The translucent layer under the lobby's screens.
constexpr int32_t kLobbyLayerDepth = 101;
// The test clock's start when the test settings ask for it.
constexpr DWORD kTestClockStart = 1000;
// The data set's volume that every screen draws from (its fonts and skins): where it cannot be
// found, the data set is not there.
constexpr const char* kDataSetVolume = "Common.tbv";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ends the process with -1 (status 255) when a shut-down step faults; a handler already in place
// (a sanitizer's, which reports the fault and ends the process itself) is left alone.
void GuardShutdown() {
  struct sigaction guard {};
  guard.sa_handler = [](int) { _exit(-1); };
  sigemptyset(&guard.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) sigaction(signal, &guard, nullptr);
  }
}

// What a scripted run reads of the game. The innermost screen: the innermost modal one, else the
// main menu or the title screen, which run in the main loop.
std::string ScriptInnermostLayout() {
  ProgInterface* screen = InnermostScreen();
  if (screen == nullptr) screen = TheScreens.mainMenu;
  if (screen == nullptr) screen = TheScreens.intro;
  return screen != nullptr ? screen->layoutName : "";
}

bool ScriptWidgetPoint(uint32_t id, int32_t* x, int32_t* y) {
  TBHotspot* h = TBFindHotspot(id, 0);
  if (h == nullptr || (h->flags & TBHS_HIDDEN) || h->buffer == nullptr) return false;
  *x = h->x + h->width / 2 - h->buffer->presentX;
  *y = h->y + h->height / 2 - h->buffer->presentY;
  return true;
}

// The players of the online game whose status words are ready, this machine's left out.
int32_t ReadyOthers(const OnlineSession& session) {
  int32_t ready = 0;
  for (int32_t row = 0; row < session.PlayerCount(); ++row) {
    const OnlinePlayer* p = session.Player(row);
    if (static_cast<int64_t>(p->id) != session.GetMyId() && (p->statusFlags & STATUS_READY)) ++ready;
  }
  return ready;
}

// The test clock's wait: time moves by what is asked (a frame's step for a wait without end).
void AdvanceTestClock(DWORD milliseconds) {
  const uint32_t frame = PlatformGetTestSettings().frameMilliseconds;
  PlatformAdvanceTestClock(milliseconds == INFINITE ? frame : milliseconds);
  if (milliseconds == INFINITE) usleep(1000);
}

// The angler as the player sees it: the view is not the one from the helm (which leaves the angler
// out), and a point a metre above its seat, about its chest, lies ahead of the camera and inside
// the window by a tenth of its width at least, so that the figure is seen whole, not a sliver at
// an edge.
bool AnglerInView(const Fisherman& angler) {
  const Camera* camera = CurrentScene != nullptr ? CurrentScene->camera : nullptr;
  if (camera == nullptr || camera->mode == CAMERA_DRIVING) return false;
  const MarkerView view = Marker::CurrentView();
  const Point3F chest{angler.position.x, angler.position.y + 1.0f, angler.position.z};
  const float heading = view.cameraRotation.y * kRadiansPerDegree;
  const float ahead = (chest.x - view.cameraPosition.x) * std::sin(heading) + (chest.z - view.cameraPosition.z) * std::cos(heading);
  if (ahead <= 0.0f) return false;
  int x = 0, y = 0;
  Marker::Project(view, chest, x, y);
  const int margin = view.width / 10;
  return x >= margin && x < view.width - margin && y >= 0 && y < view.height;
}

}  // namespace

bool ScriptWidgetText(uint32_t id, std::string* shown) {
  TBHotspot* h = TBFindHotspot(id, 0);
  if (h == nullptr || (h->flags & TBHS_HIDDEN)) return false;
  // The chat's area draws the chat's lines itself.
  if (id == CHAT_TEXT_AREA && TheChat != nullptr) {
    *shown = TheChat->ShownText();
    return true;
  }
  TBIButton* widget = TBAsButton(h);
  if (auto* list = dynamic_cast<TBIListBox*>(widget)) {
    for (int32_t row = 0; row < list->GetCount(); ++row) {
      // A row's columns are parted by tabs, which a script's text shows as blanks.
      for (const char* c = list->GetItemText(row); c != nullptr && *c != '\0'; ++c) *shown += *c == '\t' ? ' ' : *c;
      *shown += '\n';
    }
    return true;
  }
  if (auto* box = dynamic_cast<TBIEditButton*>(widget)) {
    *shown = box->GetText();
    return true;
  }
  return false;
}

bool AppendNoteLine(const std::string& path, const std::string& line, std::string& reason) {
  FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    reason = path + " cannot be opened";
    return false;
  }
  const bool written = std::fprintf(file, "%s\n", line.c_str()) > 0;
  if (std::fclose(file) != 0 || !written) {
    reason = path + " cannot be written";
    return false;
  }
  return true;
}

// As the catch dialog's Keep: the livewell owns the fish it takes.
bool ScriptKeepFish(int32_t species, float pounds) {
  CatchRecord record{};
  record.species = species;
  record.weight = pounds;
  auto* fish = new LivewellFish(record);
  if (!AddToLivewell(fish)) return true;
  delete fish;
  return false;
}

bool ScriptSetLakeClock(int32_t milliseconds) {
  if (TheLake == nullptr) return false;
  TheLake->SetElapsedTime(static_cast<uint32_t>(milliseconds));
  return true;
}

// How far the nearest active fish that follows the lure is from it, in whole units;
// kNoFollower when none follows (or there is no lake or lure).
int32_t NearestFollowerDistance(const FishPopulation* population, const Lure* lure) {
  float nearest = static_cast<float>(kNoFollower);
  if (population != nullptr && lure != nullptr) population->NearestFollower(lure->position, &nearest);
  return static_cast<int32_t>(std::min(nearest, static_cast<float>(kNoFollower)));
}

bool ScriptGameState(const std::string& state, int32_t* value) {
  if (state == "livewell") {
    *value = CountLivewellFish();
    return true;
  }
  if (state == "action" && ThePlayer.fisherman != nullptr) {
    *value = ThePlayer.fisherman->action;
    return true;
  }
  if (state == "angler" && ThePlayer.fisherman != nullptr) {
    *value = AnglerInView(*ThePlayer.fisherman) ? 1 : 0;
    return true;
  }
  if (state == "hooked" && ThePlayer.pole != nullptr) {
    *value = ThePlayer.pole->hookedFish != nullptr ? 1 : 0;
    return true;
  }
  if (state == "players" || state == "ready") {
    // The table as the game last refreshed it: a read changes nothing.
    const OnlineSession* session = TheOnlineSession;
    *value = session == nullptr ? 0 : state == "players" ? session->PlayerCount() : ReadyOthers(*session);
    return true;
  }
  if (state == "quick") {
    *value = TheQuickMessages.queue.count;
    return true;
  }
  if (state == "follower") {
    *value = NearestFollowerDistance(ThePopulation, ThePlayer.lure);
    return true;
  }
  if (state == "weeds" && ThePlayer.lure != nullptr) {
    const auto* lake = dynamic_cast<const LakeScene*>(CurrentScene);
    if (lake == nullptr || lake->scattered == nullptr) return false;
    const Point3F& at = ThePlayer.lure->position;
    *value = RandomObjectManager::QueuedNear(BelowSurfaceDrawList, at.x, at.z, kWeedsReach);
    return true;
  }
  if (state == "sky" && TheLake != nullptr) {
    *value = TheLake->weather;
    return true;
  }
  if (state == "strain" && ThePlayer.pole != nullptr) {
    *value = ThePlayer.pole->hookedFish != nullptr ? static_cast<int32_t>(ThePlayer.pole->strain) : 0;
    return true;
  }
  return false;
}

int ReadWholeNumber(TBRegistry& store, const char* section, const char* key, int fallback, int low, int high) {
  const char* text = store.ReadString(section, key, nullptr);
  if (text == nullptr) return fallback;
  while (IsBlank(*text)) ++text;
  const char* digits = *text == '-' ? text + 1 : text;
  if (*digits < '0' || *digits > '9') return fallback;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  while (IsBlank(*end)) ++end;
  if (errno != 0 || *end != '\0' || value < low || value > high) return fallback;
  return static_cast<int>(value);
}

const Fishing::Step Fishing::kStartUp[] = {
    {"single instance", &Fishing::CheckSingleInstance},
    {"run folder", &Fishing::EnterRunFolder},
    {"settings", &Fishing::OpenSettings},
    // Only this copy runs from here on (the single-instance lock): no save of ours is under way.
    {"save leftovers", &Fishing::RemoveSaveLeftovers},
    {"text pools", &Fishing::InitTextPools},
    {"input drivers", &Fishing::RegisterInputDrivers},
    {"game pads", &Fishing::BuildGamePads},
    {"data paths", &Fishing::SetUpDataPaths},
    {"main window", &Fishing::CreateMainWindow},
    // After the window: until it exists the single-instance lock is held.
    {"data set", &Fishing::CheckDataSet},
    {"show", &Fishing::ShowAndPump},
    {"back buffer", &Fishing::CreateBackBuffer},
    {"wait cursor", &Fishing::ShowWaitCursor},
    {"engine", &Fishing::StartEngine},
    {"volumes", &Fishing::MountVolumes},
    {"files", &Fishing::SetUpFiles},
    {"sound", &Fishing::SetUpSounds},
    {"restore", &Fishing::RestoreWindow},
    {"scene", &Fishing::CreateScene},
    {"graphic level", &Fishing::ChooseGraphicLevel},
    {"overlay", &Fishing::CreateOverlay},
    // Before the first screens: the intro movie opens FFmpeg and the music FluidSynth, a hundred
    // libraries and more, which the window's first picture does not wait for.
    {"first frame", &Fishing::PresentFirstFrame},
    {"first screens", &Fishing::OpenFirstScreens},
};

const Fishing::Step Fishing::kShutDown[] = {
    {"profile", &Fishing::SaveProfile},
    {"close screens", &Fishing::CloseScreens},
    {"quit", &Fishing::SetQuit},
    {"delete scene", &Fishing::DeleteScene},
    {"videos and sound", &Fishing::StopVideosAndSound},
    {"delete back buffer", &Fishing::DeleteBackBuffer},
    {"destroy session", &Fishing::DestroySession},
    {"stop engine", &Fishing::StopEngine},
};

Fishing::Fishing() { loop = &mainLoop; }

void Fishing::GetScreenSize(int size[2]) {
  size[0] = 800;
  size[1] = 600;
}

bool Fishing::IsFullscreen() {
  if (!fullscreenRead) {
    fullscreen = ReadWholeNumber(settings, "Game", "Fullscreen", 1, INT_MIN, INT_MAX) != 0;
    fullscreenRead = true;
  }
  return fullscreen;
}

void Fishing::RunSteps(const Step* steps, int count) {
  for (int i = 0; i < count; ++i) {
    (this->*steps[i].run)();
    if (stepDone != nullptr) stepDone(steps[i].name);
  }
}

void Fishing::Run() {
  TheApplication = this;
  // Before anything can report.
  RecordReports();
  // The front end's tables in the lake world, before anything can call them.
  InstallScreens(ScreensExports());
  InstallOnline(OnlineExports());
  // Every layout, the Toolbox's too, makes the game's widgets from here on.
  InstallGameWidgets();
  // The fish take an interest in the lure.
  InstallFishBehaviour();
  // Every file opened while a lake loads moves the loading screen's bar.
  TBFileOpenedNotify = LoadingFileOpened;
  // The scene's draw lists keep their storage for the whole run.
  DrawList::Start();
  StartTestClock();
  framePeriod = DisplayFramePeriod(PlatformGetTestSettings().frameMilliseconds, GetDeviceCaps(nullptr, VREFRESH));
  LoadScript();
  if (PlatformGetTestSettings().frameMilliseconds != 0 || script != nullptr) frameHook = [] { TheFishing.StartFrame(); };
  RunSteps(kStartUp, static_cast<int>(std::size(kStartUp)));
  RunMainLoop();
}

void Fishing::RunMainLoop() {
  const PlatformTestSettings& test = PlatformGetTestSettings();
  while (!quit) {
    // A slot may switch loops: the pointer is read before each call. The test clock's step is the
    // frame hook's, so that a modal screen's frames move it as the main loop's do.
    loop->Frame(kFramesPerSecond);
    loop->Update();
    loop->Render();
    loop->DrawOverlays();
    if (test.frames != 0 && ++framesRun >= test.frames) quit = true;
  }
}

void Fishing::RecordReports() {
  const std::string& path = PlatformGetTestSettings().reports;
  if (path.empty()) return;
  reportFile = std::fopen(path.c_str(), "w");
  if (reportFile == nullptr) {
    std::fprintf(stderr, "test settings: the reports cannot be written to \"%s\"\n", path.c_str());
    return;
  }
  nextReportSink = TBSetReportSink([](TBReportKind kind, const char* text) { TheFishing.RecordReport(kind, text); });
}

void Fishing::RecordReport(TBReportKind kind, const char* text) {
  if (reportFile != nullptr) {
    std::string line = kind == TBReportAssert ? "assert: " : "error: ";
    for (const char* c = text; *c != '\0'; ++c) {
      if (*c == '\n') {
        line += "\\n";
      } else if (*c != '\r') {
        line += *c;
      }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), reportFile);
    // The process may end at any moment (std::exit, a fault): each line is on disk once made.
    std::fflush(reportFile);
  }
  if (nextReportSink != nullptr) nextReportSink(kind, text);
}

int DisplayFramePeriod(uint32_t testFrameMilliseconds, int refreshRate) {
  constexpr int kSettledRate = 60;
  if (testFrameMilliseconds != 0) return 0;
  return 1000 / (refreshRate > 1 ? refreshRate : kSettledRate);
}

void Fishing::StartTestClock() {
  if (PlatformGetTestSettings().frameMilliseconds == 0) return;
  PlatformSetTestClock(kTestClockStart);
  PlatformSetIdleWait(AdvanceTestClock);
}

void Fishing::LoadScript() {
  const PlatformTestSettings& test = PlatformGetTestSettings();
  if (test.script.empty()) return;
  std::string text, error;
  std::vector<ScriptStep> steps;
  if (PlatformLoadFile(test.script, text) != PlatformLoadResult::Loaded) {
    error = test.script + ": cannot be read";
  } else {
    ParseScript(text, test.script, steps, error);
  }
  if (!error.empty()) {
    TBErrorMessage("Fishing::LoadScript: %s", error.c_str());
    std::fprintf(stderr, "script: %s\n", error.c_str());
    std::exit(2);
  }
  std::string shots = test.shots;
  if (shots.empty()) {
    const size_t slash = test.script.rfind('/');
    shots = slash == std::string::npos ? "." : test.script.substr(0, slash);
  }
  ScriptWorld world;
  world.key = [this](const char* key, bool down) { return PlatformInjectKey(windowHandle, key, down); };
  world.text = [this](const char* typed) { PlatformInjectText(windowHandle, typed); };
  world.pointer = [this](int32_t x, int32_t y) { PlatformInjectPointer(windowHandle, x, y); };
  world.button = [this](int32_t x, int32_t y, bool down) { PlatformInjectButton(windowHandle, x, y, down); };
  world.wheel = [this](int32_t steps) { PlatformInjectWheel(windowHandle, steps); };
  world.innermostLayout = ScriptInnermostLayout;
  world.widget = ScriptWidgetPoint;
  world.state = ScriptGameState;
  world.widgetText = ScriptWidgetText;
  world.keep = ScriptKeepFish;
  world.lakeClock = ScriptSetLakeClock;
  world.shot = [shots](const std::string& shot, std::string& reason) {
    return WritePresentedFrame(shots + "/" + shot + ".png", reason);
  };
  world.note = [shots](const std::string& name, const std::string& line, std::string& reason) {
    return AppendNoteLine(shots + "/" + name + ".txt", line, reason);
  };
  script = std::make_unique<ScriptRun>(std::move(steps), test.script, std::move(world));
}

void Fishing::StartFrame() {
  const uint32_t step = PlatformGetTestSettings().frameMilliseconds;
  if (step != 0) PlatformAdvanceTestClock(step);
  PlayScriptFrame();
}

void Fishing::PlayScriptFrame() {
  if (script == nullptr || mainWindow == nullptr) return;
  script->Frame();
  if (script->Failed() && exitStatus == 0) {
    TBErrorMessage("Fishing: the script failed: %s", script->Failure().c_str());
    std::fprintf(stderr, "script: %s\n", script->Failure().c_str());
    exitStatus = 1;
    quit = true;
  }
}

// ---- start-up ---------------------------------------------------------------------------------

void Fishing::EndSaying(const char* text) {
  std::fprintf(stderr, "tidewake: %s\n", text);
  TBMessageBoxEx("Tidewake", text, MB_OK | MB_ICONSTOP, nullptr);
  exitStatus = 1;
  TBApp::Run(exitStatus);
}

void Fishing::CheckSingleInstance() {
  const int other = TBTheSysWindow->SingleInstance("Tidewake");
  // Another copy's window has been brought to the front: this copy ends before it has one.
  if (other == 1) TBApp::Run(0);
  if (other >= 0) return;
  // Without the lock a second copy would run beside this one on the same settings and anglers.
  const char* text =
      "Tidewake cannot run: it finds no folder of your own, neither in your home folder nor in the temporary "
      "folder, for the lock that keeps two copies of the game from running at once and writing the same "
      "anglers. Make your cache folder (~/.cache) writable, or set XDG_RUNTIME_DIR to a folder of your own.";
  EndSaying(text);
}

void Fishing::EnterRunFolder() {
  std::unique_ptr<TBRegistry> key(TBSystemRegistry->Create(kProductKey));
  const std::string folder = key != nullptr ? key->ReadString(nullptr, "RunDir", TBSys.programFolder)
                                            : std::string(TBSys.programFolder);
  TBSetCurrentDirectory(folder.c_str());
}

void Fishing::OpenSettings() { settings.Open(".\\Fishing.ini"); }

// A save killed between its temporary and the rename left "<file>.tmp-XXXXXX" beside the file.
// The settings file's and the store's go as their locks are taken (a writer elsewhere finishes
// first), the angler folders' with them.
void Fishing::RemoveSaveLeftovers() {
  const auto takeLock = [](const std::string& file) { const PlatformFileLock lock(file); };
  std::string path;
  if (PlatformPosixPath(settings.path, path)) takeLock(path);
  takeLock(RegistryStorePath());
  RemoveAnglerSaveLeftovers();
}

void Fishing::InitTextPools() { TBTextTable::InitPools(256, 512); }

void Fishing::RegisterInputDrivers() {
  // Notified in descending priority: the keyboard and the mouse fill the state before PostEvent.
  TBEventDriver::Register(&postEvent, 50);
  TBEventDriver::Register(TBTheMouse, 100);
  TBEventDriver::Register(TBTheKeyboard, 200);
}

void Fishing::BuildGamePads() {
  gamePads.Poll();
  gamePads.steerBoat = SteerBoatFromPad;
  ConnectGamepadToAngler(gamePads);
}

void Fishing::SetUpDataPaths() { dataPaths.SetupDataPaths(); }

void Fishing::CheckDataSet() {
  // Looked for through the data paths too: the data set may lie in the installer's folders.
  if (TBFileExists(kDataSetVolume, false)) return;
  char folder[300] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  char text[1024];
  std::snprintf(text, sizeof text,
                "Tidewake cannot find its data set: \"%s\" is neither in %s nor in the game's data folders. "
                "Start the game with ./play.sh, which builds the data set beside the program.",
                kDataSetVolume, folder);
  TBErrorMessage("Fishing::CheckDataSet: %s", text);
  // Nothing of the player's has been touched yet; the run ends before it shows its window.
  EndSaying(text);
}

void Fishing::CreateMainWindow() {
  // A window that no screen shows would leave the player a program running unseen.
  std::string why;
  if (!PlatformVideoReachesPlayer(why)) {
    const std::string text = "Tidewake cannot show its window: " + why +
                             ". Start it in a desktop session, or set DISPLAY to the display to show it on.";
    EndSaying(text.c_str());
  }
  const int x = ReadWholeNumber(settings, "Game", "WinXPos", TBWINDOW_CENTRE, -kPositionLimit, kPositionLimit);
  const int y = ReadWholeNumber(settings, "Game", "WinYPos", TBWINDOW_CENTRE, -kPositionLimit, kPositionLimit);
  int size[2];
  GetScreenSize(size);
  TBShowCommand = SW_HIDE;
  TBClassBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // The window class takes the single-instance name, by which a second copy finds this window.
  mainWindow = TBTheSysWindow->Create("Tidewake", MainWindowProc, kMainWindowStyle, x, y, size[0], size[1]);
  windowHandle = mainWindow != nullptr ? mainWindow->handle : nullptr;
}

void Fishing::ShowAndPump() {
  ShowWindow(windowHandle, SW_SHOWNORMAL);
  TBSystem::PumpMessages(0, false);
}

void Fishing::CreateBackBuffer() {
  backBuffer = new TBWinXBuffer(0, 0, TBPF_8888, true);
  backBuffer->SetWindow(mainWindow);
}

void Fishing::ShowWaitCursor() { TBTheSysCursor->Request(TBCURSOR_WAIT, TBCURSOR_APPLY_NOW); }

void Fishing::StartEngine() {
  // Start-up goes on without an engine: what needs one asks whether it runs.
  Facet::Start();
}

void Fishing::MountVolumes() {
  TBMountVolume(".", 0, 0);
  TBMountVolume("Interfaces.tbv", 0, 3);
  TBMountVolume("Fishing.tbv", 0, 3);
}

void Fishing::SetUpFiles() {
  TBFileFlags = TBFILE_BORROW;
  TBFile::InitCache(8192, 4);
}

void Fishing::SetUpSounds() {
  SetUpSound();
  SetUpStreamSound();
}

void Fishing::RestoreWindow() { ShowWindow(windowHandle, SW_RESTORE); }

void Fishing::CreateScene() {
  // The first scene made becomes the current one.
  new SmallScene;
}

void Fishing::ChooseGraphicLevel() {
  graphicLevel = ReadWholeNumber(settings, nullptr, "GraphicSetting", -1, INT_MIN, INT_MAX);
  if (graphicLevel < 0 || graphicLevel > 9) {
    graphicLevel = PickGraphicSetting(graphicBenchmark);
    settings.WriteInt(nullptr, "GraphicSetting", graphicLevel);
  }
}

void Fishing::CreateOverlay() { frameRate = CreateFrameRateBuffer(); }

void Fishing::PresentFirstFrame() {
  // The start-up scene: black, as the window's class background.
  if (CurrentScene != nullptr) CurrentScene->Render();
}

void Fishing::OpenFirstScreens() {
  for (unsigned n = 0; const char* arg = TBGetArg(n); ++n) {
    if (TBStrNICmp(arg, "-lobby", 5) == 0) {
      FollowLobbyRoad();
      return;
    }
  }
  Screens.PlayIntroMovies();
  Screens.CreateBrackwenIntro();
}

void Fishing::FollowLobbyRoad() {
  lobbyLaunched = true;
  LoadLastPlayer();
  Screens.ShowBackground();
  Screens.PushAlphaInterface(kLobbyLayerDepth);
  OnlineSession* session = Online.CreateSession();
  if (session != nullptr) Online.Connect(session, ONLINE_INTERNET);
  if (session == nullptr || !Online.HasTransport(session)) {
    Screens.RunGenericDialog("Connection Lost, Returning to lobby.", "OK", nullptr, nullptr);
    quit = true;
    TBApp::Run(0);
    return;
  }
  if (Online.CheckMaster(session)) {
    Online.RunMPLanHost();
  } else {
    Online.RunMPRemoteWait();
  }
  if (*Screens.modalResult == MODAL_RETURN_TO_LOBBY) {
    Screens.RunGenericDialog("Closing Tidewake.\nReturning to lobby.", "OK", nullptr, nullptr);
    Online.Disconnect(session, true);
    quit = true;
    Screens.PopAlphaInterface();
    TBApp::Run(0);
    return;
  }
  Screens.PopAlphaInterface();
}

// ---- shut-down --------------------------------------------------------------------------------

void Fishing::Shutdown() {
  GuardShutdown();
  WriteLastFrame();
  RunSteps(kShutDown, static_cast<int>(std::size(kShutDown)));
  DrawList::Stop();
  // The joysticks go while the platform still runs; the exit that follows tears it down.
  gamePads.Release();
  std::exit(exitStatus);
}

void Fishing::SaveProfile() {
  if (ThePlayer.GetName()[0] == '\0') return;
  ThePlayer.damage[0] = '\0';
  // The run ends here: a profile that cannot be written is told in the system's own box.
  if (!ThePlayer.SaveProfile() && ThePlayer.damage[0] != '\0')
    TBMessageBoxEx("Tidewake", ThePlayer.damage, MB_OK | MB_ICONEXCLAMATION, nullptr);
}

void Fishing::CloseScreens() {
  // A second copy ends before the tables are of use, but after they were installed.
  if (Screens.CloseFishCaught == nullptr) return;
  TeardownRunningScreens();
  Screens.CloseFishCaught();
  Screens.CloseSimControls();
  Screens.ClearLivewell();
  Screens.CloseTacklebox();
  CloseFrontEndScreens();
}

void Fishing::SetQuit() { quit = true; }

void Fishing::DeleteScene() {
  // The overlay's tiles are the engine's: they go while it runs.
  delete frameRate;
  frameRate = nullptr;
  delete CurrentScene;
}

void Fishing::StopVideosAndSound() {
  TBVideo::StopAll();
  if (TBSound::Instance != nullptr) TBSound::Instance->Close();
}

void Fishing::DeleteBackBuffer() {
  delete backBuffer;
  backBuffer = nullptr;
}

void Fishing::DestroySession() {
  if (Online.Session != nullptr && Online.Session() != nullptr) Online.DestroySession();
}

void Fishing::StopEngine() { Facet::Stop(); }

// What the device sent GL for the last presented frame, and the frames the scenes showed in the
// whole run, for the benchmarks.
static bool WriteFrameCounts(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const D3D8FrameCounts c = D3D8LastFrameCounts(d3d8device_GetDeviceAndResetCache());
  std::fprintf(file,
               "draws %u\ntexture_binds %u\nprogram_binds %u\nstate_groups %u\nsampler_calls %u\nuniform_calls %u\n"
               "present_copies %u\n",
               c.draws, c.textureBinds, c.programBinds, c.stateGroups, c.samplerCalls, c.uniformCalls, c.presentCopies);
  std::fprintf(file, "frames_shown %llu\n", static_cast<unsigned long long>(Scene::FramesShown()));
  return std::fclose(file) == 0;
}

void Fishing::WriteLastFrame() {
  const std::string& counts = PlatformGetTestSettings().frameCounts;
  if (!counts.empty() && (!started || !WriteFrameCounts(counts)))
    TBErrorMessage("Fishing::Shutdown: cannot write the frame's counts to \"%s\"", counts.c_str());
  const std::string& path = PlatformGetTestSettings().lastFrame;
  if (path.empty()) return;
  std::string error;
  if (!started) {
    TBErrorMessage("Fishing::Shutdown: no frame to write to \"%s\"", path.c_str());
  } else if (!WritePresentedFrame(path, error)) {
    TBErrorMessage("Fishing::Shutdown: %s", error.c_str());
  }
}

bool WritePresentedFrame(const std::string& path, std::string& error) {
  UINT width = 0, height = 0;
  std::vector<DWORD> pixels;
  if (!D3D8ReadRenderTarget(d3d8device_GetDeviceAndResetCache(), &width, &height, &pixels)) {
    error = "no frame to write to \"" + path + "\"";
    return false;
  }
  Image* image = baimage_Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    error = "no memory for the frame of \"" + path + "\"";
    return false;
  }
  for (UINT y = 0; y < height; ++y) {
    uint8_t* row = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->stride);
    for (UINT x = 0; x < width; ++x) {
      const DWORD argb = pixels[static_cast<size_t>(y) * width + x];
      row[4 * x] = static_cast<uint8_t>(argb >> 16);
      row[4 * x + 1] = static_cast<uint8_t>(argb >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(argb);
      row[4 * x + 3] = 255;
    }
  }
  const std::string name = path[0] == '/' ? PlatformWindowsPath(path.c_str()) : path;
  const bool written = rtpng_ImageWrite(image, name.c_str()) != nullptr;
  if (!written) error = "cannot write the frame to \"" + path + "\"";
  baimage_Destroy(image);
  return written;
}

// ---- window procedure and the last angler ------------------------------------------------------

LRESULT MainWindowProc(TBWindow* window, UINT msg, WPARAM wParam, LPARAM lParam) {
  Application& app = *TheApplication;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      BeginPaint(window->handle, &paint);
      // Full screen, the next frame draws the whole screen anyway, unless the scene stands still.
      if (CurrentScene != nullptr && (!app.IsFullscreen() || CurrentScene->Unchanged())) CurrentScene->Render();
      EndPaint(window->handle, &paint);
      break;
    }
    case WM_ERASEBKGND:
      if (CurrentScene != nullptr) return 0;
      break;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_SCREENSAVE:
          // A game pad in use keeps the screen saver away; the mouse and keyboard do as the system does.
          if (app.gamePads.selected != 0 && TBSystem::GetTime() - app.lastGamePadUse < kPadKeepsScreenAwake) return 0;
          ShowWindow(window->handle, SW_MINIMIZE);
          break;
        case SC_RESTORE: app.restored = true; break;
        default: break;
      }
      break;
    default: break;
  }
  return TBTheSysWindow->WindowProc(window, msg, wParam, lParam);
}

void LoadLastPlayer() {
  TBArray<ProfileEntry> profiles(TBARRAY_ZERO, 5);
  ThePlayer.FindProfiles(profiles);
  const std::string last = TheApplication->settings.ReadString("Game", "LastPlayer", "");
  if (profiles.count == 0) {
    ThePlayer.SetName("Default");
    ThePlayer.SetFolder("");
    ThePlayer.SaveProfile();
    return;
  }
  const ProfileEntry* chosen = &profiles[0];
  for (int i = 0; i < profiles.count; ++i) {
    if (TBStrCmp(profiles[i].name, last.c_str()) == 0) {
      chosen = &profiles[i];
      break;
    }
  }
  ThePlayer.Select(*chosen);
}
