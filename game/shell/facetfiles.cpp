/*
 * Adapts the engine's stdio-style file table to the Toolbox's TBFile. InstallFacetFileInterface
 * writes each function into the table from bafsys_GetFileInterface. From then on the engine passes
 * back the void* that FacetFileOpen allocated, and FacetFileClose deletes it. Item counts become
 * 32-bit byte counts, and results follow stdio's conventions.
 */
#include "game/shell/facetfiles.h"

#include <cstdio>
#include <cstring>

#include "facet/core/bafsys.h"
#include "toolbox/tbfile.h"

namespace {

TBFile* FileOf(void* file) { return static_cast<TBFile*>(file); }

// The bytes of whole items that fit TBFile's 32-bit counts.
uint32_t BytesOf(size_t size, size_t count) {
  // Caps the item count so items times size stays within 32 bits. For example, size 4 with count
  // 2^31 gives 1073741823 items, which is 4294967292 bytes.
  const size_t items = count < 0xFFFFFFFFu / size ? count : 0xFFFFFFFFu / size;
  return static_cast<uint32_t>(items * size);
}

}  // namespace

void InstallFacetFileInterface() {
  FileFunctions* table = bafsys_GetFileInterface();
  table->exists = FacetFileExists;
  table->open = FacetFileOpen;
  table->close = FacetFileClose;
  table->read = FacetFileRead;
  table->write = FacetFileWrite;
  table->gets = FacetFileGets;
  table->puts = FacetFilePuts;
  table->eof = FacetFileEof;
  table->seek = FacetFileSeek;
  table->flush = FacetFileFlush;
  table->tell = FacetFileTell;
}

int32_t FacetFileExists(const char* name) {
  if (name == nullptr) return 0;
  const char* part = name;
  // Keeps the text after the last backslash, slash or colon, so "data\\lake.tex" records
  // "lake.tex".
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') part = p + 1;
  }
  std::snprintf(TBLastFileName, sizeof TBLastFileName, "%s", part);
  return TBFileExists(name, false) ? 1 : 0;
}

void* FacetFileOpen(const char* name, const char* mode) {
  auto* file = new TBFile;
  if (!file->Open(name, mode)) {
    delete file;
    return nullptr;
  }
  return file;
}

int32_t FacetFileClose(void* file) {
  const int32_t result = FileOf(file)->Close();
  delete FileOf(file);
  return result;
}

size_t FacetFileRead(void* buffer, size_t size, size_t count, void* file) {
  if (size == 0) return 0;
  // Integer division drops a partial trailing item: 10 bytes read with size 4 answers 2.
  return FileOf(file)->Read(buffer, BytesOf(size, count)) / size;
}

size_t FacetFileWrite(const void* buffer, size_t size, size_t count, void* file) {
  if (size == 0) return 0;
  return FileOf(file)->Write(buffer, BytesOf(size, count)) / size;
}

char* FacetFileGets(char* buffer, int32_t maximum, void* file) {
  if (maximum <= 0) return nullptr;
  const uint32_t read = FileOf(file)->ReadString(buffer, static_cast<uint32_t>(maximum), '\n');
  return read > 0 ? buffer : nullptr;
}

int32_t FacetFilePuts(const char* text, void* file) {
  const size_t length = std::strlen(text);
  // A longer text could not be reported as an int32 length.
  if (length > 0x7FFFFFFF) return -1;
  return FileOf(file)->Write(text, static_cast<uint32_t>(length)) == length ? static_cast<int32_t>(length) : -1;
}

int32_t FacetFileEof(void* file) { return FileOf(file)->Eof() ? 1 : 0; }

int32_t FacetFileSeek(void* file, long offset, int32_t origin) {
  // An offset beyond 32 bits fails without moving the file.
  if (offset < INT32_MIN || offset > INT32_MAX) return 1;
  return FileOf(file)->Seek(static_cast<int32_t>(offset), origin) == -1 ? 1 : 0;
}

int32_t FacetFileFlush(void* file) {
  TBFile* f = FileOf(file);
  // A file in memory has no stream of its own, so every open stream is flushed.
  if (f->flags & TBFILE_MEMORY) return std::fflush(nullptr);
  return f->stream != nullptr ? std::fflush(static_cast<FILE*>(f->stream)) : 0;
}

long FacetFileTell(void* file) { return FileOf(file)->Tell(); }
