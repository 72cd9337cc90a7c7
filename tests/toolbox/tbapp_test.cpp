/*
 * Tests the start-up helpers: TBSplitCommandLine's quoting rules, TBJoinCommandLine as its
 * inverse, TBGetArg over the global TBArgv, and WinMain with a recording application. Tests that
 * touch globals (TBTheApp, TBArgv, TBExitCode, the working folder) save them first and put them
 * back, since all tests share one process.
 */
#include "toolbox/tbapp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/window.h"
#include "report_fixture.h"
#include "toolbox/tbsystem.h"
#include "temp_folder.h"

namespace {

// Copies the split arguments into strings; a null vector gives an empty list.
std::vector<std::string> Split(const char* line) {
  std::vector<std::string> out;
  char** v = TBSplitCommandLine(line);
  if (v == nullptr) return out;
  for (char** p = v; *p != nullptr; ++p) out.emplace_back(*p);
  std::free(v);  // the program never frees its vector; the tests do
  return out;
}

}  // namespace

TEST(TBSplitCommandLine, Table) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  // Blanks separate arguments but tabs do not; quotes group and may be left open; two quotes give
  // an empty argument; a backslash before a quote gives the quote, each pair of backslashes before
  // a quote gives one backslash, and backslashes elsewhere stay as they are.
  const Case cases[] = {
      {"", {}},
      {"     ", {}},
      {"one   \"two three\"  four", {"one", "two three", "four"}},
      {"a\tb", {"a\tb"}},
      {"\"abc def", {"abc def"}},
      {"a\"\"b", {"ab"}},
      {"\"\"", {""}},
      {"x \"\" y", {"x", "", "y"}},
      {"\"x y\"z", {"x yz"}},
      {"C:\\Games\\Tidewake\\ -lobby", {"C:\\Games\\Tidewake\\", "-lobby"}},
      {"a\\\"b", {"a\"b"}},
      {"\"say \\\"hi\\\" there\"", {"say \"hi\" there"}},
      {"\"C:\\Games\\\\\" next", {"C:\\Games\\", "next"}},
      {"a\\\\\\\"b c", {"a\\\"b", "c"}},
      {"a\\\\b", {"a\\\\b"}},
      {"  lead and trail  ", {"lead", "and", "trail"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.args) << "line: [" << c.line << "]";
  // Null and empty lines return a null vector.
  EXPECT_EQ(TBSplitCommandLine(nullptr), nullptr);
  EXPECT_EQ(TBSplitCommandLine(""), nullptr);
}

TEST(TBSplitCommandLine, HostileLinesSplitWithoutAFault) {
  std::string longLine;
  // A mix of words and unbalanced quote runs, cut to exactly 100,000 characters.
  for (int i = 0; longLine.size() < 100000; ++i) longLine += (i % 7 == 0) ? "\"a b" : "word ";
  longLine.resize(100000);
  const auto parts = Split(longLine.c_str());
  EXPECT_FALSE(parts.empty());
  size_t total = 0;
  for (const auto& p : parts) total += p.size();
  // The arguments together can hold no more characters than the line.
  EXPECT_LE(total, longLine.size());

  const std::string quotes(100000, '"');
  const auto q = Split(quotes.c_str());
  ASSERT_EQ(q.size(), 1u);  // pairs of quotes: one empty argument
  EXPECT_EQ(q[0], "");
  const std::string odd(99999, '"');
  // An odd count leaves the last quote open, which still gives one empty argument.
  EXPECT_EQ(Split(odd.c_str()), std::vector<std::string>{""});
  const std::string blanks(100000, ' ');
  EXPECT_TRUE(Split(blanks.c_str()).empty());
}

// The entry point's arguments come back whole from the line it builds, their own double quotes,
// blanks and backslashes included.
TEST(TBJoinCommandLine, TheSplitterGivesEveryArgumentBackWhole) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-lobby", "C:\\Games\\"},
      {"my file.txt", "-x"},
      {"say \"hi\" there"},
      {"say \"hi there\"", "next"},
      {"a\"b", "c"},
      {"\"", "\" \"", "\"\""},
      {"", "x", ""},
      {" lead", "trail ", "  "},
      {"tab\there"},
      {"C:\\My Games\\", "back\\\\\"slash", "\\\\server\\share", "end\\"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::vector<const char*> pointers;
    for (const std::string& arg : args) pointers.push_back(arg.c_str());
    // Each joined line must split back to exactly the arguments given.
    const std::string line = TBJoinCommandLine(static_cast<int>(pointers.size()), pointers.data());
    EXPECT_EQ(Split(line.c_str()), args) << "line: [" << line << "]";
  }
}

