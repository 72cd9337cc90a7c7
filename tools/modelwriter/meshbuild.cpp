// Closed solids in memory, made into one lit geometry (meshbuild.h).
#include "tools/modelwriter/meshbuild.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "facet/plugin/rpcollis.h"
#include "facet/world/baclump.h"
#include "facet/world/bamateri.h"
#include "toolbox/tbdetmath.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/modelwriter.h"

namespace modelwriter {

namespace {

// Plain per-component arithmetic on V3d. Cross follows the right-hand rule: Cross({1,0,0},{0,1,0})
// gives {0,0,1}, which is what Triangle relies on to tell a face's winding.
V3d Minus(V3d a, V3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3d Cross(V3d a, V3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V3d a, V3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Scales to length one. A zero vector has no direction, so it comes back as (0, 1, 0) instead of
// dividing by zero, and a degenerate section normal in Loft still ends up as a unit vector.
V3d Unit(V3d v) {
  const float length = std::sqrt(Dot(v, v));
  return length > 0.0f ? V3d{v.x / length, v.y / length, v.z / length} : V3d{0, 1, 0};
}

// A point of a ring's plane (across, up) and its place along the axis, in model space.
V3d OnAxis(LatheAxis axis, float across, float up, float along) {
  // Maps a section's (across, up) and its place along the axis onto model axes. Along Y, `along`
  // becomes y and `up` becomes z; along X, `along` becomes x and `across` becomes z; otherwise
  // `along` is z. Vertex positions, vertex normals and end normals all go through it, so they stay
  // consistent.
  switch (axis) {
    case LATHE_ALONG_Y: return {across, along, up};
    case LATHE_ALONG_X: return {along, up, across};
    default: return {across, up, along};
  }
}

// Linear mix per channel, rounded to nearest by the added 0.5. f = 0 gives a and f = 1 gives b;
// mixing 0 with 255 at f = 0.5 gives 127.5 + 0.5, which is stored as 128.
RGBA Blend(RGBA a, RGBA b, float f) {
  const auto mix = [f](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * f + 0.5f);
  };
  return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), mix(a.alpha, b.alpha)};
}

}  // namespace

// k counts fractions of a whole turn, so k = 1 of 4 is a quarter turn. k = 0 gives (sin 0, cos 0,
// 0) = (0, 1, 0), which makes ring point 0 the top in Lathe.
V3d RingDirection(int32_t k, int32_t sides) {
  const double turns = static_cast<double>(k) / static_cast<double>(sides);
  return {static_cast<float>(detmath::SinTurns(turns)), static_cast<float>(detmath::CosTurns(turns)), 0.0f};
}

// Materials are only ever appended, so a returned index stays valid for faces. A null texture is
// stored as an empty name, which MeshGeometry treats as untextured. The build-wide textured flag
// is never cleared once set.
int32_t MeshBuild::Material(const char* texture, RGBA colour) {
  materials.push_back({texture != nullptr ? texture : "", colour});
  if (texture != nullptr) textured = true;
  return static_cast<int32_t>(materials.size()) - 1;
}

// The winding comes from the geometry, not from the caller's order. If the face normal points back
// toward `inside` (a negative dot with the vector from inside to the centroid), b and c swap.
// `inside` must lie on the solid's side of the face for the result to face outward.
void MeshBuild::Triangle(uint16_t a, uint16_t b, uint16_t c, int32_t material, V3d inside) {
  const V3d pa = vertices[a].at, pb = vertices[b].at, pc = vertices[c].at;
  const V3d n = Cross(Minus(pb, pa), Minus(pc, pa));
  const V3d middle{(pa.x + pb.x + pc.x) / 3.0f, (pa.y + pb.y + pc.y) / 3.0f, (pa.z + pb.z + pc.z) / 3.0f};
  if (Dot(n, Minus(middle, inside)) < 0.0f) std::swap(b, c);
  faces.push_back({a, b, c, material});
}

