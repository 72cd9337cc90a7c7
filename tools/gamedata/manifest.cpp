/*
 * Builds and reads the data set's manifest. ManifestScan walks a folder and reads each regular
 * file whole through ReadFile. It hashes each one with ManifestSha256, which feeds 64-byte blocks
 * to CompressBlock, then sorts the entries by name. ManifestText turns entries into lines and
 * ManifestParse reads such lines back. ManifestRead finds the manifest beside the data and parses
 * it. Every function clears its output list first, and no state is shared between calls.
 */
#include "tools/gamedata/manifest.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// FIPS 180-4.
constexpr std::array<uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Callers pass shifts of 2 to 25; a shift of 0 would shift left by 32.
uint32_t RotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// One SHA-256 compression: the block becomes a 64-word schedule, 64 rounds mix it into copies of
// the state, and the results are added back into the eight words with 32-bit wraparound.
void CompressBlock(std::array<uint32_t, 8>& state, const uint8_t* block) {
  uint32_t w[64];
  // Bytes are read as big-endian words: 01 02 03 04 gives 0x01020304.
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t{block[i * 4]} << 24) | (uint32_t{block[i * 4 + 1]} << 16) | (uint32_t{block[i * 4 + 2]} << 8) |
           uint32_t{block[i * 4 + 3]};
  // Each later word depends on four earlier ones, so the schedule is filled in order.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6],
           h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRoundConstants[i] + w[i];
    const uint32_t t2 = (RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding rather than replacing chains the blocks, so each result depends on every earlier block.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// Binary mode keeps line endings unaltered. It returns false only when the file cannot be opened
// or the read sets badbit, so reaching the end is not a failure.
bool ReadFile(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

std::string ManifestSha256(const uint8_t* bytes, size_t count) {
  std::array<uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Full blocks come straight from the input: 100 bytes give whole 64, one block here, and 36
  // bytes left. An empty input leaves only the marker and the length.
  size_t whole = count / 64 * 64;
  for (size_t at = 0; at < whole; at += 64) CompressBlock(state, bytes + at);
  // The tail, the 0x80 marker and the length in bits fill one or two last blocks.
  uint8_t tail[128] = {};
  const size_t left = count - whole;
  std::copy(bytes + whole, bytes + count, tail);
  tail[left] = 0x80;
  // The marker and the 8-byte length need 9 bytes after the tail. With 36 left, 45 ≤ 64 fits in
  // one block; with 60 left, 69 does not, so a second block is used.
  const size_t tailBytes = left + 9 <= 64 ? 64 : 128;
  const uint64_t bits = static_cast<uint64_t>(count) * 8;
  // The length in bits goes big-endian into the last 8 bytes: 100 bytes give 800 = 0x320, so the
  // final two bytes are 0x03 0x20.
  for (int i = 0; i < 8; ++i) tail[tailBytes - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t at = 0; at < tailBytes; at += 64) CompressBlock(state, tail + at);
  std::string hex;
  char digits[9];
  // Eight words of eight hex digits make the 64 lower-case digits that ManifestParse requires.
  for (uint32_t word : state) {
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

bool ManifestScan(const std::string& folder, std::vector<ManifestEntry>& entries, std::string& error) {
  entries.clear();
  std::error_code failure;
  const fs::path root(folder);
  // The error_code overloads keep the walk from throwing, and each failure becomes the returned
  // reason.
  fs::recursive_directory_iterator walk(root, failure);
  if (failure) {
    error = "cannot list " + folder + ": " + failure.message();
    return false;
  }
  for (; walk != fs::recursive_directory_iterator(); walk.increment(failure)) {
    if (failure) break;
    if (!walk->is_regular_file()) continue;
    // The relative path with '/' separators gives the same names on any system, wherever the
    // folder lies.
    const std::string name = walk->path().lexically_relative(root).generic_string();
    // The whole relative path is compared, so only the top-level manifest is skipped; one inside a
    // subfolder is listed.
    if (name == kDataSetManifest) continue;
    std::vector<uint8_t> bytes;
    if (!ReadFile(walk->path(), bytes)) {
      error = "cannot read " + name;
      return false;
    }
    entries.push_back(ManifestEntry{name, bytes.size(), ManifestSha256(bytes.data(), bytes.size())});
  }
  if (failure) {
    error = "cannot list " + folder + ": " + failure.message();
    return false;
  }
  // The walk's order is the file system's: the manifest's is the names'.
  std::sort(entries.begin(), entries.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.name < b.name; });
  return true;
}

// Every line ends in a newline, the last one too; an empty list gives an empty text.
std::string ManifestText(const std::vector<ManifestEntry>& entries) {
  std::string text;
  for (const ManifestEntry& entry : entries)
    text += entry.sha256 + " " + std::to_string(entry.size) + " " + entry.name + "\n";
  return text;
}

bool ManifestParse(const std::string& text, std::vector<ManifestEntry>& entries, std::string& error) {
  entries.clear();
  std::istringstream in(text);
  std::string line;
  // Lines are numbered from 1. An empty text succeeds with an empty list, but an empty line fails.
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    ManifestEntry entry;
    // There must be exactly 64 characters before the first space, a size of at least one character
    // and a name of at least one. Later spaces belong to the name: "<hash> 12 Tidewake Help.htm"
    // gives size 12 and name "Tidewake Help.htm".
    bool good = second != std::string::npos && first == 64 && second > first + 1 && second + 1 < line.size();
    if (good) {
      entry.sha256 = line.substr(0, first);
      entry.name = line.substr(second + 1);
      const std::string size = line.substr(first + 1, second - first - 1);
      good = entry.sha256.find_first_not_of("0123456789abcdef") == std::string::npos &&
             size.find_first_not_of("0123456789") == std::string::npos && size.size() <= 19;
      if (good) entry.size = std::stoull(size);
    }
    if (!good) {
      error = std::string(kDataSetManifest) + " line " + std::to_string(number) + ": not \"HASH SIZE NAME\"";
      return false;
    }
    entries.push_back(entry);
  }
  return true;
}

bool ManifestRead(const std::string& folder, std::vector<ManifestEntry>& entries, std::string& error) {
  entries.clear();
  const fs::path path = fs::path(folder) / kDataSetManifest;
  std::error_code failure;
  // A missing manifest gives true with an empty list.
  if (!fs::exists(path, failure)) return !failure;
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    error = "cannot read " + path.string();
    return false;
  }
  return ManifestParse(std::string(bytes.begin(), bytes.end()), entries, error);
}
