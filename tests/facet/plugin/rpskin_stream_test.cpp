// The skin entry of a geometry's extension chunk in a whole model, its bad
// forms, the native form, the older atomic entry and the rights sub-chunk.
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/bastream.h"
#include "facet/plugin/rpskin_fixture.h"

namespace {

constexpr int32_t V = 5;
constexpr int32_t B = 3;
// Size of the skin entry's body in bytes: a 4-byte bone count, then 20 bytes a vertex (a packed
// index word and four float weights), then 68 bytes a bone (a 4-byte tag and a 64-byte matrix);
// for V = 5 and B = 3 that is 4 + 100 + 204 = 308.
constexpr uint32_t ENTRY = 4 + 20 * V + 68 * B;

// Five vertices on three bones: one, two, three and four weights, unsorted.
Skin* fiveVertexSkin() {
  // Vertex 3 has four non-zero weights, so the created skin's maxNumWeights is 4, which the round
  // trip checks.
  const MatrixWeights weights[V] = {
      {1, 0, 0, 0}, {0.25f, 0.75f, 0, 0}, {0.2f, 0.5f, 0.3f, 0}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.5f, 0, 0}};
  // Every bone index here is below B, so the skin is valid; vertex 0 uses bone 2 alone.
  const uint32_t indices[V] = {packBones(2, 0, 0, 0), packBones(0, 1, 0, 0), packBones(1, 2, 0, 0),
                               packBones(0, 1, 2, 1), packBones(2, 1, 0, 0)};
  Matrix matrices[B];
  for (int32_t i = 0; i < B; ++i) {
    // Gives each bone a different matrix: the second argument runs 25, 50, 75 and the third 1.0,
    // 1.5, 2.0.
    matrices[i] = affine({1, 2, 3}, 25.0f * static_cast<float>(i + 1), 1.0f + 0.5f * static_cast<float>(i),
                         {static_cast<float>(i), -1, 0.5f});
  }
  return rpskin_SkinCreate(V, B, weights, indices, matrices);
}

// Builds a clump whose first atomic carries the skinned geometry; setting the plain type is what
// makes the atomic write the rights sub-chunk the later tests look for.
Clump* fiveVertexSkinnedClump() {
  Geometry* geometry = skinnableGeometry(V, true);
  rpskin_GeometrySetSkin(geometry, fiveVertexSkin());
  Clump* clump = clumpWith(geometry);
  rpskin_AtomicSetType(atomicsOf(clump)[0], SKIN_TYPE_PLAIN);
  return clump;
}

// Destroys the clump after writing it, so any pointer taken from it through skinOf must be used or
// copied before this call.
std::vector<uint8_t> bytesOf(Clump* clump) {
  std::vector<uint8_t> bytes = clumpBytes(clump);
  baclump_Destroy(clump);
  return bytes;
}

Skin* skinOf(Clump* clump) { return rpskin_GeometryGetSkin(atomicsOf(clump)[0]->geometry); }

struct EntryRead {
  bool ok;
  uint32_t taken;     // bytes the reader took
  ErrorRecord error;  // what it reported
};

// Runs a plugin reader over the bytes as a sub-chunk of that length.
template <typename Read>
EntryRead readEntry(std::vector<uint8_t> bytes, int32_t length, void* object, Read read) {
  // A guard byte: because taken is the total less what is left to read, a reader that strays into
  // this byte shows a taken larger than the length it was given.
  bytes.push_back(0xAB);  // one byte beyond the entry, which the reader must not take
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  EntryRead result = {};
  // The reader gets the stream, the sub-chunk length and the object; a non-null return counts as
  // success.
  result.ok = read(stream.get(), length, object, 0, 0) != nullptr;
  // The reader's error is taken before the draining read and the close below can add to it.
  result.error = takeError();
  std::vector<uint8_t> rest(bytes.size());
  // Reads whatever is left, guard included; e.g. a 308-byte entry plus guard read fully leaves 1
  // byte, so taken is 309 - 1 = 308.
  result.taken = static_cast<uint32_t>(bytes.size()) - bastream_Read(stream.get(), rest.data(), static_cast<uint32_t>(rest.size()));
  stream.reset();
  // Clears any error the draining read or the close left, so the next case starts with none.
  takeError();
  return result;
}

