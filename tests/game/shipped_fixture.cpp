/*
 * Runs the built program as a child process in a temporary folder made for each test, with its
 * output going to a log there, and records every child so that TearDown can kill and reap it.
 * Start and StartWithoutDisplay fork, set the environment in the child, change into the folder,
 * redirect its output and exec, while the parent keeps the pid. Scripted runs go through
 * StartScriptFile, which first calls PrepareRunFolder and then adds the caller's environment after
 * the script settings. WaitFor, WaitUntilUp and WaitForFile poll without blocking, so each one
 * returns within its limit.
 */
#include "game/shipped_fixture.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "game/run_dir.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "software_gl.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using ShippedClock = std::chrono::steady_clock;

void ShippedProgram::SetUp() {
  folder = MakeTempFolder("tidewake-shipped");
  ASSERT_FALSE(folder.empty());
}

void ShippedProgram::TearDown() {
  for (pid_t pid : started) {
    // Signal 0 only tests whether the pid can still be signalled. The waitpid then reaps each
    // started child, so no zombie outlives the test.
    if (kill(pid, 0) == 0) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Even when folders are kept, the processes above have already been killed.
  if (keepFolders) return;
  fs::remove_all(folder);
}

pid_t ShippedProgram::Start(const char* name, const ShippedEnvironment& environment, const char* argument) {
  const std::string log = folder + "/" + name + ".log";
  // Under the sanitizers: SDL unloads Mesa at exit, and what Mesa keeps is then reported from
  // an unknown module that no suppression can name. The in-process tests check for leaks. The
  // run's other options (./test.sh's allocator settings, which spare the program's page faults)
  // stay.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  // Built before the fork, so the child only has to call setenv. For example, an inherited "a=1"
  // becomes "a=1:detect_leaks=0".
  const std::string asanOptions = inherited != nullptr ? std::string(inherited) + ":detect_leaks=0" : "detect_leaks=0";
  const pid_t pid = fork();
  // In the child, each failure ends through _exit with its own code (97 for chdir, 96 for the
  // redirect, 98 for exec), so WaitFor's status names the step that failed.
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    // The game draws from its first frame on (the ASAN_OPTIONS above keep its allocation
    // stacks fast).
    ChooseSoftwareGL();
    // The caller's pairs are set last, so they override the defaults above.
    for (const auto& [variable, value] : environment) setenv(variable.c_str(), value.c_str(), 1);
    if (chdir(folder.c_str()) != 0) _exit(97);
    // stdout truncates the log and stderr appends to the same file, so both streams end up in one
    // log and stderr does not wipe stdout.
    if (std::freopen(log.c_str(), "w", stdout) == nullptr || std::freopen(log.c_str(), "a", stderr) == nullptr)
      _exit(96);
    // A null argument ends the argument list, so the program then gets no argument.
    execl(TIDEWAKE_PROGRAM, "tidewake", argument, static_cast<char*>(nullptr));
    _exit(98);
  }
  // A failed fork returns -1 and is not recorded; callers check that the result is greater than 0.
  if (pid > 0) started.push_back(pid);
  return pid;
}

pid_t ShippedProgram::StartWithoutDisplay(const std::string& program, const char* name, bool chooseDriver) {
  const std::string log = folder + "/" + name + ".log";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chooseDriver)
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
    else
      unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    setenv("TIDEWAKE_REGISTRY", (folder + "/registry.txt").c_str(), 1);
    // Unlike Start, this drops any inherited sanitizer options.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ChooseSoftwareGL();
    if (chdir(folder.c_str()) != 0) _exit(97);
    if (std::freopen(log.c_str(), "w", stdout) == nullptr || std::freopen(log.c_str(), "a", stderr) == nullptr)
      _exit(96);
    execl(program.c_str(), "tidewake", static_cast<char*>(nullptr));
    _exit(98);
  }
  if (pid > 0) started.push_back(pid);
  return pid;
}

