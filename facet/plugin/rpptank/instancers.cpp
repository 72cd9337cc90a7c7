// The instancing functions: begin (lock and layout), the writers of positions, UVs, colours and
// normals for camera-facing quads (four vertices a particle) or point sprites (one), and end.
#include <cmath>
#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/plugin/rpptank/rpptank_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bamateri.h"

namespace ptank {

namespace {

V3d operator+(V3d a, V3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3d operator-(V3d a, V3d b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3d operator*(V3d a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// A property read particle by particle; a stride of 0 reads one value for all.
struct Source {
  const uint8_t* data;
  int32_t stride;
  const uint8_t* at(int32_t i) const { return data + static_cast<ptrdiff_t>(i) * stride; }
};

const float origin[3] = {0.0f, 0.0f, 0.0f};

Source cluster(const PTankData* data, int32_t index, const void* fallback) {
  const PTankCluster& c = data->clusters[index];
  if (c.data == nullptr) return {static_cast<const uint8_t*>(fallback), 0};
  return {c.data, data->format.stride != 0 ? data->format.stride : c.stride};
}

// Particles without positions sit at the origin.
Source positionSource(const PTankData* data) { return cluster(data, CLUSTER_POSITION, origin); }

V3d readV3d(const uint8_t* p) {
  V3d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
V2d readV2d(const uint8_t* p) {
  V2d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
float readFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

void put(uint8_t* p, V3d v) { std::memcpy(p, &v, sizeof v); }
void put(uint8_t* p, uint32_t word) { std::memcpy(p, &word, sizeof word); }
void put(uint8_t* p, TexCoords uv) { std::memcpy(p, &uv, sizeof uv); }

// The four corners of a quad about p along the half axes a and b, in drawing order.
inline void quad(uint8_t* v, int32_t stride, V3d p, V3d a, V3d b) {
  put(v, p - a - b);
  put(v + stride, p + a - b);
  put(v + 2 * stride, p + a + b);
  put(v + 3 * stride, p - a + b);
}

// Corners facing the layout's axes. Sized: each particle's width and height, else cSize.
// Rotated: each particle's angle a turns the axes to (sin a right + cos a up) and
// (sin a up - cos a right), so that pi/2 leaves them as they are. Centred: the quad is first
// moved by cCenter along its axes.
template <bool Sized, bool Rotated, bool Centred>
void corners(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  const Source position = positionSource(data);
  const Source size = Sized ? cluster(data, CLUSTER_SIZE, &data->cSize) : Source{};
  const Source angle = Rotated ? cluster(data, CLUSTER_2DROTATE, &data->cRotate) : Source{};
  const int32_t stride = layout->stride;
  uint8_t* v = layout->vertices + layout->position.offset;
  const V3d right = layout->right;
  const V3d up = layout->up;
  // Constant halves, for the plain form.
  const V3d halfRight = right * (data->cSize.x * 0.5f);
  const V3d halfUp = up * (data->cSize.y * 0.5f);
  for (int32_t i = 0; i < count; ++i, v += 4 * stride) {
    V3d p = readV3d(position.at(i));
    if constexpr (!Sized && !Rotated && !Centred) {
      quad(v, stride, p, halfRight, halfUp);
    } else {
      const V2d wh = Sized ? readV2d(size.at(i)) : data->cSize;
      V3d r = right;
      V3d u = up;
      if constexpr (Rotated) {
        const float a = readFloat(angle.at(i));
        const float s = std::sin(a);
        const float c = std::cos(a);
        r = right * s + up * c;
        u = up * s - right * c;
      }
      if constexpr (Centred) p = p + r * data->cCenter.x + u * data->cCenter.y;
      quad(v, stride, p, r * (wh.x * 0.5f), u * (wh.y * 0.5f));
    }
  }
}

// Corners on each particle's own matrix: its right and up axes about its position, sized by the
// particle's size when it has one, else by cSize.
template <bool Centred>
void matrixCorners(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  const Source matrix = cluster(data, CLUSTER_MATRIX, &data->cMatrix);
  const Source size = cluster(data, CLUSTER_SIZE, &data->cSize);
  const int32_t stride = layout->stride;
  uint8_t* v = layout->vertices + layout->position.offset;
  for (int32_t i = 0; i < count; ++i, v += 4 * stride) {
    const uint8_t* m = matrix.at(i);
    const V3d r = readV3d(m + offsetof(Matrix, right));
    const V3d u = readV3d(m + offsetof(Matrix, up));
    V3d p = readV3d(m + offsetof(Matrix, pos));
    if constexpr (Centred) p = p + r * data->cCenter.x + u * data->cCenter.y;
    const V2d wh = readV2d(size.at(i));
    quad(v, stride, p, r * (wh.x * 0.5f), u * (wh.y * 0.5f));
  }
}

// One vertex a particle: the position, moved by cCenter's x and y when centred.
template <bool Centred>
void spritePositions(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  const Source position = positionSource(data);
  const int32_t stride = layout->stride;
  uint8_t* v = layout->vertices + layout->position.offset;
  for (int32_t i = 0; i < count; ++i, v += stride) {
    V3d p = readV3d(position.at(i));
    if constexpr (Centred) {
      p.x += data->cCenter.x;
      p.y += data->cCenter.y;
    }
    put(v, p);
  }
}

// UVs: four pairs a particle, or two spread to the corners as (u0, v0) (u0, v1) (u1, v1) (u1, v0).
template <bool Two>
void writeUVs(const Source& source, const PTankVertexLayout* layout, int32_t count) {
  const int32_t stride = layout->stride;
  uint8_t* v = layout->vertices + layout->uv.offset;
  for (int32_t i = 0; i < count; ++i, v += 4 * stride) {
    TexCoords uv[4];
    if constexpr (Two) {
      TexCoords pair[2];
      std::memcpy(pair, source.at(i), sizeof pair);
      uv[0] = pair[0];
      uv[1] = {pair[0].u, pair[1].v};
      uv[2] = pair[1];
      uv[3] = {pair[1].u, pair[0].v};
    } else {
      std::memcpy(uv, source.at(i), sizeof uv);
    }
    for (int k = 0; k < 4; ++k) put(v + k * stride, uv[k]);
  }
}

void twoUVs(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  writeUVs<true>(cluster(data, CLUSTER_VTX2TEXCOORDS, data->cUV), layout, count);
}
void fourUVs(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  writeUVs<false>(cluster(data, CLUSTER_VTX4TEXCOORDS, data->cUV), layout, count);
}
void constantTwoUVs(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  writeUVs<true>({reinterpret_cast<const uint8_t*>(data->cUV), 0}, layout, count);
}
void constantFourUVs(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  writeUVs<false>({reinterpret_cast<const uint8_t*>(data->cUV), 0}, layout, count);
}

// Colours: one RGBA a particle on each of its vertices, or four RGBA, one a corner.
template <int Vertices>
void writeColour(const Source& source, const PTankVertexLayout* layout, int32_t count) {
  const int32_t stride = layout->stride;
  uint8_t* v = layout->vertices + layout->colour.offset;
  for (int32_t i = 0; i < count; ++i, v += Vertices * stride) {
    RGBA c;
    std::memcpy(&c, source.at(i), sizeof c);
    const uint32_t word = argb(c);
    for (int k = 0; k < Vertices; ++k) put(v + k * stride, word);
  }
}
void writeCornerColours(const Source& source, const PTankVertexLayout* layout, int32_t count) {
  const int32_t stride = layout->stride;
  uint8_t* v = layout->vertices + layout->colour.offset;
  for (int32_t i = 0; i < count; ++i, v += 4 * stride) {
    RGBA c[4];
    std::memcpy(c, source.at(i), sizeof c);
    for (int k = 0; k < 4; ++k) put(v + k * stride, argb(c[k]));
  }
}

template <int Vertices>
void particleColours(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  writeColour<Vertices>(cluster(data, CLUSTER_COLOR, &data->cColor), layout, count);
}
template <int Vertices>
void constantColour(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  writeColour<Vertices>({reinterpret_cast<const uint8_t*>(&data->cColor), 0}, layout, count);
}
void cornerColours(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  writeCornerColours(cluster(data, CLUSTER_VTXCOLOR, data->cVtxColor), layout, count);
}
void constantCornerColours(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  writeCornerColours({reinterpret_cast<const uint8_t*>(data->cVtxColor), 0}, layout, count);
}

template <int Vertices>
void copyNormals(const PTankData* data, const PTankVertexLayout* layout, int32_t count) {
  const float zAxis[3] = {0.0f, 0.0f, 1.0f};
  const Source normal = cluster(data, CLUSTER_NORMAL, zAxis);
  const int32_t stride = layout->stride;
  uint8_t* v = layout->vertices + layout->normal.offset;
  for (int32_t i = 0; i < count; ++i, v += Vertices * stride) {
    const V3d n = readV3d(normal.at(i));
    for (int k = 0; k < Vertices; ++k) put(v + k * stride, n);
  }
}

template <bool Centred>
PTankWriteCallBack quadPositions(uint32_t flags) {
  const bool rotated = (flags & PTANK_2DROTATE) != 0;
  const bool sized = (flags & PTANK_SIZE) != 0;
  if (flags & PTANK_MATRIX) return matrixCorners<Centred>;
  if ((flags & PTANK_CMATRIX) || (!rotated && !sized)) return corners<false, false, Centred>;
  if (rotated && !sized) return corners<false, true, Centred>;
  if (rotated) return corners<true, true, Centred>;
  return corners<true, false, Centred>;
}

// The vertex layout of the geometry's format; sprites carry no UVs.
void layOut(PTankVertexLayout* layout, uint32_t geometryFlags, bool sprite) {
  int32_t offset = 12;
  layout->position = {1, 0};
  if (geometryFlags & GEOMETRY_NORMALS) {
    layout->normal = {1, offset};
    offset += 12;
  }
  if (geometryFlags & GEOMETRY_PRELIT) {
    layout->colour = {1, offset};
    offset += 4;
  }
  if (!sprite && (geometryFlags & GEOMETRY_TEXTURED)) {
    layout->uv = {1, offset};
    offset += 8;
  }
  layout->stride = offset;
}

uint32_t vertexFormat(const PTankVertexLayout& layout) {
  return D3DFVF_XYZ | (layout.normal.present ? D3DFVF_NORMAL : 0) | (layout.colour.present ? D3DFVF_DIFFUSE : 0) |
         (layout.uv.present ? D3DFVF_TEX1 : 0);
}

// Locks `vertices` vertices of the layout's size into the tank's record.
bool lockVertices(Atomic* atomic, PTankVertexLayout* layout, int32_t count, int32_t perParticle, bool sprite) {
  PTankD3D8Vertices& d3d8 = tankOf(atomic)->d3d8;
  d3d8 = {};
  const uint64_t vertices = static_cast<uint64_t>(count) * static_cast<uint64_t>(perParticle);
  void* bits = nullptr;
  if (vertices * static_cast<uint64_t>(layout->stride) > 0x7FFFFFFF ||
      !d3d8device_DynamicVertexBufferLock(static_cast<UINT>(layout->stride), static_cast<UINT>(vertices), &d3d8.buffer,
                                          &bits, &d3d8.baseVertex) ||
      bits == nullptr) {
    if (bits != nullptr) d3d8device_DynamicVertexBufferUnlock(d3d8.buffer);
    d3d8 = {};
    baerr_RecordMessage(PLUGIN_ID_PTANK, PTANK_ERR_VERTEXBUFFER, "Unable to lock a particle tank's vertices.");
    return false;
  }
  layout->vertices = static_cast<uint8_t*>(bits);
  d3d8.numParticles = count;
  d3d8.vertexFormat = vertexFormat(*layout);
  d3d8.stride = static_cast<uint32_t>(layout->stride);
  d3d8.sprites = sprite ? 1 : 0;
  return true;
}

}  // namespace

}  // namespace ptank

using namespace ptank;

PTankInstancers ptankd3d8_Instancers(uint32_t flags, bool sprites) {
  PTankInstancers chosen = {};
  chosen.begin = sprites ? ptankd3d8_BeginSprites : ptankd3d8_BeginQuads;
  chosen.end = ptankd3d8_End;
  const bool centred = (flags & PTANK_CCENTER) != 0;
  if (sprites) {
    chosen.positions = centred ? spritePositions<true> : spritePositions<false>;
  } else {
    chosen.positions = centred ? quadPositions<true>(flags) : quadPositions<false>(flags);
  }
  // A textured tank without UV data shows the whole texture (cUV's defaults).
  if (flags & PTANK_VTX2TEXCOORDS) {
    chosen.uvs = twoUVs;
  } else if (flags & PTANK_VTX4TEXCOORDS) {
    chosen.uvs = fourUVs;
  } else if (flags & PTANK_CVTX2TEXCOORDS) {
    chosen.uvs = constantTwoUVs;
  } else {
    chosen.uvs = constantFourUVs;
  }
  // A sprite is one vertex: corner colours do not apply to it.
  if (sprites) {
    chosen.colours = (flags & PTANK_COLOR) ? particleColours<1> : constantColour<1>;
  } else if (flags & PTANK_COLOR) {
    chosen.colours = particleColours<4>;
  } else if (flags & PTANK_VTXCOLOR) {
    chosen.colours = cornerColours;
  } else if (flags & PTANK_CVTXCOLOR) {
    chosen.colours = constantCornerColours;
  } else {
    chosen.colours = constantColour<4>;
  }
  if (flags & PTANK_NORMAL) chosen.normals = sprites ? copyNormals<1> : copyNormals<4>;
  return chosen;
}

int32_t ptankd3d8_BeginQuads(Atomic* atomic, PTankData* data, int32_t count, uint32_t, PTankVertexLayout* layout) {
  Geometry* geometry = atomic->geometry;
  const Material* material = firstMaterial(geometry);
  if (material != nullptr && material->texture != nullptr) {
    geometry->flags |= GEOMETRY_TEXTURED;
  } else {
    geometry->flags &= ~GEOMETRY_TEXTURED;
  }
  layOut(layout, geometry->flags, false);

  const uint32_t flags = data->format.dataFlags;
  if (flags & PTANK_CMATRIX) {
    layout->right = data->cMatrix.right;
    layout->up = data->cMatrix.up;
  } else {
    auto* camera = static_cast<RenderCamera*>(badevice_engineInstance->currentCamera);
    if (camera == nullptr || camera->object.frame == nullptr) {
      baerr_Record(PLUGIN_ID_PTANK, BAERR_NOCAMERA);
      return 0;
    }
    const Matrix* view = baframe_GetLTM(camera->object.frame);
    layout->right = {-view->right.x, -view->right.y, -view->right.z};
    layout->up = view->up;
  }
  if (flags & PTANK_C2DROTATE) {
    // The constant angle turns the axes as a particle's own angle does.
    const float s = std::sin(data->cRotate);
    const float c = std::cos(data->cRotate);
    const V3d right = layout->right;
    const V3d up = layout->up;
    layout->right = right * s + up * c;
    layout->up = up * s - right * c;
  }
  return lockVertices(atomic, layout, count, 4, false) ? 1 : 0;
}

int32_t ptankd3d8_BeginSprites(Atomic* atomic, PTankData*, int32_t count, uint32_t, PTankVertexLayout* layout) {
  Geometry* geometry = atomic->geometry;
  geometry->flags &= ~GEOMETRY_TEXTURED;
  layOut(layout, geometry->flags, true);
  return lockVertices(atomic, layout, count, 1, true) ? 1 : 0;
}

void ptankd3d8_End(Atomic* atomic, PTankVertexLayout*) {
  PTankD3D8Vertices& d3d8 = tankOf(atomic)->d3d8;
  if (d3d8.buffer == nullptr) return;
  d3d8.valid = d3d8device_DynamicVertexBufferUnlock(d3d8.buffer) ? 1 : 0;
  d3d8.frame = badevice_engineInstance->renderFrameCounter;
}
