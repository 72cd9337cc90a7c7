#include "facet/core/bafsys.h"

#include <sys/stat.h>
#include <sys/uio.h>

#include <cstdio>
#include <cstdlib>

#include "facet/core/badevice.h"
#include "facet/core/bafsys_internal.h"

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

namespace {

// The status of a regular file opened through the runtime library's table (the seeks and tells
// bafsys_InstallFileFunctions installs), asked without the seeks that would drop what the stream
// has buffered; false for any other file or table.
bool regularFileStatus(void* file, struct stat* status) {
  const FileFunctions& table = badevice_engineInstance->fileFuncs;
  if (table.tell != fileTell || table.seek != fileSeek) return false;
  return fstat(fileno(asFile(file)), status) == 0 && S_ISREG(status->st_mode);
}

}  // namespace

int64_t bafsys_BytesLeft(void* file, int64_t* at) {
  struct stat status;
  if (!regularFileStatus(file, &status)) return -1;
  const long here = std::ftell(asFile(file));
  if (here < 0 || status.st_size < here) return -1;
  if (at != nullptr) *at = here;
  return int64_t{status.st_size} - here;
}

int64_t bafsys_FileSize(void* file) {
  struct stat status;
  return regularFileStatus(file, &status) ? int64_t{status.st_size} : -1;
}

int64_t bafsys_StartReading(void* file, void** buffer) {
  *buffer = nullptr;
  struct stat status;
  if (badevice_engineInstance->fileFuncs.read != fileRead || !regularFileStatus(file, &status)) return -1;
  // The buffer the runtime library would make, of the size it would choose; making its own, it
  // would ask the file's status again.
  const size_t size = status.st_blksize > 0 ? static_cast<size_t>(status.st_blksize) : BUFSIZ;
  void* bytes = std::malloc(size);
  if (bytes != nullptr && std::setvbuf(asFile(file), static_cast<char*>(bytes), _IOFBF, size) == 0) *buffer = bytes;
  if (*buffer == nullptr) std::free(bytes);
  return int64_t{status.st_size};
}

int64_t bafsys_ReadPiecesAt(void* file, int64_t at, const FilePiece* pieces, int32_t count) {
  const FileFunctions& table = badevice_engineInstance->fileFuncs;
  constexpr int32_t MOST_PIECES = 64;
  if (table.read != fileRead || at < 0 || count < 0 || count > MOST_PIECES) return -1;
  iovec vectors[MOST_PIECES];
  for (int32_t i = 0; i < count; ++i) vectors[i] = {pieces[i].into, pieces[i].bytes};
  // A positioned read leaves the descriptor's offset, and so the stream, where they were.
  const ssize_t got = preadv(fileno(asFile(file)), vectors, count, static_cast<off_t>(at));
  return got >= 0 ? int64_t{got} : -1;
}
