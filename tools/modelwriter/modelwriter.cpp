/*
 * Builds the tool's test models as clumps in memory through the engine's create, set and unlock
 * calls, serialises each one through a memory stream, and writes the files and two generated
 * textures into a folder; it also walks the chunk tree of a written file. Every builder keeps one
 * ownership order. A material is made, handed to a geometry or patch mesh, and then destroyed
 * because the holder keeps it; the geometry is then handed to one or more atomics and destroyed
 * the same way. Any failure destroys the whole clump through failed and returns null. Geometries
 * get their bounding spheres before they are unlocked. The two model tables drive
 * ModelwriterWriteAll in order, and the plugins attached through ModelwriterEngine must be in
 * place before any builder runs.
 */
#include "tools/modelwriter/modelwriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baimage.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/core/bavector.h"
#include "facet/core/p2core.h"
#include "facet/core/batextur.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/balight.h"
#include "facet/world/bamateri.h"
#include "facet/world/bamesh.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "facet/world/world.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rpcollis.h"
#include "facet/plugin/rpmorph.h"
#include "facet/plugin/rppatch.h"
#include "facet/plugin/rpskin.h"
#include "tools/modelwriter/clumpparts.h"

namespace {

// The cube's format: each of its 24 vertices carries texture coordinates and a prelit colour
// besides its position and normal.
constexpr uint32_t LIT_FORMAT = GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT | GEOMETRY_NORMALS |
                                GEOMETRY_LIGHT | GEOMETRY_MODULATEMATERIALCOLOR;

// Unlike modelwriter::texturedMaterial, this one expects a name and always attaches a texture. If
// the texture cannot be made, the material is destroyed too and null is returned. The name is
// copied with snprintf, so a long name is cut to fit the texture's name field.
Material* texturedMaterial(const char* textureName) {
  Material* material = bamateri_Create();
  Texture* texture = material != nullptr ? batextur_Create(nullptr) : nullptr;
  if (texture == nullptr) {
    if (material != nullptr) bamateri_Destroy(material);
    return nullptr;
  }
  std::snprintf(texture->name, sizeof(texture->name), "%s", textureName);
  bamateri_SetTexture(material, texture);
  batextur_Destroy(texture);  // the material holds it
  return material;
}

// A material with a colour and no texture; null when the engine cannot make one.
Material* plainMaterial(RGBA colour) {
  Material* material = bamateri_Create();
  if (material != nullptr) material->color = colour;
  return material;
}

// Triangles set, mesh header built, every morph target's sphere computed.
Geometry* finish(Geometry* geometry) {
  for (int32_t i = 0; i < geometry->numMorphTargets; ++i) {
    MorphTarget* target = &geometry->morphTarget[i];
    bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  }
  if (bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

// Six faces of four corners each, so that every face has its own texture corners and normal.
Geometry* cubeGeometry(Material* crate, Material* glass) {
  // 24 vertices and 12 triangles. The four sides facing along z and x take `crate`; the two facing
  // along y take `glass`.
  Geometry* geometry = bageomet_Create(24, 12, LIT_FORMAT);
  if (geometry == nullptr) return nullptr;
  const V3d normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  V3d* verts = geometry->morphTarget[0].verts;
  V3d* norms = geometry->morphTarget[0].normals;
  const TexCoords corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int f = 0; f < 6; ++f) {
    const V3d n = normals[f];
    // Two axes across the face, so that the corners go round it anticlockwise seen from outside.
    const V3d u = n.x != 0 ? V3d{0, n.x, 0} : n.y != 0 ? V3d{0, 0, n.y} : V3d{n.z, 0, 0};
    const V3d v = v3d_Cross(n, u);
    const float su[4] = {-1, 1, 1, -1};
    const float sv[4] = {-1, -1, 1, 1};
    for (int c = 0; c < 4; ++c) {
      const int i = 4 * f + c;
      verts[i] = v3d_Add(n, v3d_Add(v3d_Scale(u, su[c]), v3d_Scale(v, sv[c])));
      norms[i] = n;
      geometry->texCoords[0][i] = corners[c];
      // Prelit colours differ per face and corner. Face f sets the first channel to 120 + 20f (120
      // to 220); corner c sets the second to 200 - 10c and the third to 90 + 25c. All of these fit
      // in a byte.
      geometry->preLitLum[i] = {static_cast<uint8_t>(120 + 20 * f), static_cast<uint8_t>(200 - 10 * c),
                                static_cast<uint8_t>(90 + 25 * c), 255};
    }
    // Triangles 2f and 2f + 1 split face f along its corner 0 to corner 2 diagonal, and both keep
    // the corners' anticlockwise order.
    Triangle* t = &geometry->triangles[2 * f];
    const uint16_t base = static_cast<uint16_t>(4 * f);
    bageomet_SetTriangleVertexIndices(geometry, t, base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2));
    bageomet_SetTriangleVertexIndices(geometry, t + 1, base, static_cast<uint16_t>(base + 2),
                                      static_cast<uint16_t>(base + 3));
    Material* material = f < 4 ? crate : glass;
    if (bageomet_SetTriangleMaterial(geometry, t, material) == nullptr ||
        bageomet_SetTriangleMaterial(geometry, t + 1, material) == nullptr) {
      bageomet_Destroy(geometry);
      return nullptr;
    }
  }
  return finish(geometry);
}

// A quad standing on the ground, textured both ways up.
Geometry* quadGeometry(Material* reed) {
  // Four vertices with neither prelit colours nor material-colour modulation. v is 1 along the
  // ground edge and 0 along the top at y = 2.
  Geometry* geometry = bageomet_Create(4, 2, GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_NORMALS | GEOMETRY_LIGHT);
  if (geometry == nullptr) return nullptr;
  const V3d verts[4] = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 2, 0}, {-0.5f, 2, 0}};
  const TexCoords uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    geometry->morphTarget[0].verts[i] = verts[i];
    geometry->morphTarget[0].normals[i] = {0, 0, 1};
    geometry->texCoords[0][i] = uv[i];
  }
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[0], 0, 1, 2);
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[1], 0, 2, 3);
  if (bageomet_SetTriangleMaterial(geometry, &geometry->triangles[0], reed) == nullptr ||
      bageomet_SetTriangleMaterial(geometry, &geometry->triangles[1], reed) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return finish(geometry);
}

