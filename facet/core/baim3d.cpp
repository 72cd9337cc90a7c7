/*
 * Runs the engine's immediate-mode 3D rendering. Opening the module builds a default transform
 * chain and render chains for triangles and lines, and also driver chains when a driver was set
 * beforehand; the "current" slots choose which chain each call runs. baim3d_Transform runs the
 * current transform chain over the caller's vertices, and baim3d_StashPacket records the packet's
 * cluster memory in the stash. The render calls then run the render chain for a primitive type
 * over that stash, and baim3d_End clears both records. Calls must follow that order: a new
 * transform discards the previous block's stash.
 */
#include "facet/core/baim3d.h"

#include <cstring>
#include <initializer_list>

#include "facet/core/baerr.h"
#include "facet/core/bapipe.h"

namespace {

constexpr int32_t PRIMTYPES = 6;  // line list .. point list, indexed by type - 1

// Only the default and driver slots own pipelines; current slots alias one of them or a caller's
// pipeline. A non-null transform.vertices marks a block in progress.
struct Im3DGlobals {
  Pipeline* defaultTransform;
  Pipeline* defaultRender[PRIMTYPES];
  Pipeline* currentTransform;
  Pipeline* currentRender[PRIMTYPES];
  Pipeline* driverTransform;
  Pipeline* driverRender[PRIMTYPES];
  Im3DTransformRecord transform;
  Im3DStash stash;
};

// Offset of these globals in the device instance; -1 while the module is closed, which makes
// closed() refuse calls.
int32_t moduleOffset = -1;
int32_t openCount = 0;
// Read when the module opens, to build driver chains, and when it closes, to call submitClose, so
// a driver set while open takes effect at the next open.
const Im3DDriver* driver = nullptr;

Im3DGlobals* globals() { return badevice_Globals<Im3DGlobals>(moduleOffset); }

// Outside engine start and stop the module has no globals: every call is refused.
bool closed() {
  if (moduleOffset >= 0) return false;
  baerr_Record(PLUGIN_ID_CORE, BAERR_NOTSTARTED);
  return true;
}

// Accepts PRIMTYPE_LINELIST through last inclusive. Render calls pass PRIMTYPE_TRIFAN; setting or
// getting a render pipeline also allows PRIMTYPE_POINTLIST.
bool validType(int32_t primType, int32_t last) { return primType >= PRIMTYPE_LINELIST && primType <= last; }

// One driver render chain fills four slots and is destroyed once through the triangle-list slot.
// The default triangle and line chains are likewise destroyed once each. Current slots are reset
// first, and a caller's own pipelines are never destroyed here.
void destroyPipelines(Im3DGlobals* g) {
  if (g->driverTransform != nullptr && driver != nullptr && driver->submitClose != nullptr) driver->submitClose();
  for (int32_t i = 0; i < PRIMTYPES; ++i) g->currentRender[i] = g->defaultRender[i];
  p2core_PipelineDestroy(g->driverRender[PRIMTYPE_TRILIST - 1]);
  for (Pipeline*& p : g->driverRender) p = nullptr;
  g->currentTransform = g->defaultTransform;
  p2core_PipelineDestroy(g->driverTransform);
  g->driverTransform = nullptr;
  p2core_PipelineDestroy(g->defaultRender[PRIMTYPE_TRILIST - 1]);
  p2core_PipelineDestroy(g->defaultRender[PRIMTYPE_LINELIST - 1]);
  for (Pipeline*& p : g->defaultRender) p = nullptr;
  for (Pipeline*& p : g->currentRender) p = nullptr;
  p2core_PipelineDestroy(g->defaultTransform);
  g->defaultTransform = nullptr;
  g->currentTransform = nullptr;
}

// Builds a transform chain of the instance node followed by the driver's stash node, plus one
// render chain shared by line lists through triangle fans. A missing or failed submitOpen decides
// the result as shown.
bool buildDriverPipelines(Im3DGlobals* g) {
  NodeDefinition* stash = driver->stashDefinition != nullptr ? driver->stashDefinition() : nullptr;
  NodeDefinition* submit = driver->submitDefinition != nullptr ? driver->submitDefinition() : nullptr;
  if (stash == nullptr || submit == nullptr) return false;
  Pipeline* transform = p2core_PipelineCreate();
  if (transform == nullptr) return false;
  transform->pluginId = PLUGIN_ID_CORE;
  bool ok = bapipe_PipelineLock(transform) != nullptr &&
            bapipe_PipelineAddFragment(transform, nullptr, nodeImmInstance_GetNodeDefinition(), stash, nullptr) !=
                nullptr;
  if (ok) {
    // The stash takes whatever of these reaches it; a cluster it lists already is refused, harmlessly.
    for (ClusterDefinition* cluster :
         {&clusterPxObjSpace3DVertices, &clusterMeshState, &clusterRenderState, &clusterIndices}) {
      // nodes[1] is the driver's stash node, added after the instance node.
      bapipe_PipelineNodeRequestCluster(transform, &transform->nodes[1], cluster);
    }
  }
  if (!ok || bapipe_PipelineUnlock(transform) == nullptr) {
    p2core_PipelineDestroy(transform);
    return false;
  }
  g->driverTransform = transform;
  g->currentTransform = transform;
  Pipeline* render = bapipe_PipelineCreateChain(PLUGIN_ID_CORE, {nodeImmRenderSetup_GetNodeDefinition(), submit},
                                                "ImmRenderSetupOutUnindexed");
  // driverTransform is already set here, so the caller's destroyPipelines frees it.
  if (render == nullptr) return false;
  for (int32_t type = PRIMTYPE_LINELIST; type <= PRIMTYPE_TRIFAN; ++type) {
    g->driverRender[type - 1] = render;
    g->currentRender[type - 1] = render;
  }
  return driver->submitOpen == nullptr || driver->submitOpen();
}

}  // namespace

