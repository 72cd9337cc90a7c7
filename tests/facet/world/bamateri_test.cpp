// Materials and material lists: references, textures, defaults and their chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "facet/core/batextur.h"
#include "facet/world/world_fixture.h"

namespace {

using MaterialTest = WorldTest;

// Takes pairs of hex digits and skips spaces, so "0A14" gives 0x0A and 0x14; the loop needs two
// characters, so a lone trailing digit is dropped.
std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// Colour and surface values that differ from the defaults, so a read-back can be told apart from a
// fresh material; the caller owns the result.
Material* coloured() {
  Material* material = bamateri_Create();
  material->color = {10, 20, 30, 40};
  material->surfaceProps = {0.25f, 0.5f, 0.75f};
  return material;
}

std::vector<uint8_t> listChunk(const MaterialList* list) {
  // Returns the whole list chunk, including its 12-byte header.
  return written([&](Stream* s) { return bamatlst_StreamWrite(list, s) != nullptr; });
}

// Reads a list chunk (header included) into `list`.
MaterialList* readList(std::vector<uint8_t>& bytes, MaterialList* list) {
  // The record points into bytes, which is why they are taken by non-const reference and must
  // outlive the stream.
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  MaterialList* result =
      babinary_FindChunk(stream.get(), CHUNK_MATLIST, nullptr, nullptr) ? bamatlst_StreamRead(stream.get(), list) : nullptr;
  stream.reset();
  return result;
}

Material* readMaterial(std::vector<uint8_t>& bytes) {
  return readBytes<Material*>(bytes, [](Stream* s) -> Material* {
    return babinary_FindChunk(s, CHUNK_MATERIAL, nullptr, nullptr) ? bamateri_StreamRead(s) : nullptr;
  });
}

TEST_F(MaterialTest, CreateGivesTheDefaults) {
  auto material = owned(bamateri_Create());
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->texture, nullptr);
  EXPECT_EQ(material->color.red, 255);
  EXPECT_EQ(material->color.alpha, 255);
  EXPECT_EQ(material->pipeline, nullptr);
  EXPECT_EQ(material->surfaceProps.diffuse, 1.0f);
  EXPECT_EQ(material->refCount, 1);
}

TEST_F(MaterialTest, TheLastOfThreeDestroysFreesItAndReleasesItsTextureOnce) {
  auto texture = owned(batextur_Create(nullptr));
  Material* material = bamateri_Create();
  bamateri_SetTexture(material, texture.get());
  // The texture holds two references: one from the test's owner and one from the material.
  EXPECT_EQ(texture->refCount, 2);
  // Three holders are simulated; the first two Destroy calls only count down and keep the texture,
  // and the third frees the material and releases the texture exactly once, taking it from 2 to 1.
  material->refCount = 3;
  bamateri_Destroy(material);
  EXPECT_EQ(material->refCount, 2);
  EXPECT_EQ(material->texture, texture.get());
  bamateri_Destroy(material);
  EXPECT_EQ(texture->refCount, 2);
  bamateri_Destroy(material);
  EXPECT_EQ(texture->refCount, 1);
}

TEST_F(MaterialTest, SettingTheSameTextureKeepsItsCount) {
  auto texture = owned(batextur_Create(nullptr));
  Texture* other = batextur_Create(nullptr);
  auto material = owned(bamateri_Create());
  bamateri_SetTexture(material.get(), texture.get());
  // Setting the texture a material already has adds no second reference.
  bamateri_SetTexture(material.get(), texture.get());
  EXPECT_EQ(texture->refCount, 2);
  bamateri_SetTexture(material.get(), other);
  EXPECT_EQ(texture->refCount, 1);
  EXPECT_EQ(other->refCount, 2);
  bamateri_SetTexture(material.get(), nullptr);
  EXPECT_EQ(other->refCount, 1);
  // With the material holding the only reference, setting it again must not free it.
  bamateri_SetTexture(material.get(), other);
  // From here the material's reference is the only one left, so a careless release would free
  // other before it was taken again.
  batextur_Destroy(other);
  bamateri_SetTexture(material.get(), other);
  EXPECT_EQ(material->texture, other);
  EXPECT_EQ(other->refCount, 1);
}

