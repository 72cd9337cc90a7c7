#include "platform/mutex.h"

#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// One per name in this process; the handles given out share it.
struct MutexState {
  std::mutex lock;
  std::condition_variable released;
  std::thread::id owner;
  int depth = 0;
  int fd = -1;  // the lock file, for named mutexes
  int handles = 0;
  std::string name;
};

std::mutex gTableLock;
std::map<std::string, std::shared_ptr<MutexState>> gNamed;
std::string gLockFolder;

std::string gLockFolderRefusal;

// Why a folder is not one of the user's own that no one else can write to; empty when it is.
// Links are not followed: a link is not the user's folder.
std::string NotPrivate(const std::string& folder) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return "it cannot be read";
  if (!S_ISDIR(info.st_mode)) return "it is not a folder";
  if (info.st_uid != getuid()) return "it belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "other users can write to it";
  return "";
}

std::string gNoLockFolder;

// `folder`, made (0700) or found, when it is the user's alone; else empty with the reason in `why`,
// and `refused` set when the folder stands but is not the user's alone.
std::string PrivateFolder(const std::string& folder, std::string& why, bool& refused) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "\"" + folder + "\" cannot be made: " + std::strerror(errno);
    return "";
  }
  why = NotPrivate(folder);
  if (why.empty()) return folder;
  why = "\"" + folder + "\" is not used: " + why;
  refused = true;
  return "";
}

// "tidewake" in the user's cache folder; empty when it cannot be made (a read-only home) or is not
// the user's alone, with the reason in `why`.
std::string CacheLockFolder(std::string& why, bool& refused) {
  const std::string cache = PlatformUserFolder("XDG_CACHE_HOME", ".cache");
  if (cache.empty()) {
    why = "there is no home folder";
    return "";
  }
  mkdir(cache.c_str(), 0700);
  return PrivateFolder(cache + "/tidewake", why, refused);
}

// The last resort, when the user's cache folder cannot be made: "tidewake-<uid>" in the system's
// temporary folder ($TMPDIR, else /tmp), taken only when it is the user's alone. Anyone may make
// that name first there; such a folder is refused, never used.
std::string TemporaryLockFolder(std::string& why) {
  const char* set = std::getenv("TMPDIR");
  const std::string folder = std::string(set != nullptr && set[0] == '/' ? set : "/tmp") + "/tidewake-" +
                             std::to_string(getuid());
  bool refused = false;
  return PrivateFolder(folder, why, refused);
}

// The user's own folder for lock files: $XDG_RUNTIME_DIR, else "tidewake" in the user's cache
// folder, else (a read-only home) "tidewake-<uid>" in the temporary folder. No other user can
// write into any of them, so nobody can plant a file, folder or link where a lock goes (in a
// shared folder such as /tmp anyone could, and so keep the game from starting).
// $XDG_RUNTIME_DIR is taken only when it is such a folder (the refusal is kept for
// PlatformLockFolderRefusal); empty when there is none, the reasons kept for
// PlatformNoLockFolderReason.
std::string LockFolder() {
  gLockFolderRefusal.clear();
  gNoLockFolder.clear();
  if (!gLockFolder.empty()) return gLockFolder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    const std::string why = NotPrivate(runtime);
    if (why.empty()) return runtime;
    gLockFolderRefusal = std::string("$XDG_RUNTIME_DIR \"") + runtime + "\" is not used: " + why;
  }
  std::string cacheWhy, temporaryWhy;
  bool cacheRefused = false;
  std::string folder = CacheLockFolder(cacheWhy, cacheRefused);
  if (!folder.empty()) return folder;
  // A cache folder that exists but is not the user's alone is refused, not passed over.
  if (!cacheRefused) folder = TemporaryLockFolder(temporaryWhy);
  if (!folder.empty()) return folder;
  gNoLockFolder = gLockFolderRefusal.empty() ? "" : gLockFolderRefusal + "; ";
  gNoLockFolder += cacheWhy + (temporaryWhy.empty() ? "" : "; " + temporaryWhy);
  return "";
}

std::string SafeName(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) {
    const char c = *p;
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    out += plain ? c : '_';
  }
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

