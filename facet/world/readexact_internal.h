// The world's readers take every byte they ask for: the core's typed reads
// accept a read that stops short, so these check the count themselves. A
// chunk body is read where it lies in a memory stream, and straight from a
// file that holds it whole (through a window over the file that ends where the
// body ends); otherwise, its size vouched for by its header alone, it is read
// in growing steps, so that a hostile size cannot make a reader allocate far
// beyond the bytes the stream really holds.
#pragma once

#include <cstdint>

#include "facet/core/baerr.h"
#include "facet/core/bafsys_internal.h"
#include "facet/core/bastream.h"

namespace world {

// False, with 0x8000001A recorded, unless all `numBytes` were read.
inline bool readExact(Stream* stream, void* into, uint32_t numBytes) {
  if (numBytes == 0 || bastream_Read(stream, into, numBytes) == numBytes) return true;
  baerr_Record(PLUGIN_ID_CORE, BAERR_READ);
  return false;
}

// Little-endian 32-bit integers and floats are this processor's own order.
inline bool readInt32(Stream* stream, int32_t* ints, uint32_t numBytes) {
  return readExact(stream, ints, numBytes) && babinary_FromLittleEndian32(ints, numBytes) != nullptr;
}

inline bool readReals(Stream* stream, float* reals, uint32_t numBytes) {
  return readExact(stream, reals, numBytes) && babinary_RealsToFloat32(reals, numBytes) != nullptr;
}

// The next `length` bytes as a stream of their own until it goes: a memory
// stream (over the source's own bytes when they lie in memory: a memory stream,
// or a file whose rest its stream holds), or a window onto a file that holds
// them, whose unread rest is skipped in the file when the body goes. The source
// is not read while the body lives.
class ChunkBody {
 public:
  // The most of a file's rest that is read ahead with the pieces of a peek.
  static constexpr uint32_t REST_MOST = 1u << 20;

  ChunkBody(Stream* stream, uint32_t length);
  ~ChunkBody();
  ChunkBody(const ChunkBody&) = delete;
  ChunkBody& operator=(const ChunkBody&) = delete;
  // Null when the bytes could not all be read (or memory ran out).
  Stream* stream() const { return body_; }
  // Fills the pieces in order with the body's next bytes in one read of the file where they
  // lie, without moving the body: a caller that takes them calls take. False when the body is
  // no window onto a file opened by name for reading through the runtime library's table, or
  // the file gave less; the pieces then hold nothing to rely on. With `withRest`, the file's
  // rest after the pieces (to its end, when that is at most REST_MOST bytes) comes in the same
  // read, and take hands it to the file's stream.
  bool peek(const FilePiece* pieces, int32_t count, bool withRest = false) const;
  // Moves the body past the `bytes` of the last peek's pieces; the file's stream then reads
  // from the rest read with them, if any, instead of the file. False when the body cannot move.
  bool take(uint32_t bytes);
  // Where the body's next byte lies in its file, when the body is a window onto a file opened
  // by name for reading; -1 otherwise.
  int64_t fileAt() const;

 private:
  struct Window {
    Stream* source;
    uint32_t left;
    int64_t start;  // where the body begins in the file; -1 when not known
  };
  static uint32_t readWindow(void* data, void* buffer, uint32_t length);
  static int32_t skipWindow(void* data, uint32_t length);
  void dropRest() const;

  uint8_t* bytes_ = nullptr;
  uint32_t length_ = 0;
  MemoryRecord record_ = {};
  Window window_ = {};
  Stream* body_ = nullptr;
  // The file's rest read ahead by the last peek, after its pieces' `peeked_` bytes: a peek
  // leaves the body where it stands.
  mutable uint8_t* rest_ = nullptr;
  mutable size_t restStart_ = 0;  // where the rest's bytes begin in rest_
  mutable size_t restSize_ = 0;
  mutable uint64_t peeked_ = 0;
};

}  // namespace world
