// Paths and folders in Windows form ('\', drive letters). Functions that return text give
// a temporary string from the ring of TBFormatTemp: copy what you keep.
#pragma once

#include <cstdint>

#include "platform/files.h"

// Full path of name relative to directory (null: the current folder). A directory that
// names a file (a '.' in its last component, which is no existing folder) stands for that
// file's folder. A name of the form "volume|member" gives the full volume path, a bar and the
// member unchanged.
const char* BuildFullPath(const char* directory, const char* name);
// Path of path relative to the folder of base (null: "."; a base that names a file stands for
// its folder, as in BuildFullPath); full when on another drive.
const char* TBMakeRelativePath(const char* base, const char* path);
// GetFullPathNameA; a length of 0xFFFFFFFF means 300, a null filePart uses a local.
uint32_t TBGetFullPath(const char* path, char* buffer, uint32_t length, char** filePart);

// File-name part: after the last '\', else '/', else ':'. A last component without a '.'
// is a folder, and the result is the end of the path (empty).
const char* TBFileName(const char* path);
char* TBFileName(char* path);
// The last '.' of the file-name part, or the end of the path.
const char* TBFileExtension(const char* path);
// The path cut where TBFileName begins (a trailing backslash stays).
const char* TBFileDirectory(const char* path);

// Drive-type bits of TBGetDriveType (drive 1 = A).
enum : uint32_t { TBDRIVE_FIXED = 1, TBDRIVE_REMOVABLE = 2, TBDRIVE_REMOTE = 4, TBDRIVE_CDROM = 8 };
uint32_t TBGetDriveType(int drive);
// drive 0: the current drive; 'A'-'Z' or 'a'-'z' names one. buffer holds 300 characters.
bool TBGetCurrentDirectory(int drive, char* buffer);
// A path that names a file (or nothing that exists) and holds a '.' in its last component
// changes to that file's folder; an existing folder is entered as it is.
bool TBSetCurrentDirectory(const char* path);
bool TBDeleteFile(const char* path);
// Every '/' turned into '\', in a temporary string.
const char* TBNativePath(const char* path);

// Attribute bits of a found entry.
enum : uint32_t {
  TBFIND_ARCHIVE = 1,
  TBFIND_DIRECTORY = 2,
  TBFIND_HIDDEN = 4,
  TBFIND_NORMAL = 8,
  TBFIND_READONLY = 16,
  TBFIND_SYSTEM = 32,
};

// The search block: the handle and Windows data, then the description of the last entry.
struct TBFindFileData {
  HANDLE search;
  WIN32_FIND_DATAA find;
  uint32_t attributes;
  uint64_t creationTime, lastAccessTime, lastWriteTime;
  uint32_t sizeHigh, sizeLow;
  char name[300];
  char shortName[15];
};

// Walks the folder entries that match a pattern ("Data\*.tbv").
class TBFindFile {
 public:
  TBFindFile();
  ~TBFindFile();
  TBFindFile(const TBFindFile&) = delete;
  TBFindFile& operator=(const TBFindFile&) = delete;
  bool First(const char* pattern);  // closes a previous search
  bool Next();
  const TBFindFileData* Data() const { return data; }

 private:
  void Fill();
  TBFindFileData* data;
};
