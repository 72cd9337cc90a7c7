// The lake's world over a seeded terrain, for the toolkit's own tests: one triangle per terrain
// block, from the block's lowest corner up to its highest, one material, one polygon per sector of
// the block's size. The game builds it in game/world/lakeworld.cpp, which these tests cannot
// reach; LakeWorldTest.IsTheWorldTheToolkitsTestsImport (tests/game/world) keeps the two equal.
// Heights are made from a seed, in half units as the terrain file stores them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "facet/tool/rtimport.h"
#include "facet/world/bamateri.h"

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

// The lake's import and parameters, then changed by `adjust` when given; null when the world
// was not built.
inline World* ImportSeededLake(const SeededTerrain& t, const std::function<void(WorldImportParameters*)>& adjust) {
  const int32_t blocks = t.columns * t.rows;
  WorldImport* import = rtimport_Create();
  rtimport_AddVertices(import, 3 * blocks);
  rtimport_AddTriangles(import, blocks);
  Material* material = bamateri_Create();
  const int32_t index = rtimport_AddMaterial(import, material);
  bamateri_Destroy(material);
  WorldImportVertex* v = rtimport_GetVertices(import);
  WorldImportTriangle* tri = rtimport_GetTriangles(import);
  for (int32_t r = 0; r < t.rows; ++r) {
    for (int32_t c = 0; c < t.columns; ++c) {
      const int32_t block = r * t.columns + c;
      V3d corners[3];
      LakeBlockTriangle(t, c, r, corners);
      for (int32_t k = 0; k < 3; ++k) {
        WorldImportVertex& vertex = v[3 * block + k];
        vertex.position = corners[k];
        vertex.normal = {0, 1, 0};
        vertex.texCoords[0] = {0, 1};
      }
      tri[block] = {index, {3 * block, 3 * block + 1, 3 * block + 2}, nullptr};
    }
  }
  WorldImportParameters* p = rtimport_ParametersInit();
  p->maxSectorExtent = t.blockSize;
  p->maxPolygonsPerSector = 1;
  p->overlapFraction = 0;
  p->calcNormals = 0;
  p->conditionGeometry = 0;
  p->keepCreases = 1;
  p->repairTJunctions = 0;
  p->mergePolygons = 0;
  p->worldFlags = 0;
  if (adjust) adjust(p);
  World* world = rtimport_CreateWorld(import, p);
  rtimport_Destroy(import);
  return world;
}

// The lake's import and parameters.
inline World* ImportSeededLake(const SeededTerrain& t) { return ImportSeededLake(t, nullptr); }
