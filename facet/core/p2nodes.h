// The standard pipeline nodes and the cluster elements they pass: object-space vertices in,
// camera-space vertices with clip flags and screen-space vertices out, one mesh state per packet.
// The world layer builds its pipelines from these definitions; immediate-mode 3D (baim3d.h)
// builds its own from the same ones.
#pragma once

#include <cstdint>

#include "facet/core/badevice.h"
#include "facet/core/batypes.h"
#include "facet/core/p2core.h"

struct ObjSpace3DVertex {
  V3d position;
  V3d normal;
  uint32_t colour;  // 0xAARRGGBB
  float u, v;
};
static_assert(sizeof(ObjSpace3DVertex) == 36);

struct CamSpace3DVertex {
  V3d position;
  uint8_t clipFlags;  // CLIP_LEFT ... : the planes the vertex lies outside
  uint8_t pad[3];
  float r, g, b, a;  // 0..255
  float u, v;
};
static_assert(sizeof(CamSpace3DVertex) == 40);

enum : uint8_t {
  CLIP_LEFT = 1,
  CLIP_RIGHT = 2,
  CLIP_TOP = 4,
  CLIP_BOTTOM = 8,
  CLIP_NEAR = 16,
  CLIP_FAR = 32,
  CLIP_ALL = 63,
};

enum : uint32_t {
  MESHSTATE_TEXTURED = 0x4,      // u and v are carried
  MESHSTATE_PRELIT = 0x8,        // per-vertex colours
  MESHSTATE_IM3DCOLOURS = 0x100,  // per-vertex colours, set by immediate-mode 3D
};

struct MeshState {
  uint32_t flags;
  void* sourceObject;
  Matrix objToWorld;
  Matrix objToCam;
  float ambient;
  float specular;
  float diffuse;
  void* texture;
  uint8_t matColour[4];  // red, green, blue, alpha
  Pipeline* pipeline;
  uint32_t primType;
  uint32_t numPrimitives;
  uint32_t numVertices;
  uint32_t clipFlagsOr;
  uint32_t clipFlagsAnd;
  uint32_t sourceType;    // what sourceObject is, for the nodes of the layer that made the packet
  uint32_t skipLighting;  // non-zero: lighting nodes pass the packet on untouched
  void* material;         // the material the mesh is drawn with, when the packet comes from one
};

// Node definitions. Each returns the one static definition of its node.
NodeDefinition* nodeTransform_GetNodeDefinition();       // "Transform.csl"
NodeDefinition* nodeCullTriangle_GetNodeDefinition();    // "CullTriangle.csl"
NodeDefinition* nodeClipTriangle_GetNodeDefinition();    // "ClipTriangle.csl"
NodeDefinition* nodeClipLine_GetNodeDefinition();        // "ClipLine.csl"
NodeDefinition* nodeSubmitTriangle_GetNodeDefinition();  // "SubmitTriangle.csl"
NodeDefinition* nodeSubmitLine_GetNodeDefinition();      // "SubmitLine.csl"
// Immediate-mode 3D's own nodes (used by baim3d.cpp and the driver's immediate-mode pipelines).
NodeDefinition* nodeImmInstance_GetNodeDefinition();               // "ImmInstance.csl"
NodeDefinition* nodeImmStash_GetNodeDefinition();                  // "ImmStash.csl"
NodeDefinition* nodeImmRenderSetup_GetNodeDefinition();            // "ImmRenderSetup.csl"
NodeDefinition* nodeImmMangleTriangleIndices_GetNodeDefinition();  // "ImmMangleTriangleIndices.csl"
NodeDefinition* nodeImmMangleLineIndices_GetNodeDefinition();      // "ImmMangleLineIndices.csl"

// The clip flags of a camera-space point: perspective tests against x = z and y = z, parallel
// against x = 1 and y = 1. Near and far are the camera's clip distances.
uint8_t p2nodes_ClipFlags(V3d p, bool perspective, float nearPlane, float farPlane);
