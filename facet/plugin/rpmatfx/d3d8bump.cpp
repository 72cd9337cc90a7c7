// The bump draw: the mesh's vertices copied into 44-byte vertices whose second coordinates lie
// shifted towards the light along the surface's texture axes, then drawn twice: the colour
// darkened by the heights, then the shifted heights added back, which embosses the surface.
#include <cmath>
#include <cstring>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bavector.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rpmatfx/d3d8effects.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/balight.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "facet/world/world.h"

namespace {

using namespace matfx;

// Where the light comes from, in world space: a position, or the direction it shines along.
struct LightPlace {
  bool found = false;
  bool directional = false;
  V3d value = {0, 0, 0};
  uint8_t mask = 0;  // the light flag of the object's kind
};

// Lights whose flags lack the object's mask, ambient lights and lights without a frame are passed
// over. The first other light fills the place: its frame's at axis if it is directional, else its
// position. It then returns null.
Light* takeLight(Light* light, void* data) {
  auto* place = static_cast<LightPlace*>(data);
  const uint8_t kind = light->object.subType;
  if ((light->object.flags & place->mask) == 0 || kind == LIGHT_AMBIENT || light->object.frame == nullptr) {
    return light;
  }
  const Matrix* ltm = baframe_GetLTM(light->object.frame);
  place->found = true;
  place->directional = kind == LIGHT_DIRECTIONAL;
  place->value = place->directional ? ltm->at : ltm->pos;
  return nullptr;
}

// Returns null once any sector has given a light, so later sectors add nothing.
WorldSector* takeSectorLight(WorldSector* sector, void* data) {
  baworld_ForAllSectorLights(sector, takeLight, data);
  return static_cast<LightPlace*>(data)->found ? nullptr : sector;
}

// The bump slot's frame stands where the light is; else the first directional or local light
// that reaches the object.
LightPlace findLight(const MatFXBumpMapData& bump) {
  LightPlace place;
  // A set frame wins outright and is treated as a point light at the frame's position.
  if (bump.frame != nullptr) {
    place.found = true;
    place.value = baframe_GetLTM(bump.frame)->pos;
    return place;
  }
  void* object = drawing.object;
  // Without an object or a current world nothing is found, and the vertices keep their unshifted
  // coordinates.
  if (object == nullptr || badevice_engineInstance->currentWorld == nullptr) return place;
  place.mask = drawing.type == D3D8PIPE_ATOMIC ? LIGHT_LIGHTATOMICS : LIGHT_LIGHTWORLD;
  // Directional lights are tried first. Only when none qualifies are local lights searched: those
  // of the atomic's sectors, or of the sector itself.
  baworld_ForAllDirectionalLights(takeLight, &place);
  if (place.found) return place;
  if (drawing.type == D3D8PIPE_ATOMIC) {
    baworobj_ForAllAtomicSectors(static_cast<Atomic*>(object), takeSectorLight, &place);
  } else {
    baworld_ForAllSectorLights(static_cast<WorldSector*>(object), takeLight, &place);
  }
  return place;
}

// The object's space from world space.
Matrix worldToObject() {
  // Starts as identity, so sectors and atomics without a frame get no transform.
  Matrix inverse{};
  inverse.right.x = inverse.up.y = inverse.at.z = 1.0f;
  inverse.flags = MATRIX_IDENTITY;
  if (drawing.type == D3D8PIPE_ATOMIC && drawing.object != nullptr) {
    const Frame* frame = static_cast<Atomic*>(drawing.object)->object.frame;
    if (frame != nullptr) bamatrix_Invert(&inverse, baframe_GetLTM(const_cast<Frame*>(frame)));
  }
  return inverse;
}

// Where each element of a vertex of that format lies.
struct Layout {
  uint32_t normal = 0;  // 0: none
  uint32_t colour = 0;
  uint32_t uv = 0;
};

// Offsets follow the fixed vertex order: 12 bytes of position, a 12-byte normal, a 4-byte diffuse
// colour, then the first texture coordinates. With both a normal and a colour, uv lands at 28.
// Zero can mark an absent element because the position always sits at 0.
Layout layoutOf(uint32_t format) {
  Layout layout;
  uint32_t offset = 12;
  if (format & D3DFVF_NORMAL) {
    layout.normal = offset;
    offset += 12;
  }
  if (format & D3DFVF_DIFFUSE) {
    layout.colour = offset;
    offset += 4;
  }
  if ((format & D3DFVF_TEXCOUNT_MASK) != 0) layout.uv = offset;
  return layout;
}

// A read-only view of a buffer range, unlocked when it goes.
template <typename Buffer>
struct ReadLock {
  Buffer* buffer;
  BYTE* bytes = nullptr;
  // A null buffer or a failed lock leaves bytes null, which callers test; the destructor then
  // skips the unlock.
  ReadLock(Buffer* b, UINT offset, UINT size) : buffer(b) {
    if (buffer != nullptr && buffer->Lock(offset, size, &bytes, D3DLOCK_READONLY) != D3D_OK) bytes = nullptr;
  }
  ~ReadLock() {
    if (bytes != nullptr) buffer->Unlock();
  }
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;
};

// Near-zero vectors become zero instead of being divided by almost nothing, so a vertex with no
// usable triangle gets no shift.
V3d normalised(V3d v) {
  const float length = std::sqrt(v3d_Dot(v, v));
  return length > 1e-12f ? v3d_Scale(v, 1.0f / length) : V3d{0, 0, 0};
}

// Each triangle's texture axes (the surface directions along which u and v grow) added to its
// vertices.
void addAxes(const BumpVertex* vertices, uint32_t a, uint32_t b, uint32_t c, V3d* uAxes, V3d* vAxes) {
  // Triangles with a repeated corner, such as those that join strip runs, add nothing.
  if (a == b || b == c || a == c) return;
  auto at = [&](uint32_t i) { return V3d{vertices[i].position[0], vertices[i].position[1], vertices[i].position[2]}; };
  const V3d e1 = v3d_Sub(at(b), at(a));
  const V3d e2 = v3d_Sub(at(c), at(a));
  const float du1 = vertices[b].uv[0] - vertices[a].uv[0], dv1 = vertices[b].uv[1] - vertices[a].uv[1];
  const float du2 = vertices[c].uv[0] - vertices[a].uv[0], dv2 = vertices[c].uv[1] - vertices[a].uv[1];
  // Solves e1 = du1*U + dv1*V and e2 = du2*U + dv2*V for U and V. det is zero when the uv corners
  // are collinear, and such a triangle is skipped. Swapping b and c flips the sign of both
  // numerators and det, so the alternating strip winding gives the same axes.
  const float det = du1 * dv2 - du2 * dv1;
  if (!(std::fabs(det) > 1e-12f)) return;
  const V3d u = v3d_Scale(v3d_Sub(v3d_Scale(e1, dv2), v3d_Scale(e2, dv1)), 1.0f / det);
  const V3d v = v3d_Scale(v3d_Sub(v3d_Scale(e2, du1), v3d_Scale(e1, du2)), 1.0f / det);
  // The sums are not normalised, so bigger triangles weigh more; normalising happens when the
  // coordinates are shifted.
  for (uint32_t i : {a, b, c}) {
    uAxes[i] = v3d_Add(uAxes[i], u);
    vAxes[i] = v3d_Add(vAxes[i], v);
  }
}

}  // namespace

