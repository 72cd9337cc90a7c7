// The blending routines of both forms against reference maths, over every
// weight count, with and without normals, at the vertex layouts' strides.
#include <cstring>
#include <string>
#include <vector>

#include "facet/plugin/rpskin_fixture.h"

namespace {

// Bone indices are taken modulo this, so every slot names one of the five bones built below.
constexpr int32_t NUM_BONES = 5;

// The same five bones in the two layouts the routines take: Matrix for the wide and general forms,
// and three rows of four for the plain ones. Each array starts on a 16-byte boundary.
struct Bones {
  alignas(16) Matrix standard[NUM_BONES];  // fourth column zero
  alignas(16) SkinRows rows[NUM_BONES];
};

Bones bones() {
  Bones b = {};
  for (int32_t i = 0; i < NUM_BONES; ++i) {
    const float f = static_cast<float>(i);
    Matrix m = affine({0.2f + f, 1.0f, -0.4f * f}, 23.0f + 31.0f * f, 0.7f + 0.2f * f, {2.0f - f, 0.5f * f, 3.0f});
    // Zeroing flags and the three pad fields keeps the fourth column zero, as the field comment
    // requires.
    m.flags = m.pad1 = m.pad2 = m.pad3 = 0;
    b.standard[i] = m;
    const V3d* axes[4] = {&m.right, &m.up, &m.at, &m.pos};
    // Row r takes component r of right, up, at and pos, so bone i in rows is the transpose of bone
    // i in standard, with the translation in column 3.
    for (int c = 0; c < 4; ++c) {
      b.rows[i].row[0][c] = axes[c]->x;
      b.rows[i].row[1][c] = axes[c]->y;
      b.rows[i].row[2][c] = axes[c]->z;
    }
  }
  return b;
}

struct BlendVertices {
  std::vector<V3d> positions;
  std::vector<V3d> normals;
  std::vector<MatrixWeights> weights;
  std::vector<uint32_t> indices;
};

// Chooses both the weights blendVertices hands out and the rule reference applies.
enum class Kind { Single, One, Two, Four, General };

// Seven vertices whose weights suit the routine; the two- and four-weight sets
// hold a vertex whose first weight is 1.0 on bone 3.
BlendVertices blendVertices(Kind kind) {
  BlendVertices v;
  // A first weight of 1.0 takes its bone alone, whatever the other weights say.
  const MatrixWeights two[] = {{0.5f, 0.5f, 0, 0}, {0.9f, 0.1f, 0, 0}, {1.0f, 0.5f, 0, 0}, {0.6f, 0.4f, 0, 0},
                               {0.7f, 0.3f, 0, 0}, {0.55f, 0.45f, 0, 0}, {0.8f, 0.2f, 0, 0}};
  const MatrixWeights four[] = {{0.4f, 0.3f, 0.2f, 0.1f}, {0.5f, 0.5f, 0, 0}, {1.0f, 0.25f, 0.25f, 0.25f},
                                {0.6f, 0.3f, 0.1f, 0},     {0.5f, 0.3f, 0, 0.2f}, {0.25f, 0.25f, 0.25f, 0.25f},
                                {0.7f, 0.2f, 0.1f, 0}};
  const MatrixWeights general[] = {{0.4f, 0.3f, 0.2f, 0.1f}, {0.5f, 0.5f, 0, 0}, {1.0f, 0, 0, 0},
                                   {0.6f, 0.3f, 0.1f, 0},     {0.5f, 0.3f, 0, 0.2f}, {0, 0.5f, 0.5f, 0},
                                   {0.7f, 0.2f, 0.1f, 0}};
  for (int32_t i = 0; i < 7; ++i) {
    const float f = static_cast<float>(i);
    v.positions.push_back({1.0f + f, -2.0f + 0.5f * f, 0.25f * f * f});
    v.normals.push_back({0.6f, -0.8f * (i % 2 == 0 ? 1.0f : -1.0f), 0.1f * f});
    // Slots name b0, b0 + 1, b0 + 3 and b0 + 4 modulo 5, which are four different bones; for i = 3
    // that is 3, 4, 1, 2.
    const uint32_t b0 = static_cast<uint32_t>(i) % NUM_BONES;
    uint32_t bones = packBones(b0, (b0 + 1) % NUM_BONES, (b0 + 3) % NUM_BONES, (b0 + 4) % NUM_BONES);
    // Vertex 2 carries the 1.0 first weight in the two, four and general tables, so its slot 0
    // must be bone 3.
    if (i == 2) bones = packBones(3, 1, 2, 4);  // weight 1.0 on bone 3
    switch (kind) {
      case Kind::Single:
        v.weights.push_back({1, 0, 0, 0});
        // Bone 2 matches the matrix the single-matrix routines are handed, since they read no
        // indices.
        bones = packBones(2, 0, 0, 0);
        break;
      case Kind::One:
        v.weights.push_back({1, 0, 0, 0});
        break;
      case Kind::Two:
        v.weights.push_back(two[i]);
        break;
      case Kind::Four:
        v.weights.push_back(four[i]);
        break;
      case Kind::General:
        v.weights.push_back(general[i]);
        break;
    }
    v.indices.push_back(bones);
  }
  return v;
}

// What the Part's sums give for one vertex.
void reference(Kind kind, const Bones& b, const BlendVertices& v, size_t i, V3d* p, V3d* n) {
  const MatrixWeights& w = v.weights[i];
  const float weight[4] = {w.w0, w.w1, w.w2, w.w3};
  // By default only slots 0 and 1 count, the two-weight rule, whatever w2 and w3 hold.
  bool take[4] = {true, true, false, false};
  if (kind == Kind::General) {
    // General takes a slot only while every earlier slot was taken with a positive weight. {0.5,
    // 0.3, 0, 0.2} stops at the zero and drops the 0.2, and {0, 0.5, 0.5, 0} takes nothing,
    // leaving the origin.
    for (int s = 0; s < 4; ++s) take[s] = s == 0 ? weight[0] > 0 : take[s - 1] && weight[s] > 0;
  } else if (w.w0 >= 1.0f || kind == Kind::Single || kind == Kind::One) {
    const Matrix& m = b.standard[rpskin_BoneIndex(v.indices[i], 0)];
    *p = refPoint(m, v.positions[i]);
    *n = refVector(m, v.normals[i]);
    return;
  } else if (kind == Kind::Four) {
    // Four always takes slots 0 and 1, and takes slot 3 only after slot 2: {0.6, 0.3, 0.1, 0}
    // takes three slots and {0.5, 0.3, 0, 0.2} takes two.
    take[2] = weight[2] > 0;
    take[3] = take[2] && weight[3] > 0;
  }
  // Sums in double and rounds to float once at the end.
  double sp[3] = {0, 0, 0};
  double sn[3] = {0, 0, 0};
  for (int s = 0; s < 4; ++s) {
    if (!take[s]) continue;
    const Matrix& m = b.standard[rpskin_BoneIndex(v.indices[i], s)];
    const V3d tp = refPoint(m, v.positions[i]);
    const V3d tn = refVector(m, v.normals[i]);
    sp[0] += weight[s] * tp.x, sp[1] += weight[s] * tp.y, sp[2] += weight[s] * tp.z;
    sn[0] += weight[s] * tn.x, sn[1] += weight[s] * tn.y, sn[2] += weight[s] * tn.z;
  }
  *p = {static_cast<float>(sp[0]), static_cast<float>(sp[1]), static_cast<float>(sp[2])};
  *n = {static_cast<float>(sn[0]), static_cast<float>(sn[1]), static_cast<float>(sn[2])};
}

using Blend = void (*)(const Bones&, const BlendVertices&, void* outP, void* outN, bool normals, int32_t stride);

// One routine under test: its name prefixes failure messages, and its kind picks both the inputs
// and the reference rule.
struct Routine {
  const char* name;
  Kind kind;
  Blend blend;
};

// Without normals, the input normal pointer is null, which is the call the layouts without normals
// exercise.
const V3d* normalsOf(const BlendVertices& v, bool normals) { return normals ? v.normals.data() : nullptr; }
int32_t count(const BlendVertices& v) { return static_cast<int32_t>(v.positions.size()); }

const Routine routines[] = {
    {"plain single", Kind::Single,
     [](const Bones& b, const BlendVertices& v, void* p, void* n, bool normals, int32_t stride) {
       // The single-matrix routines get bone 2 directly, matching the indices blendVertices gives
       // Kind::Single.
       skind3d8_TransformSingleMatrix(count(v), &b.rows[2], p, v.positions.data(), n, normalsOf(v, normals), stride);
     }},
    {"plain one", Kind::One,
     [](const Bones& b, const BlendVertices& v, void* p, void* n, bool normals, int32_t stride) {
       skind3d8_BlendOneWeight(count(v), v.indices.data(), b.rows, p, v.positions.data(), n, normalsOf(v, normals),
                               stride);
     }},
    {"plain two", Kind::Two,
     [](const Bones& b, const BlendVertices& v, void* p, void* n, bool normals, int32_t stride) {
       skind3d8_BlendTwoWeights(count(v), v.weights.data(), v.indices.data(), b.rows, p, v.positions.data(), n,
                                normalsOf(v, normals), stride);
     }},
    {"plain four", Kind::Four,
     [](const Bones& b, const BlendVertices& v, void* p, void* n, bool normals, int32_t stride) {
       skind3d8_BlendFourWeights(count(v), v.weights.data(), v.indices.data(), b.rows, p, v.positions.data(), n,
                                 normalsOf(v, normals), stride);
     }},
    {"wide single", Kind::Single,
     [](const Bones& b, const BlendVertices& v, void* p, void* n, bool normals, int32_t stride) {
       ssematbl_TransformSingleMatrix(count(v), &b.standard[2], p, v.positions.data(), n, normalsOf(v, normals),
                                      stride);
     }},
    {"wide one", Kind::One,
     [](const Bones& b, const BlendVertices& v, void* p, void* n, bool normals, int32_t stride) {
       ssematbl_BlendOneWeight(count(v), v.indices.data(), b.standard, p, v.positions.data(), n,
                               normalsOf(v, normals), stride);
     }},
    {"wide two", Kind::Two,
     [](const Bones& b, const BlendVertices& v, void* p, void* n, bool normals, int32_t stride) {
       ssematbl_BlendTwoWeights(count(v), v.weights.data(), v.indices.data(), b.standard, p, v.positions.data(), n,
                                normalsOf(v, normals), stride);
     }},
    {"wide four", Kind::Four,
     [](const Bones& b, const BlendVertices& v, void* p, void* n, bool normals, int32_t stride) {
       ssematbl_BlendFourWeights(count(v), v.weights.data(), v.indices.data(), b.standard, p, v.positions.data(), n,
                                 normalsOf(v, normals), stride);
     }},
    {"general", Kind::General,
     [](const Bones& b, const BlendVertices& v, void* p, void* n, bool normals, int32_t stride) {
       x86matbl_BlendVertices(count(v), v.weights.data(), v.indices.data(), b.standard, p, v.positions.data(), n,
                              normalsOf(v, normals), stride);
     }},
};

}  // namespace

