// The program's entry point and the application object. WinMain records the process facts
// below, makes the program folder the current folder, starts the Toolbox's services
// (TBStartUp) and hands control to the one object derived from TBApp (the game's), which the
// program's main stores in TBTheApp before it calls WinMain.
#pragma once

#include "platform/win32.h"

#include <string>

class TBApp {
 public:
  virtual ~TBApp() = default;
  // Slot 0: the whole program (start-up, the main loop and its end). Does nothing here.
  virtual void Init();
  // Slot 1: Shutdown, then ends the process with the code.
  virtual void Run(int exitCode);
  // Slot 2: destroys the main window.
  virtual void Shutdown();
  // Slot 3: the wParam of every WM_COMMAND of a Toolbox window.
  virtual void OnCommand(unsigned command);
};

// Process facts, set once by WinMain (some later by the window layer) and read everywhere.
extern HINSTANCE TBInstance;
// How the main window is first shown: the start-up information's show word, forced to 3 or 6
// by a maximised or minimised main-window style.
extern int TBShowCommand;
// The wParam of the WM_QUIT that ended the pump; WinMain's result.
extern int TBExitCode;
// The main window's accelerator table (null: there is none).
extern HACCEL TBAccelerators;
// The background brush of the Toolbox's window classes; the game sets it before its window.
extern HBRUSH TBClassBackground;
// The command-line arguments (null-terminated), or null when the command line held none.
extern char** TBArgv;
// The one application object; main sets it before calling WinMain.
extern TBApp* TBTheApp;

// The entry point. The command line holds no program name; the show command parameter is
// ignored in favour of the start-up information. Returns TBExitCode; 1 with a report when no
// application object was handed over in TBTheApp.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// Splits a command line at blanks (not tabs); double quotes group, and are dropped; an unclosed
// quote runs to the end. A backslash is itself but before a double quote, as Windows reads a
// command line: there 2n backslashes give n and the quote groups, 2n + 1 give n and the quote
// itself. One calloc block (pointers, a null, the texts) that is never freed; null for a null
// line, a line without arguments or a failed allocation.
char** TBSplitCommandLine(const char* line);
// The other way, for an entry point handed its arguments already split: one line that
// TBSplitCommandLine splits into the same arguments, each whole, their own double quotes and
// backslashes included. An argument that is empty or holds a blank, a tab or a double quote is
// quoted, its double quotes escaped.
std::string TBJoinCommandLine(int count, const char* const* args);
// The n-th argument (0: the first after the program name), null past the end or without any.
const char* TBGetArg(unsigned n);
