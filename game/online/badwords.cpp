/*
 * Loads unwanted words from files into a list of heap copies and overwrites matches in writable
 * text with random symbols. Loading cuts long lines, drops a trailing carriage return and stops at
 * "#eof". AddWord rejects an empty word or a lone "^" and copies the rest. Filter tries each word
 * at every text position, and a leading "^" demands blank boundaries. Clear, which the destructor
 * also runs, frees every copy.
 */
#include "game/online/badwords.h"

#include <cstring>

#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbstring.h"

namespace {

// Equals the length of BADWORD_SYMBOLS, so each drawn index picks one of its nine characters.
constexpr uint32_t kSymbolCount = 9;

bool IsBlank(char c) { return c == ' '; }

// Reads one line of at most BADWORD_LINE_CHARS characters; the rest of a longer line is skipped.
// False at the end of the file.
bool ReadWordLine(TBFile& file, char (&line)[BADWORD_LINE_CHARS + 1]) {
  const uint32_t got = file.ReadString(line, sizeof line, '\n');
  if (got == 0) return false;
  // A count equal to the buffer size is taken as a line cut short. The rest up to the next newline
  // is read away, so the next call starts on a fresh line.
  if (got == sizeof line) {
    char c = 0;
    while (file.Read(&c, 1) == 1 && c != '\n') {}
  }
  return true;
}

}  // namespace

BadWordList::BadWordList(TBRandom* random_) : BadWordList(random_, true) {}

BadWordList::BadWordList(TBRandom* random_, bool load) : words(0, 5), random(random_ ? random_ : &TBSharedRandom) {
  if (!load) return;
  LoadFile("BadWords.tbt");
  LoadFile("BadWords.txt");
}

BadWordList::~BadWordList() { Clear(); }

bool BadWordList::LoadFile(const char* name) {
  TBFile file;
  if (!file.Open(name, "rb")) return false;
  char line[BADWORD_LINE_CHARS + 1];
  while (ReadWordLine(file, line)) {
    const size_t n = std::strlen(line);
    // Stripping the carriage return here lets "#eof" written with one still end the load.
    if (n > 0 && line[n - 1] == '\r') line[n - 1] = 0;
    if (TBStrICmp(line, "#eof") == 0) break;
    AddWord(line);
  }
  return true;
}

bool BadWordList::AddWord(const char* word) {
  if (word == nullptr) return false;
  size_t n = std::strlen(word);
  if (n > 0 && word[n - 1] == '\r') --n;
  // An empty word, or a lone "^", would match at every position.
  if (n == 0 || (n == 1 && word[0] == '^')) return false;
  // The list owns the copy, and a failed append frees it at once.
  char* copy = new char[n + 1];
  std::memcpy(copy, word, n);
  copy[n] = 0;
  if (!words.Append(copy)) {
    delete[] copy;
    return false;
  }
  return true;
}

void BadWordList::Clear() {
  for (int32_t i = 0; i < words.count; ++i) delete[] words[i];
  words.Reset();
}

char* BadWordList::Filter(char* text) const {
  if (text == nullptr || text[0] == 0) return text;
  // Signed lengths: a word longer than the text must not make the last position wrap round.
  const int64_t textLength = static_cast<int64_t>(std::strlen(text));
  for (int32_t w = 0; w < words.count; ++w) {
    const char* entry = words.data[w];
    const bool whole = entry[0] == '^';
    const char* word = whole ? entry + 1 : entry;
    const int64_t length = static_cast<int64_t>(std::strlen(word));
    if (length == 0) continue;
    // A 5-letter word in a 3-letter text gives last -2, so the loop never runs.
    const int64_t last = textLength - length;
    for (int64_t p = 0; p <= last; ++p) {
      if (whole) {
        while (p <= last && IsBlank(text[p])) ++p;
        if (p > last) break;
      }
      if (TBStrNICmp(text + p, word, static_cast<uint32_t>(length)) == 0) {
        const char after = text[p + length];
        if (!whole || after == 0 || IsBlank(after)) {
          for (int64_t i = 0; i < length; ++i) text[p + i] = BADWORD_SYMBOLS[random->Random(kSymbolCount)];
          // This puts p on the match's last character. The loop's increment then resumes just
          // after the match, so the symbols are not scanned again.
          p += length - 1;
        }
      }
      if (whole) {
        while (text[p] != 0 && !IsBlank(text[p])) ++p;
        if (text[p] != 0) --p;
      }
    }
  }
  return text;
}
