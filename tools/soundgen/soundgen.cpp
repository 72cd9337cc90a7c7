/*
 * Builds test sound files in memory: WAVE files holding 16-bit PCM, IMA ADPCM or Microsoft ADPCM,
 * and single-track MIDI files, plus a sine generator and a file writer. Every WAVE writer ends in
 * Riff, which wraps a format body from FormatBody, an optional chunk (an extra tag or a fact
 * chunk) and the data. The ADPCM writers first pad the samples to whole blocks with Padded, then
 * encode block by block. As they go, they record the samples a decoder should reproduce, so
 * callers can compare a decoder against them. WAVE fields are little-endian through Put16 and
 * Put32, while MIDI lengths are written big-endian by hand.
 */
#include "tools/soundgen/soundgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "toolbox/tbdetmath.h"

namespace soundgen {

namespace {

// Writes the low 16 bits of v, least significant byte first; higher bits are dropped, so a
// sign-cast 16-bit sample comes out as its two's-complement bytes.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Little-endian 32-bit value as two 16-bit halves, low half first.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Copies exactly four characters, so tag must hold at least four.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

void Append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) out.push_back(b);
}

// RIFF/WAVE around a format chunk body, an optional chunk and the data.
std::vector<uint8_t> Riff(const std::vector<uint8_t>& format, const std::vector<uint8_t>& between,
                          const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  // Placeholder for the RIFF size, patched below once the whole file is laid out.
  Put32(out, 0);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, static_cast<uint32_t>(format.size()));
  out.insert(out.end(), format.begin(), format.end());
  out.insert(out.end(), between.begin(), between.end());
  PutTag(out, "data");
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  // RIFF chunks are padded to an even length; the pad byte is left out of the data size but
  // counted in the RIFF size.
  if (data.size() & 1) out.push_back(0);
  // The RIFF size counts everything after the RIFF tag and its own size field, hence minus 8.
  const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  return out;
}

// The 16-byte base of a WAVE format body without cbSize: PCM uses it as is, and the ADPCM writers
// append cbSize and their own fields after it.
std::vector<uint8_t> FormatBody(int tag, int channels, int rate, int avgBytes, int blockAlign, int bits) {
  std::vector<uint8_t> f;
  Put16(f, static_cast<uint32_t>(tag));
  Put16(f, static_cast<uint32_t>(channels));
  Put32(f, static_cast<uint32_t>(rate));
  Put32(f, static_cast<uint32_t>(avgBytes));
  Put16(f, static_cast<uint32_t>(blockAlign));
  Put16(f, static_cast<uint32_t>(bits));
  return f;
}

// A 12-byte fact chunk: tag, body size 4, then the number of frames per channel.
std::vector<uint8_t> Fact(uint32_t frames) {
  std::vector<uint8_t> c;
  PutTag(c, "fact");
  Put32(c, 4);
  Put32(c, frames);
  return c;
}

int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// Samples padded to whole blocks with the last frame.
std::vector<int16_t> Padded(const std::vector<int16_t>& samples, int channels, int framesPerBlock) {
  std::vector<int16_t> s = samples;
  // An empty input becomes one silent frame, so there is always a last frame to copy and at least
  // one block.
  if (s.empty()) s.assign(static_cast<size_t>(channels), 0);
  const size_t frames = s.size() / static_cast<size_t>(channels);
  // Blocks round up: 22050 frames at 1017 frames a block give 22 blocks of 22374 frames, so 324
  // copies of the last frame are appended.
  const size_t blocks = (frames + static_cast<size_t>(framesPerBlock) - 1) / static_cast<size_t>(framesPerBlock);
  const std::vector<int16_t> last(s.end() - channels, s.end());
  while (s.size() < blocks * static_cast<size_t>(framesPerBlock * channels)) s.insert(s.end(), last.begin(), last.end());
  return s;
}

constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Index change per nibble magnitude, with the sign bit masked off: magnitudes 0 to 3 step the
// index down by one, 4 to 7 step it up by 2, 4, 6 or 8.
constexpr int kImaIndex[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// One channel's encoder state: predictor is the value a decoder will hold, and index picks the
// step from kImaSteps. Both persist between calls.
struct ImaChannel {
  int predictor = 0;
  int index = 0;

  // Quantises sample minus predictor to a sign bit and three magnitude bits by testing step,
  // step/2 and step/4 in turn. Example: step 7 and diff 10 set bit 4 (leaving 3), then bit 2 (part
  // 3), but not bit 1, so the nibble is 6; delta = (13 × 7) >> 3 = 11, and the index rises by 6.
  int Encode(int sample) {
    const int step = kImaSteps[index];
    int diff = sample - predictor;
    int nibble = 0;
    if (diff < 0) {
      nibble = 8;
      diff = -diff;
    }
    int part = step;
    for (int mask = 4; mask > 0; mask >>= 1) {
      if (diff >= part) {
        nibble |= mask;
        diff -= part;
      }
      part >>= 1;
    }
    // The reconstruction in its exact form: (magnitude + 1/2) × step / 4.
    const int delta = ((2 * (nibble & 7) + 1) * step) >> 3;
    // Clamping as a decoder does keeps the predictor in 16-bit range, so the encoder tracks the
    // decoder exactly.
    predictor = Clamp16(nibble & 8 ? predictor - delta : predictor + delta);
    index = std::clamp(index + kImaIndex[nibble & 7], 0, 88);
    return nibble;
  }
};

// Microsoft ADPCM step adaptation factors in 1/256, indexed by the nibble as a 4-bit
// two's-complement value; below, the seven coefficient pairs in 1/256, all written into the format
// body although only pair 0 is used.
constexpr int kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kMsCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

}  // namespace

// Sample i is amplitude × sin of hertz × i / rate turns, rounded to nearest; the same value goes
// to every channel of the frame.
std::vector<int16_t> Tone(double hertz, int rate, int frames, int channels, int amplitude) {
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(frames * channels));
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(amplitude * detmath::SinTurns(hertz * i / rate)));
    for (int c = 0; c < channels; ++c) out.push_back(v);
  }
  return out;
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  for (int16_t s : samples) Put16(out, static_cast<uint16_t>(s));
  return out;
}

std::vector<uint8_t> WavePcm(int channels, int rate, int bits, const std::vector<uint8_t>& data,
                             const std::string& extraChunk) {
  // Bytes per frame, e.g. 2 for 16-bit mono, which makes the byte rate 44100 at 22050 Hz.
  const int align = channels * bits / 8;
  std::vector<uint8_t> between;
  // The extra chunk is 12 bytes: the tag, size 4 and a body of the four bytes INFO, which readers
  // must step over to reach data.
  if (!extraChunk.empty()) {
    PutTag(between, extraChunk.c_str());
    Put32(between, 4);
    PutTag(between, "INFO");
  }
  // Format tag 1 is plain PCM.
  return Riff(FormatBody(1, channels, rate, rate * align, align, bits), between, data);
}

