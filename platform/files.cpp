#include "platform/files.h"

#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/savefile.h"

namespace {

// Drive types by letter; only 'C' holds files (the POSIX root).
std::array<UINT, 26>& DriveTable() {
  static std::array<UINT, 26> table = [] {
    std::array<UINT, 26> t{};
    t.fill(DRIVE_NO_ROOT_DIR);
    t['C' - 'A'] = DRIVE_FIXED;
    return t;
  }();
  return table;
}

bool HasDrive(const char* p) {
  return p && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// Case-blind lookups read a folder's listing once and keep it while the folder stays as it was:
// the same device, inode and change times. A folder changed less than kRacyChange before its scan
// may change again within the same time stamp, so such a listing is not kept.
constexpr int64_t kRacyChangeNs = 2000000000;  // 2 s: the coarsest stamps (FAT) tick at 2 s
constexpr size_t kListingLimit = 256;          // folders kept; all are dropped past it

struct Listing {
  dev_t device;
  ino_t inode;
  timespec modified;
  timespec changed;
  std::unordered_map<std::string, std::string> names;  // lower case -> the least spelling
  std::unordered_set<std::string> exact;                // every name as spelled
};

std::mutex gListingLock;
std::unordered_map<std::string, Listing> gListings;
std::atomic<uint64_t> gScans{0};
std::atomic<bool> gKeepListings{true};

std::string LowerAscii(const char* text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Unchanged(const Listing& listing, const struct stat& now) {
  return listing.device == now.st_dev && listing.inode == now.st_ino && SameTime(listing.modified, now.st_mtim) &&
         SameTime(listing.changed, now.st_ctim);
}

// Finds one path component case-blind in a folder; empty when absent.
std::string FindCaseBlind(const std::string& folder, const std::string& name) {
  const std::string path = folder.empty() ? "." : folder;
  struct stat before {};
  if (stat(path.c_str(), &before) != 0) return {};
  const std::string key = LowerAscii(name.c_str());
  {
    std::lock_guard<std::mutex> guard(gListingLock);
    auto kept = gListings.find(path);
    if (kept != gListings.end() && Unchanged(kept->second, before)) {
      auto found = kept->second.names.find(key);
      return found != kept->second.names.end() ? found->second : std::string();
    }
  }
  timespec scanned{};
  clock_gettime(CLOCK_REALTIME, &scanned);
  DIR* dir = opendir(path.c_str());
  if (!dir) return {};
  ++gScans;
  Listing listing{before.st_dev, before.st_ino, before.st_mtim, before.st_ctim, {}, {}};
  while (dirent* e = readdir(dir)) {
    // Several spellings may exist on a case-sensitive disk: take the least, so the
    // choice does not depend on the folder's order.
    std::string& spelling = listing.names[LowerAscii(e->d_name)];
    if (spelling.empty() || std::strcmp(e->d_name, spelling.c_str()) < 0) spelling = e->d_name;
    listing.exact.insert(e->d_name);
  }
  closedir(dir);
  auto found = listing.names.find(key);
  std::string result = found != listing.names.end() ? found->second : std::string();
  const int64_t age = (static_cast<int64_t>(scanned.tv_sec) - before.st_ctim.tv_sec) * 1000000000 +
                      (scanned.tv_nsec - before.st_ctim.tv_nsec);
  std::lock_guard<std::mutex> guard(gListingLock);
  if (gKeepListings.load() && age >= kRacyChangeNs) {
    if (gListings.size() >= kListingLimit) gListings.clear();
    gListings[path] = std::move(listing);
  } else {
    gListings.erase(path);
  }
  return result;
}

// What a kept listing says of a name of the folder, once a stat of the folder tells that the listing
// still holds: there as spelled, there in another spelling (given), absent, or no listing kept.
enum class KeptAnswer { None, AsSpelled, OtherSpelling, Absent };

KeptAnswer AskKeptListing(const std::string& folder, const std::string& name, std::string& spelling) {
  struct stat now {};
  std::lock_guard<std::mutex> guard(gListingLock);
  auto kept = gListings.find(folder);
  if (kept == gListings.end() || stat(folder.c_str(), &now) != 0 || !Unchanged(kept->second, now))
    return KeptAnswer::None;
  if (kept->second.exact.count(name) != 0) return KeptAnswer::AsSpelled;
  auto found = kept->second.names.find(LowerAscii(name.c_str()));
  if (found == kept->second.names.end()) return KeptAnswer::Absent;
  spelling = found->second;
  return KeptAnswer::OtherSpelling;
}

// Whether a plain name (no folder, no drive) is in no spelling in the current folder, as a kept
// listing of the folder answers after one stat of "."; false when no kept listing can tell. The
// listing is found by the folder's device and inode, so a renamed folder is still recognised.
bool AbsentFromCurrentFolder(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strpbrk(name, "\\/:") != nullptr) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  struct stat dot {};
  if (stat(".", &dot) != 0) return false;
  static std::string lastFolder;  // the listing that answered last, tried first
  std::lock_guard<std::mutex> guard(gListingLock);
  const Listing* listing = nullptr;
  auto last = gListings.find(lastFolder);
  if (last != gListings.end() && Unchanged(last->second, dot)) {
    listing = &last->second;
  } else {
    for (const auto& [folder, kept] : gListings) {
      if (!Unchanged(kept, dot)) continue;
      listing = &kept;
      lastFolder = folder;
      break;
    }
  }
  if (listing == nullptr || listing->exact.count(name) != 0) return false;
  return listing->names.count(LowerAscii(name)) == 0;
}

// Resolves an absolute POSIX path case-blind where it does not exist as spelled; the
// missing tail stays as spelled. True when the path exists. Only the missing components
// cost a folder scan: a name that exists as spelled costs one lstat, a name of a folder whose
// listing is kept one stat of the folder.
bool ResolveCaseBlind(const std::string& path, std::string& out) {
  if (path.size() > 1 && path.back() != '/') {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
      const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
      std::string spelling;
      switch (AskKeptListing(folder, path.substr(slash + 1), spelling)) {
        case KeptAnswer::AsSpelled: out = path; return true;
        case KeptAnswer::OtherSpelling: out = (folder == "/" ? "/" : folder + "/") + spelling; return true;
        case KeptAnswer::Absent: out = path; return false;
        case KeptAnswer::None: break;
      }
    }
  }
  if (Exists(path)) {
    out = path;
    return true;
  }
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t cut = p.rfind('/');
  if (cut == std::string::npos || p == "/") {
    out = path;
    return false;
  }
  const std::string name = p.substr(cut + 1);
  std::string parent;
  const bool parentFound = ResolveCaseBlind(cut == 0 ? "/" : p.substr(0, cut), parent);
  const std::string join = parent == "/" ? "/" : parent + "/";
  const std::string real = parentFound ? FindCaseBlind(parent, name) : std::string();
  out = join + (real.empty() ? name : real);
  return !real.empty();
}

// Case-blind wildcard match of Windows find patterns. A star that fails is retried one character
// further only from the last star: a pattern of many stars costs pattern x name steps, not more.
bool WildMatch(const char* pat, const char* name) {
  const char* star = nullptr;  // the last star seen, and where its match now ends
  const char* resume = nullptr;
  while (*name != 0) {
    if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (*pat != 0 && (*pat == '?' || std::tolower(static_cast<unsigned char>(*pat)) ==
                                                std::tolower(static_cast<unsigned char>(*name)))) {
      ++pat;
      ++name;
    } else if (star != nullptr) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == 0;
}

FILETIME ToFileTime(const timespec& t) {
  // 100-nanosecond steps since 1601-01-01.
  const uint64_t v = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
                     static_cast<uint64_t>(t.tv_nsec) / 100u;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

DWORD AttributesOf(const struct stat& st, const char* name) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  else a |= FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

// FILE_ATTRIBUTE_REPARSE_POINT when the path's last part is a symbolic link, else 0.
DWORD LinkAttribute(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
}

struct FindSearch {
  std::string folder;             // POSIX folder
  std::vector<std::string> names;  // matches, in order
  size_t next = 0;
};

bool FillFind(FindSearch* s, LPWIN32_FIND_DATAA data) {
  while (s->next < s->names.size()) {
    const std::string& name = s->names[s->next++];
    struct stat st;
    const std::string path = s->folder + "/" + name;
    if (stat(path.c_str(), &st) != 0) continue;  // vanished meanwhile
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = AttributesOf(st, name.c_str()) | LinkAttribute(path);
    data->ftCreationTime = ToFileTime(st.st_ctim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    std::snprintf(data->cFileName, sizeof data->cFileName, "%s", name.c_str());
    return true;
  }
  return false;
}

DWORD CopyOut(const std::string& s, DWORD length, LPSTR buffer) {
  if (!buffer || s.size() + 1 > length) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

std::string CurrentWindowsFolder() {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return "C:\\";
  return PlatformWindowsPath(buf);
}

std::string FullPath(const char* name) {
  std::string in(name);
  std::replace(in.begin(), in.end(), '/', '\\');
  std::string drive, rest;
  if (HasDrive(in.c_str())) {
    drive = in.substr(0, 2);
    drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    rest = in.substr(2);
    if (rest.empty() || rest[0] != '\\') {
      // Drive-relative: against the current folder when it is that drive's.
      const std::string cwd = CurrentWindowsFolder();
      rest = (drive == cwd.substr(0, 2) ? cwd.substr(2) : std::string("\\")) + "\\" + rest;
    }
  } else if (!in.empty() && in[0] == '\\') {
    drive = CurrentWindowsFolder().substr(0, 2);
    rest = in;
  } else {
    const std::string cwd = CurrentWindowsFolder();
    drive = cwd.substr(0, 2);
    rest = cwd.substr(2) + "\\" + in;
  }
  const bool trailing = rest.size() > 1 && rest.back() == '\\';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('\\', i);
    if (j == std::string::npos) j = rest.size();
    std::string comp = rest.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(comp);
  }
  std::string out = drive;
  for (const std::string& p : parts) out += "\\" + p;
  if (parts.empty() || trailing) out += "\\";
  return out;
}

}  // namespace

namespace {

// The crossing: full Windows path, drive C as the root, '/' separators, case-blind lookup.
// False for a path on a drive without files; *found tells whether the path exists.
bool Cross(const char* windowsPath, std::string& posixPath, bool* found) {
  posixPath.clear();
  if (!windowsPath || !*windowsPath) return false;
  std::string p = FullPath(windowsPath);
  if (std::toupper(static_cast<unsigned char>(p[0])) != 'C') return false;
  p.erase(0, 2);
  std::replace(p.begin(), p.end(), '\\', '/');
  const bool exists = ResolveCaseBlind(p, posixPath);
  if (found) *found = exists;
  return true;
}

}  // namespace

bool PlatformPosixPath(const char* windowsPath, std::string& posixPath) {
  return Cross(windowsPath, posixPath, nullptr);
}

std::string PlatformWindowsPath(const char* posixPath) {
  std::string p = posixPath ? posixPath : "";
  std::replace(p.begin(), p.end(), '/', '\\');
  if (!p.empty() && p[0] == '\\') return "C:" + p;
  return p;
}

FILE* PlatformFileOpen(const char* windowsPath, const char* mode) {
  std::string posix;
  bool found = false;
  if (!mode) return nullptr;
  // Reads of names the current folder does not hold are the common case (volume members tried on
  // disk first): one look at the folder answers them.
  if (!std::strpbrk(mode, "wa+") && AbsentFromCurrentFolder(windowsPath)) return nullptr;
  if (!Cross(windowsPath, posix, &found)) return nullptr;
  if (!found && !std::strpbrk(mode, "wa+")) return nullptr;  // nothing to read
  // The runtime here has no text mode: 't' is dropped, the caller translates line ends.
  std::string m;
  for (const char* c = mode; *c; ++c)
    if (*c != 't' && *c != 'T') m += *c;
  struct stat st;
  if (found && stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
  return std::fopen(posix.c_str(), m.c_str());
}

DWORD GetFullPathNameA(LPCSTR name, DWORD length, LPSTR buffer, LPSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!name || !*name) return 0;
  const std::string full = FullPath(name);
  const DWORD n = CopyOut(full, length, buffer);
  if (n == full.size() && filePart) {
    char* slash = std::strrchr(buffer, '\\');
    *filePart = slash && slash[1] ? slash + 1 : nullptr;
  }
  return n;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !*pattern || !data) return INVALID_HANDLE_VALUE;
  std::string p(pattern);
  std::replace(p.begin(), p.end(), '/', '\\');
  const size_t cut = p.find_last_of("\\:");
  std::string folder = cut == std::string::npos ? "." : p.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? p : p.substr(cut + 1);
  if (mask.empty()) return INVALID_HANDLE_VALUE;
  if (mask == "*.*") mask = "*";
  auto* s = new FindSearch;
  if (!PlatformPosixPath(folder.c_str(), s->folder)) {
    delete s;
    return INVALID_HANDLE_VALUE;
  }
  if (s->folder.empty()) s->folder = ".";
  if (DIR* dir = opendir(s->folder.c_str())) {
    while (dirent* e = readdir(dir))
      if (WildMatch(mask.c_str(), e->d_name)) s->names.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(s->names.begin(), s->names.end(), [](const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  if (!FillFind(s, data)) {
    delete s;
    return INVALID_HANDLE_VALUE;
  }
  return s;
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data) {
  if (!search || search == INVALID_HANDLE_VALUE || !data) return FALSE;
  return FillFind(static_cast<FindSearch*>(search), data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE search) {
  if (!search || search == INVALID_HANDLE_VALUE) return FALSE;
  delete static_cast<FindSearch*>(search);
  return TRUE;
}

DWORD GetTempPathA(DWORD length, LPSTR buffer) {
  const char* tmp = std::getenv("TMPDIR");
  std::string p = PlatformWindowsPath(tmp && *tmp == '/' ? tmp : "/tmp");
  if (p.back() != '\\') p += '\\';
  return CopyOut(p, length, buffer);
}

DWORD GetCurrentDirectoryA(DWORD length, LPSTR buffer) {
  return CopyOut(CurrentWindowsFolder(), length, buffer);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::string posix;
  if (!path || !*path || !PlatformPosixPath(path, posix)) return FALSE;
  return chdir(posix.c_str()) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileA(LPCSTR path) {
  std::string posix;
  if (!path || !*path || !PlatformPosixPath(path, posix)) return FALSE;
  struct stat st;
  if (lstat(posix.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
  return unlink(posix.c_str()) == 0 ? TRUE : FALSE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  std::string from, to;
  if (!existing || !*existing || !newName || !*newName || !PlatformPosixPath(existing, from) ||
      !PlatformPosixPath(newName, to))
    return FALSE;
  struct stat st;
  if (lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
  if (lstat(to.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || !(flags & MOVEFILE_REPLACE_EXISTING))) return FALSE;
  return PlatformReplaceFile(from, to) ? TRUE : FALSE;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
  std::string posix;
  if (!path || !*path || !PlatformPosixPath(path, posix)) return FALSE;
  return mkdir(posix.c_str(), 0777) == 0 ? TRUE : FALSE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  std::string posix;
  if (!path || !*path || !PlatformPosixPath(path, posix)) return FALSE;
  struct stat st;
  if (lstat(posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return FALSE;
  // rmdir refuses a folder that is not empty.
  return rmdir(posix.c_str()) == 0 ? TRUE : FALSE;
}

UINT GetDriveTypeA(LPCSTR root) {
  char letter = 'C';  // a null root asks for the current drive
  if (root) {
    if (!HasDrive(root)) return DRIVE_NO_ROOT_DIR;
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
  }
  return DriveTable()[letter - 'A'];
}

DWORD GetFileAttributesA(LPCSTR path) {
  std::string posix;
  if (!path || !*path || !PlatformPosixPath(path, posix)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  const char* slash = std::strrchr(posix.c_str(), '/');
  return AttributesOf(st, slash ? slash + 1 : posix.c_str()) | LinkAttribute(posix);
}


void PlatformSetDriveType(char letter, UINT type) {
  const int i = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  if (i >= 0 && i < 26 && i != 'C' - 'A') DriveTable()[i] = type;
}

std::string PlatformUserFolder(const char* variable, const char* fallback) {
  if (const char* set = std::getenv(variable); set != nullptr && set[0] == '/') return set;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') return "";
  return std::string(home) + "/" + fallback;
}

uint64_t PlatformCaseBlindScans() { return gScans.load(); }

void PlatformKeepFolderListings(bool keep) {
  std::lock_guard<std::mutex> guard(gListingLock);
  gKeepListings = keep;
  if (!keep) gListings.clear();
}
