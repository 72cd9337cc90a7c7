/*
 * These tests drive clipboard transfers through real clipboard calls. Private formats are written
 * through a temporary file and come back with a byte count ahead of the data. Text formats end up
 * as clipboard text. A writer's Write call puts the data on the clipboard, after which a new
 * reader can find it by name. The last test puts blocks on the clipboard directly and checks that
 * a count larger than its block is refused with an error.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "clipboard_fixture.h"
#include "files_fixture.h"
#include "platform/clipboard.h"
#include "report_fixture.h"
#include "toolbox/tbclipboard.h"

using ClipboardTest = FilesTest;

namespace {

// Puts a block on the clipboard as another program would.
void PutBlock(UINT format, const void* bytes, size_t n) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
  // A moveable block has to be locked for its address, filled, and unlocked before the clipboard
  // takes it over.
  std::memcpy(GlobalLock(block), bytes, n);
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Once SetClipboardData succeeds, the clipboard owns the block, so the test never frees it.
  ASSERT_EQ(SetClipboardData(format, block), block);
  CloseClipboard();
}

}  // namespace

TEST_F(ClipboardTest, PrivateFormatAndTextRoundTrip) {
  {
    TBClipboard w;
    ASSERT_TRUE(w.Read("Tidewake Layout", "wb"));
    EXPECT_TRUE(w.writing);
    ASSERT_TRUE(w.BeginChunk("BTN:"));
    w.Write("\x01\x02\x00\x03", 4);
    // A return of 0 from Write is what each test takes as a successful write.
    EXPECT_EQ(w.Write(), 0);
  }
  // After the write, the temporary file is gone.
  EXPECT_FALSE(TBFileExists(TBClipboard::TempPath(), true));
  {
    TBClipboard r;
    // The read uses a different letter case from the write and still finds the format. The raw
    // lookup below does the same with a third case.
    ASSERT_TRUE(r.Read("TIDEWAKE LAYOUT", "rb"));
    EXPECT_FALSE(r.writing);
    ASSERT_TRUE(r.FindChunk("BTN:"));
    char got[4];
    ASSERT_EQ(r.Read(got, 4), 4u);
    EXPECT_EQ(std::memcmp(got, "\x01\x02\x00\x03", 4), 0);
  }
  // The block holds the count, then the bytes.
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE block = GetClipboardData(RegisterClipboardFormatA("tidewake layout"));
  ASSERT_NE(block, nullptr);
  ASSERT_GE(GlobalSize(block), 16u);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  // The count is little-endian, and its low byte gives 12 bytes of data. The chunk tag follows
  // straight after the 4 count bytes.
  EXPECT_EQ(p[0], 12u);
  EXPECT_EQ(std::memcmp(p + 4, "BTN:", 4), 0);
  GlobalUnlock(block);
  CloseClipboard();

  {
    TBClipboard w;
    ASSERT_TRUE(w.Read("Text", "wb"));
    w.Printf("caught %d bass", 3);
    EXPECT_EQ(w.Write(), 0);
  }
  EXPECT_EQ(ClipboardText(), "caught 3 bass");
}

TEST_F(ClipboardTest, TextCompanionGoesOnTheClipboardToo) {
  TBClipboard w;
  ASSERT_TRUE(w.Read("Tidewake Fish", "wb"));
  w.Write("fish", 4);
  // Only the file at CompanionPath supplies the text. This stream is opened on another name and
  // nothing is written to it.
  w.textCompanion = std::fopen(Posix("ignored").c_str(), "wb");  // stand-in stream
  ASSERT_NE(w.textCompanion, nullptr);
  {
    TBFile companion(TBClipboard::CompanionPath(), "wb");
    ASSERT_TRUE(companion.stream);
    companion.Printf("a fish");
  }
  EXPECT_EQ(w.Write(), 0);
  EXPECT_EQ(ClipboardText(), "a fish");
  TBClipboard f;
  ASSERT_TRUE(f.Read("Tidewake Fish", "rb"));
  // The private format keeps just its own 4 bytes, not the companion text.
  EXPECT_EQ(f.GetSize(), 4u);
}

TEST_F(ClipboardTest, ByteCountOfAnotherProgramIsCheckedAgainstTheBlock) {
  const UINT format = RegisterClipboardFormatA("Tidewake Hostile");
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    bool reads;
  };
  // The first 4 bytes are a little-endian count. With 6 bytes, a count of 3 needs 4 + 3 = 7 and is
  // refused, while a count of 1 needs 5 and fits. A 2-byte block cannot even hold the count.
  const Case cases[] = {
      {"count past the block", {0xFF, 0xFF, 0, 0, 'a', 'b'}, false},
      {"count one too many", {3, 0, 0, 0, 'a', 'b'}, false},
      {"block shorter than a count", {1, 0}, false},
      {"count within the block", {1, 0, 0, 0, 'a', 'b'}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutBlock(format, c.block.data(), c.block.size());
    ReportCapture reports;
    TBClipboard r;
    EXPECT_EQ(r.Read("Tidewake Hostile", "rb"), c.reads);
    // Every refused block reports an error, and an accepted one reports none.
    EXPECT_EQ(reports.errors.empty(), c.reads);
    if (c.reads) {
      EXPECT_EQ(r.GetSize(), 1u);
    }
  }
  TBClipboard none;
  EXPECT_FALSE(none.Read("Never Put", "rb"));
}
