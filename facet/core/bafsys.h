// The engine's file and string function tables. The game replaces the file
// functions after engine init so that every stream reads through its own files.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct FileFunctions {
  int32_t (*exists)(const char* name);
  void* (*open)(const char* name, const char* mode);
  int32_t (*close)(void* file);
  size_t (*read)(void* buffer, size_t size, size_t count, void* file);
  size_t (*write)(const void* buffer, size_t size, size_t count, void* file);
  char* (*gets)(char* buffer, int32_t size, void* file);
  int32_t (*puts)(const char* text, void* file);
  int32_t (*eof)(void* file);
  int32_t (*seek)(void* file, long offset, int32_t origin);
  int32_t (*flush)(void* file);
  long (*tell)(void* file);
};

struct StringFunctions {
  int (*sprintf)(char* buffer, const char* format, ...);
  int (*vsprintf)(char* buffer, const char* format, va_list args);
  char* (*strcpy)(char* dst, const char* src);
  char* (*strncpy)(char* dst, const char* src, size_t n);
  char* (*strcat)(char* dst, const char* src);
  char* (*strncat)(char* dst, const char* src, size_t n);
  char* (*strrchr)(const char* s, int c);
  char* (*strchr)(const char* s, int c);
  char* (*strstr)(const char* s, const char* sub);
  int (*strcmp)(const char* a, const char* b);
  int (*stricmp)(const char* a, const char* b);
  size_t (*strlen)(const char* s);
  char* (*strupr)(char* s);
  char* (*strlwr)(char* s);
  char* (*strtok)(char* s, const char* delimiters);
  int (*sscanf)(const char* s, const char* format, ...);
};

// The instance's file table, for replacement between engine init and the first stream.
FileFunctions* bafsys_GetFileInterface();
StringFunctions* bastring_GetStringInterface();

// Installed at engine init: the runtime library's functions and the engine's own helpers.
int32_t bafsys_InstallFileFunctions();
void bafsys_CloseFileFunctions();
int32_t bastring_InstallStringFunctions();
void bastring_CloseStringFunctions();

// The engine's own string helpers of the table.
int bastring_StrICmp(const char* a, const char* b);
char* bastring_StrUpr(char* s);
char* bastring_StrLwr(char* s);
char* bastring_StrChr(const char* s, int c);
char* bastring_StrRChr(const char* s, int c);
