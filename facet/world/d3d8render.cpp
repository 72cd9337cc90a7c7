// The default render callback of both all-in-one nodes: draws the meshes of one instance entry
// with the states lighting, prelighting, clipping, textures, vertex alpha and each material ask
// for. Every state goes through the deferred cache, which sends only what changed.
#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/world/baclump.h"
#include "facet/world/baworld.h"
#include "facet/world/d3d8pipe.h"

namespace {

// Flag bits tested against the callback's `flags` argument; either of the two texture bits makes a
// mesh count as textured.
constexpr uint32_t FLAG_TEXTURED = 0x04;
constexpr uint32_t FLAG_PRELIT = 0x08;
constexpr uint32_t FLAG_MODULATEMATERIALCOLOR = 0x40;
constexpr uint32_t FLAG_TEXTURED2 = 0x80;
// Written as the texture factor when an object is drawn flat black, with the alpha byte at 0xFF.
constexpr DWORD BLACK = 0xFF000000;

// Stage 0 takes the texture factor (black) as its colour.
void selectTextureFactor() {
  // Called after every texture change while drawing black, so stage 0 takes its colour from the
  // black factor and ignores the texture just bound.
  d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
}

}  // namespace

// Returns false when there is no current camera, so clipping stays on. An atomic is tested by its
// world bounding sphere; any other type is taken as a world sector and tested by its tight
// bounding box.
bool D3D8pipe_FullyInsideFrustum(void* object, uint8_t type) {
  const auto* camera = static_cast<const RenderCamera*>(badevice_engineInstance->currentCamera);
  if (camera == nullptr) return false;
  if (type == D3D8PIPE_ATOMIC) {
    const Sphere* sphere = baclump_GetAtomicWorldBoundingSphere(static_cast<Atomic*>(object));
    return d3d8device_CameraIsSphereFullyInsideFrustum(camera, sphere) != 0;
  }
  return d3d8device_CameraIsBBoxFullyInsideFrustum(camera, &static_cast<WorldSector*>(object)->tightBoundingBox) !=
         0;
}

// `baseIndex` is the record's first vertex in a shared buffer. For indexed meshes it becomes the
// base vertex given with the index buffer, and drawing starts at index 0. For unindexed meshes it
// is the start vertex of the draw.
void D3D8pipe_DrawMesh(const InstanceData* data) {
  const auto primitive = static_cast<D3DPRIMITIVETYPE>(data->primitiveType);
  const auto numVertices = static_cast<UINT>(data->numVertices);
  if (data->indexBuffer != nullptr) {
    d3d8device_SetIndices(data->indexBuffer, data->baseIndex);
    d3d8device_DrawIndexedPrimitive(primitive, 0, numVertices, 0, static_cast<UINT>(data->numIndices));
  } else {
    d3d8device_DrawPrimitive(primitive, data->baseIndex, numVertices);
  }
}

