// The draw path: device state turned into GL state (one generated program and its uniforms only
// when something changed), vertex streams and the draw calls.
#include <algorithm>
#include <cmath>

#include "platform/d3d8/device.h"

namespace d3d8gl {

namespace {

// Direct3D keeps float render states such as fog start, point size and LOD bias as raw bits in a
// DWORD; copying the four bytes reinterprets them without changing the bit pattern.
float AsFloat(DWORD v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Indexed by the Direct3D comparison value, 1 for never through 8 for always; slot 0 and anything
// above 8 fall back to GL_ALWAYS, so an unset or out-of-range state never rejects pixels.
GLenum CompareFunc(DWORD f) {
  static const GLenum map[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return f <= 8 ? map[f] : GL_ALWAYS;
}

// Unknown factors come back as GL_ONE, and so do the two "both" modes, which ApplyFixedState
// handles itself when they are the source blend.
GLenum BlendFactor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

// Anything other than the four named operations, add included, maps to GL_FUNC_ADD.
GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Direct3D's saturating increment and decrement are GL's plain GL_INCR and GL_DECR, which clamp,
// while its plain INCR and DECR wrap around and so map to the _WRAP variants; unknown values keep
// the stencil.
GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// Mirror-once needs an extension, whose presence arrives as mirrorOnce; without it the nearest
// match is a full mirrored repeat. Wrap and unknown modes repeat.
GLenum AddressMode(DWORD a, bool mirrorOnce) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return mirrorOnce ? GL_MIRROR_CLAMP_TO_EDGE_EXT : GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

// Types outside the five named ones become triangle lists; the draw entry points reject them first
// with ValidPrimitive.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// Accepts the contiguous Direct3D range from point list to triangle fan.
bool ValidPrimitive(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }

// D3DCOLOR packs alpha, red, green and blue from the high byte down; each byte is scaled to 0..1,
// so 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255, about 0.502.
void ColourToFloats(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Turning state into GL

void Device::BuildKey(ProgramKey* k) const {
  // ApplyProgram compares keys with memcmp, so every byte, padding and the fields this method
  // leaves unset included, must start at zero; equal states then always give byte-equal keys.
  std::memset(k, 0, sizeof *k);
  VertexLayout layout = LayoutOf(fvf_);
  // XYZRHW vertices are already in screen space; several fields below are forced off for them.
  k->rhw = (fvf_ & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  // Only a pre-transformed draw's program writes its depth, and only where depth is tested.
  k->depthTest = k->rhw && rs_[D3DRS_ZENABLE] && HasDepthBuffer();
  k->normal = layout.normal >= 0;
  k->diffuse = layout.diffuse >= 0;
  k->specular = layout.specular >= 0;
  k->psize = layout.psize >= 0;
  k->texCount = static_cast<BYTE>(layout.texCount);
  for (UINT t = 0; t < layout.texCount; ++t) k->texSize[t] = static_cast<BYTE>(layout.texSize[t]);
  // Lighting never applies to pre-transformed vertices, whatever the render state says; the
  // lighting-only fields below stay zero otherwise, so unused lighting states don't split
  // programs.
  k->lighting = rs_[D3DRS_LIGHTING] && !k->rhw;
  k->specularEnable = rs_[D3DRS_SPECULARENABLE] != 0;
  if (k->lighting) {
    k->normalize = rs_[D3DRS_NORMALIZENORMALS] != 0;
    k->localViewer = rs_[D3DRS_LOCALVIEWER] != 0;
    k->colorVertex = rs_[D3DRS_COLORVERTEX] != 0;
    // Material sources are clamped to 0..2 (material, first colour, second colour); the shader
    // generator uses a vertex colour only when the vertex actually carries it.
    k->diffuseSource = static_cast<BYTE>(std::min<DWORD>(rs_[D3DRS_DIFFUSEMATERIALSOURCE], 2));
    k->ambientSource = static_cast<BYTE>(std::min<DWORD>(rs_[D3DRS_AMBIENTMATERIALSOURCE], 2));
    k->specularSource = static_cast<BYTE>(std::min<DWORD>(rs_[D3DRS_SPECULARMATERIALSOURCE], 2));
    k->emissiveSource = static_cast<BYTE>(std::min<DWORD>(rs_[D3DRS_EMISSIVEMATERIALSOURCE], 2));
    // Slots past activeLights_ stay type 0, which the generator skips, so the shader handles only
    // the active lights, in activeLightIndex_ order.
    for (int i = 0; i < activeLights_; ++i)
      k->lightTypes[i] = static_cast<BYTE>(lights_[activeLightIndex_[i]].light.Type);
  }
  if (rs_[D3DRS_FOGENABLE]) {
    DWORD table = rs_[D3DRS_FOGTABLEMODE], vertex = rs_[D3DRS_FOGVERTEXMODE];
    // Table (per-pixel) fog wins whenever its mode is one of the three formulas; vertex fog
    // applies only to transformed vertices.
    if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR) {
      k->fogMode = static_cast<BYTE>(table);
      k->fogTable = 1;
    } else if (vertex >= D3DFOG_EXP && vertex <= D3DFOG_LINEAR && !k->rhw) {
      k->fogMode = static_cast<BYTE>(vertex);
      k->rangeFog = rs_[D3DRS_RANGEFOGENABLE] != 0;
    } else {
      k->fogMode = 4;  // the factor comes with the vertex, in the specular alpha
    }
  }
  DWORD alphaFunc = rs_[D3DRS_ALPHAFUNC];
  // Only never through greater-equal produce a test; a disabled test or "always" leaves alphaFunc
  // at zero, and the fragment shader then emits no comparison.
  if (rs_[D3DRS_ALPHATESTENABLE] && alphaFunc >= D3DCMP_NEVER && alphaFunc < D3DCMP_ALWAYS)
    k->alphaFunc = static_cast<BYTE>(alphaFunc);
  k->flat = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  k->pointSprite = rs_[D3DRS_POINTSPRITEENABLE] != 0;
  // Point scaling needs an eye-space distance, which pre-transformed vertices don't have.
  k->pointScale = rs_[D3DRS_POINTSCALEENABLE] != 0 && !k->rhw;
  for (DWORD s = 0; s < D3D8_TEXTURE_STAGES; ++s) {
    const DWORD* t = tss_[s];
    // Stages are taken in order up to the first disabled one or one whose operation lies past
    // LERP; later stages are ignored even if enabled, and stageCount ends as the number of stages
    // kept.
    if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE || t[D3DTSS_COLOROP] > D3DTOP_LERP) break;
    StageKey& sk = k->stages[s];
    sk.colorOp = static_cast<BYTE>(t[D3DTSS_COLOROP]);
    sk.colorArg0 = static_cast<BYTE>(t[D3DTSS_COLORARG0]);
    sk.colorArg1 = static_cast<BYTE>(t[D3DTSS_COLORARG1]);
    sk.colorArg2 = static_cast<BYTE>(t[D3DTSS_COLORARG2]);
    // An alpha operation past LERP is stored as DISABLE, which the fragment generator treats as
    // passing current alpha through.
    sk.alphaOp = static_cast<BYTE>(t[D3DTSS_ALPHAOP] <= D3DTOP_LERP ? t[D3DTSS_ALPHAOP] : D3DTOP_DISABLE);
    sk.alphaArg0 = static_cast<BYTE>(t[D3DTSS_ALPHAARG0]);
    sk.alphaArg1 = static_cast<BYTE>(t[D3DTSS_ALPHAARG1]);
    sk.alphaArg2 = static_cast<BYTE>(t[D3DTSS_ALPHAARG2]);
    sk.resultTemp = t[D3DTSS_RESULTARG] == D3DTA_TEMP;
    const TextureCore* tex = textures_[s];
    // 0 for no texture, 1 for 2D, 2 for cube; the fragment shader declares a sampler of the
    // matching type.
    sk.texType = tex == nullptr ? 0 : (tex->cube ? 2 : 1);
    // The low word of TEXCOORDINDEX picks the coordinate set, clamped to 7; the high word is the
    // generation mode, clamped to 3, where 1..3 select generated coordinates in TexCoordSource.
    sk.coordSet = static_cast<BYTE>(std::min<DWORD>(t[D3DTSS_TEXCOORDINDEX] & 0xFFFF, 7));
    sk.coordGen = static_cast<BYTE>(std::min<DWORD>(t[D3DTSS_TEXCOORDINDEX] >> 16, 3));
    // The low byte of the transform flags is the number of output coordinates, capped at 4, and
    // any non-zero count applies the texture matrix; the projected flag makes the fragment shader
    // divide by the last of them.
    sk.transformCount = static_cast<BYTE>(std::min<DWORD>(t[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF, 4));
    sk.projected = (t[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
    k->stageCount = static_cast<BYTE>(s + 1);
  }
}

void Device::ApplyFixedState() {
  // Each block runs only when its dirty bit is set, and counts_.stateGroups records how many ran.
  if (dirty_ & kDirtyRaster) {
    ++counts_.stateGroups;
    // Whatever else shares the context may have changed these.
    if (clipControl_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // The first-vertex convention matches Direct3D's flat shading, which takes a primitive's
    // colour from its first vertex.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
    // The window's rows are mirrored against Direct3D's: so are sprite coordinates and windings.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, windowTarget_ ? GL_UPPER_LEFT : GL_LOWER_LEFT);
    glDisable(GL_DITHER);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_MULTISAMPLE);
    glDisable(GL_PRIMITIVE_RESTART);
    glFrontFace(windowTarget_ ? GL_CW : GL_CCW);
    // Any cull value other than clockwise or counter-clockwise, none included, turns culling off.
    DWORD cull = rs_[D3DRS_CULLMODE];
    if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
      glEnable(GL_CULL_FACE);
      // Direct3D's clockwise faces are the front ones in the winding set above.
      glCullFace(cull == D3DCULL_CW ? GL_FRONT : GL_BACK);
    } else {
      glDisable(GL_CULL_FACE);
    }
    DWORD fill = rs_[D3DRS_FILLMODE];
    // Point and wireframe fill map to GL's point and line polygon modes; every other value fills.
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
  }
  if (dirty_ & kDirtyViewport) {
    ++counts_.stateGroups;
    GLint x = static_cast<GLint>(viewport_.X), y = static_cast<GLint>(viewport_.Y);
    GLsizei w = static_cast<GLsizei>(viewport_.Width), h = static_cast<GLsizei>(viewport_.Height);
    // GL counts rows from the bottom of the window, Direct3D from the top: in a 600-row window, Y
    // 100 and height 200 start the GL viewport at row 300. Texture targets keep Direct3D's rows.
    if (windowTarget_) y = static_cast<GLint>(targetHeight_) - y - h;
    glViewport(x, y, w, h);
    // Pre-transformed vertices carry the depth itself, clamped to the depth range rather than
    // clipped; every other vertex is placed in the viewport's MinZ..MaxZ.
    rhwDepth_ = (fvf_ & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    if (rhwDepth_) {
      glDepthRange(0.0, 1.0);
      glEnable(GL_DEPTH_CLAMP);
    } else {
      glDepthRange(viewport_.MinZ, viewport_.MaxZ);
      glDisable(GL_DEPTH_CLAMP);
    }
    // The scissor rectangle equals the viewport rectangle, so nothing is written outside the
    // viewport.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
  }
  if (dirty_ & kDirtyBlend) {
    ++counts_.stateGroups;
    if (rs_[D3DRS_ALPHABLENDENABLE])
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    DWORD src = rs_[D3DRS_SRCBLEND], dst = rs_[D3DRS_DESTBLEND];
    GLenum s, d;
    // The "both" blend modes set source and destination together and ignore DESTBLEND:
    // BOTHSRCALPHA is source alpha with its inverse, BOTHINVSRCALPHA the reverse.
    if (src == D3DBLEND_BOTHSRCALPHA) {
      s = GL_SRC_ALPHA;
      d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
      s = GL_ONE_MINUS_SRC_ALPHA;
      d = GL_SRC_ALPHA;
    } else {
      s = BlendFactor(src);
      d = BlendFactor(dst);
    }
    glBlendFunc(s, d);
    glBlendEquation(BlendEquation(rs_[D3DRS_BLENDOP]));
    DWORD mask = rs_[D3DRS_COLORWRITEENABLE];
    // Bits 1, 2, 4 and 8 enable red, green, blue and alpha writes; a mask of 0 leaves every
    // channel unchanged.
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  }
  const bool depthBuffer = HasDepthBuffer();
  if (dirty_ & kDirtyDepth) {
    ++counts_.stateGroups;
    // Depth testing is on only with both ZENABLE and a depth buffer; the function and write mask
    // are still set, so they are right as soon as testing turns on.
    if (rs_[D3DRS_ZENABLE] && depthBuffer)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(rs_[D3DRS_ZFUNC]));
    glDepthMask(rs_[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // ZBIAS becomes polygon-offset units, negated so a larger bias moves faces toward the viewer:
    // a bias of 2 gives units of -2. Only filled polygons are offset, not lines or points.
    DWORD bias = rs_[D3DRS_ZBIAS];
    if (bias) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(0.0f, -static_cast<float>(bias));
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
  }
  if (dirty_ & kDirtyStencil) {
    ++counts_.stateGroups;
    // Stencil testing likewise needs HasDepthBuffer to report a buffer; otherwise it stays off
    // whatever STENCILENABLE says.
    if (rs_[D3DRS_STENCILENABLE] && depthBuffer)
      glEnable(GL_STENCIL_TEST);
    else
      glDisable(GL_STENCIL_TEST);
    glStencilFunc(CompareFunc(rs_[D3DRS_STENCILFUNC]), static_cast<GLint>(rs_[D3DRS_STENCILREF]),
                  rs_[D3DRS_STENCILMASK]);
    glStencilOp(StencilOp(rs_[D3DRS_STENCILFAIL]), StencilOp(rs_[D3DRS_STENCILZFAIL]),
                StencilOp(rs_[D3DRS_STENCILPASS]));
    glStencilMask(rs_[D3DRS_STENCILWRITEMASK]);
  }
  // Only the five groups handled here are cleared; the program bit stays for ApplyProgram.
  dirty_ &= ~(kDirtyRaster | kDirtyViewport | kDirtyBlend | kDirtyDepth | kDirtyStencil);
}

void Device::ApplyProgram() {
  // Programs are cached by key: lastKey_ skips even the map lookup when state changed without
  // changing the key, and a key never seen before is generated once.
  if (dirty_ & kDirtyProgram) {
    ProgramKey key;
    BuildKey(&key);
    if (!keyValid_ || std::memcmp(&key, &lastKey_, sizeof key) != 0) {
      auto it = programs_.find(key);
      if (it == programs_.end()) {
        auto program = std::make_unique<Program>();
        std::string log;
        // A program that fails to build is still cached, with name 0, so the same state does not
        // recompile on every draw; PrepareDraw refuses to draw while it is selected.
        if (!BuildProgram(key, program.get(), &log)) {
          std::fprintf(stderr, "d3d8: fixed-function program failed: %s\n", log.c_str());
          program->name = 0;
        }
        it = programs_.emplace(key, std::move(program)).first;
      }
      program_ = it->second.get();
      lastKey_ = key;
      keyValid_ = true;
    }
    dirty_ &= ~kDirtyProgram;
  }
  // boundProgram_ avoids redundant glUseProgram calls; a program with name 0 is never bound.
  if (program_ && program_->name && boundProgram_ != program_->name) {
    ++counts_.programBinds;
    glUseProgram(program_->name);
    boundProgram_ = program_->name;
  }
}

// Composes world, view and projection in Direct3D's row-vector order. Direct3D's row-major
// matrices, read by GL as column-major, arrive transposed, so the shader's uWVP * p equals
// Direct3D's p * WVP without a transpose.
void Device::UpdateMatrices() {
  D3DMATRIX wv, wvp;
  MatrixMultiply(world_, view_, &wv);
  MatrixMultiply(wv, projection_, &wvp);
  std::memcpy(wv_, wv.m, sizeof wv_);
  std::memcpy(wvp_, wvp.m, sizeof wvp_);
  // The normal matrix is derived from world-view, since lighting is done in eye space.
  NormalMatrix(wv, normalMat_);
  // Recording the version means later calls rebuild only after a matrix block change.
  matricesBuilt_ = versions_[kBlockMatrices];
}

// Fills seven parallel arrays, in the order of kLightArrays, where slot i holds active light i,
// converted into eye space because the vertex shader lights there.
void Device::UpdateLights() {
  for (int i = 0; i < activeLights_; ++i) {
    const D3DLIGHT8& l = lights_[activeLightIndex_[i]].light;
    const D3DMATRIX& v = view_;
    float* diffuse = lightData_[0][i];
    float* specular = lightData_[1][i];
    float* ambient = lightData_[2][i];
    float* position = lightData_[3][i];
    float* direction = lightData_[4][i];
    float* atten = lightData_[5][i];
    float* spot = lightData_[6][i];
    diffuse[0] = l.Diffuse.r, diffuse[1] = l.Diffuse.g, diffuse[2] = l.Diffuse.b, diffuse[3] = l.Diffuse.a;
    specular[0] = l.Specular.r, specular[1] = l.Specular.g, specular[2] = l.Specular.b, specular[3] = l.Specular.a;
    ambient[0] = l.Ambient.r, ambient[1] = l.Ambient.g, ambient[2] = l.Ambient.b, ambient[3] = l.Ambient.a;
    const D3DVECTOR& p = l.Position;
    // Positions are points, so the view matrix's translation row (_41.._43) is added.
    position[0] = p.x * v._11 + p.y * v._21 + p.z * v._31 + v._41;
    position[1] = p.x * v._12 + p.y * v._22 + p.z * v._32 + v._42;
    position[2] = p.x * v._13 + p.y * v._23 + p.z * v._33 + v._43;
    position[3] = 1.0f;
    const D3DVECTOR& d = l.Direction;
    // Directions are vectors, so the translation row is left out; a zero-length direction stays
    // zero instead of dividing by zero.
    float dx = d.x * v._11 + d.y * v._21 + d.z * v._31;
    float dy = d.x * v._12 + d.y * v._22 + d.z * v._32;
    float dz = d.x * v._13 + d.y * v._23 + d.z * v._33;
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (len > 0.0f) dx /= len, dy /= len, dz /= len;
    // Toward the light.
    direction[0] = -dx, direction[1] = -dy, direction[2] = -dz, direction[3] = 0.0f;
    // The fourth component carries the range, beyond which the shader cuts the light off.
    atten[0] = l.Attenuation0, atten[1] = l.Attenuation1, atten[2] = l.Attenuation2, atten[3] = l.Range;
    // Cosines of half the inner and outer cone angles: Theta of pi/2 and Phi of pi give about
    // 0.707 and 0.0, compared in the shader against the cosine of a vertex's angle off the spot
    // axis.
    spot[0] = std::cos(l.Theta * 0.5f), spot[1] = std::cos(l.Phi * 0.5f), spot[2] = l.Falloff, spot[3] = 0.0f;
  }
  lightsBuilt_ = versions_[kBlockLights];
}

// Each uniform block has a version in versions_, and each program remembers in seen[] the version
// it last received, so a block is sent only when it changed since that program last drew;
// switching programs resends only what each one missed. Requires program_ to be set, which
// PrepareDraw checks first.
void Device::ApplyUniforms() {
  Program* p = program_;
  // Matrices are composed lazily, once per change, and shared by all programs.
  if (versions_[kBlockMatrices] != matricesBuilt_) UpdateMatrices();
  if (p->seen[kBlockMatrices] != versions_[kBlockMatrices]) {
    SendUniform(glUniformMatrix4fv, p->uWVP, 1, GL_FALSE, wvp_);
    SendUniform(glUniformMatrix4fv, p->uWV, 1, GL_FALSE, wv_);
    SendUniform(glUniformMatrix3fv, p->uNormalMat, 1, GL_FALSE, normalMat_);
    p->seen[kBlockMatrices] = versions_[kBlockMatrices];
  }
  if (p->seen[kBlockViewport] != versions_[kBlockViewport]) {
    float w = static_cast<float>(viewport_.Width), h = static_cast<float>(viewport_.Height);
    // Sends the origin and 2/size, so the pre-transformed path maps pixel x to (x - X) * 2/W - 1:
    // with X 0 and W 640, pixel 320 lands at 0.
    SendUniform(glUniform4f, p->uViewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y), 2.0f / w, 2.0f / h);
    // Direct3D samples pixels at their integer corners; nudging by just under half a pixel also
    // settles edges through pixel centres the way its top-left rule does.
    const float dx = 0.5f - 1.0f / 64.0f, dy = 0.5f - 1.0f / 256.0f;
    // The xy pair is the nudge in clip units for transformed vertices, zw the same nudge in pixels
    // for pre-transformed ones.
    SendUniform(glUniform4f, p->uPixelAdjust, 2.0f * dx / w, 2.0f * dy / h, dx, dy);
    SendUniform(glUniform1f, p->uRowSign, windowTarget_ ? -1.0f : 1.0f);
    p->seen[kBlockViewport] = versions_[kBlockViewport];
  }
  // Programs without lighting have no light uniforms and skip this block without recording its
  // version, so a lighting program drawn later still receives it.
  if (p->uLightArrays[0] >= 0 && p->seen[kBlockLights] != versions_[kBlockLights]) {
    if (lightsBuilt_ != versions_[kBlockLights]) UpdateLights();
    for (int a = 0; a < 7; ++a)
      SendUniform(glUniform4fv, p->uLightArrays[a], 8, &lightData_[a][0][0]);
    p->seen[kBlockLights] = versions_[kBlockLights];
  }
  if (p->seen[kBlockMaterial] != versions_[kBlockMaterial]) {
    const D3DMATERIAL8& m = material_;
    SendUniform(glUniform4f, p->uMatDiffuse, m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a);
    SendUniform(glUniform4f, p->uMatAmbient, m.Ambient.r, m.Ambient.g, m.Ambient.b, m.Ambient.a);
    SendUniform(glUniform4f, p->uMatSpecular, m.Specular.r, m.Specular.g, m.Specular.b, m.Specular.a);
    SendUniform(glUniform4f, p->uMatEmissive, m.Emissive.r, m.Emissive.g, m.Emissive.b, m.Emissive.a);
    SendUniform(glUniform1f, p->uMatPower, m.Power);
    // The global ambient colour travels with the material block and goes only to programs that
    // declare it.
    if (p->uGlobalAmbient >= 0) {
      float a[4];
      ColourToFloats(rs_[D3DRS_AMBIENT], a);
      SendUniform(glUniform4fv, p->uGlobalAmbient, 1, a);
    }
    p->seen[kBlockMaterial] = versions_[kBlockMaterial];
  }
  if (p->seen[kBlockFog] != versions_[kBlockFog]) {
    float c[4];
    ColourToFloats(rs_[D3DRS_FOGCOLOR], c);
    SendUniform(glUniform4fv, p->uFogColor, 1, c);
    // The fourth value is 1 for a perspective projection (non-zero _34), telling the shader to
    // take the fog depth from w instead of z.
    SendUniform(glUniform4f, p->uFogParams, AsFloat(rs_[D3DRS_FOGSTART]), AsFloat(rs_[D3DRS_FOGEND]),
                  AsFloat(rs_[D3DRS_FOGDENSITY]), projection_._34 != 0.0f ? 1.0f : 0.0f);
    p->seen[kBlockFog] = versions_[kBlockFog];
  }
  if (p->seen[kBlockPixel] != versions_[kBlockPixel]) {
    float c[4];
    ColourToFloats(rs_[D3DRS_TEXTUREFACTOR], c);
    SendUniform(glUniform4fv, p->uTFactor, 1, c);
    // Only the low byte of the reference is used; the shader compares it with alpha rounded to
    // 0..255.
    SendUniform(glUniform1f, p->uAlphaRef, static_cast<float>(rs_[D3DRS_ALPHAREF] & 0xFF));
    p->seen[kBlockPixel] = versions_[kBlockPixel];
  }
  if (p->seen[kBlockTexMatrices] != versions_[kBlockTexMatrices]) {
    // All eight texture matrices are sent to every program, whether or not its stages use them.
    for (DWORD s = 0; s < D3D8_TEXTURE_STAGES; ++s)
      SendUniform(glUniformMatrix4fv, p->uTexMatrix[s], 1, GL_FALSE, &textureMatrix_[s].m[0][0]);
    p->seen[kBlockTexMatrices] = versions_[kBlockTexMatrices];
  }
  if (p->seen[kBlockPoint] != versions_[kBlockPoint]) {
    // The maximum is capped at the device's MaxPointSize, and the fourth value passes the viewport
    // height, which point scaling multiplies by.
    SendUniform(glUniform4f, p->uPoint, AsFloat(rs_[D3DRS_POINTSIZE]), AsFloat(rs_[D3DRS_POINTSIZE_MIN]),
                  std::min(AsFloat(rs_[D3DRS_POINTSIZE_MAX]), caps.MaxPointSize), static_cast<float>(viewport_.Height));
    SendUniform(glUniform3f, p->uPointScale, AsFloat(rs_[D3DRS_POINTSCALE_A]), AsFloat(rs_[D3DRS_POINTSCALE_B]),
                  AsFloat(rs_[D3DRS_POINTSCALE_C]));
    p->seen[kBlockPoint] = versions_[kBlockPoint];
  }
}

// Writes one stage's filter, address, border and LOD states onto its GL sampler object;
// ApplyTextures calls this only for stages whose sampler state changed.
void Device::ApplySampler(DWORD s) {
  const DWORD* t = tss_[s];
  GLuint sampler = samplers_[s];
  DWORD minF = t[D3DTSS_MINFILTER], magF = t[D3DTSS_MAGFILTER], mipF = t[D3DTSS_MIPFILTER];
  // Linear and anything above it, anisotropic included, count as linear filtering.
  bool minLinear = minF >= D3DTEXF_LINEAR, magLinear = magF >= D3DTEXF_LINEAR;
  GLenum min;
  // The mip filter picks the mipmap part: none samples only the base level, point the nearest
  // level, and anything else blends two levels.
  if (mipF == D3DTEXF_NONE)
    min = minLinear ? GL_LINEAR : GL_NEAREST;
  else if (mipF == D3DTEXF_POINT)
    min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else
    min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(t[D3DTSS_ADDRESSU], hasMirrorOnce)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(t[D3DTSS_ADDRESSV], hasMirrorOnce)));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressMode(t[D3DTSS_ADDRESSW], hasMirrorOnce)));
  float border[4];
  ColourToFloats(t[D3DTSS_BORDERCOLOR], border);
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(t[D3DTSS_MIPMAPLODBIAS]));
  // Direct3D's MAXMIPLEVEL is the most detailed level allowed, which is GL's minimum LOD: 2
  // restricts sampling to level 2 and smaller.
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(t[D3DTSS_MAXMIPLEVEL]));
  counts_.samplerCalls += 8;
  if (hasAnisotropy) {
    float aniso = 1.0f;
    // Anisotropy stays 1 unless a filter asks for it; then MAXANISOTROPY is clamped to
    // 1..maxAnisotropy, so 0 still gives 1.
    if (minF == D3DTEXF_ANISOTROPIC || magF == D3DTEXF_ANISOTROPIC)
      aniso = std::clamp(static_cast<float>(t[D3DTSS_MAXANISOTROPY]), 1.0f, maxAnisotropy);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso);
    ++counts_.samplerCalls;
  }
}

