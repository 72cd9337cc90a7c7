#include "facet/core/bafsys.h"

#include <cstdio>

#include "facet/core/badevice.h"

namespace {

FILE* asFile(void* file) { return static_cast<FILE*>(file); }

int32_t fileExists(const char* name) {
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return 0;
  std::fclose(file);
  return 1;
}

void* fileOpen(const char* name, const char* mode) { return std::fopen(name, mode); }
int32_t fileClose(void* file) { return std::fclose(asFile(file)); }
size_t fileRead(void* buffer, size_t size, size_t count, void* file) {
  return std::fread(buffer, size, count, asFile(file));
}
size_t fileWrite(const void* buffer, size_t size, size_t count, void* file) {
  return std::fwrite(buffer, size, count, asFile(file));
}
char* fileGets(char* buffer, int32_t size, void* file) { return std::fgets(buffer, size, asFile(file)); }
int32_t filePuts(const char* text, void* file) { return std::fputs(text, asFile(file)); }
int32_t fileEof(void* file) { return std::feof(asFile(file)); }
int32_t fileSeek(void* file, long offset, int32_t origin) { return std::fseek(asFile(file), offset, origin); }
int32_t fileFlush(void* file) { return std::fflush(asFile(file)); }
long fileTell(void* file) { return std::ftell(asFile(file)); }

}  // namespace

FileFunctions* bafsys_GetFileInterface() { return &badevice_engineInstance->fileFuncs; }

int32_t bafsys_InstallFileFunctions() {
  badevice_engineInstance->fileFuncs = {fileExists, fileOpen,  fileClose, fileRead,  fileWrite, fileGets,
                                        filePuts,   fileEof,   fileSeek,  fileFlush, fileTell};
  return 1;
}

void bafsys_CloseFileFunctions() {}
