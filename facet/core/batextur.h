// Textures and texture dictionaries: a texture names a raster and carries its sampling settings;
// a dictionary is a named set of textures found by name. The read path turns a name (and an
// optional mask name) into a texture through the image files, with mip levels from files
// "<name>m1" ... or generated. Also the conversion between images and rasters (baimras_) and the
// texture and dictionary chunks (babintex_).
#pragma once

#include <cstddef>
#include <cstdint>

#include "facet/core/baplugin.h"
#include "facet/core/batypes.h"

struct Raster;
struct Image;
struct Stream;
struct TexDictionary;

// A raster with its sampling settings; plugin data follows the record.
struct Texture {
  Raster* raster;  // owned: destroyed with the texture
  TexDictionary* dictionary;
  LLLink dictionaryLink;
  char name[32];  // at most 31 characters
  char mask[32];
  uint32_t filterAddressing;  // bits 0-7 filter mode, 8-11 address U, 12-15 address V
  int32_t refCount;
};

// A set of textures, most recently added first; plugin data follows the record.
struct TexDictionary {
  uint8_t type;  // always 6
  uint8_t subType;
  uint8_t flags;
  uint8_t privateFlags;
  void* parent;
  LLLink textures;  // Texture::dictionaryLink
  LLLink inModule;  // place in the module's list of dictionaries
};

constexpr uint8_t TEXDICTIONARY_TYPE = 6;
constexpr int32_t TEXTURE_NAME_SIZE = 32;

// Filter modes (bits 0-7 of the filter and addressing word, and the engine's texture-filter
// render state); 3 to 6 sample mip levels.
enum TextureFilterMode : uint32_t {
  FILTER_NONE = 0,
  FILTER_NEAREST = 1,
  FILTER_LINEAR = 2,
  FILTER_MIPNEAREST = 3,
  FILTER_MIPLINEAR = 4,
  FILTER_LINEARMIPNEAREST = 5,
  FILTER_LINEARMIPLINEAR = 6,
};

// Addressing modes (bits 8-11 for U, 12-15 for V).
enum TextureAddressMode : uint32_t {
  ADDRESS_NA = 0,
  ADDRESS_WRAP = 1,
  ADDRESS_MIRROR = 2,
  ADDRESS_CLAMP = 3,
  ADDRESS_BORDER = 4,
};

// Core error codes of the texture module.
constexpr int32_t BAERR_TEXTURENOTREAD = 22;                                   // the read callback gave none
constexpr int32_t BAERR_NAMETOOLONG = static_cast<int32_t>(0x8000001e);        // a name was cut

using TextureReadCallBack = Texture* (*)(const char* name, const char* maskName);
using TextureMipLevelGenerator = Raster* (*)(Raster* raster, Image* image);
// (name buffer, mask buffer, level, raster flags) -> 1: appends the level's suffix to both names.
using TextureMipLevelNamer = int32_t (*)(char* name, char* mask, uint8_t level, uint32_t rasterFlags);
using TextureCallBack = Texture* (*)(Texture* texture, void* data);
using TexDictionaryCallBack = TexDictionary* (*)(TexDictionary* dictionary, void* data);

// ---------------------------------------------------------------------------------------------
// Textures

// Filter mode 1, addressing wrap in U and V, one reference, in no dictionary.
Texture* batextur_Create(Raster* raster);
// Drops one reference (holders add theirs to refCount); the last one destroys the raster and
// leaves the dictionary. Returns 1.
int32_t batextur_Destroy(Texture* texture);
// At most 31 characters are kept; a longer name records {1, 0x8000001e}.
Texture* batextur_SetName(Texture* texture, const char* name);
Texture* batextur_SetMaskName(Texture* texture, const char* name);

