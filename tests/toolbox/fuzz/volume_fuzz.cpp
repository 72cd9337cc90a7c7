// Fuzz target over resource volumes and their members read through TBFile. Each input is
// mounted as a ".tbv" archive and every member its directory points at is opened in binary
// (own and borrowed streams) and text form, read piecewise, searched for chunks and seeked: a
// member that opens must give exactly the bytes the archive holds for it, and the archive file
// must be left as it was. The same input is also read as a list of members that the packer
// packs: what it packs must mount and read back equal. Seeds: archives the packer makes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbvolume.h"
#include "tools/volpack/volpack.h"

namespace {

constexpr uint32_t kArchiveGroup = 7;
constexpr uint32_t kPackedGroup = 8;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Reads a member in pieces of varying sizes, with a seek back and a chunk search on the way.
std::vector<uint8_t> ReadPiecewise(TBFile& file) {
  std::vector<uint8_t> bytes;
  uint8_t piece[97];
  for (uint32_t step = 1;; step = step % (sizeof piece - 7) + 7) {  // 1 to 96 bytes
    const uint32_t n = file.Read(piece, step);
    bytes.insert(bytes.end(), piece, piece + n);
    if (n < step) break;
  }
  Check(file.Eof());
  const int32_t end = file.Tell();
  if (end > 3 && file.Seek(-3, 1) == 0) Check(file.Tell() == end - 3);
  file.Seek(0, 0);
  file.FindChunk("TXT:");
  char line[64];
  file.Seek(0, 0);
  file.ReadString(line, sizeof line, '\n');
  return bytes;
}

// The member names the mounted archive's directory points at, read from the archive's bytes.
std::vector<std::string> MemberNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  for (TBVolume* v = TBVolumeListHead(); v != nullptr; v = v->next) {
    if (v->group != kArchiveGroup || v->directory == nullptr) continue;
    for (uint32_t i = 0; i < v->memberCount && names.size() < 8; ++i) {
      const uint32_t offset = v->directory[2 * i + 1];
      if (offset >= size || size - offset < TBVOLUME_NAME_SIZE) continue;
      const char* name = reinterpret_cast<const char*>(data + offset);
      names.emplace_back(name, strnlen(name, TBVOLUME_NAME_SIZE));
    }
  }
  return names;
}

void ReadArchive(const uint8_t* data, size_t size) {
  FuzzWriteFile("Fuzz.tbv", data, size);
  if (TBMountVolume("Fuzz.tbv", kArchiveGroup, 2)) {
    for (const std::string& name : MemberNames(data, size)) {
      // Names that would not reach this member: paths, explicit volumes, the archive itself.
      if (name.empty() || name.find_first_of("\\/:|") != std::string::npos || strcasecmp(name.c_str(), "Fuzz.tbv") == 0)
        continue;
      for (const uint8_t flags : {uint8_t(TBFILE_NO_DISK), uint8_t(TBFILE_NO_DISK | TBFILE_BORROW)}) {
        TBFileFlags = flags;
        TBFile file(name.c_str(), "rb");
        if (file.stream == nullptr) continue;
        // The member's bytes are the ones behind its header in the archive.
        const uint32_t offset = file.windowBase, length = file.size;
        const std::vector<uint8_t> bytes = ReadPiecewise(file);
        Check(bytes.size() == length && offset <= size && size - offset >= length &&
              std::equal(bytes.begin(), bytes.end(), data + offset));
      }
      TBFileFlags = TBFILE_NO_DISK;
      TBFile text(name.c_str(), "rt");
      if (text.stream != nullptr) ReadPiecewise(text);
      TBFile named(("Fuzz.tbv|" + name).c_str(), "rb");
      if (named.stream != nullptr) ReadPiecewise(named);
      TBFile writing(("Fuzz.tbv|" + name).c_str(), "r+b");
      Check(writing.stream == nullptr);
    }
  }
  TBUnmountVolumes(kArchiveGroup);
  TBFileFlags = 0;
  // Mounted, refused or read, the archive stays as it was.
  const std::vector<uint8_t> after = FuzzReadFile("Fuzz.tbv");
  Check(after.size() == size && std::equal(after.begin(), after.end(), data));
}

// The input as members: per member a name length (1-31), the name, a u16 size and the bytes.
std::vector<VolpackMember> Members(const uint8_t* data, size_t size) {
  std::vector<VolpackMember> members;
  size_t at = 0;
  while (at < size && members.size() < 12) {
    const size_t nameLength = data[at++] % 31 + 1;
    if (size - at < nameLength + 2) break;
    VolpackMember member;
    member.name.assign(reinterpret_cast<const char*>(data + at), nameLength);
    at += nameLength;
    const size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
    at += 2;
    member.bytes.assign(data + at, data + at + length);
    at += length;
    members.push_back(std::move(member));
  }
  return members;
}

void PackAndReadBack(const uint8_t* data, size_t size) {
  const std::vector<VolpackMember> members = Members(data, size);
  std::vector<uint8_t> archive;
  std::string error;
  VolpackOptions options;
  options.attempts = 64;
  if (members.empty() || !VolpackBuild(members, archive, error, options)) return;
  FuzzWriteFile("Packed.tbv", archive.data(), archive.size());
  Check(TBMountVolume("Packed.tbv", kPackedGroup, 1));
  TBFileFlags = TBFILE_NO_DISK | TBFILE_BORROW;
  for (const VolpackMember& member : members) {
    // The packer's names hold no NUL; a name the reader cuts at a NUL is another name.
    if (std::memchr(member.name.data(), 0, member.name.size()) != nullptr) continue;
    TBFile file(member.name.c_str(), "rb");
    Check(file.stream != nullptr);
    std::vector<uint8_t> bytes(member.bytes.size() + 1);
    bytes.resize(file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
    Check(bytes == member.bytes);
  }
  TBFileFlags = 0;
  TBUnmountVolumes(kPackedGroup);
}

void WriteSeeds(const std::string& folder) {
  std::vector<uint8_t> archive;
  std::string error;
  const std::vector<VolpackMember> lake = {
      {"Lake.txt", {'d', 'e', 'p', 't', 'h', '\r', '\n', '1', '2', '\n'}},
      {"Fish.bin", {0x54, 0x58, 0x54, 0x3A, 4, 0, 0, 0, 1, 2, 3, 4, 0xFF}},
      {"Empty.dat", {}},
  };
  if (VolpackBuild(lake, archive, error)) FuzzWriteSeed(folder, "lake.tbv", archive);
  std::vector<VolpackMember> tiles;
  for (int i = 0; i < 24; ++i) tiles.push_back({"Tile" + std::to_string(i) + ".tbb", {static_cast<uint8_t>(i)}});
  if (VolpackBuild(tiles, archive, error)) FuzzWriteSeed(folder, "tiles.tbv", archive);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  TBFile::InitCache(256, 4);
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadArchive(data, size);
  PackAndReadBack(data, size);
  return 0;
}