// A fan of four triangles whose tips spread in the second morph target.
Geometry* finGeometry(Material* skin) {
  // Six vertices, four triangles and a second morph target. If adding the target fails, the
  // geometry is destroyed before null is returned.
  Geometry* geometry = bageomet_Create(6, 4, GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_LIGHT);
  if (geometry == nullptr || bageomet_AddMorphTarget(geometry) < 0) {
    if (geometry != nullptr) bageomet_Destroy(geometry);
    return nullptr;
  }
  for (int t = 0; t < 2; ++t) {
    const float spread = t == 0 ? 0.4f : 1.2f;
    V3d* verts = geometry->morphTarget[t].verts;
    verts[0] = {0, 0, 0};
    for (int i = 1; i < 6; ++i) {
      // i = 1 to 5 gives a = -2, -1, 0, 1, 2 times spread / 2. Target 0 spans ±0.4 radians; target
      // 1 spans ±1.2 radians with x stretched by 1.5, so the tips spread outward.
      const float a = (static_cast<float>(i) - 3.0f) * spread * 0.5f;
      // A test's model, not the data set's (fixture only: library maths).
      verts[i] = {std::sin(a) * (1.0f + 0.5f * static_cast<float>(t)), std::cos(a), 0};
      geometry->morphTarget[t].normals[i] = {0, 0, 1};
    }
    geometry->morphTarget[t].normals[0] = {0, 0, 1};
  }
  for (uint16_t i = 0; i < 4; ++i) {
    Triangle* triangle = &geometry->triangles[i];
    // Triangle i is (0, i + 1, i + 2), so the fan runs over vertices 1 to 5 about vertex 0.
    bageomet_SetTriangleVertexIndices(geometry, triangle, 0, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2));
    if (bageomet_SetTriangleMaterial(geometry, triangle, skin) == nullptr) {
      bageomet_Destroy(geometry);
      return nullptr;
    }
  }
  return finish(geometry);
}

// A quad lying flat whose far edge stands at three heights, one per morph target.
Geometry* swellGeometry(Material* water) {
  constexpr int32_t TARGETS = 3;
  Geometry* geometry = bageomet_Create(4, 2, GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_LIGHT);
  // Creation gives one target, so TARGETS - 1 more are added to make three.
  if (geometry == nullptr || bageomet_AddMorphTargets(geometry, TARGETS - 1) < 0) {
    if (geometry != nullptr) bageomet_Destroy(geometry);
    return nullptr;
  }
  const float rise[TARGETS] = {0.0f, 0.6f, -0.3f};
  for (int t = 0; t < TARGETS; ++t) {
    V3d* verts = geometry->morphTarget[t].verts;
    verts[0] = {-1, 0, -1};
    verts[1] = {1, 0, -1};
    verts[2] = {1, rise[t], 1};
    verts[3] = {-1, rise[t], 1};
    // Along z the face rises by rise[t] over a depth of 2, an edge of (0, rise, 2). (0, 2, -rise)
    // is perpendicular to that edge and to x. For rise 0.6 it normalises to about (0, 0.958,
    // -0.287).
    const V3d up = {0, 2, -rise[t]};
    V3d normal;
    bavector_Normalize(&normal, &up);
    for (int i = 0; i < 4; ++i) geometry->morphTarget[t].normals[i] = normal;
  }
  // The order 0, 2, 1 makes the face normal point up, matching the stored normals. For target 0,
  // the cross of (v2 - v0) and (v1 - v0) is (0, 4, 0).
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[0], 0, 2, 1);
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[1], 0, 3, 2);
  // The interpolators are created only after both triangles have their material, and all three
  // steps share one cleanup path.
  if (bageomet_SetTriangleMaterial(geometry, &geometry->triangles[0], water) == nullptr ||
      bageomet_SetTriangleMaterial(geometry, &geometry->triangles[1], water) == nullptr ||
      rpmorph_GeometryCreateInterpolators(geometry, TARGETS) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  // Interpolator i runs from target i to target i + 1, and the last wraps back to 0, so the three
  // form a loop 0, 1, 2, 0.
  for (int32_t i = 0; i < TARGETS; ++i) rpmorph_GeometrySetInterpolator(geometry, i, i, (i + 1) % TARGETS, 1.0f);
  return finish(geometry);
}

// A box from a joint to a little short of the next one, square across x.
Geometry* boneGeometry(Material* material) {
  // Eight shared corners, so each corner's normal points diagonally outward (1/√3 on each axis,
  // unit length) rather than along a face. Bit 0 of the index picks the tip end at x = 0.9, bit 1
  // the high y, and bit 2 the deep z.
  Geometry* geometry = bageomet_Create(8, 12, GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_LIGHT);
  if (geometry == nullptr) return nullptr;
  const float c = 1.0f / std::sqrt(3.0f);
  for (int32_t i = 0; i < 8; ++i) {
    const bool tip = (i & 1) != 0, high = (i & 2) != 0, deep = (i & 4) != 0;
    geometry->morphTarget[0].verts[i] = {tip ? 0.9f : 0.0f, high ? 0.15f : -0.15f, deep ? 0.15f : -0.15f};
    geometry->morphTarget[0].normals[i] = {tip ? c : -c, high ? c : -c, deep ? c : -c};
  }
  // Two triangles per face, anticlockwise seen from outside.
  const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  // Each row of four indices is one face; triangles (q0, q1, q2) and (q0, q2, q3) keep its corner
  // order.
  for (int32_t f = 0; f < 6; ++f) {
    const uint16_t* q = faces[f];
    Triangle* t = &geometry->triangles[2 * f];
    bageomet_SetTriangleVertexIndices(geometry, t, q[0], q[1], q[2]);
    bageomet_SetTriangleVertexIndices(geometry, t + 1, q[0], q[2], q[3]);
    if (bageomet_SetTriangleMaterial(geometry, t, material) == nullptr ||
        bageomet_SetTriangleMaterial(geometry, t + 1, material) == nullptr) {
      bageomet_Destroy(geometry);
      return nullptr;
    }
  }
  return finish(geometry);
}

