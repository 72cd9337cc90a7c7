// Chunk readers over a table of inputs: the bytes of a model or world whole, cut short at and
// around every chunk header and at even steps, and with each header's length made hostile (far
// too long, a little too long or short), each read through a memory stream, a file named to the
// stream and a stream of the caller's own. What every read gives (refused or not, the pending
// error, the object written back by the writers, the bytes the stream still holds) is folded
// into one digest, which the tests compare with the one recorded from the readers as first written.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/bastream.h"
#include "facet/engine_fixture.h"
#include "facet/world/baclump.h"
#include "tools/modelwriter/modelwriter.h"

namespace chunkreads {

class Digest {
 public:
  void Add(const void* bytes, size_t n) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) value_ = (value_ ^ b[i]) * 0x100000001B3ull;
  }
  void Add(uint64_t v) { Add(&v, sizeof v); }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// Reads the object from the stream; the bytes the writers make of it, and whether it was read.
using Reader = std::function<std::vector<uint8_t>(Stream* in, bool* read)>;

// The offsets of the chunk headers in [begin, end): a chunk whose body is itself a run of chunks
// that fill it exactly is opened.
inline bool Tiles(const std::vector<uint8_t>& bytes, size_t begin, size_t end) {
  size_t at = begin;
  while (at + CHUNK_HEADER_SIZE <= end) {
    const uint32_t length = getU32(bytes, at + 4);
    if (length > end - at - CHUNK_HEADER_SIZE) return false;
    at += CHUNK_HEADER_SIZE + length;
  }
  return at == end && end > begin;
}

inline void Headers(const std::vector<uint8_t>& bytes, size_t begin, size_t end, std::vector<size_t>& out) {
  for (size_t at = begin; at + CHUNK_HEADER_SIZE <= end;) {
    out.push_back(at);
    const uint32_t length = getU32(bytes, at + 4);
    if (length > end - at - CHUNK_HEADER_SIZE) return;
    const size_t body = at + CHUNK_HEADER_SIZE;
    if (Tiles(bytes, body, body + length)) Headers(bytes, body, body + length, out);
    at = body + length;
  }
}

struct Custom {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

inline uint32_t CustomRead(void* data, void* buffer, uint32_t length) {
  auto* c = static_cast<Custom*>(data);
  const size_t n = std::min<size_t>(length, c->bytes->size() - c->position);
  std::copy_n(c->bytes->data() + c->position, n, static_cast<uint8_t*>(buffer));
  c->position += n;
  return static_cast<uint32_t>(n);
}

inline int32_t CustomSkip(void* data, uint32_t length) {
  auto* c = static_cast<Custom*>(data);
  if (length > c->bytes->size() - c->position) {
    c->position = c->bytes->size();
    return 0;
  }
  c->position += length;
  return 1;
}

enum class Via { kMemory, kFileName, kCustom };

// One read of the bytes through one kind of stream into the digest.
inline void ReadOnce(const std::vector<uint8_t>& bytes, Via via, const std::string& scratch, const Reader& reader,
                     Digest& d) {
  std::vector<uint8_t> copy = bytes;
  MemoryRecord record = {copy.data(), static_cast<uint32_t>(copy.size())};
  Custom custom = {&bytes, 0};
  StreamCustom callbacks = {nullptr, CustomRead, nullptr, CustomSkip, &custom};
  Stream* in = nullptr;
  if (via == Via::kMemory) {
    in = bastream_Open(STREAM_MEMORY, STREAM_READ, &record);
  } else if (via == Via::kFileName) {
    FILE* out = std::fopen(scratch.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    }
    ASSERT_EQ(std::fclose(out), 0);
    in = bastream_Open(STREAM_FILENAME, STREAM_READ, scratch.c_str());
  } else {
    in = bastream_Open(STREAM_CUSTOM, STREAM_READ, &callbacks);
  }
  ASSERT_NE(in, nullptr);
  takeError();
  bool read = false;
  const std::vector<uint8_t> written = reader(in, &read);
  const ErrorRecord error = takeError();
  uint64_t left = 0;
  uint8_t rest[4096];
  for (uint32_t got = 0; (got = bastream_Read(in, rest, sizeof rest)) > 0;) left += got;
  takeError();
  bastream_Close(in, nullptr);
  d.Add(read);
  d.Add(static_cast<uint64_t>(static_cast<uint32_t>(error.pluginID)) << 32 | static_cast<uint32_t>(error.errorCode));
  d.Add(written.size());
  d.Add(written.data(), written.size());
  d.Add(left);
}

// The reader gives of the bytes from a file named to the stream what it gives from memory.
inline void ExpectFileReadsAsMemory(const std::vector<uint8_t>& bytes, const std::string& scratch,
                                    const Reader& reader) {
  Digest fromMemory, fromFile;
  ReadOnce(bytes, Via::kMemory, scratch, reader, fromMemory);
  ReadOnce(bytes, Via::kFileName, scratch, reader, fromFile);
  EXPECT_EQ(fromFile.value(), fromMemory.value());
}

// Every variant of the bytes through every kind of stream. `cuts` even cut points; with
// `everyHeader` false only the whole bytes and the even cuts are read.
inline uint64_t SweepReads(const std::vector<uint8_t>& bytes, const Reader& reader, int cuts, bool everyHeader) {
  TempFolder folder;
  EXPECT_FALSE(folder.path.empty());
  const std::string scratch = folder.path + "/in.bin";
  std::vector<std::vector<uint8_t>> variants = {bytes};
  for (int i = 1; i <= cuts; ++i)
    variants.emplace_back(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(bytes.size() * i / (cuts + 1)));
  if (everyHeader) {
    std::vector<size_t> headers;
    Headers(bytes, 0, bytes.size(), headers);
    for (size_t at : headers) {
      for (size_t cut : {at, at + 4, at + CHUNK_HEADER_SIZE, at + CHUNK_HEADER_SIZE + 1})
        if (cut < bytes.size()) variants.emplace_back(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(cut));
      const uint32_t length = getU32(bytes, at + 4);
      for (uint32_t hostile : {0xFFFFFFF0u, length + 8, length - 4, static_cast<uint32_t>(bytes.size())}) {
        if (hostile == length) continue;
        variants.push_back(bytes);
        setU32(variants.back(), at + 4, hostile);
      }
    }
  }
  Digest d;
  d.Add(variants.size());
  for (const std::vector<uint8_t>& variant : variants)
    for (Via via : {Via::kMemory, Via::kFileName, Via::kCustom}) ReadOnce(variant, via, scratch, reader, d);
  return d.value();
}

// A Reader of models: the clump's bytes as the model writer writes them back.
inline std::vector<uint8_t> ReadClumpBack(Stream* in, bool* read) {
  Clump* clump = babinary_FindChunk(in, CHUNK_CLUMP, nullptr, nullptr) ? baclump_StreamRead(in) : nullptr;
  *read = clump != nullptr;
  if (clump == nullptr) return {};
  std::vector<uint8_t> bytes = ModelwriterClumpBytes(clump);
  baclump_Destroy(clump);
  return bytes;
}

}  // namespace chunkreads
