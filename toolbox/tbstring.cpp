/*
 * Implements the null-tolerant string helpers over the C library: each entry point checks its
 * pointers first, then works byte by byte on unsigned values. The four comparisons share one
 * template that takes a folding function and a length limit, with NullOrder settling every case
 * that involves a null pointer before any byte is read. Formatting comes in two forms:
 * TBFormatTemp formats into a fixed stack buffer and copies the result into a static ring, while
 * TBFormatString measures first and sizes its string to fit.
 */
#include "toolbox/tbstring.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Takes unsigned char so bytes above 127 never reach tolower as negative values.
int Lower(unsigned char c) { return std::tolower(c); }

// The null rules shared by every comparison; true when they decide the result.
bool NullOrder(const char* a, const char* b, int* result) {
  if (a && b) return false;
  *result = (!a && !b) ? 0 : (!a ? -1 : 1);
  return true;
}

// Compares at most n characters, through fold (identity or tolower).
template <typename Fold>
int Compare(const char* a, const char* b, uint64_t n, Fold fold) {
  int result;
  if (NullOrder(a, b, &result)) return result;
  for (uint64_t i = 0; i < n; ++i) {
    const int ca = fold(static_cast<unsigned char>(a[i]));
    const int cb = fold(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
    // Equal bytes with one of them NUL means both strings ended together.
    if (ca == 0) break;
  }
  return 0;
}

int Same(unsigned char c) { return c; }

// No real string reaches this length, so the loop ends only at a difference or a shared NUL.
constexpr uint64_t kUnbounded = ~uint64_t{0};

}  // namespace

uint32_t TBStrLen(const char* s) { return s ? static_cast<uint32_t>(std::strlen(s)) : 0; }

char* TBStrDup(const char* s) {
  if (!s) return nullptr;
  const size_t size = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, s, size);
  return copy;
}

char* TBStrCpy(char* dst, const char* src) {
  if (!dst) return nullptr;
  if (!src) {
    *dst = 0;
    return dst;
  }
  while ((*dst = *src++) != 0) ++dst;
  return dst;
}

char* TBStrNCpy(char* dst, const char* src, uint32_t n) {
  if (!dst) return nullptr;
  if (!src) {
    if (n) *dst = 0;
    return dst;
  }
  // src "ab" with n 5 copies a, b and the NUL and returns dst + 2; with n 1 it copies 'a' alone,
  // leaves dst unterminated and returns dst + 1.
  for (; n; --n, ++dst, ++src) {
    *dst = *src;
    if (*src == 0) break;
  }
  return dst;
}

char* TBStrCat(char* dst, const char* src) {
  if (!dst || !src) return nullptr;
  return TBStrCpy(dst + std::strlen(dst), src);
}

int TBStrCmp(const char* a, const char* b) { return Compare(a, b, kUnbounded, Same); }
// n is checked before the null rules, so n 0 gives 0 even when one argument is null.
int TBStrNCmp(const char* a, const char* b, uint32_t n) { return n ? Compare(a, b, n, Same) : 0; }
int TBStrICmp(const char* a, const char* b) { return Compare(a, b, kUnbounded, Lower); }
int TBStrNICmp(const char* a, const char* b, uint32_t n) { return n ? Compare(a, b, n, Lower) : 0; }

int TBStrWICmp(const char* a, const char* b) {
  int result;
  if (NullOrder(a, b, &result)) return result;
  for (;;) {
    while (std::isspace(static_cast<unsigned char>(*a))) ++a;
    while (std::isspace(static_cast<unsigned char>(*b))) ++b;
    const int ca = Lower(static_cast<unsigned char>(*a));
    const int cb = Lower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
    ++a;
    ++b;
  }
}

const char* TBStrChr(const char* s, int c) {
  const unsigned char want = static_cast<unsigned char>(c);
  // c = NUL is refused, so a result always points at a real character of s.
  if (!s || want == 0) return nullptr;
  for (; *s; ++s)
    if (static_cast<unsigned char>(*s) == want) return s;
  return nullptr;
}

const char* TBStrIChr(const char* s, int c) {
  // c is folded too, so searching for 'A' finds 'a'.
  const int want = Lower(static_cast<unsigned char>(c));
  if (!s || want == 0) return nullptr;
  for (; *s; ++s)
    if (Lower(static_cast<unsigned char>(*s)) == want) return s;
  return nullptr;
}

const char* TBStrRChr(const char* s, int c) {
  if (!s) return nullptr;
  const unsigned char want = static_cast<unsigned char>(c);
  // Starts on the terminator and stops after testing s itself, so an empty s matches only c = NUL.
  for (const char* p = s + std::strlen(s);; --p) {
    if (static_cast<unsigned char>(*p) == want) return p;
    if (p == s) return nullptr;
  }
}

char* TBStrChr(char* s, int c) { return const_cast<char*>(TBStrChr(static_cast<const char*>(s), c)); }
char* TBStrIChr(char* s, int c) { return const_cast<char*>(TBStrIChr(static_cast<const char*>(s), c)); }
char* TBStrRChr(char* s, int c) { return const_cast<char*>(TBStrRChr(static_cast<const char*>(s), c)); }

int32_t TBAtoi(const char* s) {
  if (!s) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  // The NUL is below 32 too, but the skip must stop at the end of the text.
  while (*p && (*p <= 32 || *p > 127)) ++p;
  // Only one '-' is taken: "--5" stops at the second and gives 0.
  const bool negative = *p == '-';
  if (negative) ++p;
  uint32_t value = 0;  // unsigned so that an overlong number wraps instead of overflowing
  // "4294967296" wraps to 0, since 429496729 * 10 + 6 exceeds 32 bits by exactly 2^32.
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  // The negation is done unsigned as well, so "-2147483648" gives the lowest int32_t without
  // signed overflow.
  return static_cast<int32_t>(negative ? 0u - value : value);
}

namespace {

constexpr size_t kScratchSize = 4096;
constexpr size_t kRingSize = 32768;
// One static ring shared by every TBFormatTemp call; nothing guards it against other threads.
char g_ring[kRingSize];
size_t g_ringCursor = 0;

}  // namespace

void TBFormatV(char* buffer, size_t size, const char* format, va_list args) {
  if (!buffer || size == 0) return;
  // Emptied first so a null format leaves a terminated empty text.
  buffer[0] = 0;
  if (format) std::vsnprintf(buffer, size, format, args);
}

char* TBFormatTemp(const char* format, ...) {
  char scratch[kScratchSize];
  va_list args;
  va_start(args, format);
  TBFormatV(scratch, sizeof scratch, format, args);
  va_end(args);
  const size_t size = std::strlen(scratch) + 1;
  // A text never straddles the end: cursor 32760 with a 10-byte text gives 32770, so the copy
  // restarts at 0; a text of at most 4096 bytes always fits.
  if (g_ringCursor + size >= kRingSize) g_ringCursor = 0;
  char* copy = g_ring + g_ringCursor;
  std::memcpy(copy, scratch, size);
  g_ringCursor += size;
  return copy;
}

std::string TBFormatString(const char* format, ...) {
  if (format == nullptr) return {};
  va_list args;
  va_start(args, format);
  va_list measure;
  // vsnprintf consumes a va_list, so the measuring pass uses a copy and args stays fresh for the
  // real write.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text;
  // A length of 0, or a negative one from an encoding error, yields an empty string.
  if (length > 0) {
    text.resize(static_cast<size_t>(length));
    // size() + 1 lets vsnprintf put its NUL on the terminator slot std::string keeps past its end.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}