// The translation replaces any transform, so the new frame sits at `at` relative to its parent.
// When frame creation fails, nothing is attached.
Frame* childFrame(Frame* parent, V3d at) {
  Frame* frame = baframe_Create();
  if (frame == nullptr) return nullptr;
  baframe_Translate(frame, &at, COMBINE_REPLACE);
  baframe_AddChild(parent, frame);
  return frame;
}

// A clump on a root frame turned and moved a little, so that no matrix is the identity.
Clump* clumpWithRoot() { return modelwriter::clumpWithRoot({0, 1, 0}, 30.0f, {1.5f, 0.25f, -3.0f}); }

using modelwriter::addAtomic;
using modelwriter::failed;

// A clump on the turned root frame with one atomic, whose geometry `build` makes
// of one plain material of that colour.
Clump* oneAtomicModel(RGBA colour, Geometry* (*build)(Material*)) {
  // `build` is called only when the material exists. If it returns null the clump is destroyed;
  // otherwise the local geometry reference is dropped once the atomic has been tried, whether or
  // not it succeeded.
  Clump* clump = clumpWithRoot();
  if (clump == nullptr) return nullptr;
  Material* material = plainMaterial(colour);
  Geometry* geometry = material != nullptr ? build(material) : nullptr;
  if (material != nullptr) bamateri_Destroy(material);  // the geometry holds it
  if (geometry == nullptr) return failed(clump);
  const bool made = addAtomic(clump, baclump_GetFrame(clump), geometry) != nullptr;
  bageomet_Destroy(geometry);
  return made ? clump : failed(clump);
}

// The rights the patch models are written with: the patch plugin's, type 0, so
// that the reader picks the patch pipeline from the mesh's skin and effects.
// Only written, never run.
Pipeline patchRights = [] {
  // Defined at namespace scope, so the address stored in each patch atomic stays valid for as long
  // as the program runs.
  Pipeline pipeline = {};
  pipeline.pluginId = PLUGIN_ID_PATCH;
  pipeline.pluginData = PATCH_TYPE_CHOOSE;
  return pipeline;
}();

constexpr uint32_t PATCH_MODEL_FLAGS = PATCHMESH_POSITIONS | PATCHMESH_NORMALS | PATCHMESH_TEXTURED |
                                       PATCHMESH_LIGHT | PATCHMESH_MODULATEMATERIALCOLOR |
                                       PATCHMESH_SMOOTHNORMALS | 0x00010000;

// A quad patch rising to a dome over x and z in [-1.5, 1.5] (points 0-15, row m
// along z, column n along x) and a triangle patch out to x = 4.5 off its +x
// edge (points 16-25), whose first edge lies on the quad's last column. The
// edge normals lean 20 degrees apart across the seam, so that smoothing sets
// them upright.
PatchMesh* patchModelMesh(Material* quadMaterial, Material* triMaterial) {
  // One quad patch and one triangle patch over 26 control points: 16 for the quad's 4 by 4 net and
  // 10 (4 + 3 + 2 + 1) for the triangle's.
  PatchMesh* mesh = patchmesh_Create(1, 1, 26, PATCH_MODEL_FLAGS);
  if (mesh == nullptr) return nullptr;
  // A test's model, not the data set's (fixture only: library maths).
  const float lean = std::sin(20.0f * 3.14159265f / 180.0f);
  const float rise = std::cos(20.0f * 3.14159265f / 180.0f);
  QuadPatch quad = {};
  for (uint32_t m = 0; m < 4; ++m) {
    for (uint32_t n = 0; n < 4; ++n) {
      const uint32_t k = 4 * m + n;
      const bool inner = m > 0 && m < 3 && n > 0 && n < 3;
      // The inner four points rise to 0.9 while the rim stays at 0. Texture coordinates run from 0
      // to 1, with n along u and m along v.
      mesh->positions[k] = {static_cast<float>(n) - 1.5f, inner ? 0.9f : 0.0f, static_cast<float>(m) - 1.5f};
      mesh->normals[k] = n == 3 ? V3d{lean, rise, 0} : V3d{0, 1, 0};
      mesh->texCoords[0][k] = {static_cast<float>(n) / 3, static_cast<float>(m) / 3};
      quad.cpIndices[k] = k;
    }
  }
  // Triangle net point (a, b): corners (1.5, 0, -1.5) at a = b = 0, (1.5, 0, 1.5) at a = 3, (4.5, 0, 0) at b = 3.
  TriPatch tri = {};
  uint32_t k = 0;
  for (uint32_t b = 0; b < 4; ++b) {
    for (uint32_t a = 0; a + b < 4; ++a, ++k) {
      const uint32_t point = 16 + k;
      const float fa = static_cast<float>(a), fb = static_cast<float>(b);
      // x = 1.5 + b and z = -1.5 + a + b/2. At b = 0, points 16 to 19 land on (1.5, 0, -1.5 + a),
      // the same places as quad points 3, 7, 11 and 15. Point (1, 1) alone is raised to 0.5, and
      // (0, 3) reaches (4.5, 0, 0).
      mesh->positions[point] = {1.5f + fb, a == 1 && b == 1 ? 0.5f : 0.0f, -1.5f + fa + fb / 2};
      mesh->normals[point] = b == 0 ? V3d{-lean, rise, 0} : V3d{0, 1, 0};
      mesh->texCoords[0][point] = {fb / 3, fa / 3};
      tri.cpIndices[k] = point;
    }
  }
  patchmesh_SetQuadPatch(mesh, 0, &quad);
  patchmesh_SetTriPatch(mesh, 0, &tri);
  if (patchmaterial_SetQuadPatchMaterial(mesh, 0, quadMaterial) == nullptr ||
      patchmaterial_SetTriPatchMaterial(mesh, 0, triMaterial) == nullptr) {
    patchmesh_Destroy(mesh);
    return nullptr;
  }
  // The mesh counts as made only if unlocking left it a geometry; otherwise it is destroyed.
  patchmesh_Unlock(mesh);
  if (mesh->geometry == nullptr) {
    patchmesh_Destroy(mesh);
    return nullptr;
  }
  return mesh;
}

