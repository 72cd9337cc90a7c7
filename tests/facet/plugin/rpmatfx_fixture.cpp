/*
 * Provides the material-effects test fixture and the helpers its tests share. The fixture attaches
 * the model writer with effects before the world opens. Each test then gets a fresh texture
 * dictionary that is made current, and teardown unsets it before destroying it. The texture
 * helpers fill a 32-bit image through a per-pixel function and register the texture in whatever
 * dictionary is current. The remaining helpers serialise materials to chunk bytes and back, splice
 * a chosen extension body into a material chunk, and scan a chunk tree for bodies of one type.
 */
#include "facet/plugin/rpmatfx_fixture.h"

#include <cstring>

#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "tools/modelwriter/modelwriter.h"

void MatFXTest::beforeOpen() {
  MemoryRasterTest::beforeOpen();
  // A failed attach ends the fixture here, so no test runs against a world without effects.
  ASSERT_TRUE(ModelwriterAttachWithEffects());
  RegisterCountingPlugins();
}

void MatFXTest::SetUp() {
  ClumpTest::SetUp();
  dictionary_ = batextur_DictionaryCreate();
  ASSERT_NE(dictionary_, nullptr);
  batextur_SetCurrentDictionary(dictionary_);
  takeError();
}

void MatFXTest::TearDown() {
  // The current dictionary is cleared first, so it never refers to one that has been destroyed.
  batextur_SetCurrentDictionary(nullptr);
  if (dictionary_ != nullptr) batextur_DictionaryDestroy(dictionary_);
  ClumpTest::TearDown();
}

Texture* PictureTexture(const char* name, int32_t width, int32_t height,
                        const std::function<RGBA(int32_t x, int32_t y)>& shade) {
  auto image = owned(baimage_Create(width, height, 32));
  // Returns null, with nothing registered, when either the image or its pixel storage cannot be
  // made.
  if (image == nullptr || baimage_AllocatePixels(image.get()) == nullptr) return nullptr;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const RGBA c = shade(x, y);
      // Rows are `stride` bytes apart and pixels are 4 bytes apart; x=3, y=2 with a stride of 64
      // starts at byte 140.
      std::memcpy(image->pixels + y * image->stride + 4 * x, &c, 4);
    }
  }
  Texture* texture = ModelwriterTexture(name, image.get());
  image.reset();
  // A texture is added only when a dictionary is current; otherwise the caller holds the only
  // reference.
  if (texture != nullptr && batextur_GetCurrentDictionary() != nullptr) {
    batextur_DictionaryAddTexture(batextur_GetCurrentDictionary(), texture);
  }
  return texture;
}

Texture* RampPicture(const char* name, int32_t width, int32_t height) {
  return PictureTexture(name, width, height, [width](int32_t x, int32_t) {
    // Integer division: with width 5, x=0,2,4 give 0,127,255.
    const auto v = static_cast<uint8_t>(x * 255 / (width - 1));
    return RGBA{v, v, v, 255};
  });
}

std::vector<RGBA> PixelsOf(const Texture* texture) {
  Raster* raster = texture->raster;
  std::vector<RGBA> out;
  Image* image = baimage_Create(raster->width, raster->height, 32);
  // Any failed step records a non-fatal test failure and returns an empty vector instead of
  // pixels.
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr || baimras_ImageSetFromRaster(image, raster) == nullptr) {
    ADD_FAILURE() << "the raster cannot be read";
    if (image != nullptr) baimage_Destroy(image);
    return out;
  }
  // On success the result holds width*height entries, row by row from the top.
  for (int32_t y = 0; y < image->height; ++y) {
    for (int32_t x = 0; x < image->width; ++x) {
      RGBA c;
      std::memcpy(&c, image->pixels + y * image->stride + 4 * x, 4);
      out.push_back(c);
    }
  }
  baimage_Destroy(image);
  return out;
}

Material* TexturedMaterial(Texture* texture) {
  Material* material = bamateri_Create();
  if (material != nullptr && texture != nullptr) bamateri_SetTexture(material, texture);
  return material;
}

