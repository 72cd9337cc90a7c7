// The play-through's frames without shots, in the program as shipped (the `tidewake` of this build,
// on the data set beside it, on the test clock at 8 ms a frame): the processor time of one frame of
// the main loop in the menus (the main menu, reached by a script of its own as the player does:
// the title, the first angler, the menu) and on the lake (Alderpool, opened by the test settings,
// with the control bars), each the difference of two runs that differ only in their number of
// frames, divided by that difference, so that the start-up, the intro and the lake's load drop
// out. Beside them, the same program's frame over the empty small scene: a copy of the program in
// a folder that holds only "Common.tbv" of the data set and the first start's settings (so its
// window is the game's 800 x 600) opens no screen (the title's volume and the intro movies are not
// there) and runs its main loop over the small scene alone. The program draws
// with Mesa's software renderer as the tests start it (tests/software_gl.h); the time column is
// processor seconds per frame. A run that outlasts ten minutes is ended and reported.
// Beside them all, the least program that shows frames (tests/game/shell/bare_present.cpp: the
// window of the game's size cleared and presented), measured the same way; and the shipped runs
// report what the device sent GL for their last frame (draws, texture and program binds, state
// groups, sampler calls: TIDEWAKE_FRAME_COUNTS) as counters. The standing rows run the program on
// the real clock and report its processor share standing on the menu and on a lake, beside the bare
// program presenting its cleared window at the display's rate for as long. A menu standing still is
// not drawn again, so the drawn menu's row runs with the frame-rate counter on, beside the counter
// alone over the empty small scene and the bare program drawing two window-sized layers a frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/run_dir.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "software_gl.h"

namespace {

namespace fs = std::filesystem;

// The main menu through the front end, then frames there until the run's frame limit.
constexpr const char* kPlayThroughMenuScript =
    "wait-layout Brackwen.tbi 3000\n"
    "click 400 300\n"
    "wait-layout PlayerInfo.tbi 600\n"
    "text \"Tester\"\n"
    "click #11010\n"
    "wait-layout MainMenu.tbi 600\n"
    "wait 1000000\n";

// A fresh run folder ("RunDir" of the product key in a registry file of its own) with the built
// data set linked into it and the first start's settings copied, as a player's first start; or,
// for the empty small scene, a copy of the program with "Common.tbv" alone of the data set and the
// settings beside it (the program's own folder is searched for data too).
class PlayThroughFolder {
 public:
  explicit PlayThroughFolder(bool wholeDataSet, const std::string& gameSettings = {}) {
    char pattern[] = "/tmp/tidewake-playbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    path = pattern;
    const fs::path built = fs::path(TIDEWAKE_PROGRAM).parent_path();
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
      const std::string member = entry.path().filename().string();
      const bool data = entry.is_directory() ? member == "Lakes" || member == "models" || member == "AVIs"
                                             : member.ends_with(".tbv") || member.ends_with(".tbt") ||
                                                   member.ends_with(".avi") || member.ends_with(".bmp");
      std::error_code ignored;
      if (!wholeDataSet && member != "Common.tbv" && member != "Fishing.ini") continue;
      if (data) fs::create_symlink(entry.path(), fs::path(path) / member, ignored);
      if (member == "Fishing.ini") CopySettings(entry.path(), fs::path(path) / member, gameSettings);
    }
    program = TIDEWAKE_PROGRAM;
    if (!wholeDataSet) {
      program = path + "/tidewake";
      std::error_code failed;
      fs::copy_file(TIDEWAKE_PROGRAM, program, failed);
      if (failed) program.clear();
    }
    registry = path + "/registry.txt";
    PointRunDirAt(path, registry);
  }
  ~PlayThroughFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }

  std::string path;
  std::string program;
  std::string registry;

 private:
  // The first start's settings, with `game` lines ("FPS=2\n") added to their "Game" section.
  static void CopySettings(const fs::path& from, const fs::path& to, const std::string& game) {
    std::ifstream in(from, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string section = "[Game]\n";
    if (const size_t at = text.find(section); at != std::string::npos) text.insert(at + section.size(), game);
    std::ofstream(to, std::ios::binary) << text;
  }
};

// Runs the program (or `other` in its place) for `frames` frames of its main loop; its processor seconds (user and system,
// all its threads), or a negative value when it did not end with 0.
using PlayCounts = std::map<std::string, double>;

