// A seeded terrain of blocks, each with its lowest and highest height, in half units as the
// terrain file stores them; the lake's world (game/world/lakeworld.h) is one triangle a block,
// from the block's lowest corner up to its highest.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/core/batypes.h"

struct SeededTerrain {
  int32_t columns;  // blocks across (x)
  int32_t rows;     // blocks down (z)
  float blockSize;
  std::vector<float> lowest, highest;  // per block, row by row

  float low(int32_t c, int32_t r) const { return lowest[static_cast<size_t>(r * columns + c)]; }
  float high(int32_t c, int32_t r) const { return highest[static_cast<size_t>(r * columns + c)]; }
};

// Each block's span lies in [minSpan, maxSpan] and the block within [bottom, top].
inline SeededTerrain MakeSeededTerrain(int32_t columns, int32_t rows, float blockSize, float bottom, float top,
                                   float minSpan, float maxSpan, uint32_t seed) {
  SeededTerrain t = {columns, rows, blockSize, {}, {}};
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  auto halves = [](float x) { return static_cast<float>(static_cast<int32_t>(x * 2.0f)) / 2.0f; };
  for (int32_t i = 0; i < columns * rows; ++i) {
    const float span = halves(minSpan + next() * (maxSpan - minSpan));
    const float low = halves(bottom + next() * (top - bottom - span));
    t.lowest.push_back(low);
    t.highest.push_back(low + span);
  }
  // The terrain's extremes are reached somewhere.
  t.lowest[0] = bottom;
  t.highest.back() = top;
  if (t.highest.back() - t.lowest.back() > maxSpan) t.lowest.back() = top - maxSpan;
  return t;
}

// The three corners of block (c, r)'s triangle.
inline void LakeBlockTriangle(const SeededTerrain& t, int32_t c, int32_t r, V3d out[3]) {
  const float b = t.blockSize;
  const float x = static_cast<float>(c) * b, z = static_cast<float>(r) * b;
  out[0] = {x, t.low(c, r), z};
  out[1] = {x + b, t.high(c, r), z + b};
  out[2] = {x, t.low(c, r), z + b};
}
