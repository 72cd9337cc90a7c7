/*
 * Implements TBFile over three kinds of backing: an unbounded disk stream, a window on a mounted
 * volume's archive stream (windowBase plus size, tracked by position), and a memory block, which
 * also holds text reads once CR LF pairs are folded. Open handles explicit "volume|member" names
 * and disk writes, and tries reads on disk and in volumes in the order TBFileFlags sets; every
 * success is reported through TBFileNoteOpened. Stream-backed files may take a record from the
 * shared TBFileCache pool, which Fill tops up and which Read, Seek and Tell count as bytes held
 * ahead of the stream. BeginChunk and EndChunk write chunks, patching the length after the
 * payload, and FindChunk walks tag headers to find them.
 */
#include "toolbox/tbfile.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/savefile.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbvolume.h"

// With 0, reads try the disk first and then the volumes.
uint8_t TBFileFlags = 0;
char TBLastFileName[300] = "";
TBFileOpenedHook TBFileOpenedNotify = nullptr;
// InitCache replaces this array's data and counts directly and frees the old block with free.
TBArray<TBFileCacheRecord> TBFileCache(TBARRAY_READONLY | TBARRAY_ZERO, 5);

namespace {

// Case-insensitive; c must be given in lower case, and a null mode yields false.
bool HasChar(const char* mode, char c) {
  for (; mode && *mode; ++mode)
    if (std::tolower(static_cast<unsigned char>(*mode)) == c) return true;
  return false;
}
// Any 'w', 'a' or '+' counts, so "r+" is a write and Open sends it to the disk only.
bool IsWriting(const char* mode) { return HasChar(mode, 'w') || HasChar(mode, 'a') || HasChar(mode, '+'); }
// "rt" is a text read; "r+t" is not, so it stays a plain stream.
bool IsTextRead(const char* mode) { return HasChar(mode, 't') && !IsWriting(mode); }

// Little-endian: bytes 10 00 00 00 (hex) give 16.
uint32_t LoadU32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

// Length of a stream, keeping its position; -1 when it cannot be told.
int64_t StreamLength(FILE* f) {
  const off_t at = ftello(f);
  // The length is the end offset, so a stream not at its start still reports the whole file.
  if (at < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(f);
  fseeko(f, at, SEEK_SET);
  return end;
}

}  // namespace

void TBFileNoteOpened(const char* name) {
  // The explicit terminator makes TBLastFileName a string even when name fills all 299 characters.
  TBStrNCpy(TBLastFileName, name, sizeof TBLastFileName - 1);
  TBLastFileName[sizeof TBLastFileName - 1] = 0;
  if (TBFileOpenedNotify) TBFileOpenedNotify(name);
}

// All zero: closed, uncached, unbounded, no chunk open.
TBFile::TBFile()
    : openChunk(0), chunkSearchStart(0), windowBase(0), size(0), position(0), flags(0), pooledHandle(nullptr),
      cacheRecord(nullptr), stream(nullptr) {}

// A failed open leaves the object closed; callers check stream.
TBFile::TBFile(const char* name, const char* mode) : TBFile() { Open(name, mode); }

TBFile::~TBFile() { Discard(); }

bool TBFile::Open(const char* name, const char* mode) {
  // An open object is refused, so a reuse must Close first.
  if (stream || !name || !*name || !mode) return false;
  char native[1024];
  std::snprintf(native, sizeof native, "%s", TBNativePath(name));
  bool ok = false;
  if (std::strchr(native, '|')) {
    ok = OpenExplicit(native, mode);
  } else if (IsWriting(mode)) {
    ok = OpenDisk(native, mode, false);
  } else {
    // Flags 0: disk, then volumes. VOLUMES_FIRST: volumes, then disk (third test). NO_DISK:
    // volumes only. NO_DISK|NO_VOLUMES: nothing opens.
    if (!(TBFileFlags & (TBFILE_VOLUMES_FIRST | TBFILE_NO_DISK))) ok = OpenDisk(native, mode, true);
    if (!ok && !(TBFileFlags & TBFILE_NO_VOLUMES)) ok = OpenFromVolumes(native, mode);
    if (!ok && (TBFileFlags & TBFILE_VOLUMES_FIRST) && !(TBFileFlags & TBFILE_NO_DISK)) ok = OpenDisk(native, mode, true);
  }
  if (ok) TBFileNoteOpened(name);
  return ok;
}

bool TBFile::OpenSave(const char* name) {
  if (stream || !name || !*name) return false;
  std::string posix;
  if (!PlatformPosixPath(TBNativePath(name), posix)) return false;
  // The bytes gather in saveBytes_/saveSize_, which the memory stream fills in when it is closed
  // in FinishSave.
  FILE* f = open_memstream(&saveBytes_, &saveSize_);
  if (!f) return false;
  savePath_ = strdup(posix.c_str());
  stream = f;
  flags |= TBFILE_SAVE;
  TBFileNoteOpened(name);
  return true;
}

int TBFile::FinishSave(bool keep) {
  // Closing the memory stream comes first so that saveBytes_ and saveSize_ hold the final
  // contents.
  const bool closed = std::fclose(File()) == 0;
  const bool saved = keep && closed && saveBytes_ && PlatformSaveFile(savePath_, saveBytes_, saveSize_);
  std::free(saveBytes_);
  std::free(savePath_);
  saveBytes_ = nullptr;
  savePath_ = nullptr;
  saveSize_ = 0;
  // Discarding returns -1 too, since only a file put in place counts as saved.
  return saved ? 0 : -1;
}

void TBFile::Discard() { CloseKeeping(false); }

bool TBFile::OpenDisk(const char* name, const char* mode, bool cached) {
  FILE* f = PlatformFileOpen(name, mode);
  // Only Open's read paths pass cached true; writes get no cache record.
  return f && AdoptDiskStream(f, mode, cached);
}

bool TBFile::AdoptDiskStream(FILE* f, const char* mode, bool cached) {
  if (IsTextRead(mode)) {
    // This runtime has no text mode: text reads take the file as a block and drop the CRs
    // of CR LF pairs, as the original platform's runtime did. An empty file stays a stream.
    const int64_t bytes = StreamLength(f);
    // Excludes empty files, lengths that cannot be told (-1) and files of 2 GB and more, which
    // stay streams.
    if (bytes > 0 && bytes < 0x7FFFFFFF) {
      const bool ok = LoadTextMember(f, static_cast<uint32_t>(bytes), mode);
      // The disk stream is closed on both outcomes: the text now lives in the owned block.
      std::fclose(f);
      return ok;
    }
  }
  stream = f;
  if (cached) AttachCache();
  return true;
}

bool TBFile::OpenFromVolumes(const char* name, const char* mode) {
  // The lock covers the volume walk and the taking of a pooled handle.
  TBLock lock(TBVolumeLock());
  const bool text = HasChar(mode, 't');
  for (TBVolume* v = TBFindVolume(name, nullptr, false); v; v = TBFindVolume(name, v, true)) {
    TBVolumeHandle* borrowed = nullptr;
    // Text reads never borrow, because they close the stream once the member is loaded.
    if (!text && (TBFileFlags & TBFILE_BORROW)) {
      for (int i = 0; i < v->handles.count; ++i) {
        // Takes the first handle that is open and has no owner.
        if (v->handles.data[i].stream && !v->handles.data[i].owner) {
          borrowed = &v->handles.data[i];
          break;
        }
      }
    }
    // A folder volume opens the real file in the caller's mode; an archive is always opened "rb".
    FILE* s = borrowed ? borrowed->stream : PlatformFileOpen(v->GetPath(name), v->IsFolder() ? mode : "rb");
    if (!s) continue;
    if (v->IsFolder()) {
      // A folder member is treated as a disk file, text conversion included; on failure the next
      // volume is tried.
      if (AdoptDiskStream(s, mode, true)) return true;
      continue;
    }
    // The handle is owned before ReadMember moves its stream, so no other file takes it meanwhile.
    if (borrowed) borrowed->owner = this;
    uint32_t bytes = 0;
    if (!v->ReadMember(s, &bytes)) {
      // On failure a borrowed handle is handed back still open, an own stream is closed.
      if (borrowed) borrowed->owner = nullptr;
      else std::fclose(s);
      continue;
    }
    if (text) {
      const bool ok = LoadTextMember(s, bytes, mode);
      std::fclose(s);  // text opens never borrow
      return ok;
    }
    stream = s;
    pooledHandle = borrowed;
    size = bytes;
    // Read starts at the stream's current position with no seek, so the member's first byte must
    // be where the stream stands after ReadMember.
    windowBase = v->foundOffset + TBVOLUME_MEMBER_HEADER;
    position = 0;
    flags |= TBFILE_WINDOW;
    AttachCache();
    return true;
  }
  return false;
}

bool TBFile::OpenExplicit(const char* name, const char* mode) {
  // Any writing mode would open the archive itself for writing.
  if (IsWriting(mode)) return false;
  const char* bar = std::strchr(name, '|');
  const char* member = bar + 1;
  // Rejects an empty member ("a|") and an empty volume name ("|x").
  if (!*member || bar == name) return false;
  char volumeName[1024];
  // %.* copies only the text before the bar.
  std::snprintf(volumeName, sizeof volumeName, "%.*s", static_cast<int>(bar - name), name);
  const char* built = BuildFullPath(nullptr, volumeName);
  if (!built) return false;
  char full[300];
  std::snprintf(full, sizeof full, "%s", built);

  TBLock lock(TBVolumeLock());
  auto find = [&full]() -> TBVolume* {
    for (TBVolume* v = TBVolumeListHead(); v; v = v->next)
      if (TBStrICmp(v->path, full) == 0) return v;
    return nullptr;
  };
  TBVolume* v = find();
  // A volume not yet mounted is mounted for this open alone and destroyed again below.
  const bool once = v == nullptr;
  if (once) {
    if (!TBVolume::Mount(full, TBVOLUME_GROUP_ONCE, 0)) return false;
    v = find();
    if (!v) return false;
  }
  bool ok = false;
  // The member must be found in this very volume, not in another one holding the same name.
  if (TBFindVolume(member, v, false) == v) {
    if (FILE* s = PlatformFileOpen(v->GetPath(member), mode)) {
      uint32_t bytes = 0;
      if (v->IsFolder()) {
        ok = AdoptDiskStream(s, mode, false);
      } else if (!v->ReadMember(s, &bytes)) {
        std::fclose(s);
      } else if (HasChar(mode, 't')) {
        ok = LoadTextMember(s, bytes, mode);
        std::fclose(s);
      } else {
        // Explicit binary members take no cache record, unlike those opened through
        // OpenFromVolumes.
        stream = s;
        size = bytes;
        windowBase = v->foundOffset + TBVOLUME_MEMBER_HEADER;
        position = 0;
        flags |= TBFILE_WINDOW;
        ok = true;
      }
    }
  }
  // Runs on success too; the member is read through the FILE and windowBase kept in this object.
  if (once) v->Destroy();
  return ok;
}

bool TBFile::LoadTextMember(FILE* from, uint32_t bytes, const char* mode) {
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes) + 1));
  if (!block) return false;
  // A zero-byte member fails in OpenMemory, and the block is freed.
  if (std::fread(block, 1, bytes, from) != bytes || !OpenMemory(block, bytes, mode)) {
    std::free(block);
    return false;
  }
  flags |= TBFILE_OWNS_BLOCK;
  return true;
}

