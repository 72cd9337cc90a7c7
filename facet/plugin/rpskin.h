// Skinning (plugin 0x116): a geometry's vertices bound to up to four bones of
// an animation hierarchy with weights, each bone with its skin-to-bone matrix.
// The skin belongs to the geometry and is read and written with it; the
// hierarchy that drives it belongs to the atomic. Every frame the vertices are
// blended on the processor by the skin matrices (bone i's skin-to-bone matrix
// times node i's matrix, brought into the atomic's space).
//
// The game reads a model, gives each skinned atomic its hierarchy
// (rpskin_AtomicSetHierarchy) and picks the plain or the material-effects skin
// pipeline (rpskin_AtomicSetType); the patch plugin blends with
// x86matbl_BlendVertices over the cached matrices.
#pragma once

#include <cstdint>

#include "facet/core/batypes.h"
#include "facet/world/d3d8pipe.h"

struct Atomic;
struct AnimHierarchy;
struct Geometry;
struct Pipeline;
struct Stream;

constexpr uint32_t PLUGIN_ID_SKIN = 0x116;

// The skin-matrix buffer's size, and so the most bones a skin and the most
// nodes a driving hierarchy may have.
constexpr int32_t SKIN_MAX_BONES = 256;
// The tag word before each bone's matrix in a skin entry.
constexpr uint32_t SKIN_BONE_TAG = 0xDEADDEAD;
// The native skin form's platform.
constexpr int32_t SKIN_NATIVE_PLATFORM = 8;

// Skin types, kept as the skin pipeline's plugin data.
enum : int32_t {
  SKIN_TYPE_PLAIN = 1,
  SKIN_TYPE_MATFX = 2,
  SKIN_TYPE_3 = 3,  // plugin 0x12E's variant: the plain pipeline
};

// Error codes recorded with plugin id 0x116 beside the engine's own.
enum : int32_t {
  SKIN_ERR_BONECOUNT = 0,       // a bone count below 0 or above 256
  SKIN_ERR_BONEINDEX = 1,       // a vertex's bone index at or past the bone count
  SKIN_ERR_HIERARCHYSIZE = 2,   // a hierarchy of more than 256 nodes, or fewer than the skin's bones
  SKIN_ERR_NODEUNBOUND = 3,     // a node without a frame in a hierarchy that keeps no matrices
  SKIN_ERR_NOFRAME = 4,         // an atomic without a frame under a hierarchy in world space
};

// A vertex's four weights, slot 0 first.
struct MatrixWeights {
  float w0, w1, w2, w3;
};
static_assert(sizeof(MatrixWeights) == 16);

// A skin matrix in three-row form: for the output x, y and z in turn the
// coefficients of the input x, y, z and the translation. 64 bytes like a
// Matrix, so that entry i starts at i x 64 bytes in either form.
struct alignas(16) SkinRows {
  float row[3][4];
  uint32_t unused[4];
};
static_assert(sizeof(SkinRows) == 64);

// Indices: one 32-bit word per vertex, slot k in bits 8k to 8k+7.
inline uint32_t rpskin_BoneIndex(uint32_t indices, int32_t slot) { return (indices >> (8 * slot)) & 0xFFu; }

struct Skin {
  int32_t numBones;
  Matrix* skinToBoneMatrices;  // numBones, 16-byte aligned inside the block
  uint32_t* vertexBoneIndices;
  MatrixWeights* vertexBoneWeights;
  int32_t maxNumWeights;  // 1 to 4, set by the preparation
  int32_t singleBone;     // the bone of every vertex when each has one weight; -1 otherwise
  int32_t numVertices;    // the vertex count the block was made for
  void* block;            // the matrices, the indices and the weights in one allocation
};

// Attach, engine open and close. The attach returns 0 when a registration failed.
// (rpskin_PluginAttach is declared with the others in facet/plugin/plugins.h.)
void* rpskin_Open(void* instance, int32_t offset, int32_t size);
void* rpskin_Close(void* instance, int32_t offset, int32_t size);

// Skins. Create copies what it is given (a null array leaves zeros) and does
// not prepare; null when a count or a bone index does not fit (reported).
Skin* rpskin_SkinCreate(int32_t numVertices, int32_t numBones, const MatrixWeights* weights,
                        const uint32_t* indices, const Matrix* skinToBoneMatrices);
// Returns null.
Skin* rpskin_SkinDestroy(Skin* skin);
int32_t rpskin_SkinGetNumBones(const Skin* skin);
const MatrixWeights* rpskin_SkinGetVertexBoneWeights(const Skin* skin);
const uint32_t* rpskin_SkinGetVertexBoneIndices(const Skin* skin);
const Matrix* rpskin_SkinGetSkinToBoneMatrices(const Skin* skin);

