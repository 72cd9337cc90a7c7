// TBTextTable: u32 ids to texts, in insertion order. It holds the game's string files
// (".tbt" lines "number=text", "TXT:"/"TAG:" chunks of data files) and interns names.
// Short texts live in slots of two global pools (16 and 32 bytes), longer ones on the heap.
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"

class TBFile;

struct TBTextEntry {
  uint32_t id;
  char* text;  // a pool slot or a heap copy, released with the entry
};

class TBTextTable {
 public:
  TBTextTable();

  // Makes each pool that does not exist yet; pools are never resized or freed.
  // The game calls it at start-up with 256 and 512; a table that adds a text before
  // that makes the short pool alone (256 slots).
  static void InitPools(int shortSlots, int longSlots);
  // Where a stored text lives.
  enum Storage { Heap = 0, ShortPool = 1, LongPool = 2 };
  static Storage StorageOf(const char* text);

  // Stores a copy of text under id (0: one more than the largest id, refused when that is
  // 0xFFFFFFFF) and returns the id.
  // An equal text (case-blind) already present is returned instead of added unless
  // duplicates are allowed; a different id for it gives 0. Null text: 0.
  uint32_t Add(uint32_t id, const char* text);
  // Removes the first entry with that id (when the text is given too, that entry's text
  // must equal it) or, for id 0, the first with that text.
  bool Remove(uint32_t id, const char* text = nullptr);
  // Text of the first entry with the id, or null.
  const char* GetText(uint32_t id) const;
  // Id of the first entry whose text equals text (case-blind), or 0.
  uint32_t Find(const char* text) const;
  // Releases every text and the entry storage.
  void Clear();

  // Chunk form: u32 count, then count x {u32 id, NUL-terminated text}. Read positions on
  // the chunk first when a tag path is given; both return the number of entries done,
  // 0 on failure. Texts of 512 characters or more are not written and end a read.
  uint32_t Read(TBFile* file, const char* tagPath);
  uint32_t Write(TBFile* file, const char* tag);
  // ".tbt" text form: lines "number=text" of at most 511 characters, with \n and \t
  // escapes. Lines without a non-zero number or without '=' are skipped on reading;
  // texts whose line would be longer are not written. WriteText returns the lines written.
  uint32_t ReadText(TBFile* file);
  uint32_t WriteText(TBFile* file);

  TBArray<TBTextEntry> entries;
  bool allowDuplicates;
};