double ChildProcessorSeconds(pid_t pid);

// "name value" lines.
void ReadPlayCounts(const std::string& path, PlayCounts* counts) {
  std::ifstream in(path);
  std::string name;
  double value = 0;
  while (in >> name >> value) (*counts)[name] = value;
}

// In the forked child: the folder's program in the folder, its output in "run.log" there.
[[noreturn]] void ExecInFolder(const PlayThroughFolder& folder) {
  if (chdir(folder.path.c_str()) != 0) _exit(97);
  const std::string log = folder.path + "/run.log";
  if (std::freopen(log.c_str(), "w", stdout) == nullptr || std::freopen(log.c_str(), "a", stderr) == nullptr)
    _exit(96);
  execl(folder.program.c_str(), "tidewake", static_cast<char*>(nullptr));
  _exit(98);
}

double PlayThroughRun(const std::vector<std::pair<std::string, std::string>>& settings, int frames, bool wholeDataSet,
                      PlayCounts* counts, const std::string& other = {}, const std::string& gameSettings = {}) {
  PlayThroughFolder folder(wholeDataSet, gameSettings);
  if (!other.empty()) folder.program = other;
  if (folder.path.empty() || folder.program.empty()) return -1.0;
  const std::string script = folder.path + "/bench.script";
  if (std::FILE* file = std::fopen(script.c_str(), "wb")) {
    std::fputs(kPlayThroughMenuScript, file);
    std::fclose(file);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TIDEWAKE_FRAME_COUNTS", (folder.path + "/counts.txt").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
    setenv("TIDEWAKE_REGISTRY", folder.registry.c_str(), 1);
    setenv("TIDEWAKE_FRAME_MS", "8", 1);
    setenv("TIDEWAKE_FRAMES", std::to_string(frames).c_str(), 1);
    // As the tests start it: llvmpipe rasterizing in the drawing thread, whose processor time then
    // does not grow with worker threads waiting on a loaded machine.
    ChooseSoftwareGL();
    for (const auto& [variable, value] : settings)
      setenv(variable.c_str(), value == "<script>" ? script.c_str() : value.c_str(), 1);
    ExecInFolder(folder);
  }
  const double seconds = ChildProcessorSeconds(pid);
  if (counts != nullptr) ReadPlayCounts(folder.path + "/counts.txt", counts);
  return seconds;
}

// The bare program's processor seconds for `frames` frames, in its `mode` ("" or "layers").
double BareRun(int frames, const char* mode) {
  const pid_t pid = fork();
  if (pid == 0) {
    ChooseSoftwareGL();
    execl(TIDEWAKE_BARE_PRESENT, "bare_present", std::to_string(frames).c_str(), mode, static_cast<char*>(nullptr));
    _exit(98);
  }
  return ChildProcessorSeconds(pid);
}

double BarePresentRun(int frames, PlayCounts*) { return BareRun(frames, ""); }
double BareLayersRun(int frames, PlayCounts*) { return BareRun(frames, "layers"); }

