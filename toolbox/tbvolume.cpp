/*
 * Keeps a lock-guarded search list of mounted resource volumes, which are folders or archives, and
 * resolves names against it. Mount builds a TBVolume, reads an archive's header and hash directory
 * through ReadArchive, and links the volume by group. TBFindVolume walks the list, hashing the
 * file-name part of a name with each archive's own keys and weights, and records the matched
 * offset and the upper-cased name on that volume. ReadMember relies on that record, so it has to
 * follow a successful TBFindVolume on the same volume. Archives that fail to load are remembered
 * by file name for TBDamagedVolume.
 */
#include "toolbox/tbvolume.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/types.h>

#include "platform/files.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"

namespace {

// The search list and its lock; at exit every group left is unmounted.
struct VolumeList {
  TBVolume* head = nullptr;
  TBCriticalSection lock;
  // Each call removes at least the head, since the head's own group is the one unmounted, so the
  // loop ends with the list empty.
  ~VolumeList() {
    while (head) TBUnmountVolumes(head->group);
  }
};

// Built on first use and destroyed at exit, when its destructor unmounts whatever is still linked.
VolumeList& List() {
  static VolumeList list;
  return list;
}

// Little-endian: the bytes {0x01, 0x02, 0x00, 0x00} give 0x0201, that is 513.
uint32_t LoadU32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

// A folder volume: its last component has no '.', or ends in one ("." itself).
bool NamesFolder(const char* path) {
  // Only a backslash counts as a separator here. "data\main.tbv" names an archive, while
  // "data\sounds" and "." name folders.
  const char* slash = std::strrchr(path, '\\');
  const char* last = slash ? slash + 1 : path;
  const char* dot = std::strrchr(last, '.');
  return !dot || dot[1] == 0;
}

// The file-name part of the archive last found damaged (TBDamagedVolume), under the volume lock.
char g_damaged[TBVOLUME_NAME_SIZE * 2] = {};

void NoteDamaged(const char* path) {
  TBLock lock(TBVolumeLock());
  // Bounding %s by the buffer size cuts an overlong name short instead of writing past g_damaged.
  std::snprintf(g_damaged, sizeof g_damaged, "%s", TBFileName(path));
}

// Reads the archive header and directory into v; false (after a report) on bad input.
bool ReadArchive(TBVolume* v, FILE* f) {
  uint8_t head[TBVOLUME_HEADER_SIZE];
  // The first 11 bytes are the 9-byte magic and the 2-byte version, and they are checked before
  // the file is measured.
  if (std::fread(head, 1, 11, f) != 11) {
    TBErrorMessage("TBVolume: %s is too short for a volume", v->path);
    return false;
  }
  char magic[10];
  std::memcpy(magic, head, 9);
  magic[9] = 0;
  v->version = static_cast<int16_t>(head[9] | (head[10] << 8));
  if (TBStrICmp(magic, "TBVolume") != 0) {
    TBErrorMessage("TBVolume: %s is not a volume", v->path);
    return false;
  }
  if (v->version > TBVOLUME_MAX_VERSION) {
    TBErrorMessage("TBVolume: %s has version %d, newer than %d", v->path, v->version, TBVOLUME_MAX_VERSION);
    return false;
  }
  // The archive's length later bounds every member offset. A length beyond 32 bits is refused
  // because archiveSize is a u32, and the stream is put back at byte 11 to read on.
  if (fseeko(f, 0, SEEK_END) != 0) return false;
  const off_t length = ftello(f);
  if (length < 0 || length > 0xFFFFFFFFll || fseeko(f, 11, SEEK_SET) != 0) {
    TBErrorMessage("TBVolume: %s cannot be measured", v->path);
    return false;
  }
  v->archiveSize = static_cast<uint32_t>(length);
  if (std::fread(head + 11, 1, TBVOLUME_HEADER_SIZE - 11, f) != TBVOLUME_HEADER_SIZE - 11) {
    TBErrorMessage("TBVolume: %s has a truncated header", v->path);
    return false;
  }
  // Header bytes 11-12 hold the member count, 13-16 the key positions and 17-48 the weights, 49
  // bytes in all.
  v->memberCount = static_cast<uint16_t>(head[11] | (head[12] << 8));
  std::memcpy(v->keyPositions, head + 13, 4);
  std::memcpy(v->weights, head + 17, 32);
  // Hash indexes a 32-byte name buffer with these positions, so any position of 32 or more rejects
  // the archive.
  for (uint8_t p : v->keyPositions) {
    if (p >= 32) {
      TBErrorMessage("TBVolume: %s has a hash key position %u past the name", v->path, p);
      return false;
    }
  }
  const size_t bytes = static_cast<size_t>(v->memberCount) * 8;
  // An empty archive still gets a directory: a null one marks a folder volume.
  v->directory = static_cast<uint32_t*>(std::malloc(bytes ? bytes : 8));
  // malloc(0) may return null, which would look like a failed allocation, so at least one byte is
  // asked for.
  auto* raw = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  const bool read = v->directory && raw && std::fread(raw, 1, bytes, f) == bytes;
  if (!read) {
    std::free(raw);
    TBErrorMessage("TBVolume: %s has a truncated directory", v->path);
    return false;
  }
  bool inside = true;
  // Each offset is checked in 64 bits so the sum cannot wrap. In a 100-byte archive, an offset of
  // 70 fails because 70 + 36 = 106.
  for (size_t i = 0; i < v->memberCount; ++i) {
    v->directory[2 * i] = LoadU32(raw + 8 * i);
    v->directory[2 * i + 1] = LoadU32(raw + 8 * i + 4);
    if (static_cast<uint64_t>(v->directory[2 * i + 1]) + TBVOLUME_MEMBER_HEADER > v->archiveSize) inside = false;
  }
  std::free(raw);
  if (!inside) TBErrorMessage("TBVolume: %s has a member past its end", v->path);
  return inside;
}

}  // namespace

