// The material-effects drawing on Direct3D 8: the render callback of the effect pipelines and
// the draw of each effect, one instanced mesh at a time. Every draw leaves behind the states the
// others expect: vertex alpha off, blend source alpha / inverse source alpha, stage 0 modulating
// texture by diffuse, coordinate index 0, no texture transform, no pixel shader.
#pragma once

#include <cstdint>

#include "facet/plugin/plugins.h"
#include "facet/world/d3d8pipe.h"

struct Frame;
struct Texture;
struct WorldSector;

// Per-effect draws of one mesh; `flags` are the geometry's (or the world's). A null texture
// leaves the stage empty.
void effectPipesD3D8_RenderPlain(const InstanceData* mesh, uint32_t flags, Texture* texture);
// Lighting off on a geometry that is not prelit: drawn with whatever stage 0 holds.
void effectPipesD3D8_RenderUnlit(const InstanceData* mesh);
// The bump draw; without a bumped texture it falls back to the environment draw (with an
// environment texture) or the plain one.
void effectPipesD3D8_RenderBumpMap(const InstanceData* mesh, uint32_t flags, Texture* baseTexture,
                                   Texture* bumpedTexture, Texture* envTexture);
// The environment draw of the material's slot `slotIndex`; slot 1 follows a bump draw and adds
// only the reflection.
void effectPipesD3D8_RenderEnvMap(const InstanceData* mesh, uint32_t flags, int32_t slotIndex, Texture* baseTexture,
                                  Texture* envTexture);
void effectPipesD3D8_RenderDual(const InstanceData* mesh, uint32_t flags, Texture* baseTexture,
                                Texture* dualTexture);
// Puts an environment texture on a stage with coordinates made from camera-space normals (or
// reflections for a cube map), turned into the frame's space when there is one.
void effectPipesD3D8_SetEnvStage(Texture* texture, uint32_t stage, const Frame* frame);

// The bump draw's 44-byte vertices (format 0x252): position, normal, colour, the mesh's
// coordinates and the same shifted towards the light.
struct BumpVertex {
  float position[3];
  float normal[3];
  uint32_t colour;
  float uv[2];
  float shifted[2];
};
static_assert(sizeof(BumpVertex) == 44);
constexpr uint32_t BUMP_VERTEX_FORMAT = 0x252;
// Fills `vertices` (the mesh's vertex count) from the mesh's buffers, lit from the bump slot's
// frame or the first placed light reaching the object being drawn. FALSE when the mesh's buffers
// cannot be read.
int32_t effectPipesD3D8_BumpMapVertices(const InstanceData* mesh, BumpVertex* vertices);

// Shininess of an environment coefficient: coefficient x 255 rounded, held to 0 ... 255 (NaN 0).
uint32_t effectPipesD3D8_Shininess(float coefficient);

// ---------------------------------------------------------------------------------------------
// What the device offers the effects, read when the pipelines are made.
struct EffectDeviceFacts {
  bool multiTexture;  // two or more simultaneous textures
  bool multiplyAdd;
  bool modulate2x;
  bool threeStages;  // three or more blend stages
  uint32_t pixelShaders[4];  // bump, environment, environment with blend factor, bump with environment
  // First-use validation of two set-ups: 0 not yet asked, 1 taken, -1 refused for good.
  int32_t envAddValid;
  int32_t dualModulate2xValid;
};
const EffectDeviceFacts* effectPipesD3D8_GetDeviceFacts();

namespace matfx {
// The facts the draws read and the validations they record.
EffectDeviceFacts* deviceFacts();
// The object whose meshes the callback is drawing (the bump draw's light reaches it).
struct Drawing {
  void* object;
  uint8_t type;  // D3D8PIPE_ATOMIC or D3D8PIPE_WORLDSECTOR
};
extern Drawing drawing;
// The whole environment draw (mesh and reflection) of the material's environment slot, or the
// plain draw without one: what a bump draw without its bumped texture becomes.
void environmentFallback(const InstanceData* mesh, uint32_t flags, Texture* base, Texture* envTexture);

// A blended pass over what the mesh drew: z-write off and, while fog is on and `setFog` asks, the
// fog colour the blend needs; end() puts both back.
struct OverPass {
  OverPass();
  void begin(bool setFog, uint32_t fogColour) const;
  void end() const;
  uint32_t zWrite;
  uint32_t fog;
  uint32_t fogColour;
};
// Vertex alpha off, the blend back to source alpha / inverse source alpha, and alpha testing
// back with blending where a pass switched it by itself.
void restoreBlending();
}  // namespace matfx