TEST_F(MaterialTest, CloneCopiesAndSharesTheTexture) {
  auto texture = owned(batextur_Create(nullptr));
  auto material = owned(coloured());
  bamateri_SetTexture(material.get(), texture.get());
  auto clone = owned(bamateri_Clone(material.get()));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->refCount, 1);
  EXPECT_EQ(clone->texture, texture.get());
  // Three references: the test's owner, the original material and the clone.
  EXPECT_EQ(texture->refCount, 3);
  EXPECT_EQ(clone->color.blue, 30);
  EXPECT_EQ(clone->surfaceProps.specular, 0.5f);
  material.reset();
  clone.reset();
  EXPECT_EQ(texture->refCount, 1);
}

TEST_F(MaterialTest, FindMaterialGivesTheHighestIndex) {
  MaterialList list;
  bamatlst_Initialize(&list);
  auto a = owned(bamateri_Create());
  auto b = owned(bamateri_Create());
  // A material that is not in the list gives -1.
  EXPECT_EQ(bamatlst_FindMaterial(&list, a.get()), -1);
  for (Material* m : {a.get(), b.get(), a.get(), b.get(), b.get()}) bamatlst_AppendMaterial(&list, m);
  // a sits at indices 0 and 2, and b at 1, 3 and 4; the highest index wins. Each append takes a
  // reference, so a is at 1 + 2 = 3.
  EXPECT_EQ(bamatlst_FindMaterial(&list, a.get()), 2);
  EXPECT_EQ(bamatlst_FindMaterial(&list, b.get()), 4);
  EXPECT_EQ(a->refCount, 3);
  bamatlst_Deinitialize(&list);
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(list.numMaterials, 0);
  EXPECT_EQ(list.materials, nullptr);
}

TEST_F(MaterialTest, ListsGrowByTwentyAndCopyTheirReferences) {
  MaterialList list;
  bamatlst_Initialize(&list);
  auto material = owned(bamateri_Create());
  for (int32_t i = 0; i < 21; ++i) EXPECT_EQ(bamatlst_AppendMaterial(&list, material.get()), i);
  // 21 appends go past a first block of 20, so space grows in steps of 20 to 40.
  EXPECT_EQ(list.space, 40);
  MaterialList copy;
  ASSERT_NE(bamatlst_Copy(&copy, &list), nullptr);
  EXPECT_EQ(copy.numMaterials, 21);
  EXPECT_EQ(copy.space, 40);
  // 1 for the owner, plus 21 references from each list, gives 43.
  EXPECT_EQ(material->refCount, 43);
  ASSERT_NE(bamatlst_SetSize(&copy, 50), nullptr);
  EXPECT_EQ(copy.space, 50);
  ASSERT_NE(bamatlst_SetSize(&copy, 10), nullptr);
  // A smaller size leaves space at 50, so SetSize never shrinks the list.
  EXPECT_EQ(copy.space, 50);
  bamatlst_Deinitialize(&copy);
  bamatlst_Deinitialize(&list);
  EXPECT_EQ(material->refCount, 1);
}

