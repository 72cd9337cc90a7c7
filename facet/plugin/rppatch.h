// Patches (plugin 0x123): atomics drawn from meshes of cubic Bezier patches.
// A patch mesh holds one array of control points (positions, optionally
// normals, prelit colours and up to eight texture-coordinate sets), quad
// patches (16 control points) and triangle patches (10) that index into it,
// and a material list. To the rest of the engine it is an ordinary geometry of
// its own: the control points are its vertices and its point-list mesh header
// lists 16 indices per patch, so clump streams carry patch meshes inside the
// geometry chunk and the skin plugin skins the control points.
//
// The game attaches the plugin after skin, reads patch meshes with its models,
// walks each patch atomic's materials and sets its own level-of-detail
// callback on some atomics; the patch pipelines refine every patch at the
// level the atomic's callback answers each time it is drawn.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"

struct Atomic;
struct Pipeline;
struct Skin;
struct Stream;

constexpr uint32_t PLUGIN_ID_PATCH = 0x123;

// Most texture-coordinate sets, and most control points (a geometry's vertex limit).
constexpr uint32_t PATCH_MAX_TEXCOORDSETS = 8;
constexpr uint32_t PATCH_MAX_CONTROLPOINTS = 65535;

// Definition flags of a patch mesh.
enum : uint32_t {
  PATCHMESH_POSITIONS = 0x01,
  PATCHMESH_NORMALS = 0x02,
  PATCHMESH_PRELIGHTS = 0x04,
  PATCHMESH_TEXTURED = 0x08,
  PATCHMESH_LIGHT = 0x10,
  PATCHMESH_MODULATEMATERIALCOLOR = 0x20,
  PATCHMESH_SMOOTHNORMALS = 0x40,  // the geometry gets smoothed normals
  PATCHMESH_TEXCOORDSETSMASK = 0x00FF0000,
};
inline uint32_t patchmesh_FlagsTexCoordSets(uint32_t flags) { return (flags >> 16) & 0xFFu; }

// Lock bits: what the caller is about to write, pending until the unlock.
enum : uint32_t {
  PATCHMESH_LOCKPATCHES = 0x0001,  // indices and materials
  PATCHMESH_LOCKPOINTS = 0x0002,
  PATCHMESH_LOCKNORMALS = 0x0004,
  PATCHMESH_LOCKPRELIGHTS = 0x0008,
  PATCHMESH_LOCKTEXCOORDS1 = 0x0100,  // set i: 0x0100 << i
  PATCHMESH_LOCKALL = 0xFFFF,
};

// Patch types: which of the four patch pipelines an atomic draws through.
enum : int32_t {
  PATCH_TYPE_CHOOSE = 0,  // from the mesh's material effects and skin
  PATCH_TYPE_PLAIN = 1,
  PATCH_TYPE_SKIN = 2,
  PATCH_TYPE_MATFX = 3,
  PATCH_TYPE_SKINMATFX = 4,
};
// The pipelines are kept in this order, which is not the types' order.
enum : int32_t {
  PATCH_PIPELINE_PLAIN = 0,      // type 1
  PATCH_PIPELINE_MATFX = 1,      // type 3
  PATCH_PIPELINE_SKIN = 2,       // type 2
  PATCH_PIPELINE_SKINMATFX = 3,  // type 4
  PATCH_NUM_PIPELINES = 4,
};

// Error codes recorded with plugin id 0x123 beside the engine's own.
enum : int32_t {
  PATCH_ERR_TEXCOORDSETS = 0,   // more than eight texture-coordinate sets
  PATCH_ERR_TOOLARGE = 1,       // a mesh whose size does not fit 32 bits
  PATCH_ERR_CONTROLPOINTS = 2,  // 65536 control points or more
  PATCH_ERR_POINTINDEX = 3,     // a patch naming a control point at or past the count
  PATCH_ERR_MATERIALINDEX = 4,  // a patch naming a material past the list
  PATCH_ERR_SETCOUNT = 5,       // a set count that differs from the flags' (not streamed)
};

