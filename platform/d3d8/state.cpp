// Device state: render, stage and transform state, lights, material, streams and indices, kept as
// Direct3D numbers; the draw path (draw.cpp) turns them into GL state when it draws.
#include <algorithm>
#include <cmath>

#include "platform/d3d8/device.h"

namespace d3d8gl {

// ---------------------------------------------------------------------------------------------
// Helpers shared by the device

D3DMATRIX MatrixIdentity() {
  // Value-initialization zeroes all sixteen entries, so only the diagonal needs setting.
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Entry (i, j) is row i of a dotted with column j of b. With Direct3D's row vectors, the product
// applies a first and then b. The result is built in a local so that out may point at a or b;
// writing straight into *out would overwrite inputs that are still being read.
void MatrixMultiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  *out = r;
}

// Normals take the inverse transpose of the whole matrix, so that one with a projective last
// column lights as Direct3D does. Its upper 3 x 3 is the transpose of the inverse's upper 3 x 3.
bool NormalMatrix(const D3DMATRIX& m, float out[9]) {
  // D3DMATRIX stores its sixteen floats row by row, so a[row * 4 + column] is entry (row, column).
  const float* a = &m.m[0][0];
  float inv[16];
  // The adjugate's entries the upper 3 x 3 and the determinant need.
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  // Laplace expansion along the first row: inv[0], inv[4], inv[8] and inv[12] hold that row's
  // cofactors, so no further products are needed.
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // A near-zero determinant has no usable inverse. The 3 x 3 identity is written instead: k % 4 ==
  // 0 picks k = 0, 4 and 8, the diagonal of a row-major 3 x 3. The false return tells the caller
  // that this fallback was used.
  if (std::fabs(det) < 1e-20f) {
    for (int k = 0; k < 9; ++k) out[k] = (k % 4 == 0) ? 1.0f : 0.0f;
    return false;
  }
  const float scale = 1.0f / det;
  // inv holds the inverse's entries at [row * 4 + column]; the transpose's rows are its columns.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r * 3 + c] = inv[c * 4 + r] * scale;
  return true;
}

// Lays out the components in FVF order: position, normal, point size, diffuse, specular, then
// texture sets. Components the FVF lacks keep their VertexLayout defaults. For example, XYZ |
// NORMAL | DIFFUSE | TEX1 with two-float coordinates gives normal at 12, diffuse at 24, tex[0] at
// 28 and a stride of 36.
VertexLayout LayoutOf(DWORD fvf) {
  VertexLayout l;
  UINT offset = 0;
  // XYZB1 to XYZB5 add 4 bytes per blend weight after the position, but positionSize stays 3, so
  // the weights are stepped over. An unrecognised position type leaves offset at 0.
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: l.positionSize = 3; offset = 12; break;
    case D3DFVF_XYZRHW: l.positionSize = 4; offset = 16; break;
    case D3DFVF_XYZB1: l.positionSize = 3; offset = 16; break;
    case D3DFVF_XYZB2: l.positionSize = 3; offset = 20; break;
    case D3DFVF_XYZB3: l.positionSize = 3; offset = 24; break;
    case D3DFVF_XYZB4: l.positionSize = 3; offset = 28; break;
    case D3DFVF_XYZB5: l.positionSize = 3; offset = 32; break;
    default: break;
  }
  if (fvf & D3DFVF_NORMAL) {
    l.normal = static_cast<int>(offset);
    offset += 12;
  }
  if (fvf & D3DFVF_PSIZE) {
    l.psize = static_cast<int>(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    l.diffuse = static_cast<int>(offset);
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    l.specular = static_cast<int>(offset);
    offset += 4;
  }
  // The count field can hold more than eight, so it is capped at 8, the number of texture slots
  // the loop fills.
  l.texCount = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
  for (UINT t = 0; t < l.texCount; ++t) {
    // Each coordinate set has a two-bit size code starting at bit 16. Code 0 means 2 floats, 1
    // means 3, 2 means 4 and 3 means 1.
    static const UINT sizes[4] = {2, 3, 4, 1};
    l.texSize[t] = sizes[(fvf >> (16 + 2 * t)) & 3];
    l.tex[t] = static_cast<int>(offset);
    offset += 4 * l.texSize[t];
  }
  l.stride = offset;
  return l;
}

// For example, 10 triangles in a strip need 12 vertices, and 5 lines in a list need 10. Unknown
// primitive types give 0.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
  }
}

