/*
 * Builds a whole AVI file in memory and then writes it out. AvigenBuild checks the movie, encodes
 * every frame first (MJPEG through AvigenEncodeJpeg, otherwise as a DIB through ToDib) so the
 * headers can give the largest chunk, then writes the header list, the "movi" list and the "idx1"
 * index in that order. OpenList and CloseList work in pairs: each list's size field is written as
 * 0 and patched once its contents are in place, so an inner list must be closed before its outer
 * one. AvigenPatternFrame and AvigenTone make test input for it.
 */
#include "tools/avigen/avigen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "toolbox/tbdetmath.h"
#include "tools/avigen/jpeg.h"

namespace {

// Every number in the file is little-endian, lowest byte first.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Opens a RIFF or LIST: returns where its size goes, patched by Close.
size_t OpenList(std::vector<uint8_t>& out, const char* kind, const char* tag) {
  PutTag(out, kind);
  const size_t at = out.size();
  PutU32(out, 0);
  PutTag(out, tag);
  return at;
}
// The size counts everything after the size field, the list's own tag included. For example, a
// list opened on an empty vector has its size at offset 4 and its tag at 8..11; closing it at size
// 12 stores 12 - 4 - 4 = 4, the tag alone.
void CloseList(std::vector<uint8_t>& out, size_t at) { SetU32(out, at, static_cast<uint32_t>(out.size() - at - 4)); }

void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data) {
  PutTag(out, tag);
  PutU32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // The pad byte is not counted in the size written above.
  if (data.size() % 2 != 0) out.push_back(0);  // chunks start on even offsets
}

