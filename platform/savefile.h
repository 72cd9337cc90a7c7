// Whole-file loads and crash-safe whole-file saves for the platform's own stores
// (the registry file, profile files). A save goes to a temporary file beside the
// target and is renamed over it, so a crash leaves either the old or the new file.
#pragma once

#include <string>

enum class PlatformLoadResult { Loaded, Missing, Failed };

// Reads the whole file at a POSIX path. Missing means there is no such file.
PlatformLoadResult PlatformLoadFile(const std::string& path, std::string& bytes);

// Replaces the file at a POSIX path with the bytes; false when anything failed,
// in which case the old file is untouched.
bool PlatformSaveFile(const std::string& path, const std::string& bytes);

// Creates a folder and its missing parents; true when it exists afterwards.
bool PlatformMakeFolders(const std::string& folder);
