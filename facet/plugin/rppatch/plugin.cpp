// The plugin's attach, its engine open and close, the atomic and geometry
// extensions, the patch types and the level of detail.
#include "facet/core/bacamera.h"
#include "facet/core/baframe.h"
#include "facet/core/bamatrix.h"
#include "facet/core/bastream.h"
#include "facet/core/p2core.h"
#include "facet/plugin/plugins.h"
#include "facet/plugin/rppatch/rppatch_internal.h"
#include "facet/plugin/rpskin.h"
#include "facet/world/baclump.h"

namespace patch {

// Holds the registration offsets, the open count and the pipelines, shared by every function in
// the plugin.
Module module;

// Gives the level change per unit of depth between minRange and maxRange. For example, minLod 2,
// maxLod 10 and ranges 10 to 50 give (2 − 10) / 40 = −0.2.
float lodSlope(const PatchLODInfo& info) {
  const float levels = static_cast<float>(info.minLod) - static_cast<float>(info.maxLod);
  return levels * (1.0f / (info.maxRange - info.minRange));
}

// Any type other than the three named here, including an unknown value, maps to the plain
// pipeline.
int32_t pipelineIndex(int32_t type) {
  switch (type) {
    case PATCH_TYPE_MATFX:
      return PATCH_PIPELINE_MATFX;
    case PATCH_TYPE_SKIN:
      return PATCH_PIPELINE_SKIN;
    case PATCH_TYPE_SKINMATFX:
      return PATCH_PIPELINE_SKINMATFX;
    default:
      return PATCH_PIPELINE_PLAIN;
  }
}

namespace {

// The skin plugin's cached record, when that plugin is attached.
Skin* skinOf(const Geometry* geometry) {
  // The geometry's plugin offset for the skin id is checked first, so the skin plugin is asked
  // only when it is registered.
  return bageomet_GetPluginOffset(PLUGIN_ID_SKIN) >= 0 ? rpskin_GeometryGetSkin(geometry) : nullptr;
}

// Skips the chunk's bytes so that the stream stays positioned at the next chunk.
Stream* atomicReadNothing(Stream* stream, int32_t length, void*, int32_t, int32_t) {
  // Nothing is written here; whatever another writer put is passed over.
  return length > 0 ? bastream_Skip(stream, static_cast<uint32_t>(length)) : stream;
}
// Writes nothing and reports size 0. The always callback below leaves the atomic as it is.
Stream* atomicWriteNothing(Stream* stream, int32_t, const void*, int32_t, int32_t) { return stream; }
int32_t atomicSizeNothing(const void*, int32_t, int32_t) { return 0; }
void* atomicAlways(void* object, int32_t, int32_t) { return object; }

// A new atomic starts with the default LOD callback, no callback data and no patch mesh.
void* atomicConstruct(void* object, int32_t, int32_t) {
  AtomicExt& ext = atomicExt(static_cast<Atomic*>(object));
  ext.lodCallBack = patchlod_DefaultLODCallBack;
  ext.lodData = nullptr;
  ext.patchMesh = nullptr;
  return object;
}

// The extension is cleared before the mesh reference is released, so the atomic never names a mesh
// that is being destroyed.
void* atomicDestruct(void* object, int32_t, int32_t) {
  AtomicExt& ext = atomicExt(static_cast<Atomic*>(object));
  PatchMesh* mesh = ext.patchMesh;
  ext = {nullptr, nullptr, nullptr};
  if (mesh != nullptr) patchmesh_Destroy(mesh);
  return object;
}

// The copy shares the source's mesh and takes its own reference. lodData is copied as a pointer,
// so both atomics name the same data.
void* atomicCopy(void* dst, const void* src, int32_t, int32_t) {
  const AtomicExt& from = atomicExt(static_cast<const Atomic*>(src));
  AtomicExt& to = atomicExt(static_cast<Atomic*>(dst));
  to.lodCallBack = from.lodCallBack;
  to.lodData = from.lodData;
  to.patchMesh = from.patchMesh;
  if (to.patchMesh != nullptr) patchmesh_AddRef(to.patchMesh);
  return dst;
}

void* geometryConstruct(void* object, int32_t, int32_t) {
  geometryExt(static_cast<Geometry*>(object)) = {nullptr, nullptr, 0};
  return object;
}

// Clears the extension first, then releases the geometry's reference to its patch mesh.
void* geometryDestruct(void* object, int32_t, int32_t) {
  auto* geometry = static_cast<Geometry*>(object);
  GeometryExt& ext = geometryExt(geometry);
  PatchMesh* mesh = ext.patchMesh;
  ext = {nullptr, nullptr, 0};
  if (mesh == nullptr) return object;
  // The geometry is going: a mesh that outlives it must not name it.
  if (mesh->geometry == geometry) mesh->geometry = nullptr;
  patchmesh_Destroy(mesh);
  return object;
}

// The mesh is shared with a new reference. The skin record is looked up afresh for the destination
// rather than copied, and unowned is reset to 0.
void* geometryCopy(void* dst, const void* src, int32_t, int32_t) {
  auto* geometry = static_cast<Geometry*>(dst);
  GeometryExt& to = geometryExt(geometry);
  to.patchMesh = geometryExt(static_cast<const Geometry*>(src)).patchMesh;
  if (to.patchMesh != nullptr) patchmesh_AddRef(to.patchMesh);
  to.skin = skinOf(geometry);
  to.unowned = 0;
  return dst;
}

// Runs after the geometry's stream read and refreshes the cached skin record, which the read may
// have attached.
void* geometryAlways(void* object, int32_t, int32_t) {
  auto* geometry = static_cast<Geometry*>(object);
  geometryExt(geometry).skin = skinOf(geometry);
  return object;
}

}  // namespace

}  // namespace patch

