// The render-state cache: the deferred Direct3D layer with its dirty lists, the engine's render
// states with their translation tables, texture-stage binding, and the device's states at start
// and after a reset.
#include "facet/driver/d3d8/d3d8rendst.h"

#include <cstring>

#include "facet/core/bacamera.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8raster.h"

namespace {

constexpr DWORD stateCount = D3DRS_COUNT;
constexpr DWORD stages = D3D8_TEXTURE_STAGES;
// Every stage's texture-stage states share one flat table: type t of stage s sits at index s *
// D3DTSS_COUNT + t, and FlushStates splits the index again with / and %.
constexpr DWORD stageStateCount = stages * D3DTSS_COUNT;

// One deferred table: what the setters asked for, what the device last took (and whether it
// took anything yet), and the entries to look at in the next flush, in the order they changed.
template <DWORD N>
struct Deferred {
  // The value last asked for. After forget it reads 0xFFFFFFFF, which the Get functions hand back
  // for any state not set since.
  DWORD pending[N];
  // True while the index is in dirtyList, so each index is listed at most once and dirtyCount
  // never exceeds N.
  bool dirty[N];
  // Means something only where known is true; after forget every entry is unknown, so the first
  // set of any value is listed and sent even if it equals sent.
  DWORD sent[N];
  bool known[N];
  // Indices are stored as uint16_t, so N must stay within 65536.
  uint16_t dirtyList[N];
  DWORD dirtyCount;

  // Used at start and after a reset, when nothing is known of the device's states: every entry
  // becomes unknown and any changes not yet flushed are dropped.
  void forget() {
    for (DWORD i = 0; i < N; ++i) {
      pending[i] = sent[i] = 0xFFFFFFFF;
      dirty[i] = known[i] = false;
    }
    dirtyCount = 0;
  }
  void set(DWORD i, DWORD value) {
    // A value equal to pending is skipped only once the device has taken something for this index.
    // A value changed twice before a flush is listed once, and only the last value is sent.
    if (value == pending[i] && known[i]) return;
    pending[i] = value;
    if (!dirty[i]) {
      dirty[i] = true;
      dirtyList[dirtyCount++] = static_cast<uint16_t>(i);
    }
  }
  // `send` returns whether the device took the value; only what it took counts as sent.
  template <typename Send>
  void flush(Send send) {
    // Walks the list in the order entries first changed. An entry set back to what the device
    // already has is dropped without a call: with sent A, setting B then A sends nothing.
    for (DWORD k = 0; k < dirtyCount; ++k) {
      const DWORD i = dirtyList[k];
      dirty[i] = false;
      if (known[i] && pending[i] == sent[i]) continue;
      // If send fails, sent and known keep their old values, yet the entry still leaves the list;
      // it is not sent again until a later set lists it.
      if (send(i, pending[i])) {
        sent[i] = pending[i];
        known[i] = true;
      }
    }
    dirtyCount = 0;
  }
};

// The engine-level copy of what each stage was last asked for; the setters compare against it, so
// a repeated value issues no setTSS. filter is an engine filter mode (0-6), or 0xFFFFFFFF to force
// the next row out; anisotropy above 1 means anisotropic filters stand in place of the row.
struct Stage {
  Raster* raster;
  uint32_t filter;
  uint32_t addressU;
  uint32_t addressV;
  uint32_t border;
  uint8_t anisotropy;
};

// The engine-level values that RenderStateGet returns and that Restore rebuilds the device from.
// Open zeroes the whole struct before setting its defaults.
struct EngineStates {
  uint32_t zWrite, zTest;
  uint32_t shadeMode, cullMode;
  uint32_t srcBlend, destBlend;
  uint32_t vertexAlpha, stage0Alpha;
  uint32_t fogEnable, fogType, fogColour;
  float fogDensity;
  uint32_t stencil[8];   // enable, fail, z fail, pass, function, reference, mask, write mask
  uint32_t stencilSet;   // bit n: stencil[n] was set by the engine and so reached the device
  Stage stage[stages];
};

// One deferred table for render states and one for texture-stage states, both kept for the
// program's lifetime.
Deferred<stateCount> rs;
Deferred<stageStateCount> tss;
EngineStates e;

D3D8Driver& g = d3d8driver;

// Filter modes 0-6 as min, mag and mip filters.
constexpr DWORD filterTable[7][3] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {1, 1, 1}, {2, 2, 1}, {1, 1, 2}, {2, 2, 2}};
// Engine fog types 0-3 index this table; setFogType and RenderStateSet refuse types above 3 before
// indexing.
constexpr DWORD fogTable[4] = {D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};
// Slot n here matches stencil[n], bit n of stencilSet, and engine state ENGINESTATE_STENCILENABLE
// + n.
constexpr D3DRENDERSTATETYPE stencilStates[8] = {D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL,
                                                 D3DRS_STENCILPASS,   D3DRS_STENCILFUNC, D3DRS_STENCILREF,
                                                 D3DRS_STENCILMASK,   D3DRS_STENCILWRITEMASK};

