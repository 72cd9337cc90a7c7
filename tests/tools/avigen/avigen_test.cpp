// The movie generator's library: what it refuses to lay out.
#include "tools/avigen/avigen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Two 8 x 4 pattern frames, a small picture track each test adds its sound to.
AvigenMovie Pictures() {
  AvigenMovie m;
  m.width = 8;
  m.height = 4;
  m.frames = {AvigenPatternFrame(8, 4, 0), AvigenPatternFrame(8, 4, 1)};
  return m;
}

// A compressed track's format chunk: tag, channels, rate, bytes per second, block, bits, extra.
std::vector<uint8_t> Format(uint32_t perSecond, uint16_t block, size_t size = 20) {
  // Two-byte tag, one channel, then the rate, all little-endian.
  std::vector<uint8_t> f = {0x11, 0, 1, 0, 0x22, 0x56, 0, 0};
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(perSecond >> (8 * i)));
  // Block alignment, 4 bits per sample, two extra bytes and their contents; `resize` then pads or
  // cuts to `size`, so 20 keeps everything and 16 drops the bits and extra fields.
  f.insert(f.end(), {static_cast<uint8_t>(block), static_cast<uint8_t>(block >> 8), 4, 0, 2, 0, 0xF9, 0x01});
  f.resize(size, 0);
  return f;
}

TEST(AvigenTrack, ACompressedTrackGoesInWhole) {
  AvigenMovie m = Pictures();
  m.channels = 1;
  m.soundFormat = Format(11100, 256);
  // 256 * 5 bytes is exactly five whole 256-byte blocks.
  m.pcm.assign(256 * 5, 0x5A);
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(AvigenBuild(m, file, error)) << error;
  const std::string text(file.begin(), file.end());
  // Searching from "auds" skips the picture stream's own format chunk.
  const size_t strf = text.find("strf", text.find("auds"));
  ASSERT_NE(strf, std::string::npos);
  // The chunk's size sits in the four bytes after the tag; its low byte is 20.
  EXPECT_EQ(file[strf + 4], 20);  // the format chunk's size, then the chunk as given
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(strf) + 8,
                                 file.begin() + static_cast<ptrdiff_t>(strf) + 28),
            m.soundFormat);
}

TEST(AvigenTrack, WrongTracksAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> format;
    size_t bytes;
    uint16_t bits;
  };
  // 300 bytes is not a multiple of the 256-byte block; an empty format means plain PCM, where 12
  // bits is refused.
  const Case cases[] = {
      {"format shorter than 18 bytes", Format(11100, 256, 16), 512, 16},
      {"no block alignment", Format(11100, 0), 512, 16},
      {"no bytes per second", Format(0, 256), 512, 16},
      {"a block cut short", Format(11100, 256), 300, 16},
      {"PCM of 12 bits", {}, 300, 12},
  };
  for (const Case& c : cases) {
    AvigenMovie m = Pictures();
    m.channels = 1;
    m.bitsPerSample = c.bits;
    m.soundFormat = c.format;
    m.pcm.assign(c.bytes, 1);
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(AvigenBuild(m, file, error)) << c.what;
    // Each refusal must also say why.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
