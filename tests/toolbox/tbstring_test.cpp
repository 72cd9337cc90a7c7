/*
 * Tests the toolbox string helpers against null, empty and boundary inputs: length and duplicate,
 * copies that return the new end, bounded copy, concatenation, five comparison variants, character
 * searches and a decimal parser. It also tests two formatters: TBFormatTemp, which writes into a
 * shared ring of scratch texts, and TBFormatString, which returns a std::string of any length. The
 * tests share no state except the ring's position, which every TBFormatTemp call advances; for
 * that reason the wrap test first finds where the ring starts instead of assuming it.
 */
#include "toolbox/tbstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(TBString, LengthAndDuplicate) {
  // Null counts as length 0 and duplicates to null; the copy is released with std::free, so the
  // test relies on TBStrDup allocating compatibly with free.
  EXPECT_EQ(TBStrLen(nullptr), 0u);
  EXPECT_EQ(TBStrLen("bass"), 4u);
  EXPECT_EQ(TBStrDup(nullptr), nullptr);
  char* copy = TBStrDup("livewell");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "livewell");
  std::free(copy);
}

TEST(TBString, CopyReturnsTheNewEnd) {
  char dst[16];
  // Filling with 'x' first shows exactly which bytes each call wrote.
  std::memset(dst, 'x', sizeof dst);
  EXPECT_EQ(TBStrCpy(dst, "lure"), dst + 4);
  EXPECT_STREQ(dst, "lure");
  // A null source still writes the terminating NUL and returns dst itself, the new end of an empty
  // string.
  EXPECT_EQ(TBStrCpy(dst, nullptr), dst);
  EXPECT_STREQ(dst, "");
  EXPECT_EQ(TBStrCpy(nullptr, "lure"), nullptr);
}

TEST(TBString, BoundedCopyWritesTheNulOnlyWhenTheSourceEndsFirst) {
  char dst[8];
  std::memset(dst, 'x', sizeof dst);
  // Six source bytes against n = 3: three bytes are copied, no NUL is written, bytes 3 to 7 stay
  // 'x', and the result points just past the copy.
  EXPECT_EQ(TBStrNCpy(dst, "abcdef", 3), dst + 3);
  EXPECT_EQ(std::string(dst, 8), "abcxxxxx");

  std::memset(dst, 'x', sizeof dst);
  // A two-byte source with n = 3 writes 'a', 'b' and a NUL, and the result points at that NUL (dst
  // + 2), not at dst + n.
  EXPECT_EQ(TBStrNCpy(dst, "ab", 3), dst + 2);
  EXPECT_EQ(std::string(dst, 8), std::string("ab\0xxxxx", 8));

  std::memset(dst, 'x', sizeof dst);
  // A null source writes one NUL when n is at least 1 and nothing at all when n is 0.
  EXPECT_EQ(TBStrNCpy(dst, nullptr, 3), dst);
  EXPECT_EQ(dst[0], 0);
  dst[0] = 'x';
  EXPECT_EQ(TBStrNCpy(dst, nullptr, 0), dst);
  EXPECT_EQ(dst[0], 'x');
  EXPECT_EQ(TBStrNCpy(nullptr, "ab", 3), nullptr);
}

TEST(TBString, Concatenate) {
  char dst[16] = "rod";
  // "rod" plus " reel" is 8 characters, so the returned end is dst + 8.
  EXPECT_EQ(TBStrCat(dst, " reel"), dst + 8);
  EXPECT_STREQ(dst, "rod reel");
  EXPECT_EQ(TBStrCat(dst, nullptr), nullptr);
  EXPECT_EQ(TBStrCat(nullptr, "x"), nullptr);
  EXPECT_STREQ(dst, "rod reel");
}

TEST(TBString, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    unsigned n;
    int cmp, ncmp, icmp, nicmp, wicmp;
  };
  // Results are byte differences, not just signs: "ab" against "abc" gives 0 - 'c'. Null sorts
  // below every string, even "". With n = 0 both bounded forms give 0. WICmp finds " Big Lake" and
  // "biglake " equal, so it ignores spaces as well as case.
  const Case cases[] = {
      {nullptr, nullptr, 5, 0, 0, 0, 0, 0},
      {nullptr, "", 5, -1, -1, -1, -1, -1},
      {"", nullptr, 5, 1, 1, 1, 1, 1},
      {"abc", "abc", 5, 0, 0, 0, 0, 0},
      {"abc", "abd", 2, 'c' - 'd', 0, 'c' - 'd', 0, 'c' - 'd'},
      {"Bass", "bass", 4, 'B' - 'b', 'B' - 'b', 0, 0, 0},
      {"ab", "abc", 5, -'c', -'c', -'c', -'c', -'c'},
      {"\xE0", "a", 5, 0xE0 - 'a', 0xE0 - 'a', 0xE0 - 'a', 0xE0 - 'a', 0xE0 - 'a'},  // bytes are unsigned
      {" Big Lake", "biglake ", 3, ' ' - 'b', ' ' - 'b', ' ' - 'b', ' ' - 'b', 0},
      {"x", "y", 0, 'x' - 'y', 0, 'x' - 'y', 0, 'x' - 'y'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
    EXPECT_EQ(TBStrCmp(c.a, c.b), c.cmp);
    EXPECT_EQ(TBStrNCmp(c.a, c.b, c.n), c.ncmp);
    EXPECT_EQ(TBStrICmp(c.a, c.b), c.icmp);
    EXPECT_EQ(TBStrNICmp(c.a, c.b, c.n), c.nicmp);
    EXPECT_EQ(TBStrWICmp(c.a, c.b), c.wicmp);
  }
}