// The geometry owns its skin from here on and prepares it for blending. A skin
// made for another vertex count is refused (null, reported). A skin it had
// before is released but not destroyed: whoever replaces it destroys it.
Geometry* rpskin_GeometrySetSkin(Geometry* geometry, Skin* skin);
Skin* rpskin_GeometryGetSkin(const Geometry* geometry);
// Sorts each vertex's weights into descending order with their indices and
// sets the skin's maximum weights per vertex and single bone.
void skind3d8_SkinGeometryPrepare(Skin* skin, int32_t numVertices);

// The hierarchy whose matrices drive the atomic; not owned. A hierarchy of
// more than 256 nodes is refused (null, reported).
Atomic* rpskin_AtomicSetHierarchy(Atomic* atomic, AnimHierarchy* hierarchy);
AnimHierarchy* rpskin_AtomicGetHierarchy(const Atomic* atomic);
// Type 2 without material effects and type 3 without its owner become 1; the
// atomic gets the material-effects skin pipeline for 2, the plain one else.
Atomic* rpskin_AtomicSetType(Atomic* atomic, int32_t type);
// The skin pipeline's type, 0 when the atomic is on no skin pipeline.
int32_t rpskin_AtomicGetType(const Atomic* atomic);

// The 256-entry, 16-byte aligned skin-matrix buffer.
Matrix* rpskin_GetMatrixBuffer();
// Fills the buffer's first bone-count entries with the skin matrices for the
// atomic; null (reported) when the hierarchy cannot drive the skin.
Matrix* rpskin_SkinComputeMatrices(const Atomic* atomic, const Skin* skin, AnimHierarchy* hierarchy);

// The skin matrices through the cache, which recomputes them when the atomic,
// the skin, the hierarchy, the form or the engine's frame counter changed.
// SSE form: standard layout, fourth column zero. X86: three-row form.
const Matrix* skind3d8_GetSkinMatricesSSE(const Atomic* atomic, const Skin* skin, AnimHierarchy* hierarchy);
const SkinRows* skind3d8_GetSkinMatricesX86(const Atomic* atomic, const Skin* skin, AnimHierarchy* hierarchy);
// a x b in three-row form.
SkinRows* skind3d8_MatrixMultiplyTransposed(SkinRows* dst, const Matrix* a, const Matrix* b);

// Blending. Inputs are packed positions and normals; outputs are spaced by
// `stride` bytes; null normals for a geometry without normals. A vertex whose
// first weight is 1.0 or more takes its first bone alone.
//
// Plain floating point, over three-row matrices:
void skind3d8_TransformSingleMatrix(int32_t numVertices, const SkinRows* matrix, void* outPositions,
                                    const V3d* inPositions, void* outNormals, const V3d* inNormals, int32_t stride);
void skind3d8_BlendOneWeight(int32_t numVertices, const uint32_t* indices, const SkinRows* matrices,
                             void* outPositions, const V3d* inPositions, void* outNormals, const V3d* inNormals,
                             int32_t stride);
void skind3d8_BlendTwoWeights(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                              const SkinRows* matrices, void* outPositions, const V3d* inPositions,
                              void* outNormals, const V3d* inNormals, int32_t stride);
void skind3d8_BlendFourWeights(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                               const SkinRows* matrices, void* outPositions, const V3d* inPositions,
                               void* outNormals, const V3d* inNormals, int32_t stride);
// Four-wide, over 16-byte aligned standard matrices whose fourth column is zero:
void ssematbl_TransformSingleMatrix(int32_t numVertices, const Matrix* matrix, void* outPositions,
                                    const V3d* inPositions, void* outNormals, const V3d* inNormals, int32_t stride);
void ssematbl_BlendOneWeight(int32_t numVertices, const uint32_t* indices, const Matrix* matrices,
                             void* outPositions, const V3d* inPositions, void* outNormals, const V3d* inNormals,
                             int32_t stride);
void ssematbl_BlendTwoWeights(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                              const Matrix* matrices, void* outPositions, const V3d* inPositions, void* outNormals,
                              const V3d* inNormals, int32_t stride);
void ssematbl_BlendFourWeights(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                               const Matrix* matrices, void* outPositions, const V3d* inPositions,
                               void* outNormals, const V3d* inNormals, int32_t stride);
// Blends a skinned atomic's morph target 0 into `outPositions` (normals 12
// bytes after each position when the geometry has them): the cached matrices,
// then the routine the skin's preparation and the processor pick. False,
// nothing written, when the atomic has no skin or hierarchy or the matrices
// cannot be made.
bool skind3d8_BlendAtomic(const Atomic* atomic, void* outPositions, int32_t stride);