const int32_t baim3d_GlobalsSize = sizeof(Im3DGlobals);

void baim3d_SetDriver(const Im3DDriver* im3dDriver) { driver = im3dDriver; }

void* baim3d_ModuleOpen(void* instance, int32_t offset, int32_t) {
  moduleOffset = offset;
  Im3DGlobals* g = globals();
  // With every slot null, destroyPipelines can undo a partial build.
  std::memset(g, 0, sizeof(*g));
  g->defaultTransform = bapipe_PipelineCreateChain(
      PLUGIN_ID_CORE,
      {nodeImmInstance_GetNodeDefinition(), nodeTransform_GetNodeDefinition(), nodeImmStash_GetNodeDefinition()});
  g->currentTransform = g->defaultTransform;
  Pipeline* triangles = bapipe_PipelineCreateChain(
      PLUGIN_ID_CORE,
      {nodeImmRenderSetup_GetNodeDefinition(), nodeImmMangleTriangleIndices_GetNodeDefinition(),
       nodeCullTriangle_GetNodeDefinition(), nodeClipTriangle_GetNodeDefinition(),
       nodeSubmitTriangle_GetNodeDefinition()},
      "ImmRenderSetupOutUnindexed");
  Pipeline* lines = bapipe_PipelineCreateChain(
      PLUGIN_ID_CORE,
      {nodeImmRenderSetup_GetNodeDefinition(), nodeImmMangleLineIndices_GetNodeDefinition(),
       nodeClipLine_GetNodeDefinition(), nodeSubmitLine_GetNodeDefinition()},
      "ImmRenderSetupOutUnindexed");
  g->defaultRender[PRIMTYPE_TRILIST - 1] = triangles;
  g->defaultRender[PRIMTYPE_LINELIST - 1] = lines;
  // The point-list slot is left null, and render calls never reach it because renderable stops at
  // PRIMTYPE_TRIFAN.
  bool ok = g->defaultTransform != nullptr && triangles != nullptr && lines != nullptr;
  if (ok) {
    // Strips and fans share the triangle chain and polylines the line chain, which
    // destroyPipelines relies on to destroy each chain only once.
    g->defaultRender[PRIMTYPE_TRISTRIP - 1] = g->defaultRender[PRIMTYPE_TRIFAN - 1] = triangles;
    g->defaultRender[PRIMTYPE_POLYLINE - 1] = lines;
    for (int32_t i = 0; i < PRIMTYPES; ++i) g->currentRender[i] = g->defaultRender[i];
  }
  if (ok && driver != nullptr) ok = buildDriverPipelines(g);
  if (!ok) {
    destroyPipelines(g);
    // After a failed open the module stays closed, so every call records BAERR_NOTSTARTED.
    moduleOffset = -1;
    return nullptr;
  }
  ++openCount;
  return instance;
}

void* baim3d_ModuleClose(void* instance, int32_t, int32_t) {
  if (moduleOffset < 0) return instance;
  destroyPipelines(globals());
  --openCount;
  moduleOffset = -1;
  return instance;
}

