// The shell: starting another program or opening a document by its verb. This platform starts
// nothing; every call is recorded for the tests and answers as Windows does for a missing file.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

// Results of 32 or less are failures.
constexpr INT SE_ERR_FNF = 2;

// Nothing is started: the call is recorded and SE_ERR_FNF comes back as the instance.
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show);

// Test seam: every ShellExecuteA call in order.
struct ShellExecuteCall {
  std::string verb;
  std::string file;
  std::string parameters;
  std::string folder;
  INT show = 0;
};
const std::vector<ShellExecuteCall>& PlatformShellExecuteCalls();
void PlatformClearShellExecuteCalls();
