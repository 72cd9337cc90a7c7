// The Direct3D 8 immediate-mode 3D nodes: a stash that keeps the untransformed vertices, and a
// submit that hands them to the device's own transform with the world matrix, through the
// dynamic vertex buffers and one dynamic index buffer of its own.
#include "facet/driver/d3d8/d3d8submit.h"

#include "facet/core/baim3d.h"
#include "facet/core/p2renderstate.h"
#include "facet/driver/d3d8/d3d8_internal.h"
#include "facet/driver/d3d8/d3d8indexring.h"
#include "facet/driver/d3d8/d3d8rendst.h"

namespace {

// Draws immediate-mode 3D packets with the device's fixed-function transform. submitBody reads the
// object-space vertices, optional indices, mesh state and optional render state, sets the world
// matrix, texture and vertex-alpha state, and copies vertices into a dynamic vertex buffer in a
// slim position, colour and optional UV layout. Index lists are either expanded into vertices when
// short or appended to this file's index ring; when no buffered path draws, it draws straight from
// the caller's vertices. The ring exists only between Open and Close, which the start and reset
// sequences call. The stash node is the standard one under this driver's name, passing the no-clip
// flag on.
constexpr DWORD plainFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;                  // 0x42
constexpr DWORD texturedFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x142
// Used only in the fallback draws, which pass sizeof(ObjSpace3DVertex) as the stride.
constexpr DWORD callerFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x152
// E.g. 6 indices on 20 vertices write 6 expanded vertices and draw without indices, with no ring
// append.
constexpr UINT smallIndexed = 8;  // up to this many indices are written out as plain vertices

// One ring shared by every submit; each append moves its offset forward.
D3D8IndexRing ring{D3D8_IM3D_INDICES, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY};

struct PlainVertex {
  float x, y, z;
  uint32_t colour;
};
struct TexturedVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};


// Writes slot i of the locked area in the layout chosen by textured, leaving out any normal.
void put(void* to, UINT i, const ObjSpace3DVertex& from, bool textured) {
  if (textured) {
    static_cast<TexturedVertex*>(to)[i] = {from.position.x, from.position.y, from.position.z, from.colour, from.u,
                                           from.v};
  } else {
    static_cast<PlainVertex*>(to)[i] = {from.position.x, from.position.y, from.position.z, from.colour};
  }
}

// Locks `count` vertices of the format in the dynamic buffers and fills them through `source`.
template <typename Source>
bool writeVertices(UINT count, bool textured, Source source, IDirect3DVertexBuffer8** buffer, UINT* base) {
  // The lock reports in base the first vertex written, which the draws use as start vertex or base
  // index; a count of 0 fails before locking, so the caller falls back.
  const UINT stride = textured ? sizeof(TexturedVertex) : sizeof(PlainVertex);
  void* data = nullptr;
  if (count == 0 || !d3d8device_DynamicVertexBufferLock(stride, count, buffer, &data, base)) return false;
  for (UINT i = 0; i < count; ++i) put(data, i, source(i), textured);
  return d3d8device_DynamicVertexBufferUnlock(*buffer) != 0;
}

void setTexture(const RenderStateVector* vector, bool textured) {
  // Without texturing or a raster, stage 0 is left with no raster; U and V are set apart only when
  // they differ.
  if (!textured || vector->textureRaster == nullptr) {
    d3d8rendst_SetRaster(nullptr, 0);
    return;
  }
  d3d8rendst_SetRaster(vector->textureRaster, 0);
  d3d8rendst_SetTextureFilter(vector->filterMode);
  if (vector->addressModeU != vector->addressModeV) {
    d3d8rendst_SetTextureAddressU(vector->addressModeU);
    d3d8rendst_SetTextureAddressV(vector->addressModeV);
  } else {
    d3d8rendst_SetTextureAddress(vector->addressModeU);
  }
}

void setVertexAlpha(const RenderStateVector* vector) {
  const bool wanted = (vector->flags & RSV_VERTEXALPHA) != 0;
  const bool on = d3d8rendst_GetVertexAlpha() != 0;
  // Only a change of state is sent; switching on also sets the source and destination blend,
  // switching off leaves them as they were.
  if (!wanted && on) {
    d3d8rendst_SetVertexAlpha(FALSE);
  } else if (wanted && !on) {
    d3d8rendst_SetVertexAlpha(TRUE);
    d3d8rendst_SetSrcBlend(5);
    d3d8rendst_SetDestBlend(6);
  }
}

