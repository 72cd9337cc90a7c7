// Refinement of an atomic's patch geometry: every patch of every point-list mesh into vertices
// and strip indices at one level, with the output meshes the pipelines draw.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/plugin/rppatch.h"
#include "facet/plugin/rppatch/patchd3d8.h"
#include "facet/plugin/rppatch/rtbezpat.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamesh.h"

namespace {

// Each patch takes 16 consecutive indices of a mesh. A quad patch uses all 16; a triangle patch
// reads its points from the first 10 and its kind tag at index 5. Indices past the last full group
// of 16 are never read.
constexpr int32_t kGroup = 16;  // indices of one patch in a point-list mesh
// With splitting on, a mesh's output moves to a new record before a patch would push the current
// record past this many strip indices.
constexpr int32_t kMaxStripIndices = 65535;

// How each group of a mesh is told apart: a textured geometry by the tag in set 0 at the sixth
// index, an untextured one by its patch mesh, whose quad patches come first in each material.
struct KindTest {
  const Geometry* geometry;
  const PatchMesh* mesh;
  // A textured geometry counts a group as a triangle when set 0's u at its control point
  // indices[5] is nonzero. Otherwise a group numbered at or past the material's quad count is a
  // triangle. Without a patch mesh, every group is a quad.
  bool triangle(int32_t meshIndex, int32_t group, const uint16_t* indices) const {
    if (geometry->numTexCoordSets > 0) return geometry->texCoords[0][indices[5]].u != 0.0f;
    if (mesh == nullptr) return false;
    return static_cast<uint32_t>(group) >= patchmesh_NumQuadPatchesOfMaterial(mesh, static_cast<uint32_t>(meshIndex));
  }
};

KindTest kindTest(const Geometry* geometry) { return {geometry, patchgeometry_GetPatchMesh(geometry)}; }

// Checks each index against the geometry's vertex count before any point array is read through it.
// Only the first bad index is reported.
bool indicesFit(const uint16_t* indices, int32_t count, const Geometry* geometry) {
  for (int32_t k = 0; k < count; ++k) {
    if (indices[k] >= geometry->numVertices) {
      baerr_RecordMessage(PLUGIN_ID_PATCH, BAERR_INVALIDPARAM, "A patch names a control point past its geometry's.");
      return false;
    }
  }
  return true;
}

// The net of one patch from a per-point source.
template <typename Get>
BezierNet netOf(const uint16_t* indices, bool triangle, Get get) {
  BezierNet net{};
  if (triangle) {
    for (int32_t k = 0; k < 10; ++k) net.at[bezpatTriNetPlace[k]] = get(indices[k]);
  } else {
    for (int32_t k = 0; k < kGroup; ++k) net.at[k] = get(indices[k]);
  }
  return net;
}

BezierNet vectorNet(const V3d* points, const uint16_t* indices, bool triangle) {
  // w stays 0, since positions and normals ignore it.
  return netOf(indices, triangle, [points](uint16_t i) { return BezierPoint{points[i].x, points[i].y, points[i].z, 0}; });
}

// Prelit colours as B, G, R, A floats: refined, they come out in the device's byte order.
BezierNet colourNet(const RGBA* colours, const uint16_t* indices, bool triangle) {
  return netOf(indices, triangle, [colours](uint16_t i) {
    const RGBA& c = colours[i];
    return BezierPoint{float(c.blue), float(c.green), float(c.red), float(c.alpha)};
  });
}

// Offsets of the fields in a vertex of the patch flags.
struct Fields {
  int32_t normal = -1, colour = -1, texCoords = -1;
  int32_t sets = 0;  // texture sets written
};

// Position takes bytes 0 to 11. Space for normals or colours is reserved whenever the flags ask
// for it, even when the geometry lacks the data; the field is then left unwritten (offset -1).
// This keeps offsets in step with patch::vertexLayout. Example: normals, prelights and one set
// give normal 12, colour 24, texCoords 28, in a 36-byte stride.
Fields fieldsOf(uint32_t flags, const Geometry* geometry) {
  Fields f;
  int32_t at = 12;
  if (flags & PATCHMESH_NORMALS) {
    if (geometry->flags & GEOMETRY_NORMALS && geometry->morphTarget[0].normals != nullptr) f.normal = at;
    at += 12;
  }
  if (flags & PATCHMESH_PRELIGHTS) {
    if (geometry->preLitLum != nullptr) f.colour = at;
    at += 4;
  }
  f.texCoords = at;
  const int32_t flagSets = static_cast<int32_t>(patchmesh_FlagsTexCoordSets(flags));
  // Only the sets both the flags and the geometry have are written. Flag sets beyond the
  // geometry's keep their bytes untouched.
  f.sets = geometry->numTexCoordSets < flagSets ? geometry->numTexCoordSets : flagSets;
  return f;
}

// Positions and normals of one patch (and with `all` its colours and texture coordinates).
bool writePatch(uint8_t* vertices, int32_t stride, const Fields& f, const Geometry* geometry, const uint16_t* indices,
                bool triangle, int32_t r, bool all) {
  const MorphTarget& target = geometry->morphTarget[0];
  auto vectors = triangle ? patchexpander_TriPatchVectors : patchexpander_QuadPatchVectors;
  BezierNet net = vectorNet(target.verts, indices, triangle);
  // Positions go first and their failure (a level below 1) stops the patch. The later calls use
  // the same r, so their results are not checked.
  if (!vectors(vertices, stride, &net, r)) return false;
  if (f.normal >= 0) {
    net = vectorNet(target.normals, indices, triangle);
    vectors(vertices + f.normal, stride, &net, r);
  }
  // Reinstance passes false: colours and texture coordinates stay as the last full refine wrote
  // them.
  if (!all) return true;
  if (f.colour >= 0) {
    net = colourNet(geometry->preLitLum, indices, triangle);
    (triangle ? patchexpander_TriPatchColours : patchexpander_QuadPatchColours)(vertices + f.colour, stride, &net, r);
  }
  for (int32_t s = 0; s < f.sets; ++s) {
    const TexCoords* set = geometry->texCoords[s];
    // Texture sets sit back to back, 8 bytes (two floats) each, after the colour.
    uint8_t* out = vertices + f.texCoords + 8 * s;
    if (triangle) {
      // Points 0, 9 and 3 sit at net places 0, 12 and 3, the three corners G[0][0], G[0][3] and
      // G[3][0].
      const TexCoords corners[3] = {set[indices[0]], set[indices[9]], set[indices[3]]};
      patchexpander_TriPatchTexCoords(out, stride, corners, r);
    } else {
      const TexCoords corners[4] = {set[indices[0]], set[indices[3]], set[indices[12]], set[indices[15]]};
      patchexpander_QuadPatchTexCoords(out, stride, corners, r);
    }
  }
  return true;
}

// A record begins at the current index pointer and at the running vertex total, with no indices or
// vertices counted yet.
void openRecord(PatchOutMesh* record, uint16_t* indices, int32_t firstVertex, const Mesh* mesh) {
  *record = {indices, 0, firstVertex, 0, mesh->material, mesh};
}

// Records, indices and vertices are written in one forward walk, mesh by mesh, then patch by
// patch. On failure FALSE returns with partial output and with block->numOutMeshes unchanged.
int32_t refine(PatchRefineBlock* block, const Geometry* geometry, int32_t r, bool split) {
  if (r < 1) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, BAERR_INVALIDPARAM, "Patch refinement level below 1.");
    return FALSE;
  }
  const MeshHeader* header = geometry->mesh;
  const Fields fields = fieldsOf(block->flags, geometry);
  const KindTest kinds = kindTest(geometry);
  // Example r = 2: a quad gives 9 vertices and 12 indices; a triangle gives 6 vertices and 8
  // indices.
  const int32_t quadVertices = bezpatQuadVertices(r), triVertices = bezpatTriVertices(r);
  const int32_t quadIndices = bezpatQuadIndices(r), triIndices = bezpatTriIndices(r);
  int32_t count = header->numMeshes;
  int32_t total = 0;
  uint8_t* vertex = block->vertices;
  uint16_t* index = block->indices;
  PatchOutMesh* record = block->outMeshes;
  const Mesh* meshes = bamesh_Meshes(header);
  for (int32_t m = 0; m < header->numMeshes; ++m) {
    const Mesh* mesh = &meshes[m];
    // The record is opened before the empty check. An empty mesh skips `++record`, so the next
    // mesh reopens and overwrites the same record, and `count` drops by one.
    openRecord(record, index, total, mesh);
    int32_t v = 0;
    bool first = true;
    if (mesh->numIndices == 0) {
      --count;
      continue;
    }
    const int32_t groups = static_cast<int32_t>(mesh->numIndices) / kGroup;
    for (int32_t g = 0; g < groups; ++g) {
      const uint16_t* cp = mesh->indices + kGroup * g;
      if (!indicesFit(cp, kGroup, geometry)) return FALSE;
      const bool triangle = kinds.triangle(m, g, cp);
      const int32_t patchIndices = triangle ? triIndices : quadIndices;
      const int32_t patchVertices = triangle ? triVertices : quadVertices;
      // A new record is only opened while `count` is below the caller's numOutMeshes. Once the
      // records run out, the current one keeps growing past the limit. `v` restarts at 0 because
      // index values are relative to the record's firstVertex.
      if (split && record->numIndices + patchIndices > kMaxStripIndices && count < block->numOutMeshes) {
        ++record;
        openRecord(record, index, total, mesh);
        v = 0;
        first = true;
        ++count;
      }
      // The strip is joined to the previous patch's by repeating its last index and adding this
      // patch's first vertex, forming degenerate triangles. Example: the last index is 8 and v is
      // 9, so 8, 9 is appended. The first patch of a record has no predecessor, so index[-1] is
      // never read there.
      if (!first) {
        index[0] = index[-1];
        index[1] = static_cast<uint16_t>(v);
        index += 2;
        record->numIndices += 2;
      }
      if (!writePatch(vertex, block->stride, fields, geometry, cp, triangle, r, true)) return FALSE;
      (triangle ? patchexpander_TriPatchIndices : patchexpander_QuadPatchIndices)(index, v, r);
      index += patchIndices;
      v += patchVertices;
      total += patchVertices;
      // The vertex pointer advances in bytes, one stride per vertex.
      vertex += static_cast<ptrdiff_t>(patchVertices) * block->stride;
      record->numVertices += patchVertices;
      record->numIndices += patchIndices;
      first = false;
    }
    ++record;
  }
  // This is the number of records actually filled: nonempty meshes plus splits.
  block->numOutMeshes = count;
  return TRUE;
}

}  // namespace