// The default level-of-detail record.
struct PatchLODInfo {
  uint32_t minLod;  // the level at and beyond maxRange
  int32_t maxLod;   // the level at and nearer than minRange
  float minRange;
  float maxRange;
};

// Answers the tessellation level to refine an atomic's patches at.
using PatchLODCallBack = int32_t (*)(Atomic* atomic, void* data);

struct QuadPatch {
  uint32_t cpIndices[16];  // index 4m + n: row m, column n of the 4 x 4 net
  uint32_t matIndex;
};
static_assert(sizeof(QuadPatch) == 68);

struct TriPatch {
  uint32_t cpIndices[10];  // the triangle net's order
  uint32_t matIndex;
};
static_assert(sizeof(TriPatch) == 44);

// Also the 20-byte head of the stream form.
struct PatchMeshDefinition {
  uint32_t flags;
  uint32_t numControlPoints;
  uint32_t numTriPatches;
  uint32_t numQuadPatches;
  uint32_t numTexCoordSets;
};

// One zeroed allocation: this record, the quad and triangle patches, then the
// positions, normals, prelit colours and texture-coordinate sets (contiguous,
// set after set) that the flags ask for. Callers lock, write the arrays
// directly, then unlock.
struct PatchMesh {
  V3d* positions;
  V3d* normals;
  RGBA* preLightColors;
  TexCoords* texCoords[PATCH_MAX_TEXCOORDSETS];  // sets past numTexCoordSets null
  uint32_t flags;
  uint32_t numControlPoints;
  uint32_t numTriPatches;
  uint32_t numQuadPatches;
  uint32_t numTexCoordSets;
  uint32_t lockFlags;  // pending since the last unlock; 0xFFFF after creation
  uint32_t refCount;
  MaterialList matList;  // every patch's matIndex indexes it
  Geometry* geometry;    // made on first demand
  QuadPatch* quadPatches;
  TriPatch* triPatches;
};

// Attach, engine open and close. (rppatch_PluginAttach is declared with the
// others in facet/plugin/plugins.h; it returns 0 when a registration failed.)
void* rppatch_EngineOpen(void* instance, int32_t offset, int32_t size);
void* rppatch_EngineClose(void* instance, int32_t offset, int32_t size);

// Atomics. A null mesh releases the atomic's mesh and keeps its geometry.
Atomic* patchatomic_SetPatchMesh(Atomic* atomic, PatchMesh* mesh);
PatchMesh* patchatomic_GetPatchMesh(const Atomic* atomic);
Atomic* patchatomic_SetType(Atomic* atomic, int32_t type);
// The type of the atomic's own patch pipeline, else 0.
int32_t patchatomic_GetType(const Atomic* atomic);
// An atomic whose geometry carries a patch mesh takes it and the type given.
void* patchatomic_RightsCallBack(void* object, int32_t offset, int32_t size, uint32_t rightsData);

// Level of detail. A null callback installs the default one.
int32_t patchlod_AtomicSetLODCallBack(Atomic* atomic, PatchLODCallBack callback, void* data);
int32_t patchlod_AtomicGetLODCallBack(const Atomic* atomic, PatchLODCallBack* callback, void** data);
int32_t patchlod_SetDefaultLODInfo(const PatchLODInfo* info);
int32_t patchlod_GetDefaultLODInfo(PatchLODInfo* info);
// The level from the depth of the atomic's origin in the current camera's space.
int32_t patchlod_DefaultLODCallBack(Atomic* atomic, void* data);

// Patch meshes. Null (reported) when memory runs out or the counts cannot be
// held (more than eight sets, a size past 32 bits).
PatchMesh* patchmesh_Create(uint32_t numQuadPatches, uint32_t numTriPatches, uint32_t numControlPoints,
                            uint32_t flags);
