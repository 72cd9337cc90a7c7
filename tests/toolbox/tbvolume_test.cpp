/*
 * Tests mounting packed archives and plain folders as volumes, then opening their members through
 * TBFile by file name alone. Lookup uses only the name after the last separator, ignores case, and
 * walks the mounted list from the highest group down. A binary open may borrow a stream the volume
 * keeps open; Close gives it back, and unmounting hands it to the file. Other tests cover explicit
 * "volume|member" opens, text conversion, the name hash, and damaged archives, which are refused
 * with a report naming the file.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files_fixture.h"
#include "report_fixture.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbvolume.h"

using VolumeTest = FilesTest;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Sizes the vector from GetSize, then shrinks it to what Read returned, so a short read shows up
// as a mismatch; an empty member never calls Read.
std::vector<uint8_t> ReadAll(TBFile& f) {
  std::vector<uint8_t> out(f.GetSize());
  if (!out.empty()) out.resize(f.Read(out.data(), static_cast<uint32_t>(out.size())));
  return out;
}

// Little-endian: x = 0x01020304 writes 04 03 02 01 at v[at]..v[at+3].
void PutU32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace

TEST_F(VolumeTest, PackedFolderGivesBackEveryMember) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int i = 0; i < 40; ++i) files.emplace_back("File" + std::to_string(i) + ".Dat", SeededBytes(static_cast<size_t>(i) * 37, i));
  files.emplace_back("Empty.bin", std::vector<uint8_t>{});
  files.emplace_back("ROCK.BMP", Bytes("rock"));
  for (auto& [name, bytes] : files) WriteBytes("src/" + name, bytes);
  WriteText("src/Sub/ignored.txt", "subfolders are not packed");
  std::string error;
  ASSERT_TRUE(VolpackFolder(Posix("src"), Posix("Pack.tbv"), error)) << error;
  // Mounted under a differently cased name than the one packed; the test expects the mount to find
  // it anyway.
  ASSERT_TRUE(TBMountVolume("pack.TBV", 0, 2));
  TBFileFlags = TBFILE_BORROW;
  const char* prefixes[] = {"", "Data\\", "C:\\Any\\Where\\", "x/y/"};
  for (const char* prefix : prefixes) {
    for (auto& [name, bytes] : files) {
      std::string lower = name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // Each prefix and the lowercased name must still reach the member, so the path before the
      // last separator and the case of the name are both ignored.
      TBFile f((prefix + lower).c_str(), "rb");
      ASSERT_TRUE(f.stream) << prefix << lower;
      EXPECT_EQ(ReadAll(f), bytes) << prefix << lower;
      char extra;
      EXPECT_EQ(f.Read(&extra, 1), 0u);  // even an empty member ends at its size
      EXPECT_TRUE(f.Eof());
      EXPECT_TRUE(TBFileExists((prefix + lower).c_str(), false));
    }
  }
  // The subfolder's file was never packed, so no volume answers for it.
  EXPECT_FALSE(TBFileExists("ignored.txt", false));
  char path[300];
  uint32_t offset = 0, size = 0;
  // Gives the archive path plus the offset and size of the member's bytes inside it; the memcmp
  // below reads those bytes straight from the archive.
  ASSERT_TRUE(TBLocateFileData("any\\rock.bmp", path, &offset, &size));
  EXPECT_EQ(TBStrICmp(path, Win("Pack.tbv").c_str()), 0);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(std::memcmp(ReadBytes("Pack.tbv").data() + offset, "rock", 4), 0);
  // Returns how many volumes the group held: here the one archive.
  EXPECT_EQ(TBUnmountVolumes(0), 1);
}

TEST_F(VolumeTest, PackerRefusesNamesItCannotKeepApart) {
  std::vector<uint8_t> archive;
  std::string error;
  // Two names that differ only in case are refused, since lookup ignores case.
  EXPECT_FALSE(VolpackBuild({{"Same.txt", {}}, {"SAME.TXT", {}}}, archive, error));
  EXPECT_FALSE(error.empty());
  // 32 characters is refused; the hash test shows names count only to 31.
  EXPECT_FALSE(VolpackBuild({{std::string(32, 'a'), {}}}, archive, error));
  EXPECT_FALSE(VolpackBuild({{"a\\b.txt", {}}}, archive, error));
  // A refused build leaves the output empty.
  EXPECT_TRUE(archive.empty());
  // Names that the plain key positions cannot tell apart get other ones.
  std::vector<VolpackMember> alike;
  for (int i = 0; i < 300; ++i) alike.push_back({"Tile" + std::to_string(i) + ".tbb", {static_cast<uint8_t>(i)}});
  ASSERT_TRUE(VolpackBuild(alike, archive, error)) << error;
  WriteBytes("Tiles.tbv", archive);
  ASSERT_TRUE(TBMountVolume("Tiles.tbv", 0, 0));
  for (int i = 0; i < 300; ++i) {
    // Every lookup differs in case from the packed name and must still reach its own one-byte
    // member.
    TBFile f(("tile" + std::to_string(i) + ".TBB").c_str(), "rb");
    uint8_t b = 0;
    ASSERT_EQ(f.Read(&b, 1), 1u) << i;
    EXPECT_EQ(b, static_cast<uint8_t>(i));
  }
}

TEST_F(VolumeTest, DiskComesFirstWithTheGameFlags) {
  WriteText("Both.txt", "disk");
  Pack("Vol.tbv", {{"Both.txt", Bytes("volume")}, {"Only.txt", Bytes("only")}});
  ASSERT_TRUE(TBMountVolume("Vol.tbv", 0, 1));
  TBFileFlags = TBFILE_BORROW;
  // With TBFILE_BORROW alone the disk file wins over the volume member of the same name.
  TBFile both("Both.txt", "rb");
  EXPECT_EQ(ReadAll(both), Bytes("disk"));
  TBFileFlags = TBFILE_VOLUMES_FIRST;
  TBFile first("Both.txt", "rb");
  EXPECT_EQ(ReadAll(first), Bytes("volume"));
  TBFileFlags = TBFILE_NO_DISK;
  TBFile noDisk("Both.txt", "rb");
  EXPECT_EQ(ReadAll(noDisk), Bytes("volume"));
  // With volumes excluded, a member found only in a volume is not opened.
  TBFileFlags = TBFILE_NO_VOLUMES;
  TBFile noVolumes("Only.txt", "rb");
  EXPECT_EQ(noVolumes.stream, nullptr);
  // A writing mode never reaches the volumes.
  TBFileFlags = TBFILE_BORROW;
  TBFile write("Only.txt", "r+b");
  EXPECT_EQ(write.stream, nullptr);
}

TEST_F(VolumeTest, SameVolumeInTwoGroupsKeepsOneCopyInTheLaterGroup) {
  Pack("Common.tbv", {{"a.txt", Bytes("a")}});
  Pack("Later.tbv", {{"a.txt", Bytes("later")}});
  ASSERT_TRUE(TBMountVolume("Common.tbv", 0, 0));
  ASSERT_TRUE(TBMountVolume("Later.tbv", 1, 0));
  // The same archive mounted again under another case and group moves to group 1 instead of being
  // listed twice, so the list holds two volumes.
  ASSERT_TRUE(TBMountVolume("COMMON.tbv", 1, 0));
  int count = 0;
  for (TBVolume* v = TBVolumeListHead(); v; v = v->next) ++count;
  EXPECT_EQ(count, 2);
  // Within group 1 the volume mounted last is searched first.
  TBFile f("a.txt", "rb");
  EXPECT_EQ(ReadAll(f), Bytes("a"));
  // Group 0 is left empty by the move; group 1 holds both volumes, and a second unmount finds
  // none.
  EXPECT_EQ(TBUnmountVolumes(0), 0);
  EXPECT_EQ(TBUnmountVolumes(1), 2);
  EXPECT_EQ(TBUnmountVolumes(1), 0);
}

TEST_F(VolumeTest, ListIsOrderedByGroupHigherFirst) {
  Pack("G0.tbv", {{"x.txt", Bytes("0")}});
  Pack("G5.tbv", {{"x.txt", Bytes("5")}});
  Pack("G2.tbv", {{"x.txt", Bytes("2")}});
  ASSERT_TRUE(TBMountVolume("G0.tbv", 0, 0));
  ASSERT_TRUE(TBMountVolume("G5.tbv", 5, 0));
  ASSERT_TRUE(TBMountVolume("G2.tbv", 2, 0));
  std::string order;
  for (TBVolume* v = TBVolumeListHead(); v; v = v->next) order += std::to_string(v->group);
  // Mounted in the order 0, 5, 2, the list still runs 5, 2, 0, so the highest group answers the
  // lookup.
  EXPECT_EQ(order, "520");
  TBFile f("x.txt", "rb");
  EXPECT_EQ(ReadAll(f), Bytes("5"));
}

TEST_F(VolumeTest, UnmountingLeavesABorrowingFileReadable) {
  const std::vector<uint8_t> bytes = SeededBytes(30000, 3);
  Pack("Borrow.tbv", {{"Long.bin", bytes}, {"Short.bin", Bytes("s")}});
  ASSERT_TRUE(TBMountVolume("Borrow.tbv", 7, 1));
  ASSERT_TRUE(TBFile::InitCache(8192, 4));
  TBFileFlags = TBFILE_BORROW;
  TBFile f("Long.bin", "rb");
  // The volume was mounted with 1 as its third argument; the first binary open borrows its
  // pre-opened stream through pooledHandle.
  ASSERT_NE(f.pooledHandle, nullptr);
  FILE* lent = f.pooledHandle->stream;
  // The one pre-opened stream is taken: a second file opens its own.
  TBFile g("Short.bin", "rb");
  ASSERT_TRUE(g.stream);
  EXPECT_EQ(g.pooledHandle, nullptr);
  g.Close();
  std::vector<uint8_t> got(100);
  ASSERT_EQ(f.Read(got.data(), 100), 100u);
  // Unmounting passes the borrowed stream to f: the handle link is cleared but the same stream
  // stays, still placed after the first 100 bytes, so the rest reads on.
  EXPECT_EQ(TBUnmountVolumes(7), 1);
  EXPECT_EQ(f.pooledHandle, nullptr);
  EXPECT_EQ(f.stream, lent);
  got.resize(bytes.size());
  ASSERT_EQ(f.Read(got.data() + 100, static_cast<uint32_t>(bytes.size() - 100)), bytes.size() - 100);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(f.Close(), 0);  // the file closes the stream now
  // With the volume gone, the member cannot be opened again.
  TBFile gone("Long.bin", "rb");
  EXPECT_EQ(gone.stream, nullptr);
}

TEST_F(VolumeTest, ClosingGivesTheBorrowedStreamBack) {
  Pack("Back.tbv", {{"a.bin", Bytes("aa")}, {"b.bin", Bytes("bb")}});
  ASSERT_TRUE(TBMountVolume("Back.tbv", 0, 1));
  TBFileFlags = TBFILE_BORROW;
  TBFile a("a.bin", "rb");
  ASSERT_NE(a.pooledHandle, nullptr);
  TBVolumeHandle* handle = a.pooledHandle;
  FILE* stream = handle->stream;
  EXPECT_EQ(a.Close(), 0);
  // Close returns the handle: its owner is cleared and its stream stays open for the next
  // borrower, which b then receives.
  EXPECT_EQ(handle->owner, nullptr);
  EXPECT_EQ(handle->stream, stream);
  TBFile b("b.bin", "rb");
  EXPECT_EQ(b.pooledHandle, handle);
  EXPECT_EQ(ReadAll(b), Bytes("bb"));
  // Text opens never borrow: the member becomes a block, CR LF read as LF.
  Pack("Text.tbv", {{"t.txt", Bytes("a\r\nb")}});
  ASSERT_TRUE(TBMountVolume("Text.tbv", 0, 1));
  TBFile t("t.txt", "rt");
  ASSERT_TRUE(t.stream);
  EXPECT_EQ(t.pooledHandle, nullptr);
  // The size reported is after conversion: 4 bytes on disk, 3 once CR LF becomes LF.
  EXPECT_EQ(t.GetSize(), 3u);
  EXPECT_EQ(ReadAll(t), Bytes("a\nb"));
}

TEST_F(VolumeTest, ExplicitVolumeMemberOpens) {
  Pack("Sub/Explicit.tbv", {{"Inner.bin", Bytes("inner")}, {"Note.txt", Bytes("x\r\ny")}});
  // Not mounted: mounted for the one open and gone afterwards.
  TBFile f("sub/explicit.tbv|INNER.BIN", "rb");
  ASSERT_TRUE(f.stream);
  EXPECT_EQ(ReadAll(f), Bytes("inner"));
  // An explicit open is not recorded in the file cache.
  EXPECT_EQ(f.cacheRecord, nullptr);
  EXPECT_EQ(TBVolumeListHead(), nullptr);
  // The Windows form of the archive path works as well as the POSIX one.
  TBFile t((Win("Sub/Explicit.tbv") + "|note.txt").c_str(), "rt");
  EXPECT_EQ(ReadAll(t), Bytes("x\ny"));
  TBFile missing("Sub/Explicit.tbv|Other.bin", "rb");
  EXPECT_EQ(missing.stream, nullptr);
  // Every writing mode is refused: it would open the archive itself for writing.
  const std::vector<uint8_t> before = ReadBytes("Sub/Explicit.tbv");
  for (const char* mode : {"wb", "ab", "r+b", "rb+", "w+", "a+t"}) {
    TBFile w("Sub/Explicit.tbv|Inner.bin", mode);
    EXPECT_EQ(w.stream, nullptr) << mode;
    // Writing to a refused open must not touch the archive, which the byte comparison after the
    // loop checks.
    w.Write("XXXX", 4);
  }
  EXPECT_EQ(ReadBytes("Sub/Explicit.tbv"), before);
  // A mounted volume is used as it is.
  ASSERT_TRUE(TBMountVolume("Sub\\Explicit.tbv", 3, 0));
  TBFile m("Sub\\Explicit.tbv|inner.bin", "rb");
  EXPECT_EQ(ReadAll(m), Bytes("inner"));
  // An already mounted volume stays in the list after an explicit open through it.
  EXPECT_NE(TBVolumeListHead(), nullptr);
}

TEST_F(VolumeTest, FolderVolumes) {
  WriteText("Art/Rock.bmp", "folder rock");
  WriteText("Art.v2/x.txt", "dotted");
  ASSERT_TRUE(TBMountVolume("art", 0, 0));
  EXPECT_FALSE(TBMountVolume("Art.v2", 0, 0));  // a dotted name is taken for an archive
  EXPECT_FALSE(TBMountVolume("Absent", 0, 0));
  TBFile f("Somewhere\\ROCK.BMP", "rb");
  EXPECT_EQ(ReadAll(f), Bytes("folder rock"));
  EXPECT_TRUE(TBFileExists("rock.bmp", false));
  // With true as the second argument the folder member is not reported as existing.
  EXPECT_FALSE(TBFileExists("rock.bmp", true));
  // For a folder volume, the located path is the member's own file on disk.
  EXPECT_EQ(TBStrICmp(TBLocateFile("rock.bmp"), Win("Art/Rock.bmp").c_str()), 0);
  EXPECT_EQ(TBLocateFile("nothing.bmp"), nullptr);
  // The "|" form also works with a folder as its volume.
  TBFile e("Art|rock.bmp", "rb");
  EXPECT_EQ(ReadAll(e), Bytes("folder rock"));
  // "." is the working folder, mounted as it is.
  WriteText("Here.txt", "a\r\nb");
  ASSERT_TRUE(TBMountVolume(".", 4, 0));
  EXPECT_STREQ(TBVolumeListHead()->path, ".");
  TBFileFlags = TBFILE_NO_DISK;
  TBFile here("Elsewhere\\HERE.TXT", "rt");  // a folder member read as text
  EXPECT_EQ(ReadAll(here), Bytes("a\nb"));
}

TEST_F(VolumeTest, OnlyTheFirstEntryOfAHashIsReached) {
  std::vector<uint8_t> v;
  std::string error;
  ASSERT_TRUE(VolpackBuild({{"a.txt", Bytes("a")}, {"b.txt", Bytes("b")}}, v, error));
  // Give the first entry the hash of b.txt: a lookup of b.txt now stops there, meets a.txt's
  // header and finds nothing; a.txt's own hash is gone.
  std::copy(v.begin() + TBVOLUME_HEADER_SIZE + 8, v.begin() + TBVOLUME_HEADER_SIZE + 12, v.begin() + TBVOLUME_HEADER_SIZE);
  WriteBytes("Alike.tbv", v);
  ASSERT_TRUE(TBMountVolume("Alike.tbv", 0, 0));
  TBFile b("b.txt", "rb");
  EXPECT_EQ(b.stream, nullptr);
  TBFile a("a.txt", "rb");
  EXPECT_EQ(a.stream, nullptr);
  EXPECT_FALSE(TBFileExists("b.txt", false));
}

TEST_F(VolumeTest, HashFollowsTheFileNamePart) {
  const uint8_t keys[4] = {0, 1, 2, 31};
  uint8_t weights[32];
  for (int i = 0; i < 32; ++i) weights[i] = static_cast<uint8_t>(3 * i + 1);
  char upper[32];
  // Everything before the last "\\", "/" or "|" is dropped and the rest upper-cased into upper.
  const uint32_t h = TBVolume::Hash("C:\\a/b|Rock.bmp", keys, weights, upper);
  EXPECT_STREQ(upper, "ROCK.BMP");
  EXPECT_EQ(h, TBVolume::Hash("ROCK.BMP", keys, weights, nullptr));
  // Worked value: key bytes R, O, C and the zero fill; x = XOR of the bytes; the low 16 bits of
  // x * sum, sign-extended.
  uint32_t sum = 0, x = 0;
  const char* n = "ROCK.BMP";
  for (int i = 0; n[i]; ++i) {
    sum += weights[i] * static_cast<uint8_t>(n[i]);
    x ^= static_cast<uint8_t>(n[i]);
  }
  // Here sum is 6494 and x is 100; 649400 has low 16 bits 0xE8B8, which is -5960 as int16, so h is
  // 0x524F4300 - 5960 = 0x524F2BB8.
  const uint32_t key = ('R' << 24) + ('O' << 16) + ('C' << 8);
  EXPECT_EQ(h, key + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(x * sum))));
  // A path ending in a separator has an empty name part, which hashes to 0.
  EXPECT_EQ(TBVolume::Hash("Data\\", keys, weights, upper), 0u);
  // A 40-character name hashes on its first 31.
  EXPECT_EQ(TBVolume::Hash(std::string(40, 'q').c_str(), keys, weights, nullptr),
            TBVolume::Hash(std::string(31, 'Q').c_str(), keys, weights, nullptr));
}

// Hostile archives: each is refused with a report, never read out of bounds.
TEST_F(VolumeTest, HostileVolumesAreRefused) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(VolpackBuild({{"a.txt", Bytes("hello")}, {"b.txt", Bytes("world!")}}, good, error));
  const size_t dir = TBVOLUME_HEADER_SIZE;
  // Two 8-byte directory entries sit after the header, so the first member header starts 16 bytes
  // later; its size field is 32 bytes in.
  const size_t firstMember = dir + 16;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool mounts;  // refused at the open instead
  };
  std::vector<Case> cases;
  auto change = [&](const char* what, bool mounts, auto edit) {
    std::vector<uint8_t> v = good;
    edit(v);
    cases.push_back({what, v, mounts});
  };
  change("wrong magic", false, [](auto& v) { v[0] = 'X'; });
  // The version is stored little-endian in bytes 9 and 10.
  change("version 1001", false, [](auto& v) { v[9] = 1001 & 0xFF, v[10] = 1001 >> 8; });
  change("truncated directory", false, [&](auto& v) { v.resize(dir + 12); });
  change("truncated header", false, [](auto& v) { v.resize(30); });
  // Key positions index a name of at most 32 bytes, so 32 and 255 both fall outside it.
  change("key position 32", false, [](auto& v) { v[15] = 32; });
  change("key position 255", false, [](auto& v) { v[13] = 255; });
  // An offset equal to the file size points past the last byte.
  change("offset past the end", false, [&](auto& v) { PutU32(v, dir + 4, static_cast<uint32_t>(v.size())); });
  change("offset near 4 GB", false, [&](auto& v) { PutU32(v, dir + 12, 0xFFFFFFF0u); });
  // Bad member sizes still mount; they are caught when the member is opened.
  change("size past the end", true, [&](auto& v) { PutU32(v, firstMember + 32, 100000); });
  change("size 0xFFFFFFFF", true, [&](auto& v) { PutU32(v, firstMember + 32, 0xFFFFFFFFu); });
  // Cutting the last 3 bytes damages only b.txt, the last member, so that case tests b.txt.
  change("truncated member", true, [](auto& v) { v.resize(v.size() - 3); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes("Bad.tbv", c.bytes);
    ReportCapture reports;
    // Cleared before each case, so the name checked below comes from this case alone.
    TBForgetDamagedVolume();
    const bool mounted = TBMountVolume("Bad.tbv", 9, 1);
    EXPECT_EQ(mounted, c.mounts);
    const char* name = c.mounts && std::string(c.what) == "truncated member" ? "b.txt" : "a.txt";
    for (const char* mode : {"rb", "rt"}) {
      TBFile f(name, mode);
      EXPECT_EQ(f.stream, nullptr) << mode;
      TBFile e((std::string("Bad.tbv|") + name).c_str(), mode);
      EXPECT_EQ(e.stream, nullptr) << mode;
    }
    EXPECT_FALSE(TBFileExists(name, false));
    // Null outputs are allowed here; the call must still refuse the damaged member.
    EXPECT_FALSE(TBLocateFileData(name, nullptr, nullptr, nullptr));
    EXPECT_FALSE(reports.errors.empty());
    EXPECT_STREQ(TBDamagedVolume(), "Bad.tbv") << "the damaged file is named for the player";
    TBUnmountVolumes(9);
  }
  // A sound volume read whole names nothing.
  WriteBytes("Good.tbv", good);
  TBForgetDamagedVolume();
  ASSERT_TRUE(TBMountVolume("Good.tbv", 9, 1));
  TBFile f("b.txt", "rb");
  EXPECT_NE(f.stream, nullptr);
  // A sound volume leaves the damaged name empty after a full read.
  EXPECT_STREQ(TBDamagedVolume(), "");
  f.Close();
  TBUnmountVolumes(9);
}
