// Whole-file loads and crash-safe whole-file saves for the platform's own stores
// (the registry file, profile files). A save goes to a temporary file beside the
// target and is renamed over it, so a crash leaves either the old or the new file.
// Stores that read, change and replace their file hold its PlatformFileLock meanwhile,
// so that writers in other processes wait instead of undoing each other's changes.
#pragma once

#include <cstddef>
#include <string>

enum class PlatformLoadResult { Loaded, Missing, Failed };

// Reads the whole file at a POSIX path. Missing means there is no such file.
PlatformLoadResult PlatformLoadFile(const std::string& path, std::string& bytes);

// Replaces the file at a POSIX path with the bytes: they go to a temporary beside it, are flushed
// to the disk, the temporary is renamed over the file and the folder flushed, so that after a crash
// at any point the file is the old one or the new one whole. False when anything failed, in which
// case the old file is untouched and no temporary is left. A temporary a crash left behind is
// named "<file>.tmp-XXXXXX"; readers pass over such names (PlatformIsSaveTemporary).
bool PlatformSaveFile(const std::string& path, const void* bytes, size_t size);
bool PlatformSaveFile(const std::string& path, const std::string& bytes);
// The rename step of a save: moves the file at `from` over `to` in one step (both POSIX paths on
// one file system), so that a reader sees the old file or the new one whole. A folder at `to` is
// never replaced. False when it failed; `from` is then left where it was.
bool PlatformReplaceFile(const std::string& from, const std::string& to);
// Whether a file name is that of a temporary a save of the file named `target` makes (both names
// without their folder).
bool PlatformIsSaveTemporary(const std::string& name, const std::string& target);

// Removes from a folder (a POSIX path) the temporaries that saves killed mid-way left behind: every
// plain file named "<file>.tmp-XXXXXX", the Xs six letters or digits. For a folder whose files only
// this program saves, while no save into it can be running.
void PlatformRemoveSaveTemporaries(const std::string& folder);

// Creates a folder and its missing parents; true when it exists afterwards.
bool PlatformMakeFolders(const std::string& folder);

// An advisory lock (flock) on "<file>.lock" beside a file, held while the object lives; it
// waits while another holder, in any process, has it (10 s at most). Once held, the temporaries that saves
// of the file killed mid-way left behind are removed (no save of a holder can be running).
// The lock file stays: removing it would let two writers lock two different files.
class PlatformFileLock {
 public:
  explicit PlatformFileLock(const std::string& path);
  ~PlatformFileLock();
  PlatformFileLock(const PlatformFileLock&) = delete;
  PlatformFileLock& operator=(const PlatformFileLock&) = delete;

  // False when the lock file could not be made (its folder is missing or read-only) or another
  // holder kept it too long.
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Test seams.
// Called by PlatformSaveFile with the temporary's path once its bytes are written
// and before it replaces the file (a test ends its process there); null removes it.
void PlatformSetSaveFileHook(void (*hook)(const char* temporary));
// Every save from now on stops once `bytes` bytes of its temporary are written, as a process killed
// there would: no flush, no rename, the temporary stays and the save fails. A save of fewer bytes
// than that completes. PLATFORM_NO_SAVE_FAULT turns the fault off.
constexpr size_t PLATFORM_NO_SAVE_FAULT = static_cast<size_t>(-1);
void PlatformSetSaveFault(size_t bytes);
