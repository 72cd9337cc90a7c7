// Fuzz target over profile (.ini) files. Each input is read (sections, keys, values), then one key
// is written: an existing one or a new one, in an existing section or a new one. A write that is
// refused leaves the file byte for byte; a write that succeeds reads back, leaves every other
// value as it read, changes only its own line (every other line comes back byte for byte) and,
// done again, changes nothing. Seeds: files the profile writer makes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <tuple>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "platform/profile.h"

namespace {

constexpr const char* kFile = ".\\fuzz.ini";
constexpr const char* kWritten = "written";

void Check(bool condition) {
  if (!condition) std::abort();
}

// A NUL-separated list ended by an empty name.
std::vector<std::string> Names(const char* section) {
  static char list[16384];
  GetPrivateProfileStringA(section, nullptr, "", list, sizeof list, kFile);
  std::vector<std::string> names;
  for (const char* p = list; *p != 0 && names.size() < 16; p += names.back().size() + 1) names.emplace_back(p);
  return names;
}

std::string Value(const std::string& section, const std::string& key) {
  static char value[8192];
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "\x01missing", value, sizeof value, kFile);
  return value;
}

using Entry = std::tuple<std::string, std::string, std::string>;  // section, key, value

std::vector<Entry> Entries() {
  std::vector<Entry> entries;
  for (const std::string& section : Names(nullptr))
    for (const std::string& key : Names(section.c_str())) entries.emplace_back(section, key, Value(section, key));
  return entries;
}

bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The file's lines, each with its own line end.
std::vector<std::string> Lines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (const uint8_t c : bytes) {
    line += static_cast<char>(c);
    if (c == '\n') lines.push_back(std::move(line)), line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool IsKeyLine(std::string_view line, const std::string& key) {
  line = Trim(line);
  const size_t eq = line.find('=');
  return eq != std::string_view::npos && line.front() != ';' && line.front() != '[' && Same(Trim(line.substr(0, eq)), key);
}

// Between the old and the new file only the written key's line may differ, beside a new section
// header and a blank line before it; a last line without its line end may gain one, when lines
// come after it (it is then no longer the file's last line).
void CheckOnlyTheKeyChanged(std::vector<std::string> before, const std::vector<std::string>& after,
                            const std::string& section, const std::string& key) {
  if (!before.empty() && before.back().back() != '\n' && before.size() <= after.size() &&
      after.back() != before.back()) {
    const std::string& grown = after[before.size() - 1];
    if (grown == before.back() + "\n" || grown == before.back() + "\r\n") before.back() = grown;
  }
  size_t prefix = 0, suffix = 0;
  while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
  while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  const size_t removed = before.size() - prefix - suffix, added = after.size() - prefix - suffix;
  Check(removed <= 1 && added <= 3);
  if (removed == 1) Check(IsKeyLine(before[prefix], key));
  int keyLines = 0;
  for (size_t i = prefix; i < prefix + added; ++i) {
    const std::string_view line = Trim(after[i]);
    if (IsKeyLine(line, key) && line.substr(line.find('=') + 1) == kWritten) ++keyLines;
    else Check(line.empty() || line == "[" + section + "]");
  }
  Check(added == 0 ? removed == 0 : keyLines == 1);
}

void WriteSeeds(const std::string& folder) {
  WritePrivateProfileStringA("Game", "WinXPos", "-7777", kFile);
  WritePrivateProfileStringA("Game", "WinYPos", "120", kFile);
  WritePrivateProfileStringA("Angler", "Name", "\"Ada Brackwen\"", kFile);
  WritePrivateProfileStringA("Angler", "Lure", " Spinnerbait ; blue", kFile);
  WritePrivateProfileStringA("Lakes", "Last", "C:\\Games\\Tidewake\\Lake.tbv", kFile);
  FuzzWriteSeed(folder, "lf.ini", FuzzReadFile("fuzz.ini"));
  FuzzWriteFile("fuzz.ini", "[Game]\r\nWinXPos=10\r\n", 21);
  WritePrivateProfileStringA("Sound", "Volume", "80", kFile);
  FuzzWriteSeed(folder, "crlf.ini", FuzzReadFile("fuzz.ini"));
  // A key goes into [S], above a last line without its end that stays so, after a line that
  // equals it with a CR LF.
  FuzzWriteSeed(folder, "unended.ini", "[S]\r\nA=1\r\n[T]\r\nW\r\nW");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  FuzzWriteFile("fuzz.ini", data, size);
  std::vector<Entry> entries = Entries();
  // An existing section or a new one; in it an existing key or a new one. Listed names are
  // trimmed, unless a NUL in the file cut them short: a piece after such a NUL is not a name in
  // the file (it may be "[Sound", whose key line would read as a section), so a file holding a NUL
  // gets new names.
  std::string section = "Fuzz", key = "Probe";
  if (!entries.empty() && size % 2 == 1 && std::memchr(data, 0, size) == nullptr) {
    const auto& [s, k, v] = entries[size / 2 % entries.size()];
    if (Trim(s) == s) section = s;
    if (Trim(k) == k && size % 4 == 1) key = k;
  }
  if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), kWritten, kFile)) {
    Check(FuzzReadFile("fuzz.ini") == input);
    return 0;
  }
  Check(Value(section, key) == kWritten);
  std::erase_if(entries, [&](const Entry& e) { return Same(std::get<0>(e), section) && Same(std::get<1>(e), key); });
  for (const auto& [s, k, v] : entries) Check(Value(s, k) == v);
  const std::vector<uint8_t> written = FuzzReadFile("fuzz.ini");
  CheckOnlyTheKeyChanged(Lines(input), Lines(written), section, key);
  Check(WritePrivateProfileStringA(section.c_str(), key.c_str(), kWritten, kFile));
  Check(FuzzReadFile("fuzz.ini") == written);
  return 0;
}