TEST(TBString, CharacterSearches) {
  const char* s = "Lake.Tbv.tbv";
  EXPECT_EQ(TBStrChr(s, '.'), s + 4);
  EXPECT_EQ(TBStrChr(s, 'T'), s + 5);
  EXPECT_EQ(TBStrChr(s, 'z'), nullptr);
  // Searching for 0 forward gives null rather than the terminator, while TBStrRChr with 0 returns
  // the terminator at s + 12.
  EXPECT_EQ(TBStrChr(s, 0), nullptr);
  EXPECT_EQ(TBStrChr("", 'a'), nullptr);
  EXPECT_EQ(TBStrChr(static_cast<const char*>(nullptr), 'a'), nullptr);
  EXPECT_EQ(TBStrIChr(s, 't'), s + 5);
  EXPECT_EQ(TBStrIChr(s, 'K'), s + 2);
  EXPECT_EQ(TBStrIChr(s, 0), nullptr);
  EXPECT_EQ(TBStrRChr(s, '.'), s + 8);
  EXPECT_EQ(TBStrRChr(s, 'L'), s);
  EXPECT_EQ(TBStrRChr(s, 0), s + 12);
  EXPECT_EQ(TBStrRChr(s, 'z'), nullptr);
  EXPECT_EQ(TBStrRChr(static_cast<const char*>(nullptr), 'a'), nullptr);
  const char high[] = "a\xE9" "b";
  // 0xE9 and -23 name the same byte, so both searches find high + 1.
  EXPECT_EQ(TBStrChr(high, 0xE9), high + 1);  // c compares as an unsigned byte
  EXPECT_EQ(TBStrRChr(high, -23), high + 1);
  char writable[] = "a/b/c";
  *TBStrRChr(writable, '/') = 0;
  EXPECT_STREQ(writable, "a/b");
}

TEST(TBString, Atoi) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // There is no '+' sign and only one '-'. Parsing stops at the first non-digit after the number.
  // The high bytes 0xA0 and 0xFF are skipped before "9" just like whitespace.
  const Case cases[] = {
      {"  -42x", -42}, {"x12", 0},        {"+5", 0},       {nullptr, 0},      {"", 0},
      {"   ", 0},      {"-", 0},          {"--3", 0},      {"007", 7},        {"12 34", 12},
      {"\t\n17", 17},  {"\xA0\xFF" "9", 9}, {"2147483647", 2147483647},
      {"4294967297", 1},  // no overflow check: the value wraps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(TBAtoi(c.text), c.value);
  }
}

TEST(TBFormatTemp, FormatsIntoTheRing) {
  const char* a = TBFormatTemp("status %s mode", "DWXAvi1");
  const char* b = TBFormatTemp("%d %d", 3, -4);
  EXPECT_STREQ(a, "status DWXAvi1 mode");
  EXPECT_STREQ(b, "3 -4");
  // Consecutive texts sit back to back in the ring: the second starts right after the first's NUL.
  EXPECT_EQ(b, a + std::strlen(a) + 1);
  EXPECT_STREQ(TBFormatTemp(nullptr), "");
}

TEST(TBFormatTemp, LongTextsAreCutAtTheScratchSize) {
  const std::string big(5000, 'q');
  const char* text = TBFormatTemp("%s", big.c_str());
  // 5000 characters come back as 4095, one byte short of the scratch size so the NUL still fits.
  EXPECT_EQ(std::strlen(text), 4095u);
}

TEST(TBFormatString, KeepsTextsOfAnyLength) {
  EXPECT_EQ(TBFormatString("%s has %d fish", "Tester", 3), "Tester has 3 fish");
  const std::string big(9000, 'q');
  // 9000 characters come back whole, past the cut TBFormatTemp makes.
  EXPECT_EQ(TBFormatString("<%s>", big.c_str()), "<" + big + ">");
  EXPECT_EQ(TBFormatString("%s", ""), "");
  EXPECT_EQ(TBFormatString(nullptr), "");
}

// A text that would reach the end of the 32768-byte ring (its NUL included) starts over at the
// ring's start; earlier texts stay readable until the ring comes round to them.
TEST(TBFormatTemp, WrapsToTheStartOfTheRing) {
  // Worked numbers: 32 texts of 1000 bytes fill 0 to 31999; the 767-byte tail at 32000 ends at
  // 32766; an empty text would then take byte 32767 and so starts over.
  const std::string block(999, 'r');  // 1000 bytes with its NUL
  // Find the ring's start: the first text placed below its predecessor.
  const char* previous = TBFormatTemp("%s", block.c_str());
  const char* start = nullptr;
  // 33 texts of 1000 bytes overrun the ring, so a drop must show up within 40 calls unless
  // wrapping is broken.
  for (int i = 0; i < 40 && !start; ++i) {
    const char* next = TBFormatTemp("%s", block.c_str());
    if (next < previous) start = next;
    previous = next;
  }
  ASSERT_NE(start, nullptr);
  for (int i = 1; i < 32; ++i) EXPECT_EQ(TBFormatTemp("%s", block.c_str()), start + 1000 * i);
  EXPECT_EQ(std::string(start), block);  // not yet overwritten
  const std::string tail(766, 't');      // ends one byte short of the ring's end: fits
  EXPECT_EQ(TBFormatTemp("%s", tail.c_str()), start + 32000);
  EXPECT_EQ(TBFormatTemp("%s", ""), start);  // its NUL would reach the end
}

}  // namespace
