// The bad-word filter: plain and whole-word entries, letter case, and word files of every shape.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/online/badwords.h"
#include "toolbox/files_fixture.h"
#include "toolbox/tbrandom.h"

namespace {

// True when `text` matches `pattern`, where '#' stands for any of the replacement symbols.
bool MatchesMasked(const std::string& text, const std::string& pattern) {
  // Masking swaps each matched character for one symbol, so a masked text is always exactly as
  // long as its pattern.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '#') {
      // `strchr` also finds the terminating NUL of `BADWORD_SYMBOLS`, so a NUL in the text is
      // turned away separately.
      if (std::strchr(BADWORD_SYMBOLS, text[i]) == nullptr || text[i] == 0) return false;
    } else if (text[i] != pattern[i]) {
      return false;
    }
  }
  return true;
}

std::string Filtered(BadWordList& list, const std::string& text) {
  // `Filter` takes a `char*`, so the text is copied into a writable buffer and given its
  // terminating 0.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  return list.Filter(buffer.data());
}

// A leading '^' makes an entry whole-word: "abc" and "cab" stay, while "ab" is masked alone, at
// the start or after spaces. Case is ignored both ways, and an entry longer than the text never
// matches.
TEST(BadWordListTest, MasksEachMatchWithSymbolsAndLeavesTheRest) {
  const struct {
    std::vector<const char*> words;
    const char* text;
    const char* masked;  // '#': a symbol
  } cases[] = {
      {{"ab"}, "xaby", "x##y"},
      {{"ab"}, "ab ab", "## ##"},
      {{"^ab"}, "ab cd", "## cd"},
      {{"^ab"}, "abc", "abc"},
      {{"^ab"}, "cab", "cab"},
      {{"^ab"}, "  x ab", "  x ##"},
      {{"^ab"}, "ab", "##"},
      {{"AB"}, "xaby", "x##y"},
      {{"ab"}, "xABy", "x##y"},
      {{}, "xaby", "xaby"},
      {{"ab"}, "", ""},
      {{"longer than the text"}, "short", "short"},
      {{"^longer than the text"}, "short", "short"},
      {{"ab", "^cd"}, "ab cd cde", "## ## cde"},
  };
  TBRandomAdditive random;
  for (const auto& c : cases) {
    // A fresh list for each case, so no case's words leak into the next.
    BadWordList list(&random, false);
    for (const char* word : c.words) list.AddWord(word);
    const std::string got = Filtered(list, c.text);
    EXPECT_TRUE(MatchesMasked(got, c.masked)) << "\"" << c.text << "\": expected \"" << c.masked << "\", got \"" << got << "\"";
  }
}

TEST(BadWordListTest, ANullTextComesBackNull) {
  BadWordList list(nullptr, false);
  list.AddWord("ab");
  EXPECT_EQ(list.Filter(nullptr), nullptr);
}

TEST(BadWordListTest, EmptyWordsALoneCaretAndCarriageReturnsAreNotKept) {
  BadWordList list(nullptr, false);
  EXPECT_FALSE(list.AddWord(""));
  EXPECT_FALSE(list.AddWord("^"));
  EXPECT_FALSE(list.AddWord("\r"));
  // The trailing carriage return is stripped, so "ab\r" is kept as "ab", while "\r" alone leaves
  // nothing and is refused.
  EXPECT_TRUE(list.AddWord("ab\r"));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_STREQ(list.Word(0), "ab");
}

class BadWordFileTest : public FilesTest {};

TEST_F(BadWordFileTest, AWordFileOfEveryShapeLoadsAndFiltersToTheEnd) {
  // An empty line, a lone "^", CRLF endings, a 150-character line, then "#EOF" and a word after it.
  const std::string longLine(150, 'q');
  // The long line is cut to `BADWORD_LINE_CHARS`. Reading stops at "#EOF", so "xy" is never loaded
  // and stays unmasked in the filtered text below.
  WriteText("BadWords.txt", "ab\r\n\r\n^\r\n^cd\r\n\n" + longLine + "\r\nef\r\n#EOF\r\nxy\r\n");
  TBRandomAdditive random;
  // Built without the second argument, the list reads the word files as it is constructed.
  BadWordList list(&random);
  std::vector<std::string> words;
  for (int32_t i = 0; i < list.Count(); ++i) words.push_back(list.Word(i));
  const std::vector<std::string> expected = {"ab", "^cd", std::string(BADWORD_LINE_CHARS, 'q'), "ef"};
  EXPECT_EQ(words, expected);
  const std::string got = Filtered(list, "xab cd xy " + std::string(BADWORD_LINE_CHARS, 'q') + " ef");
  EXPECT_TRUE(MatchesMasked(got, "x## ## xy " + std::string(BADWORD_LINE_CHARS, '#') + " ##")) << got;
}

TEST_F(BadWordFileTest, BothFilesLoadTheTableFirstAndMissingFilesAddNothing) {
  {
    BadWordList none;
    EXPECT_EQ(none.Count(), 0);
  }
  // Words from "BadWords.tbt" come before those from "BadWords.txt", giving "one" index 0.
  WriteText("BadWords.tbt", "one\n");
  WriteText("BadWords.txt", "two\n");
  BadWordList list;
  ASSERT_EQ(list.Count(), 2);
  EXPECT_STREQ(list.Word(0), "one");
  EXPECT_STREQ(list.Word(1), "two");
}

}  // namespace