// Writes a 12-byte chunk header: type, size, then the library stamp made from the version.
void putChunk(std::vector<uint8_t>& out, uint32_t type, uint32_t size, uint32_t version) {
  putU32(out, type);
  putU32(out, size);
  putU32(out, babinary_MakeLibraryStamp(version, LIBRARY_BUILD));
}

void putMatrix(std::vector<uint8_t>& out, const Matrix& m) {
  uint32_t words[16];
  // Copies the first 64 bytes of the matrix and writes them as sixteen 32-bit words, so a bone's
  // matrix takes exactly 64 bytes of the entry.
  std::memcpy(words, &m, sizeof(words));
  for (uint32_t w : words) putU32(out, w);
}

}  // namespace

TEST_F(SkinTest, TheSkinEntryHoldsItsFieldsInOrderAndRoundTrips) {
  Clump* clump = fiveVertexSkinnedClump();
  // The expected values are copied from the created skin before bytesOf destroys the clump, so
  // they hold whatever preparation SkinCreate did to the inputs.
  const Skin* original = skinOf(clump);
  const std::vector<uint8_t> expectWeights(reinterpret_cast<const uint8_t*>(original->vertexBoneWeights),
                                           reinterpret_cast<const uint8_t*>(original->vertexBoneWeights + V));
  const std::vector<uint32_t> expectIndices(original->vertexBoneIndices, original->vertexBoneIndices + V);
  std::vector<Matrix> expectMatrices(original->skinToBoneMatrices, original->skinToBoneMatrices + B);
  std::vector<uint8_t> bytes = bytesOf(clump);

  // Locates a skin chunk whose size is exactly ENTRY; a wrong size or a missing chunk gives npos.
  const size_t at = findChunk(bytes, PLUGIN_ID_SKIN, ENTRY);
  ASSERT_NE(at, std::string::npos);
  const size_t body = at + CHUNK_HEADER_SIZE;
  EXPECT_EQ(getU32(bytes, body), static_cast<uint32_t>(B));
  for (int32_t v = 0; v < V; ++v) EXPECT_EQ(getU32(bytes, body + 4 + 4 * v), expectIndices[static_cast<size_t>(v)]);
  // The weights follow all V index words, at body + 24, and are compared as raw bytes.
  EXPECT_EQ(std::memcmp(&bytes[body + 4 + 4 * V], expectWeights.data(), expectWeights.size()), 0);
  for (int32_t i = 0; i < B; ++i) {
    // Bone i starts at body + 104 + 68 i, e.g. body + 172 for i = 1; its matrix follows the 4-byte
    // tag.
    const size_t bone = body + 4 + 20 * V + 68 * static_cast<size_t>(i);
    EXPECT_EQ(getU32(bytes, bone), SKIN_BONE_TAG);
    EXPECT_EQ(std::memcmp(&bytes[bone + 4], &expectMatrices[static_cast<size_t>(i)], 64), 0) << i;
  }

  auto back = owned(readClump(bytes));
  ASSERT_NE(back, nullptr);
  const Skin* read = skinOf(back.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(rpskin_SkinGetNumBones(read), B);
  EXPECT_EQ(read->maxNumWeights, 4);
  EXPECT_EQ(std::vector<uint32_t>(read->vertexBoneIndices, read->vertexBoneIndices + V), expectIndices);
  EXPECT_EQ(std::memcmp(read->vertexBoneWeights, expectWeights.data(), expectWeights.size()), 0);
  EXPECT_EQ(std::memcmp(read->skinToBoneMatrices, expectMatrices.data(), B * sizeof(Matrix)), 0);
  // The rights sub-chunk gave the atomic back to the plain skin pipeline.
  EXPECT_EQ(rpskin_AtomicGetType(atomicsOf(back.get())[0]), SKIN_TYPE_PLAIN);
}

TEST_F(SkinTest, AGeometryWithoutASkinWritesNoEntry) {
  Geometry* geometry = skinnableGeometry(V, true);
  EXPECT_EQ(rpskin_GeometryStreamGetSize(geometry, 0, 0), 0);
  const std::vector<uint8_t> bytes = bytesOf(clumpWith(geometry));
  // Tests every byte offset for the skin plugin id, so a skin chunk header anywhere in the output
  // fails the test.
  for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
    if (getU32(bytes, at) == PLUGIN_ID_SKIN) ADD_FAILURE() << "a skin chunk type at " << at;
  }
}

