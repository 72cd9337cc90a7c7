/*
 * Stores the id and text pairs of a TBTextTable. Each text is copied into the first free slot of
 * the 16-byte pool, else the 32-byte pool, else a heap copy. When the array removes an entry, its
 * ReleaseEntry callback returns the text to wherever it came from. Read and ReadText parse the
 * chunk and ".tbt" forms and pass every text through Add, so loaded data follows the same
 * duplicate and id rules. Write and WriteText emit those forms, leaving out texts the readers
 * could not take back.
 */
#include "toolbox/tbtexttable.h"

#include "toolbox/tbfile.h"
#include "toolbox/tbstring.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Longest text (without its NUL) that the chunk and text forms carry.
constexpr uint32_t kMaxText = 511;

// A pool of equal slots; a slot is free while its last byte is 0xFF.
struct TextPool {
  char* slots = nullptr;
  int count = 0;
  int slotSize;

  // Tells pool memory from heap memory by address alone; a pool that was never made (null slots)
  // holds nothing.
  bool Holds(const char* p) const {
    return slots && p >= slots && p < slots + static_cast<ptrdiff_t>(count) * slotSize;
  }
  // A second call, or n <= 0, leaves the pool as it is; a failed malloc leaves count 0, so every
  // Take fails and texts go to the heap.
  void Make(int n) {
    if (slots || n <= 0) return;
    slots = static_cast<char*>(std::malloc(static_cast<size_t>(n) * slotSize));
    if (!slots) return;
    std::memset(slots, 0xFF, static_cast<size_t>(n) * slotSize);
    count = n;
  }
  // First fit by linear scan. bytes includes the NUL, so the short pool takes texts of up to 15
  // characters: "hello" needs 6 bytes and fits, a 20-character text needs 21 and goes to the long
  // pool.
  char* Take(const char* text, size_t bytes) {
    if (bytes > static_cast<size_t>(slotSize)) return nullptr;
    for (int i = 0; i < count; ++i) {
      char* slot = slots + static_cast<ptrdiff_t>(i) * slotSize;
      if (static_cast<unsigned char>(slot[slotSize - 1]) != 0xFF) continue;
      std::memcpy(slot, text, bytes);
      // Marks the slot as used; for a text that fills the slot exactly this byte is already its
      // NUL.
      slot[slotSize - 1] = 0;
      return slot;
    }
    return nullptr;
  }
  // Rounds the offset down to its slot: with 16-byte slots, offset 37 clears byte 37 - 5 + 15 =
  // 47, the last byte of the slot starting at 32.
  void Give(char* p) const {
    const ptrdiff_t offset = p - slots;
    slots[offset - offset % slotSize + slotSize - 1] = static_cast<char>(0xFF);
  }
};

TextPool gShortPool{nullptr, 0, 16};
TextPool gLongPool{nullptr, 0, 32};

void ReleaseText(char* text) {
  if (!text) return;
  if (gShortPool.Holds(text)) gShortPool.Give(text);
  else if (gLongPool.Holds(text)) gLongPool.Give(text);
  else std::free(text);
}

// Array callback: only the removal event frees the text, so other array events leave it alone.
void ReleaseEntry(TBTextEntry* entry, int event) {
  if (event != TBARRAY_REMOVED) return;
  ReleaseText(entry->text);
  entry->text = nullptr;
}

char* StoreText(const char* text) {
  const size_t bytes = std::strlen(text) + 1;
  if (char* slot = gShortPool.Take(text, bytes)) return slot;
  if (char* slot = gLongPool.Take(text, bytes)) return slot;
  return TBStrDup(text);
}

bool ReadU32(TBFile* file, uint32_t& value) {
  uint8_t b[4];
  if (file->Read(b, 4) != 4) return false;
  // b[3] is widened first so that shifting a high byte by 24 does not go through a signed int.
  value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool WriteU32(TBFile* file, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return file->Write(b, 4) == 4;
}

}  // namespace

TBTextTable::TBTextTable() : entries(TBARRAY_ZERO, 5, ReleaseEntry), allowDuplicates(false) {}

void TBTextTable::InitPools(int shortSlots, int longSlots) {
  gShortPool.Make(shortSlots);
  gLongPool.Make(longSlots);
}

TBTextTable::Storage TBTextTable::StorageOf(const char* text) {
  if (gShortPool.Holds(text)) return ShortPool;
  if (gLongPool.Holds(text)) return LongPool;
  return Heap;
}

uint32_t TBTextTable::Add(uint32_t id, const char* text) {
  if (!text) return 0;
  // Makes the 256-slot short pool on first use; it does nothing once a pool exists.
  InitPools(256, 0);
  if (const uint32_t existing = Find(text)) {
    if (id == existing) return existing;
    // With duplicates allowed this falls through and stores a second copy of the text.
    if (!allowDuplicates) return id == 0 ? existing : 0;
  }
  // Ids 3, 9 and 4 present give id 10. A non-zero id is stored as given, and GetText then returns
  // the first entry that has it.
  if (id == 0) {
    for (int i = 0; i < entries.count; ++i)
      if (entries.data[i].id > id) id = entries.data[i].id;
    // After 0xFFFFFFFF the next id would be 0, which is the failure answer: store nothing.
    if (id == 0xFFFFFFFFu) return 0;
    ++id;
  }
  char* stored = StoreText(text);
  if (!stored) return 0;
  if (!entries.Append(TBTextEntry{id, stored})) {
    // Gives the slot or heap copy back so a failed append loses nothing.
    ReleaseText(stored);
    return 0;
  }
  return id;
}

