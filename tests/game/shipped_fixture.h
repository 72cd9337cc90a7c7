// The program as shipped: the `tidewake` that the build makes for the player, started headless in
// a folder of its own. Nothing here links the game; a test's own link could hide what the linker
// leaves out of the program. Shared by the game's test program and the play-through's.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// Generous: a sanitizer build on a machine loaded at several times its cores starts, plays and ends
// slowly (a run of a minute on a quiet core took over five at five times the cores' load). These
// bound a hang, they measure no speed; a run's wait lies just under CTest's limit of an entry
// (900 s), so that a hung run still fails here, naming its step, and its process ends.
constexpr std::chrono::seconds kShippedStartLimit{840};
constexpr std::chrono::seconds kShippedEndLimit{120};

// A script's first steps on a fresh install: past the title, a new angler "Tester" made; the run
// then stands on the main menu.
inline constexpr const char* kScriptToMainMenu =
    "wait-layout Brackwen.tbi 600\n"
    "click 400 300\n"
    "wait-layout PlayerInfo.tbi 600\n"
    "text \"Tester\"\n"
    "click #11010\n"
    "wait-layout MainMenu.tbi 600\n";

using ShippedEnvironment = std::vector<std::pair<std::string, std::string>>;

class ShippedProgram : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program with the headless drivers, its lock and settings folders in this test's
  // folder, its standard output and error in "<name>.log" there.
  pid_t Start(const char* name, const ShippedEnvironment& environment = {}, const char* argument = nullptr);

  // The exit status once the process ends within `limit`; -1 while it still runs, -2 when it ended
  // by a signal.
  static int WaitFor(pid_t pid, std::chrono::milliseconds limit);

  // Starts `program` (a copy of the program, or the program itself) as a player starts it from a
  // shell without a display (over ssh): neither DISPLAY nor WAYLAND_DISPLAY, SDL's offscreen driver
  // only when `chooseDriver`; in the test's folder, its output in "<name>.log" there.
  pid_t StartWithoutDisplay(const std::string& program, const char* name, bool chooseDriver);

  // Waits until the program's main window exists: it announces its window class by a file in its
  // lock folder. Its signal handlers are installed by then. Empty once it is up; else what
  // happened instead (a program that ends at once, even with status 0, shows the player nothing).
  std::string WaitUntilUp(pid_t pid, std::chrono::seconds limit);

  // What the run named `name` wrote to its standard output and error.
  std::string ReadLog(const char* name) const;

  // Makes the test's folder the run's folder (the product key's "RunDir" in a registry of its
  // own): every member of the built data set (its manifest's list) is linked into it, the first
  // start's settings copied, and the player's files start empty there, as on a first start. Once a
  // test; later runs of the test find the player's files of the earlier ones.
  void PrepareRunFolder();

  // Writes the script `text` into the test's folder and starts the program on it (StartScriptFile).
  pid_t StartScript(const char* name, const std::string& text, const ShippedEnvironment& environment = {});

  // Starts the program in the run folder on the script file `script` on the test clock, its shots
  // going to `shots` (the script's folder when empty), its reports copied into its log and written
  // to its report file (ReportFile).
  pid_t StartScriptFile(const char* name, const std::string& script, const std::string& shots = {},
                        const ShippedEnvironment& environment = {});

  bool Exists(const std::string& file) const;

  // Waits until `file` exists in the test's folder, while the program runs and its script has not
  // failed ("failed.png"), at most `limit`; whether it came.
  bool WaitForFile(pid_t pid, const std::string& file, std::chrono::seconds limit);

  // The file into which the scripted run named `name` writes every report it makes, one a line
  // ("<name>.reports" in the test's folder; TIDEWAKE_REPORTS).
  std::string ReportFile(const char* name) const;

  std::string folder;
  bool keepFolders = false;  // the folders outlive the test (its processes do not)
  std::vector<pid_t> started;
  bool runFolderReady = false;
};

// A fresh install's road to a lake as a player takes it (the intro skipped, a new angler "Tester",
// the default detail level), the `lake`th default lake chosen by the trip screen's arrow, up to the
// angler standing ready on it a second after the load.
std::string ScriptToTheLake(int lake);

// Success when the run's report file (ShippedProgram::ReportFile) exists and is empty; otherwise a
// failure that names every report in it, or the missing file.
::testing::AssertionResult ShippedRunReportedNothing(const std::string& reportFile);
