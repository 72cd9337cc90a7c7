// Fuzz target over the first bytes of a custom skin's bitmap as the angler reads its depth. Whatever
// they hold, the answer is the fallback or the 16-bit field the header form names, and never a read
// past the bytes. Seeds: a core and an info header of 24 bits, a 16-bit one.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "game/sim/fisherman.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> Header(uint32_t infoSize, uint16_t bits) {
  std::vector<uint8_t> bytes(14 + infoSize, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  for (int k = 0; k < 4; ++k) bytes[14 + k] = static_cast<uint8_t>(infoSize >> (8 * k));
  const size_t at = infoSize == 12 ? 24 : 28;
  bytes[at] = static_cast<uint8_t>(bits);
  bytes[at + 1] = static_cast<uint8_t>(bits >> 8);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  FuzzWriteSeed(folder, "core24.bmp", Header(12, 24));
  FuzzWriteSeed(folder, "info24.bmp", Header(40, 24));
  FuzzWriteSeed(folder, "info16.bmp", Header(40, 16));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes at most 30 bytes, as the angler reads them.
  const uint32_t n = static_cast<uint32_t>(size < 30 ? size : 30);
  std::vector<uint8_t> bytes(data, data + n);  // exactly n bytes: a read past them is found
  const int32_t bits = BitmapHeaderBits(bytes.data(), n, -7);
  Check(bits == -7 || (bits >= 0 && bits <= 0xFFFF));
  if (n >= 30 && bytes[0] == 'B' && bytes[1] == 'M' && bits != -7) {
    uint32_t info = 0;
    std::memcpy(&info, bytes.data() + 14, 4);
    const size_t at = info == 12 ? 24 : 28;
    Check(bits == (bytes[at] | (bytes[at + 1] << 8)));
  }
  return 0;
}