using patch::module;

// Registers the engine globals, then the atomic extension, its stream, always and rights
// callbacks, then the geometry extension, its stream and always callbacks. It returns 0 at the
// first failure, leaving the earlier registrations in place.
int32_t rppatch_PluginAttach() {
  module.engineOffset = badevice_EngineRegisterPlugin(sizeof(patch::Globals), PLUGIN_ID_PATCH, rppatch_EngineOpen,
                                                      rppatch_EngineClose);
  if (module.engineOffset < 0) return 0;
  module.atomicOffset = baclump_RegisterAtomicPlugin(sizeof(patch::AtomicExt), PLUGIN_ID_PATCH,
                                                     patch::atomicConstruct, patch::atomicDestruct, patch::atomicCopy);
  if (module.atomicOffset < 0) return 0;
  if (baclump_RegisterAtomicPluginStream(PLUGIN_ID_PATCH, patch::atomicReadNothing, patch::atomicWriteNothing,
                                         patch::atomicSizeNothing) < 0 ||
      baclump_SetAtomicStreamAlwaysCallBack(PLUGIN_ID_PATCH, patch::atomicAlways) < 0 ||
      baclump_SetAtomicStreamRightsCallBack(PLUGIN_ID_PATCH, patchatomic_RightsCallBack) < 0) {
    return 0;
  }
  module.geometryOffset = bageomet_RegisterPlugin(sizeof(patch::GeometryExt), PLUGIN_ID_PATCH,
                                                  patch::geometryConstruct, patch::geometryDestruct,
                                                  patch::geometryCopy);
  if (module.geometryOffset < 0) return 0;
  if (bageomet_RegisterPluginStream(PLUGIN_ID_PATCH, patch::geometryStreamRead, patch::geometryStreamWrite,
                                    patch::geometryStreamGetSize) < 0 ||
      bageomet_SetStreamAlwaysCallBack(PLUGIN_ID_PATCH, patch::geometryAlways) < 0) {
    return 0;
  }
  return 1;
}

// Pipelines are made only on the first open, and their result is ignored. Every open resets the
// default LOD info and recomputes its slope.
void* rppatch_EngineOpen(void* instance, int32_t, int32_t) {
  // A pipeline that cannot be made stays empty; the open goes on.
  if (module.openCount == 0) patchd3d8_CreatePipelines();
  ++module.openCount;
  patch::Globals& globals = patch::globals();
  globals.lod = patch::DEFAULT_LOD;
  globals.lodSlope = patch::lodSlope(globals.lod);
  return instance;
}

// An unmatched close is ignored, and only the close that brings the count back to zero destroys
// the pipelines.
void* rppatch_EngineClose(void* instance, int32_t, int32_t) {
  if (module.openCount == 0) return instance;
  if (--module.openCount == 0) patchd3d8_DestroyPipelines();
  return instance;
}

Pipeline* patchd3d8_GetPipeline(int32_t index) {
  if (index < 0 || index >= PATCH_NUM_PIPELINES) return nullptr;
  return module.pipelines[index];
}

// The mesh's geometry is fetched and referenced before the old mesh is released. A null mesh
// releases the old one but leaves the atomic's geometry as it is. Null is returned only when the
// mesh yields no geometry.
Atomic* patchatomic_SetPatchMesh(Atomic* atomic, PatchMesh* mesh) {
  patch::AtomicExt& ext = patch::atomicExt(atomic);
  if (ext.patchMesh == mesh) return atomic;
  if (mesh != nullptr) {
    // The geometry first, so that a mesh whose geometry cannot be made leaves the atomic as it was.
    Geometry* geometry = patchmesh_GetGeometry(mesh);
    if (geometry == nullptr) return nullptr;
    patchmesh_AddRef(mesh);
    baclump_SetAtomicGeometry(atomic, geometry, 0);
  }
  PatchMesh* old = ext.patchMesh;
  ext.patchMesh = mesh;
  if (old != nullptr) patchmesh_Destroy(old);
  return atomic;
}

PatchMesh* patchatomic_GetPatchMesh(const Atomic* atomic) { return patch::atomicExt(atomic).patchMesh; }

