// An engine with the world's modules, hierarchical animation and the skin
// plugin attached, and helpers that build skins, skinned atomics and the
// reference maths the blends are held to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "facet/plugin/rphanim.h"
#include "facet/plugin/rphanim_fixture.h"
#include "facet/plugin/rpskin.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/clump_fixture.h"

template <> struct DestroyOf<Skin> : DestroyWith<rpskin_SkinDestroy> {};

class SkinTest : public ClumpTest {
 protected:
  void beforeOpen() override;
  void TearDown() override;
  // A stand-in for the material-effects plugin (engine plugin and the atomic's
  // 4-byte switch, id 0x120) is attached when this answers true.
  virtual bool withMaterialEffects() const { return false; }

  std::vector<AnimHierarchy*> hierarchies;
  std::vector<Frame*> roots;
  // Destroyed at tear-down.
  AnimHierarchy* own(AnimHierarchy* hierarchy);
  Frame* ownRoot(Frame* root);
};

class SkinWithEffectsTest : public SkinTest {
 protected:
  bool withMaterialEffects() const override { return true; }
};

// The stand-in's switch on an atomic.
void setEffectsFlag(Atomic* atomic, uint32_t enabled);

// Rotation about `axis` by `degrees`, uniform `scale`, then `translation`; flags 0.
Matrix affine(V3d axis, float degrees, float scale, V3d translation);
// Reference maths in double: p x m, n x m without translation, a x b.
V3d refPoint(const Matrix& m, const V3d& p);
V3d refVector(const Matrix& m, const V3d& n);
Matrix refProduct(const Matrix& a, const Matrix& b);

uint32_t packBones(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3);

// A geometry of `numVertices` vertices spread apart (normals of differing
// directions when asked) and one triangle, holding one reference.
Geometry* skinnableGeometry(int32_t numVertices, bool normals);

// A hierarchy of `numNodes` nodes (all children of the one before, the last
// popping) whose node matrices are set apart from each other.
AnimHierarchy* chainHierarchy(int32_t numNodes, uint32_t flags);

// A clump whose root frame is turned and moved, with one atomic on a child
// frame drawing `geometry` (taken over).
Clump* clumpWith(Geometry* geometry);

// (expectV3dNear and expectMatrixNear come with the animation fixture.)

// Offset of the first chunk header of that type and size in the bytes; npos when none.
size_t findChunk(const std::vector<uint8_t>& bytes, uint32_t type, uint32_t size, size_t from = 0);