ObjSpace3DVertex* baim3d_Transform(ObjSpace3DVertex* vertices, uint32_t numVertices, const Matrix* matrix,
                                   uint32_t flags) {
  if (closed()) return nullptr;
  Im3DGlobals* g = globals();
  // The records are cleared before the arguments are checked, so even a refused call ends the
  // previous block.
  g->transform = {};
  // The stash of an earlier block points into the heap this transform resets.
  g->stash = {};
  if (numVertices > IM3D_MAXVERTICES) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_TOOMANYVERTICES);
    return nullptr;
  }
  if (vertices == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return nullptr;
  }
  // The caller's flags always gain IM3D_VERTEXXYZ and IM3D_VERTEXRGBA.
  g->transform = {numVertices, vertices, sizeof(ObjSpace3DVertex), flags | IM3D_VERTEXXYZ | IM3D_VERTEXRGBA, matrix};
  if (p2core_PipelineExecute(g->currentTransform, &g->transform, 1) == nullptr) {
    // With both records cleared, render calls record BAERR_IM3DNOTACTIVE until the next successful
    // transform.
    g->transform = {};
    g->stash = {};
    return nullptr;
  }
  return vertices;
}

namespace {

// A render call needs a transform in progress and a primitive type the pipelines know.
bool renderable(Im3DGlobals* g, int32_t primType) {
  if (g->transform.vertices == nullptr) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_IM3DNOTACTIVE);
    return false;
  }
  if (!validType(primType, PRIMTYPE_TRIFAN)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_PRIMTYPE);
    return false;
  }
  return true;
}

// Runs the primitive type's render pipeline over the stash with these indices (none: the
// vertices in order); the stash forgets them afterwards.
int32_t renderStash(Im3DGlobals* g, int32_t primType, uint16_t* indices, uint32_t numIndices) {
  // May be null when a caller set no pipeline for this type; execution is then skipped and 0 is
  // returned.
  Pipeline* pipeline = g->currentRender[primType - 1];
  Im3DStash& stash = g->stash;
  stash.pipeline = pipeline;
  stash.primType = static_cast<uint32_t>(primType);
  stash.indices = indices;
  stash.numIndices = numIndices;
  const bool ok = pipeline != nullptr && p2core_PipelineExecute(pipeline, &stash, 0) != nullptr;
  // The indices are the caller's, often a local array such as baim3d_RenderTriangle's, so keeping
  // them would leave a dangling pointer for the next call.
  stash.indices = nullptr;
  stash.numIndices = 0;
  return ok ? 1 : 0;
}

}  // namespace

int32_t baim3d_RenderIndexedPrimitive(int32_t primType, uint16_t* indices, int32_t numIndices) {
  if (closed()) return 0;
  Im3DGlobals* g = globals();
  if (!renderable(g, primType)) return 0;
  if (numIndices < 0 || (indices == nullptr && numIndices > 0)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
    return 0;
  }
  // Trailing partial primitives are dropped: 8 indices for a triangle list become 6, and 5 for a
  // line list become 4. Strips, fans and polylines keep every index.
  if (primType == PRIMTYPE_TRILIST) numIndices -= numIndices % 3;
  if (primType == PRIMTYPE_LINELIST) numIndices &= ~1;
  // An index past the vertices would be read by every node behind.
  for (int32_t i = 0; i < numIndices; ++i) {
    if (indices[i] >= g->transform.numVertices) {
      baerr_Record(PLUGIN_ID_CORE, BAERR_INVALIDPARAM);
      return 0;
    }
  }
  return renderStash(g, primType, indices, static_cast<uint32_t>(numIndices));
}

int32_t baim3d_RenderPrimitive(int32_t primType) {
  if (closed()) return 0;
  Im3DGlobals* g = globals();
  if (!renderable(g, primType)) return 0;
  // Null indices with the stash's vertex count draw the vertices in order.
  return renderStash(g, primType, nullptr, g->stash.numVertices);
}

int32_t baim3d_RenderTriangle(uint16_t vert1, uint16_t vert2, uint16_t vert3) {
  uint16_t indices[3] = {vert1, vert2, vert3};
  return baim3d_RenderIndexedPrimitive(PRIMTYPE_TRILIST, indices, 3);
}

int32_t baim3d_RenderLine(uint16_t vert1, uint16_t vert2) {
  uint16_t indices[2] = {vert1, vert2};
  return baim3d_RenderIndexedPrimitive(PRIMTYPE_LINELIST, indices, 2);
}