// The skinned patch model's weights: a control point hangs on the chain by its x in the atomic's
// space, where the joints stand at x = 0, 1 and 2. Before the first joint it is on bone 0 alone,
// past the last on bone 2 alone; between two joints on both bones, the farther one's taking the
// square of the way gone. Coincident points share their weights, so the seam stays closed.
void chainWeights(const V3d& p, MatrixWeights* weights, uint32_t* indices) {
  // Example: x = 1.5 gives near 1, f 0.5 and far 0.25, so weights (0.75, 0.25) on bones 1 and 2,
  // with indices 1 | 2 << 8 = 513. x = 0.8 gives far 0.64, so weights (0.64, 0.36) with bone 1
  // first and indices 1. The heavier bone always takes the low byte. x = 1, or any x outside (0,
  // 2), lands on a single bone with weight 1.
  const float t = std::fmin(std::fmax(p.x, 0.0f), 2.0f);
  const uint32_t near = t < 1.0f ? 0u : 1u;
  const float f = t - static_cast<float>(near);
  const float far = f * f;
  if (far == 0.0f || far == 1.0f) {
    *weights = {1, 0, 0, 0};
    *indices = far == 0.0f ? near : near + 1;
  } else if (far < 0.5f) {
    *weights = {1.0f - far, far, 0, 0};
    *indices = near | (near + 1) << 8;
  } else {
    *weights = {far, 1.0f - far, 0, 0};
    *indices = (near + 1) | near << 8;
  }
}

// The mesh's control points skinned on the chain's bones below `owner`; false (the mesh kept)
// when the engine refuses a step.
bool skinOnChain(PatchMesh* mesh, const Frame* owner, const std::vector<Frame*>& bones) {
  // Weights come from each control point's own position, so coincident points get identical
  // weights. The skin is destroyed here only when the mesh refuses it.
  const uint32_t count = mesh->numControlPoints;
  std::vector<MatrixWeights> weights(count);
  std::vector<uint32_t> indices(count);
  for (uint32_t i = 0; i < count; ++i) chainWeights(mesh->positions[i], &weights[i], &indices[i]);
  Skin* skin = ModelwriterChainSkin(owner, bones, static_cast<int32_t>(count), weights.data(), indices.data());
  if (skin == nullptr) return false;
  if (patchskin_MeshSetSkin(mesh, skin) == nullptr) {
    rpskin_SkinDestroy(skin);
    return false;
  }
  return true;
}

// A clump on the turned root frame with one atomic drawing the patch model's mesh; skinned, the
// mesh hangs on the three-bone chain below the root, where the atomic stands.
Clump* patchModel(bool skinned) {
  // Order matters. The bone frames hang below the root before the mesh is skinned against them,
  // and the mesh is skinned before it goes on an atomic. The atomic joins the clump before its
  // mesh is set, so failed(clump) also frees the atomic.
  Clump* clump = clumpWithRoot();
  if (clump == nullptr) return nullptr;
  Frame* root = baclump_GetFrame(clump);
  std::vector<Frame*> bones;
  if (skinned && !ModelwriterChainFrames(root, true, bones)) return failed(clump);
  Material* crate = texturedMaterial("crate");
  Material* reed = texturedMaterial("reed");
  PatchMesh* mesh = crate != nullptr && reed != nullptr ? patchModelMesh(crate, reed) : nullptr;
  if (crate != nullptr) bamateri_Destroy(crate);  // the mesh holds them
  if (reed != nullptr) bamateri_Destroy(reed);
  if (mesh != nullptr && skinned && !skinOnChain(mesh, root, bones)) {
    patchmesh_Destroy(mesh);
    mesh = nullptr;
  }
  Atomic* atomic = mesh != nullptr ? baclump_CreateAtomic() : nullptr;
  if (atomic == nullptr) {
    if (mesh != nullptr) patchmesh_Destroy(mesh);
    return failed(clump);
  }
  baclump_AddAtomic(clump, atomic);
  const bool made = patchatomic_SetPatchMesh(atomic, mesh) != nullptr;
  patchmesh_Destroy(mesh);  // the atomic holds it
  if (!made) return failed(clump);
  // The atomic stands on the root, the frame the skin was built against.
  baclump_SetAtomicFrame(atomic, root);
  // Only the address is stored, which is why patchRights lives at namespace scope.
  atomic->pipeline = &patchRights;
  return clump;
}

