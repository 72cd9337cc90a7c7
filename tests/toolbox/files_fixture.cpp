/*
 * Gives each file test a fresh scratch folder and puts back the shared process state that test
 * changed. SetUp creates the folder, makes it the current folder, points TMPDIR at it and clears
 * TBFileFlags, saving each old value first. TearDown restores those values in reverse order.
 * Before that it unmounts every volume group, empties the file cache and clears the open-notify
 * hook. The write, read and pack helpers resolve names against root, and SeededBytes yields
 * repeatable pseudo-random contents.
 */
#include "files_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/files.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbvolume.h"

namespace fs = std::filesystem;

void FilesTest::SetUp() {
  // The process id plus a per-process counter gives each test its own folder, for example
  // tbfiles_1234_0 and then tbfiles_1234_1, even when test processes run side by side.
  static int serial = 0;
  root = (fs::temp_directory_path() / ("tbfiles_" + std::to_string(getpid()) + "_" + std::to_string(serial++))).string();
  // Clears any leftover folder with the same name before creating it, so a test never sees older
  // files.
  fs::remove_all(root);
  fs::create_directories(root);
  savedFolder = fs::current_path().string();
  fs::current_path(root);
  // The clipboard's data file lives in the temporary folder: give each test its own, since
  // tests run side by side in separate processes.
  const char* tmp = std::getenv("TMPDIR");
  savedTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
  setenv("TMPDIR", root.c_str(), 1);
  savedFlags = TBFileFlags;
  TBFileFlags = 0;
}

void FilesTest::TearDown() {
  while (TBVolume* v = TBVolumeListHead()) TBUnmountVolumes(v->group);
  TBFile::InitCache(0, 0);
  TBFileFlags = savedFlags;
  TBFileOpenedNotify = nullptr;
  if (savedTmp) setenv("TMPDIR", savedTmp->c_str(), 1); else unsetenv("TMPDIR");
  // Leaves the scratch folder before deleting it, so the process does not sit inside a removed
  // directory.
  fs::current_path(savedFolder);
  fs::remove_all(root);
}

std::string FilesTest::Posix(const std::string& relative) const { return root + "/" + relative; }

std::string FilesTest::Win(const std::string& relative) const { return PlatformWindowsPath(Posix(relative).c_str()); }

void FilesTest::WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const {
  fs::create_directories(fs::path(Posix(relative)).parent_path());
  std::ofstream out(Posix(relative), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

void FilesTest::WriteText(const std::string& relative, const std::string& text) const {
  WriteBytes(relative, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> FilesTest::ReadBytes(const std::string& relative) const {
  std::ifstream in(Posix(relative), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void FilesTest::Pack(const std::string& relative, const std::vector<VolpackMember>& members) const {
  std::vector<uint8_t> archive;
  std::string error;
  ASSERT_TRUE(VolpackBuild(members, archive, error)) << error;
  WriteBytes(relative, archive);
}

std::vector<uint8_t> SeededBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  // The seed is scrambled first, so nearby seeds give unrelated streams; each byte is the top
  // eight bits of a linear congruential step, whose low bits repeat with short periods.
  uint32_t s = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  return bytes;
}
