// Immediate-mode 3D's nodes: the instance node that starts a transform pipeline from the
// caller's vertices, the stash that ends it, the render set-up that starts a render pipeline from
// the stash, and the two nodes that turn strips, fans and polylines into indexed lists.
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/baim3d.h"
#include "facet/core/bacamera.h"
#include "facet/core/bamatrix.h"
#include "facet/core/nodes/nodes_internal.h"
#include "facet/core/p2heap.h"
#include "facet/core/p2renderstate.h"

namespace {

using namespace p2nodes;

// ---------------------------------------------------------------------------------------------
// "ImmInstance.csl"

enum { INST_OBJVERTS, INST_MESHSTATE, INST_RENDERSTATE };

// Builds the packet that starts an immediate-mode transform pipeline from the record in
// params->dataParam. It needs a current camera for the view matrix. The object vertices are
// attached as external caller memory, so a later write lock works on a heap copy of them. The body
// returns whatever p2core_PacketPassOn returns, and that call always returns 1, so a failure
// further down shows only in p2core_execution.success.
int32_t immInstanceBody(PipelineNode* self, const PipelineExecuteParams* params) {
  const auto* record = static_cast<const Im3DTransformRecord*>(params->dataParam);
  const auto* camera = static_cast<const RenderCamera*>(badevice_engineInstance->currentCamera);
  // With no camera there is no view matrix to build objToCam from, so the body records the error
  // and returns 0, which the executor takes as a failed run.
  if (camera == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_NOCAMERA);
    return 0;
  }
  Packet* packet = p2core_PacketCreate(self);
  // Each lock returns null when this node's cluster index maps to no slot in the packet, so each
  // of the three results is tested on its own.
  Cluster* obj = p2core_ClusterLockWrite(packet, INST_OBJVERTS, self);
  Cluster* meshCluster = p2core_ClusterLockWrite(packet, INST_MESHSTATE, self);
  Cluster* rsCluster = p2core_ClusterLockWrite(packet, INST_RENDERSTATE, self);
  // A cluster no later node takes has no slot: it is not made.
  if (obj != nullptr) {
    // The packet points at record->vertices instead of copying them: the stride is one
    // ObjSpace3DVertex, and numAlloced and numUsed are both numVertices.
    p2core_ClusterSetExternalData(obj, record->vertices, sizeof(ObjSpace3DVertex), record->numVertices);
  }
  // Unlike the other two clusters, the mesh state cannot be skipped: without it the body returns 0
  // and nothing is passed on.
  if (meshCluster == nullptr || p2core_ClusterInitializeData(meshCluster, 1, sizeof(MeshState)) == nullptr) return 0;

  auto* mesh = static_cast<MeshState*>(meshCluster->data);
  // Every MeshState field not set below starts at zero. This includes primType and numPrimitives,
  // which the render set-up writes later.
  std::memset(mesh, 0, sizeof(*mesh));
  // MESHSTATE_IM3DCOLOURS makes the transform node take each vertex's own packed colour instead of
  // matColour.
  mesh->flags = MESHSTATE_IM3DCOLOURS;
  // With MESHSTATE_TEXTURED the transform node copies each vertex's u and v; without it they
  // become 0.
  if (record->flags & IM3D_VERTEXUV) mesh->flags |= MESHSTATE_TEXTURED;
  mesh->sourceObject = const_cast<Im3DTransformRecord*>(record);
  if (record->objToWorld != nullptr) {
    mesh->objToWorld = *record->objToWorld;
    // Composes the record's object-to-world matrix with the camera's view matrix, so the transform
    // node applies a single matrix to each vertex.
    bamatrix_Multiply(&mesh->objToCam, record->objToWorld, &camera->viewMatrix);
  } else {
    // Without a matrix the vertices are taken as already in world space: objToWorld is identity
    // and objToCam is just the view matrix.
    bamatrix_SetIdentity(&mesh->objToWorld);
    mesh->objToCam = camera->viewMatrix;
  }
  mesh->ambient = mesh->specular = mesh->diffuse = 1.0f;
  // The material colour is white with full alpha in each of the four bytes, which is the colour
  // the transform node uses when vertex colours are off.
  mesh->matColour[0] = mesh->matColour[1] = mesh->matColour[2] = mesh->matColour[3] = 0xFF;
  mesh->numVertices = record->numVertices;
  // p2core_ClusterInitializeData leaves numUsed at 0, so the single element is marked as used by
  // hand.
  meshCluster->numUsed = 1;

