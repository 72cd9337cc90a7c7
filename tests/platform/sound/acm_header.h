// A conversion header over two whole buffers, for the compressed-sound tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound.h"

inline ACMSTREAMHEADER AcmHeaderOver(std::vector<uint8_t>& source, std::vector<uint8_t>& destination) {
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof h;
  h.pbSrc = source.data();
  h.cbSrcLength = static_cast<DWORD>(source.size());
  h.pbDst = destination.data();
  h.cbDstLength = static_cast<DWORD>(destination.size());
  return h;
}
