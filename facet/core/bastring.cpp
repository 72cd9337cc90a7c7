/*
 * Builds the engine's table of string functions: ASCII-only case folding, character search and
 * thin wrappers over the C library's formatting and scanning, installed beside standard library
 * functions. bastring_InstallStringFunctions writes the table into the engine instance's
 * stringFuncs, and bastring_GetStringInterface hands out a pointer to that same field, so its
 * entries are whatever install last wrote there.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/bafsys.h"

namespace {

char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int stringPrint(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = std::vsprintf(buffer, format, args);
  va_end(args);
  return result;
}

int stringScan(const char* s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = std::vsscanf(s, format, args);
  va_end(args);
  return result;
}

int stringVPrint(char* buffer, const char* format, va_list args) { return std::vsprintf(buffer, format, args); }
char* stringStr(const char* s, const char* sub) { return const_cast<char*>(std::strstr(s, sub)); }

}  // namespace

// Folds ASCII upper case to lower and returns the difference of the first unequal bytes as
// unsigned values, e.g. "abc" against "ABD" gives 'c' - 'd' = -1. A null on either side compares
// equal and returns 0.
int bastring_StrICmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  for (;; ++a, ++b) {
    const unsigned char ca = static_cast<unsigned char>(asciiLower(*a));
    const unsigned char cb = static_cast<unsigned char>(asciiLower(*b));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

char* bastring_StrUpr(char* s) {
  for (char* p = s; p != nullptr && *p != 0; ++p) *p = asciiUpper(*p);
  return s;
}

char* bastring_StrLwr(char* s) {
  for (char* p = s; p != nullptr && *p != 0; ++p) *p = asciiLower(*p);
  return s;
}

// The match is tested before the end, so searching for 0 returns the terminator rather than null.
char* bastring_StrChr(const char* s, int c) {
  for (;; ++s) {
    if (*s == static_cast<char>(c)) return const_cast<char*>(s);
    if (*s == 0) return nullptr;
  }
}

// Keeps the last match seen; as in bastring_StrChr, c of 0 yields the terminator.
char* bastring_StrRChr(const char* s, int c) {
  const char* found = nullptr;
  for (;; ++s) {
    if (*s == static_cast<char>(c)) found = s;
    if (*s == 0) return const_cast<char*>(found);
  }
}

StringFunctions* bastring_GetStringInterface() { return &badevice_engineInstance->stringFuncs; }

int32_t bastring_InstallStringFunctions() {
  // Braced initialisation fills StringFunctions in its field order, so the entries here must
  // follow that order.
  badevice_engineInstance->stringFuncs = {stringPrint,     stringVPrint,    std::strcpy, std::strncpy,
                                          std::strcat,     std::strncat,    bastring_StrRChr, bastring_StrChr,
                                          stringStr,       std::strcmp,     bastring_StrICmp, std::strlen,
                                          bastring_StrUpr, bastring_StrLwr, std::strtok, stringScan};
  return 1;
}

void bastring_CloseStringFunctions() {}
