// The lake objects' models: panels of a given triangle count (docks, boards, walls), crossed
// plant cards, and the structure on the bottom (stumps, boulders, fallen logs) as closed solids.
#include <algorithm>
#include <cmath>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "toolbox/tbdetmath.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/meshbuild.h"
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

namespace {

// A structure colour lighter on top and darker below, in the vertices' own colours.
RGBA Shaded(RGBA colour, float by) {
  const auto part = [by](uint8_t c) { return static_cast<uint8_t>(std::min(255.0f, static_cast<float>(c) * by)); };
  return {part(colour.red), part(colour.green), part(colour.blue), 255};
}

}  // namespace

Clump* ModelwriterStructure(ModelwriterStructureKind kind, RGBA colour) {
  modelwriter::MeshBuild b;
  const int32_t m = b.Material(nullptr, colour);
  const RGBA top = Shaded(colour, 1.25f), bottom = Shaded(colour, 0.7f);
  switch (kind) {
    case STRUCTURE_STUMP:
      // A trunk sawn off 1.45 up, flaring into its roots at the ground.
      b.Lathe(m, {{0.0f, 0.55f, 0.55f}, {0.25f, 0.38f, 0.38f}, {1.3f, 0.32f, 0.32f}, {1.45f, 0.3f, 0.3f}}, 8, {0, 0, 0},
              modelwriter::LATHE_ALONG_Y, {}, top, bottom);
      for (const double turns : {0.0, 1.0 / 3.0, 2.0 / 3.0}) {
        const float x = static_cast<float>(0.55 * detmath::CosTurns(turns));
        const float z = static_cast<float>(0.55 * detmath::SinTurns(turns));
        b.Box(m, {x, 0.08f, z}, {0.12f, 0.08f, 0.12f}, {}, bottom);
      }
      break;
    case STRUCTURE_BOULDER:
      // A rounded boulder 2.5 across and 1.6 high, wider one way than the other.
      b.Lathe(m, {{0.0f, 1.05f, 0.85f}, {0.55f, 1.25f, 1.0f}, {1.15f, 0.95f, 0.8f}, {1.6f, 0.35f, 0.3f}}, 8, {0, 0, 0},
              modelwriter::LATHE_ALONG_Y, {}, top, bottom);
      break;
    case STRUCTURE_LOG:
      // A trunk 9 long lying along x, thicker at its root end, with two broken-off branches.
      b.Lathe(m, {{-4.5f, 0.38f, 0.38f}, {4.5f, 0.28f, 0.28f}}, 8, {0, 0.36f, 0}, modelwriter::LATHE_ALONG_X, {}, top,
              bottom);
      b.Box(m, {-1.5f, 0.85f, 0.1f}, {0.07f, 0.4f, 0.07f}, {}, top, 25.0f);
      b.Box(m, {2.0f, 0.7f, -0.15f}, {0.06f, 0.3f, 0.06f}, {}, top, -30.0f);
      break;
  }
  return modelwriter::MeshClump(b);
}
