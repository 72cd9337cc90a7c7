// The fish model: a spindle body skinned on the fish's bone chain (nodes 502 root, 503 bend, 504
// second bend, 505 tail), nose toward +z, textured with the family texture it is given, its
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

namespace {

constexpr uint32_t FISH_FORMAT = GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT | GEOMETRY_NORMALS |
                                 GEOMETRY_LIGHT;
constexpr int32_t RING = 8;  // vertices round the body, from the top
constexpr int32_t RINGS_COUNT = MODELWRITER_FISH_RINGS;
constexpr float NOSE_Z = 0.5f;
constexpr float TAIL_Z = -0.6f;  // the tail fin's edge, drawn as a flat fan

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

Geometry* FishGeometry(const ModelwriterFishShape& shape, Material* material, const Frame* owner,
                       const std::vector<Frame*>& bones) {
  const ModelwriterFishRing* RINGS = shape.rings;
  const int32_t vertices = 2 + RINGS_COUNT * RING;
  const int32_t triangles = 2 * RING + 2 * RING * (RINGS_COUNT - 1);
  Geometry* geometry = bageomet_Create(vertices, triangles, FISH_FORMAT);
  if (geometry == nullptr) return nullptr;
  V3d* verts = geometry->morphTarget[0].verts;
  V3d* normals = geometry->morphTarget[0].normals;
  std::vector<MatrixWeights> weights(static_cast<size_t>(vertices), MatrixWeights{1, 0, 0, 0});
  std::vector<uint32_t> indices(static_cast<size_t>(vertices), 0);
  const int32_t nose = 0;
  const int32_t tail = vertices - 1;
  verts[nose] = {0, 0, NOSE_Z};
  verts[tail] = {0, 0, TAIL_Z};
  float top = 0.0f;  // the highest point, where the texture's back begins
  for (int32_t r = 0; r < RINGS_COUNT; ++r) {
    for (int32_t k = 0; k < RING; ++k) {
      const V3d d = modelwriter::RingDirection(k, RING);
      const int32_t i = 1 + r * RING + k;
      const float last = r == RINGS_COUNT - 1 ? 1.0f : 0.0f;
      // The last ring opens into the tail: flat and tall.
      float h = RINGS[r].halfHeight + last * (shape.tailHalfHeight - RINGS[r].halfHeight) * 0.5f;
      // The back's ridge (the dorsal fin) over the middle rings.
      if (k == 0 && r > 0 && r < RINGS_COUNT - 1) h += shape.dorsal;
      verts[i] = {RINGS[r].halfWidth * d.x, h * d.y, RINGS[r].z};
      top = std::fmax(top, h * d.y);
    }
  }
  for (int32_t i = 0; i < vertices; ++i) {
    const V3d p = verts[i];
    const float len = std::sqrt(p.x * p.x + p.y * p.y);
    normals[i] = len > 0 ? V3d{p.x / len, p.y / len, 0} : V3d{0, 0, p.z > 0 ? 1.0f : -1.0f};
    // Dark back, pale belly; the texture runs from the back (v 0) to the belly (v 1), nose to tail in u.
    const float belly = (1.0f - p.y / top) * 0.5f;
    const auto shade = [belly](float back, float under) {
      return static_cast<uint8_t>(back + (under - back) * std::fmin(std::fmax(belly, 0.0f), 1.0f));
    };
    geometry->preLitLum[i] = {shade(60, 235), shade(110, 230), shade(60, 200), 255};
    geometry->texCoords[0][i] = {(NOSE_Z - p.z) / (NOSE_Z - TAIL_Z), std::fmin(std::fmax(belly, 0.0f), 1.0f)};
    indices[static_cast<size_t>(i)] = FishBoneAt(p.z);
  }
  // Triangles facing out: a right-handed turn about the outward side.
  int32_t t = 0;
  const auto add = [&](int32_t a, int32_t b, int32_t c, V3d inside) {
    const V3d pa = verts[a], pb = verts[b], pc = verts[c];
    const V3d u{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
    const V3d v{pc.x - pa.x, pc.y - pa.y, pc.z - pa.z};
    const V3d n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const V3d out{(pa.x + pb.x + pc.x) / 3 - inside.x, (pa.y + pb.y + pc.y) / 3 - inside.y,
                  (pa.z + pb.z + pc.z) / 3 - inside.z};
    if (n.x * out.x + n.y * out.y + n.z * out.z < 0) std::swap(b, c);
    Triangle* tri = &geometry->triangles[t++];
    bageomet_SetTriangleVertexIndices(geometry, tri, static_cast<uint16_t>(a), static_cast<uint16_t>(b),
                                      static_cast<uint16_t>(c));
    return bageomet_SetTriangleMaterial(geometry, tri, material) != nullptr;
  };
  bool ok = true;
  for (int32_t k = 0; k < RING; ++k) {
    const int32_t k1 = (k + 1) % RING;
    ok = ok && add(nose, 1 + k, 1 + k1, {0, 0, RINGS[0].z});
    for (int32_t r = 0; r + 1 < RINGS_COUNT; ++r) {
      const int32_t a = 1 + r * RING + k, b = 1 + r * RING + k1;
      const int32_t c = 1 + (r + 1) * RING + k1, d = 1 + (r + 1) * RING + k;
      const V3d axis{0, 0, (RINGS[r].z + RINGS[r + 1].z) * 0.5f};
      ok = ok && add(a, b, c, axis) && add(a, c, d, axis);
    }
    const int32_t last = 1 + (RINGS_COUNT - 1) * RING;
    ok = ok && add(tail, last + k, last + k1, {0, 0, RINGS[RINGS_COUNT - 1].z});
  }
  Skin* skin = ok ? ModelwriterChainSkin(owner, bones, vertices, weights.data(), indices.data()) : nullptr;
  return modelwriter::skinnedAndUnlocked(geometry, skin);
}

}  // namespace

const int32_t modelwriterFishNodeIDs[MODELWRITER_FISH_NODES] = {502, 503, 504, 505};

// clang-format off
const ModelwriterFishShape modelwriterFishShapes[MODELWRITER_FISH_SHAPES] = {
  // A bass: deep in the middle, a big head.
  {"bass", {{0.38f, 0.05f, 0.07f}, {0.2f, 0.1f, 0.16f}, {-0.05f, 0.09f, 0.15f}, {-0.3f, 0.05f, 0.09f}, {-0.45f, 0.02f, 0.05f}}, 0.16f, 0.0f},
  // A pike: long, low and narrow, a flat snout.
  {"pike", {{0.4f, 0.04f, 0.03f}, {0.2f, 0.07f, 0.08f}, {-0.05f, 0.07f, 0.09f}, {-0.3f, 0.05f, 0.08f}, {-0.45f, 0.025f, 0.05f}}, 0.12f, 0.0f},
  // A panfish: short, round and tall, a high fin.
  {"panfish", {{0.4f, 0.04f, 0.09f}, {0.22f, 0.07f, 0.22f}, {-0.05f, 0.07f, 0.22f}, {-0.28f, 0.04f, 0.12f}, {-0.45f, 0.02f, 0.05f}}, 0.17f, 0.05f},
  // A catfish: a wide flat head tapering to the tail, low.
  {"catfish", {{0.4f, 0.12f, 0.05f}, {0.2f, 0.13f, 0.1f}, {-0.05f, 0.1f, 0.11f}, {-0.3f, 0.06f, 0.09f}, {-0.45f, 0.025f, 0.06f}}, 0.13f, 0.02f},
  // A trout or salmon: slender and even.
  {"trout", {{0.38f, 0.04f, 0.06f}, {0.2f, 0.08f, 0.12f}, {-0.05f, 0.08f, 0.12f}, {-0.3f, 0.05f, 0.08f}, {-0.45f, 0.02f, 0.05f}}, 0.15f, 0.01f},
  // A perch or walleye: round through the back, a spiny fin.
  {"perch", {{0.4f, 0.04f, 0.06f}, {0.2f, 0.08f, 0.13f}, {-0.05f, 0.08f, 0.13f}, {-0.3f, 0.05f, 0.08f}, {-0.45f, 0.02f, 0.05f}}, 0.15f, 0.06f},
  // A striper or white bass: deep and thick, a small head.
  {"striper", {{0.4f, 0.05f, 0.06f}, {0.2f, 0.1f, 0.17f}, {-0.05f, 0.1f, 0.16f}, {-0.3f, 0.06f, 0.1f}, {-0.45f, 0.025f, 0.05f}}, 0.17f, 0.04f},
  // A whitefish: a small pointed head, a humped back.
  {"whitefish", {{0.42f, 0.03f, 0.04f}, {0.2f, 0.08f, 0.14f}, {-0.05f, 0.08f, 0.13f}, {-0.3f, 0.05f, 0.08f}, {-0.45f, 0.02f, 0.05f}}, 0.15f, 0.02f},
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