TEST_F(SkinTest, BadSkinEntriesAreRefusedWithAReport) {
  const std::vector<uint8_t> good = bytesOf(fiveVertexSkinnedClump());
  const size_t body = findChunk(good, PLUGIN_ID_SKIN, ENTRY) + CHUNK_HEADER_SIZE;
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    ErrorRecord error;
  } cases[] = {
      {"bone count -1", body, 0xFFFFFFFFu, {static_cast<int32_t>(PLUGIN_ID_SKIN), SKIN_ERR_BONECOUNT}},
      {"bone count 10^6", body, 1000000, {static_cast<int32_t>(PLUGIN_ID_SKIN), SKIN_ERR_BONECOUNT}},
      {"bone count 257", body, 257, {static_cast<int32_t>(PLUGIN_ID_SKIN), SKIN_ERR_BONECOUNT}},
      {"more bones than the entry holds", body, 4, {0, BAERR_READ}},
      {"a bone index at the count", body + 4 + 4 * 2, packBones(1, 3, 0, 0),
       {static_cast<int32_t>(PLUGIN_ID_SKIN), SKIN_ERR_BONEINDEX}},
      {"a bone index past the count in slot 3", body + 4 + 4 * 4, packBones(2, 1, 0, 250),
       {static_cast<int32_t>(PLUGIN_ID_SKIN), SKIN_ERR_BONEINDEX}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    setU32(bytes, c.at, c.value);
    EXPECT_EQ(readClump(bytes), nullptr) << c.what;
    const ErrorRecord error = takeError();
    EXPECT_EQ(error.pluginID, c.error.pluginID) << c.what;
    EXPECT_EQ(error.errorCode, c.error.errorCode) << c.what;
  }

  // An entry cut short anywhere fails the read, and takes no byte past its length.
  auto geometry = owned(skinnableGeometry(V, true));
  const std::vector<uint8_t> entry(good.begin() + static_cast<ptrdiff_t>(body),
                                   good.begin() + static_cast<ptrdiff_t>(body + ENTRY));
  // Cuts inside the count (3), after the count only (4), inside the weights (40, since they span
  // 24 to 104), at the start of the third bone's matrix (ENTRY - 64 = 244, after its tag at 240)
  // and one byte short of the end.
  for (uint32_t cut : {0u, 3u, 4u, 40u, ENTRY - 64, ENTRY - 1}) {
    const EntryRead r = readEntry(entry, static_cast<int32_t>(cut), geometry.get(), rpskin_GeometryStreamRead);
    EXPECT_FALSE(r.ok) << cut;
    EXPECT_EQ(r.error.errorCode, BAERR_READ) << cut;
    // Checks, through the guard in readEntry, that a failed read never takes bytes beyond its
    // length.
    EXPECT_LE(r.taken, cut) << cut;
    EXPECT_EQ(rpskin_GeometryGetSkin(geometry.get()), nullptr) << cut;
  }
}

TEST_F(SkinTest, AnEntryLongerThanItsFieldsIsReadAndTheRestSkipped) {
  const std::vector<uint8_t> good = bytesOf(fiveVertexSkinnedClump());
  const size_t body = findChunk(good, PLUGIN_ID_SKIN, ENTRY) + CHUNK_HEADER_SIZE;
  std::vector<uint8_t> entry(good.begin() + static_cast<ptrdiff_t>(body),
                             good.begin() + static_cast<ptrdiff_t>(body + ENTRY));
  // Six filler bytes past the fields, so the sub-chunk length becomes ENTRY + 6 = 314.
  entry.insert(entry.end(), 6, 0x5A);
  auto geometry = owned(skinnableGeometry(V, true));
  const EntryRead r = readEntry(entry, ENTRY + 6, geometry.get(), rpskin_GeometryStreamRead);
  EXPECT_TRUE(r.ok);
  // All 314 bytes are taken: the reader skips the filler to end exactly at the sub-chunk's length.
  EXPECT_EQ(r.taken, ENTRY + 6);
  ASSERT_NE(rpskin_GeometryGetSkin(geometry.get()), nullptr);
  // A second entry replaces the first.
  EXPECT_TRUE(readEntry(entry, ENTRY + 6, geometry.get(), rpskin_GeometryStreamRead).ok);
  // The bone count is still B after the second read over the same geometry.
  EXPECT_EQ(rpskin_SkinGetNumBones(rpskin_GeometryGetSkin(geometry.get())), B);
}