// A texture of the current dictionary (or of any dictionary when none is current) whose name
// equals `name` ignoring case gets one more reference; otherwise the read callback makes one,
// which joins the current dictionary. Null records {1, 22}.
Texture* batextur_Read(const char* name, const char* maskName);
// The default read callback: image files through the image formats and the search path.
Texture* batextur_DefaultRead(const char* name, const char* maskName);
int32_t batextur_SetReadCallback(TextureReadCallBack callback);
TextureReadCallBack batextur_GetReadCallback();
// Read textures with mip levels; with automatic mip levels too, only level 0 is read and the
// driver builds the others.
int32_t batextur_SetMipmapping(int32_t enable);
int32_t batextur_GetMipmapping();
int32_t batextur_SetAutoMipmapping(int32_t enable);
int32_t batextur_GetAutoMipmapping();
int32_t batextur_SetMipLevelGenerator(TextureMipLevelGenerator generator);
TextureMipLevelGenerator batextur_GetMipLevelGenerator();
TextureMipLevelNamer batextur_GetMipLevelNamer();
// The name and mask buffers the read path hands the namer.
constexpr size_t TEXTURE_READ_NAME_SIZE = 256;
// Appends "m" and the level's hexadecimal digit for levels 1 to 15 (to the mask only when it has
// one) to buffers of TEXTURE_READ_NAME_SIZE bytes.
int32_t batextur_MakeMipLevelName(char* name, char* mask, uint8_t level, uint32_t rasterFlags);
// Rebuilds the mip levels below level 0 of a raster, from `image` or, when null, from level 0;
// nonzero on success. The driver calls it when a write to level 0 of a raster with automatic
// mip levels ends.
int32_t batextur_GenerateMipLevels(Raster* raster, Image* image);
Raster* batextur_DefaultGenerateMipLevels(Raster* raster, Image* image);
// Reads an image for a raster of `rasterFlags`: a zero width or height asks the driver for the
// size, depth and format; an image of another size is resampled (and quantised back to its depth).
Image* batextur_ReadImageForRaster(const char* name, const char* maskName, uint32_t rasterFlags, int32_t* width,
                                   int32_t* height, int32_t* depth, uint32_t* format);
// One palette of 1 << depth entries for `count` images: the first image's when all share it,
// else quantised, each image replaced by one matched to it (old ones destroyed but `keep`).
int32_t batextur_BuildCommonPalette(uint8_t* palette, Image* keep, Image** images, int32_t count, int32_t depth);

int32_t batextur_RegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t batextur_GetPluginOffset(uint32_t pluginID);
int32_t batextur_ValidatePlugins(const Texture* texture);
// The registries, for the stream functions of the module.
PluginRegistry* batextur_GetRegistry();

// ---------------------------------------------------------------------------------------------
// Dictionaries

TexDictionary* batextur_DictionaryCreate();
// Destroys (drops one reference of) each of its textures; a texture that lives on leaves it.
int32_t batextur_DictionaryDestroy(TexDictionary* dictionary);
// Moves the texture from its old dictionary, if any, to the front of this one.
Texture* batextur_DictionaryAddTexture(TexDictionary* dictionary, Texture* texture);
Texture* batextur_DictionaryRemoveTexture(Texture* texture);
// The most recently added texture whose name equals `name` ignoring ASCII case; no reference added.
Texture* batextur_DictionaryFindNamedTexture(TexDictionary* dictionary, const char* name);
// Stop at the first callback that returns null; the callback may destroy what it is given.
TexDictionary* batextur_DictionaryForAllTextures(TexDictionary* dictionary, TextureCallBack callback, void* data);
int32_t batextur_ForAllDictionaries(TexDictionaryCallBack callback, void* data);
TexDictionary* batextur_SetCurrentDictionary(TexDictionary* dictionary);
TexDictionary* batextur_GetCurrentDictionary();
int32_t batextur_DictionaryRegisterPlugin(int32_t size, uint32_t pluginID, PluginObjectConstructor constructCB,
                                          PluginObjectDestructor destructCB, PluginObjectCopy copyCB);
int32_t batextur_DictionaryGetPluginOffset(uint32_t pluginID);
int32_t batextur_DictionaryValidatePlugins(const TexDictionary* dictionary);
PluginRegistry* batextur_DictionaryGetRegistry();

