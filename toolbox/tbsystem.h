// The system object: the start-up and program folders, the message pump that paces every
// frame, the clocks and a few path queries.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class TBFile;
class TBFont;
class TBIButton;
class TBInterface;

class TBSystem {
 public:
  char startFolder[300];    // the current folder when the process started
  char programFolder[300];  // the executable's folder, without a trailing backslash

  TBSystem();

  // Dispatches the waiting messages and holds the frame to its budget: ms >= 0 waits at least
  // ms from the call; ms < 0 ends |ms| after the previous return (at once when the frame's
  // work took longer). With pausing asked for it sleeps while the program is in the background
  // or minimised. False once WM_QUIT was taken (its code becomes TBExitCode) or without a main
  // window.
  static bool PumpMessages(int ms, bool pauseWhenInactive);
  // timeGetTime: the Toolbox's raw millisecond clock.
  static uint32_t GetTime();
  // Milliseconds since the first call, from the performance counter.
  static double GetPreciseTime();
  // A temporary copy with every '/' turned into '\'.
  static char* NativePath(const char* path);
  // Whether a file or folder matches the path (wildcards allowed).
  static bool Exists(const char* path);
  // The executable's path; a negative length means 260.
  static void GetProgramPath(char* buffer, int length);
  // The temporary folder; nothing for a null buffer or a length of 0; a negative length means 300.
  static void GetTempFolder(char* buffer, int length);
  // Asked first by the interface factory for a widget of the layout type (the record, when
  // there is one, is read from the file): the application's widget hook, null without one.
  static TBIButton* CreateButton(TBInterface* owner, int type, TBFile* file);
  // A Toolbox font built from a system font (TBFont::Add); null when it cannot be built.
  static TBFont* FontFromHandle(HFONT font, int flags);
  // Makes the system font (character set 255), builds the Toolbox font from it and deletes it.
  static TBFont* CreateFont(int flags, const char* face, int height, int weight, int italic, int underline,
                            int pitchAndFamily);
};

extern TBSystem TBSys;

// The application's widget factory, which TBSystem::CreateButton asks; null until the game sets it.
extern TBIButton* (*TBApplicationButtonHook)(TBInterface* owner, int type, TBFile* file);

// Local time: second, minute, hour, day of month, month (1-12), year, day of week (0 = Sunday),
// milliseconds.
void TBGetLocalTime(int out[8]);
