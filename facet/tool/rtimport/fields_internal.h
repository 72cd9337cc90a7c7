// Little-endian words of the toolkit's files, read and written one field at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "facet/core/bastream.h"

// False unless all four bytes were there.
inline bool nhs_ReadWord(Stream* in, uint32_t* word) {
  uint8_t b[4];
  // On a short read *word is left untouched, so callers must test the result before using it.
  if (bastream_Read(in, b, 4) != 4) return false;
  *word = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  return true;
}

// The cast turns a word such as 0xFFFFFFFF into -1 on two's-complement targets.
inline bool nhs_ReadInt(Stream* in, int32_t* value) {
  uint32_t word;
  if (!nhs_ReadWord(in, &word)) return false;
  *value = static_cast<int32_t>(word);
  return true;
}

inline bool nhs_ReadFloat(Stream* in, float* value) {
  uint32_t word;
  if (!nhs_ReadWord(in, &word)) return false;
  // memcpy carries the stored bit pattern into the float unchanged, with no pointer type-punning.
  std::memcpy(value, &word, 4);
  return true;
}

inline bool nhs_WriteWord(Stream* out, uint32_t word) {
  // The lowest byte comes first, matching nhs_ReadWord, so the file layout does not depend on the
  // host's byte order.
  const uint8_t b[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                        static_cast<uint8_t>(word >> 24)};
  // A null result from bastream_Write is the only failure checked.
  return bastream_Write(out, b, 4) != nullptr;
}

inline bool nhs_WriteInt(Stream* out, int32_t value) { return nhs_WriteWord(out, static_cast<uint32_t>(value)); }

inline bool nhs_WriteFloat(Stream* out, float value) {
  uint32_t word;
  std::memcpy(&word, &value, 4);
  return nhs_WriteWord(out, word);
}
