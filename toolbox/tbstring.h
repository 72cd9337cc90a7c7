// The Toolbox's helpers on NUL-terminated byte strings. A null pointer is a legal argument
// everywhere: it counts as an empty ("least") string and never faults. Case-blind operations
// lower both characters with tolower.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

uint32_t TBStrLen(const char* s);
// Heap copy (malloc; free with free); null for null or when memory runs out.
char* TBStrDup(const char* s);
// Copies src with its NUL; returns dst's new end (its NUL). Null src empties dst and returns dst;
// null dst writes nothing and returns null.
char* TBStrCpy(char* dst, const char* src);
// Copies at most n characters; the NUL is written only when src ends before n characters.
// Returns the position after the last character copied.
char* TBStrNCpy(char* dst, const char* src, uint32_t n);
// Appends src; returns the new end, or null when either is null.
char* TBStrCat(char* dst, const char* src);

// Comparisons: the difference of the first differing (unsigned) bytes, 0 when equal.
// Null rules: both null 0; only a null -1; only b null 1. n = 0 compares nothing (0).
int TBStrCmp(const char* a, const char* b);
int TBStrNCmp(const char* a, const char* b, uint32_t n);
int TBStrICmp(const char* a, const char* b);
int TBStrNICmp(const char* a, const char* b, uint32_t n);
// Case-blind, skipping white space (isspace) in both strings.
int TBStrWICmp(const char* a, const char* b);

// First occurrence of c (an unsigned byte); null for a null or empty s and for c = NUL.
const char* TBStrChr(const char* s, int c);
char* TBStrChr(char* s, int c);
const char* TBStrIChr(const char* s, int c);
char* TBStrIChr(char* s, int c);
// Last occurrence, searching back from the NUL (so c = NUL gives the end); null for null s.
const char* TBStrRChr(const char* s, int c);
char* TBStrRChr(char* s, int c);

// Skips leading bytes up to 32 and above 127, one optional '-', then decimal digits.
// 0 when no digit follows or s is null; no '+', no overflow check (the value wraps).
int32_t TBAtoi(const char* s);

// vsnprintf into buffer (cut to size, always terminated); a null format gives an empty text.
void TBFormatV(char* buffer, size_t size, const char* format, va_list args);

// Formats printf-style (up to 4095 characters; longer texts are cut) into a ring of temporary
// texts and returns the copy. It stays valid until the 32768-byte ring wraps over it, so use it
// at once; the caller may change it in place (within its length). A null format gives an empty
// text. Game thread only.
char* TBFormatTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats printf-style into a string of whatever length the text needs; any thread.
std::string TBFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
