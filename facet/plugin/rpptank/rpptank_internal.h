// What the tank's files share: the extension's offset, the property table and the Direct3D 8
// module state.
#pragma once

#include <cstdint>

#include "facet/plugin/rpptank.h"

namespace ptank {

struct Module {
  int32_t atomicOffset = -1;
  int32_t openCount = 0;
  float maxPointSize = 1.0f;
  IDirect3DIndexBuffer8* indexBuffer = nullptr;  // shared by every tank; only grows
  uint32_t numIndices = 0;
};
extern Module module;

// The nine properties in cluster order with the bytes each adds to a particle.
struct Property {
  uint32_t flag;
  int32_t bytes;
};
constexpr Property properties[PTANK_NUMPROPERTIES] = {
    {PTANK_POSITION, 12}, {PTANK_MATRIX, 64}, {PTANK_NORMAL, 12},
    {PTANK_SIZE, 8},      {PTANK_COLOR, 4},   {PTANK_VTXCOLOR, 16},
    {PTANK_2DROTATE, 4},  {PTANK_VTX2TEXCOORDS, 16}, {PTANK_VTX4TEXCOORDS, 32},
};
enum : int32_t {
  CLUSTER_POSITION = 0,
  CLUSTER_MATRIX,
  CLUSTER_NORMAL,
  CLUSTER_SIZE,
  CLUSTER_COLOR,
  CLUSTER_VTXCOLOR,
  CLUSTER_2DROTATE,
  CLUSTER_VTX2TEXCOORDS,
  CLUSTER_VTX4TEXCOORDS,
};

// The record slot in an atomic's extension data.
PTankAtomicData*& tankOf(const Atomic* atomic);

// The tank's material: its geometry's first.
Material* firstMaterial(const Geometry* geometry);
// Makes `material` the geometry's first material (one reference held); false when the list
// cannot grow.
bool setOnlyMaterial(Geometry* geometry, Material* material);

// Quads per draw: 65532 vertices, so that 16-bit indices reach every one.
constexpr int32_t QUADS_PER_DRAW = 16383;
constexpr int32_t POINTS_PER_DRAW = 65535;

// A colour as Direct3D orders it: alpha, red, green, blue.
inline uint32_t argb(RGBA c) {
  return static_cast<uint32_t>(c.alpha) << 24 | static_cast<uint32_t>(c.red) << 16 |
         static_cast<uint32_t>(c.green) << 8 | c.blue;
}

}  // namespace ptank