// An image together with its pixel storage. If allocating the pixels fails, the image is destroyed
// and null is returned.
Image* image(int32_t width, int32_t height, int32_t depth) {
  Image* image = baimage_Create(width, height, depth);
  if (image != nullptr && baimage_AllocatePixels(image) == nullptr) {
    baimage_Destroy(image);
    return nullptr;
  }
  return image;
}

// fclose is checked too, because a buffered write may only fail when the file closes. Any failure
// leaves a reason naming the path.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  FILE* out = std::fopen(path.c_str(), "wb");
  bool ok = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr && std::fclose(out) != 0) ok = false;
  if (!ok) error = "cannot write " + path;
  return ok;
}

// Chunk types that hold chunks: clump, frame list, geometry list, geometry, atomic, light,
// camera, material list, material, texture and extension.
bool isContainer(uint32_t type) {
  // Only the ids listed here are descended into by dumpChunks; every other chunk is printed as a
  // leaf.
  switch (type) {
    case 0x10: case 0x0E: case 0x1A: case 0x0F: case 0x14: case 0x12: case 0x05:
    case 0x08: case 0x07: case 0x06: case 0x03:
      return true;
    default:
      return false;
  }
}

// Reads four bytes little-endian: 10 00 00 00 gives 0x10, and 00 01 00 00 gives 256.
uint32_t le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// Walks the chunks laid end to end in `size` bytes, printing one line each, indented two spaces
// per depth, and descends into containers. It returns false when fewer bytes remain than a header
// or a chunk's length runs past its parent, so true means the chunks exactly fill the buffer. A
// depth-1 chunk of type 0x14 and length 100 prints as two spaces followed by "0x14 100".
bool dumpChunks(const uint8_t* bytes, size_t size, int depth, bool insideExtension, std::vector<std::string>& lines) {
  size_t at = 0;
  while (at < size) {
    if (size - at < CHUNK_HEADER_SIZE) return false;
    const uint32_t type = le32(bytes + at);
    const uint32_t length = le32(bytes + at + 4);
    // Compared against the bytes left instead of adding length to `at`, so a huge length cannot
    // wrap the sum; size - at is at least one header here.
    if (length > size - at - CHUNK_HEADER_SIZE) return false;
    char line[64];
    std::snprintf(line, sizeof(line), "%*s0x%X %u", 2 * depth, "", type, length);
    lines.emplace_back(line);
    // Inside an extension every chunk is one plugin's data, whatever its id.
    if (!insideExtension && isContainer(type) &&
        !dumpChunks(bytes + at + CHUNK_HEADER_SIZE, length, depth + 1, type == CHUNK_EXTENSION, lines)) {
      return false;
    }
    at += CHUNK_HEADER_SIZE + length;
  }
  return true;
}

}  // namespace

namespace modelwriter {

// The rotation replaces the root's transform and the translation is post-concatenated, so the root
// turns about its own origin and then moves to `at`. Zero degrees or a zero offset skips that
// step. If the clump or the frame cannot be made, failed cleans up the clump, which may be null.
Clump* clumpWithRoot(V3d axis, float degrees, V3d at) {
  Clump* clump = baclump_Create();
  Frame* root = clump != nullptr ? baframe_Create() : nullptr;
  if (root == nullptr) return failed(clump);
  if (degrees != 0.0f) baframe_Rotate(root, &axis, degrees, COMBINE_REPLACE);
  if (at.x != 0.0f || at.y != 0.0f || at.z != 0.0f) baframe_Translate(root, &at, COMBINE_POSTCONCAT);
  baclump_SetFrame(clump, root);
  return clump;
}

// A null name yields an untextured material; MeshGeometry relies on this for plain surfaces.
Material* texturedMaterial(const char* textureName) {
  Material* material = bamateri_Create();
  if (material == nullptr || textureName == nullptr) return material;
  Texture* texture = batextur_Create(nullptr);
  if (texture == nullptr) {
    bamateri_Destroy(material);
    return nullptr;
  }
  std::snprintf(texture->name, sizeof(texture->name), "%s", textureName);
  bamateri_SetTexture(material, texture);
  batextur_Destroy(texture);  // the material holds it
  return material;
}

// Unlike finish, only the first morph target's sphere is computed, so this suits single-target
// geometry. On failure the geometry is destroyed.
Geometry* unlocked(Geometry* geometry) {
  MorphTarget* target = &geometry->morphTarget[0];
  bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  if (bageomet_Unlock(geometry) != nullptr) return geometry;
  bageomet_Destroy(geometry);
  return nullptr;
}

// Sets the geometry, then the frame, then adds the atomic to the clump. Null comes back only when
// the atomic cannot be created. Callers drop their own geometry reference afterwards.
Atomic* addAtomic(Clump* clump, Frame* frame, Geometry* geometry) {
  Atomic* atomic = baclump_CreateAtomic();
  if (atomic == nullptr) return nullptr;
  baclump_SetAtomicGeometry(atomic, geometry, 0);
  baclump_SetAtomicFrame(atomic, frame);
  baclump_AddAtomic(clump, atomic);
  return atomic;
}

// Lets a builder write return failed(clump) from any failure point; a null clump is accepted.
Clump* failed(Clump* clump) {
  if (clump != nullptr) baclump_Destroy(clump);
  return nullptr;
}

// normals must have as many entries as verts, and every triangle gets one plain material of
// `colour`. The sphere is computed before unlocking, and any failure destroys the geometry.
Geometry* ObjectGeometry(const std::vector<V3d>& verts, const std::vector<V3d>& normals,
                         const std::vector<PanelTriangle>& triangles, RGBA colour) {
  Geometry* geometry = bageomet_Create(static_cast<int32_t>(verts.size()), static_cast<int32_t>(triangles.size()),
                                       GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_LIGHT | GEOMETRY_MODULATEMATERIALCOLOR);
  Material* material = geometry != nullptr ? bamateri_Create() : nullptr;
  if (material == nullptr) {
    if (geometry != nullptr) bageomet_Destroy(geometry);
    return nullptr;
  }
  material->color = colour;
  for (size_t i = 0; i < verts.size(); ++i) {
    geometry->morphTarget[0].verts[i] = verts[i];
    geometry->morphTarget[0].normals[i] = normals[i];
  }
  bool made = true;
  for (size_t i = 0; i < triangles.size() && made; ++i) {
    Triangle* t = &geometry->triangles[i];
    bageomet_SetTriangleVertexIndices(geometry, t, triangles[i].a, triangles[i].b, triangles[i].c);
    made = bageomet_SetTriangleMaterial(geometry, t, material) != nullptr;
  }
  bamateri_Destroy(material);  // the geometry holds it
  bageomet_CalcMorphTargetBoundingSphere(&geometry->morphTarget[0], &geometry->morphTarget[0].boundingSphere);
  if (!made || bageomet_Unlock(geometry) == nullptr) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  return geometry;
}

// Takes over the caller's geometry reference: it is destroyed on every path, after the atomic has
// taken its own. The caller must not use it afterwards.
Clump* ObjectClump(Geometry* geometry) {
  Clump* clump = geometry != nullptr ? modelwriter::clumpWithRoot({0, 1, 0}, 0.0f) : nullptr;
  const bool made = clump != nullptr && modelwriter::addAtomic(clump, baclump_GetFrame(clump), geometry) != nullptr;
  if (geometry != nullptr) bageomet_Destroy(geometry);  // the atomic holds it
  return made ? clump : modelwriter::failed(clump);
}


}  // namespace modelwriter

