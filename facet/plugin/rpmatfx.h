// Material effects (plugin 0x120): a material carries up to two extra rendering effects, a bump
// map lit from a frame, an environment map reflected from a frame, both together, or a second
// texture blended over the first. The settings hang off the material in one record and stream
// with it; an atomic or a world sector draws them only once it is switched to the effect
// pipelines (rpmatfx_AtomicEnableEffects), a switch that streams with the object too.
//
// The game's terrain sets dual textures on atomics it enables, the sky sets up a bump map, the
// water environment maps whose bump coefficient it changes; shapes read and copy what models
// carry. The drawing is the Direct3D 8 side's (effectPipesD3D8_*).
#pragma once

#include <cstdint>

struct Atomic;
struct Frame;
struct Material;
struct Pipeline;
struct Stream;
struct Texture;
struct WorldSector;

constexpr uint32_t PLUGIN_ID_MATFX = 0x120;

// Effect types: the material's, and each slot's tag (a slot is never type 3).
enum MatFXType : uint32_t {
  MATFX_NULL = 0,
  MATFX_BUMPMAP = 1,
  MATFX_ENVMAP = 2,
  MATFX_BUMPENVMAP = 3,  // slot 0 the bump map, slot 1 the environment map
  MATFX_DUAL = 4,
};

// The settings of each kind of slot.
struct MatFXBumpMapData {
  Frame* frame;             // the light's frame; not owned
  Texture* bumpedTexture;   // owned reference: the built texture whose alpha holds the heights
  Texture* bumpTexture;     // owned reference: the height texture as given
  float coefficient;        // kept negated: the API's c is stored as -c
  float invBumpWidth;       // 1 / width of the bumped texture's raster
};

struct MatFXEnvMapData {
  Frame* frame;  // not owned
  Texture* texture;  // owned reference
  float coefficient;  // reflection strength
  uint32_t useFrameBufferAlpha;
};

struct MatFXDualData {
  Texture* texture;  // owned reference
  uint32_t srcBlendMode;  // engine blend functions (1 zero ... 11 source alpha saturated)
  uint32_t dstBlendMode;
};

// One effect slot: its settings, tagged by the last field.
struct MatFXEffect {
  union {
    MatFXBumpMapData bumpMap;
    MatFXEnvMapData envMap;
    MatFXDualData dual;
  };
  uint32_t type;  // MATFX_NULL, MATFX_BUMPMAP, MATFX_ENVMAP or MATFX_DUAL
};

constexpr int32_t MATFX_NUMEFFECTS = 2;

// The material's record: all zero when fresh, taken at the first set-effects, copy or read and
// kept until the material is destroyed.
struct MatFXMaterialData {
  MatFXEffect effects[MATFX_NUMEFFECTS];
  uint32_t type;  // the material's MatFXType; any other value sets up no slot
};

// ---------------------------------------------------------------------------------------------
// Attach (declared with the other plugins' in plugins.h) registers the engine module and the
// extensions of materials, atomics and world sectors with their streams.

// Puts the atomic (sector) on the effect pipeline; the object at once when it is already there,
// null when the pipeline cannot be set.
Atomic* rpmatfx_AtomicEnableEffects(Atomic* atomic);
WorldSector* rpmatfx_WorldSectorEnableEffects(WorldSector* sector);

// Gives the material the effect type: a new type clears what the old one held (its textures
// destroyed), the same type keeps every setting, type 0 clears. Null when no record can be had.
Material* rpmatfx_MaterialSetEffects(Material* material, uint32_t type);
// The material's type; 0 without a record.
uint32_t rpmatfx_MaterialGetEffects(const Material* material);

// The set-up calls, on a material that carries that effect (else null, reported). A null bump
// texture leaves no bumped texture: the material's own texture (which it must have) serves.
Material* rpmatfx_MaterialSetupBumpMap(Material* material, Texture* texture, Frame* frame, float coefficient);
Material* rpmatfx_MaterialSetupEnvMap(Material* material, Texture* texture, Frame* frame,
                                      int32_t useFrameBufferAlpha, float coefficient);
Material* rpmatfx_MaterialSetupDualTexture(Material* material, Texture* texture, uint32_t srcBlendMode,
                                           uint32_t dstBlendMode);

// Accessors of the slot of that effect. Setters take a reference on the new texture and destroy
// the old; they return null (reported) on a material that does not carry the effect, getters
// then give null or 0.
Material* rpmatfx_MaterialSetBumpMapTexture(Material* material, Texture* texture);
Material* rpmatfx_MaterialSetBumpMapFrame(Material* material, Frame* frame);
Material* rpmatfx_MaterialSetBumpMapCoefficient(Material* material, float coefficient);
Texture* rpmatfx_MaterialGetBumpMapBumpedTexture(const Material* material);
Texture* rpmatfx_MaterialGetBumpMapTexture(const Material* material);
Frame* rpmatfx_MaterialGetBumpMapFrame(const Material* material);
float rpmatfx_MaterialGetBumpMapCoefficient(const Material* material);

Material* rpmatfx_MaterialSetEnvMapTexture(Material* material, Texture* texture);
Material* rpmatfx_MaterialSetEnvMapFrame(Material* material, Frame* frame);
Material* rpmatfx_MaterialSetEnvMapFrameBufferAlpha(Material* material, int32_t useFrameBufferAlpha);
Material* rpmatfx_MaterialSetEnvMapCoefficient(Material* material, float coefficient);
Texture* rpmatfx_MaterialGetEnvMapTexture(const Material* material);
Frame* rpmatfx_MaterialGetEnvMapFrame(const Material* material);
int32_t rpmatfx_MaterialGetEnvMapFrameBufferAlpha(const Material* material);
float rpmatfx_MaterialGetEnvMapCoefficient(const Material* material);

Material* rpmatfx_MaterialSetDualTexture(Material* material, Texture* texture);
Material* rpmatfx_MaterialSetDualBlendModes(Material* material, uint32_t srcBlendMode, uint32_t dstBlendMode);
Texture* rpmatfx_MaterialGetDualTexture(const Material* material);
// Both modes into the out-parameters; null (they untouched) without the effect.
const Material* rpmatfx_MaterialGetDualBlendModes(const Material* material, uint32_t* srcBlendMode,
                                                  uint32_t* dstBlendMode);

// The bumped texture of a base texture (may be null) and a height texture: the base's colours
// (white without one) with the heights' intensity, resampled to the base's size, in alpha. Its
// name interleaves the two names. One reference; null (reported) when any step fails.
Texture* rpmatfx_BumpMapTextureBuild(Texture* baseTexture, Texture* bumpTexture);

// A texture as a u32 presence flag and, when present, its whole texture chunk. Write and read
// return the bytes written or consumed (0 on failure); read leaves null in `texture` when the
// flag is clear or no texture chunk follows.
uint32_t rpmatfx_TextureStreamWrite(Stream* stream, const Texture* texture);
uint32_t rpmatfx_TextureStreamRead(Stream* stream, Texture** texture);
uint32_t rpmatfx_TextureStreamGetSize(const Texture* texture);

// Engine module open and close: the record free list and the effect pipelines.
void* rpmatfx_Open(void* instance, int32_t offset, int32_t size);
void* rpmatfx_Close(void* instance, int32_t offset, int32_t size);

// The effect pipelines: the atomic one for kind 1, the sector one for kind 2, else null.
Pipeline* effectPipesD3D8_GetPipeline(int32_t kind);