const MatFXMaterialData* RecordOf(const Material* material) { return matfx::recordOf(material); }

std::vector<uint8_t> MaterialBytes(const Material* material) {
  return ModelwriterStreamBytes([material](Stream* out) { return bamateri_StreamWrite(material, out) != nullptr; });
}

Material* ReadMaterial(std::vector<uint8_t> bytes) {
  // `bytes` is taken by value so the memory record points at storage that lives until the read
  // ends.
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  // The stream is first positioned past a material chunk header; if none is found, the result is
  // null.
  Material* material = babinary_FindChunk(in.get(), CHUNK_MATERIAL, nullptr, nullptr) ? bamateri_StreamRead(in.get()) : nullptr;
  in.reset();
  return material;
}

std::vector<uint8_t> MaterialWithExtension(const std::vector<uint8_t>& extension) {
  auto plain = owned(bamateri_Create());
  const std::vector<uint8_t> written = MaterialBytes(plain.get());
  plain.reset();
  // The plain material: its header, then the struct chunk, then an empty extension.
  const std::vector<uint8_t> structChunk(written.begin() + CHUNK_HEADER_SIZE,
                                         written.begin() + 2 * CHUNK_HEADER_SIZE + MATERIAL_STRUCT_SIZE);
  std::vector<uint8_t> out;
  // Material length = struct chunk (header and struct) + extension header + extension body, e.g.
  // an 8-byte extension adds CHUNK_HEADER_SIZE + 8 to the struct chunk's size.
  putChunkHeader(out, CHUNK_MATERIAL,
                 static_cast<uint32_t>(structChunk.size() + CHUNK_HEADER_SIZE + extension.size()));
  out.insert(out.end(), structChunk.begin(), structChunk.end());
  putChunkHeader(out, CHUNK_EXTENSION, static_cast<uint32_t>(extension.size()));
  out.insert(out.end(), extension.begin(), extension.end());
  return out;
}

namespace {

// Chunk types whose bodies are walked as further chunks; every other type is a leaf.
bool isContainer(uint32_t type) {
  switch (type) {
    case 0x10: case 0x0E: case 0x1A: case 0x0F: case 0x14: case 0x12: case 0x05:
    case 0x08: case 0x07: case 0x06: case 0x03: case 0x0B: case 0x0A: case 0x09:
      return true;
    default:
      return false;
  }
}

// The type and length words are copied out with memcpy, so `bytes` needs no alignment. A matching
// container is recorded and then also walked.
void walk(const uint8_t* bytes, size_t size, bool insideExtension, uint32_t type,
          std::vector<std::vector<uint8_t>>& found) {
  size_t at = 0;
  // Fewer bytes than a header at the end are ignored.
  while (size - at >= CHUNK_HEADER_SIZE) {
    uint32_t t = 0, length = 0;
    std::memcpy(&t, bytes + at, 4);
    std::memcpy(&length, bytes + at + 4, 4);
    // A length running past the bytes that follow ends this level, so a hostile length never reads
    // beyond `size`.
    if (length > size - at - CHUNK_HEADER_SIZE) return;
    const uint8_t* body = bytes + at + CHUNK_HEADER_SIZE;
    if (t == type) found.emplace_back(body, body + length);
    // Only the body of an extension sets `insideExtension`: chunks at that level are still
    // matched, but none of them is opened.
    if (!insideExtension && isContainer(t)) walk(body, length, t == CHUNK_EXTENSION, type, found);
    at += CHUNK_HEADER_SIZE + length;
  }
}

}  // namespace

std::vector<std::vector<uint8_t>> ChunksOfType(const std::vector<uint8_t>& bytes, uint32_t type) {
  std::vector<std::vector<uint8_t>> found;
  walk(bytes.data(), bytes.size(), false, type, found);
  return found;
}

uint32_t TextureEntrySize(const Texture* texture) {
  // 4 bytes of flag, then a chunk header and the texture body; a null texture costs only the flag.
  return texture != nullptr ? 4 + CHUNK_HEADER_SIZE + babintex_TextureStreamGetSize(texture) : 4;
}
