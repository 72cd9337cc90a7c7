/*
 * Measures how fast a clump is read back from bytes. A generated terrain model is written once
 * with the model writer and then read each round, either from memory or from a temporary file. The
 * same reads are timed beside plain fread, beside a memcpy of the same bytes, and beside reading a
 * BMP or PNG texture. Each benchmark holds a ModelwriterEngine for its whole body before any model
 * or image call. ModelFile owns the temporary file and removes it in its destructor. Every reading
 * loop destroys what it read, so rounds do not pile up memory.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baimage.h"
#include "facet/core/bamemory.h"
#include "facet/core/bastream.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

// A rolling terrain grid of side x side vertices with normals, prelit colours and
// texture corners, on one material: about 1 MB as a model at side 128.
Clump* terrain(int32_t side) {
  // The grid has side*side vertices and two triangles per cell. At side 128 that is 16384 vertices
  // and 2*127*127 = 32258 triangles.
  const int32_t numVerts = side * side;
  const int32_t numTris = 2 * (side - 1) * (side - 1);
  Geometry* geometry = bageomet_Create(numVerts, numTris,
                                       GEOMETRY_POSITIONS | GEOMETRY_TEXTURED | GEOMETRY_PRELIT | GEOMETRY_NORMALS |
                                           GEOMETRY_LIGHT);
  Material* ground = bamateri_Create();
  for (int32_t z = 0; z < side; ++z) {
    for (int32_t x = 0; x < side; ++x) {
      const int32_t i = z * side + x;
      // Height stays within [-1, 1]. Texture coordinates repeat every 8 cells. The prelit red and
      // green are x and z, which fit a byte only while side is at most 256.
      const float h = std::sin(0.2f * static_cast<float>(x)) * std::cos(0.15f * static_cast<float>(z));
      geometry->morphTarget[0].verts[i] = {static_cast<float>(x), h, static_cast<float>(z)};
      geometry->morphTarget[0].normals[i] = {0, 1, 0};
      geometry->texCoords[0][i] = {static_cast<float>(x) / 8.0f, static_cast<float>(z) / 8.0f};
      geometry->preLitLum[i] = {static_cast<uint8_t>(x), static_cast<uint8_t>(z), 90, 255};
    }
  }
  // t moves through the triangle array two entries per cell and ends at numTris. For cell x=0, z=0
  // at side 128: a=0, b=1, c=128 (the next row) and d=129, giving triangles (0,128,1) and
  // (1,128,129).
  int32_t t = 0;
  for (int32_t z = 0; z + 1 < side; ++z) {
    for (int32_t x = 0; x + 1 < side; ++x) {
      // Indices are stored as uint16_t, so side may not exceed 256, where the largest index is
      // 65535.
      const auto a = static_cast<uint16_t>(z * side + x);
      const auto b = static_cast<uint16_t>(a + 1);
      const auto c = static_cast<uint16_t>(a + side);
      const auto d = static_cast<uint16_t>(c + 1);
      bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[t], a, c, b);
      bageomet_SetTriangleMaterial(geometry, &geometry->triangles[t++], ground);
      bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[t], b, c, d);
      bageomet_SetTriangleMaterial(geometry, &geometry->triangles[t++], ground);
    }
  }
  // The material is destroyed here only after every triangle has been given it. The geometry below
  // is likewise destroyed only after the atomic has taken it.
  bamateri_Destroy(ground);
  // The bounding sphere is computed once every vertex is placed, and the geometry is unlocked
  // before an atomic takes it.
  bageomet_CalcMorphTargetBoundingSphere(&geometry->morphTarget[0], &geometry->morphTarget[0].boundingSphere);
  bageomet_Unlock(geometry);
  Clump* clump = baclump_Create();
  Frame* root = baframe_Create();
  baclump_SetFrame(clump, root);
  Atomic* atomic = baclump_CreateAtomic();
  baclump_SetAtomicGeometry(atomic, geometry, 0);
  bageomet_Destroy(geometry);
  baclump_SetAtomicFrame(atomic, root);
  baclump_AddAtomic(clump, atomic);
  return clump;
}

void BM_ReadModel(benchmark::State& state) {
  ModelwriterEngine engine;
  Clump* model = terrain(128);
  // The model is serialised once, outside the timed loop. Each round then times only finding the
  // clump chunk and parsing it from memory.
  std::vector<uint8_t> bytes = ModelwriterClumpBytes(model);
  baclump_Destroy(model);
  // The memory stream is reopened every round because reading advances it.
  for (auto _ : state) {
    MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    Stream* in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
    babinary_FindChunk(in, CHUNK_CLUMP, nullptr, nullptr);
    Clump* clump = baclump_StreamRead(in);
    bastream_Close(in, nullptr);
    if (clump == nullptr) state.SkipWithError("the model did not read");
    benchmark::DoNotOptimize(clump);
    if (clump != nullptr) baclump_Destroy(clump);
  }
  // Throughput is bytes of model parsed per second, and the "bytes" counter reports the size of
  // one model.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadModel)->Unit(benchmark::kMicrosecond);

// The same model read from its file, beside reading the file's bytes with fopen and fread.
class ModelFile {
 public:
  ModelFile() {
    Clump* model = terrain(128);
    const std::vector<uint8_t> bytes = ModelwriterClumpBytes(model);
    baclump_Destroy(model);
    size = bytes.size();
    // mkstemp replaces the XXXXXX in name in place and opens the file, so path is copied only
    // after the call.
    char name[] = "/tmp/modelbench-XXXXXX";
    const int fd = mkstemp(name);
    path = name;
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    // written is true only if every byte went out and fclose, which flushes the buffer, also
    // succeeded.
    written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out != nullptr) written = std::fclose(out) == 0 && written;
  }
  ~ModelFile() { std::remove(path.c_str()); }
  std::string path;
  size_t size = 0;
  bool written = false;
};

void BM_ReadModelFile(benchmark::State& state) {
  ModelwriterEngine engine;
  const ModelFile file;
  if (!file.written) state.SkipWithError("the model file was not written");
  for (auto _ : state) {
    // Opening by filename every round puts the open and close inside the timing, matching the
    // peer's fopen and fclose.
    Stream* in = bastream_Open(STREAM_FILENAME, STREAM_READ, file.path.c_str());
    Clump* clump = in != nullptr && babinary_FindChunk(in, CHUNK_CLUMP, nullptr, nullptr) ? baclump_StreamRead(in) : nullptr;
    if (in != nullptr) bastream_Close(in, nullptr);
    // A read that fails once would fail every later round too, so the loop stops at the first
    // failure.
    if (clump == nullptr) {
      state.SkipWithError("the model did not read");
      break;
    }
    benchmark::DoNotOptimize(clump);
    baclump_Destroy(clump);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size));
}
BENCHMARK(BM_ReadModelFile)->Unit(benchmark::kMicrosecond);

// The peer's work: the file's bytes into memory of their own.
bool FreadModelFile(const ModelFile& file) {
  FILE* in = std::fopen(file.path.c_str(), "rb");
  // A fresh block on each call charges the allocation to the peer, just as the model read
  // allocates its own clump.
  auto* bytes = static_cast<uint8_t*>(std::malloc(file.size));
  const bool read = in != nullptr && bytes != nullptr && std::fread(bytes, 1, file.size, in) == file.size;
  if (in != nullptr) std::fclose(in);
  // Keeps the read into bytes from being optimised away, since the block is freed without being
  // looked at.
  benchmark::DoNotOptimize(bytes);
  std::free(bytes);
  return read;
}

// The peer.
void BM_FreadModelFile(benchmark::State& state) {
  ModelwriterEngine engine;  // writes the file
  const ModelFile file;
  if (!file.written) state.SkipWithError("the model file was not written");
  for (auto _ : state) {
    if (!FreadModelFile(file)) {
      state.SkipWithError("the file did not read");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size));
}
BENCHMARK(BM_FreadModelFile)->Unit(benchmark::kMicrosecond);

// Both reads of the file in turn in every round, so that a loaded machine slows both alike: the
// time is the model read's, and "ratio" its time over the peer's summed over the rounds.
void BM_ReadModelFileBesideFread(benchmark::State& state) {
  ModelwriterEngine engine;
  const ModelFile file;
  if (!file.written) state.SkipWithError("the model file was not written");
  double model = 0;
  double peer = 0;
  for (auto _ : state) {
    // The fread runs first and the model read second in the same round. Only the second span goes
    // to SetIterationTime, so the reported time is the model read's alone.
    const auto start = std::chrono::steady_clock::now();
    const bool read = FreadModelFile(file);
    const auto between = std::chrono::steady_clock::now();
    Stream* in = bastream_Open(STREAM_FILENAME, STREAM_READ, file.path.c_str());
    Clump* clump = in != nullptr && babinary_FindChunk(in, CHUNK_CLUMP, nullptr, nullptr) ? baclump_StreamRead(in) : nullptr;
    if (in != nullptr) bastream_Close(in, nullptr);
    benchmark::DoNotOptimize(clump);
    if (clump != nullptr) baclump_Destroy(clump);
    const auto end = std::chrono::steady_clock::now();
    if (!read || clump == nullptr) {
      state.SkipWithError("the file did not read");
      break;
    }
    // Both spans are summed across rounds only when the round succeeded.
    peer += std::chrono::duration<double>(between - start).count();
    model += std::chrono::duration<double>(end - between).count();
    state.SetIterationTime(std::chrono::duration<double>(end - between).count());
  }
  // ratio is summed model time over summed peer time: 3 ms over 1.5 ms gives 2. It is left unset
  // when no round finished.
  if (peer > 0) state.counters["ratio"] = model / peer;
}
BENCHMARK(BM_ReadModelFileBesideFread)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What reading costs beside touching every byte once.
void BM_CopyModelBytes(benchmark::State& state) {
  ModelwriterEngine engine;
  Clump* model = terrain(128);
  const std::vector<uint8_t> bytes = ModelwriterClumpBytes(model);
  baclump_Destroy(model);
  // The destination is allocated once, so each round times only the copy.
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    // ClobberMemory makes the copied stores count as observed, so the memcpy cannot be dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyModelBytes)->Unit(benchmark::kMicrosecond);

// A 512 x 512 texture of soft noise, written once by the format's writer and read again and again.
void readTexture(benchmark::State& state, bool png) {
  ModelwriterEngine engine;
  Image* image = baimage_Create(512, 512, 32);
  baimage_AllocatePixels(image);
  for (int32_t y = 0; y < 512; ++y) {
    for (int32_t x = 0; x < 512; ++x) {
      // Pixels are 4 bytes each and rows are image->stride bytes apart. The channels hold an XOR
      // pattern, a diagonal ramp and a sine band from 28 to 228, with full alpha.
      uint8_t* p = image->pixels + y * image->stride + 4 * x;
      p[0] = static_cast<uint8_t>(x ^ y);
      p[1] = static_cast<uint8_t>((x * 3 + y * 5) >> 2);
      p[2] = static_cast<uint8_t>(128 + 100 * std::sin(0.05 * (x + y)));
      p[3] = 255;
    }
  }
  char folder[] = "/tmp/texbench-XXXXXX";
  // mkdtemp creates a fresh folder from the template in place, and the file inside is named after
  // the chosen format.
  const std::string path = std::string(mkdtemp(folder)) + (png ? "/t.png" : "/t.bmp");
  if ((png ? rtpng_ImageWrite(image, path.c_str()) : rtbmp_ImageWrite(image, path.c_str())) == nullptr) {
    state.SkipWithError("the texture was not written");
  }
  baimage_Destroy(image);
  for (auto _ : state) {
    // Each round reads the whole file from disk and decodes it, so the time covers both.
    Image* read = png ? rtpng_ImageRead(path.c_str()) : rtbmp_ImageRead(path.c_str());
    if (read == nullptr) state.SkipWithError("the texture did not read");
    benchmark::DoNotOptimize(read);
    if (read != nullptr) baimage_Destroy(read);
  }
  // The file is removed first, because remove deletes a folder only when it is empty.
  std::remove(path.c_str());
  std::remove(folder);
}

void BM_ReadTextureBmp(benchmark::State& state) { readTexture(state, false); }
void BM_ReadTexturePng(benchmark::State& state) { readTexture(state, true); }
BENCHMARK(BM_ReadTextureBmp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTexturePng)->Unit(benchmark::kMicrosecond);

}  // namespace