// PATCH_TYPE_CHOOSE derives the type from the mesh. For example, effects without a skin gives
// PATCH_TYPE_MATFX, and no mesh at all gives PATCH_TYPE_PLAIN.
Atomic* patchatomic_SetType(Atomic* atomic, int32_t type) {
  if (type == PATCH_TYPE_CHOOSE) {
    PatchMesh* mesh = patchatomic_GetPatchMesh(atomic);
    const bool effects = mesh != nullptr && patchmatfx_MeshGetEffects(mesh) != 0;
    const bool skinned = mesh != nullptr && patchskin_MeshGetSkin(mesh) != nullptr;
    type = effects ? (skinned ? PATCH_TYPE_SKINMATFX : PATCH_TYPE_MATFX)
                   : (skinned ? PATCH_TYPE_SKIN : PATCH_TYPE_PLAIN);
  }
  // A pipeline that could not be made leaves the atomic on the one it has.
  Pipeline* pipeline = patchd3d8_GetPipeline(patch::pipelineIndex(type));
  if (pipeline != nullptr) atomic->pipeline = pipeline;
  return atomic;
}

// Reads the type back from pluginData. Any atomic whose pipeline is missing or belongs to another
// plugin yields 0.
int32_t patchatomic_GetType(const Atomic* atomic) {
  const Pipeline* pipeline = atomic->pipeline;
  if (pipeline == nullptr || pipeline->pluginId != PLUGIN_ID_PATCH) return 0;
  return static_cast<int32_t>(pipeline->pluginData);
}

// Runs after an atomic is read. The atomic adopts its geometry's patch mesh with its own
// reference, and rightsData is taken as the type, so PATCH_TYPE_CHOOSE is allowed. Without a
// geometry or mesh, the pipeline is left unchanged.
void* patchatomic_RightsCallBack(void* object, int32_t, int32_t, uint32_t rightsData) {
  auto* atomic = static_cast<Atomic*>(object);
  if (atomic->geometry == nullptr) return object;
  PatchMesh* mesh = patchgeometry_GetPatchMesh(atomic->geometry);
  if (mesh == nullptr) return object;
  patch::AtomicExt& ext = patch::atomicExt(atomic);
  if (ext.patchMesh != mesh) {
    patchmesh_AddRef(mesh);
    PatchMesh* old = ext.patchMesh;
    ext.patchMesh = mesh;
    if (old != nullptr) patchmesh_Destroy(old);
  }
  patchatomic_SetType(atomic, static_cast<int32_t>(rightsData));
  return object;
}

PatchMesh* patchgeometry_GetPatchMesh(const Geometry* geometry) {
  // A negative offset means the plugin never registered its geometry extension, so there is no
  // slot to read.
  if (module.geometryOffset < 0) return nullptr;
  return patch::geometryExt(geometry).patchMesh;
}

// A null callback restores the default, but data is still stored.
int32_t patchlod_AtomicSetLODCallBack(Atomic* atomic, PatchLODCallBack callback, void* data) {
  patch::AtomicExt& ext = patch::atomicExt(atomic);
  ext.lodCallBack = callback != nullptr ? callback : patchlod_DefaultLODCallBack;
  ext.lodData = data;
  return 1;
}

// Either out pointer may be null, and it is then skipped.
int32_t patchlod_AtomicGetLODCallBack(const Atomic* atomic, PatchLODCallBack* callback, void** data) {
  const patch::AtomicExt& ext = patch::atomicExt(atomic);
  if (callback != nullptr) *callback = ext.lodCallBack;
  if (data != nullptr) *data = ext.lodData;
  return 1;
}

// Copies the info and recomputes the slope used by patchlod_DefaultLODCallBack. The ranges are not
// checked.
int32_t patchlod_SetDefaultLODInfo(const PatchLODInfo* info) {
  patch::Globals& globals = patch::globals();
  globals.lod = *info;
  globals.lodSlope = patch::lodSlope(globals.lod);
  return 1;
}

int32_t patchlod_GetDefaultLODInfo(PatchLODInfo* info) {
  *info = patch::globals().lod;
  return 1;
}

// The depth is the z of the frame's matrix taken into camera space. Between the ranges the level
// is interpolated and truncated toward zero. With the example slope of −0.2, depth 30 gives (30 −
// 10) × −0.2 + 10 = 6.
int32_t patchlod_DefaultLODCallBack(Atomic* atomic, void*) {
  const patch::Globals& globals = patch::globals();
  const auto* camera = static_cast<const RenderCamera*>(badevice_engineInstance->currentCamera);
  Frame* frame = atomic->object.frame;
  // Without a camera or a frame there is no depth: the nearest level.
  if (camera == nullptr || frame == nullptr) return globals.lod.maxLod;
  Matrix inCamera;
  bamatrix_Multiply(&inCamera, baframe_GetLTM(frame), &camera->viewMatrix);
  const float depth = inCamera.pos.z;
  if (depth >= globals.lod.maxRange) return static_cast<int32_t>(globals.lod.minLod);
  if (depth <= globals.lod.minRange) return globals.lod.maxLod;
  const float level = (depth - globals.lod.minRange) * globals.lodSlope + static_cast<float>(globals.lod.maxLod);
  return static_cast<int32_t>(level);
}
