// Sound files for the fuzz targets of the sound readers, made by the sound writer: PCM, IMA and
// Microsoft ADPCM, and law-coded files (a PCM file of 8-bit codes under the A-law or mu-law tag:
// every byte is a sample of those). Also the format and data chunks of such a file, which the
// compression manager and the movie writer take apart.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/soundgen/soundgen.h"

// Format tags of the law-coded waves.
constexpr uint16_t kWaveSeedALaw = 0x0006;
constexpr uint16_t kWaveSeedMuLaw = 0x0007;

inline std::vector<uint8_t> WaveSeedLaw(uint16_t tag, int channels, int rate, size_t bytes) {
  std::vector<uint8_t> codes(bytes);
  for (size_t i = 0; i < bytes; ++i) codes[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
  std::vector<uint8_t> file = soundgen::WavePcm(channels, rate, 8, codes);
  file[20] = static_cast<uint8_t>(tag);
  file[21] = static_cast<uint8_t>(tag >> 8);
  return file;
}

// Small files of every form the readers take, by name.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> WaveSeeds() {
  const std::vector<int16_t> mono = soundgen::Tone(440.0, 8000, 1100, 1, 12000);
  const std::vector<int16_t> stereo = soundgen::Tone(330.0, 11025, 700, 2, 9000);
  std::vector<uint8_t> bytes8(900);
  for (size_t i = 0; i < bytes8.size(); ++i) bytes8[i] = static_cast<uint8_t>(128 + (mono[i] >> 8));
  return {
      {"pcm8.wav", soundgen::WavePcm(1, 8000, 8, bytes8)},
      {"pcm16.wav", soundgen::WavePcm(2, 11025, 16, soundgen::Bytes16(stereo), "LIST")},
      {"ima.wav", soundgen::WaveImaAdpcm(1, 8000, 256, mono).file},
      {"ima2.wav", soundgen::WaveImaAdpcm(2, 11025, 512, stereo).file},
      {"msadpcm.wav", soundgen::WaveMsAdpcm(1, 8000, 256, mono).file},
      {"alaw.wav", WaveSeedLaw(kWaveSeedALaw, 1, 8000, 700)},
      {"mulaw.wav", WaveSeedLaw(kWaveSeedMuLaw, 2, 8000, 800)},
  };
}

// The body of a file's "fmt " chunk (a WAVEFORMATEX with its extra bytes) and of its "data"
// chunk; both empty when the file has no such chunks whole.
struct WaveSeedParts {
  std::vector<uint8_t> format;
  std::vector<uint8_t> data;
};

inline WaveSeedParts WaveSeedSplit(const std::vector<uint8_t>& file) {
  WaveSeedParts parts;
  for (size_t at = 12; at + 8 <= file.size();) {
    uint32_t size = 0;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (size > file.size() - at - 8) return {};
    const auto body = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
    if (std::memcmp(file.data() + at, "fmt ", 4) == 0) parts.format.assign(body, body + size);
    if (std::memcmp(file.data() + at, "data", 4) == 0) parts.data.assign(body, body + size);
    at += 8 + size + (size & 1);
  }
  if (parts.format.empty() || parts.data.empty()) return {};
  return parts;
}