// ---------------------------------------------------------------------------------------------
// Images and rasters (standard functions 6, 7 and 9)

Image* baimras_ImageSetFromRaster(Image* image, Raster* raster);
Raster* baimras_RasterSetFromImage(Raster* raster, Image* image);
// The raster the driver would make for the image: size, depth and (format byte << 8) | type.
Image* baimras_FindRasterFormat(Image* image, uint32_t rasterFlags, int32_t* width, int32_t* height, int32_t* depth,
                                uint32_t* format);
// The colour of one pixel, through a 1 x 1 sub-raster.
uint8_t* baimras_RasterGetPixelRGBA(uint8_t* colour, Raster* raster, int32_t x, int32_t y);
// An image file read into a raster whose format the driver chooses.
Raster* baimras_RasterRead(const char* name);
Raster* baimras_RasterReadMasked(const char* name, const char* maskName);

// ---------------------------------------------------------------------------------------------
// Texture streams: strings, texture references (chunk 6) and dictionaries of native textures
// (chunk 0x16, each texture a chunk 0x15 that the driver reads and writes).

constexpr uint32_t CHUNK_TEXTURE = 6;
constexpr uint32_t CHUNK_UNICODESTRING = 19;
constexpr uint32_t CHUNK_TEXTURENATIVE = 0x15;
constexpr uint32_t CHUNK_TEXDICTIONARY = 0x16;
// The names a texture reference holds, NUL included.
constexpr uint32_t TEXTURE_STREAM_NAME_SIZE = 128;

// The string's NUL and padding to a multiple of 4 included; 4 for null or empty.
uint32_t babintex_StringStreamGetSize(const char* string);
const char* babintex_StringStreamWrite(const char* string, Stream* stream);
// Reads the next string chunk (type 2, or 19 whose characters keep their low bytes; others are
// skipped) into `buffer` of `size` bytes, a longer string cut there; or, with a null buffer, into
// one allocated to fit, which the caller frees with bamemory_Free.
char* babintex_StringStreamRead(char* buffer, uint32_t size, Stream* stream);

// The contents of a texture reference chunk, without its header.
uint32_t babintex_TextureStreamGetSize(const Texture* texture);
const Texture* babintex_TextureStreamWrite(const Texture* texture, Stream* stream);
// After the chunk header: the texture is read by name (batextur_Read).
Texture* babintex_TextureStreamRead(Stream* stream);
struct TextureStreamSettings {
  uint32_t filter;
  uint32_t addressingU;
  uint32_t addressingV;
};
TextureStreamSettings* babintex_ReadTextureSettings(Stream* stream, TextureStreamSettings* settings,
                                                   uint32_t* chunkSize);

// The contents of a dictionary chunk; 0 when the driver cannot size a native texture.
uint32_t babintex_DictionaryStreamGetSize(const TexDictionary* dictionary);
const TexDictionary* babintex_DictionaryStreamWrite(const TexDictionary* dictionary, Stream* stream);
// After the chunk header; a dictionary that fails to read leaves nothing behind.
TexDictionary* babintex_DictionaryStreamRead(Stream* stream);

int32_t babintex_TextureRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                             PluginDataChunkWriteCallBack writeCB,
                                             PluginDataChunkGetSizeCallBack getSizeCB);
int32_t babintex_TextureSetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);
int32_t babintex_DictionaryRegisterPluginStream(uint32_t pluginID, PluginDataChunkReadCallBack readCB,
                                                PluginDataChunkWriteCallBack writeCB,
                                                PluginDataChunkGetSizeCallBack getSizeCB);
int32_t babintex_DictionarySetStreamAlwaysCallBack(uint32_t pluginID, PluginDataChunkAlwaysCallBack alwaysCB);

// Module 0x408 of the engine: the two free lists, the dictionaries and the read settings.
void* batextur_ModuleOpen(void* instance, int32_t offset, int32_t size);
void* batextur_ModuleClose(void* instance, int32_t offset, int32_t size);
extern const int32_t batextur_GlobalsSize;
