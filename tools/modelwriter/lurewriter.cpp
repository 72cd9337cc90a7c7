// The lure models: a small box body along z, nose toward +z, textured with the name it is given,
// and the line's tie as node 100 at the nose on a two-node hierarchy (node 101 the body's root), with
// a still animation of the lure's length in seconds that keeps the tie there.
#include <cmath>
#include <cstdio>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/plugin/rphanim.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

constexpr uint32_t LURE_FORMAT = GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT | GEOMETRY_NORMALS;
constexpr int32_t LURE_ROOT_NODE = 101;
constexpr float LURE_HALF_WIDTH = 0.06f;
constexpr float LURE_HALF_HEIGHT = 0.08f;

// The tie node and the body's root below `parent`: 101, then 100 at the nose.
bool LureFrames(Frame* parent, float nose) {
  int32_t ids[2] = {LURE_ROOT_NODE, MODELWRITER_LURE_TIE_NODE};
  uint32_t flags[2] = {0, HANIM_POP};
  Frame* root = baframe_Create();
  Frame* tie = root != nullptr ? baframe_Create() : nullptr;
  if (tie == nullptr) {
    if (root != nullptr) baframe_Destroy(root);
    return false;
  }
  const V3d at{0, 0, nose};
  baframe_Translate(tie, &at, COMBINE_REPLACE);
  rphanim_FrameSetID(root, ids[0]);
  rphanim_FrameSetID(tie, ids[1]);
  baframe_AddChild(parent, root);
  baframe_AddChild(root, tie);
  AnimHierarchy* hierarchy = rphanim_HierarchyCreate(2, flags, ids, 0, STDKEYFRAME_SIZE);
  if (hierarchy == nullptr) return false;
  rphanim_FrameSetHierarchy(root, hierarchy);  // the frame destroys it
  return true;
}

// A box of the length along z: 24 vertices, a face's four its own, prelit bright.
Geometry* LureGeometry(Material* material, float length) {
  Geometry* geometry = bageomet_Create(24, 12, LURE_FORMAT);
  if (geometry == nullptr) return nullptr;
  const float hx = LURE_HALF_WIDTH, hy = LURE_HALF_HEIGHT, hz = 0.5f * length;
  // Each face: its outward normal and two in-face axes.
  const struct {
    V3d normal, u, v;
  } faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  bool made = true;
  for (int32_t f = 0; f < 6; ++f) {
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t i = 4 * f + k;
      const V3d n = faces[f].normal, u = faces[f].u, v = faces[f].v;
      const float a = corners[k][0], b = corners[k][1];
      geometry->morphTarget[0].verts[i] = {(n.x + a * u.x + b * v.x) * hx, (n.y + a * u.y + b * v.y) * hy,
                                           (n.z + a * u.z + b * v.z) * hz};
      geometry->morphTarget[0].normals[i] = n;
      geometry->preLitLum[i] = {255, 255, 255, 255};
      geometry->texCoords[0][i] = {0.5f * (a + 1.0f), 0.5f * (1.0f - b)};
    }
    for (int32_t t = 0; t < 2 && made; ++t) {
      Triangle* tri = &geometry->triangles[2 * f + t];
      const auto at = [f](int32_t k) { return static_cast<uint16_t>(4 * f + k); };
      if (t == 0) {
        bageomet_SetTriangleVertexIndices(geometry, tri, at(0), at(1), at(2));
      } else {
        bageomet_SetTriangleVertexIndices(geometry, tri, at(0), at(2), at(3));
      }
      made = bageomet_SetTriangleMaterial(geometry, tri, material) != nullptr;
    }
  }
  if (!made) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return modelwriter::unlocked(geometry);
}

// The still animation: the root at the model's origin, the tie at the nose, over `duration`.
Animation* LureAnimation(float nose, float duration) {
  const Quat identity = AnimwriterRotation({0, 0, 1}, 0.0f);
  const std::vector<StdKeyFrame> keyFrames = {{0, 0.0f, identity, {0, 0, 0}},
                                              {1, 0.0f, identity, {0, 0, nose}},
                                              {0, duration, identity, {0, 0, 0}},
                                              {1, duration, identity, {0, 0, nose}}};
  return AnimwriterAnimation(keyFrames, duration);
}

}  // namespace

Clump* ModelwriterLure(float length, const char* textureName, bool withTie) {
  if (!(length > 0.0f)) return nullptr;
  Clump* clump = modelwriter::clumpWithRoot({0, 1, 0}, 0.0f);
  if (clump == nullptr) return nullptr;
  Frame* root = baclump_GetFrame(clump);
  if (withTie && !LureFrames(root, 0.5f * length)) return modelwriter::failed(clump);
  Material* material = modelwriter::texturedMaterial(textureName);
  Geometry* geometry = material != nullptr ? LureGeometry(material, length) : nullptr;
  if (material != nullptr) bamateri_Destroy(material);  // the geometry holds it
  if (geometry == nullptr) return modelwriter::failed(clump);
  const bool made = modelwriter::addAtomic(clump, root, geometry) != nullptr;
  bageomet_Destroy(geometry);
  return made ? clump : modelwriter::failed(clump);
}

bool ModelwriterWriteLure(const std::string& folder, const std::string& file, float length, const char* textureName,
                          float duration, bool withTie, std::string& error) {
  const std::string path = folder + "/" + file;
  Clump* clump = ModelwriterLure(length, textureName, withTie);
  if (clump == nullptr) {
    error = "cannot make " + file;
    return false;
  }
  const std::vector<uint8_t> bytes = ModelwriterClumpBytes(clump);
  baclump_Destroy(clump);
  FILE* out = bytes.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  const bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr) std::fclose(out);
  if (!written) {
    error = "cannot write " + path;
    return false;
  }
  if (!withTie || !(duration > 0.0f)) return true;
  const size_t dot = file.rfind('.');
  const std::string animationPath = folder + "/" + file.substr(0, dot) + ".anm";
  Animation* animation = LureAnimation(0.5f * length, duration);
  const bool animated = animation != nullptr && rphanim_AnimationWrite(animation, animationPath.c_str()) != 0;
  if (animation != nullptr) rphanim_AnimationDestroy(animation);
  if (!animated) error = "cannot write " + animationPath;
  return animated;
}