// Unlike the other calls, this one records no error when the module is closed; it returns 0 when
// closed or when no block is active.
int32_t baim3d_End() {
  if (moduleOffset < 0) return 0;
  Im3DGlobals* g = globals();
  if (g->transform.vertices == nullptr) return 0;
  g->transform = {};
  g->stash = {};
  return 1;
}

Pipeline* baim3d_GetTransformPipeline() { return closed() ? nullptr : globals()->currentTransform; }

Pipeline* baim3d_SetTransformPipeline(Pipeline* pipeline) {
  if (closed()) return nullptr;
  Im3DGlobals* g = globals();
  // A null pipeline restores the driver's chain when one exists, otherwise the default.
  if (pipeline == nullptr) pipeline = g->driverTransform != nullptr ? g->driverTransform : g->defaultTransform;
  g->currentTransform = pipeline;
  return pipeline;
}

Pipeline* baim3d_SetRenderPipeline(Pipeline* pipeline, int32_t primType) {
  // The type is checked before closed(), so a bad type records BAERR_PRIMTYPE even while the
  // module is closed.
  if (!validType(primType, PRIMTYPE_POINTLIST)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_PRIMTYPE);
    return nullptr;
  }
  if (closed()) return nullptr;
  Im3DGlobals* g = globals();
  const int32_t i = primType - 1;
  if (pipeline == nullptr) pipeline = g->driverRender[i] != nullptr ? g->driverRender[i] : g->defaultRender[i];
  g->currentRender[i] = pipeline;
  return pipeline;
}

Pipeline* baim3d_GetRenderPipeline(int32_t primType) {
  if (!validType(primType, PRIMTYPE_POINTLIST)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_PRIMTYPE);
    return nullptr;
  }
  return closed() ? nullptr : globals()->currentRender[primType - 1];
}

Pipeline* baim3d_GetDefaultTransformPipeline() { return closed() ? nullptr : globals()->defaultTransform; }

Pipeline* baim3d_GetDefaultRenderPipeline(int32_t primType) {
  // Defaults exist only up to triangle fans, so point lists are refused here but accepted by the
  // get and set functions.
  if (!validType(primType, PRIMTYPE_TRIFAN)) {
    baerr_Record(PLUGIN_ID_CORE, BAERR_PRIMTYPE);
    return nullptr;
  }
  return closed() ? nullptr : globals()->defaultRender[primType - 1];
}

// Fetches the packet and replaces the stash with pointers to cluster slots 0 to 4, keeping only
// those transform flags that are also in keepFlags. Returns 1 on every path; with no packet the
// stash is left unchanged.
int32_t baim3d_StashPacket(PipelineNode* self, uint32_t keepFlags) {
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) return 1;
  Im3DStash* stash = &globals()->stash;
  const uint32_t flags = globals()->transform.flags & keepFlags;
  *stash = {};
  stash->flags = flags;
  void* pointers[5] = {};
  for (uint32_t i = 0; i < 5; ++i) {
    Cluster* cluster = p2core_ClusterLockRead(packet, i, self);
    // A slot without a readable cluster leaves its stash pointer null.
    if (cluster == nullptr) continue;
    pointers[i] = cluster->data;
    // The memory stays in the pipeline heap for the render calls: the packet must not free it.
    cluster->flags |= CLUSTER_FLAG_EXTERNAL;
  }
  stash->objVerts = static_cast<ObjSpace3DVertex*>(pointers[0]);
  stash->camVerts = static_cast<CamSpace3DVertex*>(pointers[1]);
  stash->scrVerts = static_cast<ScrSpace2DVertex*>(pointers[2]);
  stash->meshState = static_cast<MeshState*>(pointers[3]);
  stash->renderState = static_cast<RenderStateVector*>(pointers[4]);
  // For example, a mesh state with 12 vertices makes baim3d_RenderPrimitive draw 12; without a
  // mesh state it draws 0.
  stash->numVertices = stash->meshState != nullptr ? stash->meshState->numVertices : 0;
  // Destroying the packet does not free the cluster memory, because it was marked external above.
  p2core_PacketDestroy(packet);
  return 1;
}

Im3DTransformRecord* baim3d_GetTransformRecord() { return closed() ? nullptr : &globals()->transform; }

Im3DStash* baim3d_GetStash() { return closed() ? nullptr : &globals()->stash; }