bool TBFile::OpenMemory(uint8_t* block, uint32_t bytes, const char* mode) {
  if (stream || !block || !bytes) return false;
  if (HasChar(mode, 't') && HasChar(mode, 'r')) {
    uint32_t kept = 0;
    // Example: "a\r\nb", Ctrl-Z, "c" becomes "a\nb" with size 3; a lone CR is kept.
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint8_t c = block[i];
      if (c == 26) break;  // Ctrl-Z ends text
      if (c == '\r' && i + 1 < bytes && block[i + 1] == '\n') continue;
      block[kept++] = c;
    }
    bytes = kept;
  }
  size = bytes;
  position = 0;
  windowBase = 0;
  // windowBase 0 and size bound the block; position indexes into it directly.
  stream = block;
  flags |= TBFILE_MEMORY;
  return true;
}

int TBFile::Close() { return CloseKeeping(true); }

int TBFile::CloseKeeping(bool keep) {
  if (!stream) return -1;
  // EndChunk patches the length of a chunk still open and returns false once none is open.
  while (EndChunk()) {
  }
  int result = 0;
  if (flags & TBFILE_MEMORY) {
    if (flags & TBFILE_OWNS_BLOCK) std::free(stream);
  } else if (pooledHandle) {
    // The borrowed handle goes back to its volume's pool with its stream still open.
    pooledHandle->owner = nullptr;  // the stream stays open for the next file
  } else if (flags & TBFILE_SAVE) {
    result = FinishSave(keep);
  } else {
    result = std::fclose(File());
  }
  DropCache();
  // All fields reset, so the object can be opened again.
  openChunk = chunkSearchStart = windowBase = size = position = flags = 0;
  pooledHandle = nullptr;
  stream = nullptr;
  return result;
}

