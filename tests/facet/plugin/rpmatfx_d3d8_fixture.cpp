#include "facet/plugin/rpmatfx_d3d8_fixture.h"

#include <cmath>
#include <cstdio>

#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/baresour.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/plugins.h"
#include "facet/world/bamateri.h"

// Fields run name, blend stages, simultaneous textures, multiply-add, modulate 2x. None of these
// devices gives add, so it keeps its default of true; only a test that sets it false loses the add
// operation.
const EffectDevice FULL_DEVICE = {"full", 8, 8, true, true};
const EffectDevice ONE_TEXTURE_DEVICE = {"one texture", 2, 1, true, true};
const EffectDevice TWO_STAGE_DEVICE = {"two stages", 2, 2, true, true};
const EffectDevice PLAIN_OPS_DEVICE = {"plain operations", 3, 2, false, false};
const EffectDevice ONE_STAGE_DEVICE = {"one stage", 1, 1, true, true};

// Rows are separated by bars. x is scaled by 0.5 and y by -0.5, and both are offset by 0.5. A
// normal component of 1 therefore gives u = 1 and v = 0, and -1 gives u = 0 and v = 1.
const char* const NORMAL_TO_UV = "[0.5 0 0 0|0 -0.5 0 0|0 0 1 0|0.5 0.5 0 0]";

void EffectsOnD3D8Test::beforeStart() {
  const EffectDevice kind = effectDevice();
  D3D8Adapter adapter = d3d8drivertest::BaseAdapter();
  // Every cap starts from the base adapter. Only the operations the device lacks are cleared, so a
  // device with every flag true keeps the base operation caps untouched.
  adapter.caps.MaxTextureBlendStages = kind.blendStages;
  adapter.caps.MaxSimultaneousTextures = kind.textures;
  if (!kind.multiplyAdd) adapter.caps.TextureOpCaps &= ~D3DTEXOPCAPS(D3DTOP_MULTIPLYADD);
  if (!kind.modulate2x) adapter.caps.TextureOpCaps &= ~D3DTEXOPCAPS(D3DTOP_MODULATE2X);
  if (!kind.add) adapter.caps.TextureOpCaps &= ~D3DTEXOPCAPS(D3DTOP_ADD);
  Script({adapter});
  ASSERT_EQ(rpmatfx_PluginAttach(), 1);
}

void EffectsOnD3D8Test::releaseMesh() {
  // The atomic and its frame go before the geometry the atomic draws. Both pointers are then
  // nulled, so a test's own releaseMesh followed by TearDown's call frees nothing twice.
  if (atomic_ != nullptr) destroyAtomicAndFrame(atomic_);
  if (geometry_ != nullptr) bageomet_Destroy(geometry_);
  atomic_ = nullptr;
  geometry_ = nullptr;
  baresour_EmptyArena();
}

void EffectsOnD3D8Test::TearDown() {
  releaseMesh();
  // Materials are destroyed before the textures they were given.
  for (Material* m : materials_) bamateri_Destroy(m);
  for (Texture* t : textures_) batextur_Destroy(t);
  WorldOnD3D8Test::TearDown();
}

