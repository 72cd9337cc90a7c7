#include "toolbox/tbregistry.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kResultSize = 4096;
constexpr size_t kPathSize = sizeof(TBRegistry::path);
constexpr const char kMissing[] = "tirsnf";

// One result buffer per class: a read overwrites the previous read's text.
char gRegistryResult[kResultSize];
char gWinXRegistryResult[kResultSize];

// The program file's path, as the module file name gives it.
const char* ProgramPath() {
  static char path[300];
  if (!path[0]) GetModuleFileNameA(nullptr, path, sizeof path);
  return path;
}

// The program's file name without folder and extension, cut to `room` characters. The
// last component is taken whether or not it has an extension: programs here have none.
void ProgramName(char* out, size_t room) {
  const char* path = ProgramPath();
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  const char* dot = TBStrRChr(name, '.');
  size_t n = dot && dot != name ? static_cast<size_t>(dot - name) : std::strlen(name);
  if (n > room) n = room;
  std::memcpy(out, name, n);
  out[n] = 0;
}

// The section used when none is given: the program's name, computed once.
const char* DefaultSection() {
  static char section[65];
  static bool made = false;
  if (!made) {
    ProgramName(section, sizeof section - 1);
    made = true;
  }
  return section;
}

// Appends text at the end of the path; false (nothing appended) when it would not fit.
bool Append(char* path, const char* text) {
  const size_t used = std::strlen(path), more = std::strlen(text);
  if (used + more >= kPathSize) return false;
  std::memcpy(path + used, text, more + 1);
  return true;
}

// The default as a result: a text, and (for key lists) an empty list after it.
void CopyDefault(char* result, const char* defaultValue) {
  size_t n = defaultValue ? std::strlen(defaultValue) : 0;
  if (n > kResultSize - 2) n = kResultSize - 2;
  if (n) std::memcpy(result, defaultValue, n);
  result[n] = 0;
  result[n + 1] = 0;
}

// A malloc copy of a name list held in a result buffer, up to and including its empty name.
char* CopyList(const char* result) {
  size_t used = 0;
  while (used < kResultSize - 1 && result[used]) used += strnlen(result + used, kResultSize - 1 - used) + 1;
  if (used > kResultSize - 1) used = kResultSize - 1;
  char* list = static_cast<char*>(std::malloc(used + 1));
  if (!list) return nullptr;
  std::memcpy(list, result, used);
  list[used] = 0;
  return list;
}

// Splits the composed path at its last backslash: the path keeps the key path and the
// value name is returned. A composed path with a key always holds a backslash.
const char* SplitValueName(char* path) {
  char* cut = TBStrRChr(path, '\\');
  if (!cut) return path + std::strlen(path);
  *cut = 0;
  return cut + 1;
}

struct RootName {
  const char* name;
  uintptr_t key;
};
constexpr RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", 0x80000000u},     {"HKEY_CURRENT_USER", 0x80000001u},
    {"HKEY_LOCAL_MACHINE", 0x80000002u},    {"HKEY_USERS", 0x80000003u},
    {"HKEY_PERFORMANCE_DATA", 0x80000004u}, {"HKEY_CURRENT_CONFIG", 0x80000005u},
    {"HKEY_DYN_DATA", 0x80000006u},
};

bool IsIniName(const char* name) {
  const char* dot = TBStrRChr(name, '.');
  return dot && TBStrNICmp(dot, ".ini", 4) == 0;
}

TBWinXRegistry gSystemRegistry(nullptr);

}  // namespace

TBRegistry* TBSystemRegistry = &gSystemRegistry;

// ---- profile helpers ------------------------------------------------------------------

