// The Direct3D 8 side: a tank's geometry and material, the shared quad index buffer, the
// instance that writes the vertices, and the draw.
#include <algorithm>
#include <cstring>

#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rpptank/rpptank_internal.h"
#include "facet/world/baclump.h"
#include "facet/world/bamateri.h"
#include "facet/world/d3d8lights.h"

namespace ptank {

namespace {

// Data flags that point sprites can draw: positions, colours, normals, constant two UVs, the
// centre offset and either layout.
constexpr uint32_t SPRITE_FLAGS = 0x31080013;

// Drops the shared quad index buffer and zeroes its count, so the next growIndexBuffer sees room
// for no quads and builds a fresh one; Close calls it when the last open ends, and growIndexBuffer
// calls it before replacing a buffer that is too small.
void releaseIndexBuffer() {
  if (module.indexBuffer != nullptr) module.indexBuffer->Release();
  module.indexBuffer = nullptr;
  module.numIndices = 0;
}

// Grows the shared buffer to the quads one draw can use of a tank of `maxPCount`: indices past
// 65535 could not be written, and draws never reach past the first 16383 quads.
void growIndexBuffer(int32_t maxPCount) {
  // Six indices a quad, capped at the quads one draw uses: a tank of 750 asks for 4500 indices,
  // and a later tank of 100 finds 4500 already there and returns at once, because the buffer only
  // grows.
  const uint32_t wanted = static_cast<uint32_t>(std::min(maxPCount, QUADS_PER_DRAW)) * 6;
  if (module.numIndices >= wanted) return;
  // The old buffer goes before the new one is made, so a failed creation or lock leaves no shared
  // buffer and a count of 0; Render then reports NOINDEXBUFFER for quad tanks instead of drawing.
  releaseIndexBuffer();
  IDirect3DIndexBuffer8* buffer = nullptr;
  if (!d3d8device_IndexBufferCreate(wanted, &buffer)) return;
  BYTE* bits = nullptr;
  // Two bytes an index: the indices are 16-bit.
  if (buffer->Lock(0, wanted * 2, &bits, 0) != D3D_OK || bits == nullptr) {
    buffer->Release();
    return;
  }
  // Quad q uses vertices 4q to 4q+3 as the triangles (0,1,2) and (0,2,3), in the corner order the
  // quad writers lay down; quad 2 writes 8,9,10,8,10,11 at byte 24, twelve bytes a quad.
  for (uint32_t q = 0; q < wanted / 6; ++q) {
    const uint16_t first = static_cast<uint16_t>(4 * q);
    const uint16_t six[6] = {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                             first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)};
    std::memcpy(bits + 12 * q, six, sizeof six);
  }
  buffer->Unlock();
  // Stored only once the buffer is fully written and unlocked.
  module.indexBuffer = buffer;
  module.numIndices = wanted;
}

// Render states take a DWORD, so point sizes and scales pass the float's bit pattern, copied
// rather than converted.
DWORD floatWord(float f) {
  DWORD word;
  std::memcpy(&word, &f, sizeof word);
  return word;
}

// Starts at 0, so the result is 0 if the call leaves it untouched.
DWORD renderState(D3DRENDERSTATETYPE state) {
  DWORD value = 0;
  d3d8rendst_GetRenderState(state, &value);
  return value;
}

// With scale A and B at 0 and C at 0.5, Direct3D scales a sprite's size by sqrt(2)/d at eye
// distance d (times the viewport height), clamped between 0 and the device's largest point size.
void drawSprites(const PTankD3D8Vertices& v) {
  d3d8rendst_SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
  d3d8rendst_SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
  d3d8rendst_SetRenderState(D3DRS_POINTSIZE_MIN, floatWord(0.0f));
  d3d8rendst_SetRenderState(D3DRS_POINTSIZE_MAX, floatWord(module.maxPointSize));
  d3d8rendst_SetRenderState(D3DRS_POINTSCALE_A, floatWord(0.0f));
  d3d8rendst_SetRenderState(D3DRS_POINTSCALE_B, floatWord(0.0f));
  d3d8rendst_SetRenderState(D3DRS_POINTSCALE_C, floatWord(0.5f));
  // Points go out in batches of at most POINTS_PER_DRAW, the last taking the remainder; an empty
  // tank draws nothing.
  for (int32_t first = 0; first < v.numParticles; first += POINTS_PER_DRAW) {
    const int32_t points = std::min(POINTS_PER_DRAW, v.numParticles - first);
    d3d8device_DrawPrimitive(D3DPT_POINTLIST, v.baseVertex + static_cast<UINT>(first), static_cast<UINT>(points));
  }
  // Sprite and scale states go off again so later geometry is not drawn as points.
  d3d8rendst_SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
  d3d8rendst_SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
}

// Each batch moves the index buffer's base vertex to its own first vertex, so the same indices
// from 0 serve every batch, which is why the buffer never needs more than one draw's quads.
void drawQuads(const PTankD3D8Vertices& v) {
  const UINT perDraw = 4 * QUADS_PER_DRAW;
  UINT remaining = 4 * static_cast<UINT>(v.numParticles);
  for (UINT base = v.baseVertex; remaining > 0; base += perDraw) {
    const UINT vertices = std::min(perDraw, remaining);
    d3d8device_SetIndices(module.indexBuffer, base);
    // vertices / 2 * 3 is the index count of these quads: 3000 vertices give 4500.
    d3d8device_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, vertices / 2 * 3);
    remaining -= vertices;
  }
}

}  // namespace

}  // namespace ptank