// Hashes the key's raw bytes with 64-bit FNV-1a. On a 32-bit size_t the cast keeps only the low
// bits.
size_t ProgramKeyHash::operator()(const ProgramKey& key) const {
  const BYTE* p = reinterpret_cast<const BYTE*>(&key);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof key; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return static_cast<size_t>(h);
}

// ---------------------------------------------------------------------------------------------
// State setters

void Device::MarkState(DWORD state) {
  // Turns one changed render state into the dirty bits or block versions that the draw path
  // checks. States that only feed a block's values bump that block's version in versions_. States
  // that change GL state or the program set bits in dirty_. States not listed are still stored by
  // SetRenderState but mark nothing.
  switch (state) {
    case D3DRS_ZENABLE:
      // The program writes a pre-transformed draw's depth only where it is tested.
      dirty_ |= kDirtyDepth | kDirtyProgram;
      break;
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_ZBIAS:
      dirty_ |= kDirtyDepth;
      break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_BLENDOP:
    case D3DRS_COLORWRITEENABLE:
      dirty_ |= kDirtyBlend;
      break;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
      dirty_ |= kDirtyStencil;
      break;
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
      dirty_ |= kDirtyRaster;
      break;
    case D3DRS_SHADEMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_LIGHTING:
    case D3DRS_SPECULARENABLE:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_POINTSPRITEENABLE:
    case D3DRS_POINTSCALEENABLE:
      dirty_ |= kDirtyProgram;
      break;
    // These values go only into blocks, so the program and GL state stay as they are.
    case D3DRS_ALPHAREF:
    case D3DRS_TEXTUREFACTOR:
      ++versions_[kBlockPixel];
      break;
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
      ++versions_[kBlockFog];
      break;
    // The ambient colour lives in the material block together with material_.
    case D3DRS_AMBIENT:
      ++versions_[kBlockMaterial];
      break;
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C:
      ++versions_[kBlockPoint];
      break;
    default:
      break;
  }
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (trace.on) trace.Add("SetRenderState(%u,%u)", state, value);
  // rs_ holds 256 entries, so any larger state number is rejected before indexing.
  if (state >= 256) return D3DERR_INVALIDCALL;
  // Setting a state to the value it already has returns early, so repeated identical calls mark
  // nothing dirty.
  if (rs_[state] == value) return D3D_OK;
  rs_[state] = value;
  MarkState(state);
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (value == nullptr || state >= 256) return D3DERR_INVALIDCALL;
  *value = rs_[state];
  return D3D_OK;
}

