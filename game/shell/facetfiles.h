// The engine's eleven file functions over the Toolbox's TBFile, so that every model, texture and
// animation the engine reads goes through the mounted volumes and the disk. They never report:
// they answer null, 0, -1 or 1.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills the engine's file table (exists, open, close, read, write, gets, puts, eof, seek, flush,
// tell) with the functions below, entry by entry.
void InstallFacetFileInterface();

// True when the name is in a mounted volume or on disk; first copies its file-name part into the
// Toolbox's last-file-name buffer.
int32_t FacetFileExists(const char* name);
// A new TBFile opened with the mode; null (and nothing kept) when it cannot be opened.
void* FacetFileOpen(const char* name, const char* mode);
// TBFile::Close's result; the file object is destroyed in any case.
int32_t FacetFileClose(void* file);
// Whole items read: 0 for an item size of 0.
size_t FacetFileRead(void* buffer, size_t size, size_t count, void* file);
size_t FacetFileWrite(const void* buffer, size_t size, size_t count, void* file);
// Characters up to the maximum or a newline (not kept); the buffer when at least one was read,
// else null.
char* FacetFileGets(char* buffer, int32_t maximum, void* file);
// The text without its terminator: its length when all of it was written, else -1.
int32_t FacetFilePuts(const char* text, void* file);
int32_t FacetFileEof(void* file);
// Origin 0 start, 1 current, 2 end: 0 on success, 1 on failure.
int32_t FacetFileSeek(void* file, long offset, int32_t origin);
// The file's stream; a file in memory flushes every open stream.
int32_t FacetFileFlush(void* file);
// Within a volume member: from the member's start.
long FacetFileTell(void* file);
