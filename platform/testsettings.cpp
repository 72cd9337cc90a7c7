/*
 * Reads the test settings from environment variables into one global guarded by a mutex, driven by
 * a table that maps each variable to a text or number member of PlatformTestSettings through
 * pointers to members. PlatformGetTestSettings reads on its first call and returns the same object
 * afterwards; PlatformReadTestSettings resets and reads again.
 */
#include "platform/testsettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

enum class Kind { Text, Number };

struct Entry {
  const char* variable;
  Kind kind;
  // Only the member matching kind is set; the other is null.
  std::string PlatformTestSettings::*text;
  uint32_t PlatformTestSettings::*number;
};

constexpr Entry kTable[] = {
    {"TIDEWAKE_LAKE", Kind::Text, &PlatformTestSettings::lake, nullptr},
    {"TIDEWAKE_FRAME_MS", Kind::Number, nullptr, &PlatformTestSettings::frameMilliseconds},
    {"TIDEWAKE_FRAMES", Kind::Number, nullptr, &PlatformTestSettings::frames},
    {"TIDEWAKE_LAST_FRAME", Kind::Text, &PlatformTestSettings::lastFrame, nullptr},
    {"TIDEWAKE_SCRIPT", Kind::Text, &PlatformTestSettings::script, nullptr},
    {"TIDEWAKE_SHOTS", Kind::Text, &PlatformTestSettings::shots, nullptr},
    {"TIDEWAKE_REPORTS", Kind::Text, &PlatformTestSettings::reports, nullptr},
    {"TIDEWAKE_FRAME_COUNTS", Kind::Text, &PlatformTestSettings::frameCounts, nullptr},
    {"TIDEWAKE_NET_LOOPBACK", Kind::Number, nullptr, &PlatformTestSettings::loopbackOnly},
};

std::mutex gLock;
PlatformTestSettings gSettings;
bool gRead = false;

// A whole decimal number from 1 to 2^31 - 1; 0 for anything else.
uint32_t ParseNumber(const char* variable, const char* text) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  // Requiring a leading digit refuses the signs and leading spaces strtoll accepts: "12x" fails
  // the end check, "+5" and " 5" the first digit, "0" and "3000000000" the range.
  const bool whole = end != text && *end == '\0' && text[0] >= '0' && text[0] <= '9';
  if (whole && errno == 0 && value >= 1 && value <= 0x7FFFFFFF) return static_cast<uint32_t>(value);
  if (std::getenv("TIDEWAKE_DEBUG")) std::fprintf(stderr, "test settings: %s=\"%s\" is not used\n", variable, text);
  return 0;
}

void Read() {
  // Starting from defaults means a variable unset since the last read goes back to its default.
  gSettings = PlatformTestSettings{};
  for (const Entry& entry : kTable) {
    const char* value = std::getenv(entry.variable);
    if (value == nullptr || value[0] == '\0') continue;
    if (entry.kind == Kind::Text) {
      gSettings.*entry.text = value;
    } else {
      gSettings.*entry.number = ParseNumber(entry.variable, value);
    }
  }
  gRead = true;
}

}  // namespace

const PlatformTestSettings& PlatformGetTestSettings() {
  std::lock_guard<std::mutex> guard(gLock);
  if (!gRead) Read();
  return gSettings;
}

void PlatformReadTestSettings() {
  std::lock_guard<std::mutex> guard(gLock);
  Read();
}
