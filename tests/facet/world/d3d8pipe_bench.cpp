// A frame of 1,000 small textured, lit atomics (5 x 5 grids, eight textures, every other one
// translucent) under a directional and an ambient light: through the default atomic pipeline
// (instancing done once before the timing, lighting, the render callback) and the same draws
// sent straight to the stand-in device (a vertex buffer each, one index buffer, a state change
// between draws, as the device benchmark's scene).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/balight.h"
#include "facet/world/bamateri.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "platform/d3d8.h"
#include "tools/modelviewer/modelviewer.h"

namespace {

// Every atomic is drawn once per frame in both benchmarks, and the item count is iterations ×
// 1000.
constexpr int kAtomics = 1000;
constexpr int kTextures = 8;
constexpr int kGrid = 5;  // vertices per side of a mesh
// This is the viewer's size and the screen and depth rasters' size, in pixels.
constexpr int kPipeSize = 256;
constexpr float kMesh = 6.0f;  // a mesh's side; meshes stand 8 apart in rows of 32
// The camera looks along +z at the middle of the rows from this far back, seeing kPipeSize across.
constexpr float kBack = 256.0f;
// This is roughly unit length: 0.09 + 0.16 + 0.75 ≈ 1.
constexpr V3d kLightAt = {0.3f, -0.4f, 0.866f};
constexpr RGBAReal kDirectional = {1.0f, 0.95f, 0.85f, 1.0f};
// As bytes, 0.3 × 255 ≈ 77 (0x4D) and 0.35 × 255 ≈ 89 (0x59), which is the D3DRS_AMBIENT value
// 0xFF4D4D59 used in the direct benchmark.
constexpr RGBAReal kAmbient = {0.3f, 0.3f, 0.35f, 1.0f};

// The texel is packed as ARGB with alpha 200, red x·16, green y·16 and blue t·32. For example,
// texel(1, 2, 3) = 0xC8203020.
uint32_t texel(int t, int x, int y) {
  return 200u << 24 | static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8 |
         static_cast<uint32_t>(t * 32);
}

// Atomic m sits in column m % 32 and row m / 32, 8 apart. For example, m = 33 gives (8, 8, 0). The
// 1000 atomics fill rows 0 to 31, so the farthest mesh edge is 31·8 + 6 = 254.
V3d corner(int m) { return {static_cast<float>((m % 32) * 8), static_cast<float>((m / 32) * 8), 0.0f}; }

// Facing the camera (normal -z): anticlockwise seen from it.
std::vector<uint16_t> gridIndices() {
  std::vector<uint16_t> indices;
  // A 5 × 5 grid has 4 × 4 cells of two triangles each, so 32 triangles and 96 indices.
  for (int y = 0; y + 1 < kGrid; ++y) {
    for (int x = 0; x + 1 < kGrid; ++x) {
      const auto i = static_cast<uint16_t>(y * kGrid + x);
      // For the cell at vertex i, the triangles are (i, i+5, i+1) and (i+1, i+5, i+6). For i = 0
      // that gives 0, 5, 1 and 1, 5, 6.
      for (int k : {0, kGrid, 1, 1, kGrid, kGrid + 1}) indices.push_back(static_cast<uint16_t>(i + k));
    }
  }
  return indices;
}

// The engine's side: textures, sixteen materials (eight textures, opaque or of alpha 200), a
// geometry and a framed atomic each, the lights and the camera in a world.
struct EngineScene {
  std::unique_ptr<ModelViewer> viewer = std::make_unique<ModelViewer>(kPipeSize, kPipeSize);
  World* world = nullptr;
  std::vector<Texture*> textures;
  std::vector<Material*> materials;
  std::vector<Atomic*> atomics;
  Light* directional = nullptr;
  Light* ambient = nullptr;
  Frame* lightFrame = nullptr;
  RenderCamera* camera = nullptr;
  Raster* screen = nullptr;
  Raster* depth = nullptr;
  // This is only set once the first frame has drawn all 1000 atomics.
  bool ok = false;

