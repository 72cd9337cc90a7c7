// What the engine's own readers ask of the file table beyond its entries.
#pragma once

#include <cstdint>

// Bytes past where a file of the runtime library's table stands, and (when `at` is given) where
// it stands; -1 when the table is another's or the file is no regular file (the caller then
// asks through the table).
int64_t bafsys_BytesLeft(void* file, int64_t* at = nullptr);

// The size of a regular file of the runtime library's table; -1 as for bafsys_BytesLeft.
int64_t bafsys_FileSize(void* file);

// Before the first read of a regular file of the runtime library's table just opened: its size,
// and a buffer given to the runtime library for the file (freed with free() once the file is
// closed), so that its size is asked once. -1, and no buffer, as for bafsys_BytesLeft.
int64_t bafsys_StartReading(void* file, void** buffer);

// A piece of memory that a read fills.
struct FilePiece {
  void* into;
  uint32_t bytes;
};

// Fills the pieces in order with the bytes of a file of the runtime library's table opened for
// reading, starting `at` bytes into it, in one system call: the file neither moves nor loses
// what its stream has buffered. The bytes read (fewer at the file's end), or -1 when the table
// is another's or the file cannot be read so.
int64_t bafsys_ReadPiecesAt(void* file, int64_t at, const FilePiece* pieces, int32_t count);
