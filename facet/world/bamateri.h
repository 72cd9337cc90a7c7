// Materials: how a group of triangles looks (texture, colour, lighting
// coefficients), reference-counted and shared; and material lists, the arrays
// of material references that geometries and worlds carry. With their chunks
// (material 0x07, material list 0x08).
#pragma once

#include <cstdint>

#include "facet/core/baimage.h"
#include "facet/core/baplugin.h"
#include "facet/core/batypes.h"
#include "facet/driver/d3d8/d3d8device.h"

struct Pipeline;
struct Stream;
struct Texture;

struct Material {
  Texture* texture;  // one reference held, or null
  RGBA color;
  Pipeline* pipeline;  // null: the default material pipeline; kept, never interpreted here
  SurfaceProperties surfaceProps;
  int16_t refCount;
};

struct MaterialList {
  Material** materials;  // null until something is appended
  int32_t numMaterials;
  int32_t space;
};

// Material chunk types and the struct body's size.
constexpr uint32_t CHUNK_MATERIAL = 0x07;
constexpr uint32_t CHUNK_MATLIST = 0x08;
constexpr uint32_t MATERIAL_STRUCT_SIZE = 28;

// The world library's engine modules.
constexpr uint32_t PLUGIN_ID_MATERIALMODULE = 0x501;
constexpr uint32_t PLUGIN_ID_MESHMODULE = 0x502;
constexpr uint32_t PLUGIN_ID_GEOMETRYMODULE = 0x503;

// Engine module 0x501: the material free list lives between open and close.
void* bamateri_Open(void* instance, int32_t offset, int32_t size);
void* bamateri_Close(void* instance, int32_t offset, int32_t size);
// Opens not yet closed.
int32_t bamateri_GetOpenCount();

Material* bamateri_Create();
// Drops one reference; the last frees the material and releases its texture.
int32_t bamateri_Destroy(Material* material);
Material* bamateri_Clone(const Material* material);
// Takes the new texture's reference before releasing the old, so setting the same texture is safe.
Material* bamateri_SetTexture(Material* material, Texture* texture);
// What materials read without their own coefficients take; null resets to 1, 1, 1.
void bamateri_SetDefaultSurfaceProperties(const SurfaceProperties* props);
const SurfaceProperties* bamateri_GetDefaultSurfaceProperties();

int32_t bamateri_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t bamateri_RegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                      PluginDataChunkWriteCallBack writeCB, PluginDataChunkGetSizeCallBack getSizeCB);
int32_t bamateri_SetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);
int32_t bamateri_GetPluginOffset(uint32_t pluginID);

// Body size of the material chunk (without its own header).
uint32_t bamateri_StreamGetSize(const Material* material);
const Material* bamateri_StreamWrite(const Material* material, Stream* stream);
// After the caller has found the material chunk's header.
Material* bamateri_StreamRead(Stream* stream);
// Reads only a material's struct chunk into `out` (28 bytes, zero-filled past a
// shorter body) and reports the bytes consumed (body + 12).
uint8_t* bamateri_StreamReadStruct(Stream* stream, uint8_t* out, uint32_t* consumed);

MaterialList* bamatlst_Initialize(MaterialList* list);
// Releases every entry's reference and frees the array.
MaterialList* bamatlst_Deinitialize(MaterialList* list);
// Index of the new entry (one more reference on the material), or -1 when memory runs out.
int32_t bamatlst_AppendMaterial(MaterialList* list, Material* material);
// The highest index holding the material, or -1.
int32_t bamatlst_FindMaterial(const MaterialList* list, const Material* material);
inline Material* bamatlst_GetMaterial(const MaterialList* list, int32_t index) { return list->materials[index]; }
inline int32_t bamatlst_GetNumMaterials(const MaterialList* list) { return list->numMaterials; }
MaterialList* bamatlst_Copy(MaterialList* dst, const MaterialList* src);
// Grows the array to at least n entries; never shrinks.
MaterialList* bamatlst_SetSize(MaterialList* list, int32_t n);
Material** bamatlst_AllocArray(int32_t n);

uint32_t bamatlst_StreamGetSize(const MaterialList* list);
const MaterialList* bamatlst_StreamWrite(const MaterialList* list, Stream* stream);
// After the caller has found the list chunk's header; on failure the list is left empty.
MaterialList* bamatlst_StreamRead(Stream* stream, MaterialList* list);
