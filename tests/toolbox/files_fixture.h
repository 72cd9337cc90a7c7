// A scratch folder for file tests: made fresh (its name has no '.', which would make it an
// archive to the volume layer), made the current folder, and removed afterwards together
// with every volume group the test mounted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/volpack/volpack.h"

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // POSIX path of a name inside the scratch folder ("data/x.bin").
  std::string Posix(const std::string& relative) const;
  // The same in Windows form ("C:\tmp\...\data\x.bin").
  std::string Win(const std::string& relative) const;
  void WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) const;
  void WriteText(const std::string& relative, const std::string& text) const;
  std::vector<uint8_t> ReadBytes(const std::string& relative) const;
  // Packs members into an archive in the scratch folder; fails the test when it cannot.
  void Pack(const std::string& relative, const std::vector<VolpackMember>& members) const;

  std::string root;  // POSIX, no trailing '/'
  std::string savedFolder;
  uint8_t savedFlags = 0;
  std::optional<std::string> savedTmp;
};

std::vector<uint8_t> SeededBytes(size_t n, uint32_t seed);
