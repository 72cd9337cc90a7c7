#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files_fixture.h"
#include "toolbox/tbcritsec.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpath.h"

using PathTest = FilesTest;

namespace {

// Runs `step` in a child process whose effective capabilities leave out the ones that pass file
// permissions (root's), so that a folder without search permission cannot be entered; gives the
// step's answer, or -1 when the child could not drop them or did not end.
int WithoutPermissionOverride(const std::function<int()>& step) {
  const pid_t child = fork();
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) _exit(100);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
    if (syscall(SYS_capset, &header, data) != 0) _exit(101);
    _exit(step());
  }
  if (child < 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST_F(PathTest, PathTable) {
  char cwd[300];
  ASSERT_TRUE(TBGetCurrentDirectory(0, cwd));
  const std::string here = cwd;
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      // A directory that names a file stands for its folder.
      {BuildFullPath("C:\\Game\\Data\\File.dat", "Other.txt"), "C:\\Game\\Data\\Other.txt"},
      {BuildFullPath((here + "\\Game\\Data\\File.dat").c_str(), "Other.txt"), here + "\\Game\\Data\\Other.txt"},
      {BuildFullPath("D:\\Game\\Data\\File.dat", "Other.txt"), "D:\\Game\\Data\\Other.txt"},
      {BuildFullPath("C:\\Game\\Data", "..\\Sub\\.\\X.txt"), "C:\\Game\\Sub\\X.txt"},
      {BuildFullPath("C:\\Game", "D:\\Abs\\Y.txt"), "D:\\Abs\\Y.txt"},
      {BuildFullPath(nullptr, "Vol.tbv|Member.tbi"), here + "\\Vol.tbv|Member.tbi"},
      {BuildFullPath("", "a/b.txt"), here + "\\a\\b.txt"},
      {TBMakeRelativePath("\\A\\B\\", "\\A\\E\\F.txt"), "..\\E\\F.txt"},
      {TBMakeRelativePath("C:\\A\\B\\", "C:\\A\\B\\F.txt"), "F.txt"},
      {TBMakeRelativePath("C:\\A\\B\\File.dat", "C:\\A\\B\\C\\F.txt"), "C\\F.txt"},
      {TBMakeRelativePath("C:\\A\\B\\", "D:\\A\\E\\F.txt"), "D:\\A\\E\\F.txt"},
      {TBFileName("\\Game\\Data"), ""},
      {TBFileName("C:\\Game\\File.txt"), "File.txt"},
      {TBFileName("a/b/c.tbv"), "c.tbv"},
      {TBFileName("C:Pic.bmp"), "Pic.bmp"},
      {TBFileName("Plain"), ""},
      {TBFileName("Plain.txt"), "Plain.txt"},
      {TBFileExtension("C:\\A.B\\File.tar.gz"), ".gz"},
      {TBFileExtension("C:\\A.B\\Folder"), ""},
      {TBFileDirectory("D:\\Game\\File.txt"), "D:\\Game\\"},
      {TBFileDirectory("D:\\Game\\Data"), "D:\\Game\\Data"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(TBFileName(static_cast<const char*>(nullptr)), nullptr);
}

TEST_F(PathTest, CurrentFolderAndFileFolderFallback) {
  WriteText("Sub/File.txt", "x");
  ASSERT_TRUE(TBSetCurrentDirectory("SUB"));  // found case-blind
  char cwd[300];
  ASSERT_TRUE(TBGetCurrentDirectory('c', cwd));
  EXPECT_EQ(std::string(cwd), Win("Sub"));
  // A path naming a file changes to that file's folder.
  ASSERT_TRUE(TBSetCurrentDirectory(Win("Sub/File.txt").c_str()));
  ASSERT_TRUE(TBGetCurrentDirectory(0, cwd));
  EXPECT_EQ(std::string(cwd), Win("Sub"));
  EXPECT_FALSE(TBSetCurrentDirectory(Win("Missing").c_str()));
  EXPECT_FALSE(TBGetCurrentDirectory(0, nullptr));
  EXPECT_FALSE(TBGetCurrentDirectory('Q', cwd));
}

// The game started from a folder whose name holds a dot finds its settings in that folder: a
// last component that is an existing folder is a folder, while one that names a file beside it,
// or nothing that exists, still stands for the folder it lies in.
TEST_F(PathTest, ARunFolderWhoseNameHoldsADotIsAFolder) {
  WriteText("Fishing.ini", "[Game]\nparent=1\n");
  WriteText("tidewake-1.0/Fishing.ini", "[Game]\n");
  WriteText("tidewake-1.0/Tidewake.exe", "x");
  WriteText("games.d/Fishing.ini", "[Game]\n");
  const std::string run = Win("tidewake-1.0");
  const std::string settings = Win("tidewake-1.0/Fishing.ini");
  ASSERT_TRUE(TBSetCurrentDirectory(run.c_str()));
  struct Case {
    const char* name;
    const char* got;
    std::string want;
  };
  const Case cases[] = {
      {"\".\" as the folder", BuildFullPath(".", "Fishing.ini"), settings},
      {"no folder", BuildFullPath(nullptr, "Fishing.ini"), settings},
      {"the run folder by its full path", BuildFullPath(run.c_str(), "Fishing.ini"), settings},
      {"another dotted folder", BuildFullPath(Win("games.d").c_str(), "Fishing.ini"), Win("games.d/Fishing.ini")},
      {"a member reference", BuildFullPath(".", "Lake.tbv|Lake.lke"), Win("tidewake-1.0/Lake.tbv") + "|Lake.lke"},
      {"a file beside the settings", BuildFullPath(Win("tidewake-1.0/Tidewake.exe").c_str(), "Fishing.ini"),
       settings},
      {"a name that names nothing", BuildFullPath(Win("tidewake-1.0/Missing.cfg").c_str(), "Fishing.ini"),
       settings},
      {"relative to the run folder", TBMakeRelativePath(".", settings.c_str()), "Fishing.ini"},
      {"found in the current folder first", TBLocateFile("Fishing.ini"), settings},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.got, nullptr) << c.name;
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

// TBSetCurrentDirectory enters a dotted folder as it is, and falls back to the folder of a path
// that names a file or nothing that exists; a dotted folder it cannot enter is never swapped for
// its parent.
TEST_F(PathTest, SettingTheCurrentFolderKeepsDottedFolders) {
  WriteText("tidewake-1.0/Tidewake.exe", "x");
  WriteText("tidewake-1.0/locked-2.0/Fishing.ini", "[Game]\n");
  const std::string top = PlatformWindowsPath(root.c_str());
  auto here = [] {
    char cwd[300] = "";
    EXPECT_TRUE(TBGetCurrentDirectory(0, cwd));
    return std::string(cwd);
  };
  struct Case {
    const char* name;
    std::string path;
    bool entered;
    std::string folder;
  };
  const Case cases[] = {
      {"the dotted folder", Win("tidewake-1.0"), true, Win("tidewake-1.0")},
      {"a file in it", Win("tidewake-1.0/Tidewake.exe"), true, Win("tidewake-1.0")},
      {"a name that names nothing", Win("tidewake-1.0/Missing.cfg"), true, Win("tidewake-1.0")},
      {"a missing folder without a dot", Win("tidewake-1.0/Missing"), false, top},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(TBSetCurrentDirectory(top.c_str()));
    EXPECT_EQ(TBSetCurrentDirectory(c.path.c_str()), c.entered) << c.name;
    EXPECT_EQ(here(), c.folder) << c.name;
  }
  // A folder without search permission: entered (by a process that may enter any folder) or
  // refused, but never swapped for its parent.
  const std::string locked = Posix("tidewake-1.0/locked-2.0");
  ASSERT_TRUE(TBSetCurrentDirectory(top.c_str()));
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  std::unique_ptr<const char, void (*)(const char*)> restore(locked.c_str(), [](const char* p) { chmod(p, 0755); });
  const bool entered = TBSetCurrentDirectory(Win("tidewake-1.0/locked-2.0").c_str());
  EXPECT_EQ(here(), entered ? Win("tidewake-1.0/locked-2.0") : top) << (entered ? "entered" : "refused");
  // The same where the folder cannot be entered: a process without root's permission override.
  ASSERT_TRUE(TBSetCurrentDirectory(top.c_str()));
  const int refused = WithoutPermissionOverride([&] {
    const bool answer = TBSetCurrentDirectory(Win("tidewake-1.0/locked-2.0").c_str());
    char cwd[300] = "";
    if (!TBGetCurrentDirectory(0, cwd)) return 3;
    if (Win("tidewake-1.0/locked-2.0") == cwd) return 2;
    if (top != cwd) return 1;
    return answer ? 4 : 0;
  });
  EXPECT_EQ(refused, 0) << "expected the locked folder refused and the folder kept (0); 1: swapped for another "
                           "folder, 2: entered, 3: no current folder, 4: success answered, else the child failed";
}

TEST_F(PathTest, DriveTypes) {
  PlatformSetDriveType('E', DRIVE_CDROM);
  PlatformSetDriveType('F', DRIVE_REMOVABLE);
  PlatformSetDriveType('G', DRIVE_REMOTE);
  EXPECT_EQ(TBGetDriveType(3), TBDRIVE_FIXED);
  EXPECT_EQ(TBGetDriveType(5), TBDRIVE_CDROM);
  EXPECT_EQ(TBGetDriveType(6), TBDRIVE_REMOVABLE);
  EXPECT_EQ(TBGetDriveType(7), TBDRIVE_REMOTE);
  EXPECT_EQ(TBGetDriveType(25), 0u);  // absent
  EXPECT_EQ(TBGetDriveType(0), 0u);
}

TEST_F(PathTest, DeleteAndFind) {
  WriteText("Data/b.TXT", "1");
  WriteText("Data/a.txt", "22");
  WriteText("Data/c.bin", "333");
  WriteText("Data/Inner/x.txt", "4");
  TBFindFile find;
  std::string seen;
  for (bool more = find.First("data\\*.txt"); more; more = find.Next()) seen += std::string(find.Data()->name) + ";";
  EXPECT_EQ(seen, "a.txt;b.TXT;");
  ASSERT_TRUE(find.First("Data\\INNER"));
  EXPECT_TRUE(find.Data()->attributes & TBFIND_DIRECTORY);
  ASSERT_TRUE(find.First("Data\\c.bin"));
  EXPECT_EQ(find.Data()->sizeLow, 3u);
  EXPECT_TRUE(find.Data()->attributes & TBFIND_ARCHIVE);
  EXPECT_FALSE(find.First("Data\\*.none"));

  EXPECT_TRUE(TBDeleteFile("data/C.BIN"));
  EXPECT_FALSE(TBDeleteFile("data/C.BIN"));
  EXPECT_FALSE(TBDeleteFile(nullptr));
  EXPECT_FALSE(find.First("Data\\c.bin"));
}

TEST(CriticalSection, ReentersOnOneThreadAndExcludesOthers) {
  TBCriticalSection section;
  section.Enter();
  section.Enter();  // the transport re-enters its own lock
  int counter = 0;
  std::thread worker([&] {
    section.Enter();
    ++counter;
    section.Leave();
  });
  section.Leave();
  EXPECT_EQ(counter, 0);  // still held once
  section.Leave();
  worker.join();
  EXPECT_EQ(counter, 1);
}
