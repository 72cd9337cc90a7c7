// A scene of 1,000 small textured meshes with a state change between each: drawn through our
// Direct3D 8 and through the same work written directly in OpenGL, on the same context.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <vector>

#include "platform/d3d8.h"
#include "platform/sdl_bridge.h"

namespace {

// Meshes drawn per frame; at 32 to a row they fill rows 0 to 31, the last mesh, 999, sitting in
// row 31, column 7.
constexpr int kMeshes = 1000;
constexpr int kTextures = 8;
// Five vertices a side gives 25 vertices, 16 quads, 32 triangles and 96 indices per mesh.
constexpr int kGrid = 5;  // vertices per side of a mesh
constexpr int kSize = 256;

// The field order matches kFvf: position at byte 0, colour at 12, texture coordinates at 16, 24
// bytes in all; the GL attribute offsets rely on this layout.
struct Vertex {
  float x, y, z;
  DWORD color;
  float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Built once by TheScene and shared by both benchmarks; the D3D resources and their GL
// counterparts hold the same vertices, indices, texels and world matrices, so both sides draw the
// same picture.
struct Scene {
  SDL_Window* window = nullptr;
  // A handle value used only as a key: it is bound to the SDL window and then passed to
  // CreateDevice as the device window.
  HWND handle = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBE4C));
  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  // One vertex buffer per mesh, each holding the same 25 vertices, so every draw changes the
  // stream source.
  std::vector<IDirect3DVertexBuffer8*> buffers;
  IDirect3DIndexBuffer8* indices = nullptr;
  IDirect3DTexture8* textures[kTextures] = {};
  // Per-mesh world matrices: the D3D side sets them as the world transform, and the GL side
  // multiplies each by viewProjection before uploading it.
  std::vector<D3DMATRIX> worlds;
  D3DMATRIX viewProjection{};
  std::vector<Vertex> vertices;
  std::vector<WORD> indexData;
  // The hand-written side.
  GLuint program = 0, framebuffer = 0, colour = 0, depth = 0, indexBuffer = 0;
  GLint uMatrix = -1;
  // One VAO and one VBO per mesh, mirroring the per-mesh vertex buffers; all VAOs share
  // indexBuffer.
  std::vector<GLuint> vaos, vbos;
  GLuint glTextures[kTextures] = {};
  // Set only when setup reaches its end with a complete offscreen framebuffer; both benchmarks
  // skip when it is false.
  bool ok = false;
};

// Row-major product out = a·b, so under Direct3D's row-vector rule a vertex times out goes through
// a and then b. out must not alias a or b, because its elements are written while those are still
// being read.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out->m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
}

// Compiles one source string and returns the shader name; compile status is not checked here.
GLuint Compile(GLenum type, const char* text) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  return shader;
}