// Memory files never take a record; when every record is owned, the file stays uncached.
void TBFile::AttachCache() {
  if (flags & TBFILE_MEMORY) return;
  for (int i = 0; i < TBFileCache.count; ++i) {
    TBFileCacheRecord& r = TBFileCache.data[i];
    if (!r.owner) {
      r.owner = this;
      r.readIndex = r.available = 0;
      cacheRecord = &r;
      return;
    }
  }
}

void TBFile::DropCache() {
  if (!cacheRecord) return;
  cacheRecord->owner = nullptr;
  cacheRecord->readIndex = cacheRecord->available = 0;
  cacheRecord = nullptr;
}

bool TBFile::InitCache(uint32_t bufferSize, uint32_t count) {
  // An unchanged pool is kept together with its owners.
  if (count == static_cast<uint32_t>(TBFileCache.count) &&
      (count == 0 || bufferSize == TBFileCache.data[0].size))
    return true;
  for (int i = 0; i < TBFileCache.count; ++i) {
    TBFileCacheRecord& r = TBFileCache.data[i];
    if (!r.owner) continue;
    // The stream stands ahead of the file by the unread bytes: step it back so that
    // the file reads on uncached from where it was.
    if (r.available && !(r.owner->flags & TBFILE_MEMORY))
      fseeko(r.owner->File(), -static_cast<off_t>(r.available), SEEK_CUR);
    r.owner->cacheRecord = nullptr;
  }
  std::free(TBFileCache.data);
  TBFileCache.data = nullptr;
  TBFileCache.count = TBFileCache.capacity = 0;
  // A count of 0 or above 65536 leaves no pool and returns false.
  if (count == 0 || bufferSize == 0 || count > 0x10000) return false;
  // One calloc holds the records, then the buffers: 4 buffers of 4096 bytes take 4 × (4096 +
  // sizeof record) bytes.
  const size_t bytes = (static_cast<size_t>(bufferSize) + sizeof(TBFileCacheRecord)) * count;
  auto* block = static_cast<uint8_t*>(std::calloc(1, bytes));
  if (!block) return false;
  auto* records = reinterpret_cast<TBFileCacheRecord*>(block);
  uint8_t* buffers = block + sizeof(TBFileCacheRecord) * count;
  for (uint32_t i = 0; i < count; ++i) records[i] = TBFileCacheRecord{buffers + static_cast<size_t>(i) * bufferSize, bufferSize, nullptr, 0, 0};
  TBFileCache.data = records;
  TBFileCache.count = TBFileCache.capacity = static_cast<int32_t>(count);
  return true;
}