// Fills each output with 0xCD and blends. It then compares positions at byte 0 and normals at byte
// 12 with the reference, and checks that every byte past the written 12 or 24 still holds 0xCD.
TEST(SkinBlend, EveryRoutineMatchesTheReferenceAtEveryLayout) {
  const Bones b = bones();
  // Positions only (12), normals (24), normals and colour (28), with two texture sets (44).
  const struct {
    bool normals;
    int32_t stride;
  } layouts[] = {{false, 12}, {true, 24}, {true, 28}, {true, 44}, {false, 28}};
  for (const Routine& r : routines) {
    const BlendVertices v = blendVertices(r.kind);
    for (const auto& layout : layouts) {
      const std::string what = std::string(r.name) + " stride " + std::to_string(layout.stride) +
                               (layout.normals ? " with normals" : "");
      std::vector<uint8_t> out(static_cast<size_t>(layout.stride) * v.positions.size(), 0xCD);
      // The normal output sits 12 bytes into each vertex, right after its position; without
      // normals it is null.
      r.blend(b, v, out.data(), layout.normals ? out.data() + 12 : nullptr, layout.normals, layout.stride);
      for (size_t i = 0; i < v.positions.size(); ++i) {
        V3d p, n;
        reference(r.kind, b, v, i, &p, &n);
        uint8_t* vertex = out.data() + i * static_cast<size_t>(layout.stride);
        V3d gotP, gotN;
        std::memcpy(&gotP, vertex, 12);
        expectV3dNear(gotP, p, 1e-5f, what + " position " + std::to_string(i));
        const size_t written = layout.normals ? 24 : 12;
        if (layout.normals) {
          std::memcpy(&gotN, vertex + 12, 12);
          expectV3dNear(gotN, n, 1e-5f, what + " normal " + std::to_string(i));
        }
        for (size_t k = written; k < static_cast<size_t>(layout.stride); ++k) {
          ASSERT_EQ(vertex[k], 0xCD) << what << " wrote byte " << k << " of vertex " << i;
        }
      }
    }
  }
}