// Builds the scene on the first call and returns the same object after that. made is set before
// any work, so a failed setup is not retried and later callers get a Scene with ok false.
Scene& TheScene() {
  static Scene s;
  static bool made = false;
  if (made) return s;
  made = true;
  // Each early return leaves ok false, which the benchmarks report as a skipped run.
  if (!PlatformInitVideo()) return s;
  s.window = SDL_CreateWindow("bench", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (s.window == nullptr) return s;
  PlatformBindSDLWindow(s.handle, s.window);
  s.d3d = Direct3DCreate8(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.hDeviceWindow = s.handle;
  // The device gets a 24-bit depth, 8-bit stencil buffer, which the GL side matches with
  // GL_DEPTH24_STENCIL8.
  if (s.d3d == nullptr || FAILED(s.d3d->CreateDevice(0, D3DDEVTYPE_HAL, s.handle, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                     &pp, &s.device)))
    return s;

  // One small grid mesh, placed 1,000 times over the screen.
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x)
      s.vertices.push_back({x / float(kGrid - 1), y / float(kGrid - 1), 0.5f, 0xFFFFFFFF, x / float(kGrid - 1),
                            y / float(kGrid - 1)});
  // Two triangles per grid cell share the cell's diagonal; for the cell at x=1, y=2, i is 11 and
  // the triangles are (11,12,16) and (16,12,17).
  for (int y = 0; y + 1 < kGrid; ++y)
    for (int x = 0; x + 1 < kGrid; ++x) {
      WORD i = static_cast<WORD>(y * kGrid + x);
      WORD quad[6] = {i, static_cast<WORD>(i + 1), static_cast<WORD>(i + kGrid), static_cast<WORD>(i + kGrid),
                      static_cast<WORD>(i + 1), static_cast<WORD>(i + kGrid + 1)};
      s.indexData.insert(s.indexData.end(), quad, quad + 6);
    }
  // 600 bytes of vertices (25 × 24) and 192 bytes of indices (96 × 2) per mesh.
  UINT vbytes = static_cast<UINT>(s.vertices.size() * sizeof(Vertex));
  UINT ibytes = static_cast<UINT>(s.indexData.size() * sizeof(WORD));
  for (int m = 0; m < kMeshes; ++m) {
    IDirect3DVertexBuffer8* vb = nullptr;
    s.device->CreateVertexBuffer(vbytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb);
    BYTE* data;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, s.vertices.data(), vbytes);
    vb->Unlock();
    s.buffers.push_back(vb);
    D3DMATRIX w{};
    w._11 = w._22 = 6.0f;
    w._33 = w._44 = 1.0f;
    // Meshes sit on a 32-column grid with an 8-pixel step and a 6-pixel scale, leaving 2-pixel
    // gaps; mesh 33 sits at (8, 8) and mesh 999 at (56, 248), reaching 254 inside the 256-pixel
    // target.
    w._41 = static_cast<float>((m % 32) * 8);
    w._42 = static_cast<float>((m / 32) * 8);
    s.worlds.push_back(w);
  }
  s.device->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &s.indices);
  BYTE* data;
  s.indices->Lock(0, 0, &data, 0);
  std::memcpy(data, s.indexData.data(), ibytes);
  s.indices->Unlock();
  for (int t = 0; t < kTextures; ++t) {
    // Eight 16×16 single-level textures; alpha 200 makes blending visible on odd meshes, and t ×
    // 32 stays within a byte for t up to 7.
    s.device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s.textures[t]);
    D3DLOCKED_RECT locked;
    s.textures[t]->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] =
            D3DCOLOR_ARGB(200, x * 16, y * 16, t * 32);
    s.textures[t]->UnlockRect(0);
  }
  // Screen pixels onto clip space, y down.
  s.viewProjection._11 = 2.0f / kSize;
  // Maps pixel x to 2x/256 − 1 and y to 1 − 2y/256, so pixel (128, 64) lands at clip (0, 0.5) and
  // the origin at the top-left corner (−1, 1).
  s.viewProjection._22 = -2.0f / kSize;
  s.viewProjection._33 = 1.0f;
  s.viewProjection._41 = -1.0f;
  s.viewProjection._42 = 1.0f;
  s.viewProjection._44 = 1.0f;

  // The same scene for plain OpenGL.
  const char* vs =
      "#version 330 core\n"
      "layout(location = 0) in vec3 aPosition;\nlayout(location = 3) in vec4 aColor;\n"
      "layout(location = 5) in vec2 aUV;\nuniform mat4 uMatrix;\nout vec4 vColor;\nout vec2 vUV;\n"
      "void main() { gl_Position = uMatrix * vec4(aPosition, 1.0); vColor = aColor; vUV = aUV; }\n";
  const char* fs =
      "#version 330 core\nin vec4 vColor;\nin vec2 vUV;\nuniform sampler2D uTexture;\nout vec4 fragColor;\n"
      "void main() { fragColor = texture(uTexture, vUV) * vColor; }\n";
  // Vertex-shader locations 0, 3 and 5 are the ones the VAOs below enable; the fragment shader
  // multiplies the texel by the vertex colour.
  s.program = glCreateProgram();
  glAttachShader(s.program, Compile(GL_VERTEX_SHADER, vs));
  glAttachShader(s.program, Compile(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(s.program);
  s.uMatrix = glGetUniformLocation(s.program, "uMatrix");
  glGenTextures(kTextures, s.glTextures);
  std::vector<DWORD> texels(256);
  for (int t = 0; t < kTextures; ++t) {
    // These are the same texels as the D3D textures, with i % 16 as x and i / 16 as y; an ARGB
    // DWORD sits in memory as B, G, R, A bytes on a little-endian host, hence GL_BGRA.
    for (int i = 0; i < 256; ++i) texels[i] = D3DCOLOR_ARGB(200, (i % 16) * 16, (i / 16) * 16, t * 32);
    glBindTexture(GL_TEXTURE_2D, s.glTextures[t]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Only level 0 is defined, so limiting the texture to that level keeps it complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  glGenBuffers(1, &s.indexBuffer);
  s.vaos.resize(kMeshes);
  s.vbos.resize(kMeshes);
  glGenVertexArrays(kMeshes, s.vaos.data());
  glGenBuffers(kMeshes, s.vbos.data());
  for (int m = 0; m < kMeshes; ++m) {
    glBindVertexArray(s.vaos[m]);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbos[m]);
    glBufferData(GL_ARRAY_BUFFER, vbytes, s.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(3);
    // A size of GL_BGRA reads the 4 colour bytes with red and blue swapped and normalised,
    // matching D3D's DWORD diffuse colour; offsets 12 and 16 follow the Vertex layout.
    glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    // The element-array binding is part of each VAO's state, so it is bound on every pass, while
    // the data is uploaded only on the first.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
    if (m == 0) glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibytes, s.indexData.data(), GL_STATIC_DRAW);
  }
  glBindVertexArray(0);
  // An offscreen 256×256 colour texture and a depth-stencil renderbuffer give the GL side its own
  // target of the same size.
  glGenTextures(1, &s.colour);
  glBindTexture(GL_TEXTURE_2D, s.colour);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenRenderbuffers(1, &s.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, s.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
  glGenFramebuffers(1, &s.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.depth);
  s.ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  return s;
}

void BM_D3D8_1000TexturedMeshes(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  // States set here, before timing, persist across frames; inside the loop only the texture, blend
  // enable, world matrix and stream change per mesh.
  IDirect3DDevice8* d = s.device;
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  d->SetTransform(D3DTS_VIEW, &identity);
  d->SetTransform(D3DTS_PROJECTION, &s.viewProjection);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  d->SetVertexShader(kFvf);
  d->SetIndices(s.indices, 0);
  UINT vertices = static_cast<UINT>(s.vertices.size());
  UINT triangles = static_cast<UINT>(s.indexData.size() / 3);
  const auto frame = [&] {
    d->BeginScene();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    for (int m = 0; m < kMeshes; ++m) {
      d->SetTexture(0, s.textures[m % kTextures]);
      // Blending is on for odd meshes only, so this state flips before every draw.
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, m & 1);
      d->SetTransform(D3DTS_WORLD, &s.worlds[m]);
      d->SetStreamSource(0, s.buffers[m], sizeof(Vertex));
      // Vertex range 0 to 24 and 32 triangles, starting at index 0 of the shared index buffer.
      d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, triangles);
    }
    d->EndScene();
    // Waits for the GPU, so each timed frame includes the rendering and not just the submission;
    // nothing is presented.
    glFinish();
  };
  // The first frame builds the programs of its states, as the hand-written side does before it.
  frame();
  // Only these iterations are timed; the warm-up frame above is not.
  for (auto _ : state) frame();
  state.counters["meshes"] = kMeshes;
}
BENCHMARK(BM_D3D8_1000TexturedMeshes)->Unit(benchmark::kMillisecond);

void BM_HandGL_1000TexturedMeshes(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.ok) {
    state.SkipWithError("no device");
    return;
  }
  GLsizei indexCount = static_cast<GLsizei>(s.indexData.size());
  const auto frame = [&] {
    // Every state the frame relies on is set inside it each time, because the D3D benchmark uses
    // the same context and can leave other state behind; LEQUAL matches Direct3D's default depth
    // comparison.
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(s.program);
    glActiveTexture(GL_TEXTURE0);
    // Unbinding any sampler object makes unit 0 use the texture's own linear filters.
    glBindSampler(0, 0);
    for (int m = 0; m < kMeshes; ++m) {
      glBindTexture(GL_TEXTURE_2D, s.glTextures[m % kTextures]);
      if (m & 1)
        glEnable(GL_BLEND);
      else
        glDisable(GL_BLEND);
      D3DMATRIX mvp;
      // Direct3D's row-major, row-vector matrix read as column-major by GL is its transpose, which
      // is the column-vector form GL expects, so it is uploaded without transposing.
      Multiply(s.worlds[m], s.viewProjection, &mvp);
      glUniformMatrix4fv(s.uMatrix, 1, GL_FALSE, &mvp.m[0][0]);
      glBindVertexArray(s.vaos[m]);
      // 96 16-bit indices, read from the element buffer recorded in the VAO.
      glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
  };
  // The first frame lets the driver build what it builds on first use, as on the other side.
  frame();
  for (auto _ : state) frame();
  state.counters["meshes"] = kMeshes;
}
BENCHMARK(BM_HandGL_1000TexturedMeshes)->Unit(benchmark::kMillisecond);

}  // namespace