// && stops at the first plugin that fails, leaving the later ones unattached; the result is true
// only when all six attach.
bool ModelwriterAttach() {
  return baworld_PluginAttach() != 0 && rpcollis_PluginAttach() != 0 && rpmorph_PluginAttach() != 0 &&
         rphanim_PluginAttach() != 0 && rpskin_PluginAttach() != 0 && rppatch_PluginAttach() != 0;
}

// Same as ModelwriterAttach with the material effects plugin added after collision, making seven
// in all.
bool ModelwriterAttachWithEffects() {
  return baworld_PluginAttach() != 0 && rpcollis_PluginAttach() != 0 && rpmatfx_PluginAttach() != 0 &&
         rpmorph_PluginAttach() != 0 && rphanim_PluginAttach() != 0 && rpskin_PluginAttach() != 0 &&
         rppatch_PluginAttach() != 0;
}

// 32 by 32 at depth 32, four bytes a pixel, with rows `stride` apart. Example: at x 5, y 9 there
// is no seam and row band 1 is odd, so shade is 140 and the pixel is (140, 90 + 24 % 12, 46, 255)
// = (140, 90, 46, 255).
Image* ModelwriterCrateImage() {
  Image* crate = image(32, 32, 32);
  if (crate == nullptr) return nullptr;
  // Planks: dark seams every eight rows and a darker board every other one.
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      uint8_t* p = crate->pixels + y * crate->stride + 4 * x;
      // The first and last columns are seams as well, framing each board.
      const bool seam = y % 8 == 0 || x == 0 || x == 31;
      const uint8_t shade = static_cast<uint8_t>((y / 8) % 2 == 0 ? 170 : 140);
      p[0] = seam ? 70 : shade;
      p[1] = seam ? 45 : static_cast<uint8_t>(shade - 50 + (x * 3 + y) % 12);
      p[2] = seam ? 20 : static_cast<uint8_t>(shade / 3);
      p[3] = 255;
    }
  }
  return crate;
}

Image* ModelwriterReedImage() {
  // 16 by 16 at depth 8: each pixel is an index into a 256-entry palette of four bytes per entry.
  Image* reed = image(16, 16, 8);
  if (reed == nullptr) return nullptr;
  // Greens up the ramp, clear where there is no stem.
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = reed->palette + 4 * i;
    e[0] = static_cast<uint8_t>(i / 4);
    e[1] = static_cast<uint8_t>(80 + i / 2);
    e[2] = static_cast<uint8_t>(i / 8);
    // Entry 0 alone is fully transparent, and the background pixels use it.
    e[3] = i == 0 ? 0 : 255;
  }
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      // Example: x 5, y 0 passes the first test and gets index 40. Stem indices are 40 + 13y, from
      // 40 to 235, so a stem never takes the clear entry 0.
      const bool stem = (x + y / 4) % 5 == 0 || (x * 7 + y) % 11 == 0;
      reed->pixels[y * reed->stride + x] = stem ? static_cast<uint8_t>(40 + 13 * y) : 0;
    }
  }
  return reed;
}

