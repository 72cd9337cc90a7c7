// What the material-effects files share: the plugin's globals (extension offsets, open count,
// record free list, the effect pipelines), the way to each object's extension, and the calls
// between the data side and the Direct3D 8 side.
#pragma once

#include <cstdint>

#include "facet/plugin/rpmatfx.h"

struct FreeList;

namespace matfx {

struct Module {
  int32_t materialOffset = -1;
  int32_t atomicOffset = -1;
  int32_t sectorOffset = -1;
  int32_t openCount = 0;
  FreeList* records = nullptr;  // MatFXMaterialData entries
  Pipeline* atomicPipeline = nullptr;  // made by effectPipesD3D8_CreatePipelines; may stay null
  Pipeline* sectorPipeline = nullptr;
};
extern Module module;

// The material's record slot (null when the material never had effects), and the objects'
// enabled flags.
MatFXMaterialData*& recordOf(const Material* material);
uint32_t& enabledOf(const Atomic* atomic);
uint32_t& enabledOf(const WorldSector* sector);

// Whether the plugin is attached and the engine open in this session (offsets of an earlier
// session may stand while it is not); the second records a report when it is not.
bool active();
bool activeOrRefuse();

// The slot of the material's record tagged `type` (slot 0 first), or null.
MatFXEffect* findEffect(const Material* material, uint32_t type);

// The slot tagged `type`, or null with a report (the material does not carry that effect).
MatFXEffect* effectOrRefuse(const Material* material, uint32_t type);
// 1 / the width of the texture's raster; 0 without a raster or a width.
float rasterInverseWidth(const Texture* texture);

// The environment map's shininess: coefficient x 255 rounded, held to 0 ... 255 (NaN gives 0).
uint32_t envMapShininess(float coefficient);
// The bumped texture's name: characters from the two names in turn, each name skipped once
// spent, at most 31 characters and a NUL into `out` (TEXTURE_NAME_SIZE bytes).
void interleaveNames(char* out, const char* first, const char* second);

// Destroys the textures of each slot by its tag and zeroes the record.
void clearRecord(MatFXMaterialData* record);
// The material clone's copy: the source's type and slots onto the destination.
void copyEffects(Material* destination, const Material* source);

// The stream callbacks: the material's sub-chunk, and the enabled flag of atomics and sectors.
Stream* readMaterial(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* writeMaterial(Stream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
int32_t sizeMaterial(const void* object, int32_t offset, int32_t size);
Stream* readAtomic(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* readSector(Stream* stream, int32_t length, void* object, int32_t offset, int32_t size);
Stream* writeFlag(Stream* stream, int32_t length, const void* object, int32_t offset, int32_t size);
int32_t sizeFlag(const void* object, int32_t offset, int32_t size);

// Engine blend functions the plugin names.
enum : uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
  BLEND_SRCALPHASAT = 11,
};

}  // namespace matfx

// The Direct3D 8 side: the pipelines made at the first engine open (one that cannot be made
// stays null, and open goes on) and destroyed at the last close, and the switches onto them.
int32_t effectPipesD3D8_CreatePipelines();
int32_t effectPipesD3D8_DestroyPipelines();
Atomic* effectPipesD3D8_AtomicSetPipeline(Atomic* atomic);
WorldSector* effectPipesD3D8_WorldSectorSetPipeline(WorldSector* sector);