TEST_F(SkinTest, TheOlderAtomicEntryIsReadIntoTheGeometryAndSkippedWhenItHasASkin) {
  const Matrix m0 = affine({0, 0, 1}, 40, 1.5f, {1, 2, 3});
  const Matrix m1 = affine({1, 1, 0}, -70, 0.5f, {-3, 0, 9});
  std::vector<uint8_t> entry;
  putU32(entry, 2);           // bones
  putU32(entry, 0x11111111);  // skipped
  const uint32_t indices[3] = {packBones(0, 1, 0, 0), packBones(1, 0, 0, 0), packBones(1, 0, 0, 0)};
  for (uint32_t index : indices) putU32(entry, index);
  const float weights[3][4] = {{0.3f, 0.7f, 0, 0}, {1, 0, 0, 0}, {0.6f, 0.4f, 0, 0}};
  for (const auto& w : weights) {
    for (float f : w) putF32(entry, f);
  }
  for (const Matrix* m : {&m0, &m1}) {
    for (int k = 0; k < 3; ++k) putU32(entry, 0x22222222);  // skipped
    putMatrix(entry, *m);
  }
  // The older layout: count and an unused word (8 bytes), 20 bytes per vertex, then 76 bytes per
  // bone (12 unused bytes and a 64-byte matrix): 8 + 60 + 152 = 220.
  ASSERT_EQ(entry.size(), 8u + 20 * 3 + 76 * 2);
  entry.insert(entry.end(), 4, 0);  // room the entry's length gives beyond its fields

  auto geometry = owned(skinnableGeometry(3, false));
  auto atomic = owned(atomicOn(nullptr, nullptr, geometry.get()));
  // The reader is given the atomic but puts the skin on the atomic's geometry.
  const EntryRead r = readEntry(entry, static_cast<int32_t>(entry.size()), atomic.get(), rpskin_AtomicStreamRead);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.taken, entry.size());
  const Skin* skin = rpskin_GeometryGetSkin(geometry.get());
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(rpskin_SkinGetNumBones(skin), 2);
  EXPECT_EQ(std::memcmp(&skin->skinToBoneMatrices[0], &m0, 64), 0);
  EXPECT_EQ(std::memcmp(&skin->skinToBoneMatrices[1], &m1, 64), 0);
  // Prepared: the first vertex's weights sorted with their bones.
  EXPECT_EQ(skin->vertexBoneWeights[0].w0, 0.7f);
  EXPECT_EQ(skin->vertexBoneIndices[0], packBones(1, 0, 0, 0));
  // No vertex in the entry has more than two non-zero weights.
  EXPECT_EQ(skin->maxNumWeights, 2);

  // The geometry has a skin now: a second entry is skipped whole, whatever it holds.
  std::vector<uint8_t> other = entry;
  // A bone count of 999 would be refused if it were read, so success here shows the whole entry
  // was skipped and the geometry kept its first skin.
  setU32(other, 0, 999);
  const EntryRead skipped = readEntry(other, static_cast<int32_t>(other.size()), atomic.get(), rpskin_AtomicStreamRead);
  EXPECT_TRUE(skipped.ok);
  EXPECT_EQ(skipped.taken, other.size());
  EXPECT_EQ(rpskin_GeometryGetSkin(geometry.get()), skin);

  // Refused: bad bone counts and indices, as in the geometry's entry.
  auto fresh = owned(skinnableGeometry(3, false));
  auto second = owned(atomicOn(nullptr, nullptr, fresh.get()));
  // Offset 0 is the bone count; offset 8 is vertex 0's index word (after the count and the unused
  // word), where bone 2 equals the count of 2.
  for (auto [at, value, error] : {std::tuple{0u, 300u, SKIN_ERR_BONECOUNT}, std::tuple{0u, 0xFFFFFFFFu, SKIN_ERR_BONECOUNT},
                                  std::tuple{8u, packBones(0, 2, 0, 0), SKIN_ERR_BONEINDEX}}) {
    std::vector<uint8_t> bad = entry;
    setU32(bad, at, value);
    const EntryRead refused = readEntry(bad, static_cast<int32_t>(bad.size()), second.get(), rpskin_AtomicStreamRead);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error.pluginID, static_cast<int32_t>(PLUGIN_ID_SKIN));
    EXPECT_EQ(refused.error.errorCode, error);
    EXPECT_EQ(rpskin_GeometryGetSkin(fresh.get()), nullptr);
  }
}

