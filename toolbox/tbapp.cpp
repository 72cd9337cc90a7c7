#include "toolbox/tbapp.h"

#include <cstdlib>
#include <cstring>

#include "platform/process.h"
#include "platform/window.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

HINSTANCE TBInstance = nullptr;
int TBShowCommand = 0;
int TBExitCode = 0;
HACCEL TBAccelerators = nullptr;
HBRUSH TBClassBackground = nullptr;
char** TBArgv = nullptr;
TBApp* TBTheApp = nullptr;

void TBApp::Init() {}

void TBApp::Run(int exitCode) {
  Shutdown();
  std::exit(exitCode);
}

void TBApp::Shutdown() {
  if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
}

void TBApp::OnCommand(unsigned) {}

namespace {

// One pass over the line with the splitting rules. Counts the arguments and, when `out` is
// given, copies them (quotes dropped, each ended by a NUL) into `text` and points `out` at them.
int SplitPass(const char* line, char** out, char* text) {
  auto put = [&text](char c) {
    if (text != nullptr) *text++ = c;
  };
  int count = 0;
  const char* p = line;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p == '\0') break;
    if (out != nullptr) out[count] = text;
    ++count;
    bool quoted = false;
    while (*p != '\0' && (quoted || *p != ' ')) {
      if (*p == '\\') {
        // Backslashes are themselves but before a double quote, where each pair stands for one
        // and an odd one makes the quote a character of the argument.
        size_t run = 0;
        for (; *p == '\\'; ++p) ++run;
        if (*p != '"') {
          for (size_t i = 0; i < run; ++i) put('\\');
          continue;
        }
        for (size_t i = 0; i < run / 2; ++i) put('\\');
        if (run % 2 != 0) {
          put('"');
          ++p;
          continue;
        }
      }
      if (*p == '"') {
        quoted = !quoted;
      } else {
        put(*p);
      }
      ++p;
    }
    put('\0');
  }
  return count;
}

}  // namespace

char** TBSplitCommandLine(const char* line) {
  if (line == nullptr) return nullptr;
  const int count = SplitPass(line, nullptr, nullptr);
  if (count == 0) return nullptr;
  // Pointers, the null that ends them, then the texts: never longer than the line plus one NUL
  // for each argument.
  const size_t length = std::strlen(line);
  const size_t bytes = sizeof(char*) * (static_cast<size_t>(count) + 1) + length + static_cast<size_t>(count) + 1;
  char** vector = static_cast<char**>(std::calloc(1, bytes));
  if (vector == nullptr) return nullptr;
  char* text = reinterpret_cast<char*>(vector + count + 1);
  SplitPass(line, vector, text);
  return vector;
}

std::string TBJoinCommandLine(int count, const char* const* args) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    const std::string arg = args[i];
    if (i > 0) line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      line += arg;
      continue;
    }
    // Quoted; a double quote and the backslashes before it, or before the closing quote, are
    // escaped, so that the splitter gives back each of them.
    line += '"';
    size_t backslashes = 0;
    for (const char c : arg) {
      if (c == '\\') {
        ++backslashes;
      } else {
        if (c == '"') line.append(backslashes + 1, '\\');
        backslashes = 0;
      }
      line += c;
    }
    line.append(backslashes, '\\');
    line += '"';
  }
  return line;
}

const char* TBGetArg(unsigned n) {
  if (TBArgv == nullptr) return nullptr;
  for (unsigned i = 0; i < n; ++i) {
    if (TBArgv[i] == nullptr) return nullptr;
  }
  return TBArgv[n];
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  PlatformKeepFreedHeap();
  TBInstance = instance;
  STARTUPINFOA startup;
  GetStartupInfoA(&startup);
  TBShowCommand = startup.wShowWindow;
  TBSys.programFolder[0] = '\0';
  GetModuleFileNameA(instance, TBSys.programFolder, sizeof(TBSys.programFolder));
  if (char* cut = std::strrchr(TBSys.programFolder, '\\')) *cut = '\0';
  if (!TBGetCurrentDirectory(0, TBSys.startFolder)) TBSys.startFolder[0] = '\0';
  TBSetCurrentDirectory(TBSys.programFolder);
  TBArgv = TBSplitCommandLine(commandLine);
  TBStartUp();
  // The program hands its application object over before calling here; without one there is
  // nothing to run, and ending with success would hide it.
  if (TBTheApp == nullptr) {
    TBErrorMessage("WinMain - No application object");
    return 1;
  }
  TBTheApp->Init();
  TBTheApp->Run(0);
  return TBExitCode;
}