  // The render-state cluster is made only when some later node takes it.
  if (rsCluster != nullptr) {
    if (p2core_ClusterInitializeData(rsCluster, 1, sizeof(RenderStateVector)) == nullptr) return 0;
    auto* vector = static_cast<RenderStateVector*>(rsCluster->data);
    *vector = *p2core_DefaultRenderStateVector();
    // Unless the record says every vertex is opaque, vertex alpha is switched on here. The render
    // set-up later keeps it only if the current engine states also have it.
    if (!(record->flags & IM3D_ALLOPAQUE)) vector->flags |= RSV_VERTEXALPHA;
    rsCluster->numUsed = 1;
  }
  // Output 0, "ImmInstanceOut", which marks all three clusters valid.
  return p2core_PacketPassOn(self, 0, params);
}

// The order of this table matches INST_OBJVERTS, INST_MESHSTATE and INST_RENDERSTATE, and those
// values are the indices passed to p2core_ClusterLockWrite.
const ClusterOfInterest instanceClusters[] = {
    {&clusterPxObjSpace3DVertices, 0, 0},
    {&clusterMeshState, 0, 0},
    {&clusterRenderState, 0, 0},
};
// CLUSTER_IGNORE for each entry: this node reads no input clusters and only creates them.
const uint32_t instanceRequirements[] = {CLUSTER_IGNORE, CLUSTER_IGNORE, CLUSTER_IGNORE};
const uint32_t instanceOutStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID};
const NodeOutput instanceOutputs[] = {{"ImmInstanceOut", instanceOutStates, CLUSTER_UNCHANGED}};

NodeDefinition instanceDefinition = {
    .name = "ImmInstance.csl",
    .nodeBody = immInstanceBody,
    .numClustersOfInterest = 3,
    .clustersOfInterest = instanceClusters,
    .inputRequirements = instanceRequirements,
    .numOutputs = 1,
    .outputs = instanceOutputs,
};

// ---------------------------------------------------------------------------------------------
// "ImmStash.csl"

int32_t immStashBody(PipelineNode* self, const PipelineExecuteParams*) { return baim3d_StashPacket(self, 0); }

// All five clusters are optional, so the stash keeps whatever the transform left, including camera
// and screen vertices when they were made.
const ClusterOfInterest stashClusters[] = {
    {&clusterPxObjSpace3DVertices, 0, 0}, {&clusterPxCamSpace3DVertices, 0, 0}, {&clusterPxScrSpace2DVertices, 0, 0},
    {&clusterMeshState, 0, 0},            {&clusterRenderState, 0, 0},
};
const uint32_t stashRequirements[] = {CLUSTER_OPTIONAL, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL, CLUSTER_OPTIONAL,
                                      CLUSTER_OPTIONAL};

// No outputs are declared: the stash is where the transform pipeline ends.
NodeDefinition stashDefinition = {
    .name = "ImmStash.csl",
    .nodeBody = immStashBody,
    .numClustersOfInterest = 5,
    .clustersOfInterest = stashClusters,
    .inputRequirements = stashRequirements,
};

// ---------------------------------------------------------------------------------------------
// "ImmRenderSetup.csl"

enum { SETUP_OBJVERTS, SETUP_CAMVERTS, SETUP_SCRVERTS, SETUP_MESHSTATE, SETUP_RENDERSTATE, SETUP_INDICES };