int ShippedProgram::WaitFor(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = ShippedClock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A limit of 0 makes a single check, which returns -1 if the process is still running.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    if (ShippedClock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ShippedProgram::WaitUntilUp(pid_t pid, std::chrono::seconds limit) {
  const auto end = ShippedClock::now() + limit;
  while (ShippedClock::now() < end) {
    // Any file ending in ".window" counts. It is checked before the exit status, so a window
    // announced just before an exit still counts as up.
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".window") return "";
    const int status = WaitFor(pid, std::chrono::milliseconds(0));
    // Any ending counts as a failure here, even with status 0.
    if (status != -1) return "it ended without a window, status " + std::to_string(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "no window within the limit";
}

std::string ShippedProgram::ReadLog(const char* name) const {
  std::string log;
  std::FILE* file = std::fopen((folder + "/" + name + ".log").c_str(), "rb");
  if (file == nullptr) return log;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) log.append(buffer, n);
  std::fclose(file);
  return log;
}

void ShippedProgram::PrepareRunFolder() {
  // The flag is set before the work, so later calls do nothing even if linking or copying failed,
  // since those errors are ignored.
  if (runFolderReady) return;
  runFolderReady = true;
  const fs::path built = fs::path(TIDEWAKE_PROGRAM).parent_path();
  // The manifest's lines: "<digest> <size> <path>"; the path's first part is what the folder needs.
  std::set<std::string> members;
  std::ifstream manifest(built / "DataSet.manifest");
  // For example, "abc 1024 Data/x.bin" adds "Data". A path without '/' is kept whole because find
  // returns npos, and repeated top parts collapse in the set.
  for (std::string digest, size, path; manifest >> digest >> size >> path;) members.insert(path.substr(0, path.find('/')));
  std::error_code ignored;
  for (const std::string& member : members) fs::create_symlink(built / member, fs::path(folder) / member, ignored);
  // The first start's settings (a window, not the full screen), copied: the program writes its own
  // into them.
  fs::copy_file(built / "Fishing.ini", fs::path(folder) / "Fishing.ini", ignored);
  const std::string registry = folder + "/registry.txt";
  PointRunDirAt(folder, registry);
}

pid_t ShippedProgram::StartScript(const char* name, const std::string& text, const ShippedEnvironment& environment) {
  const std::string script = folder + "/" + name + ".script";
  std::FILE* file = std::fopen(script.c_str(), "wb");
  // Returns -1, the same as a failed fork, so the callers' ASSERT_GT catches it.
  if (file == nullptr) return -1;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return StartScriptFile(name, script, {}, environment);
}

pid_t ShippedProgram::StartScriptFile(const char* name, const std::string& script, const std::string& shots,
                                      const ShippedEnvironment& environment) {
  PrepareRunFolder();
  // Under TIDEWAKE_DEBUG the program's reports are copied into its log.
  ShippedEnvironment settings = {{"TIDEWAKE_SCRIPT", script},     {"TIDEWAKE_REGISTRY", folder + "/registry.txt"},
                                 {"TIDEWAKE_FRAME_MS", "8"},      {"TIDEWAKE_FRAMES", "20000"},
                                 {"TIDEWAKE_DEBUG", "1"},        {"TIDEWAKE_REPORTS", ReportFile(name)}};
  if (!shots.empty()) settings.emplace_back("TIDEWAKE_SHOTS", shots);
  // Start sets these in order, so a caller's TIDEWAKE_FRAME_MS "100" replaces the "8" above.
  settings.insert(settings.end(), environment.begin(), environment.end());
  return Start(name, settings);
}

bool ShippedProgram::Exists(const std::string& file) const { return fs::exists(folder + "/" + file); }

bool ShippedProgram::WaitForFile(pid_t pid, const std::string& file, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls every 100 ms and stops once the file appears, the script fails, the program ends or the
  // deadline passes.
  while (!Exists(file) && !Exists("failed.png") && WaitFor(pid, std::chrono::milliseconds(0)) == -1 &&
         std::chrono::steady_clock::now() < deadline)
    usleep(100000);
  // Only reports whether the file exists, not which condition ended the wait.
  return Exists(file);
}

std::string ShippedProgram::ReportFile(const char* name) const { return folder + "/" + name + ".reports"; }

std::string ScriptToTheLake(int lake) {
  std::string script = std::string("key Escape\n") + kScriptToMainMenu +
                       "click #10005\n"
                       "wait-layout FishingTrip.tbi 600\n"
                       "wait 10\n";
  // Each click advances the trip screen by one lake. Lake 0 adds no click, and lake 2 adds two.
  for (int i = 0; i < lake; ++i) script += "click 445 203\nwait 5\n";
  return script +
         "click #12012\n"
         "wait-layout Loading.tbi 600\n"
         "wait-layout - 6000\n"
         "wait-state action 0 600\n"
         "wait 60\n";
}

::testing::AssertionResult ShippedRunReportedNothing(const std::string& reportFile) {
  std::ifstream in(reportFile);
  if (!in) return ::testing::AssertionFailure() << "the run wrote no report file " << reportFile;
  std::string reports;
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    reports += "\n  " + line;
    ++count;
  }
  // An existing but empty file passes, since count is the number of lines read.
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the run made " << count << " report(s):" << reports;
}
