// Little-endian fields of Toolbox data files, read and written one at a time through a TBFile.
// Each reader returns false on a short read and leaves the value alone.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "toolbox/tbfile.h"

inline bool TBReadU8(TBFile& file, uint8_t& value) { return file.Read(&value, 1) == 1; }

inline bool TBReadU16(TBFile& file, uint16_t& value) {
  uint8_t b[2];
  if (file.Read(b, 2) != 2) return false;
  value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

inline bool TBReadI16(TBFile& file, int16_t& value) {
  uint16_t v;
  if (!TBReadU16(file, v)) return false;
  value = static_cast<int16_t>(v);
  return true;
}

inline bool TBReadU32(TBFile& file, uint32_t& value) {
  uint8_t b[4];
  if (file.Read(b, 4) != 4) return false;
  value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
          (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

inline bool TBReadI32(TBFile& file, int32_t& value) {
  uint32_t v;
  if (!TBReadU32(file, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

inline bool TBReadF32(TBFile& file, float& value) {
  uint32_t bits;
  if (!TBReadU32(file, bits)) return false;
  value = std::bit_cast<float>(bits);
  return true;
}

inline bool TBWriteU8(TBFile& file, uint8_t value) { return file.Write(&value, 1) == 1; }

inline bool TBWriteU16(TBFile& file, uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return file.Write(b, 2) == 2;
}

inline bool TBWriteU32(TBFile& file, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 24)};
  return file.Write(b, 4) == 4;
}

inline bool TBWriteF32(TBFile& file, float value) { return TBWriteU32(file, std::bit_cast<uint32_t>(value)); }

// Bytes from the current position to the end of the file (0 when it cannot be told).
inline uint32_t TBBytesLeft(TBFile& file) {
  const int32_t at = file.Tell();
  const uint32_t size = file.GetSize();
  return at >= 0 && static_cast<uint32_t>(at) < size ? size - static_cast<uint32_t>(at) : 0;
}

// The payload of the chunk FindChunk found last, as a file of its own: readers stop at the chunk's
// end, and a read past it leaves TBFILE_END set.
class TBChunkFile {
 public:
  bool Take(TBFile& from) {
    const int32_t at = from.Tell();
    if (at < 0 || from.chunkSearchStart < static_cast<uint32_t>(at)) return false;
    const uint32_t length = std::min(from.chunkSearchStart - static_cast<uint32_t>(at), TBBytesLeft(from));
    if (length == 0) return false;
    bytes_.resize(length);
    if (from.Read(bytes_.data(), length) != length) return false;
    return file.OpenMemory(bytes_.data(), length, "rb");
  }
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  bool Overran() const { return (file.flags & TBFILE_END) != 0; }

 private:
  std::vector<uint8_t> bytes_;

 public:
  TBFile file;
};