int32_t effectPipesD3D8_BumpMapVertices(const InstanceData* mesh, BumpVertex* vertices) {
  const auto count = static_cast<uint32_t>(mesh->numVertices);
  // An empty mesh, a missing buffer or a stride too small to hold a position gives FALSE.
  if (count == 0 || mesh->vertexBuffer == nullptr || mesh->stride < 12) return FALSE;
  const MatFXEffect* slot = mesh->material != nullptr ? findEffect(mesh->material, MATFX_BUMPMAP) : nullptr;
  if (slot == nullptr) return FALSE;
  const MatFXBumpMapData& bump = slot->bumpMap;

  // The mesh's own vertices, as instanced.
  {
    // The lock covers only this mesh's vertices, starting baseIndex strides into the buffer.
    const ReadLock<IDirect3DVertexBuffer8> source(mesh->vertexBuffer, mesh->baseIndex * mesh->stride,
                                                  count * mesh->stride);
    if (source.bytes == nullptr) return FALSE;
    const Layout layout = layoutOf(mesh->vertexFormat);
    for (uint32_t i = 0; i < count; ++i) {
      const BYTE* from = source.bytes + static_cast<size_t>(i) * mesh->stride;
      BumpVertex& to = vertices[i];
      std::memcpy(to.position, from, 12);
      if (layout.normal != 0) {
        std::memcpy(to.normal, from + layout.normal, 12);
      } else {
        std::memset(to.normal, 0, sizeof to.normal);
      }
      // Without a diffuse colour the vertex is opaque white.
      to.colour = 0xFFFFFFFF;
      if (layout.colour != 0) std::memcpy(&to.colour, from + layout.colour, 4);
      if (layout.uv != 0) {
        std::memcpy(to.uv, from + layout.uv, 8);
      } else {
        to.uv[0] = to.uv[1] = 0.0f;
      }
      // The shifted coordinates start equal to uv, so every TRUE return before the shift loop
      // leaves them unshifted.
      to.shifted[0] = to.uv[0];
      to.shifted[1] = to.uv[1];
    }
  }

  // The texture axes at each vertex, from the triangles that use it.
  std::vector<V3d> uAxes(count, V3d{0, 0, 0}), vAxes(count, V3d{0, 0, 0});
  const bool strip = mesh->primitiveType == D3DPT_TRIANGLESTRIP;
  // Other primitive types keep the unshifted coordinates and still count as filled.
  if (!strip && mesh->primitiveType != D3DPT_TRIANGLELIST) return TRUE;
  const uint32_t corners = mesh->indexBuffer != nullptr ? static_cast<uint32_t>(mesh->numIndices) : count;
  std::vector<uint16_t> order(corners);
  if (mesh->indexBuffer != nullptr) {
    // Indices are read as 16-bit values, two bytes each, from the start of the index buffer.
    const ReadLock<IDirect3DIndexBuffer8> indices(mesh->indexBuffer, 0, corners * 2);
    if (indices.bytes == nullptr) return FALSE;
    std::memcpy(order.data(), indices.bytes, corners * 2);
  } else {
    for (uint32_t i = 0; i < corners; ++i) order[i] = static_cast<uint16_t>(i);
  }
  // A list advances three corners per triangle, a strip one.
  const uint32_t step = strip ? 1 : 3;
  for (uint32_t t = 0; t + 2 < corners; t += step) {
    const uint32_t a = order[t], b = order[t + 1], c = order[t + 2];
    // Indices beyond the mesh's vertex count are ignored.
    if (a < count && b < count && c < count) addAxes(vertices, a, b, c, uAxes.data(), vAxes.data());
  }

  const LightPlace light = findLight(bump);
  if (!light.found) return TRUE;
  const Matrix toObject = worldToObject();
  V3d place = light.value;
  if (light.directional) {
    bavector_TransformVectors(&place, &light.value, 1, &toObject);
    // A directional light's at axis points where it shines, so it is reversed to point at the
    // light and the same direction serves every vertex. A point is brought into object space, and
    // each vertex gets its own direction.
    place = normalised(v3d_Scale(place, -1.0f));  // towards the light
  } else {
    bavector_TransformPoints(&place, &light.value, 1, &toObject);
  }
  // The coefficient is stored negated and the width inverted. For c = 0.5 on a 256-wide texture,
  // the scale is -0.5/256, so a vertex facing the light along an axis moves half a texel.
  const float scale = bump.coefficient * bump.invBumpWidth;
  for (uint32_t i = 0; i < count; ++i) {
    BumpVertex& vertex = vertices[i];
    const V3d toLight = light.directional
                            ? place
                            : normalised(v3d_Sub(place, {vertex.position[0], vertex.position[1], vertex.position[2]}));
    // Projecting the direction to the light on the unit texture axes gives how far each coordinate
    // slides.
    vertex.shifted[0] = vertex.uv[0] + v3d_Dot(toLight, normalised(uAxes[i])) * scale;
    vertex.shifted[1] = vertex.uv[1] + v3d_Dot(toLight, normalised(vAxes[i])) * scale;
  }
  return TRUE;
}

