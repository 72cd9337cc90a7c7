// Direct3D's fixed function as generated GLSL: one program per combination of vertex format,
// lighting, fog, texture-coordinate set-up, texture-stage combiner and alpha test in use.
#include <cstdio>
#include <string>

#include "platform/d3d8/d3d8_internal.h"
#include "platform/gl_program.h"

namespace d3d8gl {

namespace {

// Without clip control the depth range is GL's -1..1: Direct3D's 0..1 is mapped onto it.
bool ClipControlPresent() {
  // -1 means not yet asked; after the first call, which needs a current context to list
  // extensions, the answer is cached for the life of the process.
  static int present = -1;
  if (present < 0) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    present = 0;
    for (GLint i = 0; i < n; ++i) {
      const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      if (e && std::string(e) == "GL_ARB_clip_control") present = 1;
    }
  }
  return present == 1;
}

std::string Num(int n) { return std::to_string(n); }

// Same order as the seven lightData_ arrays and Program::uLightArrays, so index a names the same
// uniform everywhere.
const char* kLightArrays[7] = {"uLightDiffuse", "uLightSpecular", "uLightAmbient", "uLightPosition",
                               "uLightDirection", "uLightAtten", "uLightSpot"};

// The colour a material takes its part from.
std::string MaterialSource(const ProgramKey& k, BYTE source, const char* material) {
  // A vertex colour replaces the material part only with COLORVERTEX on and when the vertex
  // carries that colour; otherwise the material uniform is used.
  if (k.colorVertex) {
    if (source == D3DMCS_COLOR1 && k.diffuse) return "aDiffuse";
    if (source == D3DMCS_COLOR2 && k.specular) return "aSpecular";
  }
  return material;
}

// Returns a GLSL vec4 expression for a stage's coordinates, generated or read from a vertex set.
std::string TexCoordSource(const ProgramKey& k, const StageKey& s) {
  // Generation modes 1..3 use the eye-space normal, the eye-space position, and the reflection of
  // the direction to the eye about the normal.
  switch (s.coordGen) {
    case 1: return "vec4(n, 1.0)";
    case 2: return "vec4(eye, 1.0)";
    case 3: return "vec4(2.0 * dot(toEye, n) * n - toEye, 1.0)";
    default: break;
  }
  int set = s.coordSet;
  // A set the vertex lacks reads as (0, 0, 0, 1).
  if (set >= k.texCount) return "vec4(0.0, 0.0, 0.0, 1.0)";
  std::string a = "aTex" + Num(set);
  // A constant 1 follows the last real component, so the next row of a texture matrix acts as a
  // translation: a two-component set becomes (u, v, 1, 0).
  switch (k.texSize[set]) {
    case 1: return "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
    case 3: return "vec4(" + a + ".xyz, 1.0)";
    case 4: return a;
    default: return "vec4(" + a + ".xy, 1.0, 0.0)";
  }
}

// Builds a vec4 expression for one argument code; unknown selectors read current.
std::string Arg(DWORD code, int stage) {
  std::string base;
  switch (code & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "diffuse"; break;
    case D3DTA_CURRENT: base = "current"; break;
    case D3DTA_TEXTURE: base = "tex" + Num(stage); break;
    case D3DTA_TFACTOR: base = "uTFactor"; break;
    case D3DTA_SPECULAR: base = "specular"; break;
    case D3DTA_TEMP: base = "temp"; break;
    default: base = "current"; break;
  }
  // Alpha replication comes first, then complement: TEXTURE with both flags on stage 1 gives
  // "(vec4(1.0) - vec4(tex1.a))".
  if (code & D3DTA_ALPHAREPLICATE) base = "vec4(" + base + ".a)";
  if (code & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// One blend operation on a component set (".rgb" or ".a") of the three argument vectors.
std::string Operation(BYTE op, const std::string& c, int stage) {
  // Arguments are referenced by the a0, a1 and a2 names the fragment shader declares; the caller
  // clamps the result.
  std::string a0 = "a0" + c, a1 = "a1" + c, a2 = "a2" + c;
  std::string t = "tex" + Num(stage);
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case D3DTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_PREMODULATE: return a1 + " * " + a2;
    // These four mix colour and alpha, so they hard-code .rgb and reduce to argument 1 for the
    // alpha part.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return c == ".a" ? a1 : "a1.rgb + a1.a * a2.rgb";
    case D3DTOP_MODULATECOLOR_ADDALPHA: return c == ".a" ? a1 : "a1.rgb * a2.rgb + vec3(a1.a)";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return c == ".a" ? a1 : "(1.0 - a1.a) * a2.rgb + a1.rgb";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return c == ".a" ? a1 : "(vec3(1.0) - a1.rgb) * a2.rgb + vec3(a1.a)";
    case D3DTOP_DOTPRODUCT3: {
      // Both arguments are mapped from 0..1 to -1..1 before the dot product: (1, 0.5, 0.5) against
      // itself gives 1. The result fills every component.
      std::string d = "clamp(dot((a1.rgb - 0.5) * 2.0, (a2.rgb - 0.5) * 2.0), 0.0, 1.0)";
      return c == ".a" ? d : "vec3(" + d + ")";
    }
    case D3DTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return "current" + c;  // bump mapping is not offered
  }
}

// Whether an operation reads its stage's texture, through an argument it uses or the texture's alpha.
bool ReadsTexture(BYTE op, BYTE arg0, BYTE arg1, BYTE arg2) {
  auto texture = [](BYTE arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
  // Three-argument operations also consult arg0, and the texture-alpha blends read the texture
  // whatever their arguments say.
  switch (op) {
    case D3DTOP_DISABLE: return false;
    case D3DTOP_SELECTARG1: return texture(arg1);
    case D3DTOP_SELECTARG2: return texture(arg2);
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: return true;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return texture(arg0) || texture(arg1) || texture(arg2);
    default: return texture(arg1) || texture(arg2);
  }
}

// The fog factor of a depth `d` (a GLSL expression) for Direct3D's three fog formulas, by vertex
// or by pixel (`table`).
std::string FogFactor(BYTE mode, bool table, const std::string& d) {
  // With the start at the end, vertex fog is whole everywhere; table fog covers only what lies
  // beyond the end.
  const std::string atEnd = table ? "(" + d + " > uFogParams.y ? 0.0 : 1.0)" : "0.0";
  // Linear fog falls from 1 at the start to 0 at the end: start 10, end 50 and depth 30 give 0.5.
  // A factor of 1 means no fog, since the colour is mixed toward the fog colour by 1 - factor.
  if (mode == D3DFOG_LINEAR)
    return "(uFogParams.y != uFogParams.x ? (uFogParams.y - " + d + ") / (uFogParams.y - uFogParams.x) : " + atEnd +
           ")";
  // EXP and EXP2 use the density in z; EXP2 squares density times depth.
  if (mode == D3DFOG_EXP) return "exp(-uFogParams.z * " + d + ")";
  return "exp(-(uFogParams.z * " + d + ") * (uFogParams.z * " + d + "))";
}

}  // namespace

// Attribute locations match SetupVertexArray; position is always declared as vec4, so components
// the buffer lacks take GL's defaults, w becoming 1.
std::string VertexShaderSource(const ProgramKey& k) {
  std::string s = "#version 330 core\n";
  s += "layout(location = 0) in vec4 aPosition;\n";
  if (k.normal) s += "layout(location = 1) in vec3 aNormal;\n";
  if (k.psize) s += "layout(location = 2) in float aPSize;\n";
  if (k.diffuse) s += "layout(location = 3) in vec4 aDiffuse;\n";
  if (k.specular) s += "layout(location = 4) in vec4 aSpecular;\n";
  for (int t = 0; t < k.texCount; ++t) s += "layout(location = " + Num(5 + t) + ") in vec4 aTex" + Num(t) + ";\n";
  s += "uniform mat4 uWVP;\nuniform mat4 uWV;\nuniform mat3 uNormalMat;\n";
  s += "uniform vec4 uViewport;\nuniform vec4 uPixelAdjust;\nuniform float uRowSign;\n";
  s += "uniform vec4 uFogParams;\nuniform vec4 uPoint;\nuniform vec3 uPointScale;\n";
  if (k.lighting) {
    // Eight entries each, matching the eight slots UpdateLights fills and ApplyUniforms sends.
    for (const char* name : kLightArrays) s += std::string("uniform vec4 ") + name + "[8];\n";
    s += "uniform vec4 uMatDiffuse;\nuniform vec4 uMatAmbient;\nuniform vec4 uMatSpecular;\n";
    s += "uniform vec4 uMatEmissive;\nuniform float uMatPower;\nuniform vec4 uGlobalAmbient;\n";
  }
  // Flat outputs take the provoking vertex's colours, the first vertex under the convention
  // ApplyFixedState sets.
  const char* interp = k.flat ? "flat " : "";
  s += std::string(interp) + "out vec4 vDiffuse;\n" + interp + "out vec4 vSpecular;\n";
  s += "out float vFog;\n";
  for (int i = 0; i < k.stageCount; ++i) {
    s += "out vec4 vTex" + Num(i) + ";\n";
    // A texture matrix uniform exists only for stages with a non-zero transform count;
    // BuildProgram looks its location up per stage.
    if (k.stages[i].transformCount) s += "uniform mat4 uTexMatrix" + Num(i) + ";\n";
  }
  s += "void main() {\n";
  s += "  vec3 eye;\n  float fogDepth;\n";
  if (k.rhw) {
    // The fourth component of an XYZRHW position is the reciprocal of w, so w is recovered as
    // 1/rhw, with 0 read as 1.
    s += "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n";
    // Screen pixels become normalized coordinates: with viewport X 0 and width 640, x 320 maps to
    // 0 before the pixel nudge.
    s += "  vec2 ndc = (aPosition.xy + uPixelAdjust.zw - uViewport.xy) * uViewport.zw - 1.0;\n";
    s += "  float z = aPosition.z;\n";
    if (!ClipControlPresent()) s += "  z = 2.0 * z - 1.0;\n";
    // Multiplying by w undoes GL's perspective divide while keeping interpolation
    // perspective-correct.
    s += "  gl_Position = vec4(ndc * w, z * w, w);\n";
    s += "  eye = vec3(aPosition.xy, w);\n";
    // The fog depth is w for a perspective projection (flagged in uFogParams.w) and z otherwise.
    s += "  fogDepth = uFogParams.w > 0.5 ? w : aPosition.z;\n";
  } else {
    s += "  vec4 p = vec4(aPosition.xyz, 1.0);\n";
    s += "  vec4 clip = uWVP * p;\n";
    s += "  eye = (uWV * p).xyz;\n";
    s += "  fogDepth = uFogParams.w > 0.5 ? clip.w : clip.z / clip.w;\n";
    // Without clip control, depth 0..w is remapped onto -w..w.
    if (!ClipControlPresent()) s += "  clip.z = 2.0 * clip.z - clip.w;\n";
    // Direct3D's rows run downwards: flip, and move onto its pixel centres.
    s += "  gl_Position = vec4(clip.x + clip.w * uPixelAdjust.x, -clip.y + clip.w * uPixelAdjust.y, clip.z, clip.w);\n";
  }
  // Normals exist only for transformed vertices that carry one; otherwise lighting sees a zero
  // normal.
  s += k.normal && !k.rhw ? "  vec3 n = uNormalMat * aNormal;\n" : "  vec3 n = vec3(0.0);\n";
  if (k.normalize && k.normal) s += "  n = normalize(n);\n";
  // Without a local viewer the direction to the eye is the fixed view axis.
  s += k.localViewer ? "  vec3 toEye = -normalize(eye);\n" : "  vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
  if (k.lighting) {
    s += "  vec4 md = " + MaterialSource(k, k.diffuseSource, "uMatDiffuse") + ";\n";
    s += "  vec4 ma = " + MaterialSource(k, k.ambientSource, "uMatAmbient") + ";\n";
    s += "  vec4 ms = " + MaterialSource(k, k.specularSource, "uMatSpecular") + ";\n";
    s += "  vec4 me = " + MaterialSource(k, k.emissiveSource, "uMatEmissive") + ";\n";
    s += "  vec3 dsum = vec3(0.0), asum = vec3(0.0), ssum = vec3(0.0);\n";
    // Each active light is unrolled into its own block; slots whose key type is zero emit nothing.
    for (int i = 0; i < 8; ++i) {
      BYTE type = k.lightTypes[i];
      if (type == 0) continue;
      std::string n = Num(i);
      s += "  {\n";
      if (type == D3DLIGHT_DIRECTIONAL) {
        s += "    vec3 L = uLightDirection[" + n + "].xyz;\n    float att = 1.0;\n";
      } else {
        s += "    vec3 d = uLightPosition[" + n + "].xyz - eye;\n";
        s += "    float dist = length(d);\n    vec3 L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n";
        s += "    vec4 at = uLightAtten[" + n + "];\n";
        // Past the range in at.w the light contributes nothing; the denominator is floored at 1e-6
        // so all-zero attenuation constants cannot divide by zero.
        s += "    float att = dist > at.w ? 0.0 : 1.0 / max(at.x + at.y * dist + at.z * dist * dist, 1e-6);\n";
        if (type == D3DLIGHT_SPOT) {
          s += "    vec4 sp = uLightSpot[" + n + "];\n";
          // Both L and the stored direction point back toward the light, so rho is the cosine of
          // the vertex's angle off the spot axis: full inside the inner cone, nothing outside the
          // outer, and a falloff power between.
          s += "    float rho = dot(L, uLightDirection[" + n + "].xyz);\n";
          s += "    float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 : "
               "pow(max((rho - sp.y) / max(sp.x - sp.y, 1e-6), 0.0), sp.z));\n";
          s += "    att *= spot;\n";
        }
      }
      s += "    float ndl = max(dot(n, L), 0.0);\n";
      s += "    dsum += uLightDiffuse[" + n + "].rgb * ndl * att;\n";
      s += "    asum += uLightAmbient[" + n + "].rgb * att;\n";
      // Specular uses the half vector between light and eye directions, and only on faces the
      // light reaches.
      if (k.specularEnable)
        s += "    if (ndl > 0.0) ssum += uLightSpecular[" + n +
             "].rgb * pow(max(dot(n, normalize(L + toEye)), 0.0), uMatPower) * att;\n";
      s += "  }\n";
    }
    // Emissive, plus ambient times global and light ambients, plus diffuse times the lit sum,
    // clamped; alpha comes from the diffuse source.
    s += "  vDiffuse = vec4(clamp(me.rgb + ma.rgb * (uGlobalAmbient.rgb + asum) + md.rgb * dsum, 0.0, 1.0), md.a);\n";
    s += "  vSpecular = vec4(clamp(ms.rgb * ssum, 0.0, 1.0), 1.0);\n";
  } else {
    s += k.diffuse ? "  vDiffuse = aDiffuse;\n" : "  vDiffuse = vec4(1.0);\n";
    s += k.specular ? "  vSpecular = aSpecular;\n" : "  vSpecular = vec4(0.0, 0.0, 0.0, 1.0);\n";
  }
  // Fog: by vertex, by pixel (the depth is passed on), or given with the vertex.
  if (k.fogMode == 4) {
    // Mode 4 takes the factor from the vertex specular alpha; without a specular colour the factor
    // is 1, meaning no fog.
    s += k.specular ? "  vFog = aSpecular.a;\n" : "  vFog = 1.0;\n";
  } else if (k.fogMode && k.fogTable) {
    // For table fog only the depth is interpolated; the formula runs per pixel.
    s += "  vFog = fogDepth;\n";
  } else if (k.fogMode) {
    // Range fog uses the true distance to the eye, otherwise the eye-space depth.
    s += k.rangeFog ? "  float fd = length(eye);\n" : "  float fd = abs(eye.z);\n";
    s += "  vFog = clamp(" + FogFactor(k.fogMode, false, "fd") + ", 0.0, 1.0);\n";
  } else {
    s += "  vFog = 1.0;\n";
  }
  for (int i = 0; i < k.stageCount; ++i) {
    const StageKey& st = k.stages[i];
    std::string name = "vTex" + Num(i);
    s += "  " + name + " = " + TexCoordSource(k, st) + ";\n";
    if (st.transformCount) s += "  " + name + " = uTexMatrix" + Num(i) + " * " + name + ";\n";
  }
  // A per-vertex size wins over the POINTSIZE state.
  s += k.psize ? "  float size = aPSize;\n" : "  float size = uPoint.x;\n";
  // The scaled size is height times size times sqrt(1 / (A + B*d + C*d*d)): with A 1, B and C 0
  // and a 480-row viewport, size 2 gives 960 before clamping.
  if (k.pointScale)
    s += "  float pd = length(eye);\n"
         "  size = uPoint.w * size * sqrt(1.0 / max(uPointScale.x + uPointScale.y * pd + uPointScale.z * pd * pd, "
         "1e-6));\n";
  // Clamped to the minimum and maximum states, and never below one pixel.
  s += "  gl_PointSize = max(clamp(size, uPoint.y, uPoint.z), 1.0);\n";
  // Rows as Direct3D's in a texture target, mirrored in a window whose row 0 is the bottom.
  s += "  gl_Position.y *= uRowSign;\n";
  s += "}\n";
  return s;
}

// Runs the texture-stage combiner in stage order on current, then adds specular, applies the alpha
// test and blends in fog.
std::string FragmentShaderSource(const ProgramKey& k) {
  std::string s = "#version 330 core\n";
  const char* interp = k.flat ? "flat " : "";
  s += std::string(interp) + "in vec4 vDiffuse;\n" + interp + "in vec4 vSpecular;\nin float vFog;\n";
  s += "uniform vec4 uTFactor;\nuniform float uAlphaRef;\nuniform vec4 uFogColor;\nuniform vec4 uFogParams;\n";
  for (int i = 0; i < k.stageCount; ++i) {
    s += "in vec4 vTex" + Num(i) + ";\n";
    if (k.stages[i].texType == 1) s += "uniform sampler2D uTex" + Num(i) + ";\n";
    if (k.stages[i].texType == 2) s += "uniform samplerCube uTex" + Num(i) + ";\n";
  }
  s += "out vec4 fragColor;\n";
  s += "void main() {\n";
  s += "  vec4 diffuse = vDiffuse;\n  vec4 specular = vSpecular;\n";
  // current starts as the diffuse colour and temp as zero before stage 0.
  s += "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n";
  for (int i = 0; i < k.stageCount; ++i) {
    const StageKey& st = k.stages[i];
    std::string n = Num(i);
    // Point sprites replace every stage's coordinates with the sprite's own coordinate.
    std::string coord = k.pointSprite ? "vec4(gl_PointCoord, 0.0, 1.0)" : "vTex" + n;
    // A projected stage divides by its last transformed coordinate: a count of 3 divides xyz by
    // the third component.
    if (st.projected && st.transformCount >= 2 && !k.pointSprite) {
      std::string w = std::string("vTex") + n + "[" + Num(st.transformCount - 1) + "]";
      coord = "vec4(vTex" + n + ".xyz / " + w + ", 1.0)";
    }
    if (st.texType == 1)
      s += "  vec4 tex" + n + " = texture(uTex" + n + ", " + coord + ".xy);\n";
    else if (st.texType == 2)
      s += "  vec4 tex" + n + " = texture(uTex" + n + ", " + coord + ".xyz);\n";
    // A stage that reads a texture it does not have reads the current value in its place and
    // passes it through.
    const bool colourPasses = st.texType == 0 && ReadsTexture(st.colorOp, st.colorArg0, st.colorArg1, st.colorArg2);
    const bool alphaPasses = st.texType == 0 && ReadsTexture(st.alphaOp, st.alphaArg0, st.alphaArg1, st.alphaArg2);
    if (st.texType == 0) s += "  vec4 tex" + n + " = current;\n";
    s += "  {\n";
    s += "    vec4 a0 = " + Arg(st.colorArg0, i) + ";\n";
    s += "    vec4 a1 = " + Arg(st.colorArg1, i) + ";\n";
    s += "    vec4 a2 = " + Arg(st.colorArg2, i) + ";\n";
    if (colourPasses)
      s += "    vec3 c = current.rgb;\n";
    else
      s += "    vec3 c = clamp(" + Operation(st.colorOp, ".rgb", i) + ", 0.0, 1.0);\n";
    // DOTPRODUCT3 replicates its result into alpha, overriding the stage's alpha operation.
    if (st.colorOp == D3DTOP_DOTPRODUCT3 && !colourPasses) {
      s += "    float a = c.r;\n";
    } else if (st.alphaOp == D3DTOP_DISABLE || alphaPasses) {
      s += "    float a = current.a;\n";
    } else {
      s += "    a0 = " + Arg(st.alphaArg0, i) + ";\n";
      s += "    a1 = " + Arg(st.alphaArg1, i) + ";\n";
      s += "    a2 = " + Arg(st.alphaArg2, i) + ";\n";
      s += "    float a = clamp(" + Operation(st.alphaOp, ".a", i) + ", 0.0, 1.0);\n";
    }
    // A stage whose result argument is TEMP writes temp and leaves current unchanged for the next
    // stage.
    s += st.resultTemp ? "    temp = vec4(c, a);\n" : "    current = vec4(c, a);\n";
    s += "  }\n";
  }
  s += "  vec4 color = current;\n";
  if (k.specularEnable) s += "  color.rgb = clamp(color.rgb + specular.rgb, 0.0, 1.0);\n";
  if (k.alphaFunc) {
    // Indexed by the comparison value kept in the key; e.g. 5 (greater) keeps pixels whose alpha8
    // exceeds the reference.
    static const char* compare[] = {"", "false", "<", "==", "<=", ">", "!=", ">="};
    // Alpha is rounded to 0..255 to compare with the reference byte: 0.5 becomes 128.
    s += "  float alpha8 = floor(color.a * 255.0 + 0.5);\n";
    if (k.alphaFunc == D3DCMP_NEVER)
      s += "  discard;\n";
    else
      s += std::string("  if (!(alpha8 ") + compare[k.alphaFunc] + " uAlphaRef)) discard;\n";
  }
  if (k.fogMode && k.fogTable) {
    s += "  float f = " + FogFactor(k.fogMode, true, "vFog") + ";\n";
    // A factor of 1 keeps the colour and 0 gives the fog colour.
    s += "  color.rgb = mix(uFogColor.rgb, color.rgb, clamp(f, 0.0, 1.0));\n";
  } else if (k.fogMode) {
    s += "  color.rgb = mix(uFogColor.rgb, color.rgb, clamp(vFog, 0.0, 1.0));\n";
  }
  s += "  fragColor = color;\n";
  // Pre-transformed depth is clamped, not clipped (depth clamp is on for them); clamping here
  // too keeps depth outside 0..1 from reaching the depth buffer where a driver clamps late. Only
  // a tested depth reaches the buffer: written otherwise, it would cost every pixel for nothing.
  if (k.depthTest) s += "  gl_FragDepth = clamp(gl_FragCoord.z, 0.0, 1.0);\n";
  s += "}\n";
  return s;
}

// Compiles both generated stages with fragColor as output, then looks up every uniform; GL returns
// -1 for uniforms a program does not declare or the compiler dropped, which ApplyUniforms tests
// where it matters. On failure the log is filled and p is left untouched.
bool BuildProgram(const ProgramKey& key, Program* p, std::string* log) {
  const GLuint program =
      PlatformBuildGLProgram(VertexShaderSource(key), FragmentShaderSource(key), "fragColor", log);
  if (program == 0) return false;
  p->name = program;
  auto loc = [&](const char* name) { return glGetUniformLocation(program, name); };
  p->uWVP = loc("uWVP");
  p->uWV = loc("uWV");
  p->uNormalMat = loc("uNormalMat");
  p->uViewport = loc("uViewport");
  p->uPixelAdjust = loc("uPixelAdjust");
  for (int a = 0; a < 7; ++a) p->uLightArrays[a] = loc(kLightArrays[a]);
  p->uMatDiffuse = loc("uMatDiffuse");
  p->uMatAmbient = loc("uMatAmbient");
  p->uMatSpecular = loc("uMatSpecular");
  p->uMatEmissive = loc("uMatEmissive");
  p->uMatPower = loc("uMatPower");
  p->uGlobalAmbient = loc("uGlobalAmbient");
  p->uFogColor = loc("uFogColor");
  p->uFogParams = loc("uFogParams");
  p->uTFactor = loc("uTFactor");
  p->uAlphaRef = loc("uAlphaRef");
  p->uPoint = loc("uPoint");
  p->uPointScale = loc("uPointScale");
  p->uRowSign = loc("uRowSign");
  // glUniform1i writes to the program in use, so the program is bound before the samplers are set.
  glUseProgram(program);
  for (int i = 0; i < key.stageCount; ++i) {
    p->uTexMatrix[i] = loc(("uTexMatrix" + Num(i)).c_str());
    GLint sampler = loc(("uTex" + Num(i)).c_str());
    // Stage i's sampler reads texture unit i, the unit ApplyTextures binds that stage's texture
    // to; this never changes for the program, so it is set once here.
    if (sampler >= 0) glUniform1i(sampler, i);
  }
  return true;
}

}  // namespace d3d8gl
