/*
 * Tests TBTextTable, a table that pairs numeric ids with texts. Add either takes the given id or
 * picks one past the largest, and finds texts without regard to case. Find, GetText and Remove
 * look entries up by text, id or both. Each text is stored in one of two fixed pools or on the
 * heap, chosen by its length. The table is saved in two forms: Write and Read use a tagged binary
 * chunk, and WriteText and ReadText use lines of "id=text" with escapes. The file tests work in a
 * temporary folder and build the expected bytes by hand.
 */
#include "toolbox/tbtexttable.h"

#include "platform/temp_store_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbstring.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// A table starts empty, so the first id it picks is 1, one past a largest id of 0. Without
// duplicates a given id is refused for a text the table already holds, unless the id is the one
// that text already has. With allowDuplicates set, the same text is stored again: id 2 is picked
// after 1, 9 is taken as given, and 10 is picked after 9.
TEST(TBTextTable, AddNumbersFindsCaseBlindAndHonoursDuplicates) {
  TBTextTable table;
  EXPECT_EQ(table.Add(0, "Bass"), 1u);
  EXPECT_EQ(table.Add(0, "BASS"), 1u);  // found again, not added
  EXPECT_EQ(table.entries.count, 1);
  EXPECT_EQ(table.Add(7, "bass"), 0u);  // another id for a text already present
  EXPECT_EQ(table.Add(1, "Bass"), 1u);
  EXPECT_EQ(table.entries.count, 1);
  table.allowDuplicates = true;
  EXPECT_EQ(table.Add(0, "bass"), 2u);
  EXPECT_EQ(table.Add(9, "Bass"), 9u);
  EXPECT_EQ(table.Add(0, "Pike"), 10u);  // one more than the largest id
  EXPECT_EQ(table.Add(0, nullptr), 0u);
  // The four entries are Bass 1, bass 2, Bass 9 and Pike 10; the null text added nothing.
  EXPECT_EQ(table.entries.count, 4);
  EXPECT_EQ(table.Find("PIKE"), 10u);
  EXPECT_EQ(table.Find("Trout"), 0u);
  EXPECT_STREQ(table.GetText(2), "bass");
  EXPECT_EQ(table.GetText(3), nullptr);
}

// A given id is not checked against other texts, so two entries share id 5 and GetText returns the
// earlier one.
TEST(TBTextTable, AGivenIdUsedByAnotherTextMakesTwoEntries) {
  TBTextTable table;
  EXPECT_EQ(table.Add(5, "First"), 5u);
  EXPECT_EQ(table.Add(5, "Second"), 5u);
  EXPECT_EQ(table.entries.count, 2);
  EXPECT_STREQ(table.GetText(5), "First");
}

// After the largest id there is no next one: the text is refused and nothing is stored, as the
// 0 answer says.
TEST(TBTextTable, NoIdIsLeftAfterTheLargestOne) {
  TBTextTable table;
  EXPECT_EQ(table.Add(0xFFFFFFFFu, "Last"), 0xFFFFFFFFu);
  EXPECT_EQ(table.Add(0, "Wrapped"), 0u);
  EXPECT_EQ(table.entries.count, 1);
  EXPECT_EQ(table.Find("Wrapped"), 0u);
  // The refused text left no entry under id 0.
  EXPECT_EQ(table.GetText(0), nullptr);
  EXPECT_EQ(table.Add(0, "LAST"), 0xFFFFFFFFu);  // a text already held is still found
  EXPECT_EQ(table.Add(0xFFFFFFFEu, "Given"), 0xFFFFFFFEu);  // given ids are still taken
  EXPECT_EQ(table.entries.count, 2);
}

