// Skinned atomics drawn through the skin pipelines on the Direct3D 8 stand-in: the world, the
// animation and the skin plugins attached, the engine started on an adapter with or without
// hardware transform and lighting; skinned strips and the vertices the blend must give them.
#pragma once

#include <cstdint>
#include <vector>

#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpskin.h"
#include "facet/world/d3d8pipe_fixture.h"

class SkinOnD3D8Test : public WorldOnD3D8Test {
 protected:
  void beforeStart() override;
  void TearDown() override;
  // The adapter's hardware transform and lighting.
  virtual bool hardwareTnL() const { return true; }
  // The material-effects stand-in's engine plugin (so that type 2 keeps its pipeline).
  virtual bool withMaterialEffects() const { return false; }

  // The node of the plain (type 1) or material-effects (type 2) skin pipeline.
  static PipelineNode* skinNode(int32_t type);
  // The fixture's drawing render callback on both skin nodes.
  static void useDrawingRender();

  std::vector<Clump*> clumps;
  std::vector<AnimHierarchy*> hierarchies;
  Clump* own(Clump* clump);
  AnimHierarchy* own(AnimHierarchy* hierarchy);
};

class SkinOnD3D8SoftwareTnLTest : public SkinOnD3D8Test {
 protected:
  bool hardwareTnL() const override { return false; }
};

constexpr int32_t STRIP_BONES = 3;

// A strip of `numVertices` vertices: triangles (i, i + 1, i + 2) alternately of a white material
// and of one coloured (128, 160, 192, 200); positions, normals, colours and texture coordinates
// all apart. `format` as for bageomet_Create (normals, prelit, modulate, texture-set count).
// Vertex i hangs on bones i % 3 and (i + 1) % 3 with weights 0.75 and 0.25. One reference.
Geometry* skinnedStrip(int32_t numVertices, uint32_t format);
// A three-node chain whose node matrices are set apart by `twist`.
AnimHierarchy* threeNodeChain(float twist);

// Positions (and normals when the geometry has them) the blend must write for the atomic,
// three floats each, in the atomic frame's space.
struct BlendedVertex {
  V3d position;
  V3d normal;
};
std::vector<BlendedVertex> expectedBlend(Atomic* atomic, const AnimHierarchy* hierarchy);

// A skinned model read as the game reads it, made ready to animate as the game does: the
// hierarchy on the first frame below the clump's given the flags the game gives it, bound to its
// frames and handed to the atomic, `animation` made current. Null when a step fails.
AnimHierarchy* bindSkinnedAtomic(Clump* clump, Atomic* atomic, Animation* animation);

// The vertex range of the entry's whole geometry (from the first mesh's buffer and base).
std::vector<uint8_t> drawnVertices(ResEntry* entry, int32_t numVertices);