TBVolume* TBVolumeListHead() { return List().head; }
TBCriticalSection& TBVolumeLock() { return List().lock; }

// The constructor is private, so volumes come only from Mount and end only through Destroy or
// Mount's own failure path.
TBVolume::TBVolume()
    : next(nullptr), handles(TBARRAY_ZERO, 5), group(0), memberCount(0), version(0), path(), directory(nullptr),
      keyPositions(), weights(), foundOffset(0), foundHash(0), foundName(), archiveSize(0) {}

// Fails on an empty name or on a full path of 300 characters or more. A path already in the list
// returns true without rereading anything; only its group is changed, which moves it in the search
// order.
bool TBVolume::Mount(const char* name, uint32_t group, int handleCount) {
  if (!name || !*name) return false;
  char full[300];
  if (std::strcmp(name, ".") != 0) {
    const char* built = BuildFullPath(nullptr, name);
    if (!built || TBStrLen(built) >= sizeof full) return false;
    TBStrCpy(full, built);
  } else {
    TBStrCpy(full, ".");
  }
  // The duplicate check, the read and the link all happen under one lock, so two mounts of the
  // same path cannot both add a volume.
  TBLock lock(TBVolumeLock());
  for (TBVolume* v = List().head; v; v = v->next) {
    if (TBStrICmp(v->path, full) != 0) continue;
    if (v->group != group) {
      v->Unlink();
      v->group = group;
      v->Link();
    }
    return true;
  }
  auto* v = new (std::nothrow) TBVolume;
  if (!v) return false;
  TBStrCpy(v->path, full);
  v->group = group;
  // A folder is linked with a null directory, which IsFolder takes as the folder mark, and nothing
  // on disk is opened.
  if (NamesFolder(full)) {
    v->Link();
    return true;
  }
  FILE* f = PlatformFileOpen(full, "rb");
  if (!f) {
    delete v;
    return false;
  }
  const bool read = ReadArchive(v, f);
  // Only header and directory failures name the archive as damaged; a failed handle allocation
  // does not.
  if (!read) NoteDamaged(full);
  if (!read || (handleCount > 0 && !v->handles.SetSize(handleCount))) {
    std::fclose(f);
    std::free(v->directory);
    delete v;
    return false;
  }
  // The stream that read the directory becomes the first handle, and the others are opened afresh
  // on the same path.
  if (handleCount > 0) {
    v->handles.data[0].stream = f;
    for (int i = 1; i < handleCount; ++i) v->handles.data[i].stream = PlatformFileOpen(full, "rb");
  } else {
    std::fclose(f);
  }
  v->Link();
  TBFileNoteOpened(full);
  return true;
}