using namespace ptank;

void* ptankd3d8_Open(void* instance, int32_t, int32_t) {
  // Only the first open reads the device's largest point size; later opens just count.
  if (module.openCount++ == 0) module.maxPointSize = d3d8device_GetCaps()->MaxPointSize;
  return instance;
}

void* ptankd3d8_Close(void* instance, int32_t, int32_t) {
  // A close with no open left is ignored.
  if (module.openCount == 0) return instance;
  if (--module.openCount == 0) {
    releaseIndexBuffer();
    // Back to 1, which makes Create choose quads, since sprites need a largest size above 1.
    module.maxPointSize = 1.0f;
  }
  return instance;
}

int32_t ptankd3d8_Create(Atomic* atomic, PTankData* data, int32_t maxPCount, uint32_t dataFlags,
                         uint32_t platformFlags) {
  PTankAtomicData* tank = tankOf(atomic);
  // A geometry of no vertices and no triangles: it carries only the format and the material, and
  // the vertices come from the dynamic buffer each frame.
  uint32_t format = GEOMETRY_POSITIONS;
  if (dataFlags & PTANK_NORMAL) {
    format = GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_LIGHT | GEOMETRY_MODULATEMATERIALCOLOR;
  }
  if (dataFlags & (PTANK_COLOR | PTANK_VTXCOLOR | PTANK_CVTXCOLOR)) format |= GEOMETRY_PRELIT;
  // Sprites need the platform flag, a device that can draw points larger than 1, and every data
  // flag inside SPRITE_FLAGS; the rain's 0x20001 carries constant rotation (0x20000), which is
  // outside the mask, so rain draws quads.
  const bool sprites = (platformFlags & PTANK_D3D8_POINTSPRITES) && module.maxPointSize > 1.0f &&
                       (dataFlags & ~SPRITE_FLAGS) == 0;
  if (sprites) {
    tank->platformFlags |= PTANK_D3D8_POINTSPRITES;
  } else {
    tank->platformFlags &= ~PTANK_D3D8_POINTSPRITES;
    // Quads are textured in the format; BeginQuads then sets or clears the flag from the
    // material's texture each time it lays out vertices.
    format |= GEOMETRY_TEXTURED;
  }

  Geometry* geometry = bageomet_Create(0, 0, format);
  if (geometry == nullptr) return 0;
  Material* material = bamateri_Create();
  if (material == nullptr) {
    bageomet_Destroy(geometry);
    return 0;
  }
  material->surfaceProps = {0.3f, 1.0f, 1.0f};
  // The setters run in order and stop at the first failure, so on failure the atomic's geometry is
  // set only if that was the step that failed; the local geometry and material are destroyed
  // either way.
  const bool made = setOnlyMaterial(geometry, material) && bageomet_Unlock(geometry) != nullptr &&
                    baclump_SetAtomicGeometry(atomic, geometry, 0) != nullptr;
  bageomet_Destroy(geometry);
  bamateri_Destroy(material);
  if (!made) return 0;

  // Without it the tank draws nothing (reported when it draws).
  growIndexBuffer(maxPCount);

  // Opaque black, the constant colour used when the tank has no colour data and, unlit and
  // unprelit, as the texture factor.
  data->cColor = {0, 0, 0, 255};
  ptankd3d8_SelectInstancers(atomic);
  return 1;
}

