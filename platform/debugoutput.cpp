/*
 * Keeps one process-wide record guarded by a mutex. OutputDebugStringA appends each text while
 * recording is on. PlatformRecordDebugOutput switches recording and drops the kept texts when it
 * turns off. PlatformTakeDebugOutput hands over the kept texts.
 */
#include "platform/debugoutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct DebugRecord {
  std::mutex lock;
  bool on = false;
  std::vector<std::string> texts;
};

DebugRecord& Record() {
  static DebugRecord record;
  return record;
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (text == nullptr) return;
  DebugRecord& r = Record();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.on) r.texts.emplace_back(text);
  }
  // Standard error is written after the lock is released.
  if (std::getenv("TIDEWAKE_DEBUG") != nullptr) std::fputs(text, stderr);
}

void PlatformRecordDebugOutput(bool on) {
  DebugRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  r.on = on;
  if (!on) r.texts.clear();
}

std::vector<std::string> PlatformTakeDebugOutput() {
  DebugRecord& r = Record();
  std::lock_guard<std::mutex> hold(r.lock);
  std::vector<std::string> texts;
  // Swapping leaves the record empty, so each text is taken once.
  texts.swap(r.texts);
  return texts;
}