// The processor seconds of a child that ends with 0 (user and system, all its threads), or -1.
double ChildProcessorSeconds(pid_t pid) {
  if (pid < 0) return -1.0;
  int status = 0;
  rusage usage{};
  pid_t done = 0;
  for (int waited = 0; (done = wait4(pid, &status, WNOHANG, &usage)) == 0 && waited < 600 * 20; ++waited) usleep(50000);
  if (done == 0) {
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    return -1.0;
  }
  if (done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor seconds of one frame: two runs, `first` and `first + extra` frames long.
template <typename Run>
void PlayFramesOf(benchmark::State& state, Run run, int first, int extra) {
  for (auto _ : state) {
    PlayCounts counts;
    const double shorter = run(first, nullptr);
    const double longer = run(first + extra, &counts);
    if (shorter < 0.0 || longer < 0.0) {
      state.SkipWithError("the program did not end with 0");
      return;
    }
    const double perFrame = (longer - shorter) / extra;
    state.SetIterationTime(perFrame);
    state.counters["cpu_ms_per_frame"] = perFrame * 1000.0;
    for (const auto& [name, value] : counts) state.counters[name] = value;
  }
}

void PlayThroughFrames(benchmark::State& state, const std::vector<std::pair<std::string, std::string>>& settings,
                       int first, int extra, bool wholeDataSet = true, const std::string& gameSettings = {}) {
  PlayFramesOf(
      state,
      [&](int frames, PlayCounts* counts) {
        return PlayThroughRun(settings, frames, wholeDataSet, counts, {}, gameSettings);
      },
      first, extra);
}

// The frame-rate counter on ("FPS" 2): it draws anew each frame, so a standing screen is drawn at
// every frame with the counter over it.
constexpr const char* kCounterOn = "FPS=2\n";

void BM_PlayThroughFrameMenus(benchmark::State& state) {
  PlayThroughFrames(state, {{"TIDEWAKE_SCRIPT", "<script>"}}, 200, 600);
}

void BM_PlayThroughFrameLake(benchmark::State& state) {
  PlayThroughFrames(state, {{"TIDEWAKE_LAKE", "Alderpool"}}, 120, 360);
}

void BM_PlayThroughFrameEmptySmallScene(benchmark::State& state) { PlayThroughFrames(state, {}, 120, 6000, false); }

void BM_BarePresentFrame(benchmark::State& state) { PlayFramesOf(state, BarePresentRun, 120, 6000); }

// The main menu drawn at every frame, which standing still it is not: under the frame-rate counter,
// whose own frame over the empty small scene stands beside it; and the least a program pays to show
// two window-sized layers (the menu's background and picture) in two draws.
void BM_PlayThroughFrameMenusDrawn(benchmark::State& state) {
  PlayThroughFrames(state, {{"TIDEWAKE_SCRIPT", "<script>"}}, 200, 600, true, kCounterOn);
}

void BM_PlayThroughFrameEmptySmallSceneCounter(benchmark::State& state) {
  PlayThroughFrames(state, {}, 120, 1200, false, kCounterOn);
}

void BM_BareTwoLayersFrame(benchmark::State& state) { PlayFramesOf(state, BareLayersRun, 120, 1200); }

// Start-up to the first presented frame, in processor seconds: the program as shipped, on the data
// set as a player's first start finds it, beside a bare SDL + GL program that opens a window of the
// same size and presents one frame. The preloaded probe ends either process at its first swap.
// Both share one shader cache of their own, warmed by an untimed run of each (a player's second
// start); the shipped row also counts the runs whose first frame came after FFmpeg or FluidSynth
// had been opened.
constexpr const char* kStartUpCache = "/tmp/tidewake-startup-bench-cache";

double StartUpRun(const std::string& program, bool* waitedForLibraries) {
  const std::string note = std::string(kStartUpCache) + "/first-frame.note";
  const double seconds = PlayThroughRun({{"LD_PRELOAD", TIDEWAKE_FIRST_FRAME_PROBE},
                                         {"TIDEWAKE_FIRST_FRAME_NOTE", note},
                                         {"MESA_SHADER_CACHE_DISABLE", "false"},
                                         {"MESA_SHADER_CACHE_DIR", kStartUpCache}},
                                        0, true, nullptr, program);
  std::string text;
  if (std::FILE* file = std::fopen(note.c_str(), "rb")) {
    char line[64];
    while (std::fgets(line, sizeof line, file) != nullptr) text += line;
    std::fclose(file);
  }
  std::remove(note.c_str());
  if (text.find("cpu ") == std::string::npos) return -1.0;
  *waitedForLibraries = text.find("ffmpeg 1") != std::string::npos || text.find("fluidsynth 1") != std::string::npos;
  return seconds;
}

void StartUpToFirstFrame(benchmark::State& state, const std::string& program) {
  std::error_code ignored;
  fs::create_directories(kStartUpCache, ignored);
  bool waited = false;
  if (StartUpRun(program, &waited) < 0.0) return state.SkipWithError("no first frame");
  int waitedRuns = 0;
  for (auto _ : state) {
    const double seconds = StartUpRun(program, &waited);
    if (seconds < 0.0) return state.SkipWithError("no first frame");
    waitedRuns += waited ? 1 : 0;
    state.SetIterationTime(seconds);
  }
  state.counters["waited_for_ffmpeg_or_fluidsynth"] = waitedRuns;
}

// The program as a player runs it (the real clock, paced frames), standing: its own processor time
// over 30 s, as a share of one core, once it stands on the main menu (reached by the script) or on
// Alderpool under the control bars with nothing moving but the water. The script's shot tells
// when it stands there; the program is then ended by SIGTERM.
constexpr int kStandingSeconds = 30;

// The user and system time of a running process so far, from /proc.
double RunningProcessorSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t end = line.rfind(')');
  if (end == std::string::npos) return -1.0;
  std::istringstream fields(line.substr(end + 2));
  std::string field;
  long ticks[2] = {0, 0};
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) ticks[0] = std::stol(field);
    if (index == 15) ticks[1] = std::stol(field);
  }
  return static_cast<double>(ticks[0] + ticks[1]) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The share of one core the started process uses over the standing time, once `stands()` says it