// Counts the primitives in n vertices or indices. Partial primitives are dropped: a triangle list
// of 7 gives 2, a line list of 5 gives 2. Strips and fans give n minus 2 (5 gives 3), a polyline
// gives n minus 1, and counts too short for one primitive give 0. Any other type counts one
// primitive per element.
uint32_t primitiveCount(uint32_t primType, uint32_t n) {
  switch (primType) {
    case PRIMTYPE_LINELIST:
      return n / 2;
    case PRIMTYPE_POLYLINE:
      return n > 1 ? n - 1 : 0;
    case PRIMTYPE_TRILIST:
      return n / 3;
    case PRIMTYPE_TRISTRIP:
    case PRIMTYPE_TRIFAN:
      return n > 2 ? n - 2 : 0;
    default:
      return n;
  }
}

// Starts a render pipeline from the stash in params->dataParam. A stash without object vertices
// returns 1, a success with nothing drawn. A stash without mesh state, or with a primType outside
// PRIMTYPE_LINELIST..PRIMTYPE_POINTLIST, returns 0. Indexed stashes leave by output 0 and
// unindexed ones by output 1.
int32_t immRenderSetupBody(PipelineNode* self, const PipelineExecuteParams* params) {
  const auto* stash = static_cast<const Im3DStash*>(params->dataParam);
  if (stash->objVerts == nullptr) return 1;
  if (stash->meshState == nullptr || stash->primType < PRIMTYPE_LINELIST || stash->primType > PRIMTYPE_POINTLIST) {
    return 0;
  }
  RenderStateVector current;
  // The engine's current render states are read before the packet is built; they become the base
  // of the packet's vector below.
  p2renderstate_LoadCurrentStates(&current);
  Packet* packet = p2core_PacketCreate(self);
  const uint32_t n = stash->numVertices;
  Cluster* obj = p2core_ClusterLockWrite(packet, SETUP_OBJVERTS, self);
  if (obj != nullptr) p2core_ClusterSetExternalData(obj, stash->objVerts, sizeof(ObjSpace3DVertex), n);
  // Camera and screen vertices are attached only when the stash holds them, and they share the
  // object vertices' count n.
  Cluster* cam = stash->camVerts != nullptr ? p2core_ClusterLockWrite(packet, SETUP_CAMVERTS, self) : nullptr;
  if (cam != nullptr) p2core_ClusterSetExternalData(cam, stash->camVerts, sizeof(CamSpace3DVertex), n);
  Cluster* scr = stash->scrVerts != nullptr ? p2core_ClusterLockWrite(packet, SETUP_SCRVERTS, self) : nullptr;
  if (scr != nullptr) p2core_ClusterSetExternalData(scr, stash->scrVerts, sizeof(ScrSpace2DVertex), n);

  // The render calls share the stashed mesh state: each works on its own copy.
  Cluster* meshCluster = p2core_ClusterLockWrite(packet, SETUP_MESHSTATE, self);
  Cluster* rsCluster = p2core_ClusterLockWrite(packet, SETUP_RENDERSTATE, self);
  // Copies the stashed MeshState into a new one-element heap cluster. primType and numPrimitives
  // are written into the copy, and the mangle nodes later rewrite primType in it.
  if (meshCluster == nullptr || p2core_ClusterInitializeData(meshCluster, 1, sizeof(MeshState)) == nullptr) return 0;
  auto* mesh = static_cast<MeshState*>(meshCluster->data);
  *mesh = *stash->meshState;
  mesh->primType = stash->primType;
  // Primitives are counted from the indices when there are any, otherwise from the vertices. For
  // example, a strip with 6 indices over 4 vertices gives 4 triangles.
  mesh->numPrimitives = primitiveCount(stash->primType, stash->indices != nullptr ? stash->numIndices : n);
  meshCluster->numUsed = 1;

  if (rsCluster != nullptr) {
    if (p2core_ClusterInitializeData(rsCluster, 1, sizeof(RenderStateVector)) == nullptr) return 0;
    auto* vector = static_cast<RenderStateVector*>(rsCluster->data);
    *vector = current;
    // Vertex alpha only where both the transform and the current state ask for it.
    if (stash->renderState != nullptr && !(stash->renderState->flags & RSV_VERTEXALPHA)) {
      // Clears the bit when the stashed vector lacks vertex alpha. When there is no stashed
      // vector, the bit from the current states stands.
      vector->flags &= ~RSV_VERTEXALPHA;
    }
    rsCluster->numUsed = 1;
  }

  // The caller's indices are attached as external data, so the mangle nodes write their own lists
  // instead of changing the caller's memory.
  if (stash->indices != nullptr) {
    Cluster* ind = p2core_ClusterLockWrite(packet, SETUP_INDICES, self);
    if (ind != nullptr) p2core_ClusterSetExternalData(ind, stash->indices, sizeof(uint16_t), stash->numIndices);
    return p2core_PacketPassOn(self, 0, params);
  }
  // Output 1 is "ImmRenderSetupOutUnindexed", whose states mark the index cluster invalid.
  return p2core_PacketPassOn(self, 1, params);
}

