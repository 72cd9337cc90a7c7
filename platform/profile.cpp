#include "platform/profile.h"

#include "platform/files.h"
#include "platform/savefile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A line of a profile file: its text and its own line end ("\n", "\r\n", a lone "\r", or none
// at the end of the file), kept so that a write gives back every other line byte for byte.
struct Line {
  std::string text;
  std::string end;
};

struct Profile {
  std::vector<Line> lines;
  const char* eol = "\n";  // for new lines: CR LF when the file has any; new files get LF
};

// Loads the file; a missing file is empty. False only when the file exists but cannot be read.
bool Load(const std::string& path, Profile& profile) {
  std::string bytes;
  const PlatformLoadResult result = PlatformLoadFile(path, bytes);
  if (result == PlatformLoadResult::Failed) return false;
  if (bytes.find("\r\n") != std::string::npos) profile.eol = "\r\n";
  std::string_view rest(bytes);
  while (!rest.empty()) {
    const size_t cut = rest.find('\n');
    std::string_view text = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    Line line;
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
      line.end = "\r";
    }
    if (cut != std::string_view::npos) line.end += '\n';
    line.text = text;
    profile.lines.push_back(std::move(line));
  }
  return true;
}

// The file's bytes: each line with its own end; a line that was last without a line feed and
// now has lines after it gets one.
std::string Bytes(const Profile& profile) {
  std::string bytes;
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    const Line& line = profile.lines[i];
    bytes += line.text;
    bytes += line.end;
    if (i + 1 < profile.lines.size() && (line.end.empty() || line.end.back() != '\n'))
      bytes += line.end.empty() ? profile.eol : "\n";
  }
  return bytes;
}

bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  const size_t close = line.find(']');
  name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  return true;
}

bool KeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return false;
  const size_t eq = trimmed.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(trimmed.substr(0, eq));
  value = Trim(trimmed.substr(eq + 1));
  return true;
}

// The lines [first, end) of the first section of that name: its header and its body.
bool FindSection(const Profile& profile, std::string_view section, size_t& first, size_t& end) {
  std::string_view name;
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    if (!SectionName(profile.lines[i].text, name) || !SameName(name, section)) continue;
    first = i;
    for (end = i + 1; end < profile.lines.size() && !SectionName(profile.lines[end].text, name); ++end) {}
    return true;
  }
  return false;
}

// The line of the key inside the section's lines, or end.
size_t FindKey(const Profile& profile, size_t first, size_t end, std::string_view wanted) {
  std::string_view key, value;
  for (size_t i = first + 1; i < end; ++i)
    if (KeyLine(profile.lines[i].text, key, value) && SameName(key, wanted)) return i;
  return end;
}

DWORD CopyText(std::string_view text, LPSTR out, DWORD size) {
  const DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

// Names as a NUL-separated list ended by an empty name; a list that does not fit is cut
// and still ends with two NULs.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR out, DWORD size) {
  std::string list;
  for (std::string_view name : names) {
    list += name;
    list += '\0';
  }
  list += '\0';
  if (list.size() == 1) list += '\0';
  if (list.size() <= size) {
    std::memcpy(out, list.data(), list.size());
    return names.empty() ? 0 : static_cast<DWORD>(list.size() - 1);
  }
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

bool HasLineBreak(const char* s) { return s && (std::strchr(s, '\n') || std::strchr(s, '\r')); }

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  Profile profile;
  std::string path;
  if (lpFileName && *lpFileName && PlatformPosixPath(lpFileName, path)) Load(path, profile);
  std::vector<std::string_view> names;
  std::string_view name, key, value;
  if (!lpAppName) {
    for (const Line& line : profile.lines)
      if (SectionName(line.text, name)) names.push_back(name);
    return CopyList(names, lpReturnedString, nSize);
  }
  size_t first = 0, end = 0;
  const bool found = FindSection(profile, lpAppName, first, end);
  if (!lpKeyName) {
    for (size_t i = first + 1; found && i < end; ++i)
      if (KeyLine(profile.lines[i].text, key, value)) names.push_back(key);
    return CopyList(names, lpReturnedString, nSize);
  }
  if (found) {
    const size_t at = FindKey(profile, first, end, lpKeyName);
    if (at < end && KeyLine(profile.lines[at].text, key, value)) {
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      return CopyText(value, lpReturnedString, nSize);
    }
  }
  std::string_view fallback = lpDefault ? lpDefault : "";
  while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
  return CopyText(fallback, lpReturnedString, nSize);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  if (!lpAppName || !lpFileName || !*lpFileName) return FALSE;
  if (HasLineBreak(lpAppName) || std::strchr(lpAppName, ']') || HasLineBreak(lpKeyName) ||
      (lpKeyName && std::strchr(lpKeyName, '=')) || HasLineBreak(lpString))
    return FALSE;
  std::string path;
  if (!PlatformPosixPath(lpFileName, path)) return FALSE;
  // Held from the read to the save: a writer in another process waits for this one.
  const PlatformFileLock lock(path);
  Profile profile;
  if (!lock.Held() || !Load(path, profile)) return FALSE;
  size_t first = 0, end = 0;
  const bool found = FindSection(profile, lpAppName, first, end);
  auto& lines = profile.lines;
  if (!lpKeyName) {
    if (!found) return TRUE;
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(first), lines.begin() + static_cast<ptrdiff_t>(end));
  } else if (!lpString) {
    const size_t at = found ? FindKey(profile, first, end, lpKeyName) : end;
    if (at >= end) return TRUE;
    lines.erase(lines.begin() + static_cast<ptrdiff_t>(at));
  } else if (found) {
    const size_t at = FindKey(profile, first, end, lpKeyName);
    std::string_view key, value;
    if (at < end && KeyLine(lines[at].text, key, value)) {
      // The key keeps its spelling in the file, the line its line end.
      lines[at].text = std::string(key) + "=" + lpString;
    } else {
      size_t after = end;  // behind the section's last non-blank line
      while (after > first + 1 && Trim(lines[after - 1].text).empty()) --after;
      lines.insert(lines.begin() + static_cast<ptrdiff_t>(after),
                   Line{std::string(lpKeyName) + "=" + lpString, profile.eol});
    }
  } else {
    if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(Line{"", profile.eol});
    lines.push_back(Line{std::string("[") + lpAppName + "]", profile.eol});
    lines.push_back(Line{std::string(lpKeyName) + "=" + lpString, profile.eol});
  }
  return PlatformSaveFile(path, Bytes(profile)) ? TRUE : FALSE;
}