// Each of the six sides gets four fresh vertices carrying its own turned normal, then two
// triangles whose winding Triangle fixes against the box centre. The corner order in the table
// therefore does not decide which way a face points.
void MeshBuild::Box(int32_t material, V3d centre, V3d half, UvRect uv, RGBA lit, float degrees) {
  const double turns = static_cast<double>(degrees) / 360.0;
  // Degrees become turns, so 90 degrees is 0.25 turns, giving s = 1 and c = 0.
  const float s = static_cast<float>(detmath::SinTurns(turns)), c = static_cast<float>(detmath::CosTurns(turns));
  // Turned about x through the centre.
  const auto place = [&](V3d p) {
    // Rotates y and z about the x axis, then adds the centre. At 90 degrees a local (0, 1, 0)
    // lands at centre + (0, 0, 1).
    return V3d{centre.x + p.x, centre.y + p.y * c - p.z * s, centre.z + p.y * s + p.z * c};
  };
  const auto turnNormal = [&](V3d n) { return V3d{n.x, n.y * c - n.z * s, n.y * s + n.z * c}; };
  const struct {
    V3d normal, u, v;
  } sides[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& side : sides) {
    const auto first = static_cast<uint16_t>(vertices.size());
    for (const auto& corner : corners) {
      const V3d n = side.normal, u = side.u, v = side.v;
      const float a = corner[0], b = corner[1];
      // A corner is the side's normal plus a and b along its two in-face axes, scaled per axis by
      // the half sizes. For the +x side, corner (1, -1) gives (half.x, -half.y, -half.z).
      const V3d local{(n.x + a * u.x + b * v.x) * half.x, (n.y + a * u.y + b * v.y) * half.y,
                      (n.z + a * u.z + b * v.z) * half.z};
      // a moves u from u0 to u1, while b moves v the opposite way. Corner (-1, -1) therefore gets
      // (u0, v1) and corner (1, 1) gets (u1, v0).
      vertices.push_back({place(local), turnNormal(n),
                          {uv.u0 + (uv.u1 - uv.u0) * 0.5f * (a + 1.0f), uv.v0 + (uv.v1 - uv.v0) * 0.5f * (1.0f - b)},
                          lit});
    }
    Triangle(first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2), material, centre);
    Triangle(first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3), material, centre);
  }
}

void MeshBuild::Lathe(int32_t material, const std::vector<LatheRing>& rings, int32_t sides, V3d offset,
                      LatheAxis axis, UvRect uv, RGBA top, RGBA bottom) {
  // Fewer than three sides cannot close a ring, so nothing is added.
  if (sides < 3) return;
  std::vector<Section> sections;
  for (const LatheRing& ring : rings) {
    Section section{ring.along, {}};
    for (int32_t k = 0; k < sides; ++k) {
      const V3d d = RingDirection(k, sides);
      // Each ring is an ellipse sampled at `sides` directions, with x scaled by halfWidth and y by
      // halfHeight, so point 0 sits at the top.
      section.points.emplace_back(d.x * ring.halfWidth, d.y * ring.halfHeight);
    }
    sections.push_back(std::move(section));
  }
  Loft(material, sections, offset, axis, uv, top, bottom);
}