void ptankd3d8_SelectInstancers(Atomic* atomic) {
  PTankAtomicData* tank = tankOf(atomic);
  tank->instancers =
      ptankd3d8_Instancers(tank->publicData.format.dataFlags, (tank->platformFlags & PTANK_D3D8_POINTSPRITES) != 0);
}

// Writes only through the instancers chosen at creation; the result is what End records, so a
// failed begin or unlock returns 0.
int32_t ptankd3d8_Instance(Atomic* atomic, PTankData* data, int32_t actPCount, uint32_t instanceFlags) {
  PTankAtomicData* tank = tankOf(atomic);
  PTankD3D8Vertices& written = tank->d3d8;
  // Vertices live in the shared lock buffers for the frame they were written in.
  const bool current = written.valid && written.frame == badevice_engineInstance->renderFrameCounter &&
                       written.numParticles == actPCount;
  // Vertices sit in a dynamic buffer, so reuse needs no changes, the same frame and the same
  // count: a tank drawn twice in one frame reuses them, while the next frame rebuilds even with no
  // flags set.
  if (instanceFlags == 0 && current) return 1;
  // Cleared before rebuilding, so any failure leaves valid at 0 and Render draws nothing; a count
  // of 0 returns 1 with nothing to draw.
  written = {};
  if (actPCount == 0) return 1;
  const PTankInstancers& use = tank->instancers;
  PTankVertexLayout layout = {};
  if (use.begin == nullptr || !use.begin(atomic, data, actPCount, instanceFlags, &layout)) return 0;
  // Each writer fills only its own offset in every vertex, and only for elements the layout
  // carries.
  if (use.positions != nullptr && layout.position.present) use.positions(data, &layout, actPCount);
  if (use.uvs != nullptr && layout.uv.present) use.uvs(data, &layout, actPCount);
  if (use.colours != nullptr && layout.colour.present) use.colours(data, &layout, actPCount);
  if (use.normals != nullptr && layout.normal.present) use.normals(data, &layout, actPCount);
  if (use.end != nullptr) use.end(atomic, &layout);
  return written.valid;
}