// Each step runs only if the previous one succeeded: the atomic, a lamp frame at (0, 3, 0), an eye
// frame at (0, 1, -6), a warm point light of radius 12 on the lamp, and then a camera on the eye.
Clump* ModelwriterCube() {
  Clump* clump = clumpWithRoot();
  if (clump == nullptr) return nullptr;
  Material* crate = texturedMaterial("crate");
  Material* glass = plainMaterial({200, 60, 40, 200});
  Geometry* geometry = crate != nullptr && glass != nullptr ? cubeGeometry(crate, glass) : nullptr;
  if (crate != nullptr) bamateri_Destroy(crate);  // the geometry holds them
  if (glass != nullptr) bamateri_Destroy(glass);
  if (geometry == nullptr) return failed(clump);
  Frame* root = baclump_GetFrame(clump);
  const bool atomic = addAtomic(clump, root, geometry) != nullptr;
  bageomet_Destroy(geometry);
  Frame* lamp = atomic ? childFrame(root, {0, 3, 0}) : nullptr;
  Frame* eye = lamp != nullptr ? childFrame(root, {0, 1, -6}) : nullptr;
  Light* light = eye != nullptr ? balight_Create(LIGHT_POINT) : nullptr;
  if (light == nullptr) return failed(clump);
  const RGBAReal warm = {1.0f, 0.85f, 0.6f, 1.0f};
  balight_SetColor(light, &warm);
  balight_SetRadius(light, 12.0f);
  balight_SetFrame(light, lamp);
  // Until AddLight succeeds the clump does not own the light, so the light is destroyed by hand
  // before the clump.
  if (baclump_AddLight(clump, light) == nullptr) {
    balight_Destroy(light);
    return failed(clump);
  }
  RenderCamera* camera = bacamera_Create();
  if (camera == nullptr) return failed(clump);
  const V2d window = {0.6f, 0.45f};
  bacamera_SetViewWindow(camera, &window);
  bacamera_SetNearClipPlane(camera, 0.5f);
  bacamera_SetFarClipPlane(camera, 80.0f);
  // The camera's frame is set through its embedded object header.
  batypehf_SetFrame(&camera->object, eye);
  if (baclump_AddCamera(clump, camera) == nullptr) {
    bacamera_Destroy(camera);
    return failed(clump);
  }
  return clump;
}

// One reed quad geometry is shared by two atomics: one on the root and one on a child frame offset
// by (1.25, 0, 0.5).
Clump* ModelwriterTwins() {
  Clump* clump = clumpWithRoot();
  if (clump == nullptr) return nullptr;
  Material* reed = texturedMaterial("reed");
  Geometry* geometry = reed != nullptr ? quadGeometry(reed) : nullptr;
  if (reed != nullptr) bamateri_Destroy(reed);
  if (geometry == nullptr) return failed(clump);
  Frame* root = baclump_GetFrame(clump);
  Frame* second = childFrame(root, {1.25f, 0, 0.5f});
  // If the second addAtomic fails, the first atomic is already in the clump and goes with it in
  // failed.
  const bool made = second != nullptr && addAtomic(clump, root, geometry) && addAtomic(clump, second, geometry);
  bageomet_Destroy(geometry);
  return made ? clump : failed(clump);
}

Clump* ModelwriterFin() { return oneAtomicModel({90, 120, 60, 255}, finGeometry); }

Clump* ModelwriterSwell() { return oneAtomicModel({40, 90, 110, 180}, swellGeometry); }

Clump* ModelwriterPatches() { return patchModel(false); }

Clump* ModelwriterSkinnedPatches() { return patchModel(true); }

namespace {

// The chain's frames below the turned root, a bone box on each.
Clump* chainModel(const std::vector<int32_t>& ids) {
  Clump* clump = clumpWithRoot();
  if (clump == nullptr) return nullptr;
  std::vector<Frame*> bones;
  Material* material = ModelwriterChainFramesOf(baclump_GetFrame(clump), ids, bones) ? bamateri_Create() : nullptr;
  if (material != nullptr) material->color = {180, 150, 70, 255};
  Geometry* geometry = material != nullptr ? boneGeometry(material) : nullptr;
  if (material != nullptr) bamateri_Destroy(material);  // the geometry holds it
  bool made = geometry != nullptr;
  // Once made is false, && skips the remaining addAtomic calls.
  for (Frame* bone : bones) made = made && addAtomic(clump, bone, geometry);
  if (geometry != nullptr) bageomet_Destroy(geometry);  // the atomics hold it
  return made ? clump : failed(clump);
}

}  // namespace

// The x.dff chain; x-no500.dff leaves out id 500, and x502.dff adds 502.
Clump* ModelwriterChain() { return chainModel({499, 500, 501}); }

Clump* ModelwriterChainWithout500() { return chainModel({499, 501}); }

Clump* ModelwriterChain502() { return chainModel({499, 500, 501, 502}); }

Clump* ModelwriterBandWall() {
  // No turn and no offset, unlike the other models, so the wall stands exactly where its constants
  // put it.
  Clump* clump = modelwriter::clumpWithRoot({0, 1, 0}, 0.0f, {0, 0, 0});
  if (clump == nullptr) return nullptr;
  Material* crate = texturedMaterial("crate");
  if (crate == nullptr) return failed(clump);
  crate->color = {255, 255, 255, 255};
  const int32_t columns = BAND_WALL_COLUMNS, rows = BAND_WALL_ROWS;
  const int32_t numVertices = (columns + 1) * (rows + 1);
  // A grid of (columns + 1) by (rows + 1) vertices with two triangles per cell and two sets of
  // texture coordinates.
  Geometry* geometry = bageomet_Create(numVertices, 2 * columns * rows,
                                       GEOMETRY_POSITIONS | GEOMETRY_TEXTURED2 | GEOMETRY_PRELIT | GEOMETRY_NORMALS |
                                           GEOMETRY_LIGHT | (2u << 16));
  if (geometry == nullptr) {
    bamateri_Destroy(crate);
    return failed(clump);
  }
  for (int32_t r = 0; r <= rows; ++r) {
    for (int32_t c = 0; c <= columns; ++c) {
      const int32_t v = r * (columns + 1) + c;
      // Column 0 is at -BAND_WALL_HALF_WIDTH and the last column at +BAND_WALL_HALF_WIDTH; row 0
      // is at BAND_WALL_TOP and the last row at BAND_WALL_BOTTOM.
      const float x = -BAND_WALL_HALF_WIDTH + 2.0f * BAND_WALL_HALF_WIDTH * static_cast<float>(c) / columns;
      const float y = BAND_WALL_TOP - (BAND_WALL_TOP - BAND_WALL_BOTTOM) * static_cast<float>(r) / rows;
      geometry->morphTarget[0].verts[v] = {x, y, 0.0f};
      geometry->morphTarget[0].normals[v] = {0.0f, 0.0f, -1.0f};
      geometry->preLitLum[v] = {255, 255, 255, 255};
      geometry->texCoords[0][v] = {static_cast<float>(c) / columns, static_cast<float>(r) / rows};
      // The second texture coordinate set is zero at every vertex.
      geometry->texCoords[1][v] = {0.0f, 0.0f};
    }
  }
  Triangle* triangle = geometry->triangles;
  bool materials = true;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const auto v = static_cast<uint16_t>(r * (columns + 1) + c);
      const auto below = static_cast<uint16_t>(v + columns + 1);
      // With columns = 2, the cell at r 1, c 0 has v = 3 and below = 6, giving triangles (3, 4, 6)
      // and (4, 7, 6).
      bageomet_SetTriangleVertexIndices(geometry, triangle, v, static_cast<uint16_t>(v + 1), below);
      materials = materials && bageomet_SetTriangleMaterial(geometry, triangle++, crate) != nullptr;
      bageomet_SetTriangleVertexIndices(geometry, triangle, static_cast<uint16_t>(v + 1),
                                        static_cast<uint16_t>(below + 1), below);
      materials = materials && bageomet_SetTriangleMaterial(geometry, triangle++, crate) != nullptr;
    }
  }
  bamateri_Destroy(crate);  // the geometry holds it
  // The comma expression destroys the geometry and yields null when any material assignment
  // failed; otherwise finish computes the sphere and unlocks.
  geometry = materials ? finish(geometry) : (bageomet_Destroy(geometry), nullptr);
  if (geometry == nullptr) return failed(clump);
  const bool made = addAtomic(clump, baclump_GetFrame(clump), geometry) != nullptr;
  bageomet_Destroy(geometry);
  return made ? clump : failed(clump);
}