bool TBFile::Fill() {
  TBFileCacheRecord* r = cacheRecord;
  // Unread bytes move to the front so that the whole buffer tail is free for the next fread.
  if (r->available && r->readIndex) std::memmove(r->buffer, r->buffer + r->readIndex, r->available);
  r->readIndex = 0;
  uint32_t space = r->size - r->available;
  if (flags & TBFILE_WINDOW) {
    const uint32_t left = size - position;
    const uint32_t unread = left > r->available ? left - r->available : 0;
    // For a window, reads no more than the member bytes not yet buffered: size 100, position 60,
    // available 10 gives at most 30.
    if (space > unread) space = unread;
  }
  if (space) r->available += static_cast<uint32_t>(std::fread(r->buffer + r->available, 1, space, File()));
  // False only when nothing is buffered after the refill.
  return r->available != 0;
}

uint32_t TBFile::Read(void* buffer, uint32_t n) {
  if (!stream || !buffer || !n) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  if (flags & (TBFILE_MEMORY | TBFILE_WINDOW)) {
    const uint32_t left = size - position;
    // Bounded files clip n to what is left and set END at once: size 10, position 8, n 5 returns 2
    // with END set.
    if (n > left) {
      n = left;
      flags |= TBFILE_END;
    }
    if (!n) return 0;
    if (flags & TBFILE_MEMORY) {
      std::memcpy(out, static_cast<uint8_t*>(stream) + position, n);
      position += n;
      return n;
    }
  }
  uint32_t total = 0;
  if (TBFileCacheRecord* r = cacheRecord) {
    // Requests smaller than the buffer size plus the buffered bytes go through the cache; larger
    // ones drain the buffer and read the rest directly: buffer 4096, available 100, n 5000 goes
    // direct.
    if (static_cast<uint64_t>(n) < static_cast<uint64_t>(r->size) + r->available) {
      while (total < n) {
        if (!r->available && !Fill()) {
          flags |= TBFILE_END;
          break;
        }
        const uint32_t take = r->available < n - total ? r->available : n - total;
        std::memcpy(out + total, r->buffer + r->readIndex, take);
        r->readIndex += take;
        r->available -= take;
        total += take;
        position += take;
      }
      return total;
    }
    std::memcpy(out, r->buffer + r->readIndex, r->available);
    total = r->available;
    position += total;
    r->readIndex = r->available = 0;
  }
  const uint32_t want = n - total;
  const auto got = static_cast<uint32_t>(std::fread(out + total, 1, want, File()));
  position += got;
  total += got;
  // END is kept only for cached and window files; plain streams answer Eof through feof.
  if (got < want && (cacheRecord || (flags & TBFILE_WINDOW))) flags |= TBFILE_END;
  return total;
}

