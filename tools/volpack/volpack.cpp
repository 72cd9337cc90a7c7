/*
 * Packs a folder into a volume archive: VolpackFolder collects the folder's regular files, leaving
 * out the output and its save temporaries, sorts them and reads each whole into a member.
 * VolpackBuild then checks the names and searches for hash key positions and weights that give
 * every name a distinct hash. It lays out the header, the directory of hash and offset pairs and
 * the member records. The finished bytes go to PlatformSaveFile. With a fixed seed and sorted
 * input, one folder yields the same archive bytes each run.
 */
#include "tools/volpack/volpack.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <strings.h>

#include "platform/savefile.h"
#include "toolbox/tbvolume.h"

namespace {

// Little-endian, low byte first: 0x1234 is written as 0x34 then 0x12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A small deterministic generator, so that a folder always packs to the same bytes.
uint32_t NextRandom(uint32_t& state) {
  // Xorshift steps; a state of zero stays zero, which is why a zero seed becomes 1 below.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// A failed set insert marks the first pair of names with one hash.
bool HashesApart(const std::vector<VolpackMember>& members, const uint8_t keys[4], const uint8_t weights[32]) {
  std::set<uint32_t> seen;
  for (const VolpackMember& m : members)
    if (!seen.insert(TBVolume::Hash(m.name.c_str(), keys, weights, nullptr)).second) return false;
  return true;
}

}  // namespace

bool VolpackBuild(const std::vector<VolpackMember>& members, std::vector<uint8_t>& archive, std::string& error,
                  const VolpackOptions& options) {
  archive.clear();
  // The member count is written as a u16 in the header.
  if (members.size() > 0xFFFF) {
    error = "more than 65535 members";
    return false;
  }
  if (options.version > TBVOLUME_MAX_VERSION) {
    error = "version above " + std::to_string(TBVOLUME_MAX_VERSION);
    return false;
  }
  size_t longest = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    const std::string& n = members[i].name;
    // Names are copied into a zero-filled fixed-size field, so a name limited to 31 characters
    // leaves room for a terminating zero.
    if (n.empty() || n.size() > 31 || n.find_first_of("\\/:|") != std::string::npos) {
      error = "member name \"" + n + "\" is empty, longer than 31 characters or holds a separator";
      return false;
    }
    // Pairwise case-blind check, so "Readme.txt" and "README.TXT" are refused together.
    for (size_t j = 0; j < i; ++j) {
      if (strcasecmp(members[j].name.c_str(), n.c_str()) == 0) {
        error = "members \"" + members[j].name + "\" and \"" + n + "\" have the same name";
        return false;
      }
    }
    longest = std::max(longest, n.size());
  }
  // First the plain choice (the first four characters, rising weights), then random ones
  // with key positions inside the longest name.
  uint8_t keys[4] = {0, 1, 2, 3};
  uint8_t weights[32];
  for (int i = 0; i < 32; ++i) weights[i] = static_cast<uint8_t>(i + 1);
  uint32_t state = options.seed ? options.seed : 1;
  bool apart = HashesApart(members, keys, weights);
  for (int attempt = 0; !apart && attempt < options.attempts; ++attempt) {
    // Keeps key positions inside the longest name; with a longest name of 10, keys fall in 0 to 9.
    const uint32_t span = longest ? static_cast<uint32_t>(longest) : 1;
    for (uint8_t& k : keys) k = static_cast<uint8_t>(NextRandom(state) % span);
    // Only the low byte of each random value is kept, so a weight can be 0.
    for (uint8_t& w : weights) w = static_cast<uint8_t>(NextRandom(state));
    apart = HashesApart(members, keys, weights);
  }
  if (!apart) {
    error = "no key positions and weights keep every member hash apart";
    return false;
  }
  // Each directory entry is 8 bytes (hash and offset), so with 3 members the first record starts
  // 24 bytes after the header.
  uint64_t offset = TBVOLUME_HEADER_SIZE + members.size() * 8;
  std::vector<uint32_t> offsets;
  for (const VolpackMember& m : members) {
    offsets.push_back(static_cast<uint32_t>(offset));
    offset += TBVOLUME_MEMBER_HEADER + m.bytes.size();
    // Checked after each member because the stored offsets are u32.
    if (offset > 0xFFFFFFFFull) {
      error = "the archive would pass 4 GB";
      return false;
    }
  }
  archive.reserve(static_cast<size_t>(offset));
  // Header: the 9-byte magic with its zero, u16 version, u16 count, 4 key positions and 32
  // weights.
  const char magic[9] = {'T', 'B', 'V', 'o', 'l', 'u', 'm', 'e', 0};
  archive.insert(archive.end(), magic, magic + 9);
  PutU16(archive, static_cast<uint16_t>(options.version));
  PutU16(archive, static_cast<uint16_t>(members.size()));
  archive.insert(archive.end(), keys, keys + 4);
  archive.insert(archive.end(), weights, weights + 32);
  // Directory entries follow member order, matching the offsets computed above.
  for (size_t i = 0; i < members.size(); ++i) {
    PutU32(archive, TBVolume::Hash(members[i].name.c_str(), keys, weights, nullptr));
    PutU32(archive, offsets[i]);
  }
  for (const VolpackMember& m : members) {
    // Zero-filled so shorter names are padded with zeros.
    char name[TBVOLUME_NAME_SIZE] = {};
    std::memcpy(name, m.name.c_str(), m.name.size());
    archive.insert(archive.end(), name, name + TBVOLUME_NAME_SIZE);
    PutU32(archive, static_cast<uint32_t>(m.bytes.size()));
    archive.insert(archive.end(), m.bytes.begin(), m.bytes.end());
  }
  return true;
}

bool VolpackFolder(const std::string& folder, const std::string& output, std::string& error,
                   const VolpackOptions& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The archive and its temporaries are left out when they lie in the folder packed.
  std::error_code ignored;
  // Errors are ignored here; weakly_canonical still gives a path when the output does not exist
  // yet.
  const fs::path target = fs::weakly_canonical(fs::absolute(output, ignored), ignored);
  auto isOutput = [&](const fs::path& file) {
    std::error_code failed;
    // equivalent reports an error when the output is not there, so only a clean match counts.
    if (fs::equivalent(file, target, failed) && !failed) return true;
    return PlatformIsSaveTemporary(file.filename().string(), target.filename().string()) &&
           fs::weakly_canonical(file, failed).parent_path() == target.parent_path() && !failed;
  };
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file() && !isOutput(e.path())) files.push_back(e.path());
  // A folder that cannot be opened leaves the loop empty, so the error is caught only here.
  if (ec) {
    error = "cannot read folder " + folder;
    return false;
  }
  // Sorting fixes the member order, keeping the packed bytes the same between runs.
  std::sort(files.begin(), files.end());
  std::vector<VolpackMember> members;
  for (const fs::path& p : files) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      error = "cannot read " + p.string();
      return false;
    }
    // Only the file-name part becomes the member name.
    members.push_back({p.filename().string(), std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
  }
  std::vector<uint8_t> archive;
  if (!VolpackBuild(members, archive, error, options)) return false;
  // Through a temporary beside the output, renamed over it when whole: a failed write leaves
  // the old archive as it was.
  if (!PlatformSaveFile(output, archive.data(), archive.size())) {
    error = "cannot write " + output;
    return false;
  }
  return true;
}
