#include "platform/files.h"
#include "platform/clipboard.h"
#include "platform/sync.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(PlatformFiles, FullPathsKeepWindowsFormAndFoldDots) {
  char buf[300];
  LPSTR part = nullptr;
  struct Case {
    const char* in;
    const char* want;
  };
  for (const Case& c : {Case{"C:\\a\\b\\..\\c\\.\\d.txt", "C:\\a\\c\\d.txt"}, Case{"c:/x/y/", "C:\\x\\y\\"},
                        Case{"D:\\..\\..\\z", "D:\\z"}, Case{"C:\\", "C:\\"}}) {
    ASSERT_GT(GetFullPathNameA(c.in, sizeof buf, buf, &part), 0u);
    EXPECT_STREQ(buf, c.want);
  }
  ASSERT_GT(GetFullPathNameA("C:\\a\\file.txt", sizeof buf, buf, &part), 0u);
  EXPECT_STREQ(part, "file.txt");
  // Too small: the size needed, NUL included.
  EXPECT_EQ(GetFullPathNameA("C:\\abc", 3, buf, nullptr), 7u);
  EXPECT_EQ(GetFullPathNameA("", sizeof buf, buf, nullptr), 0u);
  // Relative names and rooted names take the current folder and its drive.
  char cwd[300];
  ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
  EXPECT_EQ(cwd[0], 'C');
  EXPECT_EQ(cwd[1], ':');
  ASSERT_GT(GetFullPathNameA("x.txt", sizeof buf, buf, nullptr), 0u);
  EXPECT_EQ(std::string(buf), std::string(cwd) + "\\x.txt");
  ASSERT_GT(GetFullPathNameA("\\top", sizeof buf, buf, nullptr), 0u);
  EXPECT_STREQ(buf, "C:\\top");
}

