#include "platform/registry.h"

#include "platform/files.h"
#include "platform/savefile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

// Index = predefined handle value - 0x80000000.
constexpr const char* kRoots[7] = {"HKEY_CLASSES_ROOT",    "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE",
                                   "HKEY_USERS",           "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                   "HKEY_DYN_DATA"};
constexpr std::string_view kHeader = "tidewake registry 1";
// Keys nest at most this deep below their root (as on Windows). A deeper file is refused, and
// no call makes a deeper key, so that no save can write a file that the next read refuses.
constexpr size_t kMaxDepth = 512;

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct Key {
  std::string name;
  std::vector<Value> values;  // in the order they were first set
  std::vector<std::unique_ptr<Key>> subkeys;
};

struct Store {
  Key roots[7];
};

// What a handle stands for: a root and a path below it. The key itself is looked up
// again on each call, since the file is read afresh each time.
struct OpenKey {
  int root;
  std::vector<std::string> path;
};

std::mutex gLock;
std::set<const OpenKey*> gOpenKeys;

bool SameKeyName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int RootIndex(HKEY key) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(key);
  return v >= 0x80000000u && v <= 0x80000006u ? static_cast<int>(v - 0x80000000u) : -1;
}

bool Resolve(HKEY key, OpenKey& out) {
  const int root = RootIndex(key);
  if (root >= 0) {
    out = OpenKey{root, {}};
    return true;
  }
  const auto* open = reinterpret_cast<const OpenKey*>(key);
  if (gOpenKeys.count(open) == 0) return false;
  out = *open;
  return true;
}