// Returns before touching any state when the entry has no meshes. Lighting is read from the state
// cache, not chosen here.
void D3D8pipe_DefaultRenderCallBack(ResEntry* entry, void* object, uint8_t type, uint32_t flags) {
  const InstanceDataHeader* header = D3D8pipe_EntryHeader(entry);
  const InstanceData* data = D3D8pipe_EntryInstanceData(entry);
  if (header->numMeshes == 0) return;
  DWORD lighting = FALSE;
  d3d8rendst_GetRenderState(D3DRS_LIGHTING, &lighting);
  const bool prelit = (flags & FLAG_PRELIT) != 0;
  // Neither lit nor prelit: nothing gives the object a colour, so it is drawn flat black.
  const bool black = !lighting && !prelit;
  DWORD dither = 0;
  DWORD shadeMode = 0;
  // When lit, the emissive colour comes from the vertex colour for prelit objects and from the
  // material otherwise. `COLORVERTEX` is on only in the prelit case.
  if (lighting) {
    const DWORD source = prelit ? D3DMCS_COLOR1 : D3DMCS_MATERIAL;
    d3d8rendst_SetRenderState(D3DRS_COLORVERTEX, prelit ? TRUE : FALSE);
    d3d8rendst_SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, source);
  } else if (black) {
    // Dither and shade mode are saved here and put back after the loop, so the flat-black drawing
    // does not leak into later objects.
    d3d8rendst_GetRenderState(D3DRS_DITHERENABLE, &dither);
    d3d8rendst_GetRenderState(D3DRS_SHADEMODE, &shadeMode);
    d3d8rendst_SetRenderState(D3DRS_TEXTUREFACTOR, BLACK);
    d3d8rendst_SetRenderState(D3DRS_DITHERENABLE, FALSE);
    d3d8rendst_SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  }
  // Clipping is turned off only when the whole bound is inside the frustum. A partly visible
  // object, or one drawn with no camera, keeps clipping on.
  d3d8rendst_SetRenderState(D3DRS_CLIPPING, D3D8pipe_FullyInsideFrustum(object, type) ? FALSE : TRUE);
  const bool textured = (flags & (FLAG_TEXTURED | FLAG_TEXTURED2)) != 0;
  // An untextured object unbinds stage 0 once, before the loop. A textured one binds each mesh's
  // own texture inside the loop.
  if (!textured) {
    d3d8rendst_SetTexture(nullptr, 0);
    if (black) selectTextureFactor();
  }

  // Kept locally so `SetVertexAlpha` is called only when a mesh needs a different value from the
  // previous one.
  int32_t vertexAlpha = d3d8rendst_GetVertexAlpha();
  const IDirect3DVertexBuffer8* lastBuffer = nullptr;
  d3d8device_SetPixelShader(0);
  // The vertex shader is set once, from the first record's format, and every mesh of the entry is
  // drawn with it.
  d3d8device_SetVertexShader(data->vertexFormat);
  for (uint32_t m = 0; m < header->numMeshes; ++m, ++data) {
    const Material* material = data->material;
    if (textured) {
      d3d8rendst_SetTexture(material != nullptr ? material->texture : nullptr, 0);
      if (black) selectTextureFactor();
    }
    const uint8_t alpha = material != nullptr ? material->color.alpha : 255;
    // For example, a record without vertex alpha whose material alpha is 128 still turns vertex
    // alpha on. A material alpha of 255 with no vertex alpha turns it off.
    const int32_t wanted = data->vertexAlpha || alpha != 255 ? TRUE : FALSE;
    if (wanted != vertexAlpha) {
      d3d8rendst_SetVertexAlpha(wanted);
      vertexAlpha = wanted;
    }
    if (lighting) {
      // Records with vertex alpha take their diffuse colour, and so their alpha, from the vertices
      // rather than the material.
      d3d8rendst_SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, data->vertexAlpha ? D3DMCS_COLOR1 : D3DMCS_MATERIAL);
      // Stands in for the colour of a mesh with no material, next to the default surface
      // properties.
      static constexpr RGBA white = {255, 255, 255, 255};
      d3d8device_SetSurfaceProperties(
          reinterpret_cast<const uint8_t*>(material != nullptr ? &material->color : &white),
          material != nullptr ? &material->surfaceProps : bamateri_GetDefaultSurfaceProperties(),
          (flags & FLAG_MODULATEMATERIALCOLOR) ? TRUE : FALSE);
    }
    // A mesh without vertices has no buffer and nothing to draw.
    if (data->vertexBuffer == nullptr) continue;
    // `lastBuffer` starts null, so the first mesh always binds its buffer. Later meshes that share
    // a vertex-buffer manager buffer are drawn without rebinding.
    if (data->vertexBuffer != lastBuffer) {
      d3d8device_SetStreamSource(0, data->vertexBuffer, data->stride);
      lastBuffer = data->vertexBuffer;
    }
    D3D8pipe_DrawMesh(data);
  }

  // After a black draw, stage 0 is left modulating with the diffuse colour when a raster is still
  // bound at stage 0, and selecting the diffuse colour when none is.
  if (black) {
    d3d8rendst_SetRenderState(D3DRS_DITHERENABLE, dither);
    d3d8rendst_SetRenderState(D3DRS_SHADEMODE, shadeMode);
    const bool raster = d3d8rendst_GetCurrentRaster(0) != nullptr;
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, raster ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  }
}