TEST_F(MaterialTest, OneMaterialInFourEntriesWritesTheGoldenChunkAndReadsBackShared) {
  MaterialList list;
  bamatlst_Initialize(&list);
  auto material = owned(coloured());
  for (int i = 0; i < 4; ++i) bamatlst_AppendMaterial(&list, material.get());
  material.reset();
  // The list struct holds a count of 4 and four entries: -1 for the first, meaning the material
  // chunk follows, then 0, 1 and 2, each pointing at the entry just before. Only one material
  // chunk is written; its struct holds the colour bytes 0A 14 1E 28, which is {10, 20, 30, 40},
  // and the three surface floats.
  const std::vector<uint8_t> golden = fromHex(
      "08000000 60000000 FFFF020C"
      " 01000000 14000000 FFFF020C 04000000 FFFFFFFF 00000000 01000000 02000000"
      " 07000000 34000000 FFFF020C"
      " 01000000 1C000000 FFFF020C 00000000 0A141E28 00000000 00000000 0000803E 0000003F 0000403F"
      " 03000000 00000000 FFFF020C");
  std::vector<uint8_t> bytes = listChunk(&list);
  EXPECT_EQ(bytes, golden);
  // The size that StreamGetSize reports leaves out the 12-byte list chunk header.
  EXPECT_EQ(bamatlst_StreamGetSize(&list) + 12, bytes.size());
  bamatlst_Deinitialize(&list);

  MaterialList read;
  ASSERT_EQ(readList(bytes, &read), &read);
  ASSERT_EQ(read.numMaterials, 4);
  Material* shared = read.materials[0];
  for (int i = 1; i < 4; ++i) EXPECT_EQ(read.materials[i], shared);
  EXPECT_EQ(shared->refCount, 4);
  EXPECT_EQ(shared->color.alpha, 40);
  // The surface values {0.25, 0.5, 0.75} are stored in the order ambient, specular, diffuse.
  EXPECT_EQ(shared->surfaceProps.diffuse, 0.75f);
  bamatlst_Deinitialize(&read);
}

TEST_F(MaterialTest, ListsIndexTheNearestEarlierEntry) {
  MaterialList list;
  bamatlst_Initialize(&list);
  auto a = owned(coloured());
  auto b = owned(bamateri_Create());
  for (Material* m : {a.get(), b.get(), a.get(), a.get()}) bamatlst_AppendMaterial(&list, m);
  std::vector<uint8_t> bytes = listChunk(&list);
  // The list struct body starts at 24 with the count, so the entries are at 28 to 40: a is new
  // (-1), b is new (-1), then a points at 0, and the last a points at 2, its nearest earlier
  // entry.
  EXPECT_EQ(getU32(bytes, 28), 0xFFFFFFFFu);
  EXPECT_EQ(getU32(bytes, 32), 0xFFFFFFFFu);
  EXPECT_EQ(getU32(bytes, 36), 0u);
  EXPECT_EQ(getU32(bytes, 40), 2u);
  MaterialList read;
  ASSERT_NE(readList(bytes, &read), nullptr);
  EXPECT_NE(read.materials[0], read.materials[1]);
  EXPECT_EQ(read.materials[3], read.materials[0]);
  // a is shared by three entries; b holds one and still has the default colour.
  EXPECT_EQ(read.materials[0]->refCount, 3);
  EXPECT_EQ(read.materials[1]->refCount, 1);
  EXPECT_EQ(read.materials[1]->color.red, 255);
  bamatlst_Deinitialize(&read);
  bamatlst_Deinitialize(&list);
}

TEST_F(MaterialTest, AShortStructTakesTheDefaultSurfaceProperties) {
  std::vector<uint8_t> bytes;
  putChunkHeader(bytes, CHUNK_MATERIAL, 12 + 16 + 12);
  putChunkHeader(bytes, CHUNK_STRUCT, 16);
  // A 16-byte struct: the colour word 0x11223344 is little-endian, so red is 0x44 and alpha is
  // 0x11; no surface floats follow, so the defaults set below are used.
  for (uint32_t word : {0u, 0x11223344u, 0u, 0u}) putU32(bytes, word);
  putChunkHeader(bytes, CHUNK_EXTENSION, 0);
  const SurfaceProperties props = {0.1f, 0.2f, 0.3f};
  bamateri_SetDefaultSurfaceProperties(&props);
  auto material = owned(readMaterial(bytes));
  // Reset before the ASSERT, so a failure can't leak these defaults into later tests; nullptr
  // brings back the built-in values, as the fresh material shows.
  bamateri_SetDefaultSurfaceProperties(nullptr);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->color.red, 0x44);
  EXPECT_EQ(material->color.alpha, 0x11);
  EXPECT_EQ(material->surfaceProps.ambient, 0.1f);
  EXPECT_EQ(material->surfaceProps.diffuse, 0.3f);
  material.reset();
  auto fresh = owned(bamateri_Create());
  EXPECT_EQ(fresh->surfaceProps.ambient, 1.0f);
}

