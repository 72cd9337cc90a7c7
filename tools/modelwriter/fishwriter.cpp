// The fish model: a body shaped by family with its fins, tail and eyes, skinned on the fish's bone
// chain (nodes 502 root, 503 bend, 504 second bend, 505 tail), nose toward +z, textured with the family texture it is given, its
// picture, and the animations that move it ("*.anm" slow swim, "*-01.anm" fast swim, "*-02.anm"
// turning, from the animation writer).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rphanim.h"
#include "facet/plugin/rpskin.h"
#include "facet/tool/rtpng.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/animwriter/animwriter.h"
#include "tools/modelwriter/clumpparts.h"
#include "tools/modelwriter/meshbuild.h"
#include "tools/modelwriter/modelwriter.h"
#include "toolbox/tbdetmath.h"

namespace {

constexpr uint32_t FISH_FORMAT = GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT | GEOMETRY_NORMALS |
                                 GEOMETRY_LIGHT;
constexpr int32_t AROUND = 12;  // vertices round the body, from the top
constexpr int32_t STEPS = 4;    // body sections from one ring to the next, the last on the ring
constexpr int32_t SECTIONS = STEPS * MODELWRITER_FISH_RINGS;
constexpr float NOSE_Z = 0.5f;
constexpr float TAIL_Z = -0.6f;  // the tail fin's tips
constexpr float BLEND = 0.06f;   // half the run over which a joint hands the body to the next bone

// The bone whose part of the body a point at z lies in.
uint32_t FishBoneAt(float z) {
  for (int32_t b = 1; b < MODELWRITER_FISH_NODES; ++b) {
    if (z > modelwriterFishJoints[b]) return static_cast<uint32_t>(b - 1);
  }
  return MODELWRITER_FISH_NODES - 1;
}

// The chain's frames: each node a child of the one before, at its joint along z.
bool FishFrames(Frame* parent, std::vector<Frame*>& bones) {
  int32_t ids[MODELWRITER_FISH_NODES];
  uint32_t flags[MODELWRITER_FISH_NODES] = {};
  flags[MODELWRITER_FISH_NODES - 1] = HANIM_POP;
  Frame* above = parent;
  float aboveZ = 0.0f;
  for (int32_t i = 0; i < MODELWRITER_FISH_NODES; ++i) {
    ids[i] = modelwriterFishNodeIDs[i];
    Frame* frame = baframe_Create();
    if (frame == nullptr) return false;
    const V3d at = {0, 0, modelwriterFishJoints[i] - aboveZ};
    baframe_Translate(frame, &at, COMBINE_REPLACE);
    rphanim_FrameSetID(frame, ids[i]);
    baframe_AddChild(above, frame);
    bones.push_back(frame);
    above = frame;
    aboveZ = modelwriterFishJoints[i];
  }
  AnimHierarchy* hierarchy = rphanim_HierarchyCreate(MODELWRITER_FISH_NODES, flags, ids, 0, STDKEYFRAME_SIZE);
  if (hierarchy == nullptr) return false;
  rphanim_FrameSetHierarchy(bones.front(), hierarchy);  // the frame destroys it
  return true;
}

// The body's section at z: a rounded snout from the nose to the first ring, then eased from ring to
// ring, so that the flank has no creases where the rings are.
ModelwriterFishRing BodyAt(const ModelwriterFishShape& shape, float z) {
  const ModelwriterFishRing* rings = shape.rings;
  if (z >= rings[0].z) {
    const float t = (NOSE_Z - z) / (NOSE_Z - rings[0].z);
    const float f = std::sqrt(std::fmax(0.0f, 1.0f - (1.0f - t) * (1.0f - t)));
    return {z, rings[0].halfWidth * f, rings[0].halfHeight * f};
  }
  int32_t r = 0;
  while (r + 2 < MODELWRITER_FISH_RINGS && z < rings[r + 1].z) ++r;
  const ModelwriterFishRing& a = rings[r];
  const ModelwriterFishRing& b = rings[r + 1];
  const float t = std::fmin(std::fmax((a.z - z) / (a.z - b.z), 0.0f), 1.0f);
  const float e = static_cast<float>((1.0 - detmath::CosTurns(0.5 * t)) * 0.5);
  return {z, a.halfWidth + (b.halfWidth - a.halfWidth) * e, a.halfHeight + (b.halfHeight - a.halfHeight) * e};
}

// The z of body section s (0 next to the nose, SECTIONS - 1 on the last ring).
float SectionZ(const ModelwriterFishShape& shape, int32_t s) {
  const int32_t ring = s / STEPS;
  const float t = static_cast<float>(s % STEPS + 1) / STEPS;
  const float from = ring == 0 ? NOSE_Z : shape.rings[ring - 1].z;
  return from + (shape.rings[ring].z - from) * t;
}

// The fish's mesh while it is put together: each vertex with its normal, texture place, prelight
// and skin, and the faces.
struct FishMesh {
  struct Corners {
    int32_t a, b, c;
  };
  std::vector<V3d> at, normal;
  std::vector<TexCoords> uv;
  std::vector<RGBA> lit;
  std::vector<MatrixWeights> weights;
  std::vector<uint32_t> bones;
  std::vector<Corners> faces;