uint32_t TBFile::Write(const void* buffer, uint32_t n) {
  if (!stream || !buffer || !n) return 0;
  if (flags & TBFILE_MEMORY) {
    // Writes are clipped to the room left in the block.
    if (n > size - position) n = size - position;  // a block never grows
    std::memcpy(static_cast<uint8_t*>(stream) + position, buffer, n);
    position += n;
    return n;
  }
  return static_cast<uint32_t>(std::fwrite(buffer, 1, n, File()));
}

int32_t TBFile::Tell() {
  if (!stream) return -1;
  if (flags & (TBFILE_MEMORY | TBFILE_WINDOW)) return static_cast<int32_t>(position);
  const off_t at = ftello(File());
  if (at < 0) return -1;
  // A cached stream stands ahead of the file by the unread buffered bytes.
  return static_cast<int32_t>(at - (cacheRecord ? cacheRecord->available : 0));
}

int32_t TBFile::Seek(int32_t offset, int origin) {
  if (!stream || origin < 0 || origin > 2) return -1;
  flags &= ~TBFILE_END;
  TBFileCacheRecord* r = cacheRecord;
  if (flags & (TBFILE_MEMORY | TBFILE_WINDOW)) {
    // The target is clamped to 0..size: size 50, Seek(-80, 2) lands on 0.
    int64_t target = origin == 0 ? offset : origin == 1 ? int64_t{position} + offset : int64_t{size} + offset;
    if (target < 0) target = 0;
    if (target > size) target = size;
    if (flags & TBFILE_WINDOW) {
      if (r) {
        // A target still in the buffer just moves the indexes: position 200, readIndex 30,
        // available 70 covers targets 170 to 269 with no I/O.
        if (target >= int64_t{position} - r->readIndex && target < int64_t{position} + r->available) {
          const int64_t d = target - position;
          r->readIndex = static_cast<uint32_t>(r->readIndex + d);
          r->available = static_cast<uint32_t>(r->available - d);
          position = static_cast<uint32_t>(target);
          return static_cast<int32_t>(target);
        }
        r->readIndex = r->available = 0;
      }
      // Elsewhere the stream is placed absolutely at windowBase plus the target.
      if (fseeko(File(), static_cast<off_t>(windowBase) + target, SEEK_SET) != 0) return -1;
    }
    position = static_cast<uint32_t>(target);
    return static_cast<int32_t>(target);
  }
  if (r) {
    // Only relative seeks inside the buffer skip I/O; others first step the stream back by the
    // buffered bytes so SEEK_CUR counts from the file's logical position.
    if (origin == 1 && offset >= -static_cast<int64_t>(r->readIndex) && offset < static_cast<int64_t>(r->available)) {
      r->readIndex = static_cast<uint32_t>(r->readIndex + offset);
      r->available = static_cast<uint32_t>(r->available - offset);
      return Tell();
    }
    if (r->available) fseeko(File(), -static_cast<off_t>(r->available), SEEK_CUR);
    r->readIndex = r->available = 0;
  }
  if (fseeko(File(), offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END) != 0) return -1;
  return Tell();
}

