#include "platform/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/messages.h"
#include "platform/mutex.h"

void GetStartupInfoA(STARTUPINFOA* info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof(*info));
  info->cb = sizeof(*info);
  // As a desktop launcher starts a program: shown normally.
  info->dwFlags = STARTF_USESHOWWINDOW;
  info->wShowWindow = SW_SHOWNORMAL;
}

namespace {

// Free memory at the heap's top past this goes back to the system.
constexpr int kKeptHeapBytes = 64 << 20;
// Blocks up to this size come from the heap, not from mappings of their own. Setting the kept
// size stops the C library from raising its mapping size as the program frees large blocks, so
// it is set to where that rise ends.
constexpr int kHeapBlockBytesMax = 32 << 20;

}  // namespace

void PlatformKeepFreedHeap() {
  mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
  mallopt(M_MMAP_THRESHOLD, kHeapBlockBytesMax);
}

namespace {

// Stands for the program's one module.
char gModuleTag;

std::string ClassPath(const char* className, const char* suffix) {
  std::string lower = className;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return PlatformLockPath(lower.c_str(), suffix);
}

std::string ClassLockPath(const char* className) { return ClassPath(className, ".window"); }
std::string RaisePath(const char* className) { return ClassPath(className, ".raise"); }

}  // namespace

HMODULE GetModuleHandleA(LPCSTR name) {
  if (name != nullptr) return nullptr;
  return reinterpret_cast<HMODULE>(&gModuleTag);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  if (module != nullptr && module != GetModuleHandleA(nullptr)) return 0;
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  const std::string windows = PlatformWindowsPath(path);
  if (windows.size() + 1 > size) {
    std::memcpy(buffer, windows.data(), size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, windows.c_str(), windows.size() + 1);
  return static_cast<DWORD>(windows.size());
}

int PlatformAnnounceWindowClass(const char* className) {
  const std::string path = ClassLockPath(className);
  if (path.empty()) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // Blocks only while another process looks (below), which takes a moment.
  while (flock(fd, LOCK_SH) != 0 && errno == EINTR) {}
  // A request left by a copy that asked a window gone since is not for this one.
  PlatformTakeRaiseRequest(className);
  return fd;
}

void PlatformWithdrawWindowClass(int announcement) {
  if (announcement >= 0) close(announcement);
}

bool PlatformWindowClassAnnouncedElsewhere(const char* className) {
  const std::string path = ClassLockPath(className);
  const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);  // drops the probe's own lock when it got one
  return held;
}

bool PlatformRequestRaise(const char* className) {
  const std::string path = RaisePath(className);
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool PlatformTakeRaiseRequest(const char* className) {
  const std::string path = RaisePath(className);
  return !path.empty() && unlink(path.c_str()) == 0;
}
