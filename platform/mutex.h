// Named mutexes that reach across processes, for the single-instance guard. A name is a lock
// file in the user's runtime folder ($XDG_RUNTIME_DIR, else "tidewake" in the user's cache
// folder, else, when that cannot be made, "tidewake-<uid>" in the temporary folder; each only
// when it is a folder of the user's that no other user can write to) held
// with flock, so a process that dies releases it. Inside one process a name is one mutex, owned
// recursively by the thread that waited for it, as Windows does.
#pragma once

#include <string>

#include "platform/handles.h"

// Null when the lock file cannot be made (no lock folder, or something other than a file of
// ours stands at its path: it is never followed). The name's characters outside [A-Za-z0-9._-]
// become '_' in the file name.
HANDLE CreateMutexA(void* security, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Where the lock files go; null restores the default. For tests that must not share the user's.
void PlatformSetLockFolder(const char* folder);

// The path of the lock file for `name` in that folder, ending in `suffix` (mutexes use ".lock");
// empty when there is no private folder. For other cross-process locks of the platform layer.
std::string PlatformLockPath(const char* name, const char* suffix);

// Why $XDG_RUNTIME_DIR is not the lock folder though it is set (it is not a folder of the user's
// alone), for a report; empty when it is used, unset, or the folder is set by a test.
std::string PlatformLockFolderRefusal();

// Why there is no lock folder at all (each place tried, and why it is not used); empty when there
// is one.
std::string PlatformNoLockFolderReason();