Adpcm WaveImaAdpcm(int channels, int rate, int blockAlign, const std::vector<int16_t>& samples) {
  Adpcm result;
  // Each block holds a 4-byte header per channel carrying one sample in the clear, then 4 bits per
  // further sample: 512-byte mono blocks give 508 × 8 / 4 + 1 = 1017 frames.
  const int perBlock = (blockAlign - 4 * channels) * 8 / (4 * channels) + 1;
  result.samplesPerBlock = perBlock;
  const std::vector<int16_t> s = Padded(samples, channels, perBlock);
  const size_t blocks = s.size() / static_cast<size_t>(perBlock * channels);
  std::vector<uint8_t> data;
  // The state outlives each block: a block header resets the predictor to the block's first sample
  // but carries the step index on from the block before.
  std::vector<ImaChannel> state(static_cast<size_t>(channels));
  for (size_t b = 0; b < blocks; ++b) {
    const int16_t* in = s.data() + b * static_cast<size_t>(perBlock * channels);
    const size_t blockStart = data.size();
    for (int c = 0; c < channels; ++c) {
      // Channel header: the first frame verbatim, the current step index and a zero reserved byte;
      // a decoder outputs that sample unchanged.
      state[c].predictor = in[c];
      Put16(data, static_cast<uint16_t>(in[c]));
      data.push_back(static_cast<uint8_t>(state[c].index));
      data.push_back(0);
      result.decoded.push_back(in[c]);
    }
    // Decoded frames are stored by frame position because the nibbles come out channel by channel,
    // not in interleaved order.
    std::vector<int16_t> decoded(static_cast<size_t>((perBlock - 1) * channels));
    // Groups of 8 samples per channel, 4 bytes each, the channels taking turns.
    for (int group = 0; group < (perBlock - 1) / 8; ++group) {
      for (int c = 0; c < channels; ++c) {
        for (int pair = 0; pair < 4; ++pair) {
          int nibbles[2];
          for (int k = 0; k < 2; ++k) {
            // Within group g, frame 1 + 8g + 2 × pair goes in the low nibble of byte pair and the
            // frame after it in the high nibble.
            const int frame = 1 + group * 8 + pair * 2 + k;
            nibbles[k] = state[c].Encode(in[frame * channels + c]);
            decoded[static_cast<size_t>((frame - 1) * channels + c)] = static_cast<int16_t>(state[c].predictor);
          }
          data.push_back(static_cast<uint8_t>(nibbles[0] | (nibbles[1] << 4)));
        }
      }
    }
    result.decoded.insert(result.decoded.end(), decoded.begin(), decoded.end());
    // Zero-fills the block up to blockAlign when the groups leave bytes unused.
    data.resize(blockStart + static_cast<size_t>(blockAlign), 0);
  }
  // Tag 0x11 is IMA ADPCM at 4 bits a sample; the byte rate is truncated, e.g. 22050 × 512 / 1017
  // = 11100. cbSize 2 and the frames per block make a 20-byte format body.
  std::vector<uint8_t> format = FormatBody(0x11, channels, rate, rate * blockAlign / perBlock, blockAlign, 4);
  Put16(format, 2);
  Put16(format, static_cast<uint32_t>(perBlock));
  // The fact chunk counts the frames before padding, so the padded tail is not included.
  result.file = Riff(format, Fact(static_cast<uint32_t>(samples.size() / static_cast<size_t>(channels))), data);
  return result;
}