int32_t ptankd3d8_Render(Atomic* atomic, PTankData* data, int32_t actPCount) {
  const PTankD3D8Vertices& v = tankOf(atomic)->d3d8;
  // Draws only what Instance wrote for this very count.
  if (!v.valid || v.numParticles != actPCount) return 0;
  if (!v.sprites && (module.indexBuffer == nullptr ||
                     module.numIndices < static_cast<uint32_t>(std::min(actPCount, QUADS_PER_DRAW)) * 6)) {
    baerr_RecordMessage(PLUGIN_ID_PTANK, PTANK_ERR_NOINDEXBUFFER, "A particle tank has no index buffer to draw with.");
    return 0;
  }
  const Geometry* geometry = atomic->geometry;
  const Material* material = firstMaterial(geometry);
  const uint32_t flags = data->format.dataFlags;
  const bool prelit = (geometry->flags & GEOMETRY_PRELIT) != 0;

  nodeD3D8AtomicAllInOne_LightingCallBack(atomic);
  d3d8device_SetTransformWorld(nullptr);
  // Read after the lighting callback, which decides it; the shade mode is kept for restoring after
  // the draw.
  const bool lighting = renderState(D3DRS_LIGHTING) != 0;
  const DWORD shadeMode = renderState(D3DRS_SHADEMODE);
  d3d8rendst_SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);

  const bool textured = material != nullptr && material->texture != nullptr;
  const bool textureFactor = !lighting && !prelit;
  // Lit: prelit colours feed the emissive term. Unlit and not prelit: cColor becomes the texture
  // factor, drawn flat. Unlit, prelit without corner colours: flat, since a quad's four vertices
  // share one colour.
  if (lighting) {
    d3d8rendst_SetRenderState(D3DRS_COLORVERTEX, prelit ? TRUE : FALSE);
    d3d8rendst_SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, prelit ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
  } else if (textureFactor) {
    d3d8rendst_SetRenderState(D3DRS_TEXTUREFACTOR, argb(data->cColor));
    d3d8rendst_SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  } else if ((flags & (PTANK_VTXCOLOR | PTANK_CVTXCOLOR)) == 0) {
    d3d8rendst_SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  }

  d3d8rendst_SetRenderState(D3DRS_CLIPPING, TRUE);
  d3d8device_SetPixelShader(0);
  d3d8device_SetVertexShader(v.vertexFormat);
  d3d8rendst_SetTexture(material != nullptr ? material->texture : nullptr, 0);
  // After the texture, which sets stage 0 for itself.
  if (textureFactor) {
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  }

  uintptr_t keptSrc = 0;
  uintptr_t keptDst = 0;
  // The engine's blends are kept only when vertex alpha is used, and restored after the draw.
  if (data->vertexAlphaBlend) {
    baimmedi_RenderStateGet(ENGINESTATE_SRCBLEND, &keptSrc);
    baimmedi_RenderStateGet(ENGINESTATE_DESTBLEND, &keptDst);
    d3d8rendst_SetSrcBlend(data->srcBlend);
    d3d8rendst_SetDestBlend(data->dstBlend);
    d3d8rendst_SetVertexAlpha(TRUE);
    if (textureFactor) {
      d3d8rendst_SetTextureStageState(0, D3DTSS_ALPHAOP, textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
      d3d8rendst_SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    }
  } else {
    d3d8rendst_SetVertexAlpha(FALSE);
  }

  if (lighting && material != nullptr) {
    d3d8rendst_SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d3d8device_SetSurfaceProperties(&material->color.red, &material->surfaceProps,
                                    (geometry->flags & GEOMETRY_MODULATEMATERIALCOLOR) != 0);
  }

  d3d8device_SetStreamSource(0, v.buffer, v.stride);
  if (v.sprites) {
    // A sprite takes cSize.x alone as its size; the height is not used.
    d3d8rendst_SetRenderState(D3DRS_POINTSIZE, floatWord(data->cSize.x));
    drawSprites(v);
  } else {
    drawQuads(v);
  }

  // Stage 0 goes back to the diffuse argument for later draws.
  if (textureFactor) {
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    if (data->vertexAlphaBlend) d3d8rendst_SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  }
  d3d8rendst_SetRenderState(D3DRS_SHADEMODE, shadeMode);
  if (data->vertexAlphaBlend) {
    d3d8rendst_SetSrcBlend(static_cast<uint32_t>(keptSrc));
    d3d8rendst_SetDestBlend(static_cast<uint32_t>(keptDst));
  }
  // 0, so the atomic's default render does not draw the tank a second time.
  return 0;
}

IDirect3DIndexBuffer8* ptankd3d8_SharedIndexBuffer(uint32_t* numIndices) {
  if (numIndices != nullptr) *numIndices = module.numIndices;
  return module.indexBuffer;
}

float ptankd3d8_MaxPointSize() { return module.maxPointSize; }