// The order matches the SETUP_ enum: object, camera and screen vertices, mesh state, render state,
// indices.
const ClusterOfInterest setupClusters[] = {
    {&clusterPxObjSpace3DVertices, 0, 0}, {&clusterPxCamSpace3DVertices, 0, 0}, {&clusterPxScrSpace2DVertices, 0, 0},
    {&clusterMeshState, 0, 0},            {&clusterRenderState, 0, 0},          {&clusterIndices, 0, 0},
};
const uint32_t setupRequirements[] = {CLUSTER_IGNORE, CLUSTER_IGNORE, CLUSTER_IGNORE,
                                      CLUSTER_IGNORE, CLUSTER_IGNORE, CLUSTER_IGNORE};
const uint32_t setupOutStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID,
                                   CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID};
// Same as setupOutStates except for the last entry, the index slot, which is invalid on the
// unindexed path.
const uint32_t setupUnindexedStates[] = {CLUSTER_VALID, CLUSTER_VALID, CLUSTER_VALID,
                                         CLUSTER_VALID, CLUSTER_VALID, CLUSTER_INVALID};
const NodeOutput setupOutputs[] = {
    {"ImmRenderSetupOut", setupOutStates, CLUSTER_INVALID},
    {"ImmRenderSetupOutUnindexed", setupUnindexedStates, CLUSTER_INVALID},
};

NodeDefinition setupDefinition = {
    .name = "ImmRenderSetup.csl",
    .nodeBody = immRenderSetupBody,
    .numClustersOfInterest = 6,
    .clustersOfInterest = setupClusters,
    .inputRequirements = setupRequirements,
    .numOutputs = 2,
    .outputs = setupOutputs,
};

// ---------------------------------------------------------------------------------------------
// "ImmMangleTriangleIndices.csl" and "ImmMangleLineIndices.csl"

enum { MANGLE_MESHSTATE, MANGLE_INDICES };

// Heap memory for a new index list, handed to the cluster.
uint16_t* newIndices(Cluster* ind, uint32_t count) {
  // A count of 0 still allocates one element's worth of bytes, but the cluster records the true
  // count.
  const size_t bytes = size_t{count > 0 ? count : 1} * sizeof(uint16_t);
  auto* list = static_cast<uint16_t*>(p2heap_Alloc(p2core_GetHeap(), bytes));
  // p2core_ClusterSetData does not mark the list as external, so the cluster owns it and frees it
  // through the heap when it is emptied.
  if (list != nullptr) p2core_ClusterSetData(ind, list, sizeof(uint16_t), count);
  return list;
}