void setRS(D3DRENDERSTATETYPE state, DWORD value) { rs.set(state, value); }
// No range check here; the public setters check stage and type first.
void setTSS(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) { tss.set(stage * D3DTSS_COUNT + type, value); }

// Copies the float's bit pattern, so it can travel as a DWORD render state and be compared
// exactly; 0.0f and -0.0f therefore count as different values.
DWORD floatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

// Table fog is used only when the device reports both table fog and w-based fog; otherwise the
// mode goes to vertex fog.
bool tableFog() {
  const DWORD caps = g.caps.RasterCaps;
  return (caps & D3DPRASTERCAPS_FOGTABLE) && (caps & D3DPRASTERCAPS_WFOG);
}

// Exactly one of the two fog modes carries the mode; the other is set to none.
void setFogModes(DWORD mode) {
  if (tableFog()) {
    setRS(D3DRS_FOGTABLEMODE, mode);
    setRS(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
  } else {
    setRS(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    setRS(D3DRS_FOGVERTEXMODE, mode);
  }
}

// A mode of 7 or more, including the 0xFFFFFFFF marker, falls back to row 0. Example: mode 4 sends
// min 2, mag 2, mip 1.
void sendFilterRow(DWORD stage, uint32_t mode) {
  const DWORD* row = filterTable[mode < 7 ? mode : 0];
  setTSS(stage, D3DTSS_MINFILTER, row[0]);
  setTSS(stage, D3DTSS_MAGFILTER, row[1]);
  setTSS(stage, D3DTSS_MIPFILTER, row[2]);
}

// Updates the cache itself, so callers pass the Stage field by reference.
void setAddress(DWORD stage, D3DTEXTURESTAGESTATETYPE type, uint32_t& cache, uint32_t mode) {
  if (mode == cache) return;
  setTSS(stage, type, mode);
  cache = mode;
}

// A cached engine value and the Direct3D state it is sent as.
void mechanical(uint32_t& cache, D3DRENDERSTATETYPE state, uint32_t value) {
  if (value == cache) return;
  setRS(state, value);
  cache = value;
}

// A value is skipped only if the engine has already set that slot to it. Because Open zeroes
// stencilSet, the first set of each slot is always listed, even a 0. Always returns TRUE.
int32_t setStencil(int n, uint32_t value) {
  const uint32_t bit = 1u << n;
  if ((e.stencilSet & bit) && e.stencil[n] == value) return TRUE;
  setRS(stencilStates[n], value);
  e.stencil[n] = value;
  e.stencilSet |= bit;
  return TRUE;
}

// Types above 3 are ignored. For type 1, fog start and end are rewritten on every call, even when
// the type did not change, so they follow the camera; with no camera they keep their last values.
void setFogType(uint32_t type) {
  if (type > 3) return;
  if (type != e.fogType) {
    setFogModes(fogTable[type]);
    e.fogType = type;
  }
  // Linear fog runs from the camera's fog distance to its far plane.
  if (type == 1 && g.camera != nullptr) {
    setRS(D3DRS_FOGSTART, floatBits(g.camera->fogPlane));
    setRS(D3DRS_FOGEND, floatBits(g.camera->farPlane));
  }
}

// Leaving anisotropy resets MAXANISOTROPY to 1 and spoils the filter cache, so the row below is
// sent whatever mode is asked.
void setFilter(DWORD stage, uint32_t mode) {
  Stage& s = e.stage[stage];
  if (s.anisotropy > 1) {
    setTSS(stage, D3DTSS_MAXANISOTROPY, 1);
    s.anisotropy = 1;
    s.filter = 0xFFFFFFFF;  // the anisotropic filters replaced the row
  }
  if (mode == s.filter) return;
  sendFilterRow(stage, mode);
  s.filter = mode;
}

// ext->alpha is read only once the texture is non-null, by && short-circuit.
bool rasterHasAlpha(Raster* raster) {
  const D3D8RasterExt* ext = d3d8raster_GetExt(raster);
  return d3d8raster_GetTexture(raster) != nullptr && ext->alpha;
}

// Stage 0's alpha operation for the current stage-0 alpha and vertex alpha.
void stage0AlphaOp() {
  // Texture alpha comes from stage 0's raster and vertex alpha from the diffuse colour; when both
  // are on, they are multiplied.
  if (e.stage0Alpha && e.vertexAlpha) {
    setTSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    setTSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    setTSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  } else if (e.stage0Alpha) {
    setTSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    setTSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  } else if (e.vertexAlpha) {
    setTSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    setTSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  } else {
    setTSS(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
}

// Step 1 of set-up and restore: nothing is known of the device's states.
void forgetAll() {
  rs.forget();
  tss.forget();
}

// The stage's texture bound at once (textures are not deferred), its bound raster forgotten.
void unbindStage(DWORD stage) {
  g.device->SetTexture(stage, nullptr);
  e.stage[stage].raster = nullptr;
}

// Sent by both Open and Restore. Dithering follows the device's dither cap, and every material
// colour comes from the material rather than the vertex.
void materialSources() {
  setRS(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  setRS(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
  setRS(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
  setRS(D3DRS_DITHERENABLE, g.caps.RasterCaps & D3DPRASTERCAPS_DITHER);
  setRS(D3DRS_SPECULARENABLE, FALSE);
  setRS(D3DRS_LOCALVIEWER, FALSE);
  setRS(D3DRS_AMBIENT, 0xFFFFFFFF);
  setRS(D3DRS_NORMALIZENORMALS, FALSE);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Deferred layer

int32_t d3d8rendst_SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  // Out-of-range states are refused before indexing the table.
  if (state >= stateCount) return FALSE;
  rs.set(state, value);
  return TRUE;
}

// Returns the pending value, not what the device holds: it may be unsent, or 0xFFFFFFFF for a
// state not set since the last forget.
int32_t d3d8rendst_GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state >= stateCount || value == nullptr) return FALSE;
  *value = rs.pending[state];
  return TRUE;
}

int32_t d3d8rendst_SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= stages || type >= D3DTSS_COUNT) return FALSE;
  setTSS(stage, type, value);
  return TRUE;
}

int32_t d3d8rendst_GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (stage >= stages || type >= D3DTSS_COUNT || value == nullptr) return FALSE;
  *value = tss.pending[stage * D3DTSS_COUNT + type];
  return TRUE;
}

// Without a device nothing is sent, and the dirty lists keep their entries for a later flush.
// Render states go out before texture-stage states.
void d3d8rendst_FlushStates() {
  if (g.device == nullptr) return;
  rs.flush([](DWORD state, DWORD value) {
    return g.device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value) == D3D_OK;
  });
  tss.flush([](DWORD index, DWORD value) {
    return g.device->SetTextureStageState(index / D3DTSS_COUNT, static_cast<D3DTEXTURESTAGESTATETYPE>(
                                                                    index % D3DTSS_COUNT),
                                          value) == D3D_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// Engine-level setters

int32_t d3d8rendst_SetShadeMode(uint32_t mode) {
  mechanical(e.shadeMode, D3DRS_SHADEMODE, mode);
  return TRUE;
}

int32_t d3d8rendst_SetCullMode(uint32_t mode) {
  mechanical(e.cullMode, D3DRS_CULLMODE, mode);
  return TRUE;
}

int32_t d3d8rendst_SetSrcBlend(uint32_t blend) {
  mechanical(e.srcBlend, D3DRS_SRCBLEND, blend);
  return TRUE;
}

int32_t d3d8rendst_SetDestBlend(uint32_t blend) {
  mechanical(e.destBlend, D3DRS_DESTBLEND, blend);
  return TRUE;
}

// Each stencil setter passes its slot number in stencilStates.
int32_t d3d8rendst_SetStencilEnable(uint32_t enable) { return setStencil(0, enable); }
int32_t d3d8rendst_SetStencilFail(uint32_t operation) { return setStencil(1, operation); }
int32_t d3d8rendst_SetStencilZFail(uint32_t operation) { return setStencil(2, operation); }
int32_t d3d8rendst_SetStencilPass(uint32_t operation) { return setStencil(3, operation); }
int32_t d3d8rendst_SetStencilFunction(uint32_t function) { return setStencil(4, function); }
int32_t d3d8rendst_SetStencilRef(uint32_t reference) { return setStencil(5, reference); }
int32_t d3d8rendst_SetStencilMask(uint32_t mask) { return setStencil(6, mask); }
int32_t d3d8rendst_SetStencilWriteMask(uint32_t mask) { return setStencil(7, mask); }

int32_t d3d8rendst_SetTextureAddressU(uint32_t mode) {
  setAddress(0, D3DTSS_ADDRESSU, e.stage[0].addressU, mode);
  return TRUE;
}

int32_t d3d8rendst_SetTextureAddressV(uint32_t mode) {
  setAddress(0, D3DTSS_ADDRESSV, e.stage[0].addressV, mode);
  return TRUE;
}

// Sets U, then V; the result is V's, and both setters return TRUE.
int32_t d3d8rendst_SetTextureAddress(uint32_t mode) {
  d3d8rendst_SetTextureAddressU(mode);
  return d3d8rendst_SetTextureAddressV(mode);
}

int32_t d3d8rendst_SetTextureFilter(uint32_t mode) {
  setFilter(0, mode);
  return TRUE;
}

int32_t d3d8rendst_SetBorderColor(uint32_t colour) {
  Stage& s = e.stage[0];
  if (colour != s.border) {
    setTSS(0, D3DTSS_BORDERCOLOR, colour);
    s.border = colour;
  }
  return TRUE;
}

// ZENABLE is kept equal to zTest || zWrite, so it changes here only while z writes are off.
// Example: with zWrite 1, turning the test off leaves ZENABLE on and sets ZFUNC to ALWAYS, so
// depth is still written but every pixel passes.
int32_t d3d8rendst_SetZTest(int32_t enable) {
  const uint32_t on = enable != 0;
  if (on == e.zTest) return TRUE;
  if (!e.zWrite) setRS(D3DRS_ZENABLE, on);
  setRS(D3DRS_ZFUNC, on ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
  e.zTest = on;
  return TRUE;
}

// The mirror of SetZTest: ZENABLE follows only while the z test is off; while the test is on, it
// stays TRUE.
int32_t d3d8rendst_SetZWrite(int32_t enable) {
  const uint32_t on = enable != 0;
  if (on == e.zWrite) return TRUE;
  if (!e.zTest) setRS(D3DRS_ZENABLE, on);
  setRS(D3DRS_ZWRITEENABLE, on);
  e.zWrite = on;
  return TRUE;
}

// Blending and alpha test are on while either vertex alpha or stage-0 texture alpha is on, so they
// change here only when stage 0 has no alpha.
int32_t d3d8rendst_SetVertexAlpha(int32_t enable) {
  const uint32_t on = enable != 0;
  if (on == e.vertexAlpha) return TRUE;
  e.vertexAlpha = on;
  if (!e.stage0Alpha) {
    setRS(D3DRS_ALPHABLENDENABLE, on);
    setRS(D3DRS_ALPHATESTENABLE, on);
  }
  stage0AlphaOp();
  return TRUE;
}

int32_t d3d8rendst_GetVertexAlpha() { return static_cast<int32_t>(e.vertexAlpha); }

// Stage 0's alpha flag is updated before the early return, so the blend states follow even when
// the same raster is set again.
int32_t d3d8rendst_SetRaster(Raster* raster, DWORD stage) {
  if (stage >= stages) return FALSE;
  IDirect3DBaseTexture8* texture = d3d8raster_GetTexture(raster);
  if (stage == 0) {
    const uint32_t alpha = rasterHasAlpha(raster);
    if (alpha != e.stage0Alpha) {
      e.stage0Alpha = alpha;
      if (!e.vertexAlpha) {
        setRS(D3DRS_ALPHABLENDENABLE, alpha);
        setRS(D3DRS_ALPHATESTENABLE, alpha);
      }
    }
  }
  Stage& s = e.stage[stage];
  // If the raster equals the bound one, the texture, palette and stage ops are left as they are.
  if (raster == s.raster) return TRUE;
  if (texture != nullptr) {
    // The texture goes to the device at once, outside the deferred tables; the stage ops below are
    // deferred. Colour is texture times diffuse at stage 0, and texture times the current colour
    // at later stages.
    g.device->SetTexture(stage, texture);
    if (const D3D8PaletteRecord* palette = d3d8raster_GetExt(raster)->palette) {
      g.device->SetCurrentTexturePalette(palette->number);
    }
    setTSS(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    setTSS(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    if (stage == 0) {
      setTSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      stage0AlphaOp();
    } else {
      setTSS(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
      // At later stages, the texture's alpha multiplies in only when both stage 0 and this raster
      // have alpha; otherwise the current alpha passes through if any alpha is in use.
      if (e.stage0Alpha && rasterHasAlpha(raster)) {
        setTSS(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        setTSS(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        setTSS(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
      } else if (e.stage0Alpha || e.vertexAlpha) {
        setTSS(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        setTSS(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
      } else {
        setTSS(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      }
    }
  } else {
    // With no texture, stage 0 falls back to the diffuse colour and later stages are disabled.
    g.device->SetTexture(stage, nullptr);
    if (stage == 0) {
      setTSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
      setTSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      if (e.vertexAlpha) {
        setTSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        setTSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
      } else {
        setTSS(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
      }
    } else {
      setTSS(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
      setTSS(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
  }
  s.raster = raster;
  return TRUE;
}

// Out-of-range stages read as no raster.
Raster* d3d8rendst_GetCurrentRaster(DWORD stage) { return stage < stages ? e.stage[stage].raster : nullptr; }

// The raster, then the address modes, then the filter are applied. An anisotropy above 1 from the
// raster's extension puts anisotropic min and mag filters and a linear mip filter in place of the
// filter row.
int32_t d3d8rendst_SetTexture(Texture* texture, DWORD stage) {
  if (stage >= stages) return FALSE;
  Stage& s = e.stage[stage];
  if (texture == nullptr) {
    d3d8rendst_SetRaster(nullptr, stage);
    // Leaving anisotropic filtering without a texture sends the cached filter row again.
    if (s.anisotropy > 1) {
      setTSS(stage, D3DTSS_MAXANISOTROPY, 1);
      sendFilterRow(stage, s.filter);
    }
    s.anisotropy = 1;
    return TRUE;
  }
  // Example: filterAddressing 0x2104 gives filter 4, address U 1 and address V 2.
  const uint32_t filter = texture->filterAddressing & 0xFF;
  const uint32_t addressU = (texture->filterAddressing >> 8) & 0xF;
  const uint32_t addressV = (texture->filterAddressing >> 12) & 0xF;
  d3d8rendst_SetRaster(texture->raster, stage);
  setAddress(stage, D3DTSS_ADDRESSU, s.addressU, addressU);
  setAddress(stage, D3DTSS_ADDRESSV, s.addressV, addressV);
  const D3D8RasterExt* ext = d3d8raster_GetExt(texture->raster);
  // A raster with no extension counts as anisotropy 1.
  const uint8_t anisotropy = ext != nullptr ? ext->maxAnisotropy : 1;
  if (anisotropy != s.anisotropy) {
    setTSS(stage, D3DTSS_MAXANISOTROPY, anisotropy);
    if (anisotropy > 1) {
      setTSS(stage, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC);
      setTSS(stage, D3DTSS_MAGFILTER, D3DTEXF_ANISOTROPIC);
      setTSS(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    } else {
      sendFilterRow(stage, filter);
      s.filter = filter;
    }
    s.anisotropy = anisotropy;
  } else if (filter != s.filter) {
    if (anisotropy <= 1) sendFilterRow(stage, filter);
    s.filter = filter;
  }
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The device block's hooks

int32_t d3d8rendst_RenderStateSet(int32_t state, void* value) {
  // The pointer carries the state's word itself; only its low 32 bits are kept.
  const auto word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  switch (state) {
    case ENGINESTATE_TEXTURERASTER:
      return d3d8rendst_SetRaster(static_cast<Raster*>(value), 0);
    case ENGINESTATE_TEXTUREADDRESS:
      return d3d8rendst_SetTextureAddress(word);
    case ENGINESTATE_TEXTUREADDRESSU:
      return d3d8rendst_SetTextureAddressU(word);
    case ENGINESTATE_TEXTUREADDRESSV:
      return d3d8rendst_SetTextureAddressV(word);
    case ENGINESTATE_STATE5:
      return word != 0;
    case ENGINESTATE_ZTESTENABLE:
      return d3d8rendst_SetZTest(static_cast<int32_t>(word));
    case ENGINESTATE_SHADEMODE:
      return d3d8rendst_SetShadeMode(word);
    case ENGINESTATE_ZWRITEENABLE:
      return d3d8rendst_SetZWrite(static_cast<int32_t>(word));
    case ENGINESTATE_TEXTUREFILTER:
      return d3d8rendst_SetTextureFilter(word);
    case ENGINESTATE_SRCBLEND:
      return d3d8rendst_SetSrcBlend(word);
    case ENGINESTATE_DESTBLEND:
      return d3d8rendst_SetDestBlend(word);
    case ENGINESTATE_VERTEXALPHAENABLE:
      return d3d8rendst_SetVertexAlpha(static_cast<int32_t>(word));
    case ENGINESTATE_BORDERCOLOR:
      return d3d8rendst_SetBorderColor(word);
    case ENGINESTATE_FOGENABLE:
      // Fog needs the device's vertex or table fog; without either it stays off.
      if (word != 0 && !(g.caps.RasterCaps & (D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE))) return TRUE;
      mechanical(e.fogEnable, D3DRS_FOGENABLE, word != 0);
      return TRUE;
    case ENGINESTATE_FOGCOLOR:
      mechanical(e.fogColour, D3DRS_FOGCOLOR, word);
      return TRUE;
    case ENGINESTATE_FOGTYPE:
      // Types above 3 are refused here with FALSE; setFogType would silently ignore them.
      if (word > 3) return FALSE;
      setFogType(word);
      return TRUE;
    case ENGINESTATE_FOGDENSITY: {
      // Only fog density is passed by address. It is compared by bits and cached even when nothing
      // is sent.
      if (value == nullptr) return FALSE;
      const float density = *static_cast<const float*>(value);
      if (floatBits(density) != floatBits(e.fogDensity)) setRS(D3DRS_FOGDENSITY, floatBits(density));
      e.fogDensity = density;
      return TRUE;
    }
    case ENGINESTATE_STATE18:
      return FALSE;
    case ENGINESTATE_STATE19:
      return word == 0;
    case ENGINESTATE_CULLMODE:
      return d3d8rendst_SetCullMode(word);
    case ENGINESTATE_STENCILENABLE:
    case ENGINESTATE_STENCILFAIL:
    case ENGINESTATE_STENCILZFAIL:
    case ENGINESTATE_STENCILPASS:
    case ENGINESTATE_STENCILFUNCTION:
    case ENGINESTATE_STENCILFUNCTIONREF:
    case ENGINESTATE_STENCILFUNCTIONMASK:
    case ENGINESTATE_STENCILFUNCTIONWRITEMASK:
      // Engine ids 21-28 map to stencil slots 0-7.
      return setStencil(state - ENGINESTATE_STENCILENABLE, word);
    default:
      return FALSE;
  }
}

// Each value is written as a full uintptr_t, so out needs room for one; fog density alone writes
// just a float.
int32_t d3d8rendst_RenderStateGet(int32_t state, void* out) {
  if (out == nullptr) return FALSE;
  auto put = [out](uintptr_t v) {
    *static_cast<uintptr_t*>(out) = v;
    return TRUE;
  };
  const Stage& s0 = e.stage[0];
  switch (state) {
    case ENGINESTATE_TEXTURERASTER:
      return put(reinterpret_cast<uintptr_t>(s0.raster));
    case ENGINESTATE_TEXTUREADDRESS:
      // When U and V differ there is no single address mode, so 0 is written and FALSE returned.
      if (s0.addressU != s0.addressV) {
        put(0);
        return FALSE;
      }
      return put(s0.addressU);
    case ENGINESTATE_TEXTUREADDRESSU:
      return put(s0.addressU);
    case ENGINESTATE_TEXTUREADDRESSV:
      return put(s0.addressV);
    case ENGINESTATE_ZTESTENABLE:
      return put(e.zTest);
    case ENGINESTATE_SHADEMODE:
      return put(e.shadeMode);
    case ENGINESTATE_ZWRITEENABLE:
      return put(e.zWrite);
    case ENGINESTATE_TEXTUREFILTER:
      return put(s0.filter);
    case ENGINESTATE_SRCBLEND:
      return put(e.srcBlend);
    case ENGINESTATE_DESTBLEND:
      return put(e.destBlend);
    case ENGINESTATE_VERTEXALPHAENABLE:
      return put(e.vertexAlpha);
    case ENGINESTATE_BORDERCOLOR:
      return put(s0.border);
    case ENGINESTATE_FOGENABLE:
      return put(e.fogEnable);
    case ENGINESTATE_FOGCOLOR:
      return put(e.fogColour);
    case ENGINESTATE_FOGTYPE:
      return put(e.fogType);
    case ENGINESTATE_FOGDENSITY:
      std::memcpy(out, &e.fogDensity, sizeof e.fogDensity);
      return TRUE;
    case ENGINESTATE_CULLMODE:
      return put(e.cullMode);
    case ENGINESTATE_STENCILENABLE:
    case ENGINESTATE_STENCILFAIL:
    case ENGINESTATE_STENCILZFAIL:
    case ENGINESTATE_STENCILPASS:
    case ENGINESTATE_STENCILFUNCTION:
    case ENGINESTATE_STENCILFUNCTIONREF:
    case ENGINESTATE_STENCILFUNCTIONMASK:
    case ENGINESTATE_STENCILFUNCTIONWRITEMASK:
      return put(e.stencil[state - ENGINESTATE_STENCILENABLE]);
    default:  // 5, 18, 19 and ids outside 1-28
      return FALSE;
  }
}

// ---------------------------------------------------------------------------------------------
// Device start and reset

void d3d8rendst_Open() {
  // Forgetting first lists every set below, so each is sent even where the device may already hold
  // the value.
  forgetAll();
  // Zeroing also clears stencilSet, so no stencil state is sent until the engine sets one; vertex
  // alpha, stage-0 alpha and fog enable start at 0.
  std::memset(&e, 0, sizeof e);
  setRS(D3DRS_FOGENABLE, FALSE);
  // Fog type 1 is recorded with linear modes, but no fog start or end is set until setFogType runs
  // with a camera.
  e.fogType = 1;
  e.fogDensity = 1.0f;
  setFogModes(D3DFOG_LINEAR);
  setRS(D3DRS_FOGCOLOR, 0);
  setRS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  e.shadeMode = D3DSHADE_GOURAUD;
  setRS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  setRS(D3DRS_ZWRITEENABLE, TRUE);
  setRS(D3DRS_ZENABLE, TRUE);
  e.zWrite = e.zTest = 1;
  // The filter is linear when the device can minify linearly, else nearest. It is sent as min and
  // mag with no mip filter and cached as each stage's engine filter mode.
  const uint32_t filter = (g.caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) ? FILTER_LINEAR : FILTER_NEAREST;
  for (DWORD stage = 0; stage < stages; ++stage) {
    Stage& s = e.stage[stage];
    // Binding happens at once and clears the cached raster, so the next SetRaster on this stage
    // always binds.
    unbindStage(stage);
    setTSS(stage, D3DTSS_MINFILTER, filter);
    setTSS(stage, D3DTSS_MAGFILTER, filter);
    setTSS(stage, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    s.filter = filter;
    setTSS(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    setTSS(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    s.addressU = s.addressV = D3DTADDRESS_WRAP;
    setTSS(stage, D3DTSS_BORDERCOLOR, 0xFF000000);
    s.border = 0xFF000000;
    setTSS(stage, D3DTSS_MAXANISOTROPY, 1);
    s.anisotropy = 1;
    // Stages above 0 are disabled; stage 0 is set after the loop to the diffuse colour with alpha
    // off.
    if (stage > 0) {
      setTSS(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
      setTSS(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
  }
  setRS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  setRS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  e.srcBlend = D3DBLEND_SRCALPHA;
  e.destBlend = D3DBLEND_INVSRCALPHA;
  setRS(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  setRS(D3DRS_ALPHAREF, 0);
  setRS(D3DRS_ALPHABLENDENABLE, FALSE);
  setRS(D3DRS_ALPHATESTENABLE, FALSE);
  setRS(D3DRS_LIGHTING, FALSE);
  setRS(D3DRS_CULLMODE, D3DCULL_CW);
  e.cullMode = D3DCULL_CW;
  setTSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  setTSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  setTSS(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  setTSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  materialSources();
  // If no device exists yet, the states stay listed for the next flush.
  d3d8rendst_FlushStates();
}

void d3d8rendst_Restore() {
  // Fog start and end are read before forgetAll overwrites pending with 0xFFFFFFFF; fogRange
  // records whether they were ever sent or are waiting to be.
  const DWORD fogStart = rs.pending[D3DRS_FOGSTART];
  const DWORD fogEnd = rs.pending[D3DRS_FOGEND];
  const bool fogRange = rs.known[D3DRS_FOGSTART] || rs.dirty[D3DRS_FOGSTART];
  forgetAll();
  setRS(D3DRS_FOGDENSITY, floatBits(e.fogDensity));
  setRS(D3DRS_FOGENABLE, e.fogEnable);
  setFogModes(fogTable[e.fogType]);
  if (fogRange) {
    setRS(D3DRS_FOGSTART, fogStart);
    setRS(D3DRS_FOGEND, fogEnd);
  }
  setRS(D3DRS_FOGCOLOR, e.fogColour);
  setRS(D3DRS_SHADEMODE, e.shadeMode);
  setRS(D3DRS_ZWRITEENABLE, e.zWrite);
  // ZENABLE is rebuilt as zTest || zWrite, the rule SetZTest and SetZWrite keep.
  if (e.zTest) {
    setRS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    setRS(D3DRS_ZENABLE, TRUE);
  } else {
    setRS(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    setRS(D3DRS_ZENABLE, e.zWrite);
  }
  // Only what the engine set ever reached the device; the rest keeps the device's defaults.
  for (int n = 0; n < 8; ++n) {
    if (e.stencilSet & (1u << n)) setRS(stencilStates[n], e.stencil[n]);
  }
  // Each stage is unbound and gets its cached filter row, addresses and border back. Anisotropy
  // resets to 1, so the next SetTexture sends it again.
  for (DWORD stage = 0; stage < stages; ++stage) {
    Stage& s = e.stage[stage];
    unbindStage(stage);
    sendFilterRow(stage, s.filter);
    setTSS(stage, D3DTSS_ADDRESSU, s.addressU);
    setTSS(stage, D3DTSS_ADDRESSV, s.addressV);
    setTSS(stage, D3DTSS_BORDERCOLOR, s.border);
    s.anisotropy = 1;
    setTSS(stage, D3DTSS_MAXANISOTROPY, 1);
    if (stage > 0) {
      setTSS(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
      setTSS(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
  }
  setRS(D3DRS_SRCBLEND, e.srcBlend);
  setRS(D3DRS_DESTBLEND, e.destBlend);
  setRS(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  setRS(D3DRS_ALPHAREF, 0);
  setRS(D3DRS_ALPHABLENDENABLE, e.vertexAlpha);
  setRS(D3DRS_ALPHATESTENABLE, e.vertexAlpha);
  // With stage 0 unbound, its texture alpha is off, so blending and alpha test follow vertex alpha
  // alone.
  e.stage0Alpha = 0;
  setRS(D3DRS_LIGHTING, FALSE);
  setRS(D3DRS_CULLMODE, e.cullMode);
  setTSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  setTSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  setTSS(0, D3DTSS_ALPHAOP, e.vertexAlpha ? D3DTOP_SELECTARG2 : D3DTOP_DISABLE);
  setTSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  materialSources();
  d3d8rendst_FlushStates();
}