// Splits "A\B\C" into its parts; empty parts (doubled or edge backslashes) are skipped.
void AppendSubKey(const char* subKey, std::vector<std::string>& path) {
  if (!subKey) return;
  std::string part;
  for (const char* p = subKey;; ++p) {
    if (*p == '\\' || *p == 0) {
      if (!part.empty()) path.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
}

Key* Child(Key& parent, std::string_view name, bool create) {
  for (auto& sub : parent.subkeys)
    if (SameKeyName(sub->name, name)) return sub.get();
  if (!create) return nullptr;
  parent.subkeys.push_back(std::make_unique<Key>());
  parent.subkeys.back()->name = name;
  return parent.subkeys.back().get();
}

Key* Walk(Store& store, const OpenKey& at, bool create, bool* created = nullptr) {
  Key* key = &store.roots[at.root];
  for (const std::string& part : at.path) {
    Key* next = Child(*key, part, false);
    if (!next && create) {
      next = Child(*key, part, true);
      if (created) *created = true;
    }
    if (!next) return nullptr;
    key = next;
  }
  return key;
}

Value* FindValue(Key& key, std::string_view name) {
  for (Value& v : key.values)
    if (SameKeyName(v.name, name)) return &v;
  return nullptr;
}

// ---- the file -------------------------------------------------------------------------
// Text, one record a line: a header line, then for each key a line "[ROOT\Part\Part]"
// followed by its values as "name=type:data". Bytes outside printable ASCII, '%' and the
// characters that would end a field are written as %HH, so any name or data round-trips.

constexpr struct { DWORD type; const char* name; } kTypeNames[] = {
    {REG_NONE, "none"}, {REG_SZ, "sz"}, {REG_EXPAND_SZ, "expand_sz"},
    {REG_BINARY, "binary"}, {REG_DWORD, "dword"}, {REG_MULTI_SZ, "multi_sz"}};

void Encode(std::string& out, std::string_view text, const char* special) {
  static const char hex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || c == '%' || std::strchr(special, c)) {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Decode(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

void WriteKey(std::string& out, const Key& key, std::string& path, bool isRoot) {
  const size_t mark = path.size();
  if (!isRoot) {
    path += '\\';
    Encode(path, key.name, "\\[]");
  }
  // Every key below a root gets its line, so that keys without values survive a save.
  if (!isRoot || !key.values.empty()) {
    out += '\n';
    out += '[';
    out += path;
    out += "]\n";
    for (const Value& v : key.values) {
      Encode(out, v.name, "=[");
      out += '=';
      const char* typeName = nullptr;
      for (const auto& t : kTypeNames)
        if (t.type == v.type) typeName = t.name;
      out += typeName ? std::string(typeName) : std::to_string(v.type);
      out += ':';
      Encode(out, v.data, "");
      out += '\n';
    }
  }
  for (const auto& sub : key.subkeys) WriteKey(out, *sub, path, false);
  path.resize(mark);
}

std::string Serialise(const Store& store) {
  std::string out(kHeader);
  out += '\n';
  for (int r = 0; r < 7; ++r) {
    std::string path = kRoots[r];
    WriteKey(out, store.roots[r], path, true);
  }
  return out;
}

bool ParseType(std::string_view text, DWORD& type) {
  for (const auto& t : kTypeNames)
    if (text == t.name) {
      type = t.type;
      return true;
    }
  if (text.empty() || text.size() > 10) return false;
  unsigned long long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 0xFFFFFFFFull) return false;
  type = static_cast<DWORD>(n);
  return true;
}

// Names reach the calls as C strings: a key or value name holding a NUL could never be named.
bool IsName(const std::string& part) { return !part.empty() && part.find('\0') == std::string::npos; }

bool Parse(std::string_view text, Store& store) {
  Key* current = nullptr;
  bool sawHeader = false;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!sawHeader) {
      if (line != kHeader) return false;
      sawHeader = true;
      continue;
    }
    if (line.front() == '[') {
      if (line.size() < 2 || line.back() != ']') return false;
      std::string_view path = line.substr(1, line.size() - 2);
      const size_t cut = path.find('\\');
      const std::string_view rootName = path.substr(0, cut);
      int root = -1;
      for (int r = 0; r < 7; ++r)
        if (rootName == kRoots[r]) root = r;
      if (root < 0) return false;
      current = &store.roots[root];
      path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
      for (size_t depth = 1; !path.empty(); ++depth) {
        const size_t next = path.find('\\');
        std::string part;
        if (depth > kMaxDepth || !Decode(path.substr(0, next), part) || !IsName(part)) return false;
        current = Child(*current, part, true);
        path = next == std::string_view::npos ? std::string_view() : path.substr(next + 1);
      }
      continue;
    }
    const size_t eq = line.find('=');
    const size_t colon = eq == std::string_view::npos ? eq : line.find(':', eq);
    if (!current || colon == std::string_view::npos) return false;
    Value v;
    if (!Decode(line.substr(0, eq), v.name) || v.name.find('\0') != std::string::npos ||
        !ParseType(line.substr(eq + 1, colon - eq - 1), v.type) || !Decode(line.substr(colon + 1), v.data))
      return false;
    if (Value* old = FindValue(*current, v.name)) *old = std::move(v);
    else current->values.push_back(std::move(v));
  }
  return true;
}

void Report(const char* what, const std::string& path) {
  if (std::getenv("TIDEWAKE_DEBUG")) std::fprintf(stderr, "registry: %s: %s\n", what, path.c_str());
}

// Reads the store from its file; a missing file is an empty store. A file that cannot
// be read or understood fails every call, so that no save can overwrite what it holds.
LONG Load(Store& store, std::string& path) {
  path = RegistryStorePath();
  std::string bytes;
  switch (PlatformLoadFile(path, bytes)) {
    case PlatformLoadResult::Missing: return ERROR_SUCCESS;
    case PlatformLoadResult::Failed: Report("cannot read the store", path); return ERROR_REGISTRY_IO_FAILED;
    case PlatformLoadResult::Loaded: break;
  }
  if (!Parse(bytes, store)) {
    Report("the store is damaged and is left as it is", path);
    return ERROR_BADDB;
  }
  return ERROR_SUCCESS;
}

LONG Save(const Store& store, const std::string& path) {
  if (!PlatformSaveFile(path, Serialise(store))) {
    Report("cannot save the store", path);
    return ERROR_REGISTRY_IO_FAILED;
  }
  return ERROR_SUCCESS;
}

HKEY NewHandle(const OpenKey& key) {
  auto* open = new OpenKey(key);
  gOpenKeys.insert(open);
  return reinterpret_cast<HKEY>(open);
}

// Copies bytes into a caller's buffer by the registry's size rules.
LONG CopyOut(const std::string& bytes, LPBYTE data, LPDWORD size) {
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  const DWORD need = static_cast<DWORD>(bytes.size());
  if (!data) {
    *size = need;
    return ERROR_SUCCESS;
  }
  if (need > *size) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  if (need) std::memcpy(data, bytes.data(), need);
  *size = need;
  return ERROR_SUCCESS;
}

// One registry call under the lock: the handle resolved and the store read afresh. Calls that
// change the store hold the store file's lock from the read to the save, so that a writer in
// another process waits instead of saving a copy that lacks this change.
struct Call {
  OpenKey at;
  Store store;
  std::string path;  // the store's file
  Key* key = nullptr;
  std::optional<PlatformFileLock> writing;

  LONG Begin(HKEY handle, const char* subKey, bool write = false) {
    if (!Resolve(handle, at)) return ERROR_INVALID_HANDLE;
    AppendSubKey(subKey, at.path);
    if (write) {
      if (at.path.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
      if (!Lock()) return ERROR_REGISTRY_IO_FAILED;
    }
    return Load(store, path);
  }
  // For calls on the values of an open key, which must still exist.
  LONG BeginOnKey(HKEY handle, bool write = false) {
    if (const LONG error = Begin(handle, nullptr, write)) return error;
    key = Walk(store, at, false);
    return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
  }

 private:
  bool Lock() {
    const std::string file = RegistryStorePath();
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos && slash > 0) PlatformMakeFolders(file.substr(0, slash));
    writing.emplace(file);
    if (!writing->Held()) Report("cannot lock the store", file);
    return writing->Held();
  }
};

}  // namespace

