/*
 * Two small platform helpers. The first treats a path as absolute when it starts with a backslash
 * or with a drive letter and colon. The second copies the local time, as asctime text, into a
 * caller buffer.
 */
#include <cstring>
#include <ctime>

#include "facet/core/bastream.h"

int32_t osintf_PathIsAbsolute(const char* path) {
  if (path == nullptr) return 0;
  if (path[0] == '\\') return 1;
  const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return letter && path[1] == ':' ? 1 : 0;
}

char* osintf_GetTimeString(char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return nullptr;
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  char text[64];
  if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text) == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  // The text must fit with a byte to spare, so its length can be at most size minus 2.
  if (length >= static_cast<size_t>(size) - 1) return nullptr;
  std::memcpy(buffer, text, length + 1);
  return buffer;
}
