/*
 * Tests TBFile against the temporary folder of the FilesTest fixture, whose helpers (WriteText,
 * WriteBytes, ReadBytes, SeededBytes, Pack, Win) come from the included fixture header. It covers
 * lookup that ignores case and separators, the answers of a file that failed to open, the tagged
 * chunk format with patched lengths, string reads and writes, text-mode newline handling, the read
 * cache over disk files and volume member windows, and the open notification hook. Each test
 * writes its files first, opens them through TBFile and compares what it reads with what it wrote.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbvolume.h"

using FileTest = FilesTest;

namespace {

// Names passed to the open hook, in order; it is global, so the test clears it before installing
// the hook.
std::vector<std::string> g_opened;
void NoteOpen(const char* name) { g_opened.emplace_back(name); }

}  // namespace

// The file is created as data/Generic.TBB and opened as DATA\generic.tbb, so lookup has to ignore
// case and accept a backslash as a separator.
TEST_F(FileTest, NameWrittenInOtherCaseAndSeparatorsFindsTheFile) {
  WriteText("data/Generic.TBB", "generic");
  TBFile f("DATA\\generic.tbb", "rb");
  ASSERT_TRUE(f.stream);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, sizeof buf), 7u);
  EXPECT_STREQ(buf, "generic");
  EXPECT_TRUE(TBFileExists("DATA\\generic.tbb", true));
  EXPECT_TRUE(TBFileExists("data/GENERIC.tbb", false));
  EXPECT_FALSE(TBFileExists("data/other.tbb", false));
  // Writing through another spelling replaces the same file.
  {
    TBFile w("Data/GENERIC.TBB", "wb");
    ASSERT_TRUE(w.stream);
    EXPECT_EQ(w.Write("new", 3), 3u);
  }
  // The new bytes are found under the spelling used when the file was first written, so no second
  // file was created.
  EXPECT_EQ(ReadBytes("data/Generic.TBB"), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

// A file whose open failed answers every call with a failure value: 0 bytes, -1 for positions and
// Close, 0 size, true for Eof and false for chunks.
TEST_F(FileTest, ClosedFileAnswersNothing) {
  TBFile f("missing.bin", "rb");
  char b[4];
  EXPECT_EQ(f.stream, nullptr);
  EXPECT_EQ(f.Read(b, 4), 0u);
  EXPECT_EQ(f.Write(b, 4), 0u);
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_EQ(f.Seek(0, 0), -1);
  EXPECT_EQ(f.GetSize(), 0u);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.Printf("x"), 0u);
  EXPECT_FALSE(f.BeginChunk("ABCD"));
  EXPECT_FALSE(f.FindChunk("ABCD"));
  EXPECT_EQ(f.Close(), -1);
  // An empty or null name fails to open.
  EXPECT_FALSE(f.Open("", "rb"));
  EXPECT_FALSE(f.Open(nullptr, "rb"));
}

TEST_F(FileTest, ChunksRoundTripWithTheirLengthsPatched) {
  {
    TBFile w("chunks.dat", "wb");
    ASSERT_TRUE(w.stream);
    // A chunk tag must be exactly four characters: two and eight are both refused.
    EXPECT_FALSE(w.BeginChunk("TB"));
    EXPECT_FALSE(w.BeginChunk("TOOLONG:"));
    EXPECT_FALSE(w.EndChunk());  // nothing open
    ASSERT_TRUE(w.BeginChunk("TAG:"));
    EXPECT_EQ(w.Write("abc", 3), 3u);
    ASSERT_TRUE(w.BeginChunk("TXT:"));  // ends TAG: first
    EXPECT_EQ(w.Printf("%d-%s", 42, "xy"), 5u);
    // Close ends the open chunk.
  }
  // Each chunk is its four-byte tag, a 32-bit little-endian payload length filled in when the
  // chunk ends, then the payload: 3 for abc and 5 for 42-xy.
  const std::vector<uint8_t> want = {'T', 'A', 'G', ':', 3, 0, 0, 0, 'a', 'b', 'c',
                                     'T', 'X', 'T', ':', 5, 0, 0, 0, '4', '2', '-', 'x', 'y'};
  EXPECT_EQ(ReadBytes("chunks.dat"), want);

  TBFile r("chunks.dat", "rb");
  ASSERT_TRUE(r.FindChunk("TAG:"));
  char buf[8] = {};
  EXPECT_EQ(r.Read(buf, 3), 3u);
  EXPECT_STREQ(buf, "abc");
  ASSERT_TRUE(r.FindChunk("TXT:"));
  // 19 is the 11 bytes of the TAG: chunk plus the 8-byte TXT: header: FindChunk leaves the
  // position at the start of the payload.
  EXPECT_EQ(r.Tell(), 19);
  // TAG: stands before the search start now: not found, position kept.
  EXPECT_FALSE(r.FindChunk("TAG:"));
  EXPECT_EQ(r.Tell(), 19);
  // A null path moves the search start to the current position.
  r.Seek(0, 0);
  EXPECT_FALSE(r.FindChunk(nullptr));
  EXPECT_TRUE(r.FindChunk("TAG:"));
  EXPECT_FALSE(r.FindChunk("TAG"));  // not a multiple of 4
}

TEST_F(FileTest, FindChunkFollowsNestedPathsAndStopsOnEmptyChunks) {
  {
    TBFile w("nested.dat", "wb");
    ASSERT_TRUE(w.BeginChunk("PAD:"));
    w.Write("pp", 2);
    ASSERT_TRUE(w.BeginChunk("TBI:"));
    // The payload holds chunks written by hand: BTN: inside TBI:.
    const uint8_t inner[] = {'H', 'D', 'R', ':', 1, 0, 0, 0, 'h', 'B', 'T', 'N', ':', 2, 0, 0, 0, 'o', 'k'};
    w.Write(inner, sizeof inner);
    ASSERT_TRUE(w.EndChunk());
    // NUL: has a length of 0, and LAST, with one payload byte, comes after it.
    const uint8_t empty[] = {'N', 'U', 'L', ':', 0, 0, 0, 0, 'L', 'A', 'S', 'T', 1, 0, 0, 0, 'z'};
    w.Write(empty, sizeof empty);
  }
  TBFile r("nested.dat", "rb");
  // A path of two tags looks for BTN: inside the payload of TBI:, stepping over PAD: and HDR: by
  // their lengths.
  ASSERT_TRUE(r.FindChunk("TBI:BTN:"));
  char buf[3] = {};
  EXPECT_EQ(r.Read(buf, 2), 2u);
  EXPECT_STREQ(buf, "ok");
  const int32_t at = r.Tell();
  // A chunk of length 0 that is not the wanted one ends the search.
  EXPECT_FALSE(r.FindChunk("LAST"));
  EXPECT_EQ(r.Tell(), at);
}

TEST_F(FileTest, ReadStringAndWriteString) {
  WriteText("s.txt", std::string("abcdef\0gh\nrest", 14));
  TBFile f("s.txt", "rb");
  char buf[16];
  // A limit of 4 stores three characters and a terminator, and the count of 4 includes that slot;
  // the next read goes on at d.
  EXPECT_EQ(f.ReadString(buf, 4, 0), 4u);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(f.ReadString(buf, 0, 0), 4u);  // d, e, f and the terminator
  EXPECT_STREQ(buf, "def");
  // With a newline as the end character, the newline is counted but not stored.
  EXPECT_EQ(f.ReadString(buf, 0, '\n'), 3u);
  EXPECT_STREQ(buf, "gh");
  EXPECT_EQ(f.ReadString(buf, 0, '\n'), 4u);  // to the end
  EXPECT_STREQ(buf, "rest");
  // At end of file nothing is read and 0 is returned.
  EXPECT_EQ(f.ReadString(buf, 0, '\n'), 0u);

  TBFile w("w.txt", "wb");
  // With a limit of 3 only two characters are written, then the end character; a null string
  // writes the end character alone, here 0.
  EXPECT_EQ(w.WriteString("hello", 3, '\n'), 3u);
  EXPECT_EQ(w.WriteString(nullptr, 0, 0), 1u);
  w.Close();
  EXPECT_EQ(ReadBytes("w.txt"), (std::vector<uint8_t>{'h', 'e', '\n', 0}));
}

// In text mode each CR LF is read as LF, a lone CR is kept and reading stops at the 0x1A byte: the
// 15 bytes on disk read as 6, and GetSize reports 6 as well.
TEST_F(FileTest, TextReadsTurnCrLfIntoLf) {
  WriteText("crlf.txt", "a\r\nb\rc\r\n\x1Ahidden");
  TBFile t("crlf.txt", "rt");
  ASSERT_TRUE(t.stream);
  EXPECT_EQ(t.GetSize(), 6u);
  char buf[8] = {};
  EXPECT_EQ(t.Read(buf, sizeof buf - 1), 6u);
  EXPECT_STREQ(buf, "a\nb\rc\n");
  TBFile b("crlf.txt", "rb");
  EXPECT_EQ(b.GetSize(), 15u);
  WriteText("empty.txt", "");
  TBFile e("empty.txt", "rt");
  // An empty file still opens in text mode.
  EXPECT_TRUE(e.stream);
}

TEST_F(FileTest, CachedAndUncachedReadsAgree) {
  const std::vector<uint8_t> bytes = SeededBytes(100 * 1024, 7);
  const int32_t size = static_cast<int32_t>(bytes.size());
  WriteBytes("big.bin", bytes);
  Pack("big.tbv", {{"Big.bin", bytes}});
  ASSERT_TRUE(TBMountVolume("big.tbv", 0, 1));
  ASSERT_TRUE(TBFile::InitCache(8192, 4));

  // A plain disk file and the same bytes as a volume member window, both cached.
  TBFile cached("big.bin", "rb");
  TBFile window("other\\BIG.BIN", "rb");  // only in the volume under that name
  ASSERT_NE(cached.cacheRecord, nullptr);
  ASSERT_NE(window.cacheRecord, nullptr);
  ASSERT_NE(window.flags & TBFILE_WINDOW, 0u);
  std::vector<uint8_t> a(20000), b(20000), c(20000);
  ASSERT_EQ(cached.Read(a.data(), 100), 100u);
  ASSERT_EQ(window.Read(c.data(), 100), 100u);
  // A new pool: open files lose their records and read on, uncached, from where they were.
  ASSERT_TRUE(TBFile::InitCache(4096, 2));
  EXPECT_EQ(cached.cacheRecord, nullptr);
  EXPECT_EQ(window.cacheRecord, nullptr);
  ASSERT_EQ(cached.Read(a.data(), 100), 100u);
  ASSERT_EQ(window.Read(c.data(), 100), 100u);
  EXPECT_EQ(0, std::memcmp(a.data(), bytes.data() + 100, 100));
  EXPECT_EQ(0, std::memcmp(c.data(), bytes.data() + 100, 100));
  cached.Close();
  window.Close();
  ASSERT_TRUE(cached.Open("big.bin", "rb"));
  ASSERT_TRUE(window.Open("other\\BIG.BIN", "rb"));
  ASSERT_NE(cached.cacheRecord, nullptr);
  ASSERT_NE(window.cacheRecord, nullptr);
  // With InitCache(4096, 2) a third open gets no record, so the second argument bounds how many
  // files hold a record at once.
  TBFile plain("big.bin", "rb");  // the pool of two is taken
  ASSERT_EQ(plain.cacheRecord, nullptr);

  // The fixed seed makes the 10,000 steps repeatable; the uncached file is the reference for every
  // count, position and Eof.
  std::mt19937 rng(12345);
  for (int i = 0; i < 10000; ++i) {
    if (rng() % 4 == 0) {
      // Seek to a target inside the file, by any origin.
      const int32_t target = static_cast<int32_t>(rng() % (size + 1));
      const int origin = static_cast<int>(rng() % 3);
      // The offset is worked out so that each origin lands on the target: absolute, relative to
      // the current position (which all three files share, as checked below), or back from the
      // end.
      const int32_t offset = origin == 0 ? target : origin == 1 ? target - plain.Tell() : target - size;
      ASSERT_EQ(plain.Seek(offset, origin), target) << i;
      ASSERT_EQ(cached.Seek(offset, origin), target) << i;
      ASSERT_EQ(window.Seek(offset, origin), target) << i;
    }
    // One read in five asks for 8192 to 18191 bytes, the others for 0 to 63, so reads both smaller
    // and larger than the sizes given to InitCache occur.
    const uint32_t n = rng() % 5 == 0 ? 8192 + rng() % 10000 : rng() % 64;
    const uint32_t nb = plain.Read(b.data(), n);
    ASSERT_EQ(cached.Read(a.data(), n), nb) << i;
    ASSERT_EQ(window.Read(c.data(), n), nb) << i;
    ASSERT_EQ(0, std::memcmp(a.data(), b.data(), nb)) << i;
    ASSERT_EQ(0, std::memcmp(c.data(), b.data(), nb)) << i;
    ASSERT_EQ(cached.Tell(), plain.Tell()) << i;
    ASSERT_EQ(window.Tell(), plain.Tell()) << i;
    ASSERT_EQ(cached.Eof(), plain.Eof()) << i;
    ASSERT_EQ(window.Eof(), plain.Eof()) << i;
  }
  // The same arguments again leave the pool and the records lent untouched.
  TBFileCacheRecord* lent = cached.cacheRecord;
  EXPECT_TRUE(TBFile::InitCache(4096, 2));
  EXPECT_EQ(cached.cacheRecord, lent);
}

// TBLastFileName keeps one.txt, as the failed open of none.txt does not replace it, and the hook
// only sees opens that succeed, including the volume file that TBMountVolume opens.
TEST_F(FileTest, LastNameAndOpenNotification) {
  WriteText("one.txt", "1");
  g_opened.clear();
  TBFileOpenedNotify = NoteOpen;
  TBFile a("one.txt", "rb");
  TBFile b("none.txt", "rb");
  EXPECT_STREQ(TBLastFileName, "one.txt");
  Pack("Notes.tbv", {{"m.txt", {'m'}}});
  ASSERT_TRUE(TBMountVolume("Notes.tbv", 0, 0));
  EXPECT_EQ(g_opened.size(), 2u);
  EXPECT_EQ(g_opened[0], "one.txt");
  EXPECT_EQ(g_opened[1], Win("Notes.tbv"));
}