// Cluster positions, in the same order as submitClusters.
enum { OBJVERTS, INDICES, MESHSTATE, RENDERSTATE };

int32_t submitBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = p2core_PacketFetch();
  // No packet returns 1 without drawing; a missing vertex or mesh-state cluster returns 0 below.
  if (packet == nullptr) return 1;
  Cluster* objCluster = p2core_ClusterLockRead(packet, OBJVERTS, self);
  Cluster* ind = p2core_ClusterLockRead(packet, INDICES, self);
  Cluster* meshCluster = p2core_ClusterLockRead(packet, MESHSTATE, self);
  Cluster* rsCluster = p2core_ClusterLockRead(packet, RENDERSTATE, self);
  if (objCluster == nullptr || meshCluster == nullptr) return 0;
  const auto* obj = static_cast<const ObjSpace3DVertex*>(objCluster->data);
  const auto* mesh = static_cast<const MeshState*>(meshCluster->data);
  // Without a render-state cluster the default vector is used.
  const RenderStateVector* vector = rsCluster != nullptr ? static_cast<const RenderStateVector*>(rsCluster->data)
                                                         : p2core_DefaultRenderStateVector();
  const bool textured = (mesh->flags & MESHSTATE_TEXTURED) != 0;
  const DWORD format = textured ? texturedFormat : plainFormat;
  const UINT stride = textured ? sizeof(TexturedVertex) : sizeof(PlainVertex);

  d3d8device_SetTransformWorld(&mesh->objToWorld);
  setTexture(vector, textured);
  setVertexAlpha(vector);
  const auto* stash = static_cast<const Im3DStash*>(params->dataParam);
  // The stash arrives through params->dataParam; with no stash, clipping stays on.
  const bool noClip = stash != nullptr && (stash->flags & IM3D_NOCLIP);
  // Lighting and normal scaling are off because the slim layouts carry no normals.
  d3d8rendst_SetRenderState(D3DRS_LIGHTING, FALSE);
  d3d8rendst_SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
  d3d8rendst_SetRenderState(D3DRS_CLIPPING, noClip ? FALSE : TRUE);
  // Pixel shader 0 selects the fixed-function pipeline; the vertex shader is given as an FVF code.
  d3d8device_SetPixelShader(0);
  d3d8device_SetVertexShader(format);

  // Immediate-mode 3D draws no point lists.
  const D3DPRIMITIVETYPE type = mesh->primType == PRIMTYPE_POINTLIST
                                    ? static_cast<D3DPRIMITIVETYPE>(0)
                                    : d3d8_PrimitiveType(static_cast<int32_t>(mesh->primType));
  const UINT numVertices = mesh->numVertices;
  const uint16_t* indices = ind != nullptr ? static_cast<const uint16_t*>(ind->data) : nullptr;
  const UINT numIndices = indices != nullptr ? ind->numUsed : 0;
  // A type of 0 draws nothing, but the packet is still passed on.
  if (type != 0) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    UINT base = 0;
    bool drawn = false;
    // The first path that applies is taken: no indices write all vertices; a short list no longer
    // than the vertex count is expanded; otherwise the ring is used if it exists and the list
    // fits, e.g. 300 indices on 100 vertices go to the ring.
    if (indices == nullptr) {
      drawn = writeVertices(numVertices, textured, [obj](UINT i) -> const ObjSpace3DVertex& { return obj[i]; },
                            &buffer, &base) &&
              d3d8device_SetStreamSource(0, buffer, stride) && d3d8device_DrawPrimitive(type, base, numVertices);
    } else if (numIndices <= numVertices && numIndices <= smallIndexed) {
      // Vertex i is obj[indices[i]], so the buffer holds vertices in drawing order and the draw
      // needs no indices.
      drawn = writeVertices(
                  numIndices, textured, [obj, indices](UINT i) -> const ObjSpace3DVertex& { return obj[indices[i]]; },
                  &buffer, &base) &&
              d3d8device_SetStreamSource(0, buffer, stride) && d3d8device_DrawPrimitive(type, base, numIndices);
    } else if (ring.buffer != nullptr && numIndices <= ring.capacity) {
      // start receives the ring position of the appended list; base becomes the base vertex index,
      // so indices into obj land on the vertices just written.
      UINT start = 0;
      drawn = writeVertices(numVertices, textured, [obj](UINT i) -> const ObjSpace3DVertex& { return obj[i]; },
                            &buffer, &base) &&
              d3d8indexring_Append(&ring, indices, numIndices, &start) &&
              d3d8device_SetStreamSource(0, buffer, stride) && d3d8device_SetIndices(ring.buffer, base) &&
              d3d8device_DrawIndexedPrimitive(type, 0, numVertices, start, numIndices);
    }
    // Also taken when no path applied or any step of the chosen path failed.
    if (!drawn) {
      // Straight from the caller's vertices, which the device reads in their own layout.
      d3d8device_SetVertexShader(callerFormat);
      if (indices != nullptr) {
        d3d8device_DrawIndexedPrimitiveUP(type, 0, numVertices, numIndices, indices, obj, sizeof(ObjSpace3DVertex));
      } else {
        d3d8device_DrawPrimitiveUP(type, numVertices, obj, sizeof(ObjSpace3DVertex));
      }
    }
  }
  // Passed on to output 0 whether or not anything was drawn.
  return p2core_PacketPassOn(self, 0, params);
}

