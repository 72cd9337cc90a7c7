// The volume packer: writes ".tbv" archives, which the game only reads. It chooses the
// hash key positions and weights so that no two member names hash alike (the reader finds
// only the first of two names with one hash) and refuses what it cannot make so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VolpackMember {
  std::string name;  // file-name part only, at most 31 characters
  std::vector<uint8_t> bytes;
};

struct VolpackOptions {
  int16_t version = 1;
  uint32_t seed = 1;         // of the search for keys and weights
  int attempts = 4096;       // key and weight choices tried before giving up
};

// Lays out an archive: header, directory in member order, then each member's 32-byte name,
// u32 size and bytes. False, with a reason in error, when a name is empty, too long, holds a
// separator, is repeated (case-blind), or the names cannot be hashed apart.
bool VolpackBuild(const std::vector<VolpackMember>& members, std::vector<uint8_t>& archive, std::string& error,
                  const VolpackOptions& options = {});

// Packs the regular files of a folder (not its subfolders), sorted by name, into an archive
// file; the archive itself and the temporaries its saves make are left out when they lie in the
// folder. Nothing is written when the archive cannot be built, and a failed write leaves the old
// archive untouched.
bool VolpackFolder(const std::string& folder, const std::string& output, std::string& error,
                   const VolpackOptions& options = {});
