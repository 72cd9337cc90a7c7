/*
 * Sets up and checks clump tests: before the engine opens, it attaches the model writer and
 * registers one counting plugin each on atomics, clumps, lights, geometries and cameras. The
 * plugin callbacks raise shared counters, and teardown expects each kind's made and unmade counts
 * to match. RegisterCountingPlugins must run between engine init and open, and it zeroes the
 * counters first so that counts never carry over from an earlier test. The remaining helpers build
 * one-triangle geometries and atomics, and turn clumps into bytes and back through memory or file
 * streams.
 */
#include "facet/world/clump_fixture.h"

#include "facet/core/bacamera.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "tools/modelwriter/modelwriter.h"

// Shared by every test in the process and zeroed again by RegisterCountingPlugins.
ObjectCounts atomicCounts, clumpCounts, lightCounts, geometryCounts, cameraCounts;

namespace {

// The plugin id used for all five counting registrations.
constexpr uint32_t COUNTING_PLUGIN = 0x3F0;

// Each counter global gets its own instantiation, so one template serves all five object kinds;
// the callback returns the object it was given.
template <ObjectCounts* counts>
void* made(void* object, int32_t, int32_t) {
  ++counts->made;
  return object;
}

template <ObjectCounts* counts>
void* unmade(void* object, int32_t, int32_t) {
  ++counts->unmade;
  return object;
}

template <ObjectCounts* counts>
void* copied(void* dst, const void*, int32_t, int32_t) {
  return dst;
}

}  // namespace

void RegisterCountingPlugins() {
  // The chained assignment zeroes all five counters.
  atomicCounts = clumpCounts = lightCounts = geometryCounts = cameraCounts = {};
  // An ASSERT in this void function returns at the first failed registration, so the kinds after
  // it stay unregistered and that test fails.
  ASSERT_GE(baclump_RegisterAtomicPlugin(0, COUNTING_PLUGIN, made<&atomicCounts>, unmade<&atomicCounts>, nullptr), 0);
  ASSERT_GE(baclump_RegisterClumpPlugin(0, COUNTING_PLUGIN, made<&clumpCounts>, unmade<&clumpCounts>, nullptr), 0);
  ASSERT_GE(balight_RegisterPlugin(0, COUNTING_PLUGIN, made<&lightCounts>, unmade<&lightCounts>, nullptr), 0);
  ASSERT_GE(bageomet_RegisterPlugin(0, COUNTING_PLUGIN, made<&geometryCounts>, unmade<&geometryCounts>, nullptr), 0);
  ASSERT_GE(bacamera_RegisterPlugin(0, COUNTING_PLUGIN, made<&cameraCounts>, unmade<&cameraCounts>, nullptr), 0);
}

// Order matters: the base's steps run first, then the writer is attached, then the counting
// plugins are registered before the engine opens.
void ClumpTest::beforeOpen() {
  MemoryRasterTest::beforeOpen();
  ASSERT_TRUE(ModelwriterAttach());
  RegisterCountingPlugins();
}

void ClumpTest::TearDown() {
  // alive() is made minus unmade, so any object left undestroyed, or destroyed twice, shows as a
  // nonzero count. The counts are checked before the base teardown runs.
  EXPECT_EQ(atomicCounts.alive(), 0) << "atomics left";
  EXPECT_EQ(clumpCounts.alive(), 0) << "clumps left";
  EXPECT_EQ(lightCounts.alive(), 0) << "lights left";
  EXPECT_EQ(geometryCounts.alive(), 0) << "geometries left";
  EXPECT_EQ(cameraCounts.alive(), 0) << "cameras left";
  MemoryRasterTest::TearDown();
}

Geometry* sphereGeometry(const Sphere& sphere) {
  // Three vertices and one triangle, positions only; only vertices 1 and 2 are set here.
  Geometry* geometry = bageomet_Create(3, 1, GEOMETRY_POSITIONS);
  geometry->morphTarget[0].verts[1] = {1, 0, 0};
  geometry->morphTarget[0].verts[2] = {0, 1, 0};
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[0], 0, 1, 2);
  bageomet_Unlock(geometry);
  // The sphere is written after bageomet_Unlock, so the caller's sphere replaces anything
  // unlocking left in that field.
  geometry->morphTarget[0].boundingSphere = sphere;
  return geometry;
}

Atomic* atomicOn(Clump* clump, Frame* frame, Geometry* geometry) {
  Atomic* atomic = baclump_CreateAtomic();
  if (geometry != nullptr) baclump_SetAtomicGeometry(atomic, geometry, 0);
  if (frame != nullptr) baclump_SetAtomicFrame(atomic, frame);
  if (clump != nullptr) baclump_AddAtomic(clump, atomic);
  return atomic;
}

std::vector<uint8_t> clumpBytes(const Clump* clump) { return ModelwriterClumpBytes(clump); }

Clump* readClump(std::vector<uint8_t> bytes) {
  // The record points into `bytes`, which is taken by value, so the memory stays valid until after
  // the stream is closed.
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  // The found chunk's length is not asked for, because baclump_StreamRead reads from the stream
  // alone.
  Clump* clump = babinary_FindChunk(stream.get(), CHUNK_CLUMP, nullptr, nullptr) ? baclump_StreamRead(stream.get()) : nullptr;
  stream.reset();
  return clump;
}

Clump* readClumpFile(const std::string& path) {
  auto in = owned(bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str()));
  if (in == nullptr) return nullptr;
  Clump* clump = babinary_FindChunk(in.get(), CHUNK_CLUMP, nullptr, nullptr) ? baclump_StreamRead(in.get()) : nullptr;
  in.reset();
  if (clump != nullptr) {
    Frame* root = baclump_GetFrame(clump);
    const Matrix placed = root->modelling;
    // Transforming the root by a copy of its own matrix, replacing, leaves the matrix unchanged;
    // the copy keeps the source apart from the matrix being replaced.
    baframe_Transform(root, &placed, COMBINE_REPLACE);
  }
  return clump;
}

std::vector<Atomic*> atomicsOf(Clump* clump) {
  std::vector<Atomic*> out;
  // The non-capturing lambda converts to the callback pointer, and the output vector travels
  // through the data pointer.
  baclump_ForAllAtomics(
      clump,
      [](Atomic* atomic, void* data) {
        static_cast<std::vector<Atomic*>*>(data)->push_back(atomic);
        return atomic;
      },
      &out);
  return out;
}
