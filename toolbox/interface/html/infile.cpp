/*
 * Implements the engine file callbacks over TBFile and the two InFile readers. InFileMem::Open
 * pulls a whole file through InFileEngineFiles (open, size, read, close) into block_, and Read and
 * ReadLine then copy out of block_ from position_. The base InFile::ReadLine reads one byte at a
 * time through the virtual Read, and the free ReadLine checks its arguments before dispatching.
 * Read16 and Read32 turn a word count into a byte count, refusing one that would overflow.
 */
#include "toolbox/interface/html/infile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"

namespace {

void* EngineOpen(const char* name) {
  auto* file = new TBFile();
  if (file->Open(name, "rb")) return file;
  delete file;
  return nullptr;
}

uint32_t EngineRead(void* file, void* buffer, uint32_t bytes) { return static_cast<TBFile*>(file)->Read(buffer, bytes); }

// Seeks to the end (whence 2) to tell the size, then back to the saved position. It returns 0 when
// the tell or the seek fails, or when the end is not past the saved position.
uint32_t EngineSize(void* file) {
  auto* f = static_cast<TBFile*>(file);
  const int32_t at = f->Tell();
  if (at < 0 || f->Seek(0, 2) < 0) return 0;
  const int32_t end = f->Tell();
  f->Seek(at, 0);
  return end > at ? static_cast<uint32_t>(end) : 0;
}

void EngineClose(void* file) {
  auto* f = static_cast<TBFile*>(file);
  f->Close();
  delete f;
}

uint32_t ReadCounted(InFile& file, void* buffer, uint32_t count, uint32_t unit) {
  // Example: count 0x40000001 with unit 4 is above 0xFFFFFFFF / 4, so nothing is read rather than
  // a wrapped byte count of 4.
  if (count > std::numeric_limits<uint32_t>::max() / unit) return 0;
  return file.Read(buffer, count * unit);
}

}  // namespace

InFileCallbacks InFileEngineFiles = {EngineOpen, EngineRead, EngineSize, EngineClose};

uint32_t InFile::Read16(void* buffer, uint32_t count) { return ReadCounted(*this, buffer, count, 2); }
uint32_t InFile::Read32(void* buffer, uint32_t count) { return ReadCounted(*this, buffer, count, 4); }

bool InFileMem::Open(const char* name) {
  Close();
  if (name == nullptr) return false;
  void* file = InFileEngineFiles.open(name);
  if (file == nullptr) return false;
  const uint32_t size = InFileEngineFiles.size(file);
  block_.resize(size);
  // A size of 0 skips the read, so got equals size and an empty file still opens with an empty
  // block.
  const uint32_t got = size > 0 ? InFileEngineFiles.read(file, block_.data(), size) : 0;
  InFileEngineFiles.close(file);
  // On a short read the block is freed and the file stays closed, since the earlier Close already
  // cleared position_ and open_.
  if (got != size) {
    TBErrorMessage("InFileMem::Open()\nOnly %u of the %u bytes of \"%s\" could be read.", got, size, name);
    block_.clear();
    return false;
  }
  position_ = 0;
  open_ = true;
  return true;
}

void InFileMem::Close() {
  block_.clear();
  block_.shrink_to_fit();
  position_ = 0;
  open_ = false;
}

uint32_t InFileMem::ReadLine(char* buffer, uint32_t capacity) {
  const uint8_t* from = block_.data() + position_;
  // At most capacity - 1 bytes, keeping one for the zero byte, and no more than remain; when
  // closed n is 0 and only the terminator is written.
  uint32_t n = open_ ? std::min<uint32_t>(capacity - 1, static_cast<uint32_t>(block_.size()) - position_) : 0;
  // A line feed within those bytes cuts n to just past it, so the feed is kept; e.g. "ab\ncd" with
  // capacity 10 gives n = 3.
  if (const void* feed = n > 0 ? std::memchr(from, '\n', n) : nullptr) n = static_cast<uint32_t>(static_cast<const uint8_t*>(feed) - from) + 1;
  if (n > 0) std::memcpy(buffer, from, n);
  buffer[n] = 0;
  position_ += n;
  return n;
}

uint32_t InFileMem::Read(void* buffer, uint32_t bytes) {
  if (!open_ || buffer == nullptr) return 0;
  const uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(block_.size()) - position_);
  if (n > 0) std::memcpy(buffer, block_.data() + position_, n);
  position_ += n;
  return n;
}

uint32_t InFile::ReadLine(char* buffer, uint32_t capacity) {
  uint32_t stored = 0;
  // stored + 1 < capacity keeps room for the zero byte; capacity 1 stores nothing and returns 0.
  while (stored + 1 < capacity) {
    char c = 0;
    if (Read(&c, 1) != 1) break;
    buffer[stored++] = c;
    if (c == '\n') break;
  }
  buffer[stored] = 0;
  return stored;
}

uint32_t ReadLine(InFile* file, char* buffer, int32_t capacity) {
  // The check on capacity ensures the unsigned capacity passed on is at least 1.
  if (file == nullptr || buffer == nullptr || capacity < 1) return 0;
  return file->ReadLine(buffer, static_cast<uint32_t>(capacity));
}
