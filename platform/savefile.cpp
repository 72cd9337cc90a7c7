#include "platform/savefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// Temporaries are "<file>.tmp-" and six characters from mkstemp.
constexpr char kTemporaryMark[] = ".tmp-";
constexpr size_t kTemporaryTail = 6;
// How long a writer waits for another to finish its save.
constexpr std::chrono::seconds kLockPatience{10};

void (*gSaveHook)(const char*) = nullptr;
size_t gSaveFaultBytes = PLATFORM_NO_SAVE_FAULT;

bool WriteAll(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The rename changed the folder: flushing it makes the new name last through a power loss. Some
// file systems cannot flush a folder; the file is in place all the same.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Whether the name is one a save of `file` gives its temporary, "<file>.tmp-XXXXXX" with mkstemp's
// letters and digits in place of the Xs; with `file` null, a save of any file.
bool IsTemporaryName(std::string_view name, const char* file) {
  const size_t mark = sizeof kTemporaryMark - 1;
  if (name.size() <= mark + kTemporaryTail) return false;
  const std::string_view target = name.substr(0, name.size() - mark - kTemporaryTail);
  if (name.substr(target.size(), mark) != kTemporaryMark || (file != nullptr && target != file)) return false;
  for (const char c : name.substr(name.size() - kTemporaryTail))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Whether the entry is a plain file (a folder or a link is none of ours) named as a temporary of a
// save of `file` (null: of any file).
bool IsLeftTemporary(DIR* dir, const dirent* entry, const char* file) {
  struct stat info {};
  return IsTemporaryName(entry->d_name, file) &&
         fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// Removes from `folder` the temporaries of saves of `file` (null: of any file).
void RemoveTemporariesIn(const std::string& folder, const char* file) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir))
    if (IsLeftTemporary(dir, entry, file)) unlinkat(dirfd(dir), entry->d_name, 0);
  closedir(dir);
}

void RemoveTemporaries(const std::string& path) {
  const size_t slash = path.rfind('/');
  RemoveTemporariesIn(FolderOf(path), path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

}  // namespace

PlatformLoadResult PlatformLoadFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? PlatformLoadResult::Missing : PlatformLoadResult::Failed;
  char chunk[8192];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      bytes.clear();
      return PlatformLoadResult::Failed;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return PlatformLoadResult::Loaded;
}

bool PlatformSaveFile(const std::string& path, const void* bytes, size_t size) {
  std::vector<char> temp(path.begin(), path.end());
  const char suffix[] = ".tmp-XXXXXX";
  static_assert(sizeof suffix == sizeof kTemporaryMark + kTemporaryTail);
  temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // with its NUL
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  // A replaced file keeps its permissions; a new one is readable by all, as fopen would make it.
  struct stat old {};
  fchmod(fd, stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  if (gSaveFaultBytes <= size) {
    // The test seam's crash: what a killed process leaves behind.
    WriteAll(fd, static_cast<const char*>(bytes), gSaveFaultBytes);
    close(fd);
    return false;
  }
  const bool written = WriteAll(fd, static_cast<const char*>(bytes), size) && fsync(fd) == 0;
  if (close(fd) != 0 || !written) {
    unlink(temp.data());
    return false;
  }
  if (gSaveHook != nullptr) gSaveHook(temp.data());
  if (!PlatformReplaceFile(temp.data(), path)) {
    unlink(temp.data());
    return false;
  }
  SyncFolder(FolderOf(path));
  return true;
}

bool PlatformReplaceFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

bool PlatformSaveFile(const std::string& path, const std::string& bytes) {
  return PlatformSaveFile(path, bytes.data(), bytes.size());
}

bool PlatformIsSaveTemporary(const std::string& name, const std::string& target) {
  return IsTemporaryName(name, target.c_str());
}

void PlatformRemoveSaveTemporaries(const std::string& folder) { RemoveTemporariesIn(folder, nullptr); }

bool PlatformMakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    const std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

PlatformFileLock::PlatformFileLock(const std::string& path) {
  // Private to the user: anyone who can open the lock file can hold it.
  fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  // A holder that never lets go (a stopped process) makes the save fail rather than hang.
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
      close(fd_);
      fd_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  RemoveTemporaries(path);
}

PlatformFileLock::~PlatformFileLock() {
  if (fd_ >= 0) close(fd_);  // also lets the lock go
}

void PlatformSetSaveFileHook(void (*hook)(const char* temporary)) { gSaveHook = hook; }

void PlatformSetSaveFault(size_t bytes) { gSaveFaultBytes = bytes; }