// Each entry pairs a file name with its builder; ModelwriterWriteAll writes these after the main
// table.
const ModelwriterModel modelwriterGameModels[2] = {{"x502.dff", ModelwriterChain502},
                                                   {"band.dff", ModelwriterBandWall}};

// The main models, written in this order; the first failure stops the run.
const ModelwriterModel modelwriterModels[10] = {{"cube.dff", ModelwriterCube},
                                                {"twins.dff", ModelwriterTwins},
                                                {"fin.dff", ModelwriterFin},
                                                {"swell.dff", ModelwriterSwell},
                                                {"grid.dff", ModelwriterGrid},
                                                {"x.dff", ModelwriterChain},
                                                {"x-no500.dff", ModelwriterChainWithout500},
                                                {"patches.dff", ModelwriterPatches},
                                                {"skinbox.dff", ModelwriterSkinnedBox},
                                                {"skinpatches.dff", ModelwriterSkinnedPatches}};

// The stream is closed in every case so its memory record can be freed. The bytes are copied out
// only when `write` succeeded, so an empty vector signals failure.
std::vector<uint8_t> ModelwriterStreamBytes(const std::function<bool(Stream*)>& write) {
  Stream* out = bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr);
  if (out == nullptr) return {};
  const bool ok = write(out);
  MemoryRecord record = {};
  bastream_Close(out, &record);
  std::vector<uint8_t> bytes;
  if (ok) bytes.assign(record.start, record.start + record.length);
  bamemory_Free(record.start);
  return bytes;
}

std::vector<uint8_t> ModelwriterClumpBytes(const Clump* clump) {
  return ModelwriterStreamBytes([clump](Stream* out) { return baclump_StreamWrite(clump, out) != nullptr; });
}

// The clump is destroyed as soon as it has been serialised. Empty bytes are reported as a write
// failure before any file is opened.
bool ModelwriterWriteModel(const std::string& folder, const ModelwriterModel& model, std::string& error) {
  Clump* clump = model.build();
  if (clump == nullptr) {
    error = std::string("cannot build ") + model.file;
    return false;
  }
  const std::vector<uint8_t> bytes = ModelwriterClumpBytes(clump);
  baclump_Destroy(clump);
  if (bytes.empty()) {
    error = std::string("cannot write ") + model.file;
    return false;
  }
  return writeBytes(folder + "/" + model.file, bytes, error);
}

// Stops at the first model that fails, leaving its reason in error. Both images are made and
// written before either result is checked, and both are destroyed either way; crate is written as
// BMP and reed as PNG.
bool ModelwriterWriteAll(const std::string& folder, std::string& error) {
  for (const ModelwriterModel& model : modelwriterModels) {
    if (!ModelwriterWriteModel(folder, model, error)) return false;
  }
  for (const ModelwriterModel& model : modelwriterGameModels) {
    if (!ModelwriterWriteModel(folder, model, error)) return false;
  }
  Image* crate = ModelwriterCrateImage();
  Image* reed = ModelwriterReedImage();
  const bool crateWritten = crate != nullptr && rtbmp_ImageWrite(crate, (folder + "/crate.bmp").c_str()) != nullptr;
  const bool reedWritten = reed != nullptr && rtpng_ImageWrite(reed, (folder + "/reed.png").c_str()) != nullptr;
  if (crate != nullptr) baimage_Destroy(crate);
  if (reed != nullptr) baimage_Destroy(reed);
  if (!crateWritten || !reedWritten) error = "cannot write the textures into " + folder;
  return crateWritten && reedWritten;
}

// True only when the top-level chunks, and every container's children, fill their bytes exactly.
bool ModelwriterDump(const uint8_t* bytes, size_t size, std::vector<std::string>& lines) {
  return dumpChunks(bytes, size, 0, false, lines);
}

// Hands ModelwriterAttachWithEffects to ToolEngine as its attach step, so both the plain models
// and the material-effect models can be built.
ModelwriterEngine::ModelwriterEngine() : ToolEngine(ModelwriterAttachWithEffects) {}