const ClusterOfInterest submitClusters[] = {
    {&clusterPxObjSpace3DVertices, 0, 0},
    {&clusterIndices, 0, 0},
    {&clusterMeshState, 0, 0},
    {&clusterRenderState, 0, 0},
};
// Vertices and mesh state are required, indices and render state optional, matching the null
// checks in submitBody.
const uint32_t submitRequirements[] = {CLUSTER_REQUIRED, CLUSTER_OPTIONAL, CLUSTER_REQUIRED, CLUSTER_OPTIONAL};
const uint32_t submitOutStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID, CLUSTER_UNCHANGED};
const NodeOutput submitOutputs[] = {{"_pxD3D8SubmitNodeOut", submitOutStates, CLUSTER_UNCHANGED}};

NodeDefinition submitDefinition = {
    .name = "nodeD3D8SubmitNoLight.csl",
    .nodeBody = submitBody,
    .numClustersOfInterest = 4,
    .clustersOfInterest = submitClusters,
    .inputRequirements = submitRequirements,
    .numOutputs = 1,
    .outputs = submitOutputs,
};

// The stash keeps the no-clip flag for the submit.
int32_t stashBody(PipelineNode* self, const PipelineExecuteParams*) { return baim3d_StashPacket(self, IM3D_NOCLIP); }

// The stash and submit definitions, then the open and close that create and release the ring.
const Im3DDriver im3dDriver = {nodeD3D8ImmStash_GetNodeDefinition, nodeD3D8SubmitNoLight_GetNodeDefinition,
                               nodeD3D8SubmitNoLight_Open, nodeD3D8SubmitNoLight_Close};

}  // namespace

NodeDefinition* nodeD3D8SubmitNoLight_GetNodeDefinition() { return &submitDefinition; }

// Built once on first call by copying the standard definition; inPipelines is zeroed in the copy,
// not carried over.
NodeDefinition* nodeD3D8ImmStash_GetNodeDefinition() {
  // The standard stash's clusters under the driver's name and body.
  static NodeDefinition definition = [] {
    NodeDefinition d = *nodeImmStash_GetNodeDefinition();
    d.name = "nodeD3D8ImmStash.csl";
    d.nodeBody = stashBody;
    d.inPipelines = 0;
    return d;
  }();
  return &definition;
}

const Im3DDriver* d3d8submit_Im3DDriver() { return &im3dDriver; }

// TRUE when the ring's index buffer was created.
int32_t nodeD3D8SubmitNoLight_Open() { return d3d8indexring_Create(&ring) ? TRUE : FALSE; }

void nodeD3D8SubmitNoLight_Close() { d3d8indexring_Release(&ring); }

// Null while the ring is released.
IDirect3DIndexBuffer8* nodeD3D8SubmitNoLight_IndexBuffer() { return ring.buffer; }

// The next free index in the ring.
UINT nodeD3D8SubmitNoLight_IndexOffset() { return ring.offset; }