std::string RegistryStorePath() {
  if (const char* file = std::getenv("TIDEWAKE_REGISTRY"); file && *file) return file;
  std::string folder = PlatformUserFolder("XDG_CONFIG_HOME", ".config");
  if (folder.empty()) folder = "/tmp/.config";
  return folder + "/tidewake/registry.txt";
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::lock_guard<std::mutex> hold(gLock);
  Call call;
  if (const LONG error = call.Begin(hKey, lpSubKey)) return error;
  if (!Walk(call.store, call.at, false)) return ERROR_FILE_NOT_FOUND;
  *phkResult = NewHandle(call.at);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::lock_guard<std::mutex> hold(gLock);
  Call call;
  if (const LONG error = call.Begin(hKey, lpSubKey, true)) return error;
  bool created = false;
  Walk(call.store, call.at, true, &created);
  if (created)
    if (const LONG error = Save(call.store, call.path)) return error;
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *phkResult = NewHandle(call.at);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  std::lock_guard<std::mutex> hold(gLock);
  Call call;
  if (const LONG error = call.BeginOnKey(hKey)) return error;
  const Value* value = FindValue(*call.key, lpValueName ? lpValueName : "");
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (lpType) *lpType = value->type;
  return CopyOut(value->data, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(gLock);
  Call call;
  if (const LONG error = call.BeginOnKey(hKey, true)) return error;
  const char* name = lpValueName ? lpValueName : "";
  Value* value = FindValue(*call.key, name);
  if (!value) {
    call.key->values.push_back(Value{name, REG_NONE, {}});
    value = &call.key->values.back();
  }
  value->type = dwType;
  value->data.assign(reinterpret_cast<const char*>(lpData), cbData);
  return Save(call.store, call.path);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                   LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(gLock);
  Call call;
  if (const LONG error = call.BeginOnKey(hKey)) return error;
  const Key* key = call.key;
  if (dwIndex >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& value = key->values[dwIndex];
  if (value.name.size() + 1 > *lpcchValueName) return ERROR_MORE_DATA;
  std::memcpy(lpValueName, value.name.c_str(), value.name.size() + 1);
  *lpcchValueName = static_cast<DWORD>(value.name.size());
  if (lpType) *lpType = value.type;
  return CopyOut(value.data, lpData, lpcbData);
}

LONG RegCloseKey(HKEY hKey) {
  if (RootIndex(hKey) >= 0) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> hold(gLock);
  const auto* open = reinterpret_cast<const OpenKey*>(hKey);
  if (gOpenKeys.erase(open) == 0) return ERROR_INVALID_HANDLE;
  delete open;
  return ERROR_SUCCESS;
}
