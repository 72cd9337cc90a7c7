// A seeded terrain's blocks as the lake's world takes them.
#pragma once

#include "facet/tool/lake_import.h"
#include "game/world/lakeworld.h"

// The terrain must outlive the blocks.
inline LakeBlocks BlocksOf(const SeededTerrain& t) {
  return {t.columns, t.rows, t.blockSize, [&t](int32_t c, int32_t r, float* lowest, float* highest) {
            *lowest = t.low(c, r);
            *highest = t.high(c, r);
          }};
}