int32_t noded3d8patchatomicinstance_Refine(PatchRefineBlock* block, const Geometry* geometry, int32_t level) {
  return refine(block, geometry, level, true);
}

// Each nonempty mesh becomes exactly one record, however many indices it has.
int32_t patchexpander_RefineUnsplit(PatchRefineBlock* block, const Geometry* geometry, int32_t level) {
  return refine(block, geometry, level, false);
}

// Rewrites only positions and normals, walking the patches in the same order and with the same
// per-patch vertex counts as refine. Each patch therefore lands on the vertices refine gave it.
// Indices and records are not touched.
int32_t patchexpander_Reinstance(PatchRefineBlock* block, const Geometry* geometry, int32_t level) {
  if (level < 1) {
    baerr_RecordMessage(PLUGIN_ID_PATCH, BAERR_INVALIDPARAM, "Patch refinement level below 1.");
    return FALSE;
  }
  const MeshHeader* header = geometry->mesh;
  Fields fields = fieldsOf(block->flags, geometry);
  const KindTest kinds = kindTest(geometry);
  uint8_t* vertex = block->vertices;
  const Mesh* meshes = bamesh_Meshes(header);
  for (int32_t m = 0; m < header->numMeshes; ++m) {
    const int32_t groups = static_cast<int32_t>(meshes[m].numIndices) / kGroup;
    for (int32_t g = 0; g < groups; ++g) {
      const uint16_t* cp = meshes[m].indices + kGroup * g;
      if (!indicesFit(cp, kGroup, geometry)) return FALSE;
      const bool triangle = kinds.triangle(m, g, cp);
      if (!writePatch(vertex, block->stride, fields, geometry, cp, triangle, level, false)) return FALSE;
      vertex += static_cast<ptrdiff_t>(triangle ? bezpatTriVertices(level) : bezpatQuadVertices(level)) * block->stride;
    }
  }
  return TRUE;
}