void effectPipesD3D8_RenderBumpMap(const InstanceData* mesh, uint32_t flags, Texture* baseTexture,
                                   Texture* bumpedTexture, Texture* envTexture) {
  // Without a bumped texture, the mesh is handed to environmentFallback with the base and
  // environment textures.
  if (bumpedTexture == nullptr) {
    environmentFallback(mesh, flags, baseTexture, envTexture);
    return;
  }
  if (mesh->vertexBuffer == nullptr || mesh->numVertices <= 0) return;
  IDirect3DVertexBuffer8* buffer = nullptr;
  void* memory = nullptr;
  UINT first = 0;
  // The bump vertices go into the shared dynamic buffer; first is where they begin in it and
  // becomes the draw's base index.
  if (!d3d8device_DynamicVertexBufferLock(sizeof(BumpVertex), static_cast<UINT>(mesh->numVertices), &buffer, &memory,
                                          &first)) {
    return;
  }
  const int32_t filled = effectPipesD3D8_BumpMapVertices(mesh, static_cast<BumpVertex*>(memory));
  // The buffer is unlocked before the filled result is checked, so it is never left locked.
  d3d8device_DynamicVertexBufferUnlock(buffer);
  if (!filled) return;

  d3d8rendst_SetTexture(bumpedTexture, 0);
  d3d8device_SetPixelShader(0);
  d3d8device_SetVertexShader(BUMP_VERTEX_FORMAT);
  d3d8device_SetStreamSource(0, buffer, sizeof(BumpVertex));
  // Meshes with vertex alpha take their diffuse colour from the vertices, others from the
  // material.
  d3d8rendst_SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, mesh->vertexAlpha ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
  // The copy keeps the mesh's other draw data but points its base index at the bump vertices.
  InstanceData bumped = *mesh;
  bumped.baseIndex = first;
  // The colour where the heights are low...
  d3d8rendst_SetVertexAlpha(TRUE);
  d3d8rendst_SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // With source factor one minus alpha and destination zero, the colour is darkened where the
  // bumped texture's alpha is high.
  d3d8rendst_SetSrcBlend(BLEND_INVSRCALPHA);
  d3d8rendst_SetDestBlend(BLEND_ZERO);
  D3D8pipe_DrawMesh(&bumped);
  // ...and the heights met from the light's side added.
  d3d8rendst_SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  // The second pass adds colour weighted by alpha over what the first pass wrote.
  d3d8rendst_SetSrcBlend(BLEND_SRCALPHA);
  d3d8rendst_SetDestBlend(BLEND_ONE);
  const OverPass pass;
  pass.begin(false, 0);
  // Stage 0 reads the second coordinate set, the shifted one, for this draw only, and is set back
  // to 0 right after it.
  d3d8rendst_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  D3D8pipe_DrawMesh(&bumped);
  d3d8rendst_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  pass.end();
  restoreBlending();

  // An environment texture, when given, is drawn after both bump passes.
  if (envTexture != nullptr) effectPipesD3D8_RenderEnvMap(mesh, flags, 1, baseTexture, envTexture);
}