TEST(PlatformFiles, CrossingFindsNamesCaseBlind) {
  const fs::path root = fs::temp_directory_path() / ("tbplat_" + std::to_string(getpid()));
  fs::create_directories(root / "Data" / "Maps");
  std::ofstream(root / "Data" / "Maps" / "Lake.MAP") << "m";
  const std::string win = PlatformWindowsPath(root.string().c_str());
  std::string posix;
  ASSERT_TRUE(PlatformPosixPath((win + "\\DATA\\maps\\lake.map").c_str(), posix));
  EXPECT_EQ(posix, (root / "Data" / "Maps" / "Lake.MAP").string());
  // A missing tail stays as spelled under the folders found.
  ASSERT_TRUE(PlatformPosixPath((win + "\\data\\NEW\\x.txt").c_str(), posix));
  EXPECT_EQ(posix, (root / "Data" / "NEW" / "x.txt").string());
  EXPECT_FALSE(PlatformPosixPath("D:\\data", posix));
  EXPECT_TRUE(CreateDirectoryA((win + "\\data\\NEW").c_str(), nullptr));
  EXPECT_NE(GetFileAttributesA((win + "\\DATA\\new").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesA((win + "\\nothing").c_str()), INVALID_FILE_ATTRIBUTES);
  FILE* f = PlatformFileOpen((win + "\\data\\MAPS\\LAKE.map").c_str(), "rt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'm');
  std::fclose(f);
  EXPECT_EQ(PlatformFileOpen((win + "\\data").c_str(), "rb"), nullptr);  // a folder is no file
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA((win + "\\data\\*.*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string names = data.cFileName;
  while (FindNextFileA(h, &data)) names += std::string(",") + data.cFileName;
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ(names, ".,..,Maps,NEW");
  char temp[300];
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
  EXPECT_EQ(temp[std::strlen(temp) - 1], '\\');
  EXPECT_TRUE(DeleteFileA((win + "\\DATA\\Maps\\lake.map").c_str()));
  EXPECT_FALSE(fs::exists(root / "Data" / "Maps" / "Lake.MAP"));
  fs::remove_all(root);
}

// Find patterns match case-blind, a star any run and a question mark one character; a pattern of
// many stars that cannot match a long name is refused at once rather than after trying every split.
TEST(PlatformFiles, FindPatternsMatchStarsAndQuestionMarksCaseBlind) {
  const fs::path root = fs::temp_directory_path() / ("tbfind_" + std::to_string(getpid()));
  fs::create_directories(root);
  const std::string longName(200, 'a');
  for (const char* name : {"Lake.TBV", "lake2.dat", "readme", longName.c_str()}) std::ofstream(root / name) << "x";
  const std::string win = PlatformWindowsPath(root.string().c_str());
  const struct {
    std::string pattern;
    std::string names;  // sorted, comma-separated
  } cases[] = {
      {"l*.tbv", "Lake.TBV"},
      {"?AKE*", "Lake.TBV,lake2.dat"},
      {"*2*", "lake2.dat"},
      {"*e", "readme"},
      {"r?adm?", "readme"},
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", ""},
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", longName},
  };
  for (const auto& c : cases) {
    WIN32_FIND_DATAA data;
    std::vector<std::string> found;
    HANDLE h = FindFirstFileA((win + "\\" + c.pattern).c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
      do found.push_back(data.cFileName);
      while (FindNextFileA(h, &data));
      FindClose(h);
    }
    std::sort(found.begin(), found.end());
    std::string names;
    for (const std::string& n : found) names += (names.empty() ? "" : ",") + n;
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  fs::remove_all(root);
}

// A folder's listing is read once for case-blind lookups while the folder stays as it was; one that
// changed within the last 2 s (its changes may share a time stamp) is read again at each lookup.
TEST(PlatformFiles, CaseBlindLookupsReadAnUnchangedFolderOnce) {
  const fs::path root = fs::temp_directory_path() / ("tblisting_" + std::to_string(getpid()));
  fs::create_directories(root);
  std::ofstream(root / "Alpha.TXT") << "a";
  const std::string win = PlatformWindowsPath(root.string().c_str());
  std::string posix;
  // Changed just now: every lookup reads the folder.
  uint64_t before = PlatformCaseBlindScans();
  ASSERT_TRUE(PlatformPosixPath((win + "\\alpha.txt").c_str(), posix));
  ASSERT_TRUE(PlatformPosixPath((win + "\\ALPHA.txt").c_str(), posix));
  EXPECT_EQ(PlatformCaseBlindScans() - before, 2u);
  sleep(3);
  before = PlatformCaseBlindScans();
  for (const char* name : {"\\alpha.txt", "\\ALPHA.TXT", "\\aLpHa.txt"}) {
    ASSERT_TRUE(PlatformPosixPath((win + name).c_str(), posix));
    EXPECT_EQ(posix, (root / "Alpha.TXT").string());
  }
  // A name it does not hold is answered from the same listing.
  ASSERT_TRUE(PlatformPosixPath((win + "\\beta.txt").c_str(), posix));
  EXPECT_EQ(posix, (root / "beta.txt").string());
  EXPECT_EQ(PlatformCaseBlindScans() - before, 1u) << "one read of the folder";
  // A new file changes the folder: the next lookup reads it again and finds the file.
  std::ofstream(root / "BETA.txt") << "b";
  before = PlatformCaseBlindScans();
  ASSERT_TRUE(PlatformPosixPath((win + "\\beta.txt").c_str(), posix));
  EXPECT_EQ(posix, (root / "BETA.txt").string());
  EXPECT_EQ(PlatformCaseBlindScans() - before, 1u);
  // With keeping off every lookup reads the folder, however old; the listings kept are dropped, so
  // turned on again the first lookup reads it once more.
  sleep(3);
  PlatformKeepFolderListings(false);
  before = PlatformCaseBlindScans();
  for (const char* name : {"\\alpha.txt", "\\beta.txt"})
    ASSERT_TRUE(PlatformPosixPath((win + name).c_str(), posix));
  EXPECT_EQ(PlatformCaseBlindScans() - before, 2u) << "a read a lookup";
  PlatformKeepFolderListings(true);
  before = PlatformCaseBlindScans();
  for (const char* name : {"\\alpha.txt", "\\beta.txt"})
    ASSERT_TRUE(PlatformPosixPath((win + name).c_str(), posix));
  EXPECT_EQ(PlatformCaseBlindScans() - before, 1u) << "kept again";
  fs::remove_all(root);
}

TEST(PlatformSync, CriticalSectionsAreRecursive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
  EXPECT_EQ(cs.lock, nullptr);
  EnterCriticalSection(&cs);  // deleted: nothing happens
}

TEST(PlatformClipboard, GlobalBlocksAndFormats) {
  HGLOBAL block = GlobalAlloc(GHND, 10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 10u);
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  EXPECT_EQ(p[9], 0u);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(RegisterClipboardFormatA("Fmt A"), RegisterClipboardFormatA("fmt a"));
  EXPECT_NE(RegisterClipboardFormatA("Fmt A"), RegisterClipboardFormatA("Fmt B"));
  EXPECT_GE(RegisterClipboardFormatA("Fmt A"), 0xC000u);
  // Only one opener at a time; data calls need it open.
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
}

// A folder goes only when empty; a file, a link to a folder or a missing name is refused.
TEST(PlatformFiles, RemoveDirectoryRefusesAFolderThatIsNotEmpty) {
  const fs::path root = fs::temp_directory_path() / ("tbrmdir_" + std::to_string(getpid()));
  fs::create_directories(root / "Full" / "Sub");
  fs::create_directories(root / "Empty");
  std::ofstream(root / "Full" / "a.sav") << "x";
  fs::create_directory_symlink(root / "Empty", root / "Link");
  const std::string win = PlatformWindowsPath(root.string().c_str());
  EXPECT_FALSE(RemoveDirectoryA((win + "\\full").c_str()));
  EXPECT_TRUE(fs::exists(root / "Full" / "a.sav"));
  EXPECT_FALSE(RemoveDirectoryA((win + "\\Full\\a.sav").c_str()));
  EXPECT_FALSE(RemoveDirectoryA((win + "\\Link").c_str()));
  EXPECT_TRUE(fs::exists(root / "Empty"));
  EXPECT_FALSE(RemoveDirectoryA((win + "\\Missing").c_str()));
  EXPECT_FALSE(RemoveDirectoryA(""));
  EXPECT_TRUE(RemoveDirectoryA((win + "\\FULL\\sub").c_str()));
  EXPECT_FALSE(fs::exists(root / "Full" / "Sub"));
  EXPECT_TRUE(RemoveDirectoryA((win + "\\empty").c_str()));
  EXPECT_FALSE(fs::exists(root / "Empty"));
  fs::remove_all(root);
}

TEST(PlatformFiles, MoveFileReplacesAFileOnlyWhenAskedAndNeverAFolder) {
  const fs::path root = fs::temp_directory_path() / ("tbmove_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Game1.sav");
  std::ofstream(root / "new.tmp") << "new";
  std::ofstream(root / "Tour0.sav") << "old";
  const std::string win = PlatformWindowsPath(root.string().c_str());
  auto text = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_FALSE(MoveFileExA((win + "\\new.tmp").c_str(), (win + "\\Tour0.sav").c_str(), 0)) << "exists";
  EXPECT_EQ(text(root / "Tour0.sav"), "old");
  EXPECT_FALSE(MoveFileExA((win + "\\new.tmp").c_str(), (win + "\\Game1.sav").c_str(), MOVEFILE_REPLACE_EXISTING))
      << "a folder is not replaced";
  EXPECT_TRUE(fs::is_directory(root / "Game1.sav"));
  EXPECT_FALSE(MoveFileExA((win + "\\Missing").c_str(), (win + "\\Other").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_TRUE(MoveFileExA((win + "\\NEW.tmp").c_str(), (win + "\\tour0.sav").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(text(root / "Tour0.sav"), "new") << "found case-blind and replaced";
  EXPECT_FALSE(fs::exists(root / "new.tmp"));
  EXPECT_TRUE(MoveFileExA((win + "\\Tour0.sav").c_str(), (win + "\\Tour1.sav").c_str(), 0));
  EXPECT_EQ(text(root / "Tour1.sav"), "new");
  fs::remove_all(root);
}