uint32_t TBFile::GetSize() {
  if (!stream) return 0;
  // Disk opens leave size 0, so such a file is measured by seeking to the end and back.
  if (size || (flags & (TBFILE_MEMORY | TBFILE_WINDOW))) return size;
  const int32_t at = Tell();
  Seek(0, 2);
  const int32_t end = Tell();
  Seek(at, 0);
  return end < 0 ? 0 : static_cast<uint32_t>(end);
}

bool TBFile::Eof() {
  if (!stream) return true;
  // Cached and bounded files look at TBFILE_END, as the FILE may be at its end while buffered
  // bytes remain.
  if ((flags & (TBFILE_MEMORY | TBFILE_WINDOW)) || cacheRecord) return (flags & TBFILE_END) != 0;
  return std::feof(File()) != 0;
}

uint32_t TBFile::ReadString(char* buffer, uint32_t max, char terminator) {
  uint32_t count = 0, stored = 0;
  for (;;) {
    char c = 0;
    const uint32_t got = Read(&c, 1);
    if (Eof() || got == 0) break;
    ++count;
    if (c == terminator) break;
    // With max 4 and input "abcdef\n" it stores "abc", returns 4 and puts 'd' back for the next
    // read.
    if (max && count == max) {
      Seek(-1, 1);  // the next read sees this byte again
      break;
    }
    if (buffer) buffer[stored++] = c;
  }
  if (buffer) buffer[stored] = 0;
  return count;
}

