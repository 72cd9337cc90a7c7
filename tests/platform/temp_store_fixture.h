// A temporary folder for tests that write files, with the registry store pointed
// into it through TIDEWAKE_REGISTRY; both are put back when the test ends.
#pragma once

#include "platform/savefile.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// SetUp creates the folder and points TIDEWAKE_REGISTRY at registry.txt inside it. TearDown
// restores the working folder before removing the folder, so the process is never left inside a
// deleted folder.
class TempStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempFolder("tidewake-test");
    ASSERT_FALSE(folder_.empty());
    // Whether the variable existed is kept apart from its value, so TearDown can unset it rather
    // than set it to an empty string.
    const char* old = std::getenv("TIDEWAKE_REGISTRY");
    hadRegistry_ = old != nullptr;
    if (old) oldRegistry_ = old;
    setenv("TIDEWAKE_REGISTRY", RegistryFile().c_str(), 1);
    // Saved because EnterFolder changes the working folder.
    oldCwd_ = std::filesystem::current_path();
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    if (hadRegistry_) setenv("TIDEWAKE_REGISTRY", oldRegistry_.c_str(), 1);
    else unsetenv("TIDEWAKE_REGISTRY");
    std::filesystem::remove_all(folder_);
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string RegistryFile() const { return Path("registry.txt"); }
  // The result of PlatformLoadFile is ignored; the caller gets whatever bytes holds afterwards.
  std::string ReadFile(const std::string& path) const {
    std::string bytes;
    PlatformLoadFile(path, bytes);
    return bytes;
  }
  void WriteFile(const std::string& path, const std::string& bytes) const {
    ASSERT_TRUE(PlatformSaveFile(path, bytes));
  }
  void EnterFolder() const { std::filesystem::current_path(folder_); }

  std::string folder_;

 private:
  bool hadRegistry_ = false;
  std::string oldRegistry_;
  std::filesystem::path oldCwd_;
};