  // Any failure returns early and leaves ok false. The destructor then releases whatever was
  // already made.
  EngineScene() {
    if (!viewer->ok()) return;
    const BoundingBox box = {{300, 300, 300}, {-300, -300, -300}};
    world = baworld_Create(&box);
    if (world == nullptr) return;
    for (int t = 0; t < kTextures; ++t) {
      Image* image = baimage_Create(16, 16, 32);
      Raster* raster = baraster_Create(16, 16, 0, RASTER_TEXTURE);
      if (image == nullptr || raster == nullptr || baimage_AllocatePixels(image) == nullptr) return;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          const uint32_t c = texel(t, x, y);
          uint8_t* p = image->pixels + y * image->stride + 4 * x;
          // The packed ARGB texel is written into the image as R, G, B and then A in byte order.
          p[0] = static_cast<uint8_t>(c >> 16), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c);
          p[3] = static_cast<uint8_t>(c >> 24);
        }
      }
      baimras_RasterSetFromImage(raster, image);
      // The raster keeps the pixels once it is set from the image, so the image is destroyed right
      // away.
      baimage_Destroy(image);
      textures.push_back(batextur_Create(raster));
    }
    // Sixteen materials pair each of the eight textures with alpha 255 (even m) or 200 (odd m).
    for (int m = 0; m < 2 * kTextures; ++m) {
      Material* material = bamateri_Create();
      if (material == nullptr) return;
      bamateri_SetTexture(material, textures[m % kTextures]);
      material->color.alpha = m & 1 ? 200 : 255;
      materials.push_back(material);
    }
    const std::vector<uint16_t> indices = gridIndices();
    for (int m = 0; m < kAtomics; ++m) {
      Geometry* geometry = bageomet_Create(kGrid * kGrid, static_cast<int32_t>(indices.size() / 3),
                                           GEOMETRY_POSITIONS | GEOMETRY_NORMALS | GEOMETRY_TEXTURED | GEOMETRY_LIGHT);
      // Each step runs only if the one before it succeeded, so a failure at any of the three stops
      // at the frame check.
      Atomic* atomic = geometry != nullptr ? baclump_CreateAtomic() : nullptr;
      Frame* frame = atomic != nullptr ? baframe_Create() : nullptr;
      if (frame == nullptr) return;
      for (int i = 0; i < kGrid * kGrid; ++i) {
        // u and v run from 0 to 1 in steps of 0.25 across the 5 × 5 grid, giving positions 0 to 6
        // on each side.
        const float u = static_cast<float>(i % kGrid) / (kGrid - 1), v = static_cast<float>(i / kGrid) / (kGrid - 1);
        geometry->morphTarget[0].verts[i] = {u * kMesh, v * kMesh, 0};
        geometry->morphTarget[0].normals[i] = {0, 0, -1};
        geometry->texCoords[0][i] = {u, v};
      }
      for (size_t t = 0; t < indices.size() / 3; ++t) {
        Triangle* triangle = &geometry->triangles[t];
        bageomet_SetTriangleVertexIndices(geometry, triangle, indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]);
        // Atomic m uses material m % 16, so odd atomics are translucent. For example, atomic 9
        // uses texture 1 with alpha 200.
        bageomet_SetTriangleMaterial(geometry, triangle, materials[m % (2 * kTextures)]);
      }
      // The bounding sphere is computed before unlocking, so the atomic's sphere matches the mesh.
      bageomet_CalcMorphTargetBoundingSphere(&geometry->morphTarget[0], &geometry->morphTarget[0].boundingSphere);
      if (bageomet_Unlock(geometry) == nullptr) return;
      const V3d at = corner(m);
      baframe_Translate(frame, &at, COMBINE_REPLACE);
      baclump_SetAtomicGeometry(atomic, geometry, 0);
      bageomet_Destroy(geometry);  // the atomic holds it
      baclump_SetAtomicFrame(atomic, frame);
      baworobj_AddAtomic(world, atomic);
      atomics.push_back(atomic);
    }
    lightFrame = baframe_Create();
    directional = balight_Create(LIGHT_DIRECTIONAL);
    ambient = balight_Create(LIGHT_AMBIENT);
    if (lightFrame == nullptr || directional == nullptr || ambient == nullptr) return;
    // Turned so that its at-vector is the light's direction.
    Matrix turn{};
    turn.at = kLightAt;
    // The right vector is the horizontal perpendicular to the direction. Here across = √0.84 ≈
    // 0.917, so right ≈ (0.945, 0, -0.327). A vertical direction would divide by zero.
    const float across = std::sqrt(kLightAt.x * kLightAt.x + kLightAt.z * kLightAt.z);
    turn.right = {kLightAt.z / across, 0, -kLightAt.x / across};
    // up = at × right ≈ (0.131, 0.916, 0.378), which completes the light frame's orthonormal
    // basis.
    turn.up = {turn.at.y * turn.right.z - turn.at.z * turn.right.y, turn.at.z * turn.right.x - turn.at.x * turn.right.z,
               turn.at.x * turn.right.y - turn.at.y * turn.right.x};
    baframe_Transform(lightFrame, &turn, COMBINE_REPLACE);
    balight_SetFrame(directional, lightFrame);
    balight_SetColor(directional, &kDirectional);
    balight_SetColor(ambient, &kAmbient);
    baworobj_AddLight(world, directional);
    baworobj_AddLight(world, ambient);

    camera = bacamera_Create();
    screen = baraster_Create(kPipeSize, kPipeSize, 0, RASTER_CAMERA);
    depth = baraster_Create(kPipeSize, kPipeSize, 0, RASTER_ZBUFFER);
    Frame* eye = baframe_Create();
    if (camera == nullptr || screen == nullptr || depth == nullptr || eye == nullptr) return;
    // The eye sits at (128, 128, -256). With a view window of 0.5, the half-width at z = 0 is 0.5
    // × 256 = 128, so the 256-unit-wide rows fill the screen.
    const V3d from = {kPipeSize / 2.0f, kPipeSize / 2.0f, -kBack};
    baframe_Translate(eye, &from, COMBINE_REPLACE);
    batypehf_SetFrame(&camera->object, eye);
    const V2d window = {0.5f, 0.5f};
    bacamera_SetViewWindow(camera, &window);
    bacamera_SetNearClipPlane(camera, 1.0f);
    bacamera_SetFarClipPlane(camera, 1000.0f);
    camera->frameBuffer = screen;
    camera->zBuffer = depth;
    baworobj_AddCamera(world, camera);
    ok = frame();  // builds every atomic's instance data
  }

  bool frame() {
    uint8_t clear[4] = {0, 0, 0, 255};
    // If clearing or beginning the update fails, the frame counts as not drawn.
    if (bacamera_Clear(camera, clear, 3) == nullptr || bacamera_BeginUpdate(camera) == nullptr) return false;
    int drawn = 0;
    // This counts each atomic whose render callback returned it, that is, each one drawn.
    for (Atomic* atomic : atomics) drawn += atomic->renderCallBack(atomic) != nullptr;
    bacamera_EndUpdate(camera);
    bacamera_ShowRaster(camera, nullptr, 0);
    return drawn == kAtomics;
  }

  ~EngineScene() {
    // The camera's frame and rasters are detached before the camera is destroyed, and then each is
    // destroyed on its own.
    if (camera != nullptr) {
      baworobj_RemoveCamera(world, camera);
      Frame* eye = static_cast<Frame*>(camera->object.frame);
      batypehf_SetFrame(&camera->object, nullptr);
      camera->frameBuffer = camera->zBuffer = nullptr;
      bacamera_Destroy(camera);
      if (eye != nullptr) baframe_Destroy(eye);
    }
    if (depth != nullptr) baraster_Destroy(depth);
    if (screen != nullptr) baraster_Destroy(screen);
    // The lights are removed from the world before the frame the directional light uses is
    // destroyed.
    for (Light* light : {directional, ambient}) {
      if (light == nullptr) continue;
      baworobj_RemoveLight(world, light);
      balight_Destroy(light);
    }
    if (lightFrame != nullptr) baframe_Destroy(lightFrame);
    for (Atomic* atomic : atomics) {
      // The frame is read before the atomic is destroyed, since it can no longer be reached
      // afterwards.
      Frame* frame = static_cast<Frame*>(atomic->object.frame);
      baworobj_RemoveAtomic(world, atomic);
      baclump_DestroyAtomic(atomic);
      baframe_Destroy(frame);
    }
    // Materials and textures go after the atomics whose geometry refers to them. The world goes
    // last.
    for (Material* material : materials) bamateri_Destroy(material);
    for (Texture* texture : textures) batextur_Destroy(texture);
    if (world != nullptr) baworld_Destroy(world);
  }
};

