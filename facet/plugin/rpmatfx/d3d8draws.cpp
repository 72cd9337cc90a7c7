// The plain, unlit, environment and dual draws of one mesh, each in one pass where the device
// can and in two blended passes where it cannot.
#include <cmath>
#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8raster.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rpmatfx/d3d8effects.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "facet/world/world.h"

namespace matfx {
// Set by the render callback for the length of one object's meshes and cleared after it, so a draw
// reads it only while that callback runs.
Drawing drawing = {};
}  // namespace matfx

namespace {

using namespace matfx;

// Either texture-coordinate flag counts, so a geometry with only the second set still takes its
// base texture.
bool isTextured(uint32_t flags) { return (flags & (GEOMETRY_TEXTURED | GEOMETRY_TEXTURED2)) != 0; }

// A mesh without a material counts as opaque.
uint8_t materialAlpha(const InstanceData* mesh) {
  return mesh->material != nullptr ? mesh->material->color.alpha : 255;
}

// Vertex alpha as the mesh and its material ask, and the diffuse source that goes with it.
void meshAlpha(const InstanceData* mesh) {
  d3d8rendst_SetVertexAlpha(mesh->vertexAlpha || materialAlpha(mesh) < 255 ? TRUE : FALSE);
  d3d8rendst_SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, mesh->vertexAlpha ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
}

void drawMesh(const InstanceData* mesh) {
  d3d8device_SetPixelShader(0);
  d3d8device_SetVertexShader(mesh->vertexFormat);
  d3d8device_SetStreamSource(0, mesh->vertexBuffer, mesh->stride);
  D3D8pipe_DrawMesh(mesh);
}

// Sets colour arguments 1 and 2 only; a MULTIPLYADD stage also needs COLORARG0 set by its caller.
void setStage(DWORD stage, DWORD op, DWORD arg1, DWORD arg2) {
  d3d8rendst_SetTextureStageState(stage, D3DTSS_COLOROP, op);
  d3d8rendst_SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
  d3d8rendst_SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
}

void setStageAlpha(DWORD stage, DWORD op, DWORD arg1, DWORD arg2) {
  d3d8rendst_SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
  d3d8rendst_SetTextureStageState(stage, D3DTSS_ALPHAARG1, arg1);
  d3d8rendst_SetTextureStageState(stage, D3DTSS_ALPHAARG2, arg2);
}

// A stage past 0 back to off: no texture, no operation, no generated coordinates.
void emptyStage(DWORD stage) {
  d3d8rendst_SetTexture(nullptr, stage);
  d3d8rendst_SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d3d8rendst_SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d3d8rendst_SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  // The coordinate index goes back to the stage's own number, which is what an unused stage
  // expects.
  d3d8rendst_SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
}

// Stage 0 back to modulating texture by diffuse with its own coordinates (selecting diffuse
// when it holds no texture, as the render-state cache leaves an empty stage 0).
void restoreStage0() {
  // The operation follows whatever raster the cache says stage 0 holds at this moment, so callers
  // set stage 0's texture before they restore it.
  const DWORD op = d3d8rendst_GetCurrentRaster(0) != nullptr ? D3DTOP_MODULATE : D3DTOP_SELECTARG2;
  setStage(0, op, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  d3d8rendst_SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  d3d8rendst_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
}

uint32_t engineState(EngineRenderState state) {
  // The getter fills a pointer-sized slot, so it is read into a uintptr_t and then narrowed to the
  // 32-bit engine value.
  uintptr_t value = 0;  // the getter writes a whole word
  d3d8rendst_RenderStateGet(state, &value);
  return static_cast<uint32_t>(value);
}

void setEngineState(EngineRenderState state, uint32_t value) {
  // The engine setter takes its value in a pointer slot, so the number is widened and passed as a
  // pointer.
  d3d8rendst_RenderStateSet(state, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
}

// The raster format is shifted into the flag word's position before the palette bit is tested; a
// null texture or raster counts as not palettised.
bool palettised(const Texture* texture) {
  return texture != nullptr && texture->raster != nullptr &&
         ((static_cast<uint32_t>(texture->raster->format) << 8) & RASTER_PAL8) != 0;
}

// Two different 8-bit palettes cannot be sampled in one pass.
bool twoPalettes(const Texture* a, const Texture* b) {
  // A palettised texture paired with itself shares one raster and still passes.
  return palettised(a) && palettised(b) && a->raster != b->raster;
}

bool hasAlpha(Texture* texture) { return texture != nullptr && d3d8raster_TextureHasAlpha(texture) != 0; }

// Asks the device once whether it takes the set-up now in place; a refusal holds for good.
bool validated(int32_t& state) {
  // ValidateDevice checks the states in place, so callers set every stage first; 0 becomes 1 or -1
  // on the first call, and later calls only read it.
  if (state == 0) state = d3d8device_ValidateDevice(nullptr) ? 1 : -1;
  return state > 0;
}

// An engine matrix's rotation rows, without its position.
D3DMATRIX rotationOf(const Matrix& m) {
  // Translation is left at zero because the matrix only turns normals.
  D3DMATRIX out{};
  const V3d rows[3] = {m.right, m.up, m.at};
  for (int r = 0; r < 3; ++r) {
    out.m[r][0] = rows[r].x;
    out.m[r][1] = rows[r].y;
    out.m[r][2] = rows[r].z;
  }
  out.m[3][3] = 1.0f;
  return out;
}

// Camera-space normals (x, y) to texture coordinates (0.5x + 0.5, -0.5y + 0.5).
D3DMATRIX normalToUV() {
  D3DMATRIX out{};
  out._11 = 0.5f;
  out._22 = -0.5f;
  out._33 = 1.0f;
  out._41 = 0.5f;
  out._42 = 0.5f;
  return out;
}

// Row-major a times b, so a row vector passes through a first and then b, as Direct3D applies
// transforms.
D3DMATRIX product(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  }
  return out;
}

// The second, additive pass: the reflection's colour is scaled by texture alpha and added to what
// the mesh drew, so it can only brighten it.
void environmentPass(const InstanceData* mesh, const MatFXEnvMapData& env, uint32_t shininess) {
  effectPipesD3D8_SetEnvStage(env.texture, 0, env.frame);
  d3d8rendst_SetVertexAlpha(TRUE);
  d3d8rendst_SetSrcBlend(BLEND_SRCALPHA);
  d3d8rendst_SetDestBlend(BLEND_ONE);
  if (shininess == 255) {
    setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
  } else {
    // Shininess is copied into every byte of the factor: 128 becomes 0x80808080.
    d3d8rendst_SetRenderState(D3DRS_TEXTUREFACTOR, shininess * 0x01010101u);
    setStage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
  }
  d3d8rendst_SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d3d8rendst_SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  DWORD lighting = FALSE;
  // Lighting is saved so it can be restored after the draw.
  d3d8rendst_GetRenderState(D3DRS_LIGHTING, &lighting);
  d3d8rendst_SetRenderState(D3DRS_LIGHTING, FALSE);
  const OverPass pass;
  // Fog colour 0 is black, so under an additive blend the fogged part of the reflection adds
  // nothing.
  pass.begin(true, 0);
  drawMesh(mesh);
  d3d8rendst_SetRenderState(D3DRS_LIGHTING, lighting);
  pass.end();
  // The stage-0 restore reads the raster still bound there (the environment texture) and so picks
  // MODULATE.
  restoreStage0();
  restoreBlending();
}

// The reflection added in the same pass as the mesh: on stage 0 alone (full strength, no base
// texture) or on stage 1 over the base. False, with nothing drawn, when the device refuses the
// full-strength add over a base (asked once).
bool environmentOnePass(const InstanceData* mesh, const MatFXEnvMapData& env, uint32_t shininess, bool withBase) {
  if (shininess == 255 && !withBase) {
    effectPipesD3D8_SetEnvStage(env.texture, 0, env.frame);
    // Only the operation changes, so this adds the texture to diffuse through the TEXTURE and
    // DIFFUSE arguments that stage 0 is left with between draws.
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    drawMesh(mesh);
    restoreStage0();
    return true;
  }
  effectPipesD3D8_SetEnvStage(env.texture, 1, env.frame);
  if (shininess == 255) {
    setStage(1, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_CURRENT);
  } else {
    d3d8rendst_SetRenderState(D3DRS_TEXTUREFACTOR, shininess * 0x01010101u);
    // MULTIPLYADD computes arg0 + arg1 x arg2: the current colour plus the reflection scaled by
    // shininess.
    d3d8rendst_SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MULTIPLYADD);
    d3d8rendst_SetTextureStageState(1, D3DTSS_COLORARG0, D3DTA_CURRENT);
    d3d8rendst_SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d8rendst_SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  }
  // Stage 1 passes on the alpha that stage 0 produced, so the reflection never changes coverage.
  setStageAlpha(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
  // Only the full-strength add over a base is validated; the first refusal sends every later draw
  // of that kind to two passes.
  const bool taken = shininess != 255 || validated(deviceFacts()->envAddValid);
  if (taken) drawMesh(mesh);
  // Stage 1 is emptied even when nothing was drawn, so the caller's two-pass draw starts from a
  // single stage.
  emptyStage(1);
  return taken;
}

// The environment draw of one slot's settings; `afterBump` adds only the reflection.
void environmentDraw(const InstanceData* mesh, uint32_t flags, const MatFXEnvMapData& env, Texture* base,
                     bool afterBump) {
  const uint32_t shininess = effectPipesD3D8_Shininess(env.coefficient);
  // Nothing to reflect: after a bump draw the mesh is already drawn, so nothing more is needed;
  // otherwise it is drawn plain.
  if (shininess == 0 || env.texture == nullptr) {
    if (!afterBump) effectPipesD3D8_RenderPlain(mesh, flags, base);
    return;
  }
  if (mesh->vertexBuffer == nullptr) return;
  if (afterBump) {
    environmentPass(mesh, env, shininess);
    return;
  }
  meshAlpha(mesh);
  base = isTextured(flags) ? base : nullptr;
  d3d8rendst_SetTexture(base, 0);
  // Blending is needed when any alpha comes from the vertices, the material or the base texture.
  const bool translucent = mesh->vertexAlpha || materialAlpha(mesh) < 255 || hasAlpha(base);
  const EffectDeviceFacts& device = *deviceFacts();
  bool onePass = false;
  // One pass blends nothing, so a translucent mesh takes it only when the reflection is meant to
  // go through frame-buffer alpha. Example: a multi-texture device without MULTIPLYADD, a base
  // texture and shininess 128 takes two passes.
  if (!twoPalettes(base, env.texture) && (env.useFrameBufferAlpha || !translucent) && !hasAlpha(env.texture)) {
    // Over a base texture the reflection takes a second stage, and so a second texture.
    onePass = (device.multiplyAdd || shininess == 255) && (base == nullptr || device.multiTexture);
  }
  // A reflection with alpha would need the environment pixel shaders, which are never made.
  if (onePass && environmentOnePass(mesh, env, shininess, base != nullptr)) return;
  // Two-pass form: the mesh alone, then the reflection added over it.
  effectPipesD3D8_RenderPlain(mesh, flags, base);
  environmentPass(mesh, env, shininess);
}

// The one-pass colour operation of a dual blend pair, and whether it has one.
struct DualForm {
  uint32_t src;
  uint32_t dst;
  DWORD op;
  DWORD arg1;
};
constexpr DualForm dualForms[] = {
    {BLEND_DESTCOLOR, BLEND_ZERO, D3DTOP_MODULATE, D3DTA_TEXTURE},
    {BLEND_ZERO, BLEND_SRCCOLOR, D3DTOP_MODULATE, D3DTA_TEXTURE},
    {BLEND_SRCALPHA, BLEND_INVSRCALPHA, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE},
    {BLEND_DESTCOLOR, BLEND_SRCCOLOR, D3DTOP_MODULATE2X, D3DTA_TEXTURE},
    {BLEND_ONE, BLEND_ONE, D3DTOP_ADD, D3DTA_TEXTURE},
    {BLEND_ZERO, BLEND_SRCALPHA, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE},
};

// A linear search; a pair not in the table gets null and is drawn in two passes.
const DualForm* dualForm(uint32_t src, uint32_t dst) {
  for (const DualForm& form : dualForms) {
    if (form.src == src && form.dst == dst) return &form;
  }
  return nullptr;
}

// True when the blend multiplies the frame buffer by the dual texture's colour, as in (DESTCOLOR,
// ZERO) or (ZERO, SRCCOLOR).
bool multiplying(uint32_t src, uint32_t dst) { return src == BLEND_DESTCOLOR || dst == BLEND_SRCCOLOR; }

// Sets up the dual texture's one pass; false (nothing changed that the caller must undo beyond
// the stages) when the device refuses it.
bool dualOnePass(const DualForm& form, Texture* base, Texture* dual, uint32_t flags) {
  EffectDeviceFacts& device = *deviceFacts();
  const bool alphaBlend = form.op == D3DTOP_BLENDTEXTUREALPHA;
  // MODULATE2X is ruled out before any state is set.
  if (form.op == D3DTOP_MODULATE2X && !device.modulate2x) return false;
  if (base == nullptr) {
    d3d8rendst_SetTexture(dual, 0);
    if (alphaBlend) {
      // Blending the texture over an opaque white factor by its own alpha matches source alpha /
      // inverse source alpha over a white, untextured mesh; stage 1 then applies diffuse.
      d3d8rendst_SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
      setStage(0, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR);
      setStage(1, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
      setStageAlpha(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    } else {
      setStage(0, form.op, form.arg1, D3DTA_DIFFUSE);
    }
  } else {
    // The alpha blend over a base also needs a third stage to apply diffuse, so without one it is
    // refused before anything is set.
    if (alphaBlend && !device.threeStages) return false;
    // With a base, stage 0 holds the base texture alone and diffuse is applied last, after the
    // dual texture is combined.
    setStage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    d3d8rendst_SetTexture(dual, 1);
    // The dual texture's own coordinates when the geometry has a second set.
    d3d8rendst_SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, (flags & GEOMETRY_TEXTURED2) ? 1 : 0);
    setStage(1, form.op, form.arg1, D3DTA_CURRENT);
    // A plain modulate keeps the product of both textures' alphas when either has alpha; every
    // other form passes stage 0's alpha on.
    if (form.op == D3DTOP_MODULATE && form.arg1 == D3DTA_TEXTURE && (hasAlpha(base) || hasAlpha(dual))) {
      setStageAlpha(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    } else {
      setStageAlpha(1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    }
    if (device.threeStages) {
      setStage(2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_DIFFUSE);
      setStageAlpha(2, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
    }
  }
  // Validated last, once every stage it depends on has been set.
  if (form.op == D3DTOP_MODULATE2X && !validated(device.dualModulate2xValid)) return false;
  return true;
}

void undoDualOnePass(bool base) {
  restoreStage0();
  emptyStage(1);
  // Stage 2 is only touched on the path with a base and three stages, so only then is it emptied.
  if (base && deviceFacts()->threeStages) emptyStage(2);
}

}  // namespace

// Captures z-write, fog enable and fog colour at construction, so the object is made before
// begin() changes them.
matfx::OverPass::OverPass()
    : zWrite(engineState(ENGINESTATE_ZWRITEENABLE)),
      fog(engineState(ENGINESTATE_FOGENABLE)),
      fogColour(engineState(ENGINESTATE_FOGCOLOR)) {}

void matfx::OverPass::begin(bool setFog, uint32_t colour) const {
  d3d8rendst_SetZWrite(FALSE);
  // Fog colour changes only while fog is on, but end() writes the saved colour back either way.
  if (fog && setFog) setEngineState(ENGINESTATE_FOGCOLOR, colour);
}

void matfx::OverPass::end() const {
  // The second pass draws the same triangles at the same depth; z-write stays off during it, so
  // the depth buffer is left as the mesh pass wrote it.
  d3d8rendst_SetZWrite(static_cast<int32_t>(zWrite));
  setEngineState(ENGINESTATE_FOGCOLOR, fogColour);
}

void matfx::restoreBlending() {
  d3d8rendst_SetVertexAlpha(FALSE);
  d3d8rendst_SetSrcBlend(BLEND_SRCALPHA);
  d3d8rendst_SetDestBlend(BLEND_INVSRCALPHA);
  DWORD blending = FALSE;
  d3d8rendst_GetRenderState(D3DRS_ALPHABLENDENABLE, &blending);
  // Alpha testing is turned back on or off to match whether blending is on.
  d3d8rendst_SetRenderState(D3DRS_ALPHATESTENABLE, blending);
}

uint32_t effectPipesD3D8_Shininess(float coefficient) {
  const float scaled = coefficient * 255.0f;
  // The negated test also catches NaN, which fails every comparison. Example: 0.5 gives 127.5,
  // which rounds to 128; 1.2 and above give 255.
  if (!(scaled > 0.0f)) return 0;  // also NaN
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(std::lround(scaled));
}

void effectPipesD3D8_RenderUnlit(const InstanceData* mesh) {
  const bool alpha = mesh->vertexAlpha || materialAlpha(mesh) < 255;
  // When vertex alpha is already on, the blend in place is kept; when it is being turned on, the
  // blend is set to source alpha / inverse source alpha.
  if (alpha && !d3d8rendst_GetVertexAlpha()) {
    d3d8rendst_SetVertexAlpha(TRUE);
    d3d8rendst_SetSrcBlend(BLEND_SRCALPHA);
    d3d8rendst_SetDestBlend(BLEND_INVSRCALPHA);
  } else {
    d3d8rendst_SetVertexAlpha(alpha ? TRUE : FALSE);
  }
  d3d8rendst_SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, mesh->vertexAlpha ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
  // Draws with whatever stage 0 holds, which in the callback's black case is the opaque black
  // texture factor.
  if (mesh->vertexBuffer != nullptr) drawMesh(mesh);
}

void effectPipesD3D8_RenderPlain(const InstanceData* mesh, uint32_t flags, Texture* texture) {
  d3d8rendst_SetTexture(isTextured(flags) ? texture : nullptr, 0);
  meshAlpha(mesh);
  if (mesh->vertexBuffer != nullptr) drawMesh(mesh);
}

void effectPipesD3D8_SetEnvStage(Texture* texture, uint32_t stage, const Frame* frame) {
  d3d8rendst_SetTexture(texture, stage);
  // A cube map is addressed by the camera-space reflection vector directly, with no texture matrix
  // and without changing the stage's transform flags.
  if (texture != nullptr && texture->raster != nullptr && d3d8raster_RasterIsCubeMap(texture->raster)) {
    d3d8rendst_SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    return;
  }
  // COUNT2 makes the device keep only the transformed (u, v) of the generated three-component
  // normal.
  d3d8rendst_SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  d3d8rendst_SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  D3DMATRIX matrix = normalToUV();
  const auto* camera = static_cast<const RenderCamera*>(badevice_engineInstance->currentCamera);
  if (frame != nullptr && camera != nullptr && camera->object.frame != nullptr) {
    // Camera-space normals into the frame's space: through the camera's world matrix (its right
    // axis turned as the view turns it), then the frame's inverse; directions only.
    Matrix toFrame;
    bamatrix_Invert(&toFrame, baframe_GetLTM(const_cast<Frame*>(frame)));
    Matrix combined;
    bamatrix_Multiply(&combined, baframe_GetLTM(camera->object.frame), &toFrame);
    // The right axis is negated to match the handedness of the view, as the comment above says.
    combined.right = {-combined.right.x, -combined.right.y, -combined.right.z};
    // Applied before normalToUV: normals are first turned into the frame's space, then mapped to
    // (u, v).
    matrix = product(rotationOf(combined), matrix);
  }
  d3d8device_SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &matrix);
}

void effectPipesD3D8_RenderEnvMap(const InstanceData* mesh, uint32_t flags, int32_t slotIndex, Texture* baseTexture,
                                  Texture* envTexture) {
  const MatFXEffect* slot = nullptr;
  // An index outside the effect slots, or a slot holding another effect, leaves slot null.
  if (mesh->material != nullptr && slotIndex >= 0 && slotIndex < MATFX_NUMEFFECTS) {
    const MatFXMaterialData* record = recordOf(mesh->material);
    if (record != nullptr && record->effects[slotIndex].type == MATFX_ENVMAP) slot = &record->effects[slotIndex];
  }
  if (slot == nullptr) {
    // Only slot 0 draws the mesh when no environment effect is found there; slot 1 follows a bump
    // draw that has already drawn it.
    if (slotIndex == 0) effectPipesD3D8_RenderPlain(mesh, flags, baseTexture);
    return;
  }
  // A copy, so the caller's texture replaces the slot's without changing the material.
  MatFXEnvMapData env = slot->envMap;
  env.texture = envTexture;
  environmentDraw(mesh, flags, env, baseTexture, slotIndex == 1);
}

void matfx::environmentFallback(const InstanceData* mesh, uint32_t flags, Texture* base, Texture* envTexture) {
  const MatFXEffect* slot = mesh->material != nullptr ? findEffect(mesh->material, MATFX_ENVMAP) : nullptr;
  if (slot == nullptr || envTexture == nullptr) {
    effectPipesD3D8_RenderPlain(mesh, flags, base);
    return;
  }
  MatFXEnvMapData env = slot->envMap;
  env.texture = envTexture;
  environmentDraw(mesh, flags, env, base, false);
}

void effectPipesD3D8_RenderDual(const InstanceData* mesh, uint32_t flags, Texture* baseTexture,
                                Texture* dualTexture) {
  const MatFXEffect* slot = mesh->material != nullptr ? findEffect(mesh->material, MATFX_DUAL) : nullptr;
  if (slot == nullptr || dualTexture == nullptr) {
    effectPipesD3D8_RenderPlain(mesh, flags, baseTexture);
    return;
  }
  if (mesh->vertexBuffer == nullptr) return;
  const uint32_t src = slot->dual.srcBlendMode;
  const uint32_t dst = slot->dual.dstBlendMode;
  // The base is used only when the geometry has texture coordinates.
  Texture* base = isTextured(flags) ? baseTexture : nullptr;
  meshAlpha(mesh);
  d3d8rendst_SetTexture(base, 0);
  const DualForm* form = dualForm(src, dst);
  if (form != nullptr && deviceFacts()->multiTexture && !twoPalettes(base, dualTexture)) {
    if (dualOnePass(*form, base, dualTexture, flags)) {
      drawMesh(mesh);
      undoDualOnePass(base != nullptr);
      return;
    }
    // A refused one pass may have left the dual texture on stage 0, so stages are undone and the
    // base is put back before the two-pass form.
    undoDualOnePass(base != nullptr);
    d3d8rendst_SetTexture(base, 0);
  }
  // Two-pass form: the mesh with its base, then the dual texture blended over it with the slot's
  // own factors.
  effectPipesD3D8_RenderPlain(mesh, flags, baseTexture);
  d3d8rendst_SetTexture(dualTexture, 0);
  d3d8rendst_SetVertexAlpha(TRUE);
  // These three pairs use only colour, so alpha testing is turned off and no texel is dropped for
  // its alpha.
  if ((src == BLEND_DESTCOLOR && dst == BLEND_ZERO) || (src == BLEND_ZERO && dst == BLEND_SRCCOLOR) ||
      (src == BLEND_DESTCOLOR && dst == BLEND_SRCCOLOR)) {
    d3d8rendst_SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
  d3d8rendst_SetSrcBlend(src);
  d3d8rendst_SetDestBlend(dst);
  const OverPass pass;
  // An additive pass takes black fog, adding nothing where fogged; a multiplying pass takes white,
  // leaving the frame buffer unchanged there; other blends leave the fog colour alone.
  if (dst == BLEND_ONE) {
    pass.begin(true, 0);
  } else {
    pass.begin(multiplying(src, dst), 0xFFFFFFFF);
  }
  // The dual texture reads the second coordinate set when there is one; the index is reset to 0
  // after the draw.
  if (flags & GEOMETRY_TEXTURED2) d3d8rendst_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  drawMesh(mesh);
  pass.end();
  d3d8rendst_SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  restoreBlending();
}