bool TBIniRead(const char* section, const char* key, char* buffer, int size, const char* file) {
  if (!buffer || size <= 0) return false;
  GetPrivateProfileStringA(section ? section : DefaultSection(), key, kMissing, buffer, static_cast<DWORD>(size),
                           file);
  if (TBStrCmp(buffer, kMissing) == 0) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

bool TBIniWrite(const char* section, const char* key, const char* value, const char* file) {
  return WritePrivateProfileStringA(section ? section : DefaultSection(), key, value, file) != FALSE;
}

// ---- TBRegistry -----------------------------------------------------------------------

TBRegistry::TBRegistry(const char* name) : path{}, rootEnd(nullptr) { TBRegistry::Open(name); }

TBRegistry::~TBRegistry() = default;

TBRegistry* TBRegistry::Create(const char* name) { return new TBRegistry(name); }

void TBRegistry::OpenNothing() {
  path[0] = 0;
  rootEnd = nullptr;
}

void TBRegistry::Open(const char* name) {
  OpenNothing();
  TBStrCpy(path, "Brackwen\\Private\\");
  bool fits = true;
  if (!name) {
    char program[300];
    ProgramName(program, sizeof program - 1);
    fits = Append(path, program);
  } else if (IsIniName(name)) {
    if (TBStrRChr(name, '.') == name) {
      // Just an extension: the program's own path, relative to the current folder, with it.
      path[0] = 0;
      fits = Append(path, TBMakeRelativePath(".", ProgramPath()));
      char* extension = TBStrRChr(path, '.');
      if (extension && extension > TBStrRChr(path, '\\')) *extension = 0;
      fits = fits && Append(path, name);
    } else {
      path[0] = 0;
      fits = Append(path, name);
    }
    if (!fits) OpenNothing();
    return;
  } else {
    fits = Append(path, name[0] == '\\' ? name + 1 : name);
  }
  if (!fits) return OpenNothing();
  rootEnd = path + std::strlen(path);
}

bool TBRegistry::ComposePath(const char* section, const char* key) {
  if (!rootEnd) return true;
  *rootEnd = 0;
  bool fits = true;
  if (section) fits = (section[0] == '\\' || Append(path, "\\")) && Append(path, section);
  if (fits && key) fits = Append(path, "\\") && Append(path, key[0] == '\\' ? key + 1 : key);
  if (!fits) *rootEnd = 0;
  return fits;
}

char* TBRegistry::ReadProfile(char* result, const char* section, const char* key, const char* defaultValue) {
  // In registry mode the section joins the root path, which names the profile file.
  const bool fits = ComposePath(section, nullptr);
  if (!fits || !TBIniRead(section, key, result, kResultSize, path)) CopyDefault(result, defaultValue);
  if (key) return result;
  return CopyList(result);
}

char* TBRegistry::ReadString(const char* section, const char* key, const char* defaultValue) {
  return ReadProfile(gRegistryResult, section, key, defaultValue);
}

int TBRegistry::ReadInt(const char* section, const char* key, int defaultValue) {
  return TBAtoi(ReadString(section, key, TBFormatTemp("%d", defaultValue)));
}

bool TBRegistry::WriteInt(const char* section, const char* key, int value) {
  return WriteString(section, key, TBFormatTemp("%d", value));
}

bool TBRegistry::WriteString(const char* section, const char* key, const char* value) {
  if (!ComposePath(section, nullptr)) return false;
  return TBIniWrite(section, key, value, path);
}

// ---- TBWinXRegistry -------------------------------------------------------------------

TBWinXRegistry::TBWinXRegistry(const char* name) : TBRegistry(nullptr), rootKey(nullptr) {
  TBWinXRegistry::Open(name);
}

TBWinXRegistry::~TBWinXRegistry() = default;

TBRegistry* TBWinXRegistry::Create(const char* name) { return new TBWinXRegistry(name); }

void TBWinXRegistry::Open(const char* name) {
  rootKey = nullptr;
  OpenNothing();
  const char* rest = name;
  if (const char* slash = TBStrChr(name, '\\'); slash && slash > name) {
    const uint32_t length = static_cast<uint32_t>(slash - name);
    for (const RootName& root : kRoots) {
      if (TBStrNICmp(name, root.name, length) == 0) {
        rootKey = reinterpret_cast<HKEY>(root.key);
        rest = slash + 1;
        break;
      }
    }
  }
  const char* lastSlash = TBStrRChr(rest, '\\');
  if (!rootKey && !TBStrChr(lastSlash ? lastSlash : rest, '.')) {
    rootKey = HKEY_CURRENT_USER;
    TBStrCpy(path, "Software\\Brackwen\\");
  }
  bool fits = true;
  if (!rest) {
    char program[300];
    ProgramName(program, sizeof program - 1);
    fits = Append(path, program);
  } else if (IsIniName(rest)) {
    TBRegistry::Open(rest);
    rootKey = nullptr;
    return;
  } else {
    fits = Append(path, rootKey && rest[0] == '\\' ? rest + 1 : rest);
  }
  if (!fits) {
    rootKey = nullptr;
    return OpenNothing();
  }
  rootEnd = path + std::strlen(path);
}

char* TBWinXRegistry::ReadString(const char* section, const char* key, const char* defaultValue) {
  char* result = gWinXRegistryResult;
  if (!rootKey) return ReadProfile(result, section, key, defaultValue);
  HKEY opened = nullptr;
  if (!key) {
    if (!ComposePath(section, nullptr) || RegOpenKeyExA(rootKey, path, 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS)
      return nullptr;
    DWORD used = 0;
    for (DWORD index = 0; used < kResultSize - 1; ++index) {
      DWORD room = kResultSize - 1 - used;  // the name and its NUL
      if (RegEnumValueA(opened, index, result + used, &room, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      used += room + 1;
    }
    RegCloseKey(opened);
    result[used] = 0;
    return CopyList(result);
  }
  if (!ComposePath(section, key)) {
    CopyDefault(result, defaultValue);
    return result;
  }
  const char* valueName = SplitValueName(path);
  DWORD type = REG_NONE, size = kResultSize;
  LONG status = RegOpenKeyExA(rootKey, path, 0, KEY_ALL_ACCESS, &opened);
  if (status == ERROR_SUCCESS) {
    status = RegQueryValueExA(opened, valueName, nullptr, &type, reinterpret_cast<BYTE*>(result), &size);
    RegCloseKey(opened);
  }
  // Only strings are read, and always terminated: a value stored without its NUL, or
  // filling the whole buffer, is cut rather than read past.
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    CopyDefault(result, defaultValue);
    return result;
  }
  result[size < kResultSize ? size : kResultSize - 1] = 0;
  if (TBStrCmp(result, kMissing) == 0) CopyDefault(result, defaultValue);
  return result;
}

bool TBWinXRegistry::WriteString(const char* section, const char* key, const char* value) {
  if (!rootKey) return TBRegistry::WriteString(section, key, value);
  if (!key) {
    if (!section) return false;
    key = section;
    section = nullptr;
  }
  if (!ComposePath(section, key)) return false;
  const char* valueName = SplitValueName(path);
  HKEY opened = nullptr;
  if (RegCreateKeyExA(rootKey, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const char* text = value ? value : "";
  const LONG status =
      RegSetValueExA(opened, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), TBStrLen(text) + 1);
  RegCloseKey(opened);
  return status == ERROR_SUCCESS;
}