// Sampler states set this stage's bit in samplerStateDirty_. Bump-environment values are stored
// but mark nothing. Every other stage state, such as operations, arguments and coordinate indices,
// dirties the program.
void Device::MarkStageState(DWORD stage, DWORD type) {
  switch (type) {
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW:
    case D3DTSS_BORDERCOLOR:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL:
    case D3DTSS_MAXANISOTROPY:
      samplerStateDirty_ |= 1u << stage;
      break;
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
      break;
    default:
      dirty_ |= kDirtyProgram;
      break;
  }
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (trace.on) trace.Add("SetTextureStageState(%u,%u,%u)", stage, type, value);
  // tss_ has eight stages, and type must be below D3DTSS_COUNT to index it.
  if (stage >= 8 || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  if (tss_[stage][type] == value) return D3D_OK;
  tss_[stage][type] = value;
  // Stages at or above D3D8_TEXTURE_STAGES are still stored and can be read back, but they mark
  // nothing.
  if (stage < D3D8_TEXTURE_STAGES) MarkStageState(stage, type);
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (value == nullptr || stage >= 8 || type >= D3DTSS_COUNT) return D3DERR_INVALIDCALL;
  *value = tss_[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  if (trace.on) trace.Add("SetTexture(%u,%s)", stage, TraceName(texture).c_str());
  if (stage >= 8) return D3DERR_INVALIDCALL;
  // The interface pointer is compared, so setting the same texture again changes nothing.
  if (textureObjects_[stage] == texture) return D3D_OK;
  TextureCore* core = CoreOf(texture);
  if (core && core->pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;  // never drawn from
  TextureCore* old = textures_[stage];
  bool oldCube = old && old->cube, newCube = core && core->cube;
  // The program depends only on whether the stage has a texture and whether that texture is a
  // cube. Swapping one 2D texture for another therefore sets only the stage's bit in
  // textureDirty_.
  if ((old == nullptr) != (core == nullptr) || oldCube != newCube) dirty_ |= kDirtyProgram;
  textures_[stage] = core;
  textureObjects_[stage] = texture;
  textureDirty_ |= 1u << stage;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  if (texture == nullptr || stage >= 8) return D3DERR_INVALIDCALL;
  *texture = textureObjects_[stage];
  // As with COM getters, the returned texture carries a reference the caller must release.
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (trace.on)
    trace.Add("SetTransform(%u,[%g %g %g %g|%g %g %g %g|%g %g %g %g|%g %g %g %g])", state, matrix ? matrix->_11 : 0,
              matrix ? matrix->_12 : 0, matrix ? matrix->_13 : 0, matrix ? matrix->_14 : 0, matrix ? matrix->_21 : 0,
              matrix ? matrix->_22 : 0, matrix ? matrix->_23 : 0, matrix ? matrix->_24 : 0, matrix ? matrix->_31 : 0,
              matrix ? matrix->_32 : 0, matrix ? matrix->_33 : 0, matrix ? matrix->_34 : 0, matrix ? matrix->_41 : 0,
              matrix ? matrix->_42 : 0, matrix ? matrix->_43 : 0, matrix ? matrix->_44 : 0);
  // The trace above runs before this check and prints zeros for a null matrix.
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  // A view change also bumps the lights block, and a projection change also bumps the fog block,
  // so the values those blocks derive from these matrices are rebuilt.
  switch (state) {
    case D3DTS_WORLD:
      world_ = *matrix;
      ++versions_[kBlockMatrices];
      break;
    case D3DTS_VIEW:
      view_ = *matrix;
      ++versions_[kBlockMatrices];
      ++versions_[kBlockLights];
      break;
    case D3DTS_PROJECTION:
      projection_ = *matrix;
      ++versions_[kBlockMatrices];
      ++versions_[kBlockFog];
      break;
    default:
      if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
        textureMatrix_[state - D3DTS_TEXTURE0] = *matrix;
        ++versions_[kBlockTexMatrices];
      } else if (state > 511) {
        return D3DERR_INVALIDCALL;
      }
      break;
  }
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  switch (state) {
    case D3DTS_WORLD: *matrix = world_; break;
    case D3DTS_VIEW: *matrix = view_; break;
    case D3DTS_PROJECTION: *matrix = projection_; break;
    // States that are not stored read back as the identity, so this only fails on a null pointer.
    default:
      if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        *matrix = textureMatrix_[state - D3DTS_TEXTURE0];
      else
        *matrix = MatrixIdentity();
      break;
  }
  return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  D3DMATRIX current, product;
  // For a state that is not stored, current is the identity, and SetTransform then drops or
  // rejects the product as it would any matrix.
  GetTransform(state, &current);
  // The given matrix is the left factor, so under row vectors it applies before the stored one.
  MatrixMultiply(*matrix, current, &product);
  return SetTransform(state, &product);
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport) {
  if (trace.on && viewport)
    trace.Add("SetViewport(%u,%u,%u,%u,%g,%g)", viewport->X, viewport->Y, viewport->Width, viewport->Height,
              viewport->MinZ, viewport->MaxZ);
  if (viewport == nullptr || renderTarget_ == nullptr) return D3DERR_INVALIDCALL;
  // The viewport must be non-empty and lie inside the current render target. For example, on a
  // 640-wide target, X = 600 with Width = 100 reaches 700 and is rejected.
  if (viewport->X + viewport->Width > renderTarget_->width || viewport->Y + viewport->Height > renderTarget_->height ||
      viewport->Width == 0 || viewport->Height == 0)
    return D3DERR_INVALIDCALL;
  viewport_ = *viewport;
  dirty_ |= kDirtyViewport;
  ++versions_[kBlockViewport];
  // The point block is bumped as well as the viewport block.
  ++versions_[kBlockPoint];
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
  if (viewport == nullptr) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
  if (trace.on && material)
    trace.Add("SetMaterial(%g,%g,%g,%g)", material->Diffuse.r, material->Diffuse.g, material->Diffuse.b,
              material->Diffuse.a);
  if (material == nullptr) return D3DERR_INVALIDCALL;
  material_ = *material;
  ++versions_[kBlockMaterial];
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material) {
  if (material == nullptr) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

// Rebuilds activeLightIndex_ from the enabled slots in ascending index order, stopping at eight.
// For example, enabled slots 0, 3 and 9 give {0, 3, 9} with activeLights_ = 3. A ninth enabled
// light is ignored. The program is always dirtied because the count may have changed.
void Device::RefreshActiveLights() {
  activeLights_ = 0;
  for (size_t i = 0; i < lights_.size() && activeLights_ < 8; ++i)
    if (lights_[i].enabled) activeLightIndex_[activeLights_++] = static_cast<int>(i);
  dirty_ |= kDirtyProgram;
  ++versions_[kBlockLights];
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
  if (trace.on && light) trace.Add("SetLight(%u,%u)", index, light->Type);
  // Only point, spot and directional types pass. The 0xFFFF cap on index bounds how far lights_
  // can grow.
  if (light == nullptr || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL || index > 0xFFFF)
    return D3DERR_INVALIDCALL;
  // Slots added by resize start unset and disabled, and their old Type is compared below like any
  // other.
  if (index >= lights_.size()) lights_.resize(index + 1);
  bool typeChanged = lights_[index].light.Type != light->Type;
  lights_[index].light = *light;
  lights_[index].set = true;
  // Only an enabled light changing type alters the program. Other edits only move the lights block
  // version. A disabled light's type matters again only when LightEnable refreshes the active
  // list.
  if (lights_[index].enabled && typeChanged) dirty_ |= kDirtyProgram;
  ++versions_[kBlockLights];
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
  // A slot inside lights_ that was never set still fails.
  if (light == nullptr || index >= lights_.size() || !lights_[index].set) return D3DERR_INVALIDCALL;
  *light = lights_[index].light;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  if (trace.on) trace.Add("LightEnable(%u,%d)", index, enable);
  if (index > 0xFFFF) return D3DERR_INVALIDCALL;
  if (index >= lights_.size()) lights_.resize(index + 1);
  LightSlot& slot = lights_[index];
  if (!slot.set) {
    // A light enabled before it was set is Direct3D's default: white, pointing along +z.
    slot.light = D3DLIGHT8{};
    slot.light.Type = D3DLIGHT_DIRECTIONAL;
    slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    slot.light.Direction = {0.0f, 0.0f, 1.0f};
    slot.set = true;
  }
  // Any nonzero BOOL counts as enabled.
  slot.enabled = enable != FALSE;
  // The active list is rebuilt even when the flag did not change.
  RefreshActiveLights();
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  if (enable == nullptr || index >= lights_.size() || !lights_[index].set) return D3DERR_INVALIDCALL;
  *enable = lights_[index].enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD handle) {
  if (trace.on) trace.Add("SetVertexShader(0x%X)", handle);
  // The handle is kept as an FVF code, and one with the reserved bit is rejected.
  if (handle & D3DFVF_RESERVED0) return D3DERR_INVALIDCALL;
  if (fvf_ != handle) {
    fvf_ = handle;
    dirty_ |= kDirtyProgram;
    // Pre-transformed vertices bring their own depth: the depth range follows.
    if (((handle & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) != rhwDepth_) dirty_ |= kDirtyViewport;
  }
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  if (trace.on) trace.Add("SetStreamSource(%u,%s,%u)", stream, TraceName(buffer).c_str(), stride);
  // Only stream 0 is kept. On other streams, clearing succeeds and binding a buffer fails.
  if (stream != 0) return buffer ? D3DERR_INVALIDCALL : D3D_OK;
  stream_ = static_cast<VertexBuffer*>(buffer);
  // Unsetting the stream keeps the stride it reports.
  if (buffer) streamStride_ = stride;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  if (buffer == nullptr || stride == nullptr || stream != 0) return D3DERR_INVALIDCALL;
  *buffer = stream_;
  *stride = streamStride_;
  // The returned buffer carries a reference the caller must release, as COM getters do.
  if (stream_) stream_->AddRef();
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
  if (trace.on) trace.Add("SetIndices(%s,%u)", TraceName(buffer).c_str(), baseVertexIndex);
  // A null buffer is accepted, and the base vertex index is stored as given.
  indices_ = static_cast<IndexBuffer*>(buffer);
  baseVertex_ = baseVertexIndex;
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) {
  if (buffer == nullptr || baseVertexIndex == nullptr) return D3DERR_INVALIDCALL;
  *buffer = indices_;
  *baseVertexIndex = baseVertex_;
  // As in GetStreamSource, the caller receives a reference to release.
  if (indices_) indices_->AddRef();
  return D3D_OK;
}

}  // namespace d3d8gl
