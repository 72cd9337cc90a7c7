/*
 * Sets up the skin tests' engine and supplies helpers that build skinnable geometry, chained
 * hierarchies and a two-frame clump, plus double-precision reference maths that blends are checked
 * against. When withMaterialEffects answers true, beforeOpen registers an engine plugin and a
 * 4-byte atomic extension, and setEffectsFlag writes at the extension's offset. TearDown destroys
 * the roots and hierarchies handed to ownRoot and own, then checks that no skin is still live
 * before the base tear-down. affine, refPoint, refVector and refProduct use no engine calls; the
 * builders call the engine.
 */
#include "facet/plugin/rpskin_fixture.h"

#include <cmath>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bavector.h"
#include "facet/plugin/plugins.h"

namespace {

// The material-effects plugin's id, under which the stand-in registers.
constexpr uint32_t MATFX_ID = 0x120;
int32_t effectsOffset = -1;

// Constructor and destructor of the engine plugin: nothing to set up, so the instance is handed
// back unchanged.
void* passThrough(void* instance, int32_t, int32_t) { return instance; }

// Atomic-extension constructor and destructor: zeroes the 4-byte switch at the registered offset,
// so every atomic starts with the switch at 0.
void* clearSwitch(void* object, int32_t offset, int32_t) {
  std::memset(static_cast<char*>(object) + offset, 0, sizeof(uint32_t));
  return object;
}

}  // namespace

void SkinTest::beforeOpen() {
  ClumpTest::beforeOpen();
  if (withMaterialEffects()) {
    ASSERT_GE(badevice_EngineRegisterPlugin(0, MATFX_ID, passThrough, passThrough), 0);
    effectsOffset = baclump_RegisterAtomicPlugin(sizeof(uint32_t), MATFX_ID, clearSwitch, clearSwitch, nullptr);
    ASSERT_GE(effectsOffset, 0);
  }
}

void SkinTest::TearDown() {
  // Roots go with their whole frame trees, then the hierarchies; the live-skin count is checked
  // before ClumpTest::TearDown runs.
  for (Frame* root : roots) baframe_DestroyHierarchy(root);
  for (AnimHierarchy* h : hierarchies) rphanim_HierarchyDestroy(h);
  EXPECT_EQ(rpskin_TestLiveSkins(), 0) << "skins left";
  ClumpTest::TearDown();
}

AnimHierarchy* SkinTest::own(AnimHierarchy* hierarchy) {
  // A null from a failed create is not recorded, so calls can be wrapped directly, as in
  // own(chainHierarchy(...)).
  if (hierarchy != nullptr) hierarchies.push_back(hierarchy);
  return hierarchy;
}

Frame* SkinTest::ownRoot(Frame* root) {
  roots.push_back(root);
  return root;
}

void setEffectsFlag(Atomic* atomic, uint32_t enabled) {
  // memcpy stores the 32-bit value at the byte offset without a typed, possibly unaligned store.
  std::memcpy(reinterpret_cast<char*>(atomic) + effectsOffset, &enabled, sizeof(enabled));
}

Matrix affine(V3d axis, float degrees, float scale, V3d translation) {
  // By hand, so that tests without an engine can use it: rotation about the unit axis, then scale.
  const double length = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
  // The axis is normalised first, so callers may pass any length, such as {0.3, 0.8, 0.52}.
  const double x = axis.x / length, y = axis.y / length, z = axis.z / length;
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  // Scale multiplies every rotation entry but not the translation.
  auto f = [scale](double v) { return static_cast<float>(v * scale); };
  Matrix m = {};
  // Rows of the axis-angle rotation; for axis (0, 1, 0) at 90 degrees, c = 0, s = 1 and t = 1 give
  // right = (0, 0, -1), up = (0, 1, 0) and at = (1, 0, 0).
  m.right = {f(t * x * x + c), f(t * x * y + s * z), f(t * x * z - s * y)};
  m.up = {f(t * x * y - s * z), f(t * y * y + c), f(t * y * z + s * x)};
  m.at = {f(t * x * z + s * y), f(t * y * z - s * x), f(t * z * z + c)};
  m.pos = translation;
  return m;
}

V3d refPoint(const Matrix& m, const V3d& p) {
  const double x = p.x, y = p.y, z = p.z;
  // Row-vector form: x * right + y * up + z * at + pos, summed in double and rounded to float
  // once.
  return {static_cast<float>(x * m.right.x + y * m.up.x + z * m.at.x + m.pos.x),
          static_cast<float>(x * m.right.y + y * m.up.y + z * m.at.y + m.pos.y),
          static_cast<float>(x * m.right.z + y * m.up.z + z * m.at.z + m.pos.z)};
}