void Device::ApplyTextures() {
  // Each mask has one bit per stage; a stage is visited if any of its three kinds of state
  // changed, and each kind is applied only if its own bit is set.
  uint32_t stages = textureDirty_ | samplerDirty_ | samplerStateDirty_;
  for (DWORD s = 0; s < D3D8_TEXTURE_STAGES; ++s) {
    if (!(stages & (1u << s))) continue;
    // Our sampler objects keep their parameters while another user of the context draws; only
    // their binding is lost.
    if (samplerStateDirty_ & (1u << s)) ApplySampler(s);
    if (samplerDirty_ & (1u << s)) {
      glBindSampler(s, samplers_[s]);
      ++counts_.samplerCalls;
    }
    if (textureDirty_ & (1u << s)) {
      TextureCore* t = textures_[s];
      GLuint name = t ? t->glTexture : 0;
      // Prepare runs for every texture with a GL name on a dirty stage, even when the binding
      // itself is unchanged.
      if (name) t->Prepare();
      // Binding is skipped when the unit already holds this name on this target; a null texture
      // binds 0 to GL_TEXTURE_2D.
      if (boundTextures_[s] != name || (t && boundTargets_[s] != t->glTarget)) {
        glActiveTexture(GL_TEXTURE0 + s);
        glBindTexture(t ? t->glTarget : GL_TEXTURE_2D, name);
        ++counts_.textureBinds;
        boundTextures_[s] = name;
        boundTargets_[s] = t ? t->glTarget : GL_TEXTURE_2D;
      }
    }
  }
  textureDirty_ = 0;
  samplerDirty_ = 0;
  samplerStateDirty_ = 0;
}