// The general blend for other callers (patches), over standard matrices:
// for each vertex the slots in order while their weight is above 0.
void x86matbl_BlendVertices(int32_t numVertices, const MatrixWeights* weights, const uint32_t* indices,
                            const Matrix* matrices, void* outPositions, const V3d* inPositions, void* outNormals,
                            const V3d* inNormals, int32_t stride);
void x86matbl_AccumulatePoint(V3d* out, const V3d* in, const Matrix* matrix, float weight, bool first);
void x86matbl_AccumulateNormal(V3d* out, const V3d* in, const Matrix* matrix, float weight, bool first);

// The skin pipelines' node, "nodeD3D8SkinAtomicAllInOne.csl": it instances
// the geometry like the atomic all-in-one node, blends the vertices every
// frame and draws them with the atomic frame's world matrix. Its private data:
struct SkinNodeCallBacks {
  AllInOneRenderCallBack render;
  AllInOneLightingCallBack lighting;
};
// The plain definition draws through the default render callback, the other
// through the material-effects one.
extern NodeDefinition nodeD3D8SkinAtomicAllInOne;
extern NodeDefinition nodeD3D8SkinMatFXAtomicAllInOne;
int32_t skind3d8_PipelineNodeInit(PipelineNode* node);
int32_t skind3d8_MatFXPipelineNodeInit(PipelineNode* node);
// FALSE when nothing could be drawn (an entry or a vertex buffer could not be
// had, the blend was refused); the next render tries again.
int32_t skind3d8_AtomicAllInOneNode(PipelineNode* node, const PipelineExecuteParams* params);
// Blends the atomic's vertices into its own vertex buffer or the device's
// dynamic one, where its entry's meshes then point. TRUE when the meshes hold
// vertices to draw (also when the atomic has no skin or hierarchy and so keeps
// its rest pose).
int32_t skind3d8_SkinAtomic(Atomic* atomic);
// Sets every mesh's stride and format and, unless the atomic is skinned and
// blends into the dynamic buffer, takes a slot of the vertex-buffer manager
// for the whole geometry. FALSE (reported) when no slot could be had.
int32_t skind3d8_CreateVertexBuffer(Atomic* atomic, InstanceDataHeader* header, int32_t skinned);
// Texture sets after position, normal and colour, and each mesh's colours
// (modulated by its material when the geometry asks) with its vertex-alpha flag.
void skind3d8_FillTexCoordsAndColors(const Geometry* geometry, InstanceDataHeader* header, void* vertices);
// Whether the atomic keeps a vertex buffer of its own: always without hardware
// transform and lighting, else only for a bump-mapped material.
int32_t skind3d8_UsesOwnVertexBuffer(const Atomic* atomic, const InstanceDataHeader* header);
int32_t skind3d8_MeshesNeedOwnVertexBuffer(const InstanceDataHeader* header);
// The entry's destroy notify: releases the index buffers and gives a manager
// slot back.
void skind3d8_DestroyInstanceData(ResEntry* entry);

// The skin pipelines: plain (type 1) for mask bit 0x1, material effects
// (type 2) for 0x2. False when one could not be made.
Pipeline* skind3d8_CreatePipeline();
Pipeline* skind3d8_CreateMatFXPipeline();
int32_t skind3d8_CreatePipelines(uint32_t typeMask);
void skind3d8_DestroyPipelines();
Atomic* skind3d8_AtomicSetPipeline(Atomic* atomic, int32_t type);

// The extensions and their streams, as registered by the attach.
void* rpskin_AtomicExtConstructor(void* object, int32_t offset, int32_t size);
void* rpskin_AtomicExtDestructor(void* object, int32_t offset, int32_t size);
void* rpskin_AtomicExtCopy(void* dst, const void* src, int32_t offset, int32_t size);
Stream* rpskin_AtomicStreamRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
void* rpskin_AtomicStreamAlways(void* object, int32_t offset, int32_t size);
void* rpskin_AtomicStreamRights(void* object, int32_t offset, int32_t size, uint32_t extraData);
void* rpskin_GeometryExtConstructor(void* object, int32_t offset, int32_t size);
void* rpskin_GeometryExtDestructor(void* object, int32_t offset, int32_t size);
Stream* rpskin_GeometryStreamRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* rpskin_GeometryStreamWrite(Stream* stream, int32_t length, const void* object, int32_t offset,
                                   int32_t size);
int32_t rpskin_GeometryStreamGetSize(const void* object, int32_t offset, int32_t size);

// Test seam: skins made and not yet destroyed.
int32_t rpskin_TestLiveSkins();
