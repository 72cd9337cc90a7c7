// Writers for the sound formats the game only reads: PCM and compressed RIFF/WAVE files (IMA and
// Microsoft ADPCM, laid out as common encoders write them: a 20- or 50-byte format chunk and a
// "fact" chunk before "data") and Standard MIDI files. The tests build their fixtures with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

// A sine tone: frames × channels interleaved 16-bit samples (the channels in phase).
std::vector<int16_t> Tone(double hertz, int rate, int frames, int channels, int amplitude);

// A canonical 44-byte-header PCM file. extraChunk (a tag such as "LIST") goes between "fmt " and
// "data" when it is not empty.
std::vector<uint8_t> WavePcm(int channels, int rate, int bits, const std::vector<uint8_t>& data,
                             const std::string& extraChunk = "");
// 16-bit samples as the bytes of a PCM data chunk.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples);

// An ADPCM file and the 16-bit samples its blocks decode to (whole blocks: the last one is
// padded with the last sample).
struct Adpcm {
  std::vector<uint8_t> file;
  std::vector<int16_t> decoded;
  int samplesPerBlock;
};
Adpcm WaveImaAdpcm(int channels, int rate, int blockAlign, const std::vector<int16_t>& samples);
Adpcm WaveMsAdpcm(int channels, int rate, int blockAlign, const std::vector<int16_t>& samples);

// A format-0 MIDI file of notes played one after another (piano, 120 beats a minute).
struct Note {
  int key;    // 60 = middle C
  int ticks;  // 96 ticks a beat
};
std::vector<uint8_t> Midi(const std::vector<Note>& notes);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace soundgen