uint32_t TBFile::WriteString(const char* text, uint32_t max, char terminator) {
  uint32_t n = TBStrLen(text);
  // The text is cut to max - 1 bytes, then the terminator follows; the result counts it.
  if (max && n >= max) n = max - 1;
  uint32_t written = n ? Write(text, n) : 0;
  written += Write(&terminator, 1);
  return written;
}

uint32_t TBFile::Printf(const char* format, ...) {
  if (!stream || !format) return 0;
  va_list args;
  va_start(args, format);
  uint32_t count = 0;
  if (flags & TBFILE_MEMORY) {
    va_list copy;
    // The measuring pass works on a copy so that args can still be formatted afterwards.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed > 0) {
      char* text = static_cast<char*>(std::malloc(static_cast<size_t>(needed) + 1));
      if (text) {
        std::vsnprintf(text, static_cast<size_t>(needed) + 1, format, args);
        const uint32_t space = size - position;
        // Output is clipped to the room left in the block and no terminator is written.
        count = static_cast<uint32_t>(needed) < space ? static_cast<uint32_t>(needed) : space;
        std::memcpy(static_cast<uint8_t*>(stream) + position, text, count);
        position += count;
        std::free(text);
      }
    }
  } else {
    const int n = std::vfprintf(File(), format, args);
    count = n > 0 ? static_cast<uint32_t>(n) : 0;
  }
  va_end(args);
  return count;
}

bool TBFile::BeginChunk(const char* tag) {
  if (!stream || TBStrLen(tag) != 4) return false;
  // Opening a chunk closes the one open before: chunks written this way do not nest.
  if (openChunk) EndChunk();
  const uint8_t zero[4] = {0, 0, 0, 0};
  // The length is a zero placeholder until EndChunk patches it.
  if (Write(tag, 4) != 4 || Write(zero, 4) != 4) return false;
  const int32_t at = Tell();
  // A position of 0 is refused because openChunk 0 means no chunk.
  if (at <= 0) return false;
  openChunk = static_cast<uint32_t>(at);
  return true;
}

