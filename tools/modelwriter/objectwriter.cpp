// The lake objects' models: panels of a given triangle count (docks, boards, walls) and crossed
// plant cards.
#include <vector>

#include "facet/core/baimage.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

using modelwriter::ObjectClump;
using modelwriter::ObjectGeometry;
using modelwriter::PanelTriangle;

Clump* ModelwriterPanel(int32_t triangles, float width, float height, float depth, RGBA colour) {
  if (triangles < 1) return nullptr;
  const int32_t quads = (triangles + 1) / 2;
  std::vector<V3d> verts, normals;
  for (int32_t i = 0; i <= quads; ++i) {
    const float x = -0.5f * width + width * static_cast<float>(i) / static_cast<float>(quads);
    if (depth > 0.0f) {
      verts.push_back({x, height, -0.5f * depth});
      verts.push_back({x, height, 0.5f * depth});
      normals.push_back({0, 1, 0});
      normals.push_back({0, 1, 0});
    } else {
      verts.push_back({x, 0.0f, 0.0f});
      verts.push_back({x, height, 0.0f});
      normals.push_back({0, 0, -1});
      normals.push_back({0, 0, -1});
    }
  }
  std::vector<PanelTriangle> list;
  for (int32_t q = 0; q < quads; ++q) {
    const auto v = [q](int32_t k) { return static_cast<uint16_t>(2 * q + k); };
    list.push_back({v(0), v(1), v(3)});
    if (static_cast<int32_t>(list.size()) < triangles) list.push_back({v(0), v(3), v(2)});
  }
  return ObjectClump(ObjectGeometry(verts, normals, list, colour));
}

Clump* ModelwriterDeck(int32_t across, int32_t along, float width, float height, float depth, RGBA colour) {
  if (across < 1 || along < 1) return nullptr;
  std::vector<V3d> verts, normals;
  for (int32_t j = 0; j <= along; ++j) {
    for (int32_t i = 0; i <= across; ++i) {
      verts.push_back({-0.5f * width + width * static_cast<float>(i) / static_cast<float>(across), height,
                       -0.5f * depth + depth * static_cast<float>(j) / static_cast<float>(along)});
      normals.push_back({0, 1, 0});
    }
  }
  std::vector<PanelTriangle> list;
  const auto v = [across](int32_t i, int32_t j) { return static_cast<uint16_t>(j * (across + 1) + i); };
  for (int32_t j = 0; j < along; ++j) {
    for (int32_t i = 0; i < across; ++i) {
      list.push_back({v(i, j), v(i, j + 1), v(i + 1, j + 1)});
      list.push_back({v(i, j), v(i + 1, j + 1), v(i + 1, j)});
    }
  }
  return ObjectClump(ObjectGeometry(verts, normals, list, colour));
}