// Stride in bytes: 12 for the position, 12 more for normals, 4 for prelit colours, and 8 for each
// texture set. The set count goes into the format from bit 8. Example: normals and two sets give
// 40.
patch::Layout patch::vertexLayout(uint32_t flags) {
  Layout layout = {12, 0x002};
  if (flags & PATCHMESH_NORMALS) {
    layout.stride += 12;
    layout.format |= 0x010;
  }
  if (flags & PATCHMESH_PRELIGHTS) {
    layout.stride += 4;
    layout.format |= 0x040;
  }
  const uint32_t sets = patchmesh_FlagsTexCoordSets(flags);
  layout.stride += static_cast<int32_t>(8 * sets);
  layout.format |= sets << 8;
  return layout;
}

bool patch::countsAt(const Geometry* geometry, int32_t level, Counts* counts) {
  // Counted from the patches the refinement will walk, so that what it writes always fits.
  const MeshHeader* header = geometry->mesh;
  const KindTest kinds = kindTest(geometry);
  int64_t quads = 0, triangles = 0;
  const Mesh* meshes = bamesh_Meshes(header);
  for (int32_t m = 0; m < header->numMeshes; ++m) {
    const int32_t groups = static_cast<int32_t>(meshes[m].numIndices) / kGroup;
    for (int32_t g = 0; g < groups; ++g) {
      const uint16_t* cp = meshes[m].indices + kGroup * g;
      if (!indicesFit(cp, kGroup, geometry)) return false;
      (kinds.triangle(m, g, cp) ? triangles : quads) += 1;
    }
  }
  // Computed in 64 bits so that large patch counts times the level's squares cannot overflow.
  const int64_t r = level;
  counts->vertices = quads * (r + 1) * (r + 1) + triangles * (r + 1) * (r + 2) / 2;
  // Each patch's strip, plus 2 join indices for every patch, less 2 for a first patch without one;
  // odd triangle levels add one more index per triangle. Example: r = 1 and three quads gives 12 +
  // 6 - 2 = 16, the same as refine's one record of 12 + 2 × 2.
  counts->indices = quads * (2 * r + 2) * r + triangles * r * (r + 2) - 2 + 2 * (quads + triangles) + (r % 2 ? triangles : 0);
  // One record per mesh, plus one more for each full 65535 indices of the total. Example: 100000
  // indices give 2 records per mesh.
  counts->outMeshes = header->numMeshes * (counts->indices / 0xFFFF + 1);
  return true;
}