bool TBMountVolume(const char* name, uint32_t group, int handles) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0) return TBVolume::Mount(name, group, handles);
  // Any name other than "." is resolved on disk first, and the result is copied into a local
  // buffer before Mount builds its full path from it.
  const char* found = TBLocateFile(name);
  if (!found) return false;
  char full[300];
  std::snprintf(full, sizeof full, "%s", found);
  return TBVolume::Mount(full, group, handles);
}

int TBUnmountVolumes(uint32_t group) {
  TBLock lock(TBVolumeLock());
  int removed = 0;
  TBVolume* v = List().head;
  while (v) {
    // next is read before Destroy, because Destroy deletes v.
    TBVolume* after = v->next;
    if (v->group == group) {
      v->Destroy();
      ++removed;
    }
    v = after;
  }
  return removed;
}

void TBVolume::Link() {
  // Higher groups first; a new volume goes before the others of its group.
  TBVolume** at = &List().head;
  while (*at && (*at)->group > group) at = &(*at)->next;
  // With groups 5, 3, 3, 1, a new group-3 volume stops at the first 3 and goes in front of it,
  // after the 5.
  next = *at;
  *at = this;
}

// The callers here hold the volume lock. A volume that is not in the list is left alone, except
// that its next is cleared.
void TBVolume::Unlink() {
  for (TBVolume** at = &List().head; *at; at = &(*at)->next) {
    if (*at == this) {
      *at = next;
      break;
    }
  }
  next = nullptr;
}

// Deletes this, so the volume must not be used after the call.
void TBVolume::Destroy() {
  TBLock lock(TBVolumeLock());
  Unlink();
  std::free(directory);
  directory = nullptr;
  for (int i = 0; i < handles.count; ++i) {
    TBVolumeHandle& h = handles.data[i];
    if (h.owner) h.owner->pooledHandle = nullptr;  // the file closes the stream itself
    else if (h.stream) std::fclose(h.stream);
  }
  handles.Reset();
  delete this;
}

TBVolume* TBFindVolume(const char* name, TBVolume* after, bool skip) {
  TBLock lock(TBVolumeLock());
  TBVolume* v = !after ? List().head : skip ? after->next : after;
  for (; v; v = v->next) {
    // A folder matches when the file exists inside it; an archive matches by hash.
    if (v->IsFolder()) {
      if (TBFileExists(v->GetPath(name), true)) return v;
      continue;
    }
    // HashName also fills foundName, which both the empty check below and ReadMember read.
    const uint32_t hash = v->HashName(name);
    if (!v->foundName[0]) continue;  // an empty name matches nothing
    // The first entry with an equal hash wins. Two names sharing a hash are told apart only later,
    // when ReadMember compares the stored name.
    for (uint32_t i = 0; i < v->memberCount; ++i) {
      if (v->directory[2 * i] == hash) {
        v->foundOffset = v->directory[2 * i + 1];
        v->foundHash = hash;
        return v;
      }
    }
  }
  return nullptr;
}