  // A vertex weighted to the bone its z lies on, handed over linearly to the next bone within
  // BLEND of each joint so that the body bends rather than kinks.
  int32_t Vertex(V3d p, V3d n, TexCoords t, RGBA c) {
    uint32_t index = FishBoneAt(p.z);
    MatrixWeights w{1, 0, 0, 0};
    for (int32_t j = 1; j < MODELWRITER_FISH_NODES; ++j) {
      const float d = p.z - modelwriterFishJoints[j];
      if (std::fabs(d) >= BLEND) continue;
      const float behind = (BLEND - d) / (2.0f * BLEND);
      w = {1.0f - behind, behind, 0, 0};
      index = static_cast<uint32_t>(j - 1) | static_cast<uint32_t>(j) << 8;
    }
    at.push_back(p);
    normal.push_back(n);
    uv.push_back(t);
    lit.push_back(c);
    weights.push_back(w);
    bones.push_back(index);
    return static_cast<int32_t>(at.size()) - 1;
  }
  // A triangle whose front faces `outward`: a right-handed turn about that side.
  void Face(int32_t a, int32_t b, int32_t c, V3d outward) {
    const V3d pa = at[static_cast<size_t>(a)], pb = at[static_cast<size_t>(b)], pc = at[static_cast<size_t>(c)];
    const V3d u{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
    const V3d v{pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
    const V3d n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    if (n.x * outward.x + n.y * outward.y + n.z * outward.z < 0) std::swap(b, c);
    faces.push_back({a, b, c});
  }
  // A flat fin or disc as a fan from its first point, both sides: the side facing `n`, and the
  // other side on vertices of its own with the normal turned over.
  void Flat(const std::vector<V3d>& points, V3d n, const std::vector<TexCoords>& places, const std::vector<RGBA>& colours) {
    for (const float side : {1.0f, -1.0f}) {
      const V3d facing{n.x * side, n.y * side, n.z * side};
      const int32_t first = static_cast<int32_t>(at.size());
      for (size_t i = 0; i < points.size(); ++i) Vertex(points[i], facing, places[i], colours[i]);
      for (int32_t i = 1; i + 1 < static_cast<int32_t>(points.size()); ++i) Face(first, first + i, first + i + 1, facing);
    }
  }
};

V3d Normalized(V3d v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 0 ? V3d{v.x / len, v.y / len, v.z / len} : V3d{0, 1, 0};
}

V3d Cross(V3d u, V3d v) { return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x}; }

float UAt(float z) { return (NOSE_Z - z) / (NOSE_Z - TAIL_Z); }

// Dark back to pale belly by how far down the flank a point lies (0 the back, 1 the belly).
RGBA BodyLight(float belly) {
  const float f = std::fmin(std::fmax(belly, 0.0f), 1.0f);
  const auto shade = [f](float back, float under) { return static_cast<uint8_t>(back + (under - back) * f); };
  return {shade(60, 235), shade(110, 230), shade(60, 200), 255};
}
constexpr RGBA kFinLight = {120, 130, 110, 255};
// The middle of the dark eye of the fish pictures (64 x 32, the eye at pixel 4, 11).
constexpr TexCoords kEyeInTexture = {4.5f / 64.0f, 11.5f / 32.0f};

// The body: the nose, the sections round the body, and the cap behind the last ring where the
// tail fin begins.
void AddBody(FishMesh& mesh, const ModelwriterFishShape& shape, float top) {
  const auto vertex = [&](V3d p, V3d n) {
    const float belly = (1.0f - p.y / top) * 0.5f;
    return mesh.Vertex(p, n, {UAt(p.z), std::fmin(std::fmax(belly, 0.0f), 1.0f)}, BodyLight(belly));
  };
  const int32_t nose = vertex({0, 0, NOSE_Z}, {0, 0, 1});
  int32_t first[SECTIONS];
  for (int32_t s = 0; s < SECTIONS; ++s) {
    const ModelwriterFishRing section = BodyAt(shape, SectionZ(shape, s));
    first[s] = static_cast<int32_t>(mesh.at.size());
    for (int32_t k = 0; k < AROUND; ++k) {
      const V3d d = modelwriter::RingDirection(k, AROUND);
      vertex({section.halfWidth * d.x, section.halfHeight * d.y, section.z},
             Normalized({d.x / section.halfWidth, d.y / section.halfHeight, 0}));
    }
  }
  const float lastZ = shape.rings[MODELWRITER_FISH_RINGS - 1].z;
  const int32_t end = vertex({0, 0, lastZ - 0.02f}, {0, 0, -1});
  for (int32_t k = 0; k < AROUND; ++k) {
    const int32_t k1 = (k + 1) % AROUND;
    mesh.Face(nose, first[0] + k, first[0] + k1, {0, 0, 1});
    for (int32_t s = 0; s + 1 < SECTIONS; ++s) {
      const int32_t a = first[s] + k, b = first[s] + k1, c = first[s + 1] + k1, d = first[s + 1] + k;
      const V3d pa = mesh.at[static_cast<size_t>(a)];
      const V3d out{pa.x, pa.y, 0};
      mesh.Face(a, b, c, out);
      mesh.Face(a, c, d, out);
    }
    mesh.Face(end, first[SECTIONS - 1] + k, first[SECTIONS - 1] + k1, {0, 0, -1});
  }
}

// A fin on the back (up 1) or the belly (up -1): its base along the body's top or bottom line from
// `from` to `to`, its peak a quarter of the way back and `height` out, its trailing edge lower.
void AddFin(FishMesh& mesh, const ModelwriterFishShape& shape, const ModelwriterFishFin& fin) {
  if (fin.height <= 0.0f) return;
  const float up = fin.side == FISH_FIN_BACK ? 1.0f : -1.0f;
  const float run = fin.from - fin.to;
  const auto line = [&](float z, float out) { return V3d{0, up * (BodyAt(shape, z).halfHeight * 0.9f + out), z}; };
  const std::vector<V3d> points = {line(fin.from, 0), line(fin.from - 0.3f * run, fin.height),
                                   line(fin.to + 0.1f * run, fin.height * 0.45f), line(fin.to, 0)};
  const float v = fin.side == FISH_FIN_BACK ? 0.02f : 0.97f;
  std::vector<TexCoords> places;
  for (const V3d& p : points) places.push_back({UAt(p.z), v});
  mesh.Flat(points, {1, 0, 0}, places, std::vector<RGBA>(points.size(), kFinLight));
}

// The tail fin, upright behind the last ring, forked by shape.fork.
void AddTail(FishMesh& mesh, const ModelwriterFishShape& shape) {
  const ModelwriterFishRing& last = shape.rings[MODELWRITER_FISH_RINGS - 1];
  const float root = last.halfHeight * 0.9f;
  const float notch = TAIL_Z + shape.fork * (last.z - TAIL_Z) * 0.8f;
  const std::vector<V3d> points = {{0, 0, last.z + 0.01f}, {0, root, last.z}, {0, shape.tailHalfHeight, TAIL_Z},
                                   {0, 0, notch}, {0, -shape.tailHalfHeight, TAIL_Z}, {0, -root, last.z}};
  std::vector<TexCoords> places;
  for (const V3d& p : points) places.push_back({std::fmin(UAt(p.z), 0.97f), 0.45f - 0.35f * p.y / shape.tailHalfHeight});
  mesh.Flat(points, {1, 0, 0}, places, std::vector<RGBA>(points.size(), kFinLight));
}

// The pectoral fins behind the gills, low on each flank, swept back and out.
void AddPectorals(FishMesh& mesh, const ModelwriterFishShape& shape) {
  const float z = shape.rings[0].z - 0.05f;
  const ModelwriterFishRing at = BodyAt(shape, z);
  const float length = 0.4f * (NOSE_Z - shape.rings[1].z);
  for (const float side : {1.0f, -1.0f}) {
    const V3d base{side * at.halfWidth * 0.85f, -at.halfHeight * 0.45f, z};
    const std::vector<V3d> points = {base, {base.x, base.y - 0.01f, z - 0.04f},
                                     {base.x + side * length * 0.5f, base.y - length * 0.35f, z - length},
                                     {base.x + side * length * 0.6f, base.y - length * 0.1f, z - length * 0.7f}};
    const V3d n = Normalized(Cross({points[1].x - base.x, points[1].y - base.y, points[1].z - base.z},
                                   {points[2].x - base.x, points[2].y - base.y, points[2].z - base.z}));
    std::vector<TexCoords> places;
    for (const V3d& p : points) places.push_back({UAt(p.z), 0.85f});
    mesh.Flat(points, n, places, std::vector<RGBA>(points.size(), kFinLight));
  }
}

// The barbels of a catfish: a pair from the corners of the mouth swept back, a pair under the chin.
void AddBarbels(FishMesh& mesh, const ModelwriterFishShape& shape) {
  if (shape.barbel <= 0.0f) return;
  const ModelwriterFishRing head = BodyAt(shape, NOSE_Z - 0.03f);
  const float l = shape.barbel;
  const RGBA dark{40, 40, 35, 255};
  for (const float side : {1.0f, -1.0f}) {
    const V3d corner{side * head.halfWidth * 0.7f, -head.halfHeight * 0.3f, head.z};
    const V3d chin{side * head.halfWidth * 0.3f, -head.halfHeight * 0.8f, head.z};
    const V3d ends[2][2] = {{corner, {corner.x + side * l * 0.6f, corner.y - l * 0.4f, corner.z - l * 0.6f}},
                            {chin, {chin.x + side * l * 0.2f, chin.y - l * 0.45f, chin.z - l * 0.3f}}};
    for (const auto& e : ends) {
      const std::vector<V3d> points = {e[0], {e[0].x, e[0].y, e[0].z - 0.008f}, e[1]};
      const V3d n = Normalized(Cross({0, 0, -1}, {e[1].x - e[0].x, e[1].y - e[0].y, e[1].z - e[0].z}));
      mesh.Flat(points, n, std::vector<TexCoords>(3, kEyeInTexture), std::vector<RGBA>(3, dark));
    }
  }
}

// An eye on each side of the head, domed a little out of it: its middle on the dark eye every fish
// picture has near the nose (ModelwriterFishLookImage), its rim on the flank beside it in a golden
// light, so one textured material serves the whole fish and its variants.
void AddEyes(FishMesh& mesh, const ModelwriterFishShape& shape) {
  constexpr int32_t EDGE = 6;
  const float z = NOSE_Z - 0.35f * (NOSE_Z - shape.rings[0].z);
  const ModelwriterFishRing head = BodyAt(shape, z);
  const float radius = std::fmin(std::fmax(0.3f * std::fmin(head.halfWidth, head.halfHeight), 0.008f), 0.02f);
  const V3d d = modelwriter::RingDirection(1, 5);  // a little above the flank's middle
  for (const float side : {1.0f, -1.0f}) {
    const V3d n = Normalized({side * d.x / head.halfWidth, d.y / head.halfHeight, 0});
    const V3d on{side * head.halfWidth * d.x + n.x * 0.002f, head.halfHeight * d.y + n.y * 0.002f, z};
    const V3d across = Cross(n, {0, 0, 1});
    std::vector<V3d> points = {{on.x + n.x * radius * 0.3f, on.y + n.y * radius * 0.3f, z}};
    std::vector<TexCoords> places = {kEyeInTexture};
    std::vector<RGBA> colours = {{255, 255, 255, 255}};
    for (int32_t k = 0; k <= EDGE; ++k) {
      const V3d r = modelwriter::RingDirection(k % EDGE, EDGE);
      points.push_back({on.x + across.x * r.x * radius, on.y + across.y * r.x * radius, z + r.y * radius});
      places.push_back({kEyeInTexture.u + r.x * 2.5f / 64.0f, kEyeInTexture.v + r.y * 2.5f / 32.0f});
      colours.push_back({255, 200, 70, 255});
    }
    mesh.Flat(points, n, places, colours);
  }
}

// The extremes the model must keep: the game sizes a fish by its model's box and puts its mouth at
// the box's front, so the shaped body fits the box of the plain spindle the shapes were first
// made as (the widest ring across, the tallest ring with the back's ridge up and down, nose to tail).
struct FishBox {
  float halfWidth, top, bottom;
};
FishBox SizingBox(const ModelwriterFishShape& shape) {
  FishBox box{0, 0, 0};
  for (int32_t r = 0; r < MODELWRITER_FISH_RINGS; ++r) {
    const float last = r == MODELWRITER_FISH_RINGS - 1 ? 1.0f : 0.0f;
    const float h = shape.rings[r].halfHeight + last * (shape.tailHalfHeight - shape.rings[r].halfHeight) * 0.5f;
    const float ridge = r > 0 && r < MODELWRITER_FISH_RINGS - 1 ? shape.dorsal : 0.0f;
    box.halfWidth = std::fmax(box.halfWidth, shape.rings[r].halfWidth);
    box.top = std::fmax(box.top, h + ridge);
    box.bottom = std::fmin(box.bottom, -h);
  }
  return box;
}

// Every coordinate on one side of 0 scaled so that its extreme lands exactly on `to`.
void FitSide(std::vector<V3d>& at, std::vector<V3d>& normal, float V3d::*axis, float to) {
  float extreme = 0.0f;
  for (const V3d& p : at) extreme = to > 0 ? std::fmax(extreme, p.*axis) : std::fmin(extreme, p.*axis);
  if (extreme == 0.0f) return;
  const float s = to / extreme;
  for (size_t i = 0; i < at.size(); ++i) {
    if ((at[i].*axis > 0.0f) != (to > 0.0f) || at[i].*axis == 0.0f) continue;
    at[i].*axis = at[i].*axis == extreme ? to : at[i].*axis * s;
    normal[i].*axis /= s;
    normal[i] = Normalized(normal[i]);
  }
}

Geometry* FishGeometry(const ModelwriterFishShape& shape, Material* material, const Frame* owner,
                       const std::vector<Frame*>& bones) {
  FishMesh mesh;
  float top = 0.0f;
  for (int32_t s = 0; s < SECTIONS; ++s) top = std::fmax(top, BodyAt(shape, SectionZ(shape, s)).halfHeight);
  AddBody(mesh, shape, top);
  for (const ModelwriterFishFin& fin : shape.fins) AddFin(mesh, shape, fin);
  AddTail(mesh, shape);
  AddPectorals(mesh, shape);
  AddBarbels(mesh, shape);
  AddEyes(mesh, shape);
  const FishBox box = SizingBox(shape);
  FitSide(mesh.at, mesh.normal, &V3d::x, box.halfWidth);
  FitSide(mesh.at, mesh.normal, &V3d::x, -box.halfWidth);
  FitSide(mesh.at, mesh.normal, &V3d::y, box.top);
  FitSide(mesh.at, mesh.normal, &V3d::y, box.bottom);

  const auto vertices = static_cast<int32_t>(mesh.at.size());
  Geometry* geometry = bageomet_Create(vertices, static_cast<int32_t>(mesh.faces.size()), FISH_FORMAT);
  if (geometry == nullptr) return nullptr;
  for (int32_t i = 0; i < vertices; ++i) {
    const auto v = static_cast<size_t>(i);
    geometry->morphTarget[0].verts[i] = mesh.at[v];
    geometry->morphTarget[0].normals[i] = mesh.normal[v];
    geometry->texCoords[0][i] = mesh.uv[v];
    geometry->preLitLum[i] = mesh.lit[v];
  }
  bool ok = true;
  for (size_t t = 0; t < mesh.faces.size() && ok; ++t) {
    const FishMesh::Corners& f = mesh.faces[t];
    Triangle* tri = &geometry->triangles[t];
    bageomet_SetTriangleVertexIndices(geometry, tri, static_cast<uint16_t>(f.a), static_cast<uint16_t>(f.b),
                                      static_cast<uint16_t>(f.c));
    ok = bageomet_SetTriangleMaterial(geometry, tri, material) != nullptr;
  }
  Skin* fishSkin = ok ? ModelwriterChainSkin(owner, bones, vertices, mesh.weights.data(), mesh.bones.data()) : nullptr;
  return modelwriter::skinnedAndUnlocked(geometry, fishSkin);
}

}  // namespace

const int32_t modelwriterFishNodeIDs[MODELWRITER_FISH_NODES] = {502, 503, 504, 505};

// clang-format off
// Fins: {on, from z, to z, height}.
const ModelwriterFishShape modelwriterFishShapes[MODELWRITER_FISH_SHAPES] = {
  // A bass: deep in the middle, a big head; the spiny and the soft dorsal joined by a notch.
  {"bass", {{0.38f, 0.05f, 0.07f}, {0.2f, 0.1f, 0.16f}, {-0.05f, 0.09f, 0.15f}, {-0.3f, 0.05f, 0.09f}, {-0.45f, 0.02f, 0.05f}}, 0.16f, 0.0f,
   0.2f, {{FISH_FIN_BACK, 0.22f, 0.0f, 0.06f}, {FISH_FIN_BACK, 0.0f, -0.3f, 0.07f}, {FISH_FIN_BELLY, 0.15f, 0.03f, 0.05f}, {FISH_FIN_BELLY, -0.1f, -0.3f, 0.05f}}, 0.0f},
  // A pike: long, low and narrow, a flat snout; the dorsal and the anal fin far back by the tail.
  {"pike", {{0.4f, 0.04f, 0.03f}, {0.2f, 0.07f, 0.08f}, {-0.05f, 0.07f, 0.09f}, {-0.3f, 0.05f, 0.08f}, {-0.45f, 0.025f, 0.05f}}, 0.12f, 0.0f,
   0.45f, {{FISH_FIN_BACK, -0.2f, -0.4f, 0.06f}, {FISH_FIN_BELLY, -0.22f, -0.4f, 0.05f}, {FISH_FIN_BELLY, 0.0f, -0.08f, 0.04f}, {}}, 0.0f},
  // A panfish: short, round and tall, a high fin the length of the back.
  {"panfish", {{0.4f, 0.04f, 0.09f}, {0.22f, 0.07f, 0.22f}, {-0.05f, 0.07f, 0.22f}, {-0.28f, 0.04f, 0.12f}, {-0.45f, 0.02f, 0.05f}}, 0.17f, 0.05f,
   0.15f, {{FISH_FIN_BACK, 0.2f, -0.32f, 0.07f}, {FISH_FIN_BELLY, -0.05f, -0.32f, 0.06f}, {FISH_FIN_BELLY, 0.2f, 0.08f, 0.05f}, {}}, 0.0f},
  // A catfish: a wide flat head tapering to the tail, low; a small high dorsal, a fatty fin, a long
  // anal fin and the barbels.
  {"catfish", {{0.4f, 0.12f, 0.05f}, {0.2f, 0.13f, 0.1f}, {-0.05f, 0.1f, 0.11f}, {-0.3f, 0.06f, 0.09f}, {-0.45f, 0.025f, 0.06f}}, 0.13f, 0.02f,
   0.4f, {{FISH_FIN_BACK, 0.18f, 0.08f, 0.07f}, {FISH_FIN_BACK, -0.25f, -0.33f, 0.025f}, {FISH_FIN_BELLY, -0.05f, -0.38f, 0.05f}, {FISH_FIN_BELLY, 0.12f, 0.02f, 0.04f}}, 0.18f},
  // A trout or salmon: slender and even; one dorsal in the middle and the small fatty fin.
  {"trout", {{0.38f, 0.04f, 0.06f}, {0.2f, 0.08f, 0.12f}, {-0.05f, 0.08f, 0.12f}, {-0.3f, 0.05f, 0.08f}, {-0.45f, 0.02f, 0.05f}}, 0.15f, 0.01f,
   0.1f, {{FISH_FIN_BACK, 0.08f, -0.1f, 0.07f}, {FISH_FIN_BACK, -0.3f, -0.36f, 0.025f}, {FISH_FIN_BELLY, -0.22f, -0.36f, 0.05f}, {FISH_FIN_BELLY, 0.0f, -0.1f, 0.04f}}, 0.0f},
  // A perch or walleye: round through the back, a tall spiny fin and a soft one apart.
  {"perch", {{0.4f, 0.04f, 0.06f}, {0.2f, 0.08f, 0.13f}, {-0.05f, 0.08f, 0.13f}, {-0.3f, 0.05f, 0.08f}, {-0.45f, 0.02f, 0.05f}}, 0.15f, 0.06f,
   0.3f, {{FISH_FIN_BACK, 0.22f, 0.0f, 0.08f}, {FISH_FIN_BACK, -0.06f, -0.28f, 0.06f}, {FISH_FIN_BELLY, -0.12f, -0.3f, 0.05f}, {FISH_FIN_BELLY, 0.16f, 0.04f, 0.05f}}, 0.0f},
  // A striper or white bass: deep and thick, a small head, two dorsals apart, a deep fork.
  {"striper", {{0.4f, 0.05f, 0.06f}, {0.2f, 0.1f, 0.17f}, {-0.05f, 0.1f, 0.16f}, {-0.3f, 0.06f, 0.1f}, {-0.45f, 0.025f, 0.05f}}, 0.17f, 0.04f,
   0.55f, {{FISH_FIN_BACK, 0.2f, 0.02f, 0.07f}, {FISH_FIN_BACK, -0.04f, -0.26f, 0.06f}, {FISH_FIN_BELLY, -0.1f, -0.3f, 0.05f}, {FISH_FIN_BELLY, 0.14f, 0.02f, 0.05f}}, 0.0f},
  // A whitefish: a small pointed head, a humped back, a forked tail.
  {"whitefish", {{0.42f, 0.03f, 0.04f}, {0.2f, 0.08f, 0.14f}, {-0.05f, 0.08f, 0.13f}, {-0.3f, 0.05f, 0.08f}, {-0.45f, 0.02f, 0.05f}}, 0.15f, 0.02f,
   0.5f, {{FISH_FIN_BACK, 0.12f, -0.06f, 0.07f}, {FISH_FIN_BACK, -0.3f, -0.36f, 0.025f}, {FISH_FIN_BELLY, -0.2f, -0.34f, 0.04f}, {FISH_FIN_BELLY, 0.02f, -0.1f, 0.04f}}, 0.0f},
};
// clang-format on
const float modelwriterFishJoints[MODELWRITER_FISH_NODES] = {0.3f, 0.05f, -0.2f, -0.4f};

Clump* ModelwriterFish(const char* textureName) { return ModelwriterFishOfShape(modelwriterFishShapes[0], textureName); }

Clump* ModelwriterFishOfShape(const ModelwriterFishShape& shape, const char* textureName) {
  Clump* clump = modelwriter::clumpWithRoot({0, 1, 0}, 0.0f);
  if (clump == nullptr) return nullptr;
  Frame* root = baclump_GetFrame(clump);
  std::vector<Frame*> bones;
  Material* material = FishFrames(root, bones) ? modelwriter::texturedMaterial(textureName) : nullptr;
  Geometry* geometry = material != nullptr ? FishGeometry(shape, material, root, bones) : nullptr;
  if (material != nullptr) bamateri_Destroy(material);  // the geometry holds it
  if (geometry == nullptr) return modelwriter::failed(clump);
  Atomic* atomic = modelwriter::addAtomic(clump, root, geometry);
  bageomet_Destroy(geometry);
  if (atomic == nullptr) return modelwriter::failed(clump);
  rpskin_AtomicSetType(atomic, SKIN_TYPE_PLAIN);
  return clump;
}

Image* ModelwriterFishImage(RGBA back, RGBA belly) {
  Image* image = baimage_Create(16, 16, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return nullptr;
  }
  for (int32_t y = 0; y < 16; ++y) {
    const float f = static_cast<float>(y) / 15.0f;
    for (int32_t x = 0; x < 16; ++x) {
      uint8_t* p = image->pixels + y * image->stride + 4 * x;
      // Bars across the flank every fourth column.
      const float bar = (x % 4 == 0 && y > 3 && y < 11) ? 0.6f : 1.0f;
      p[0] = static_cast<uint8_t>((back.red + (belly.red - back.red) * f) * bar);
      p[1] = static_cast<uint8_t>((back.green + (belly.green - back.green) * f) * bar);
      p[2] = static_cast<uint8_t>((back.blue + (belly.blue - back.blue) * f) * bar);
      p[3] = 255;
    }
  }
  return image;
}

bool ModelwriterWriteFish(const std::string& folder, const std::string& file, const char* textureName,
                          std::string& error) {
  return ModelwriterWriteFishOfShape(folder, file, modelwriterFishShapes[0], textureName, error);
}

bool ModelwriterWriteFishOfShape(const std::string& folder, const std::string& file, const ModelwriterFishShape& shape,
                                 const char* textureName, std::string& error) {
  Clump* clump = ModelwriterFishOfShape(shape, textureName);
  if (clump == nullptr) {
    error = "cannot make " + file;
    return false;
  }
  const std::vector<uint8_t> bytes = ModelwriterClumpBytes(clump);
  baclump_Destroy(clump);
  const std::string path = folder + "/" + file;
  FILE* out = bytes.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  const bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (out != nullptr && std::fclose(out) != 0) error = "cannot write " + path;
  if (!written) {
    error = "cannot write " + path;
    return false;
  }
  const size_t dot = file.rfind('.');
  return AnimwriterWriteFish(folder, dot == std::string::npos ? file : file.substr(0, dot), error);
}

bool ModelwriterWriteFishPicture(const std::string& path, RGBA back, RGBA belly) {
  Image* image = ModelwriterFishImage(back, belly);
  const bool written = image != nullptr && rtpng_ImageWrite(image, path.c_str()) != nullptr;
  if (image != nullptr) baimage_Destroy(image);
  return written;
}

namespace {

// A small generator for the markings, seeded per species so that every build draws the same.
struct FishMarksRandom {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint32_t>(n)); }
};