TEST_F(SkinTest, TheNativeFormHoldsThePlatformAndTheBoneCount) {
  auto geometry = owned(skinnableGeometry(3, false));
  rpskin_GeometrySetSkin(geometry.get(), rpskin_SkinCreate(3, 7, nullptr, nullptr, nullptr));
  geometry->flags |= GEOMETRY_NATIVE;
  EXPECT_EQ(rpskin_GeometryStreamGetSize(geometry.get(), 0, 0), 0);
  const std::vector<uint8_t> written = ::written(
      [&](Stream* s) { return rpskin_GeometryStreamWrite(s, 0, geometry.get(), 0, 0) != nullptr; });
  std::vector<uint8_t> expected;
  // The native form is one struct chunk of 8 bytes: the platform word, then the bone count.
  putChunk(expected, CHUNK_STRUCT, 8, LIBRARY_VERSION);
  putU32(expected, SKIN_NATIVE_PLATFORM);
  putU32(expected, 7);
  EXPECT_EQ(written, expected);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    ErrorRecord error;  // engine codes are kept without a plugin id
  };
  // A foreign chunk of type 0x77 with a 4-byte body comes first; the reader passes over it to the
  // struct chunk.
  std::vector<uint8_t> afterAnother;
  putChunk(afterAnother, 0x77, 4, LIBRARY_VERSION);
  putU32(afterAnother, 0);
  afterAnother.insert(afterAnother.end(), expected.begin(), expected.end());
  std::vector<uint8_t> otherPlatform = expected;
  // Offset 12 is the platform word just after the struct header; another platform fails the read
  // without recording an error.
  setU32(otherPlatform, 12, 7);
  std::vector<uint8_t> newer;
  // Same body from offset 12 on, under a header stamped with 0x34000.
  putChunk(newer, CHUNK_STRUCT, 8, 0x34000);
  newer.insert(newer.end(), expected.begin() + 12, expected.end());
  std::vector<uint8_t> tooManyBones = expected;
  // Offset 16 is the bone count.
  setU32(tooManyBones, 16, 1000);
  std::vector<uint8_t> noStruct;
  // The entry's only chunk is not a struct, so the reader runs out of bytes looking for one and
  // reports a read error.
  putChunk(noStruct, 0x77, 8, LIBRARY_VERSION);
  putU32(noStruct, 8);
  putU32(noStruct, 1);
  const Case cases[] = {
      {"the struct chunk", expected, true, {0, BAERR_NOERROR}},
      {"after another chunk", afterAnother, true, {0, BAERR_NOERROR}},
      {"another platform", otherPlatform, false, {0, BAERR_NOERROR}},
      {"a newer version", newer, false, {0, BAERR_BADVERSION}},
      {"1000 bones", tooManyBones, false, {static_cast<int32_t>(PLUGIN_ID_SKIN), SKIN_ERR_BONECOUNT}},
      {"no struct inside the entry", noStruct, false, {0, BAERR_READ}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh native geometry, so a skin from one case cannot affect the next.
    auto native = owned(skinnableGeometry(3, false));
    native->flags |= GEOMETRY_NATIVE;
    const EntryRead r = readEntry(c.bytes, static_cast<int32_t>(c.bytes.size()), native.get(), rpskin_GeometryStreamRead);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    EXPECT_EQ(r.error.pluginID, c.error.pluginID) << c.what;
    EXPECT_EQ(r.error.errorCode, c.error.errorCode) << c.what;
    EXPECT_LE(r.taken, c.bytes.size()) << c.what;
    if (c.ok) {
      EXPECT_EQ(r.taken, c.bytes.size()) << c.what;
      ASSERT_NE(rpskin_GeometryGetSkin(native.get()), nullptr) << c.what;
      EXPECT_EQ(rpskin_SkinGetNumBones(rpskin_GeometryGetSkin(native.get())), 7) << c.what;
    }
  }
}