// Packs the tag so that PutU32 of the result writes the same four bytes as PutTag; the last byte
// is widened to uint32_t before its shift by 24.
uint32_t Tag(const char* t) {
  return static_cast<uint8_t>(t[0]) | static_cast<uint8_t>(t[1]) << 8 | static_cast<uint8_t>(t[2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

// A frame as a bottom-up DIB, blue first, rows padded to 4 bytes.
std::vector<uint8_t> ToDib(const std::vector<uint8_t>& rgb, int width, int height, int bytes) {
  // Rounds the row up to a multiple of 4, e.g. width 5 at 3 bytes: 15 + 3 = 18, masked to 16.
  const size_t stride = (static_cast<size_t>(width) * bytes + 3) & ~size_t{3};
  std::vector<uint8_t> dib(stride * height, 0);
  for (int y = 0; y < height; ++y) {
    // The picture's top row goes last, since the DIB is bottom-up.
    uint8_t* row = &dib[stride * (height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      row[x * bytes + 0] = p[2];
      row[x * bytes + 1] = p[1];
      row[x * bytes + 2] = p[0];
      if (bytes == 4) row[x * bytes + 3] = 0;
    }
  }
  return dib;
}

struct IndexEntry {
  uint32_t tag, flags, offset, size;
};

}  // namespace

bool AvigenBuild(const AvigenMovie& m, std::vector<uint8_t>& file, std::string& error) {
  if (m.width < 1 || m.height < 1 || m.width > 4096 || m.height > 4096) return error = "frame size outside 1..4096", false;
  if (m.frames.empty()) return error = "no frames", false;
  if (m.rate == 0 || m.scale == 0) return error = "zero rate or scale", false;
  const size_t frameBytes = static_cast<size_t>(m.width) * m.height * 3;
  for (const auto& f : m.frames)
    if (f.size() != frameBytes) return error = "a frame is not width * height * 3 bytes", false;
  const bool sound = m.channels != 0;
  const bool coded = sound && !m.soundFormat.empty();
  // Reads a little-endian field of the given byte width from the format chunk; offset 12 is the
  // block alignment and offset 8 the bytes per second of a WAVEFORMATEX.
  auto formatField = [&](size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = v << 8 | m.soundFormat[at + static_cast<size_t>(i)];
    return v;
  };
  uint32_t block = 0, perSecond = 0;  // bytes
  if (coded) {
    if (m.soundFormat.size() < 18) return error = "a compressed track's format is shorter than 18 bytes", false;
    block = formatField(12, 2);
    perSecond = formatField(8, 4);
    if (block == 0 || perSecond == 0 || m.pcm.size() % block != 0)
      return error = "a compressed track needs a block alignment, bytes per second and whole blocks", false;
  } else if (sound) {
    // For example, 2 channels of 16 bits make a 4-byte block; the bit-depth test below comes
    // before the modulo, so the division only runs with a block of 1 to 4 bytes.
    block = m.channels * m.bitsPerSample / 8u;
    if (m.channels > 2 || (m.bitsPerSample != 8 && m.bitsPerSample != 16) || m.sampleRate == 0 ||
        m.pcm.size() % block != 0)
      return error = "the sound must be 1 or 2 channels of 8 or 16 bits in whole blocks", false;
    perSecond = m.sampleRate * block;
  }

  // The frames' data first, so the headers can give the largest.
  std::vector<std::vector<uint8_t>> video;
  const int bytes = m.video == AvigenVideo::Rgb32 ? 4 : 3;
  for (const auto& f : m.frames) {
    if (m.video == AvigenVideo::Mjpeg) {
      std::vector<uint8_t> jpeg;
      if (!AvigenEncodeJpeg(f, m.width, m.height, m.jpegQuality, jpeg)) return error = "cannot encode a frame", false;
      video.push_back(std::move(jpeg));
    } else {
      video.push_back(ToDib(f, m.width, m.height, bytes));
    }
  }
  size_t largestFrame = 0;
  for (const auto& v : video) largestFrame = std::max(largestFrame, v.size());
  const uint32_t frameCount = static_cast<uint32_t>(video.size());
  // The sound in blocks (a PCM block is one sample frame).
  const uint32_t sampleFrames = sound ? static_cast<uint32_t>(m.pcm.size() / block) : 0;
  // The sound that belongs with frame i ends at block (i + 1) * bytes per second * scale / rate
  // / block.
  auto soundEnd = [&](uint32_t i) -> uint32_t {
    // The last frame takes all the sound that is left, however long.
    if (i + 1 >= frameCount) return sampleFrames;
    // For example, 22050 Hz mono 16-bit at rate 15, scale 1: block 2, 44100 bytes a second, so
    // frame 0's sound ends at 1 * 44100 * 1 / 15 / 2 = 1470 blocks.
    const uint64_t end = (uint64_t{i} + 1) * perSecond * m.scale / m.rate / block;
    return static_cast<uint32_t>(std::min<uint64_t>(end, sampleFrames));
  };
  size_t largestSound = 0;
  // Walks the same slices the "movi" loop will write, start moving to each frame's end, to find
  // the largest sound chunk.
  for (uint32_t i = 0, start = 0; sound && i < frameCount; start = soundEnd(i), ++i)
    largestSound = std::max<size_t>(largestSound, (soundEnd(i) - start) * size_t{block});
  const bool mjpeg = m.video == AvigenVideo::Mjpeg;

  file.clear();
  const size_t riff = OpenList(file, "RIFF", "AVI ");
  const size_t hdrl = OpenList(file, "LIST", "hdrl");
  PutTag(file, "avih");
  PutU32(file, 56);
  // For example, rate 15 and scale 1 give 66666 microseconds.
  PutU32(file, static_cast<uint32_t>(1000000ull * m.scale / m.rate));  // microseconds per frame
  PutU32(file, 0);                                                      // max bytes per second
  PutU32(file, 0);                                                      // padding granularity
  PutU32(file, 0x10 | 0x100);                                           // has index, interleaved
  PutU32(file, frameCount);
  PutU32(file, 0);  // initial frames
  PutU32(file, sound ? 2 : 1);
  // Suggested buffer: the largest chunk plus its 8-byte tag and size.
  PutU32(file, static_cast<uint32_t>(std::max(largestFrame, largestSound) + 8));
  PutU32(file, static_cast<uint32_t>(m.width));
  PutU32(file, static_cast<uint32_t>(m.height));
  for (int i = 0; i < 4; ++i) PutU32(file, 0);

  const size_t videoList = OpenList(file, "LIST", "strl");
  PutTag(file, "strh");
  PutU32(file, 56);
  PutTag(file, "vids");
  PutU32(file, mjpeg ? Tag("MJPG") : 0);  // handler
  PutU32(file, 0);                        // flags
  PutU16(file, 0);                        // priority
  PutU16(file, 0);                        // language
  PutU32(file, 0);                        // initial frames
  PutU32(file, m.scale);
  PutU32(file, m.rate);
  PutU32(file, 0);  // start
  PutU32(file, frameCount);
  PutU32(file, static_cast<uint32_t>(largestFrame));
  PutU32(file, 0xFFFFFFFFu);  // quality: the default
  PutU32(file, 0);            // sample size: frames vary
  PutU16(file, 0);
  PutU16(file, 0);
  PutU16(file, static_cast<uint32_t>(m.width));
  PutU16(file, static_cast<uint32_t>(m.height));
  PutTag(file, "strf");
  PutU32(file, 40);
  PutU32(file, 40);
  PutU32(file, static_cast<uint32_t>(m.width));
  PutU32(file, static_cast<uint32_t>(m.height));  // positive: rows bottom to top
  PutU16(file, 1);
  // MJPEG frames are described as 24-bit pictures once decoded.
  PutU16(file, mjpeg ? 24u : bytes * 8u);
  PutU32(file, mjpeg ? Tag("MJPG") : 0);
  // For MJPEG the decoded size; for a DIB the first frame's size, which every frame shares since
  // all have the same dimensions.
  PutU32(file, mjpeg ? static_cast<uint32_t>(frameBytes) : static_cast<uint32_t>(video[0].size()));
  for (int i = 0; i < 4; ++i) PutU32(file, 0);
  CloseList(file, videoList);

  if (sound) {
    const size_t audioList = OpenList(file, "LIST", "strl");
    PutTag(file, "strh");
    PutU32(file, 56);
    PutTag(file, "auds");
    PutU32(file, 0);
    PutU32(file, 0);
    PutU16(file, 0);
    PutU16(file, 0);
    PutU32(file, 0);
    // With scale one block and rate bytes per second, the stream's length and sample size are
    // counted in blocks.
    PutU32(file, block);                    // scale: one block
    PutU32(file, perSecond);                // rate: bytes per second
    PutU32(file, 0);
    PutU32(file, sampleFrames);             // length in blocks
    PutU32(file, static_cast<uint32_t>(largestSound));
    PutU32(file, 0xFFFFFFFFu);
    PutU32(file, block);  // sample size
    for (int i = 0; i < 4; ++i) PutU16(file, 0);
    PutTag(file, "strf");
    // A compressed track's format goes in unchanged, padded to an even length like any chunk.
    if (coded) {
      PutU32(file, static_cast<uint32_t>(m.soundFormat.size()));
      file.insert(file.end(), m.soundFormat.begin(), m.soundFormat.end());
      if (m.soundFormat.size() % 2 != 0) file.push_back(0);
    } else {
      // An 18-byte WAVEFORMATEX whose extra-bytes count is 0.
      PutU32(file, 18);
      PutU16(file, 1);  // PCM
      PutU16(file, m.channels);
      PutU32(file, m.sampleRate);
      PutU32(file, m.sampleRate * block);
      PutU16(file, block);
      PutU16(file, m.bitsPerSample);
      PutU16(file, 0);  // no extra format bytes
    }
    CloseList(file, audioList);
  }
  // Closed after the audio list so its size covers both stream lists.
  CloseList(file, hdrl);

  std::vector<IndexEntry> index;
  const size_t movi = OpenList(file, "LIST", "movi");
  // movi is the list's size field, so movi + 4 is where the "movi" tag sits.
  const size_t moviTag = movi + 4;  // index offsets count from the "movi" tag
  const char* videoTag = mjpeg ? "00dc" : "00db";
  for (uint32_t i = 0, start = 0; i < frameCount; ++i) {
    // The offset is taken before PutChunk, so it points at the chunk's tag; 0x10 marks every chunk
    // as a key frame.
    index.push_back({Tag(videoTag), 0x10, static_cast<uint32_t>(file.size() - moviTag),
                     static_cast<uint32_t>(video[i].size())});
    PutChunk(file, videoTag, video[i]);
    if (sound) {
      const uint32_t end = soundEnd(i);
      // A frame whose slice is empty gets no sound chunk and no index entry.
      if (end > start) {
        std::vector<uint8_t> part(m.pcm.begin() + static_cast<ptrdiff_t>(start) * block,
                                  m.pcm.begin() + static_cast<ptrdiff_t>(end) * block);
        index.push_back({Tag("01wb"), 0x10, static_cast<uint32_t>(file.size() - moviTag),
                         static_cast<uint32_t>(part.size())});
        PutChunk(file, "01wb", part);
      }
      start = end;
    }
  }
  CloseList(file, movi);

  PutTag(file, "idx1");
  // Each entry is four 32-bit fields, 16 bytes.
  PutU32(file, static_cast<uint32_t>(index.size() * 16));
  for (const IndexEntry& e : index) {
    PutU32(file, e.tag);
    PutU32(file, e.flags);
    PutU32(file, e.offset);
    PutU32(file, e.size);
  }
  // Closed last so the RIFF size takes in the index as well.
  CloseList(file, riff);
  return true;
}

bool AvigenWriteFile(const AvigenMovie& movie, const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!AvigenBuild(movie, bytes, error)) return false;
  // The file is truncated; the stream test after the write also reports a file that could not be
  // opened.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) return error = "cannot write " + path, false;
  return true;
}

std::vector<uint8_t> AvigenPatternFrame(int width, int height, int index) {
  // Negative sizes give an empty picture instead of a wrapped allocation.
  std::vector<uint8_t> rgb(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 3);
  // The bar starts 4 pixels further right each frame and wraps at the width; at width 0 it stays
  // at 0.
  const int bar = width > 0 ? (index * 4) % width : 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Red ramps across and green down from 0 to 255; blue steps by 37 per frame, wrapping at
      // 256.
      p[0] = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
      p[2] = static_cast<uint8_t>((index * 37) & 0xFF);
      // Pixels past the right edge are never visited, so a bar near the edge is cut off.
      if (x >= bar && x < bar + 4) p[0] = p[1] = p[2] = 240;
    }
  return rgb;
}

std::vector<uint8_t> AvigenTone(uint32_t sampleRate, uint16_t channels, uint16_t bitsPerSample,
                                uint32_t sampleFrames, double frequency) {
  std::vector<uint8_t> pcm;
  // A zero sample rate gives no sound rather than dividing by zero below.
  if (sampleRate == 0) return pcm;
  pcm.reserve(static_cast<size_t>(sampleFrames) * channels * bitsPerSample / 8);
  for (uint32_t i = 0; i < sampleFrames; ++i) {
    // The argument is in turns, frequency times elapsed seconds; the amplitude is half of full
    // scale.
    const double v = 0.5 * detmath::SinTurns(frequency * i / sampleRate);
    for (uint16_t c = 0; c < channels; ++c) {
      if (bitsPerSample == 8) {
        // 8-bit PCM is unsigned around 128; 16-bit is signed, written little-endian.
        pcm.push_back(static_cast<uint8_t>(std::lround(128 + 127 * v)));
      } else {
        const auto s = static_cast<int16_t>(std::lround(32767 * v));
        PutU16(pcm, static_cast<uint16_t>(s));
      }
    }
  }
  return pcm;
}