bool TBTextTable::Remove(uint32_t id, const char* text) {
  for (int i = 0; i < entries.count; ++i) {
    const TBTextEntry& entry = entries.data[i];
    bool match = false;
    // An earlier entry whose text matches is taken even when its id differs. With id 0 and no
    // text, nothing matches. Removal frees the text through ReleaseEntry.
    if (id != 0 && entry.id == id) {
      if (text && TBStrICmp(entry.text, text) != 0) return false;
      match = true;
    } else if (text && TBStrICmp(entry.text, text) == 0) {
      match = true;
    }
    if (match) return entries.Remove(i);
  }
  return false;
}

const char* TBTextTable::GetText(uint32_t id) const {
  for (int i = 0; i < entries.count; ++i)
    if (entries.data[i].id == id) return entries.data[i].text;
  return nullptr;
}

uint32_t TBTextTable::Find(const char* text) const {
  if (!text) return 0;
  for (int i = 0; i < entries.count; ++i)
    if (TBStrICmp(entries.data[i].text, text) == 0) return entries.data[i].id;
  return 0;
}

void TBTextTable::Clear() {
  entries.Reset();
  entries.flags = TBARRAY_ZERO;  // Reset clears the flags; vacated slots stay zeroed
}

uint32_t TBTextTable::Read(TBFile* file, const char* tagPath) {
  if (!file) return 0;
  if (tagPath && !file->FindChunk(tagPath)) return 0;
  uint32_t count = 0;
  if (!ReadU32(file, count) || count == 0) return 0;
  // The count comes from the file: each entry takes at least 5 bytes (id and NUL), so a
  // count the rest of the file cannot hold marks a truncated or damaged chunk.
  const int32_t at = file->Tell();
  const uint32_t size = file->GetSize();
  // Example: at offset 100 in a 140-byte file there is room for 8 entries, so a count of 9 fails.
  if (at < 0 || static_cast<uint32_t>(at) > size || count > (size - static_cast<uint32_t>(at)) / 5) return 0;
  uint32_t added = 0;
  char text[kMaxText + 1];
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    if (!ReadU32(file, id)) break;
    const int32_t start = file->Tell();
    const uint32_t n = file->ReadString(text, kMaxText + 1, 0);
    // Without its NUL (the data ended, or the text reached 512 bytes) the text ends the read.
    if (file->Eof() || n == 0 || file->Tell() - start != static_cast<int32_t>(n)) break;
    // A text that Add refuses (for example a duplicate) is skipped, so the result can be below
    // count. A break keeps the entries already added.
    if (Add(id, text)) ++added;
  }
  return added;
}

uint32_t TBTextTable::Write(TBFile* file, const char* tag) {
  if (!file) return 0;
  uint32_t kept = 0;
  for (int i = 0; i < entries.count; ++i)
    if (TBStrLen(entries.data[i].text) <= kMaxText) ++kept;
  if (kept == 0) return 0;
  if (tag && !file->BeginChunk(tag)) return 0;
  if (!WriteU32(file, kept)) return 0;
  for (int i = 0; i < entries.count; ++i) {
    const TBTextEntry& entry = entries.data[i];
    const uint32_t length = TBStrLen(entry.text);
    if (length > kMaxText) continue;
    // The text is expected to go out with its NUL, length + 1 bytes.
    if (!WriteU32(file, entry.id) || file->WriteString(entry.text, 0, 0) != length + 1) return 0;
  }
  if (tag && !file->EndChunk()) return 0;
  return kept;
}

uint32_t TBTextTable::ReadText(TBFile* file) {
  if (!file) return 0;
  uint32_t added = 0;
  char line[kMaxText + 1];
  char text[kMaxText + 1];
  // Example: "7=a\tb" stores "a", a tab, "b". Any other escape keeps both characters. Carriage
  // returns are dropped, so CRLF files read like LF ones. Escapes never lengthen the text, so it
  // fits its buffer.
  while (file->ReadString(line, kMaxText + 1, '\n') != 0) {
    const uint32_t id = static_cast<uint32_t>(TBAtoi(line));
    const char* from = TBStrChr(line, '=');
    if (id == 0 || !from) continue;
    char* to = text;
    for (++from; *from; ++from) {
      if (*from == '\r') continue;
      if (*from == '\\' && from[1] == 'n') {
        *to++ = '\n';
        ++from;
      } else if (*from == '\\' && from[1] == 't') {
        *to++ = '\t';
        ++from;
      } else if (*from == '\\' && from[1] && from[1] != '\r') {
        *to++ = '\\';
        *to++ = *++from;
      } else {
        *to++ = *from;
      }
    }
    *to = 0;
    if (Add(id, text)) ++added;
  }
  return added;
}

uint32_t TBTextTable::WriteText(TBFile* file) {
  if (!file) return 0;
  uint32_t written = 0;
  // Holds the worst case: every character of a 511-character text escaped to two, plus the id.
  char line[2 * kMaxText + 16];
  for (int i = 0; i < entries.count; ++i) {
    const TBTextEntry& entry = entries.data[i];
    if (TBStrLen(entry.text) > kMaxText) continue;
    char* to = line + std::snprintf(line, 16, "%d=", static_cast<int>(entry.id));
    for (const char* from = entry.text; *from; ++from) {
      if (*from == '\t' || *from == '\n') {
        *to++ = '\\';
        *to++ = *from == '\t' ? 't' : 'n';
      } else {
        *to++ = *from;
      }
    }
    *to = 0;
    // ReadText takes lines of at most 511 characters: a longer one would come back cut.
    if (to - line > static_cast<ptrdiff_t>(kMaxText)) continue;
    if (file->Printf("%s\n", line) == 0) return 0;
    ++written;
  }
  return written;
}