RGBA FishMix(RGBA a, RGBA b, int32_t part, int32_t whole) {
  const auto mix = [&](uint8_t x, uint8_t y) { return static_cast<uint8_t>(x + (y - x) * part / whole); };
  return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue), 255};
}

}  // namespace

Image* ModelwriterFishLookImage(const ModelwriterFishLook& look, uint32_t seed) {
  constexpr int32_t W = 64, H = 32;
  Image* image = baimage_Create(W, H, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return nullptr;
  }
  std::vector<RGBA> px(static_cast<size_t>(W) * H);
  // The back's colour down to the belly's, the change mostly below the flank's middle.
  for (int32_t y = 0; y < H; ++y) {
    const int32_t part = y < H / 3 ? y : y < 2 * H / 3 ? H / 3 + (y - H / 3) * 2 : H - 1;
    for (int32_t x = 0; x < W; ++x) px[static_cast<size_t>(y) * W + x] = FishMix(look.back, look.belly, std::min(part, H - 1), H - 1);
  }
  const auto mark = [&](int32_t x, int32_t y, RGBA c) {
    if (x >= 0 && y >= 0 && x < W && y < H) px[static_cast<size_t>(y) * W + x] = c;
  };
  const auto blot = [&](int32_t cx, int32_t cy, int32_t rx, int32_t ry, RGBA c) {
    for (int32_t y = -ry; y <= ry; ++y)
      for (int32_t x = -rx; x <= rx; ++x)
        if (x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry) mark(cx + x, cy + y, c);
  };
  FishMarksRandom random{seed | 1u};
  // A blot of radii rx, ry at a random place: the row draws before the column, the order GCC took
  // them in as the blot's arguments, so that the textures keep their bytes under any compiler.
  const auto spot = [&](int32_t x0, int32_t xRange, int32_t y0, int32_t yRange, int32_t rx, int32_t ry) {
    const int32_t y = y0 + random.Below(yRange);
    blot(x0 + random.Below(xRange), y, rx, ry, look.marks);
  };
  switch (look.pattern) {
    case FISH_MARKS_PLAIN:
      break;
    case FISH_MARKS_BARS:
      for (int32_t x = 10; x < W - 8; x += 7)
        for (int32_t y = 2; y < 2 * H / 3; ++y) mark(x + (y / 8) % 2, y, look.marks), mark(x + 1 + (y / 8) % 2, y, look.marks);
      break;
    case FISH_MARKS_STRIPE:
      for (int32_t x = 8; x < W - 4; ++x) {
        const int32_t y = H / 2 - 3 + (x / 5) % 2;
        for (int32_t k = 0; k < 4; ++k) mark(x, y + k, look.marks);
      }
      break;
    case FISH_MARKS_STRIPES:
      for (int32_t line = 0; line < 5; ++line)
        for (int32_t x = 8; x < W - 4; ++x) mark(x, 5 + line * 4 + (x / 16) % 2, look.marks);
      break;
    case FISH_MARKS_SPOTS:
      for (int32_t k = 0; k < 70; ++k) spot(4, W - 6, 1, 2 * H / 3, 0, 0);
      for (int32_t k = 0; k < 25; ++k) spot(4, W - 6, 1, H / 2, 1, 1);
      break;
    case FISH_MARKS_PALE_SPOTS:
      for (int32_t k = 0; k < 45; ++k) spot(6, W - 8, 2, 2 * H / 3 - 2, 1, 0);
      break;
    case FISH_MARKS_CHAIN:
      for (int32_t y = 1; y < 2 * H / 3; ++y)
        for (int32_t x = 6; x < W - 2; ++x)
          if ((x + 2 * y) % 9 == 0 || (x - 2 * y + 90) % 9 == 0) mark(x, y, look.marks);
      break;
    case FISH_MARKS_BLOTCHES:
      for (int32_t k = 0; k < 18; ++k) {
        const int32_t ry = 1 + random.Below(2);
        const int32_t rx = 1 + random.Below(3);
        spot(6, W - 10, 2, 2 * H / 3 - 2, rx, ry);
      }
      break;
  }
  // The eye near the nose, the gill's edge behind it.
  blot(4, H / 3 + 1, 1, 1, RGBA{20, 20, 20, 255});
  for (int32_t y = H / 4; y < 3 * H / 4; ++y) mark(10 - (y > H / 2 ? 1 : 0), y, FishMix(look.back, RGBA{0, 0, 0, 255}, 1, 3));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const RGBA c = px[static_cast<size_t>(y) * W + x];
      uint8_t* p = image->pixels + static_cast<size_t>(y) * image->stride + 4 * static_cast<size_t>(x);
      p[0] = c.red;
      p[1] = c.green;
      p[2] = c.blue;
      p[3] = 255;
    }
  return image;
}