TEST_F(SkinTest, RightsOfTypeTwoWithoutMaterialEffectsGiveThePlainPipeline) {
  std::vector<uint8_t> bytes = bytesOf(fiveVertexSkinnedClump());
  // The rights chunk body holds the plugin id at offset 12 and the skin type at offset 16 from the
  // chunk start.
  const size_t rights = findChunk(bytes, PLUGIN_ID_ATOMICRIGHTS, 8);
  ASSERT_NE(rights, std::string::npos);
  EXPECT_EQ(getU32(bytes, rights + 12), PLUGIN_ID_SKIN);
  EXPECT_EQ(getU32(bytes, rights + 16), static_cast<uint32_t>(SKIN_TYPE_PLAIN));
  // In this fixture the material-effects type read from the rights is turned into the plain one.
  setU32(bytes, rights + 16, SKIN_TYPE_MATFX);
  auto clump = owned(readClump(bytes));
  ASSERT_NE(clump, nullptr);
  EXPECT_EQ(rpskin_AtomicGetType(atomicsOf(clump.get())[0]), SKIN_TYPE_PLAIN);
}

TEST_F(SkinWithEffectsTest, RightsOfTypeTwoWithMaterialEffectsGiveItsPipeline) {
  std::vector<uint8_t> bytes = bytesOf(fiveVertexSkinnedClump());
  const size_t rights = findChunk(bytes, PLUGIN_ID_ATOMICRIGHTS, 8);
  ASSERT_NE(rights, std::string::npos);
  // Here the material-effects type is kept as read.
  setU32(bytes, rights + 16, SKIN_TYPE_MATFX);
  auto clump = owned(readClump(bytes));
  ASSERT_NE(clump, nullptr);
  EXPECT_EQ(rpskin_AtomicGetType(atomicsOf(clump.get())[0]), SKIN_TYPE_MATFX);
}

// Rights of type 3 name a pipeline of a plugin that is not attached: the skinned atomic read
// with them falls back to the plain skin pipeline, also where the material-effects one exists
// and the atomic asks for effects.
TEST_F(SkinWithEffectsTest, RightsOfTypeThreeWithoutTheirOwnerGiveThePlainPipeline) {
  // A bare atomic set to the plain type gives the pipeline pointer that the loaded atomics are
  // compared against.
  auto plain = owned(baclump_CreateAtomic());
  ASSERT_NE(plain, nullptr);
  rpskin_AtomicSetType(plain.get(), SKIN_TYPE_PLAIN);
  const Pipeline* plainPipeline = plain->pipeline;
  plain.reset();
  for (uint32_t effects : {0u, 1u}) {
    SCOPED_TRACE(effects ? "effects asked for" : "no effects");
    Clump* source = fiveVertexSkinnedClump();
    setEffectsFlag(atomicsOf(source)[0], effects);
    std::vector<uint8_t> bytes = bytesOf(source);
    const size_t rights = findChunk(bytes, PLUGIN_ID_ATOMICRIGHTS, 8);
    ASSERT_NE(rights, std::string::npos);
    ASSERT_EQ(getU32(bytes, rights + 12), PLUGIN_ID_SKIN);
    // Only the type word changes; the plugin id at offset 12 stays the skin's.
    setU32(bytes, rights + 16, SKIN_TYPE_3);
    auto clump = owned(readClump(bytes));
    ASSERT_NE(clump, nullptr);
    const Atomic* atomic = atomicsOf(clump.get())[0];
    EXPECT_EQ(rpskin_AtomicGetType(atomic), SKIN_TYPE_PLAIN);
    EXPECT_EQ(atomic->pipeline, plainPipeline) << "expected the plain skin pipeline";
  }
}