void BM_1000LitAtomicsThroughTheDefaultPipeline(benchmark::State& state) {
  // Scene building and the first, instancing frame happen before the timed loop.
  EngineScene scene;
  if (!scene.ok) {
    state.SkipWithError("the scene could not be drawn");
    return;
  }
  for (auto _ : state) {
    if (!scene.frame()) {
      state.SkipWithError("an atomic was not drawn");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kAtomics);
}
BENCHMARK(BM_1000LitAtomicsThroughTheDefaultPipeline)->Unit(benchmark::kMillisecond);

D3DCOLORVALUE colour(const RGBAReal& c) { return {c.red, c.green, c.blue, c.alpha}; }

// This benchmark makes the same draws as the engine scene with device calls only: the same meshes,
// textures, transforms, light and blending. It gives the pipeline benchmark a baseline.
void BM_1000LitAtomicsStraightToTheStandIn(benchmark::State& state) {
  ModelViewer viewer(kPipeSize, kPipeSize);
  if (!viewer.ok()) {
    state.SkipWithError("the engine did not start");
    return;
  }
  // The engine's device, driven directly; its state cache is told to forget what it knew.
  IDirect3DDevice8* d = d3d8device_GetDeviceAndResetCache();
  // This layout matches kFvf: position, normal and one texture coordinate, eight floats in all (32
  // bytes).
  struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
  };
  constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
  std::vector<Vertex> vertices;
  for (int i = 0; i < kGrid * kGrid; ++i) {
    const float u = static_cast<float>(i % kGrid) / (kGrid - 1), v = static_cast<float>(i / kGrid) / (kGrid - 1);
    vertices.push_back({u * kMesh, v * kMesh, 0, 0, 0, -1, u, v});
  }
  const std::vector<uint16_t> indexData = gridIndices();
  // 25 vertices × 32 bytes = 800 bytes, and 96 indices × 2 bytes = 192 bytes.
  const auto vbytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
  const auto ibytes = static_cast<UINT>(indexData.size() * sizeof(uint16_t));
  std::vector<IDirect3DVertexBuffer8*> buffers;
  std::vector<D3DMATRIX> worlds;
  IDirect3DIndexBuffer8* indices = nullptr;
  IDirect3DTexture8* textures[kTextures] = {};
  BYTE* data = nullptr;
  // There is one vertex buffer per atomic, as each engine atomic has its own geometry. All of them
  // share one index buffer.
  for (int m = 0; m < kAtomics; ++m) {
    IDirect3DVertexBuffer8* vb = nullptr;
    d->CreateVertexBuffer(vbytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb);
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vbytes);
    vb->Unlock();
    buffers.push_back(vb);
    D3DMATRIX w{};
    // The identity rotation with translation row _41 and _42 moves each mesh to corner(m).
    w._11 = w._22 = w._33 = w._44 = 1.0f;
    w._41 = corner(m).x;
    w._42 = corner(m).y;
    worlds.push_back(w);
  }
  d->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices);
  indices->Lock(0, 0, &data, 0);
  std::memcpy(data, indexData.data(), ibytes);
  indices->Unlock();
  for (int t = 0; t < kTextures; ++t) {
    // The A8R8G8B8 format takes texel's packed DWORD as it stands.
    d->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[t]);
    D3DLOCKED_RECT locked;
    textures[t]->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 16; ++y) {
      // Rows are stepped by the locked Pitch rather than by 16 texels.
      auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < 16; ++x) row[x] = texel(t, x, y);
    }
    textures[t]->UnlockRect(0);
  }
  // The camera's view and projection as the engine makes them: eye at the middle, kBack in
  // front, a view window of 0.5, its right vector (+x) to the screen's left.
  D3DMATRIX view{}, projection{};
  // With _11 = -1 and _41 = 128, view x is 128 - x, so the eye's x of 128 maps to 0. _42 gives y -
  // 128 and _43 gives z + 256.
  view._11 = -1.0f;
  view._22 = view._33 = view._44 = 1.0f;
  view._41 = kPipeSize / 2.0f;
  view._42 = -kPipeSize / 2.0f;
  view._43 = kBack;
  const float nearPlane = 1.0f, farPlane = 1000.0f;
  // 2 is 1 / 0.5, the view window. _33 = 1000/999 and _43 = -1000/999 map view z 1 to depth 0 and
  // view z 1000 to depth 1. _34 = 1 copies view z into w.
  projection._11 = projection._22 = 2.0f;
  projection._33 = farPlane / (farPlane - nearPlane);
  projection._34 = 1.0f;
  projection._43 = -nearPlane * farPlane / (farPlane - nearPlane);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = colour(kDirectional);
  light.Direction = {kLightAt.x, kLightAt.y, kLightAt.z};
  D3DMATERIAL8 materials[2] = {};
  for (int a = 0; a < 2; ++a) {
    // Index 1 is the translucent material: its alpha of 200/255 matches the engine materials'
    // alpha of 200.
    materials[a].Diffuse = materials[a].Ambient = {1.0f, 1.0f, 1.0f, a == 1 ? 200.0f / 255.0f : 1.0f};
  }
  d->SetTransform(D3DTS_VIEW, &view);
  d->SetTransform(D3DTS_PROJECTION, &projection);
  d->SetLight(0, &light);
  d->LightEnable(0, TRUE);
  d->SetRenderState(D3DRS_LIGHTING, TRUE);
  d->SetRenderState(D3DRS_AMBIENT, 0xFF4D4D59);
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Colour and alpha are both the texture modulated by the lit diffuse colour.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  d->SetVertexShader(kFvf);
  d->SetIndices(indices, 0);
  const auto numVertices = static_cast<UINT>(vertices.size());
  const auto triangles = static_cast<UINT>(indexData.size() / 3);
  for (auto _ : state) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    for (int m = 0; m < kAtomics; ++m) {
      d->SetTexture(0, textures[m % kTextures]);
      // m & 1 is 0 or 1, so blending is switched at every draw, as the engine scene's alternating
      // materials require.
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, m & 1);
      d->SetMaterial(&materials[m & 1]);
      d->SetTransform(D3DTS_WORLD, &worlds[m]);
      d->SetStreamSource(0, buffers[m], sizeof(Vertex));
      // Each draw covers 25 vertices and 32 triangles from the shared index buffer.
      d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, numVertices, 0, triangles);
    }
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kAtomics);
  // The stream, indices and texture are unbound before the buffers and textures are released.
  d->SetStreamSource(0, nullptr, 0);
  d->SetIndices(nullptr, 0);
  d->SetTexture(0, nullptr);
  for (IDirect3DVertexBuffer8* vb : buffers) vb->Release();
  for (IDirect3DTexture8* t : textures) t->Release();
  indices->Release();
  // This call resets the engine's state cache again, since the states set above changed the device
  // without its knowledge.
  d3d8device_GetDeviceAndResetCache();
}
BENCHMARK(BM_1000LitAtomicsStraightToTheStandIn)->Unit(benchmark::kMillisecond);

}  // namespace