// Turns a triangle strip or fan into an indexed triangle list. A triangle list gets generated
// indices only when it has none. Types that are not triangles are passed on unchanged. An empty
// packet returns 1.
int32_t mangleTriangleBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = TakePacket();
  if (packet == nullptr) return 1;
  auto* mesh = Elements<MeshState>(p2core_ClusterLockWrite(packet, MANGLE_MESHSTATE, self));
  Cluster* ind = p2core_ClusterLockWrite(packet, MANGLE_INDICES, self);
  if (mesh == nullptr || ind == nullptr) return 0;
  const uint32_t type = mesh->primType;
  if (type != PRIMTYPE_TRILIST && type != PRIMTYPE_TRISTRIP && type != PRIMTYPE_TRIFAN) {
    p2core_PacketPassOn(self, 0, params);
    return 0;
  }
  const uint32_t c = mesh->numPrimitives;
  // A caller's triangle list is used as it is; only strips and fans get a new list.
  if (ind->data != nullptr) {
    if (type != PRIMTYPE_TRILIST) {
      const uint16_t* in = static_cast<const uint16_t*>(ind->data);
      // The new list replaces the caller's, which stays untouched.
      auto* out = static_cast<uint16_t*>(p2heap_Alloc(p2core_GetHeap(), size_t{3} * (c > 0 ? c : 1) * 2));
      // The allocation is 3 indices times 2 bytes per triangle, with a count of 0 sized as one
      // triangle.
      if (out == nullptr) return 0;
      // Fan indices [a,b,c,d] with c = 2 give (a,b,c) and (a,c,d). For a strip, odd k swaps the
      // first two indices: k = 1 gives (in[2], in[1], in[3]), so each triangle keeps the strip's
      // winding.
      for (uint32_t k = 0; k < c; ++k) {
        uint16_t* t = out + 3 * k;
        if (type == PRIMTYPE_TRIFAN) {
          t[0] = in[0];
          t[1] = in[k + 1];
        } else {
          t[0] = in[k + (k & 1)];
          t[1] = in[k + 1 - (k & 1)];
        }
        t[2] = in[k + 2];
      }
      // The owned list replaces the external pointer. p2core_ClusterSetData frees only owned data,
      // so the caller's list is left alone.
      p2core_ClusterSetData(ind, out, sizeof(uint16_t), 3 * c);
    }
  } else {
    // Without indices, new indices are generated from vertex positions with the same rules. For
    // example, a 4-vertex fan gives 0,1,2 then 0,2,3.
    uint16_t* out = newIndices(ind, 3 * c);
    if (out == nullptr) return 0;
    for (uint32_t k = 0; k < c; ++k) {
      uint16_t* t = out + 3 * k;
      if (type == PRIMTYPE_TRILIST) {
        t[0] = static_cast<uint16_t>(3 * k);
        t[1] = static_cast<uint16_t>(3 * k + 1);
        t[2] = static_cast<uint16_t>(3 * k + 2);
      } else if (type == PRIMTYPE_TRIFAN) {
        t[0] = 0;
        t[1] = static_cast<uint16_t>(k + 1);
        t[2] = static_cast<uint16_t>(k + 2);
      } else {
        t[0] = static_cast<uint16_t>(k + (k & 1));
        t[1] = static_cast<uint16_t>(k + 1 - (k & 1));
        t[2] = static_cast<uint16_t>(k + 2);
      }
    }
  }
  // From here on the mesh is a triangle list, which is the type the triangle submit node draws.
  mesh->primType = PRIMTYPE_TRILIST;
  return p2core_PacketPassOn(self, 0, params);
}

