#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files_fixture.h"
#include "toolbox/tbcritsec.h"
#include "toolbox/tbpath.h"

using PathTest = FilesTest;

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