const char* TBVolume::GetPath(const char* name) {
  // A null name, or any archive, gives the archive's own path.
  if (!name || !IsFolder()) return path;
  return TBNativePath(BuildFullPath(path, TBFileName(name)));
}

uint32_t TBVolume::Hash(const char* name, const uint8_t keys[4], const uint8_t weightTable[32], char* upper) {
  const char* part = name ? name : "";
  // Only the part after the last '\', '/', ':' or '|' is hashed, so "gfx/Title.bmp" and
  // "TITLE.BMP" hash alike.
  for (const char* c = part; *c; ++c)
    if (*c == '\\' || *c == '/' || *c == ':' || *c == '|') part = c + 1;
  uint8_t b[32] = {};
  uint32_t n = 0;
  // At most 31 characters are kept, so b[31] stays zero and the copy given to upper is always
  // NUL-terminated.
  for (; part[n] && n < 31; ++n) {
    const auto c = static_cast<uint8_t>(part[n]);
    b[n] = c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
  }
  if (upper) std::memcpy(upper, b, 32);
  // An empty file-name part hashes to 0 and leaves upper empty.
  if (n == 0) return 0;
  uint32_t sum = 0;
  uint32_t x = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum += static_cast<uint32_t>(weightTable[i]) * b[i];
    x ^= b[i];
  }
  // With keys {0,1,2,3} and every weight 1, "ab" gives b = 65, 66, sum 131 and x 3. The key is
  // then 0x41420000 and x*sum is 393, so the hash is 0x41420189.
  const uint32_t key = (static_cast<uint32_t>(b[keys[0] & 31]) << 24) + (static_cast<uint32_t>(b[keys[1] & 31]) << 16) +
                       (static_cast<uint32_t>(b[keys[2] & 31]) << 8) + b[keys[3] & 31];
  // Only the low 16 bits of x*sum count, sign-extended, so 0xFFFF adds -1 to the key.
  const auto low = static_cast<int16_t>(static_cast<uint16_t>(x * sum));
  return key + static_cast<uint32_t>(static_cast<int32_t>(low));
}

uint32_t TBVolume::HashName(const char* name) { return Hash(name, keyPositions, weights, foundName); }

const char* TBDamagedVolume() { return g_damaged; }

void TBForgetDamagedVolume() {
  TBLock lock(TBVolumeLock());
  g_damaged[0] = 0;
}

// Must follow a TBFindVolume that returned this volume, since foundOffset and foundName come from
// that lookup.
bool TBVolume::ReadMember(FILE* stream, uint32_t* sizeOut) {
  if (static_cast<uint64_t>(foundOffset) + TBVOLUME_MEMBER_HEADER > archiveSize) {
    // The directory names a member the file no longer holds: the archive was cut short.
    NoteDamaged(path);
    return false;
  }
  if (fseeko(stream, foundOffset, SEEK_SET) != 0) return false;
  uint8_t head[TBVOLUME_MEMBER_HEADER];
  if (std::fread(head, 1, sizeof head, stream) != sizeof head) return false;
  char stored[TBVOLUME_NAME_SIZE + 1];
  std::memcpy(stored, head, TBVOLUME_NAME_SIZE);
  stored[TBVOLUME_NAME_SIZE] = 0;
  // A hash match whose stored name differs fails quietly, without marking the archive damaged.
  if (TBStrICmp(stored, foundName) != 0) return false;
  const uint32_t bytes = LoadU32(head + TBVOLUME_NAME_SIZE);
  // The sum is done in 64 bits so a large member size cannot wrap past the check.
  if (static_cast<uint64_t>(foundOffset) + TBVOLUME_MEMBER_HEADER + bytes > archiveSize) {
    TBErrorMessage("TBVolume: member %s of %s runs past the archive's end", stored, path);
    NoteDamaged(path);
    return false;
  }
  if (sizeOut) *sizeOut = bytes;
  return true;
}
