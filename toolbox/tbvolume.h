// Resource volumes: folders and ".tbv" archives in one search list, ordered by group
// (higher first; within a group the latest mounted first). Lookup uses only the file-name
// part of a name, case-blind: volumes are flat.
//
// ".tbv" layout (little-endian): "TBVolume\0", i16 version (<= 1000), u16 count, 4 u8 hash
// key positions (< 32), 32 u8 hash weights, count x {u32 hash, u32 member offset}; at a
// member offset: 32-byte NUL-terminated name, u32 size, then the bytes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "toolbox/tbarray.h"
#include "toolbox/tbcritsec.h"

class TBFile;

struct TBVolumeHandle {
  FILE* stream;
  TBFile* owner;  // null = free to lend
};

constexpr int TBVOLUME_MAX_VERSION = 1000;
constexpr uint32_t TBVOLUME_HEADER_SIZE = 49;
constexpr uint32_t TBVOLUME_MEMBER_HEADER = 36;
constexpr uint32_t TBVOLUME_NAME_SIZE = 32;
// The group of a volume mounted for one "volume|member" open.
constexpr uint32_t TBVOLUME_GROUP_ONCE = 0xFFFFFFFFu;

class TBVolume {
 public:
  TBVolume* next;
  TBArray<TBVolumeHandle> handles;  // pre-opened archive streams
  uint32_t group;
  uint16_t memberCount;
  int16_t version;
  char path[300];
  uint32_t* directory;  // memberCount x {hash, offset}; null for a folder volume
  uint8_t keyPositions[4];
  uint8_t weights[32];
  uint32_t foundOffset;  // member header found by the last lookup
  uint32_t foundHash;
  char foundName[32];     // upper-cased name of the last lookup
  uint32_t archiveSize;   // bytes in the archive file: members must lie inside

  // Mounts a folder or an archive by full path (or "."); see TBMountVolume.
  static bool Mount(const char* path, uint32_t group, int handleCount);

  bool IsFolder() const { return directory == nullptr; }
  // The archive's path, or for a folder the folder joined with name's file-name part.
  const char* GetPath(const char* name);
  // Hashes the file-name part of name with this volume's keys and weights and keeps the
  // upper-cased name as the last looked-up one.
  uint32_t HashName(const char* name);
  // The hash the archive writer and the reader share; upper (32 bytes) receives the
  // upper-cased name. Key positions must be below 32.
  static uint32_t Hash(const char* name, const uint8_t keyPositions[4], const uint8_t weights[32], char* upper);

  // Reads the member header at the found offset from a stream; true when its name is the
  // looked-up one and its bytes lie inside the archive. Leaves the stream at the data.
  bool ReadMember(FILE* stream, uint32_t* sizeOut);

  void Link();
  void Unlink();
  void Destroy();  // unlinks, hands borrowed streams over to their files, frees

 private:
  TBVolume();
  ~TBVolume() = default;
};

// Public mount: a name other than "." is found on disk with TBLocateFile first.
// handles: streams kept open on an archive (lent to binary reads with TBFILE_BORROW).
bool TBMountVolume(const char* name, uint32_t group, int handles);
// Removes every volume of a group; the count removed.
int TBUnmountVolumes(uint32_t group);
// The next volume that may hold name: from the head (after null), after `after` (skip) or
// from `after` itself.
TBVolume* TBFindVolume(const char* name, TBVolume* after, bool skip);
// The archive last found damaged: one a mount refused (its header or directory cannot be read) or
// one a member of which lies past its end. Its file-name part ("MainMenu.tbv"), "" for none since
// the start or the last TBForgetDamagedVolume; what cannot load names it to the player.
const char* TBDamagedVolume();
void TBForgetDamagedVolume();
// Head of the search list and its lock (held by the volume search, mounts and unmounts).
TBVolume* TBVolumeListHead();
TBCriticalSection& TBVolumeLock();