PatchMesh* patchmesh_CreateFromDefinition(const PatchMeshDefinition* definition);
PatchMesh* patchmesh_AddRef(PatchMesh* mesh);
// Releases one reference.
int32_t patchmesh_Destroy(PatchMesh* mesh);
// Copies the control-point indices; matIndex stays as it was.
PatchMesh* patchmesh_SetQuadPatch(PatchMesh* mesh, uint32_t index, const QuadPatch* patch);
PatchMesh* patchmesh_SetTriPatch(PatchMesh* mesh, uint32_t index, const TriPatch* patch);
QuadPatch* patchmesh_GetQuadPatch(PatchMesh* mesh, uint32_t index);
TriPatch* patchmesh_GetTriPatch(PatchMesh* mesh, uint32_t index);
PatchMesh* patchmesh_Lock(PatchMesh* mesh, uint32_t lockFlags);
// Brings the mesh's geometry up to date with what was locked.
PatchMesh* patchmesh_Unlock(PatchMesh* mesh);
// The mesh's own geometry, made on first call (null when it cannot be made).
Geometry* patchmesh_GetGeometry(PatchMesh* mesh);
// How many quad patches use material `matIndex`. In the geometry's point-list
// mesh of that material the first that many 16-index groups are quad patches
// and the rest triangle patches: the kinds of an untextured mesh's groups.
uint32_t patchmesh_NumQuadPatchesOfMaterial(const PatchMesh* mesh, uint32_t matIndex);
// The patch mesh a geometry stands for, or null.
PatchMesh* patchgeometry_GetPatchMesh(const Geometry* geometry);

// Materials.
PatchMesh* patchmaterial_SetQuadPatchMaterial(PatchMesh* mesh, uint32_t index, Material* material);
PatchMesh* patchmaterial_SetTriPatchMaterial(PatchMesh* mesh, uint32_t index, Material* material);
Material* patchmaterial_GetQuadPatchMaterial(const PatchMesh* mesh, uint32_t index);
Material* patchmaterial_GetTriPatchMaterial(const PatchMesh* mesh, uint32_t index);
int32_t patchmaterial_GetNumMaterials(const PatchMesh* mesh);
Material* patchmaterial_GetMaterial(const PatchMesh* mesh, int32_t index);
// In list order, stopping at the first null the callback answers.
PatchMesh* patchmaterial_ForAllMaterials(PatchMesh* mesh, MaterialCallBack callback, void* data);

// Skin and material effects. Without its geometry yet a mesh has no skin;
// setting one makes the geometry first.
Skin* patchskin_MeshGetSkin(PatchMesh* mesh);
PatchMesh* patchskin_MeshSetSkin(PatchMesh* mesh, Skin* skin);
// The first non-zero effects over the mesh's materials, 0 when none.
uint32_t patchmatfx_MeshGetEffects(const PatchMesh* mesh);

// The stream form (the geometry extension's entry). The writer refuses a mesh
// whose set count differs from its flags'; the reader refuses counts that do
// not fit and patches that name points or materials the mesh lacks.
uint32_t patchstream_MeshGetSize(const PatchMesh* mesh);
PatchMesh* patchstream_MeshRead(Stream* stream);
Stream* patchstream_MeshWrite(const PatchMesh* mesh, Stream* stream);
// The same as a chunk of its own: size with the chunk header, and the mesh on success.
uint32_t patchstream_StreamGetSize(const PatchMesh* mesh);
PatchMesh* patchstream_StreamRead(Stream* stream);
const PatchMesh* patchstream_StreamWrite(const PatchMesh* mesh, Stream* stream);

// The patch pipelines, by index (PATCH_PIPELINE_*): made at the first engine
// open, destroyed at the last close; a slot stays null when its pipeline could
// not be made. Creation returns 0 when any could not.
int32_t patchd3d8_CreatePipelines();
void patchd3d8_DestroyPipelines();
Pipeline* patchd3d8_GetPipeline(int32_t index);

// Test seam: patch meshes made and not yet freed.
int32_t rppatch_TestLiveMeshes();
