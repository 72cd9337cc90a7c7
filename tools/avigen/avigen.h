// The movie generator: writes small AVI files (RIFF "AVI ", a header list, a "movi" list with
// the frames and the sound interleaved frame by frame, and an "idx1" index) for the tests and
// the data set. Video is uncompressed (24 or 32 bits, rows bottom to top, blue first) or MJPEG
// (each frame a baseline JPEG); sound is PCM, or blocks of a compressed format given whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class AvigenVideo { Rgb24, Rgb32, Mjpeg };

struct AvigenMovie {
  int width = 64;
  int height = 48;
  uint32_t rate = 15;  // frames per second = rate / scale
  uint32_t scale = 1;
  AvigenVideo video = AvigenVideo::Rgb24;
  int jpegQuality = 90;
  // Each frame: width * height pixels, red, green, blue, rows top to bottom.
  std::vector<std::vector<uint8_t>> frames;

  // The sound track; none when channels is 0.
  uint16_t channels = 0;
  uint32_t sampleRate = 22050;
  uint16_t bitsPerSample = 16;
  std::vector<uint8_t> pcm;  // interleaved samples, little-endian; a compressed track's blocks

  // A compressed track's format chunk as it goes into the file (a WAVEFORMATEX and its extra
  // bytes); the fields above but channels are then not used, and pcm holds whole blocks of its
  // block alignment. Empty for PCM.
  std::vector<uint8_t> soundFormat;
};

// Lays out the file. False, with a reason in error, for a size outside 1..4096, a frame of the
// wrong size, no frames, a zero rate or scale, a PCM track that is not 1 or 2 channels of 8 or
// 16 bits in whole blocks, or a compressed one whose format is shorter than 18 bytes, gives no
// block alignment or bytes per second, or whose data is not whole blocks.
bool AvigenBuild(const AvigenMovie& movie, std::vector<uint8_t>& file, std::string& error);
bool AvigenWriteFile(const AvigenMovie& movie, const std::string& path, std::string& error);

// Test pictures that differ from frame to frame: a colour ramp across, a second ramp down, and a
// bright bar that walks one step right per frame, so a frame shown out of turn is seen.
std::vector<uint8_t> AvigenPatternFrame(int width, int height, int index);
// A sine tone of the given frequency, for the track's length in sample frames.
std::vector<uint8_t> AvigenTone(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample,
                                uint32_t sampleFrames, double frequency);