// InitPools is static, so each pool test calls it before making its table. The cases show the
// bounds: lengths 0 to 15 go to the short pool, 16 to 31 to the long pool, and 32 or more to the
// heap.
TEST(TBTextTable, PoolIsChosenByLengthAndSlotsComeBack) {
  TBTextTable::InitPools(256, 512);
  TBTextTable table;
  struct Case { size_t length; TBTextTable::Storage storage; };
  const Case cases[] = {{0, TBTextTable::ShortPool},  {15, TBTextTable::ShortPool}, {16, TBTextTable::LongPool},
                        {31, TBTextTable::LongPool},  {32, TBTextTable::Heap},      {600, TBTextTable::Heap}};
  for (const Case& c : cases) {
    // Each length gives a different text, so Add always stores a new entry instead of finding an
    // earlier one.
    const std::string text(c.length, 'a' + static_cast<char>(c.length % 26));
    const uint32_t id = table.Add(0, text.c_str());
    ASSERT_NE(id, 0u);
    const char* stored = table.GetText(id);
    EXPECT_EQ(TBTextTable::StorageOf(stored), c.storage) << c.length;
    EXPECT_EQ(stored, text);
    // Heap texts have no slot to reuse, so only pooled texts go through the release check.
    if (c.storage == TBTextTable::Heap) continue;
    // Released, the slot is the first free one again.
    EXPECT_TRUE(table.Remove(id));
    const std::string other(c.length, '#');
    EXPECT_EQ(table.GetText(table.Add(0, other.c_str())), stored);
  }
}

// The texts "t0" to "t4999" are all short. Storage moves to the long pool only once the short pool
// is full, and to the heap only once the long pool is full too. seen records each change, so a
// step back to an earlier storage would show up.
TEST(TBTextTable, FullPoolsFallBackToTheNextStorage) {
  TBTextTable::InitPools(256, 512);
  TBTextTable table;
  std::vector<TBTextTable::Storage> seen;
  for (int i = 0; i < 5000; ++i) {
    const uint32_t id = table.Add(0, TBFormatTemp("t%d", i));
    const TBTextTable::Storage storage = TBTextTable::StorageOf(table.GetText(id));
    if (seen.empty() || seen.back() != storage) seen.push_back(storage);
    if (storage == TBTextTable::Heap) break;
  }
  EXPECT_EQ(seen, (std::vector<TBTextTable::Storage>{TBTextTable::ShortPool, TBTextTable::LongPool,
                                                      TBTextTable::Heap}));
  // Clear gives the slots back, so a short text lands in the short pool once more.
  table.Clear();
  EXPECT_EQ(table.entries.count, 0);
  EXPECT_EQ(TBTextTable::StorageOf(table.GetText(table.Add(0, "short again"))), TBTextTable::ShortPool);
}

// A 0 id removes by text alone (without regard to case), and an omitted text removes by id alone.
// Either way only the first matching entry is looked at.
TEST(TBTextTable, RemoveByIdTextOrBoth) {
  TBTextTable table;
  table.Add(3, "Three");
  table.Add(4, "Four");
  table.allowDuplicates = true;
  table.Add(3, "Other");
  // The first entry with id 3 holds another text: the call fails even though a later one matches.
  EXPECT_FALSE(table.Remove(3, "Other"));
  EXPECT_EQ(table.entries.count, 3);
  EXPECT_TRUE(table.Remove(0, "FOUR"));
  // This removes the first entry with id 3, "Three", and leaves "Other".
  EXPECT_TRUE(table.Remove(3));
  EXPECT_EQ(table.entries.count, 1);
  EXPECT_STREQ(table.GetText(3), "Other");
  EXPECT_FALSE(table.Remove(9));
  EXPECT_FALSE(table.Remove(0, "Nothing"));
  EXPECT_EQ(table.entries.data[1].text, nullptr);  // vacated slot zeroed
}