// The line version of the triangle node: a polyline becomes an indexed line list, and a line list
// without indices gets 0,1,2,3 and so on. Other types are passed on unchanged.
int32_t mangleLineBody(PipelineNode* self, const PipelineExecuteParams* params) {
  Packet* packet = TakePacket();
  if (packet == nullptr) return 1;
  auto* mesh = Elements<MeshState>(p2core_ClusterLockWrite(packet, MANGLE_MESHSTATE, self));
  Cluster* ind = p2core_ClusterLockWrite(packet, MANGLE_INDICES, self);
  if (mesh == nullptr || ind == nullptr) return 0;
  const uint32_t type = mesh->primType;
  if (type != PRIMTYPE_LINELIST && type != PRIMTYPE_POLYLINE) {
    p2core_PacketPassOn(self, 0, params);
    return 0;
  }
  const uint32_t c = mesh->numPrimitives;
  if (ind->data != nullptr) {
    if (type == PRIMTYPE_POLYLINE) {
      const uint16_t* in = static_cast<const uint16_t*>(ind->data);
      // The allocation is 2 indices times 2 bytes per line, with a count of 0 sized as one line.
      auto* out = static_cast<uint16_t*>(p2heap_Alloc(p2core_GetHeap(), size_t{2} * (c > 0 ? c : 1) * 2));
      if (out == nullptr) return 0;
      // Each segment joins index k and index k+1. Caller indices [a,b,c] give a,b then b,c.
      for (uint32_t k = 0; k < c; ++k) {
        out[2 * k] = in[k];
        out[2 * k + 1] = in[k + 1];
      }
      p2core_ClusterSetData(ind, out, sizeof(uint16_t), 2 * c);
    }
  } else {
    uint16_t* out = newIndices(ind, 2 * c);
    if (out == nullptr) return 0;
    for (uint32_t k = 0; k < c; ++k) {
      // A line list takes fresh pairs (2k, 2k+1); a polyline shares endpoints (k, k+1). For
      // example, a 4-vertex polyline gives 0,1,1,2,2,3.
      const uint32_t first = type == PRIMTYPE_LINELIST ? 2 * k : k;
      out[2 * k] = static_cast<uint16_t>(first);
      out[2 * k + 1] = static_cast<uint16_t>(first + 1);
    }
  }
  mesh->primType = PRIMTYPE_LINELIST;
  return p2core_PacketPassOn(self, 0, params);
}

// Both mangle nodes share these tables: the mesh state is required, the indices are optional, and
// the output is named like the render set-up's indexed output.
const ClusterOfInterest mangleClusters[] = {{&clusterMeshState, 0, 0}, {&clusterIndices, 0, 0}};
const uint32_t mangleRequirements[] = {CLUSTER_REQUIRED, CLUSTER_OPTIONAL};
const uint32_t mangleOutStates[] = {CLUSTER_VALID, CLUSTER_VALID};
const NodeOutput mangleOutputs[] = {{"ImmRenderSetupOut", mangleOutStates, CLUSTER_UNCHANGED}};

NodeDefinition mangleTriangleDefinition = {
    .name = "ImmMangleTriangleIndices.csl",
    .nodeBody = mangleTriangleBody,
    .numClustersOfInterest = 2,
    .clustersOfInterest = mangleClusters,
    .inputRequirements = mangleRequirements,
    .numOutputs = 1,
    .outputs = mangleOutputs,
};

NodeDefinition mangleLineDefinition = {
    .name = "ImmMangleLineIndices.csl",
    .nodeBody = mangleLineBody,
    .numClustersOfInterest = 2,
    .clustersOfInterest = mangleClusters,
    .inputRequirements = mangleRequirements,
    .numOutputs = 1,
    .outputs = mangleOutputs,
};

}  // namespace

// These accessors give out the file's static definitions; every caller gets the same object.
NodeDefinition* nodeImmInstance_GetNodeDefinition() { return &instanceDefinition; }
NodeDefinition* nodeImmStash_GetNodeDefinition() { return &stashDefinition; }
NodeDefinition* nodeImmRenderSetup_GetNodeDefinition() { return &setupDefinition; }
NodeDefinition* nodeImmMangleTriangleIndices_GetNodeDefinition() { return &mangleTriangleDefinition; }
NodeDefinition* nodeImmMangleLineIndices_GetNodeDefinition() { return &mangleLineDefinition; }