Texture* EffectsOnD3D8Test::solidTexture(uint32_t argb, uint32_t format, int32_t size) {
  Image* image = baimage_Create(size, size, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) return nullptr;
  // Each pixel is written as red, green, blue, alpha bytes: 0xFF406080 gives 0x40, 0x60, 0x80,
  // 0xFF. Rows step by the image's stride rather than by 4 * size.
  for (int32_t y = 0; y < size; ++y) {
    uint8_t* row = image->pixels + y * image->stride;
    for (int32_t x = 0; x < size; ++x) {
      row[4 * x + 0] = static_cast<uint8_t>(argb >> 16);
      row[4 * x + 1] = static_cast<uint8_t>(argb >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(argb);
      row[4 * x + 3] = static_cast<uint8_t>(argb >> 24);
    }
  }
  // The asked format is ORed into the texture raster flags. On any failure, the raster and image
  // made so far are destroyed and null is returned, with nothing recorded.
  Raster* raster = baraster_Create(size, size, 0, RASTER_TEXTURE | format);
  if (raster == nullptr || baimras_RasterSetFromImage(raster, image) == nullptr) {
    if (raster != nullptr) baraster_Destroy(raster);
    baimage_Destroy(image);
    return nullptr;
  }
  baimage_Destroy(image);
  Texture* texture = batextur_Create(raster);
  if (texture != nullptr) textures_.push_back(texture);
  return texture;
}

Material* EffectsOnD3D8Test::material(Texture* texture) {
  Material* m = bamateri_Create();
  if (m == nullptr) return nullptr;
  if (texture != nullptr) bamateri_SetTexture(m, texture);
  materials_.push_back(m);
  return m;
}

ResEntry* EffectsOnD3D8Test::instanced(const std::vector<Material*>& materials, uint32_t flags) {
  constexpr int32_t vertices = 8;
  geometry_ = bageomet_Create(vertices, vertices - 2, flags | GEOMETRY_POSITIONS);
  if (geometry_ == nullptr) return nullptr;
  MorphTarget* target = &geometry_->morphTarget[0];
  for (int32_t i = 0; i < vertices; ++i) {
    // Vertex i sits at (i / 2, i % 2): 0 at (0,0), 1 at (0,1), 2 at (1,0), up to 7 at (3,1), a
    // zig-zag along x. Normals, prelit colours and texture sets are filled only when the
    // geometry's flags made room for them.
    const float x = static_cast<float>(i / 2), y = static_cast<float>(i % 2);
    target->verts[i] = {x, y, 0.0f};
    if (geometry_->flags & GEOMETRY_NORMALS) target->normals[i] = {0.0f, 0.0f, -1.0f};
    if (geometry_->flags & GEOMETRY_PRELIT) geometry_->preLitLum[i] = {200, 180, 160, 255};
    for (int32_t set = 0; set < geometry_->numTexCoordSets; ++set) {
      // u = x / 3 spans 0 to 1 over the strip, and each further set is offset by its index so that
      // the sets differ. v = 1 - y runs against y.
      geometry_->texCoords[set][i] = {x / 3.0f + static_cast<float>(set), 1.0f - y};
    }
  }
  // Triangle t uses vertices t, t+1 and t+2, so t runs 0 to 5 and fills the six triangles made. It
  // takes material t modulo the count: with three materials, triangles 0 and 3 share the first.
  for (int32_t t = 0; t + 2 < vertices; ++t) {
    Triangle* triangle = &geometry_->triangles[t];
    bageomet_SetTriangleVertexIndices(geometry_, triangle, static_cast<uint16_t>(t), static_cast<uint16_t>(t + 1),
                                      static_cast<uint16_t>(t + 2));
    bageomet_SetTriangleMaterial(geometry_, triangle, materials[static_cast<size_t>(t) % materials.size()]);
  }
  // The sphere is computed from the filled positions before unlocking. The atomic is made after
  // that, then its instance entry through the default all-in-one atomic callback.
  bageomet_CalcMorphTargetBoundingSphere(target, &target->boundingSphere);
  bageomet_Unlock(geometry_);
  atomic_ = atomicWith(geometry_);
  return D3D8pipe_CreateInstanceData(atomic_, geometry_, &geometry_->repEntry, geometry_->mesh,
                                     nodeD3D8AtomicAllInOne_InstanceCallBack);
}

// Lighting is set and flushed before the first Trace, whose lines are discarded. The second flush
// pushes out states the callback left pending, so they land in the returned trace.
std::vector<std::string> EffectsOnD3D8Test::render(ResEntry* entry, bool lighting, uint32_t flags) {
  d3d8rendst_SetRenderState(D3DRS_LIGHTING, lighting ? TRUE : FALSE);
  d3d8rendst_FlushStates();
  Trace();
  effectPipesD3D8_RenderCallBack(entry, atomic_, D3D8PIPE_ATOMIC, flags);
  d3d8rendst_FlushStates();
  return Trace();
}

bool isDraw(const std::string& line) {
  return line.rfind("DrawIndexedPrimitive(", 0) == 0 || line.rfind("DrawPrimitive(", 0) == 0;
}

DWORD DrawState::rs(uint32_t state) const {
  const auto found = renderStates.find(state);
  // A state that was never snapshotted or set returns a fixed sentinel rather than 0. A test
  // expecting 0 then fails instead of passing by accident.
  return found == renderStates.end() ? 0xDEADBEEF : found->second;
}

DWORD DrawState::tss(uint32_t stage, uint32_t type) const {
  // Keys are stage * 100 + type, the same packing that drawsOf and deviceStates use.
  const auto found = stageStates.find(stage * 100 + type);
  return found == stageStates.end() ? 0xDEADBEEF : found->second;
}

std::string DrawState::texture(uint32_t stage) const {
  const auto found = textures.find(stage);
  return found == textures.end() ? "?" : found->second;
}

std::vector<DrawState> drawsOf(const std::vector<std::string>& trace, const DrawState& device) {
  std::vector<DrawState> draws;
  // State accumulates. Each draw gets a copy of everything set so far, so a later draw inherits
  // states set before an earlier one unless they are reset between the two.
  DrawState now = device;
  for (const std::string& line : trace) {
    unsigned a = 0, b = 0, c = 0;
    char text[256] = {};
    // sscanf fills fields only when a format's literal prefix matches, so lines of other calls,
    // such as SetStreamSource, fall through and are ignored. %255[^)] takes the argument text up
    // to the closing parenthesis and fits the 256-byte buffer.
    if (std::sscanf(line.c_str(), "SetRenderState(%u,%u)", &a, &b) == 2) {
      now.renderStates[a] = b;
    } else if (std::sscanf(line.c_str(), "SetTextureStageState(%u,%u,%u)", &a, &b, &c) == 3) {
      now.stageStates[a * 100 + b] = c;
    } else if (std::sscanf(line.c_str(), "SetTexture(%u,%255[^)])", &a, text) == 2) {
      now.textures[a] = text;
    } else if (std::sscanf(line.c_str(), "SetTransform(%u,%255[^)])", &a, text) == 2) {
      now.transforms[a] = text;
    } else if (std::sscanf(line.c_str(), "SetVertexShader(%255[^)])", text) == 1) {
      now.vertexShader = text;
    } else if (isDraw(line)) {
      now.call = line;
      draws.push_back(now);
    }
  }
  return draws;
}

DrawState deviceStates(IDirect3DDevice8* device) {
  DrawState state;
  // Only these render states, stages 0 to 2 and their texture transforms are read. Anything else a
  // draw checks must come from the trace, or it reads as the sentinel.
  for (uint32_t rs : {D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,
                      D3DRS_ALPHABLENDENABLE, D3DRS_FOGCOLOR, D3DRS_TEXTUREFACTOR, D3DRS_LIGHTING}) {
    device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(rs), &state.renderStates[rs]);
  }
  DWORD shader = 0;
  device->GetVertexShader(&shader);
  char handle[32];
  std::snprintf(handle, sizeof handle, "0x%X", static_cast<unsigned>(shader));
  state.vertexShader = handle;
  for (uint32_t stage = 0; stage < 3; ++stage) {
    for (uint32_t type : {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1,
                          D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTSS_COLORARG0}) {
      device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type),
                                   &state.stageStates[stage * 100 + type]);
    }
    D3DMATRIX m{};
    device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &m);
    char text[256];
    // The matrix is printed with %g in the same bracketed row form as NORMAL_TO_UV, so the
    // snapshot and traced matrices compare as strings.
    std::snprintf(text, sizeof text, "[%g %g %g %g|%g %g %g %g|%g %g %g %g|%g %g %g %g]", m._11, m._12, m._13, m._14,
                  m._21, m._22, m._23, m._24, m._31, m._32, m._33, m._34, m._41, m._42, m._43, m._44);
    state.transforms[D3DTS_TEXTURE0 + stage] = text;
    IDirect3DBaseTexture8* texture = nullptr;
    device->GetTexture(stage, &texture);
    // Textures are reduced to "held" or "0", which lets draws tell an empty stage from a bound
    // one. The reference that GetTexture adds is released.
    state.textures[stage] = texture != nullptr ? "held" : "0";
    if (texture != nullptr) texture->Release();
  }
  return state;
}
