// Files and folders: the Win32 calls the Toolbox makes, over POSIX.
// The system keeps Windows path semantics ('\', drive letters); the crossing to POSIX
// happens here and only here:
//   - '\' becomes '/';
//   - drive "C:" is the POSIX root; any other drive letter has no files (its type can
//     still be set for tests with PlatformSetDriveType);
//   - a name that does not exist as spelled is looked up component by component,
//     case-blind, because the data names one file in several cases; a folder's listing is
//     read once and kept while the folder does not change (see the test seams).
// Full paths handed back to the system always carry the drive: "C:\work\Data".
#pragma once

#include "platform/win32.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// A symbolic link, beside the attributes of what it points at (a link to a folder also carries
// FILE_ATTRIBUTE_DIRECTORY), as GetFileAttributesA and the folder search give it.
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;

// Full path of a name, "." and ".." folded. Returns the length without the NUL, or the
// size the buffer needs (with the NUL) when it is too small; 0 on a null or empty name.
DWORD GetFullPathNameA(LPCSTR name, DWORD length, LPSTR buffer, LPSTR* filePart);

// Folder search with '*' and '?' wildcards matched case-blind ("*.*" matches every name).
// Entries come sorted case-blind, "." and ".." included as Windows gives them.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE search);

// The temporary folder ($TMPDIR or /tmp) with a trailing backslash.
DWORD GetTempPathA(DWORD length, LPSTR buffer);
DWORD GetCurrentDirectoryA(DWORD length, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
BOOL DeleteFileA(LPCSTR path);
BOOL CreateDirectoryA(LPCSTR path, void* security);
// Moves a file to a new name. With MOVEFILE_REPLACE_EXISTING a file of that name is replaced in
// one step (the rename of PlatformSaveFile, platform/savefile.h): a reader sees the old file or the
// new one, never a part. Without it an existing name is refused. A folder is neither moved nor
// replaced.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
// Removes an empty folder; a folder that still holds anything, a file or a link is refused.
BOOL RemoveDirectoryA(LPCSTR path);
UINT GetDriveTypeA(LPCSTR root);
DWORD GetFileAttributesA(LPCSTR path);

// The crossing itself, for code that must hand a path to the C runtime.
// PlatformPosixPath: the POSIX path of a Windows path, found case-blind when it does not
// exist as spelled (the missing tail stays as spelled). False for a path on a drive
// without files.
bool PlatformPosixPath(const char* windowsPath, std::string& posixPath);
// PlatformWindowsPath: "C:\..." form of an absolute POSIX path.
std::string PlatformWindowsPath(const char* posixPath);
// fopen of a Windows path through the crossing; the runtime modes "rb", "wt", "r+"...
FILE* PlatformFileOpen(const char* windowsPath, const char* mode);

// The user's own folder of a kind, as the XDG base directories name it: $variable when it holds
// an absolute path, else fallback under the home folder (".config", ".cache"), the home folder
// being $HOME or, unset, the user's password entry. Empty without a home folder. It may not
// exist yet.
std::string PlatformUserFolder(const char* variable, const char* fallback);

// Test seams.
// The type that GetDriveTypeA gives for a drive letter ('C' stays fixed).
void PlatformSetDriveType(char letter, UINT type);
// Folder listings read for case-blind lookups since the process started. A lookup reads a folder
// again only when it changed (device, inode, modification or change time) since its listing was
// read, or when that listing was read less than 2 s after the folder last changed.
uint64_t PlatformCaseBlindScans();
// Whether those listings are kept (the default) or every case-blind lookup reads its folder again;
// turning keeping off drops the listings kept. Whether a listing is kept depends on the clock (how
// long before the lookup its folder changed), so the fuzz targets turn it off: what a lookup runs
// then depends on their input alone.
void PlatformKeepFolderListings(bool keep);
