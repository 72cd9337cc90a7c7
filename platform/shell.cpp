/*
 * Records each ShellExecuteA call's strings and show value under a mutex and answers SE_ERR_FNF.
 * Null strings are recorded as empty.
 */
#include "platform/shell.h"

#include <cstdint>
#include <mutex>

namespace {

std::mutex gShellMutex;
std::vector<ShellExecuteCall> gShellCalls;

std::string Text(LPCSTR text) { return text != nullptr ? text : ""; }

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR folder, INT show) {
  {
    std::lock_guard<std::mutex> lock(gShellMutex);
    gShellCalls.push_back({Text(verb), Text(file), Text(parameters), Text(folder), show});
  }
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(SE_ERR_FNF));
}

// Returns the live vector rather than a copy, and takes no lock.
const std::vector<ShellExecuteCall>& PlatformShellExecuteCalls() { return gShellCalls; }

void PlatformClearShellExecuteCalls() {
  std::lock_guard<std::mutex> lock(gShellMutex);
  gShellCalls.clear();
}