V3d refVector(const Matrix& m, const V3d& n) {
  const double x = n.x, y = n.y, z = n.z;
  // Same sum without pos, for normals and directions.
  return {static_cast<float>(x * m.right.x + y * m.up.x + z * m.at.x),
          static_cast<float>(x * m.right.y + y * m.up.y + z * m.at.y),
          static_cast<float>(x * m.right.z + y * m.up.z + z * m.at.z)};
}

Matrix refProduct(const Matrix& a, const Matrix& b) {
  Matrix out = {};
  // Each of a's rows and its position is carried through b, so the product applies a first and
  // then b.
  out.right = refVector(b, a.right);
  out.up = refVector(b, a.up);
  out.at = refVector(b, a.at);
  out.pos = refPoint(b, a.pos);
  return out;
}

// One byte per slot with slot 0 lowest: packBones(2, 0, 0, 0) is 2, and packBones(0, 1, 0, 0) is 1
// << 8.
uint32_t packBones(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) { return b0 | b1 << 8 | b2 << 16 | b3 << 24; }

Geometry* skinnableGeometry(int32_t numVertices, bool normals) {
  const uint32_t format = GEOMETRY_POSITIONS | (normals ? GEOMETRY_NORMALS : 0u);
  Geometry* geometry = bageomet_Create(numVertices, 1, format);
  if (geometry == nullptr) return nullptr;
  MorphTarget* target = &geometry->morphTarget[0];
  for (int32_t i = 0; i < numVertices; ++i) {
    const float f = static_cast<float>(i);
    // Every coordinate depends on the index, so neighbouring vertices land at different places.
    target->verts[i] = {1.5f + std::sin(f), -0.5f + 0.25f * f, 2.0f * std::cos(0.7f * f)};
    if (normals) {
      // A z of 0.5 keeps the length at least 0.5, so the division below is finite.
      V3d n = {std::cos(f), std::sin(1.3f * f), 0.5f};
      const float length = std::sqrt(v3d_Dot(n, n));
      target->normals[i] = v3d_Scale(n, 1.0f / length);
    }
  }
  // With fewer than three vertices, the one triangle keeps the indices it was created with.
  if (numVertices >= 3) bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[0], 0, 1, 2);
  // The sphere is taken from the final positions before the geometry is unlocked.
  bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  bageomet_Unlock(geometry);
  return geometry;
}

AnimHierarchy* chainHierarchy(int32_t numNodes, uint32_t flags) {
  std::vector<uint32_t> nodeFlags(static_cast<size_t>(numNodes), 0);
  // Each node is a child of the one before; only the last pops.
  nodeFlags.back() = HANIM_POP;
  AnimHierarchy* h = rphanim_HierarchyCreate(numNodes, nodeFlags.data(), nullptr, flags, STDKEYFRAME_SIZE);
  // Under HANIM_NOMATRICES there is no matrix array to fill, so callers bind frames to the nodes
  // instead.
  if (h == nullptr || h->matrixArray == nullptr) return h;
  for (int32_t i = 0; i < numNodes; ++i) {
    const float f = static_cast<float>(i);
    // Node i turns by 17 + 11i degrees, scales by 1 + 0.1i and sits at (i, 2 - i, 0.5i); node 2 is
    // 39 degrees, scale 1.2, at (2, 0, 1).
    h->matrixArray[i] = affine({0.3f, 0.8f, 0.52f}, 17.0f + 11.0f * f, 1.0f + 0.1f * f, {f, 2.0f - f, 0.5f * f});
  }
  return h;
}

Clump* clumpWith(Geometry* geometry) {
  Clump* clump = baclump_Create();
  Frame* root = baframe_Create();
  Frame* child = baframe_Create();
  baframe_AddChild(root, child);
  const Matrix turned = affine({0.0f, 1.0f, 0.0f}, 30.0f, 1.0f, {4.0f, -1.0f, 2.0f});
  baframe_Transform(root, &turned, COMBINE_REPLACE);
  const Matrix moved = affine({1.0f, 0.0f, 0.0f}, -20.0f, 1.0f, {0.0f, 3.0f, 0.0f});
  // The atomic's frame combines both transforms, so its LTM is neither identity nor the root's
  // alone.
  baframe_Transform(child, &moved, COMBINE_REPLACE);
  baclump_SetFrame(clump, root);
  atomicOn(clump, child, geometry);
  bageomet_Destroy(geometry);  // the atomic holds it
  return clump;
}

size_t findChunk(const std::vector<uint8_t>& bytes, uint32_t type, uint32_t size, size_t from) {
  // Scans every byte offset rather than walking chunks, and stops once a whole header no longer
  // fits.
  for (size_t at = from; at + CHUNK_HEADER_SIZE <= bytes.size(); ++at) {
    // The size word follows the type word; both must match.
    if (getU32(bytes, at) == type && getU32(bytes, at + 4) == size) return at;
  }
  return std::string::npos;
}