void MeshBuild::Loft(int32_t material, const std::vector<Section>& sections, V3d offset, LatheAxis axis, UvRect uv,
                     RGBA top, RGBA bottom) {
  // Fewer than two sections, fewer than three points, or any section of a different size adds
  // nothing at all. The vertex layout below can then assume a full grid of sections times points.
  if (sections.size() < 2 || sections.front().points.size() < 3) return;
  const size_t sides = sections.front().points.size();
  for (const Section& section : sections)
    if (section.points.size() != sides) return;
  const auto at = [&](float across, float up, float along) {
    const V3d p = OnAxis(axis, across, up, along);
    return V3d{p.x + offset.x, p.y + offset.y, p.z + offset.z};
  };
  const float first = sections.front().along, last = sections.back().along;
  // Guards the u division when every section shares one place; u then uses the offset from the
  // first place over 1.
  const float span = last != first ? last - first : 1.0f;
  const auto uAt = [&](float along) { return uv.u0 + (uv.u1 - uv.u0) * (along - first) / span; };
  // The first index of this body's vertices, since earlier boxes or bodies may already be in the
  // list. Ring vertices are laid out section by section, `sides` per section, and the end centres
  // follow them.
  const auto base = static_cast<uint16_t>(vertices.size());
  for (const Section& section : sections) {
    float cx = 0.0f, cy = 0.0f;
    // The section's centroid, used to tell outward from inward for each edge.
    for (const auto& [x, y] : section.points) cx += x, cy += y;
    cx /= static_cast<float>(sides);
    cy /= static_cast<float>(sides);
    for (size_t k = 0; k < sides; ++k) {
      const auto [x, y] = section.points[k];
      // The normal in the section's plane: the mean of the two edges' outward normals.
      float nx = 0.0f, ny = 0.0f;
      // For the edges to the previous and next point, (oy - y, x - ox) is perpendicular to the
      // edge. It is flipped when it points back toward the centroid from the edge's midpoint, then
      // normalised, and the two are summed. Unit normalises the sum after OnAxis. A zero-length
      // edge adds nothing.
      for (const size_t other : {(k + sides - 1) % sides, (k + 1) % sides}) {
        const auto [ox, oy] = section.points[other];
        float ex = oy - y, ey = x - ox;  // across the edge
        const float mx = 0.5f * (x + ox) - cx, my = 0.5f * (y + oy) - cy;
        if (ex * mx + ey * my < 0.0f) ex = -ex, ey = -ey;
        const float length = std::sqrt(ex * ex + ey * ey);
        if (length > 0.0f) nx += ex / length, ny += ey / length;
      }
      // round runs from 0 to 2 around the section and down folds it back. With 8 sides, k = 0, 2,
      // 4 and 6 give 0, 0.5, 1 and 0.5, so v and the colour go from top to bottom and back,
      // mirrored on each side.
      const float round = 2.0f * static_cast<float>(k) / static_cast<float>(sides);
      const float down = round <= 1.0f ? round : 2.0f - round;
      vertices.push_back({at(x, y, section.along), Unit(OnAxis(axis, nx, ny, 0.0f)),
                          {uAt(section.along), uv.v0 + (uv.v1 - uv.v0) * down}, Blend(top, bottom, down)});
    }
  }
  // k % sides wraps the last point's neighbour back to point 0, which closes each band.
  const auto ringVertex = [&](size_t r, size_t k) { return static_cast<uint16_t>(base + r * sides + (k % sides)); };
  const auto middle = [&](const Section& section) {
    float cx = 0.0f, cy = 0.0f;
    for (const auto& [x, y] : section.points) cx += x, cy += y;
    return at(cx / static_cast<float>(sides), cy / static_cast<float>(sides), section.along);
  };
  // Each band between neighbouring sections becomes 2 * sides triangles, judged against the
  // midpoint of the two sections' centres.
  for (size_t r = 0; r + 1 < sections.size(); ++r) {
    const V3d a = middle(sections[r]), b = middle(sections[r + 1]);
    const V3d inside{0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)};
    for (size_t k = 0; k < sides; ++k) {
      Triangle(ringVertex(r, k), ringVertex(r, k + 1), ringVertex(r + 1, k + 1), material, inside);
      Triangle(ringVertex(r, k), ringVertex(r + 1, k + 1), ringVertex(r + 1, k), material, inside);
    }
  }
  // The ends, each a fan about its middle, wound away from the next section inward.
  const float direction = last >= first ? 1.0f : -1.0f;
  // Each end adds one centre vertex after all the rings and a fan of `sides` triangles. Its inside
  // point lies halfway toward the next section, so the fan faces away from the body.
  for (const bool front : {true, false}) {
    const size_t r = front ? 0 : sections.size() - 1;
    const size_t next = front ? 1 : sections.size() - 2;
    const auto centre = static_cast<uint16_t>(vertices.size());
    // The end normal points along the axis: backward at the first section and forward at the last.
    // `direction` flips both when the sections run toward decreasing places.
    const V3d normal = OnAxis(axis, 0, 0, front ? -direction : direction);
    vertices.push_back({middle(sections[r]), normal, {uAt(sections[r].along), 0.5f * (uv.v0 + uv.v1)},
                        Blend(top, bottom, 0.5f)});
    const V3d a = middle(sections[r]), b = middle(sections[next]);
    const V3d inside{0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)};
    for (size_t k = 0; k < sides; ++k) Triangle(centre, ringVertex(r, k), ringVertex(r, k + 1), material, inside);
  }
}