// EnterFolder makes the temporary folder current, so the relative names given to TBFile land where
// Path finds them.
class TBTextTableFileTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    EnterFolder();
  }
  static std::vector<std::pair<uint32_t, std::string>> Entries(const TBTextTable& table) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (int i = 0; i < table.entries.count; ++i) out.emplace_back(table.entries.data[i].id, table.entries.data[i].text);
    return out;
  }
  // Packs v into four bytes, lowest byte first, matching how the chunk stores counts, lengths and
  // ids.
  static std::string U32(uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    return std::string(b, 4);
  }
  // A chunk is its 4-byte tag, the payload's length, then the payload.
  static std::string Chunk(const std::string& tag, const std::string& payload) {
    return tag + U32(static_cast<uint32_t>(payload.size())) + payload;
  }
  // The ids are 1, 12 and 30 as given, then 31, 32 and 33 picked in turn.
  void FillSample(TBTextTable& table) {
    table.Add(1, "Plain");
    table.Add(12, "Two\nlines");
    table.Add(30, "tab\there\\and a backslash");
    table.Add(0, std::string(508, 'L').c_str());  // "31=" and the text: the longest line read back whole
    table.Add(0, std::string(511, 'M').c_str());  // fits a chunk, but its line would be cut
    table.Add(0, std::string(512, 'X').c_str());  // too long for either form
  }
};

TEST_F(TBTextTableFileTest, ChunkRoundTripsTextsWithTabsAndNewlines) {
  TBTextTable table;
  FillSample(table);
  {
    TBFile file("table.dat", "wb");
    // Write returns the number of entries written, 5, because the 512-byte text is left out. The
    // second call appends a second chunk after the first.
    EXPECT_EQ(table.Write(&file, "TAG:"), 5u);
    EXPECT_EQ(table.Write(&file, "TXT:"), 5u);
  }
  // The payload is the entry count, then each entry as its id followed by its text and the
  // terminating zero.
  const std::string payload = U32(5) + U32(1) + std::string("Plain", 6) + U32(12) + std::string("Two\nlines", 10) +
                              U32(30) + std::string("tab\there\\and a backslash", 25) + U32(31) +
                              std::string(508, 'L') + '\0' + U32(32) + std::string(511, 'M') + '\0';
  EXPECT_EQ(ReadFile(Path("table.dat")), Chunk("TAG:", payload) + Chunk("TXT:", payload));

  TBFile file("table.dat", "rb");
  TBTextTable back;
  // Read searches forward for the tag, passing over the "TAG:" chunk.
  EXPECT_EQ(back.Read(&file, "TXT:"), 5u);
  auto want = Entries(table);
  // This drops the 512-byte entry, which was never written.
  want.pop_back();
  EXPECT_EQ(Entries(back), want);
  // "TAG:" stands before "TXT:": a search that starts behind it does not find it.
  EXPECT_EQ(back.Read(&file, "TAG:"), 0u);
}

TEST_F(TBTextTableFileTest, TextFileRoundTripsTextsWithTabsAndNewlines) {
  TBTextTable table;
  FillSample(table);
  {
    TBFile file("strings.tbt", "wb");
    // Only four lines are written, because the 511- and 512-byte texts are both left out.
    EXPECT_EQ(table.WriteText(&file), 4u);
  }
  // A newline and a tab are written as \n and \t, while a backslash is written unchanged. rfind
  // with position 0 checks that the file starts with this text.
  const std::string start = "1=Plain\n12=Two\\nlines\n30=tab\\there\\and a backslash\n31=LLL";
  EXPECT_EQ(ReadFile(Path("strings.tbt")).rfind(start, 0), 0u);
  TBFile file("strings.tbt", "rb");
  TBTextTable back;
  EXPECT_EQ(back.ReadText(&file), 4u);
  auto want = Entries(table);
  want.resize(4);
  EXPECT_EQ(Entries(back), want);
}

// CR LF endings, comment and blank lines, a non-numeric id, id 0 and a line without "=" are all
// passed over. An unknown escape \q and a final backslash are kept as they are, and a last line
// without LF is still read.
TEST_F(TBTextTableFileTest, TextFileLinesWithoutNumberOrEqualsAreSkipped) {
  WriteFile(Path("strings.tbt"),
            "; a comment\r\n\r\n12=Two\\nlines\r\nword=skipped\r\n0=zero skipped\r\n7 no equals\r\n"
            "8=a\\qb\\\r\n9=last line without LF");
  TBFile file("strings.tbt", "rb");
  TBTextTable table;
  EXPECT_EQ(table.ReadText(&file), 3u);
  EXPECT_EQ(Entries(table), (std::vector<std::pair<uint32_t, std::string>>{
                                {12, "Two\nlines"}, {8, "a\\qb\\"}, {9, "last line without LF"}}));
}

