// Material effects over rasters in memory: the world attached as the model writer does it (with
// the material-effects plugin in the game's place), a current texture dictionary that stream
// reads find textures in, and helpers for textures, materials and their sub-chunks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/plugin/rpmatfx/rpmatfx_internal.h"
#include "facet/world/bamateri.h"
#include "facet/world/clump_fixture.h"

class MatFXTest : public ClumpTest {
 protected:
  void beforeOpen() override;
  void SetUp() override;
  void TearDown() override;
  TexDictionary* dictionary_ = nullptr;
};

// A texture of that name and size in the current dictionary, its pixels from `shade` (red,
// green, blue, alpha of x, y); one reference, the caller's.
Texture* PictureTexture(const char* name, int32_t width, int32_t height,
                        const std::function<RGBA(int32_t x, int32_t y)>& shade);
// A grey picture whose intensity rises with x: x * 255 / (width - 1).
Texture* RampPicture(const char* name, int32_t width, int32_t height);
// The raster's pixels, red, green, blue, alpha.
std::vector<RGBA> PixelsOf(const Texture* texture);

// A material holding `texture` (may be null); one reference.
Material* TexturedMaterial(Texture* texture);
// The material's record; null when it has none.
const MatFXMaterialData* RecordOf(const Material* material);

// The material chunk, header first; and the material read back from such bytes (null refused).
std::vector<uint8_t> MaterialBytes(const Material* material);
Material* ReadMaterial(std::vector<uint8_t> bytes);
// A material chunk whose extension holds exactly `extension` (the struct of a plain material).
std::vector<uint8_t> MaterialWithExtension(const std::vector<uint8_t>& extension);

// The bodies of every chunk of that type in the chunk tree of `bytes`, in file order (chunks
// inside an extension are plugin data and are not opened).
std::vector<std::vector<uint8_t>> ChunksOfType(const std::vector<uint8_t>& bytes, uint32_t type);

// Bytes of one texture entry as the stream writes it: flag then texture chunk.
uint32_t TextureEntrySize(const Texture* texture);