// The order matters: the context must be current before any GL call, and the program must be
// chosen before uniforms are sent to it. Returns false for no context, no render target or a
// failed program, which the callers report as D3DERR_INVALIDCALL.
bool Device::PrepareDraw() {
  if (!MakeCurrent() || renderTarget_ == nullptr) return false;
  if (dirty_ & kDirtyTarget) BindTarget();
  // Any dirty bit other than the program's goes through ApplyFixedState, which checks each group
  // itself.
  if (dirty_ & ~kDirtyProgram) ApplyFixedState();
  ApplyProgram();
  if (program_ == nullptr || program_->name == 0) return false;
  ApplyUniforms();
  if (textureDirty_ | samplerDirty_ | samplerStateDirty_) ApplyTextures();
  return true;
}

// Points a VAO's attributes at the given buffer using the FVF layout; locations 0..12 match the
// layout qualifiers VertexShaderSource declares, and elements the format lacks are disabled so a
// reused VAO keeps no leftover arrays. Offsets count from the buffer start, so callers select
// vertices with the draw's first vertex or base vertex.
void Device::SetupVertexArray(GLuint vao, DWORD fvf, UINT stride, GLuint buffer) {
  if (boundVao_ != vao) {
    glBindVertexArray(vao);
    boundVao_ = vao;
  }
  // GL_ARRAY_BUFFER is not VAO state; glVertexAttribPointer records the buffer bound at this
  // moment for each attribute.
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  VertexLayout l = LayoutOf(fvf);
  if (stride == 0) stride = l.stride;
  auto at = [](int offset) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)); };
  auto attrib = [&](GLuint index, int offset, GLint size, GLenum type, GLboolean normalized) {
    if (offset < 0) {
      glDisableVertexAttribArray(index);
      return;
    }
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, type, normalized, static_cast<GLsizei>(stride), at(offset));
  };
  attrib(0, l.positionSize ? 0 : -1, static_cast<GLint>(l.positionSize), GL_FLOAT, GL_FALSE);
  attrib(1, l.normal, 3, GL_FLOAT, GL_FALSE);
  attrib(2, l.psize, 1, GL_FLOAT, GL_FALSE);
  // Size GL_BGRA reads a D3DCOLOR's in-memory byte order (blue, green, red, alpha) as rgba
  // normalized to 0..1.
  attrib(3, l.diffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
  attrib(4, l.specular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
  for (UINT t = 0; t < 8; ++t)
    attrib(5 + t, t < l.texCount ? l.tex[t] : -1, static_cast<GLint>(l.texSize[t]), GL_FLOAT, GL_FALSE);
}

bool Device::StreamUser(GLuint buffer, GLsizeiptr* size, GLintptr* used, const void* data, UINT bytes,
                        UINT align, GLintptr* offset) {
  // The start is rounded up to a multiple of align: 100 bytes used with a 32-byte stride gives
  // 128. For vertices align is the stride, so start / stride is an exact vertex index.
  GLintptr start = (*used + align - 1) / align * align;
  // Writing through the copy-write target leaves the array binding and the bound VAO's element
  // binding untouched.
  glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
  if (start + static_cast<GLintptr>(bytes) > *size) {
    // Fresh storage rather than waiting for draws still reading the old.
    *size = std::max<GLsizeiptr>(std::max<GLsizeiptr>(*size, 1 << 20), static_cast<GLsizeiptr>(bytes) * 2);
    glBufferData(GL_COPY_WRITE_BUFFER, *size, nullptr, GL_STREAM_DRAW);
    start = 0;
  }
  glBufferSubData(GL_COPY_WRITE_BUFFER, start, bytes, data);
  *used = start + static_cast<GLintptr>(bytes);
  *offset = start;
  return true;
}

HRESULT Device::DrawUser(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride,
                         const void* indices, D3DFORMAT indexFormat, UINT vertexTotal) {
  if (vertices == nullptr || stride == 0) return D3DERR_INVALIDCALL;
  if (!PrepareDraw()) return D3DERR_INVALIDCALL;
  UINT count = VertexCount(type, primitiveCount);
  // An indexed draw uploads vertexTotal vertices so every index finds its vertex; a plain draw
  // uploads exactly the vertices it draws.
  UINT vertexBytes = (indices ? vertexTotal : count) * stride;
  GLintptr vertexOffset;
  StreamUser(userBuffer_, &userBufferSize_, &userBufferUsed_, vertices, vertexBytes, stride, &vertexOffset);
  // The user VAO is respecified only when format or stride differ from last time; StreamUser keeps
  // the buffer name when it reallocates, so the attribute pointers still apply. The index buffer
  // is bound here because it is VAO state.
  if (userVaoFvf_ != fvf_ || userVaoStride_ != stride) {
    SetupVertexArray(userVao_, fvf_, stride, userBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, userIndexBuffer_);
    userVaoFvf_ = fvf_;
    userVaoStride_ = stride;
  } else if (boundVao_ != userVao_) {
    glBindVertexArray(userVao_);
    boundVao_ = userVao_;
  }
  // An exact division thanks to the stride alignment: offset 96 at stride 32 gives vertex 3, used
  // as first for arrays and as base vertex for indices.
  GLint first = static_cast<GLint>(vertexOffset / stride);
  ++counts_.draws;
  if (indices == nullptr) {
    glDrawArrays(PrimitiveMode(type), first, static_cast<GLsizei>(count));
    return D3D_OK;
  }
  UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
  GLintptr indexOffset;
  // Indices are aligned to 4 bytes, which suits both 16- and 32-bit index sizes.
  StreamUser(userIndexBuffer_, &userIndexSize_, &userIndexUsed_, indices, count * indexSize, 4, &indexOffset);
  glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(count),
                           indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(indexOffset)), first);
  return D3D_OK;
}

