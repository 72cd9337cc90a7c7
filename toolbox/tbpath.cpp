/*
 * Path and folder helpers over the ANSI Win32 calls. BuildFullPath and TBMakeRelativePath resolve
 * their inputs through TBGetFullPath. A base whose last component holds a '.' and is no existing
 * folder stands for that file's folder through DropFileComponent. Results are handed out through
 * TBFormatTemp. TBFindFile keeps its search handle and the last entry's description in a heap
 * block that First, Next and Fill update and the destructor closes.
 */
#include "toolbox/tbpath.h"

#include <cctype>
#include <cstring>

#include "toolbox/tbstring.h"

namespace {

constexpr uint32_t kPathMax = 300;

// Null and a zero-length string both count as absent.
bool Empty(const char* s) { return !s || !*s; }

// A name is relative unless it names a drive (':' second) or starts at a root.
bool IsRelative(const char* name) { return !(name[0] && name[1] == ':') && name[0] != '\\' && name[0] != '/'; }

// An existing folder, whatever its name holds.
bool NamesFolder(const char* path) {
  // INVALID_FILE_ATTRIBUTES also covers a path that does not exist, so a missing path is never a
  // folder.
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A last component with a '.' names a file, or nothing that exists, unless it is an existing
// folder ("tidewake-1.0").
bool NamesFile(const char* path, const char* lastComponent) {
  return std::strchr(lastComponent, '.') != nullptr && !NamesFolder(path);
}

// Cuts a full path after its last backslash when the last component names a file.
void DropFileComponent(char* full) {
  // full is a GetFullPathName result, so only backslashes are searched: "C:\Games\save.dat"
  // becomes "C:\Games\", while "C:\Games" stays whole.
  char* slash = std::strrchr(full, '\\');
  if (slash && NamesFile(full, slash + 1)) slash[1] = 0;
}

}  // namespace

uint32_t TBGetFullPath(const char* path, char* buffer, uint32_t length, char** filePart) {
  char* local = nullptr;
  if (length == 0xFFFFFFFFu) length = kPathMax;
  // GetFullPathNameA returns the needed size, terminator included, when the buffer is too small,
  // and 0 on failure. Callers therefore test the result against the buffer length to catch
  // truncation.
  return GetFullPathNameA(path, length, buffer, filePart ? filePart : &local);
}

const char* BuildFullPath(const char* directory, const char* name) {
  if (Empty(directory)) directory = nullptr;
  if (Empty(name)) name = nullptr;
  char file[kPathMax] = "";
  const char* member = nullptr;
  if (name) {
    // Only the part before the first bar is resolved; the member after it is kept as written and
    // joined back at the end. A name such as "|map1" leaves no file part and resolves to the
    // folder alone.
    if (const char* bar = std::strchr(name, '|')) {
      member = bar + 1;
      const size_t n = static_cast<size_t>(bar - name) < kPathMax - 1 ? static_cast<size_t>(bar - name) : kPathMax - 1;
      std::memcpy(file, name, n);
      file[n] = 0;
    } else {
      TBStrNCpy(file, name, kPathMax - 1);
      file[kPathMax - 1] = 0;
    }
    name = file[0] ? file : nullptr;
  }
  char dir[kPathMax];
  // With directory "C:\Games\save.dat" and name "Data\a.tbv|map1", dir becomes "C:\Games\" and
  // joined becomes "C:\Games\Data\a.tbv". The result is "C:\Games\Data\a.tbv|map1".
  if (TBGetFullPath(directory ? directory : ".", dir, kPathMax, nullptr) >= kPathMax) return nullptr;
  DropFileComponent(dir);
  char joined[kPathMax * 2];
  if (!name || IsRelative(name)) {
    const size_t n = std::strlen(dir);
    // A root such as "C:\" and a folder cut by DropFileComponent already end in a backslash, so no
    // second one is added.
    const char* sep = n && dir[n - 1] == '\\' ? "" : "\\";
    std::snprintf(joined, sizeof joined, "%s%s%s", dir, name ? sep : "", name ? name : "");
  } else {
    // A name with a drive, or one starting at a root, ignores directory.
    std::snprintf(joined, sizeof joined, "%s", name);
  }
  char full[kPathMax];
  // The second resolution folds "." and ".." in the joined path and rejects results of 300
  // characters or more.
  const uint32_t n = TBGetFullPath(joined, full, kPathMax, nullptr);
  if (n == 0 || n >= kPathMax) return nullptr;
  return member ? TBFormatTemp("%s|%s", full, member) : TBFormatTemp("%s", full);
}

const char* TBMakeRelativePath(const char* base, const char* path) {
  if (Empty(base)) base = ".";
  if (Empty(path)) return nullptr;
  // b has one spare byte for the backslash appended below: a 299-character path, plus '\', plus
  // the terminator fills 301.
  char b[kPathMax + 1], p[kPathMax];
  const uint32_t nb = TBGetFullPath(base, b, kPathMax, nullptr);
  const uint32_t np = TBGetFullPath(path, p, kPathMax, nullptr);
  if (nb == 0 || nb >= kPathMax || np == 0 || np >= kPathMax) return nullptr;
  DropFileComponent(b);
  const size_t bl = std::strlen(b);
  if (b[bl - 1] != '\\') std::strcat(b, "\\");
  // The comparison ignores letter case, as Windows paths do.
  size_t i = 0;
  while (b[i] && p[i] && std::tolower(static_cast<unsigned char>(b[i])) == std::tolower(static_cast<unsigned char>(p[i])))
    ++i;
  if (i > 0 && p[i] == '.' && p[i - 1] != '\\') --i;
  // Back to the last separator of the common part.
  size_t s = i;
  while (s > 0 && b[s - 1] != '\\' && b[s - 1] != ':') --s;
  // s reaches 0 when the paths share no separator, as on different drives, and the full path is
  // returned. Otherwise s sits just after the last shared backslash.
  if (s == 0 || b[s - 1] != '\\') return TBFormatTemp("%s", p);
  char rel[kPathMax * 2] = "";
  size_t at = 0;
  // Each backslash left in the base after the shared part is one folder to climb. Base "C:\Games\"
  // and path "C:\Other\x.tbv" share "C:\", leaving "Games\", so the result is "..\Other\x.tbv". A
  // path inside the base folder gets no "..\" at all.
  for (const char* c = b + s; *c; ++c)
    if (*c == '\\' && at + 3 < sizeof rel) {
      std::memcpy(rel + at, "..\\", 3);
      at += 3;
    }
  rel[at] = 0;
  return TBFormatTemp("%s%s", rel, p + s);
}

const char* TBFileName(const char* path) {
  if (!path) return nullptr;
  const char* cut = std::strrchr(path, '\\');
  if (!cut) cut = std::strrchr(path, '/');
  if (!cut) cut = std::strrchr(path, ':');
  const char* last = cut ? cut + 1 : path;
  // A last component without a '.' counts as a folder: "Data\maps" gives "" at the end of the
  // string, while "Data\a.tbv" gives "a.tbv".
  if (!std::strchr(last, '.')) return path + std::strlen(path);
  return last;
}

char* TBFileName(char* path) { return const_cast<char*>(TBFileName(static_cast<const char*>(path))); }

const char* TBFileExtension(const char* path) {
  if (!path) return nullptr;
  const char* name = TBFileName(path);
  // Searching only the file-name part keeps a dot in a folder name out: "v1.0\a.b.tbv" gives
  // ".tbv".
  const char* dot = std::strrchr(name, '.');
  return dot ? dot : path + std::strlen(path);
}

const char* TBFileDirectory(const char* path) {
  if (!path) return nullptr;
  // The cut keeps the trailing separator: "Data\a.tbv" gives "Data\". A folder-like path such as
  // "Data\maps" comes back whole, because TBFileName points at its end.
  const int n = static_cast<int>(TBFileName(path) - path);
  return TBFormatTemp("%.*s", n, path);
}

const char* TBNativePath(const char* path) {
  if (!path) return nullptr;
  // Works on a temporary copy, so the caller's string is not changed.
  char* copy = TBFormatTemp("%s", path);
  for (char* c = copy; *c; ++c)
    if (*c == '/') *c = '\\';
  return copy;
}

uint32_t TBGetDriveType(int drive) {
  if (drive < 1 || drive > 26) return 0;
  const char root[4] = {static_cast<char>('A' + drive - 1), ':', '\\', 0};
  // Each Windows drive type maps to one bit; a missing root, an unknown type and a RAM disk give
  // 0.
  switch (GetDriveTypeA(root)) {
    case DRIVE_REMOVABLE: return TBDRIVE_REMOVABLE;
    case DRIVE_FIXED: return TBDRIVE_FIXED;
    case DRIVE_REMOTE: return TBDRIVE_REMOTE;
    case DRIVE_CDROM: return TBDRIVE_CDROM;
    default: return 0;
  }
}

bool TBGetCurrentDirectory(int drive, char* buffer) {
  if (!buffer) return false;
  char current[kPathMax];
  const DWORD n = GetCurrentDirectoryA(kPathMax, current);
  if (n == 0 || n >= kPathMax) return false;
  if (drive != 0) {
    // A drive letter is matched in either case against the first character of the current folder.
    if (!std::isalpha(drive)) return false;
    const char letter = static_cast<char>(std::toupper(drive));
    if (letter != std::toupper(static_cast<unsigned char>(current[0]))) {
      // Another drive: its root, when the drive is there.
      const char root[4] = {letter, ':', '\\', 0};
      // DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR mean the drive is absent. For a present drive only its
      // root is given, not that drive's own current folder.
      if (GetDriveTypeA(root) <= DRIVE_NO_ROOT_DIR) return false;
      std::memcpy(buffer, root, sizeof root);
      return true;
    }
  }
  // n excludes the terminator, so copying n + 1 bytes brings it along.
  std::memcpy(buffer, current, n + 1);
  return true;
}

bool TBSetCurrentDirectory(const char* path) {
  if (Empty(path)) return false;
  if (SetCurrentDirectoryA(path)) return true;
  // A path that names a file changes to the file's folder; a folder that could not be entered
  // is not swapped for its parent.
  const char* slash = std::strrchr(path, '\\');
  // Appending "\.." lets Windows resolve the file's folder: "Data\a.tbv" enters "Data".
  if (NamesFile(path, slash ? slash + 1 : path)) return SetCurrentDirectoryA(TBFormatTemp("%s\\..", path)) != FALSE;
  return false;
}

bool TBDeleteFile(const char* path) {
  if (!path) return false;
  return DeleteFileA(TBNativePath(path)) != FALSE;
}

// The handle starts invalid so the destructor and Next can tell that no search is open.
TBFindFile::TBFindFile() : data(new TBFindFileData{}) { data->search = INVALID_HANDLE_VALUE; }

TBFindFile::~TBFindFile() {
  if (data->search != INVALID_HANDLE_VALUE) FindClose(data->search);
  delete data;
}

void TBFindFile::Fill() {
  const WIN32_FIND_DATAA& f = data->find;
  uint32_t a = 0;
  if (f.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) a |= TBFIND_ARCHIVE;
  if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) a |= TBFIND_DIRECTORY;
  if (f.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) a |= TBFIND_HIDDEN;
  if (f.dwFileAttributes & FILE_ATTRIBUTE_NORMAL) a |= TBFIND_NORMAL;
  if (f.dwFileAttributes & FILE_ATTRIBUTE_READONLY) a |= TBFIND_READONLY;
  if (f.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) a |= TBFIND_SYSTEM;
  data->attributes = a;
  // The two FILETIME halves are joined into one 64-bit count of 100-nanosecond intervals since
  // 1601.
  auto time = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  data->creationTime = time(f.ftCreationTime);
  data->lastAccessTime = time(f.ftLastAccessTime);
  data->lastWriteTime = time(f.ftLastWriteTime);
  data->sizeHigh = f.nFileSizeHigh;
  data->sizeLow = f.nFileSizeLow;
  // Names are cut to fit the fixed arrays and always terminated.
  TBStrNCpy(data->name, f.cFileName, sizeof data->name - 1);
  data->name[sizeof data->name - 1] = 0;
  TBStrNCpy(data->shortName, f.cAlternateFileName, sizeof data->shortName - 1);
  data->shortName[sizeof data->shortName - 1] = 0;
}

bool TBFindFile::First(const char* pattern) {
  // Closing the earlier handle first keeps repeated First calls from leaking search handles.
  if (data->search != INVALID_HANDLE_VALUE) FindClose(data->search);
  data->search = FindFirstFileA(pattern, &data->find);
  if (data->search == INVALID_HANDLE_VALUE) return false;
  Fill();
  return true;
}

bool TBFindFile::Next() {
  // False before a successful First and once the entries run out. Fill runs only on success, so
  // the last description stays in place.
  if (data->search == INVALID_HANDLE_VALUE || !FindNextFileA(data->search, &data->find)) return false;
  Fill();
  return true;
}
