// Closed solids put together in memory and made into one geometry: boxes and lathed bodies
// (rings round an axis, shut at both ends), each face wound to face out, in materials that are
// textured by name or plain colours. The data set's gear, figures and lures are built from them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/bavector.h"
#include "facet/world/bageomet.h"

struct Clump;
struct Frame;

namespace modelwriter {

// A rectangle of texture space.
struct UvRect {
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};

// One ring of a lathed body: where it lies along the body's axis and its half sizes across it.
struct LatheRing {
  float along;
  float halfWidth;
  float halfHeight;
};

// The axis a lathed body runs along: its rings lie across it, `along` measured on it.
enum LatheAxis : int32_t { LATHE_ALONG_Z = 0, LATHE_ALONG_Y = 1, LATHE_ALONG_X = 2 };

struct MeshBuild {
  struct Vertex {
    V3d at;
    V3d normal;
    TexCoords uv;
    RGBA lit;
  };
  struct Face {
    uint16_t a, b, c;
    int32_t material;
  };
  struct Surface {
    std::string texture;  // empty: untextured
    RGBA colour;
  };
  std::vector<Surface> materials;
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  bool textured = false;  // any material has a texture

  // The index of a new material; a texture name makes it textured (white unless a colour is given).
  int32_t Material(const char* texture, RGBA colour = {255, 255, 255, 255});
  // A closed box of these half sizes about `centre`, its axes turned `degrees` about x; each face
  // its own four vertices, the whole texture rectangle `uv` spread over every face.
  void Box(int32_t material, V3d centre, V3d half, UvRect uv, RGBA lit = {255, 255, 255, 255}, float degrees = 0.0f);
  // A closed body of `sides` (4, 8 or 16) vertices a ring through the rings in order, shut by a
  // point at each end; u runs along the rings from uv.u0 to uv.u1, v round from the top (v0 the
  // top, v1 the bottom, each side mirrored). `lit` colours the vertices from the top (`top`) to
  // the bottom (`bottom`).
  void Lathe(int32_t material, const std::vector<LatheRing>& rings, int32_t sides, V3d offset, LatheAxis axis,
             UvRect uv, RGBA top = {255, 255, 255, 255}, RGBA bottom = {255, 255, 255, 255});
  // A closed body through cross sections of the same number of points, each a polygon round the
  // axis at its place along it, shut by a fan about each end's middle. Point 0 of a section is its
  // top, the middle point its bottom: v runs from uv.v0 there to uv.v1 and back, the vertex colour
  // from `top` to `bottom`; u runs along the sections from uv.u0 to uv.u1.
  struct Section {
    float along;
    std::vector<std::pair<float, float>> points;  // (across, up)
  };
  void Loft(int32_t material, const std::vector<Section>& sections, V3d offset, LatheAxis axis, UvRect uv,
            RGBA top = {255, 255, 255, 255}, RGBA bottom = {255, 255, 255, 255});
  // The triangle a, b, c wound so that its front faces away from `inside`.
  void Triangle(uint16_t a, uint16_t b, uint16_t c, int32_t material, V3d inside);
};

// The geometry of the build's faces of material `only` (all of them when negative), lit, prelit,
// with normals (and texture coordinates when a material is textured), its sphere computed and
// unlocked; with `collision`, carrying its collision tree. One reference, null when it has no face
// or the engine refuses a step. One material a geometry keeps the file the same bytes wherever it is
// written: the engine orders a geometry's meshes by the materials' addresses.
Geometry* MeshGeometry(const MeshBuild& build, int32_t only, bool collision = false);
// One atomic a material on the frame, each holding that material's faces; false when a step failed.
bool AddMeshAtomics(Clump* clump, Frame* frame, const MeshBuild& build, bool collision = false);
// A clump on a fresh root holding the build's atomics; null when a step fails.
Clump* MeshClump(const MeshBuild& build, bool collision = false);
// The clump written to the path through baclump_StreamWrite, then destroyed; false, with a reason
// in error, when it is null or cannot be written.
bool WriteClumpFile(Clump* clump, const std::string& path, std::string& error);

// sin and cos of the k-th of `sides` directions round a circle, from the top (0, 1) toward +x.
V3d RingDirection(int32_t k, int32_t sides);

}  // namespace modelwriter
