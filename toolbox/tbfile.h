// TBFile: the one file object of the Toolbox. It reads and writes disk files, members of
// mounted volumes (windows on an archive stream) and memory blocks, through a small pool
// of read buffers, and carries the Toolbox chunk format: 4-character tag, u32 little-endian
// payload length, payload.
//
// Opening for reading follows TBFileFlags: by default the disk first, then the volumes.
// Every successful open is named in TBLastFileName and passed to TBFileOpenedNotify.
#pragma once

#include <cstdint>
#include <cstdio>

#include "toolbox/tbarray.h"

class TBFile;
struct TBVolumeHandle;

// One buffer of the read cache.
struct TBFileCacheRecord {
  uint8_t* buffer;
  uint32_t size;
  TBFile* owner;       // null = free
  uint32_t readIndex;  // next unread byte
  uint32_t available;  // unread bytes
};

// Global file flags (0 at start; the game sets 8).
enum : uint8_t {
  TBFILE_VOLUMES_FIRST = 1,  // try the disk after the volumes
  TBFILE_NO_DISK = 2,
  TBFILE_NO_VOLUMES = 4,
  TBFILE_BORROW = 8,  // binary reads from archives borrow the volumes' pre-opened streams
};
extern uint8_t TBFileFlags;

// The name of the last file opened (engine file callbacks fill it too).
extern char TBLastFileName[300];
// Called with the name of every file opened (the loading screen counts them); null = none.
using TBFileOpenedHook = void (*)(const char* name);
extern TBFileOpenedHook TBFileOpenedNotify;

// Bits of TBFile::flags.
// TBFILE_WINDOW marks a volume member: bounded by its size even when that size is 0.
// TBFILE_SAVE marks a file opened by OpenSave.
enum : uint32_t { TBFILE_END = 1, TBFILE_MEMORY = 2, TBFILE_OWNS_BLOCK = 4, TBFILE_WINDOW = 8, TBFILE_SAVE = 16 };

class TBFile {
 public:
  uint32_t openChunk;         // payload start of the chunk being written; 0 = none
  uint32_t chunkSearchStart;  // where the next FindChunk starts
  uint32_t windowBase;        // archive offset of a member's first byte; 0 otherwise
  uint32_t size;              // member window or memory block size; 0 = unbounded disk file
  uint32_t position;          // position in the window or block
  uint32_t flags;
  TBVolumeHandle* pooledHandle;    // borrowed volume stream; null = own stream
  TBFileCacheRecord* cacheRecord;  // null = uncached
  void* stream;                    // FILE*, or the block in memory mode; null = closed

  TBFile();
  TBFile(const char* name, const char* mode);
  virtual ~TBFile();
  TBFile(const TBFile&) = delete;
  TBFile& operator=(const TBFile&) = delete;

  bool Open(const char* name, const char* mode);
  // Opens a disk file to be written whole, for the player's files: the bytes gather in memory and
  // Close puts them in place in one step (PlatformSaveFile: a temporary beside the file, flushed,
  // renamed over it), so that a crash at any point leaves the old file or the new one, never a
  // part. Discard, or the destructor of a file not closed, drops them and leaves the old file.
  bool OpenSave(const char* name);
  // The runtime's close result, or -1 when nothing was open; for a save, 0 once the file is in place.
  int Close();
  // Close, but a save's bytes are dropped.
  void Discard();

  virtual uint32_t Read(void* buffer, uint32_t n);
  virtual uint32_t Write(const void* buffer, uint32_t n);
  // A path of one or more 4-character tags ("TBI:BTN:"); null marks the current position
  // as the next search start. A failed search leaves the position where it was.
  virtual bool FindChunk(const char* path);
  virtual bool BeginChunk(const char* tag);
  virtual bool EndChunk();

  int32_t Tell();
  int32_t Seek(int32_t offset, int origin);  // origin 0 start, 1 current, 2 end
  uint32_t GetSize();
  bool Eof();

  // Reads bytes up to the terminator; at most max - 1 are stored (max 0: no limit).
  uint32_t ReadString(char* buffer, uint32_t max, char terminator);
  uint32_t WriteString(const char* text, uint32_t max, char terminator);
  uint32_t Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // (Re)makes the read cache: count buffers of bufferSize bytes. Files holding a record
  // lose it when the pool changes.
  static bool InitCache(uint32_t bufferSize, uint32_t count);

  // Reads (or, with "t", reads as text) a block in memory as a file; the caller keeps the block
  // unless TBFILE_OWNS_BLOCK is set afterwards. False for an open file, a null or empty block.
  bool OpenMemory(uint8_t* block, uint32_t bytes, const char* mode);

 protected:
  bool IsOpen() const { return stream != nullptr; }
  FILE* File() const { return static_cast<FILE*>(stream); }

 private:
  friend class TBVolume;
  bool OpenDisk(const char* name, const char* mode, bool cached);
  // Takes a disk stream over; text reads become a memory block with CR LF read as LF.
  bool AdoptDiskStream(FILE* f, const char* mode, bool cached);
  bool OpenFromVolumes(const char* name, const char* mode);
  bool OpenExplicit(const char* name, const char* mode);
  // Reads a member's bytes from its stream into an owned memory block in text form.
  bool LoadTextMember(FILE* from, uint32_t bytes, const char* mode);
  void AttachCache();
  void DropCache();
  bool Fill();
  // Close; a save's bytes are put in place when `keep`, else dropped.
  int CloseKeeping(bool keep);
  // Closes the memory stream of a save and puts its bytes in place (or only frees them).
  int FinishSave(bool keep);

  char* saveBytes_ = nullptr;
  size_t saveSize_ = 0;
  char* savePath_ = nullptr;  // POSIX, malloc'd
};

// Records name as the last opened file and passes it to TBFileOpenedNotify.
void TBFileNoteOpened(const char* name);

// True when name is found in a mounted volume (unless diskOnly) or on disk.
bool TBFileExists(const char* name, bool diskOnly);
// Full path of a file on disk: the current folder, the folder volumes, the program folder.
const char* TBLocateFile(const char* name);
// Where a file's bytes lie: a disk file, or an archive and the member's offset and size.
// pathOut holds 300 characters; any out pointer may be null.
bool TBLocateFileData(const char* name, char* pathOut, uint32_t* offsetOut, uint32_t* sizeOut);

// The pool of read buffers (records and buffers in one block).
extern TBArray<TBFileCacheRecord> TBFileCache;