// The count comes from the file: a chunk that claims 0xFFFFFFFF entries but ends after
// one must fail at once rather than loop over the missing ones.
TEST_F(TBTextTableFileTest, TruncatedChunkWithHugeCountFailsAtOnce) {
  WriteFile(Path("bad.dat"), Chunk("TXT:", U32(0xFFFFFFFFu) + U32(1) + std::string("One", 4)));
  TBFile file("bad.dat", "rb");
  TBTextTable table;
  EXPECT_EQ(table.Read(&file, "TXT:"), 0u);
  EXPECT_EQ(table.entries.count, 0);
}

// Each case stops at the first entry that cannot be read whole. Read returns and keeps only the
// entries before it, and it does not go on to "Three" after the 600-byte text.
TEST_F(TBTextTableFileTest, TruncatedOrOverlongTextsEndTheRead) {
  struct Case { const char* what; std::string payload; uint32_t added; };
  const Case cases[] = {
      {"text cut by the end", U32(2) + U32(1) + std::string("One", 4) + U32(2) + "Tw", 1},
      {"id cut by the end", U32(2) + U32(1) + std::string("One", 4) + std::string("\x02\x00", 2), 1},
      {"600-byte text", U32(3) + U32(1) + std::string("One", 4) + U32(2) + std::string(600, 'z') + '\0' + U32(3) +
                            std::string("Three", 6), 1},
      {"empty count", U32(0), 0},
  };
  for (const Case& c : cases) {
    WriteFile(Path("bad.dat"), Chunk("TXT:", c.payload));
    TBFile file("bad.dat", "rb");
    TBTextTable table;
    EXPECT_EQ(table.Read(&file, "TXT:"), c.added) << c.what;
    EXPECT_EQ(table.entries.count, static_cast<int32_t>(c.added)) << c.what;
  }
}

// A chunk whose id 0 follows id 0xFFFFFFFF: the entry without an id is not stored, so the count
// and the table agree.
TEST_F(TBTextTableFileTest, AnEntryWithoutAnIdAfterTheLargestIsNotStored) {
  WriteFile(Path("wrap.dat"), Chunk("TXT:", U32(3) + U32(0xFFFFFFFFu) + std::string("Last", 5) + U32(0) +
                                                std::string("Wrapped", 8) + U32(4) + std::string("Four", 5)));
  TBFile file("wrap.dat", "rb");
  TBTextTable table;
  // The count returned is 2, one less than the chunk declares, because the entry without an id is
  // dropped.
  EXPECT_EQ(table.Read(&file, "TXT:"), 2u);
  EXPECT_EQ(Entries(table), (std::vector<std::pair<uint32_t, std::string>>{{0xFFFFFFFFu, "Last"}, {4, "Four"}}));
}

TEST_F(TBTextTableFileTest, NothingToWriteWritesNothing) {
  TBTextTable table;
  {
    TBFile file("empty.dat", "wb");
    EXPECT_EQ(table.Write(&file, "TXT:"), 0u);
    EXPECT_EQ(table.WriteText(&file), 0u);
    table.Add(0, std::string(600, 'x').c_str());
    // The only entry is too long to write, so not even the tag and count are written.
    EXPECT_EQ(table.Write(&file, "TXT:"), 0u);
  }
  EXPECT_EQ(ReadFile(Path("empty.dat")), "");
  TBFile closed;
  // A default TBFile has nothing open, and both readers return 0.
  EXPECT_EQ(table.Read(&closed, nullptr), 0u);
  EXPECT_EQ(table.ReadText(&closed), 0u);
}

}  // namespace