// Each vertex buffer owns a lazily created VAO, respecified only when the FVF or stride it was
// built for changes, otherwise just bound.
bool Device::BindStream() {
  BufferCore& vb = stream_->core;
  // Without a stream stride the FVF's own stride is used.
  UINT stride = streamStride_ ? streamStride_ : LayoutOf(fvf_).stride;
  if (vb.vao == 0) glGenVertexArrays(1, &vb.vao);
  if (vb.vaoFvf != fvf_ || vb.vaoStride != stride) {
    SetupVertexArray(vb.vao, fvf_, stride, vb.glBuffer);
    vb.vaoFvf = fvf_;
    vb.vaoStride = stride;
  } else if (boundVao_ != vb.vao) {
    glBindVertexArray(vb.vao);
    boundVao_ = vb.vao;
  }
  return true;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  if (trace.on) trace.Add("DrawPrimitive(%u,%u,%u)", type, startVertex, primitiveCount);
  if (!ValidPrimitive(type) || stream_ == nullptr) return D3DERR_INVALIDCALL;
  // A lost device and an empty draw both report success without drawing.
  if (lost || primitiveCount == 0) return D3D_OK;
  BufferCore& vb = stream_->core;
  UINT stride = streamStride_ ? streamStride_ : LayoutOf(fvf_).stride;
  UINT count = VertexCount(type, primitiveCount);
  // Computed in 64 bits: starting at vertex 10, 30 vertices at stride 32 need 1280 bytes within
  // the buffer.
  if (static_cast<uint64_t>(startVertex + count) * stride > vb.length) return D3DERR_INVALIDCALL;
  // A buffer without GL storage is drawn from its memory copy through the streaming path.
  if (vb.glBuffer == 0)
    return DrawUser(type, primitiveCount, vb.memory.data() + static_cast<size_t>(startVertex) * stride, stride,
                    nullptr, D3DFMT_INDEX16, 0);
  if (!PrepareDraw()) return D3DERR_INVALIDCALL;
  BindStream();
  ++counts_.draws;
  glDrawArrays(PrimitiveMode(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
  return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                     UINT primitiveCount) {
  if (trace.on) trace.Add("DrawIndexedPrimitive(%u,%u,%u,%u,%u)", type, minIndex, numVertices, startIndex, primitiveCount);
  if (!ValidPrimitive(type) || stream_ == nullptr || indices_ == nullptr) return D3DERR_INVALIDCALL;
  if (lost || primitiveCount == 0) return D3D_OK;
  BufferCore& vb = stream_->core;
  BufferCore& ib = indices_->core;
  UINT indexSize = indices_->format == D3DFMT_INDEX32 ? 4 : 2;
  UINT count = VertexCount(type, primitiveCount);
  // The index range must fit in the index buffer; the vertices those indices reach are not checked
  // here.
  if (static_cast<uint64_t>(startIndex + count) * indexSize > ib.length) return D3DERR_INVALIDCALL;
  UINT stride = streamStride_ ? streamStride_ : LayoutOf(fvf_).stride;
  // If either buffer lacks GL storage, both go through the streaming path: vertices start at
  // baseVertex_ and the upload is capped at what remains, so a 3200-byte buffer at stride 32 with
  // base vertex 40 leaves 60 vertices, and minIndex + numVertices of 80 uploads 60.
  if (vb.glBuffer == 0 || ib.glBuffer == 0) {
    if (static_cast<uint64_t>(baseVertex_) * stride > vb.length) return D3DERR_INVALIDCALL;
    UINT available = (vb.length - baseVertex_ * stride) / stride;
    return DrawUser(type, primitiveCount, vb.memory.data() + static_cast<size_t>(baseVertex_) * stride, stride,
                    ib.memory.data() + static_cast<size_t>(startIndex) * indexSize, indices_->format,
                    std::min(available, minIndex + numVertices));
  }
  if (!PrepareDraw()) return D3DERR_INVALIDCALL;
  BindStream();
  // The element binding lives in the vertex buffer's VAO, so it is rebound only when that VAO last
  // held a different index buffer, compared by id.
  if (vb.vaoIndexBuffer != ib.id) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib.glBuffer);
    vb.vaoIndexBuffer = ib.id;
  }
  ++counts_.draws;
  glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(count),
                           indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize),
                           static_cast<GLint>(baseVertex_));
  return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
  if (trace.on) trace.Add("DrawPrimitiveUP(%u,%u,%u)", type, primitiveCount, stride);
  if (!ValidPrimitive(type) || vertices == nullptr) return D3DERR_INVALIDCALL;
  // Direct3D leaves no stream or index buffer set after a user-memory draw.
  stream_ = nullptr;
  streamStride_ = 0;
  indices_ = nullptr;
  baseVertex_ = 0;
  // The stream state is cleared before this check, so even a draw that does nothing leaves it
  // cleared.
  if (lost || primitiveCount == 0) return D3D_OK;
  return DrawUser(type, primitiveCount, vertices, stride, nullptr, D3DFMT_INDEX16, 0);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                       UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                       const void* vertices, UINT stride) {
  if (trace.on)
    trace.Add("DrawIndexedPrimitiveUP(%u,%u,%u,%u,%u,%u)", type, minIndex, numVertices, primitiveCount,
              indexFormat, stride);
  // Nothing to draw and nothing to read: nothing done.
  if (primitiveCount == 0 && indices == nullptr) return D3D_OK;
  // Only 16- and 32-bit index formats are accepted.
  if (!ValidPrimitive(type) || vertices == nullptr || indices == nullptr ||
      (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  stream_ = nullptr;
  streamStride_ = 0;
  indices_ = nullptr;
  baseVertex_ = 0;
  if (lost || primitiveCount == 0) return D3D_OK;
  // minIndex + numVertices vertices are uploaded from the start of the user array.
  return DrawUser(type, primitiveCount, vertices, stride, indices, indexFormat, minIndex + numVertices);
}

}  // namespace d3d8gl