TEST(TBGetArg, CountAndBeyondAreNull) {
  char** saved = TBArgv;
  // With no argument vector, every index reads null.
  TBArgv = nullptr;
  EXPECT_EQ(TBGetArg(0), nullptr);
  TBArgv = TBSplitCommandLine("one   \"two three\"  four");
  ASSERT_NE(TBArgv, nullptr);
  EXPECT_STREQ(TBGetArg(0), "one");
  EXPECT_STREQ(TBGetArg(1), "two three");
  EXPECT_STREQ(TBGetArg(2), "four");
  // Indexes at or past the count read null.
  EXPECT_EQ(TBGetArg(3), nullptr);
  EXPECT_EQ(TBGetArg(4), nullptr);
  EXPECT_EQ(TBGetArg(1000), nullptr);
  std::free(TBArgv);
  TBArgv = saved;
}

namespace {

// An application whose slot 1 returns, so that WinMain comes back to the test.
class RecordingApp : public TBApp {
 public:
  void Init() override {
    inits++;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof(cwd)) != nullptr) folderDuringInit = cwd;
    firstArg = TBGetArg(0) != nullptr ? TBGetArg(0) : "";
  }
  void Run(int code) override { runCode = code; }
  int inits = 0;
  int runCode = -1;
  std::string folderDuringInit;
  std::string firstArg;
};

}  // namespace

TEST(WinMain, RecordsTheFoldersAndRunsTheApplicationFromTheProgramFolder) {
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  const std::string made = MakeTempFolder("tidewake-winmain");
  ASSERT_FALSE(made.empty());
  const char* elsewhere = made.c_str();
  // The test starts in a fresh temporary folder, so the start folder and the program folder
  // differ.
  ASSERT_EQ(chdir(elsewhere), 0);

  RecordingApp app;
  TBApp* savedApp = TBTheApp;
  char** savedArgv = TBArgv;
  TBTheApp = &app;
  // WinMain's result is TBExitCode as the application leaves it; 7 shows that it is not Run's 0.
  TBExitCode = 7;
  char line[] = "\"my file.txt\" -x";
  const int result = WinMain(GetModuleHandleA(nullptr), nullptr, line, 0);
  TBTheApp = savedApp;

  EXPECT_EQ(result, 7);
  EXPECT_EQ(app.inits, 1);
  // WinMain calls Init once and then Run with code 0.
  EXPECT_EQ(app.runCode, 0);
  EXPECT_EQ(app.firstArg, "my file.txt");
  EXPECT_EQ(TBInstance, GetModuleHandleA(nullptr));
  EXPECT_EQ(TBShowCommand, SW_SHOWNORMAL);

  // The program folder: the executable's folder, without a trailing separator.
  char exe[PATH_MAX];
  // The Linux link to the running executable gives the folder to compare with.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string folder = exe;
  folder.resize(folder.rfind('/'));
  // The program folder is stored in Windows form, and Init already runs inside it.
  EXPECT_EQ(std::string(TBSys.programFolder), PlatformWindowsPath(folder.c_str()));
  EXPECT_NE(std::string(TBSys.programFolder).back(), '\\');
  EXPECT_EQ(app.folderDuringInit, folder);
  // The start folder is where the process was before WinMain changed folders.
  EXPECT_EQ(std::string(TBSys.startFolder), PlatformWindowsPath(elsewhere));

  // WinMain built TBArgv from the line; the test frees it and restores the old vector.
  std::free(TBArgv);
  TBArgv = savedArgv;
  ASSERT_EQ(chdir(before), 0);
  rmdir(elsewhere);
}

// A program that hands over no application object has nothing to run: WinMain says so and fails,
// rather than ending at once with success (a player would see no window and no error).
TEST(WinMain, WithoutAnApplicationObjectReportsAndFails) {
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  TBApp* savedApp = TBTheApp;
  char** savedArgv = TBArgv;
  TBTheApp = nullptr;
  TBExitCode = 0;
  ReportCapture reports;
  char line[] = "";
  const int result = WinMain(GetModuleHandleA(nullptr), nullptr, line, 0);
  TBTheApp = savedApp;
  std::free(TBArgv);
  TBArgv = savedArgv;
  ASSERT_EQ(chdir(before), 0);

  EXPECT_NE(result, 0);
  // Exactly one error, with this text, is reported.
  EXPECT_EQ(reports.errors, std::vector<std::string>{"WinMain - No application object"});
}