// Picks the faces of one material, or all faces when `only` is negative, compacts their vertices,
// fills a new geometry, and gives each face a material made on first use. When `only` names an
// existing material, that material's texture name decides texturing; otherwise the build-wide flag
// does.
Geometry* MeshGeometry(const MeshBuild& build, int32_t only, bool collision) {
  uint32_t format = GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_LIGHT | GEOMETRY_PRELIT |
                    GEOMETRY_MODULATEMATERIALCOLOR;
  const bool textured = only >= 0 && static_cast<size_t>(only) < build.materials.size()
                            ? !build.materials[static_cast<size_t>(only)].texture.empty()
                            : build.textured;
  if (textured) format |= GEOMETRY_TEXTURED;
  // The faces taken, and their vertices renumbered in the order first met.
  std::vector<MeshBuild::Face> faces;
  // Example: faces (7, 8, 9) then (9, 8, 10) keep [7, 8, 9, 10] and become (0, 1, 2) and (2, 1,
  // 3). The geometry holds only the vertices its faces use.
  std::vector<int32_t> renumber(build.vertices.size(), -1);
  std::vector<uint16_t> kept;
  for (const MeshBuild::Face& f : build.faces) {
    if (only >= 0 && f.material != only) continue;
    MeshBuild::Face g = f;
    for (uint16_t* v : {&g.a, &g.b, &g.c}) {
      if (renumber[*v] < 0) {
        renumber[*v] = static_cast<int32_t>(kept.size());
        kept.push_back(*v);
      }
      *v = static_cast<uint16_t>(renumber[*v]);
    }
    faces.push_back(g);
  }
  // An empty selection, more vertices than 16-bit indices reach, or a build with no materials
  // yields no geometry.
  if (faces.empty() || kept.size() > 65535 || build.materials.empty()) return nullptr;
  Geometry* geometry = bageomet_Create(static_cast<int32_t>(kept.size()), static_cast<int32_t>(faces.size()), format);
  if (geometry == nullptr) return nullptr;
  for (size_t i = 0; i < kept.size(); ++i) {
    const MeshBuild::Vertex& v = build.vertices[kept[i]];
    geometry->morphTarget[0].verts[i] = v.at;
    geometry->morphTarget[0].normals[i] = v.normal;
    geometry->preLitLum[i] = v.lit;
    if (textured) geometry->texCoords[0][i] = v.uv;
  }
  // One engine material per build material, indexed like build.materials and created lazily, so
  // every face of a surface shares one material object.
  std::vector<::Material*> materials(build.materials.size(), nullptr);
  bool made = true;
  for (size_t i = 0; made && i < faces.size(); ++i) {
    const MeshBuild::Face& f = faces[i];
    ::Material*& material = materials[static_cast<size_t>(f.material)];
    if (material == nullptr) {
      const MeshBuild::Surface& surface = build.materials[static_cast<size_t>(f.material)];
      // An empty texture name goes in as null, which modelwriter::texturedMaterial turns into an
      // untextured material.
      material = texturedMaterial(surface.texture.empty() ? nullptr : surface.texture.c_str());
      if (material == nullptr) {
        made = false;
        break;
      }
      material->color = surface.colour;
    }
    ::Triangle* t = &geometry->triangles[i];
    bageomet_SetTriangleVertexIndices(geometry, t, f.a, f.b, f.c);
    made = bageomet_SetTriangleMaterial(geometry, t, material) != nullptr;
  }
  for (::Material* material : materials)
    if (material != nullptr) bamateri_Destroy(material);  // the geometry holds them
  // The collision data is built from the finished positions and triangles, so it runs only after
  // every face has its indices and material.
  if (made && collision) {
    CollisionData* data = rpcollis_BuildData(geometry->numVertices, geometry->morphTarget[0].verts,
                                             geometry->numTriangles, geometry->triangles);
    made = data != nullptr;
    if (made) rpcollis_GeometrySetData(geometry, data);
  }
  if (!made) {
    bageomet_Destroy(geometry);
    return nullptr;
  }
  // unlocked computes the first morph target's sphere and unlocks; if unlocking fails it destroys
  // the geometry itself.
  return unlocked(geometry);
}

// Materials that no face uses are skipped, so every atomic has faces. On failure, atomics already
// added stay in the clump, and MeshClump then destroys the whole clump.
bool AddMeshAtomics(Clump* clump, Frame* frame, const MeshBuild& build, bool collision) {
  for (size_t m = 0; m < build.materials.size(); ++m) {
    bool used = false;
    for (const MeshBuild::Face& f : build.faces) used = used || f.material == static_cast<int32_t>(m);
    if (!used) continue;
    Geometry* geometry = MeshGeometry(build, static_cast<int32_t>(m), collision);
    if (geometry == nullptr) return false;
    const bool added = addAtomic(clump, frame, geometry) != nullptr;
    bageomet_Destroy(geometry);  // the atomic holds it
    if (!added) return false;
  }
  return true;
}

Clump* MeshClump(const MeshBuild& build, bool collision) {
  Clump* clump = clumpWithRoot({0, 1, 0}, 0.0f);
  if (clump == nullptr) return nullptr;
  return AddMeshAtomics(clump, baclump_GetFrame(clump), build, collision) ? clump : failed(clump);
}

// The clump is consumed: it is destroyed after serialisation whether or not the file gets written.
// Empty bytes mean serialisation failed, and then no file is opened. fclose is checked because
// buffered write errors may only show up there.
bool WriteClumpFile(Clump* clump, const std::string& path, std::string& error) {
  if (clump == nullptr) return error = "cannot make " + path, false;
  const std::vector<uint8_t> bytes = ModelwriterClumpBytes(clump);
  baclump_Destroy(clump);
  FILE* out = bytes.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (!written) error = "cannot write " + path;
  return written;
}

}  // namespace modelwriter
