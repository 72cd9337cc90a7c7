// The converter of a compressed stream: the compression manager's stream from the file's format
// to PCM, and the decoded bytes of the last block that did not fit in the ring.
#pragma once

#include <cstdint>

#include "platform/sound.h"

constexpr int TBSOUND_CONVERTER_OUTPUT = 18432;

struct TBSoundStreamConverter {
  uint8_t* output;   // TBSOUND_CONVERTER_OUTPUT bytes
  uint8_t* pending;  // first undelivered decoded byte, null when none
  int32_t pendingCount;
  uint32_t sourceBlock;  // block alignment of the compressed format
  HACMSTREAM stream;
  ACMSTREAMHEADER header;
};

// A converter from `source` (its extra bytes following it) to `pcm`, and in pcmBytes the decoded
// size of sourceBytes; null when the compression manager cannot decode the source.
TBSoundStreamConverter* TBSoundMakeConverter(const WAVEFORMATEX* source, const WAVEFORMATEX& pcm, uint32_t sourceBytes,
                                             uint32_t* pcmBytes);
// Closes the stream and frees the converter; null does nothing.
void TBSoundFreeConverter(TBSoundStreamConverter* converter);
