// The list of unwanted words that text typed for other players passes through: every match is
// overwritten in place with symbols drawn from "!@#$%&*+?".
//
// A word that begins with "^" matches only a whole word (one that begins at the start of the text
// or after a blank and ends at a blank or the end); any other word matches anywhere, also inside
// longer words. Letter case does not matter. Lines are read from "BadWords.tbt" (through the
// volumes, then the disk) and then "BadWords.txt" (the disk), at most 99 characters a line, until
// the end or a line "#eof" in any case. Empty lines, a lone "^" and a trailing carriage return
// are dropped, so a list written on any system filters and ends.
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"

class TBRandom;

// The symbols a match is overwritten with.
constexpr const char* BADWORD_SYMBOLS = "!@#$%&*+?";
// The longest line kept of a word file.
constexpr uint32_t BADWORD_LINE_CHARS = 99;

class BadWordList {
 public:
  // Loads "BadWords.tbt" and "BadWords.txt"; the symbols come from `random` (the shared
  // generator when null). A missing file adds nothing.
  explicit BadWordList(TBRandom* random = nullptr);
  // An empty list (load with LoadFile or AddWord).
  BadWordList(TBRandom* random, bool load);
  ~BadWordList();
  BadWordList(const BadWordList&) = delete;
  BadWordList& operator=(const BadWordList&) = delete;

  // Appends the words of one file (the volumes first, then the disk); false when it cannot be
  // opened.
  bool LoadFile(const char* name);
  // Appends one word as a file line gives it (a trailing '\r' is dropped; an empty word is not
  // kept). False when it was not kept.
  bool AddWord(const char* word);
  void Clear();
  // Overwrites every match in the writable text and returns it; null or empty stays as it is.
  char* Filter(char* text) const;

  int32_t Count() const { return words.count; }
  const char* Word(int32_t i) const { return words.data[i]; }

 private:
  TBArray<char*> words;
  TBRandom* random;
};