TEST(SkinBlend, AVertexWhollyOnOneBoneFollowsThatBoneInEveryRoutine) {
  const Bones b = bones();
  for (const Routine& r : routines) {
    // Single is skipped because it takes its bone from the matrix pointer, not from the indices
    // set below.
    if (r.kind == Kind::Single) continue;
    BlendVertices v = blendVertices(r.kind);
    v.weights.assign(v.positions.size(), {1.0f, 0, 0, 0});
    // Bone 3 sits in slot 0 with weight 1.0, so every routine must give bone 3's transform of each
    // position, whatever bones 0, 1 and 2 would do.
    v.indices.assign(v.positions.size(), packBones(3, 0, 1, 2));
    std::vector<uint8_t> out(24 * v.positions.size());
    r.blend(b, v, out.data(), out.data() + 12, true, 24);
    for (size_t i = 0; i < v.positions.size(); ++i) {
      V3d got;
      std::memcpy(&got, out.data() + 24 * i, 12);
      expectV3dNear(got, refPoint(b.standard[3], v.positions[i]), 1e-5f, std::string(r.name) + " " + std::to_string(i));
    }
  }
}

TEST(SkinBlend, TheGeneralBlendGivesAVertexWithoutWeightsTheOrigin) {
  const Bones b = bones();
  const V3d position = {3, 4, 5};
  const V3d normal = {0, 1, 0};
  const MatrixWeights none = {0, 0, 0, 0};
  const uint32_t index = 0;
  // The 9s show that every float, position and normal alike, was overwritten with zero.
  float out[6] = {9, 9, 9, 9, 9, 9};
  // With all weights zero no slot is taken, as in reference's general rule, so the single vertex
  // lands at the origin with a zero normal.
  x86matbl_BlendVertices(1, &none, &index, b.standard, out, &position, out + 3, &normal, 24);
  for (float f : out) EXPECT_EQ(f, 0.0f);
}