// Called with gTableLock held.
std::string LockPath(const char* name, const char* suffix) {
  const std::string folder = LockFolder();
  if (folder.empty()) return "";
  return folder + "/tidewake-" + SafeName(name) + suffix;
}

class Mutex : public PlatformKernelObject {
 public:
  explicit Mutex(std::shared_ptr<MutexState> state) : state_(std::move(state)) {}
  ~Mutex() override {
    std::lock_guard<std::mutex> table(gTableLock);
    std::lock_guard<std::mutex> guard(state_->lock);
    if (--state_->handles == 0) {
      if (state_->fd >= 0) close(state_->fd);  // also drops the file lock
      state_->fd = -1;
      if (!state_->name.empty()) gNamed.erase(state_->name);
    }
  }

  DWORD Wait(DWORD milliseconds) override {
    std::unique_lock<std::mutex> guard(state_->lock);
    const auto self = std::this_thread::get_id();
    if (state_->depth > 0 && state_->owner == self) {
      ++state_->depth;
      return WAIT_OBJECT_0;
    }
    // First the other threads of this process, then the other processes.
    const auto free = [&] { return state_->depth == 0; };
    if (milliseconds == INFINITE) {
      state_->released.wait(guard, free);
    } else if (!state_->released.wait_for(guard, std::chrono::milliseconds(milliseconds), free)) {
      return WAIT_TIMEOUT;
    }
    if (state_->fd >= 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
      for (;;) {
        if (flock(state_->fd, LOCK_EX | LOCK_NB) == 0) break;
        if (errno != EWOULDBLOCK && errno != EINTR) return WAIT_FAILED;
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
        // Another process holds it; look again shortly (flock has no timed wait).
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        guard.lock();
        if (!free()) state_->released.wait(guard, free);
      }
    }
    state_->owner = self;
    state_->depth = 1;
    return WAIT_OBJECT_0;
  }

  bool Release() {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->depth == 0 || state_->owner != std::this_thread::get_id()) return false;
    if (--state_->depth == 0) {
      if (state_->fd >= 0) flock(state_->fd, LOCK_UN);
      state_->owner = std::thread::id();
      state_->released.notify_one();
    }
    return true;
  }

 private:
  std::shared_ptr<MutexState> state_;
};

}  // namespace

HANDLE CreateMutexA(void*, BOOL initialOwner, LPCSTR name) {
  std::shared_ptr<MutexState> state;
  {
    std::lock_guard<std::mutex> table(gTableLock);
    if (name != nullptr && name[0] != '\0') {
      auto it = gNamed.find(name);
      if (it != gNamed.end()) {
        state = it->second;
      } else {
        const std::string path = LockPath(name, ".lock");
        if (path.empty()) return nullptr;
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return nullptr;
        state = std::make_shared<MutexState>();
        state->fd = fd;
        state->name = name;
        gNamed[name] = state;
      }
    } else {
      state = std::make_shared<MutexState>();
    }
    std::lock_guard<std::mutex> guard(state->lock);
    ++state->handles;
  }
  auto* mutex = new Mutex(state);
  if (initialOwner) mutex->Wait(0);
  return mutex;
}

BOOL ReleaseMutex(HANDLE mutex) {
  if (mutex == nullptr || mutex == INVALID_HANDLE_VALUE) return FALSE;
  auto* object = dynamic_cast<Mutex*>(static_cast<PlatformKernelObject*>(mutex));
  return object != nullptr && object->Release() ? TRUE : FALSE;
}

void PlatformSetLockFolder(const char* folder) {
  std::lock_guard<std::mutex> table(gTableLock);
  gLockFolder = folder != nullptr ? folder : "";
}

std::string PlatformLockPath(const char* name, const char* suffix) {
  std::lock_guard<std::mutex> table(gTableLock);
  return LockPath(name, suffix);
}

std::string PlatformLockFolderRefusal() {
  std::lock_guard<std::mutex> table(gTableLock);
  LockFolder();
  return gLockFolderRefusal;
}

std::string PlatformNoLockFolderReason() {
  std::lock_guard<std::mutex> table(gTableLock);
  LockFolder();
  return gNoLockFolder;
}