// stands (waited for at most ten minutes, while the process runs); the process is then ended by
// SIGTERM. Negative when it never stood.
template <typename Stands>
double StandingShareOf(pid_t pid, Stands stands) {
  if (pid < 0) return -1.0;
  for (int waited = 0; !stands() && waited < 600 * 10 && waitpid(pid, nullptr, WNOHANG) == 0; ++waited) usleep(100000);
  const bool standing = stands();
  const double before = RunningProcessorSeconds(pid);
  if (standing) sleep(kStandingSeconds);
  const double after = RunningProcessorSeconds(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (!standing || before < 0.0 || after < 0.0) return -1.0;
  return (after - before) / kStandingSeconds;
}

void ReportStandingShare(benchmark::State& state, double share) {
  if (share < 0.0) return state.SkipWithError("the program did not reach its place");
  state.SetIterationTime(share);
  state.counters["core_share_percent"] = share * 100.0;
}

void StandingShare(benchmark::State& state, const std::string& script,
                   const std::vector<std::pair<std::string, std::string>>& settings) {
  for (auto _ : state) {
    PlayThroughFolder folder(true);
    const std::string scriptPath = folder.path + "/standing.script";
    if (std::FILE* file = std::fopen(scriptPath.c_str(), "wb")) {
      std::fputs(script.c_str(), file);
      std::fclose(file);
    }
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_RUNTIME_DIR", folder.path.c_str(), 1);
      setenv("XDG_CONFIG_HOME", folder.path.c_str(), 1);
      setenv("TIDEWAKE_REGISTRY", folder.registry.c_str(), 1);
      setenv("TIDEWAKE_SCRIPT", scriptPath.c_str(), 1);
      ChooseSoftwareGL();
      for (const auto& [variable, value] : settings) setenv(variable.c_str(), value.c_str(), 1);
      ExecInFolder(folder);
    }
    const std::string shot = folder.path + "/standing.png";
    ReportStandingShare(state, StandingShareOf(pid, [&shot] { return fs::exists(shot); }));
  }
}

// The bare program presenting a cleared window at the display's rate, measured from its second
// second on, as long as the game stands.
void BM_StandingBareSDLGL(benchmark::State& state) {
  constexpr int kSettleSeconds = 2;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      ChooseSoftwareGL();
      execl(TIDEWAKE_BARE_PRESENT, "bare_present", "1000000", "paced", static_cast<char*>(nullptr));
      _exit(98);
    }
    int waited = 0;
    ReportStandingShare(state, StandingShareOf(pid, [&waited] { return ++waited > kSettleSeconds * 10; }));
  }
}

void BM_StandingOnTheMainMenu(benchmark::State& state) {
  std::string script = kPlayThroughMenuScript;
  script.replace(script.find("wait 1000000"), std::string("wait 1000000").size(), "wait 60\nshot standing\nwait 1000000");
  StandingShare(state, script, {});
}

void BM_StandingOnTheLake(benchmark::State& state) {
  StandingShare(state, "wait-layout - 20000\nwait-state action 0 6000\nwait 60\nshot standing\nwait 1000000\n",
                {{"TIDEWAKE_LAKE", "Alderpool"}});
}

void BM_StartUpToFirstFrameShipped(benchmark::State& state) { StartUpToFirstFrame(state, {}); }
void BM_StartUpToFirstFrameBareSDLGL(benchmark::State& state) { StartUpToFirstFrame(state, TIDEWAKE_BARE_PRESENT); }


}  // namespace

BENCHMARK(BM_BarePresentFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayThroughFrameEmptySmallScene)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayThroughFrameMenus)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayThroughFrameLake)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTwoLayersFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayThroughFrameEmptySmallSceneCounter)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayThroughFrameMenusDrawn)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandingBareSDLGL)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandingOnTheMainMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandingOnTheLake)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpToFirstFrameShipped)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpToFirstFrameBareSDLGL)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
