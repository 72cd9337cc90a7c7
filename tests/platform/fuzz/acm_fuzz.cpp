// Fuzz target over the compression manager's decoders (IMA and Microsoft ADPCM, A-law, mu-law):
// a source format and its data, decoded into 8- or 16-bit PCM in pieces of a few blocks, as the
// streaming readers feed it. The input: a u16 length, the format chunk (a WAVEFORMATEX and its
// extra bytes, cbSize cut to what is there), an options byte (bit 0: 8-bit output; bits 1-3:
// blocks a piece), then the data. Nothing may be written past the output a piece is given.
// Seeds: the sound writer's compressed files taken apart.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/sound.h"
#include "wave_seeds.h"

namespace {

constexpr size_t kLargestFormat = 1024;
constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 64;

void Check(bool condition) {
  if (!condition) std::abort();
}

std::vector<uint8_t> Input(const WaveSeedParts& parts, uint8_t options) {
  std::vector<uint8_t> input = {static_cast<uint8_t>(parts.format.size()),
                                static_cast<uint8_t>(parts.format.size() >> 8)};
  input.insert(input.end(), parts.format.begin(), parts.format.end());
  input.push_back(options);
  input.insert(input.end(), parts.data.begin(), parts.data.end());
  return input;
}

// Decodes the data a piece at a time; each piece's output is followed by guard bytes that must
// stay as they were.
void Decode(HACMSTREAM stream, const WAVEFORMATEX& source, const uint8_t* data, size_t size, DWORD blocksAPiece) {
  const DWORD piece = std::max<DWORD>(1, blocksAPiece) * source.nBlockAlign;
  DWORD outBytes = 0;
  if (acmStreamSize(stream, piece, &outBytes, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR || outBytes > (1u << 22))
    return;
  DWORD back = 0;
  Check(acmStreamSize(stream, outBytes, &back, ACM_STREAMSIZEF_DESTINATION) == MMSYSERR_NOERROR && back <= piece);
  std::vector<uint8_t> out(outBytes + kGuardBytes);
  std::vector<uint8_t> in;
  for (size_t at = 0; at < size;) {
    const size_t take = std::min<size_t>(piece, size - at);
    in.assign(data + at, data + at + take);  // a piece of its own, so that a read past it is seen
    std::fill(out.begin(), out.end(), kGuard);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = in.data();
    h.cbSrcLength = static_cast<DWORD>(take);
    h.pbDst = out.data();
    h.cbDstLength = outBytes;
    if (acmStreamPrepareHeader(stream, &h, 0) != MMSYSERR_NOERROR) return;
    const MMRESULT converted = acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
    Check(acmStreamUnprepareHeader(stream, &h, 0) == MMSYSERR_NOERROR);
    Check(h.cbSrcLengthUsed <= h.cbSrcLength && h.cbDstLengthUsed <= h.cbDstLength);
    for (size_t i = outBytes; i < out.size(); ++i) Check(out[i] == kGuard);
    if (converted != MMSYSERR_NOERROR || h.cbSrcLengthUsed == 0) return;
    at += h.cbSrcLengthUsed;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  uint8_t options = 0;
  for (const auto& [name, file] : WaveSeeds()) {
    const WaveSeedParts parts = WaveSeedSplit(file);
    if (parts.format.size() < 16) continue;
    const uint16_t tag = static_cast<uint16_t>(parts.format[0] | parts.format[1] << 8);
    if (tag == WAVE_FORMAT_PCM) continue;
    FuzzWriteSeed(corpus, name, Input(parts, options));
    options = static_cast<uint8_t>(options + 3);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t formatBytes = data[0] | data[1] << 8;
  if (formatBytes > kLargestFormat || size < 2 + formatBytes + 1) return 0;
  // The record and the extra bytes its cbSize claims, but no more than the input holds.
  std::vector<uint8_t> format(std::max(formatBytes, sizeof(WAVEFORMATEX)), 0);
  std::memcpy(format.data(), data + 2, formatBytes);
  auto* source = reinterpret_cast<WAVEFORMATEX*>(format.data());
  if (formatBytes < sizeof(WAVEFORMATEX)) {
    source->cbSize = 0;
  } else {
    source->cbSize = static_cast<WORD>(std::min<size_t>(source->cbSize, formatBytes - sizeof(WAVEFORMATEX)));
  }
  format.resize(sizeof(WAVEFORMATEX) + source->cbSize);
  source = reinterpret_cast<WAVEFORMATEX*>(format.data());
  const uint8_t options = data[2 + formatBytes];
  const uint8_t* samples = data + 3 + formatBytes;
  const size_t sampleBytes = size - 3 - formatBytes;

  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  pcm.nChannels = source->nChannels;
  pcm.nSamplesPerSec = source->nSamplesPerSec;
  pcm.wBitsPerSample = (options & 1) != 0 ? 8 : 16;
  pcm.nBlockAlign = static_cast<WORD>(pcm.nChannels * pcm.wBitsPerSample / 8);
  pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
  HACMSTREAM stream = nullptr;
  if (acmStreamOpen(&stream, nullptr, source, &pcm, nullptr, 0, 0, 0) != MMSYSERR_NOERROR) return 0;
  Check(stream != nullptr && source->nBlockAlign > 0);
  Decode(stream, *source, samples, sampleBytes, (options >> 1) & 7);
  Check(acmStreamClose(stream, 0) == MMSYSERR_NOERROR);
  return 0;
}