TEST_F(MaterialTest, ATextureThatCannotBeFoundReadsAsNone) {
  auto texture = owned(batextur_Create(nullptr));
  std::strcpy(texture->name, "nowhere");
  auto material = owned(coloured());
  bamateri_SetTexture(material.get(), texture.get());
  // The test drops its own reference before writing, so the later read finds no texture by that
  // name.
  texture.reset();
  std::vector<uint8_t> bytes =
      written([&](Stream* s) { return bamateri_StreamWrite(material.get(), s) != nullptr; });
  EXPECT_EQ(bytes.size(), bamateri_StreamGetSize(material.get()) + 12);
  // 36 is the fourth word of the material struct body, which starts at 24.
  EXPECT_EQ(getU32(bytes, 36), 1u) << "the textured word";
  material.reset();
  auto read = owned(readMaterial(bytes));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->texture, nullptr);
  EXPECT_EQ(read->color.green, 20);
}

TEST_F(MaterialTest, StreamReadStructReadsOnlyTheStruct) {
  auto material = owned(coloured());
  std::vector<uint8_t> bytes = written([&](Stream* s) { return bamateri_StreamWrite(material.get(), s) != nullptr; });
  material.reset();
  // Skips the 12-byte material chunk header, so the stream starts at the struct header.
  std::vector<uint8_t> body(bytes.begin() + 12, bytes.end());
  uint8_t out[MATERIAL_STRUCT_SIZE];
  uint32_t consumed = 0;
  MemoryRecord record = {body.data(), static_cast<uint32_t>(body.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  EXPECT_EQ(bamateri_StreamReadStruct(stream.get(), out, &consumed), out);
  stream.reset();
  // 40 is the 12-byte struct header plus the 28-byte body, and out holds that body.
  EXPECT_EQ(consumed, 40u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 28), std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 52));
}

TEST_F(MaterialTest, AMaterialChunkCutAnywhereIsRefused) {
  auto texture = owned(batextur_Create(nullptr));
  auto material = owned(coloured());
  bamateri_SetTexture(material.get(), texture.get());
  texture.reset();
  const std::vector<uint8_t> good =
      written([&](Stream* s) { return bamateri_StreamWrite(material.get(), s) != nullptr; });
  material.reset();
  // Every prefix from empty up to one byte short must be refused; takeError clears the error
  // before each next attempt.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(readMaterial(bytes), nullptr) << "cut at " << cut << " of " << good.size();
    takeError();
  }
}

TEST_F(MaterialTest, CutAndHostileChunksAreRefused) {
  MaterialList list;
  bamatlst_Initialize(&list);
  auto a = owned(coloured());
  auto b = owned(bamateri_Create());
  for (Material* m : {a.get(), b.get(), a.get()}) bamatlst_AppendMaterial(&list, m);
  const std::vector<uint8_t> good = listChunk(&list);
  bamatlst_Deinitialize(&list);
  a.reset();
  b.reset();
  // A failed read must leave the list empty, with no count and no array.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    MaterialList read = {};
    EXPECT_EQ(readList(bytes, &read), nullptr) << "cut at " << cut;
    EXPECT_EQ(read.numMaterials, 0);
    EXPECT_EQ(read.materials, nullptr);
  }
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  // Each case overwrites one little-endian word of a good chunk for a, b, a. 20 is the list
  // struct's stamp, 24 its count, and 32 and 36 the second and third entries' indices.
  const Case cases[] = {
      {"a negative count", 24, 0xFFFFFFFF},
      {"a count past the struct", 24, 4},
      {"an index of a later entry", 32, 2},
      {"an index of its own entry", 32, 1},
      {"an index below -1", 36, 0xFFFFFFFE},
      {"a struct body above 28 bytes", 56 + 4, 32},
      {"a list stamped too new", 20, babinary_MakeLibraryStamp(0x33003, 0xFFFF)},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    setU32(bytes, c.at, c.value);
    MaterialList read = {};
    EXPECT_EQ(readList(bytes, &read), nullptr) << c.what;
    // Every case must be refused, leave an error set and leave the list empty.
    EXPECT_NE(takeError().errorCode, BAERR_NOERROR) << c.what;
    EXPECT_EQ(read.numMaterials, 0);
  }
}

}  // namespace