bool TBFile::EndChunk() {
  if (!stream || !openChunk) return false;
  const int32_t end = Tell();
  // Payload from 8 to 20 gives length 12, written little-endian at offset 4.
  const uint32_t length = static_cast<uint32_t>(end) - openChunk;
  const uint8_t bytes[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  bool ok = Seek(static_cast<int32_t>(openChunk - 4), 0) >= 0 && Write(bytes, 4) == 4;
  // The file returns to the payload end so writing continues after the chunk.
  Seek(end, 0);
  openChunk = 0;
  return ok;
}

bool TBFile::FindChunk(const char* path) {
  if (!path) {
    const int32_t at = Tell();
    // A null path only records where the next search starts.
    chunkSearchStart = at > 0 ? static_cast<uint32_t>(at) : 0;
    return false;
  }
  const uint32_t length = TBStrLen(path);
  if (!stream || length == 0 || length % 4) return false;
  const int32_t saved = Tell();
  Seek(static_cast<int32_t>(chunkSearchStart), 0);
  // limit catches a skip that fails or does not move forward, which would loop.
  int64_t limit = chunkSearchStart;
  uint32_t matched = 0;
  while (!Eof()) {
    uint8_t head[8];
    if (Read(head, 8) != 8) break;
    const uint32_t bytes = LoadU32(head + 4);
    if (std::memcmp(head, path + matched, 4) == 0) {
      // The next search starts after the matched chunk; with "TBI:BTN:" the search goes on inside
      // TBI:'s payload for BTN:, and on success the file is left at the last tag's payload.
      chunkSearchStart = static_cast<uint32_t>(Tell()) + bytes;
      matched += 4;
      if (matched == length) return true;
      continue;  // the inner tag is searched from the payload on
    }
    // A zero or oversized length ends the search.
    if (bytes == 0 || bytes > 0x7FFFFFFFu) break;
    const int32_t at = Seek(static_cast<int32_t>(bytes), 1);
    if (at <= limit) break;
    limit = at;
  }
  Seek(saved, 0);
  return false;
}

bool TBFileExists(const char* name, bool diskOnly) {
  if (!name || !*name) return false;
  if (!diskOnly) {
    TBLock lock(TBVolumeLock());
    for (TBVolume* v = TBFindVolume(name, nullptr, false); v; v = TBFindVolume(name, v, true)) {
      // A folder volume given by TBFindVolume counts as found with no further check.
      if (v->IsFolder()) return true;
      FILE* s = nullptr;
      // Any unowned pooled stream is used; otherwise the archive is opened and closed again here.
      for (int i = 0; i < v->handles.count && !s; ++i)
        if (!v->handles.data[i].owner) s = v->handles.data[i].stream;
      const bool own = s == nullptr;
      if (own) s = PlatformFileOpen(v->path, "rb");
      if (!s) continue;
      const bool found = v->ReadMember(s, nullptr);
      if (own) std::fclose(s);
      if (found) return true;
    }
  }
  TBFindFile find;
  // The disk is checked last, through TBFindFile.
  return find.First(TBNativePath(name));
}

const char* TBLocateFile(const char* name) {
  if (!name || !*name) return nullptr;
  auto tryIn = [name](const char* folder) -> const char* {
    const char* path = BuildFullPath(folder, name);
    return path && TBFileExists(path, true) ? path : nullptr;
  };
  // Order: the current folder, the folder volumes in list order, then the program's folder.
  if (const char* p = tryIn(".")) return p;
  {
    TBLock lock(TBVolumeLock());
    for (TBVolume* v = TBVolumeListHead(); v; v = v->next)
      if (v->IsFolder())
        if (const char* p = tryIn(v->path)) return p;
  }
  char program[300];
  const DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
  // A failed or truncated program path gives null.
  if (n == 0 || n >= sizeof program) return nullptr;
  // The program name is cut after the last backslash, leaving its folder.
  if (char* slash = std::strrchr(program, '\\')) slash[1] = 0;
  return tryIn(program);
}

bool TBLocateFileData(const char* name, char* pathOut, uint32_t* offsetOut, uint32_t* sizeOut) {
  if (!name || !*name) return false;
  auto give = [&](const char* path, uint32_t offset, int64_t bytes) {
    if (pathOut) {
      TBStrNCpy(pathOut, path, 299);
      pathOut[299] = 0;
    }
    if (offsetOut) *offsetOut = offset;
    if (sizeOut) *sizeOut = bytes < 0 ? 0 : static_cast<uint32_t>(bytes);
    return true;
  };
  char native[1024];
  std::snprintf(native, sizeof native, "%s", TBNativePath(name));
  // A disk file gives offset 0 and its whole length; a length that cannot be told gives size 0.
  if (FILE* f = PlatformFileOpen(native, "rb")) {
    const int64_t bytes = StreamLength(f);
    std::fclose(f);
    return give(native, 0, bytes);
  }
  TBLock lock(TBVolumeLock());
  for (TBVolume* v = TBFindVolume(native, nullptr, false); v; v = TBFindVolume(native, v, true)) {
    char path[300];
    // The path is copied so that it survives later calls to GetPath.
    std::snprintf(path, sizeof path, "%s", v->GetPath(native));
    FILE* f = PlatformFileOpen(path, "rb");
    if (!f) continue;
    if (v->IsFolder()) {
      const int64_t bytes = StreamLength(f);
      std::fclose(f);
      return give(path, 0, bytes);
    }
    uint32_t bytes = 0;
    const bool found = v->ReadMember(f, &bytes);
    std::fclose(f);
    // An archive member gives the archive path and the offset past its member header.
    if (found) return give(path, v->foundOffset + TBVOLUME_MEMBER_HEADER, bytes);
  }
  return false;
}