Adpcm WaveMsAdpcm(int channels, int rate, int blockAlign, const std::vector<int16_t>& samples) {
  Adpcm result;
  // A 7-byte header per channel holds two whole samples, then each byte holds two nibbles:
  // 512-byte mono blocks give 505 × 2 + 2 = 1012 frames.
  const int perBlock = (blockAlign - 7 * channels) * 2 / channels + 2;
  result.samplesPerBlock = perBlock;
  const std::vector<int16_t> s = Padded(samples, channels, perBlock);
  const size_t blocks = s.size() / static_cast<size_t>(perBlock * channels);
  std::vector<uint8_t> data;
  for (size_t b = 0; b < blocks; ++b) {
    const int16_t* in = s.data() + b * static_cast<size_t>(perBlock * channels);
    const size_t blockStart = data.size();
    // Every block restarts the adaptive step at its minimum of 16.
    std::vector<int> delta(static_cast<size_t>(channels), 16), sample1(static_cast<size_t>(channels)),
        sample2(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c) data.push_back(0);  // predictor 0: coefficients 256, 0
    for (int c = 0; c < channels; ++c) Put16(data, static_cast<uint16_t>(delta[c]));
    for (int c = 0; c < channels; ++c) {
      // sample1 is the block's second frame and sample2 its first, in the order the header stores
      // them.
      sample1[c] = in[channels + c];
      Put16(data, static_cast<uint16_t>(in[channels + c]));
    }
    for (int c = 0; c < channels; ++c) {
      sample2[c] = in[c];
      Put16(data, static_cast<uint16_t>(in[c]));
    }
    // The block decodes to sample 2, sample 1, then one sample per nibble.
    for (int c = 0; c < channels; ++c) result.decoded.push_back(in[c]);
    for (int c = 0; c < channels; ++c) result.decoded.push_back(in[channels + c]);
    int pendingNibble = -1;
    for (int frame = 2; frame < perBlock; ++frame) {
      for (int c = 0; c < channels; ++c) {
        // Predictor 0 predicts sample1 unchanged, since the sample2 coefficient is zero.
        const int predicted = (sample1[c] * kMsCoef[0][0] + sample2[c] * kMsCoef[0][1]) >> 8;
        const int error = in[frame * channels + c] - predicted;
        // The error is rounded to the nearest multiple of delta and clamped to 4 signed bits.
        // Example: delta 16 and error 40 give 2.5, which rounds to 3, so the value is predicted +
        // 48.
        int nibble = static_cast<int>(std::lround(static_cast<double>(error) / delta[c]));
        nibble = std::clamp(nibble, -8, 7);
        const int16_t value = Clamp16(predicted + nibble * delta[c]);
        result.decoded.push_back(value);
        // The reconstructed value, not the input, feeds the next prediction, so encoder and
        // decoder stay in step.
        sample2[c] = sample1[c];
        sample1[c] = value;
        // Adaptation reads the nibble as a 4-bit pattern: nibble 3 gives 230 × 16 >> 8 = 14,
        // raised to the floor of 16; nibble 4 gives 19; nibble -1 (pattern 15) gives 14, also
        // raised to 16.
        delta[c] = std::max(16, kMsAdapt[nibble & 0xF] * delta[c] >> 8);
        // Nibbles go two to a byte, the first in the high half; a pending nibble carries over
        // across channels and frames.
        if (pendingNibble < 0) {
          pendingNibble = nibble & 0xF;
        } else {
          data.push_back(static_cast<uint8_t>((pendingNibble << 4) | (nibble & 0xF)));
          pendingNibble = -1;
        }
      }
    }
    data.resize(blockStart + static_cast<size_t>(blockAlign), 0);
  }
  // Tag 2 is Microsoft ADPCM; cbSize 32 covers the frames per block, the pair count 7 and 28 bytes
  // of pairs, making a 50-byte format body.
  std::vector<uint8_t> format = FormatBody(0x02, channels, rate, rate * blockAlign / perBlock, blockAlign, 4);
  Put16(format, 32);
  Put16(format, static_cast<uint32_t>(perBlock));
  Put16(format, 7);
  for (const auto& pair : kMsCoef) {
    Put16(format, static_cast<uint16_t>(pair[0]));
    Put16(format, static_cast<uint16_t>(pair[1]));
  }
  result.file = Riff(format, Fact(static_cast<uint32_t>(samples.size() / static_cast<size_t>(channels))), data);
  return result;
}

std::vector<uint8_t> Midi(const std::vector<Note>& notes) {
  std::vector<uint8_t> track;
  // Writes a MIDI variable-length quantity, 7 bits a byte with the most significant group first
  // and the top bit set on every byte but the last: 192 becomes 0x81 0x40.
  auto delta = [&](uint32_t ticks) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = static_cast<uint8_t>(ticks & 0x7F);
    while ((ticks >>= 7) != 0) bytes[n++] = static_cast<uint8_t>(0x80 | (ticks & 0x7F));
    while (n > 0) track.push_back(bytes[--n]);
  };
  delta(0);
  Append(track, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000 us a beat
  delta(0);
  Append(track, {0xC0, 0x00});  // piano
  // Each note starts at velocity 100 on channel 0 right after the previous note-off and ends
  // note.ticks later.
  for (const Note& note : notes) {
    delta(0);
    Append(track, {0x90, static_cast<uint8_t>(note.key), 100});
    delta(static_cast<uint32_t>(note.ticks));
    Append(track, {0x80, static_cast<uint8_t>(note.key), 0});
  }
  delta(0);
  Append(track, {0xFF, 0x2F, 0x00});
  std::vector<uint8_t> out;
  // Header chunk: length 6, format 0, one track, 96 ticks a beat.
  Append(out, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
  Append(out, {'M', 'T', 'r', 'k'});
  const auto size = static_cast<uint32_t>(track.size());
  // MIDI chunk lengths are big-endian, unlike the RIFF fields.
  Append(out, {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                         static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // fclose runs even after a short write, and both the write and the close must succeed.
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace soundgen
