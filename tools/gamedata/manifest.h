// The data set's manifest: one line per file the builder wrote, sorted by name (bytewise, the
// folders' parts joined with '/'), each line the file's SHA-256 in lower-case hex, its size in
// bytes and its name, separated by single spaces:
//   "3a7bd3e2...c1 118196 Tacklebox.tbv"
// The name comes last and runs to the line's end, so names with spaces ("Tidewake Help.htm") read
// back whole. The text is the same for the same files wherever the folder lies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The manifest's file name, beside the data set.
constexpr const char* kDataSetManifest = "DataSet.manifest";

struct ManifestEntry {
  std::string name;  // relative to the data set's folder, '/' between folders
  uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
};

// The SHA-256 of the bytes, in lower-case hex.
std::string ManifestSha256(const uint8_t* bytes, size_t count);

// The entries of every regular file under the folder but the manifest itself, sorted by name.
// False, with a reason, when the folder cannot be walked or a file cannot be read.
bool ManifestScan(const std::string& folder, std::vector<ManifestEntry>& entries, std::string& error);

std::string ManifestText(const std::vector<ManifestEntry>& entries);
// False, with the line's number, on a line that is not "HASH SIZE NAME".
bool ManifestParse(const std::string& text, std::vector<ManifestEntry>& entries, std::string& error);

// The manifest file of the folder read back; an empty list when there is none. False, with a
// reason, when it exists but cannot be read or parsed.
bool ManifestRead(const std::string& folder, std::vector<ManifestEntry>& entries, std::string& error);
