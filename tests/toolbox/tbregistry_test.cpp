/*
 * Tests the settings stores: TBRegistry on profile files and TBWinXRegistry on registry keys, both
 * run in a temporary folder. The store's name picks the root key and path, or marks a profile file
 * with a null rootEnd; sections and keys are added after rootEnd when a value is read or written.
 * Missing, non-string and overlong values give the caller's default. Returned strings live in one
 * buffer per class, and the platform registry writes its keys to a file (RegistryFile) that some
 * tests read back.
 */
#include "toolbox/tbregistry.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/temp_store_fixture.h"
#include "toolbox/tbpath.h"
#include "toolbox/tbstring.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

class TBRegistryTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    // Relative names such as ".\\Fishing.ini" then resolve inside the test's own folder.
    EnterFolder();
  }
  // A name list of a heap block, with its separators, up to its empty name.
  static std::string List(char* block) {
    std::string list;
    for (const char* name = block; name && *name; name += std::strlen(name) + 1) list += std::string(name) + "|";
    std::free(block);
    return list;
  }
  // Stores raw bytes as a value, as another program might have.
  void SetRaw(const char* keyPath, const char* name, DWORD type, const std::string& bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

TEST_F(TBRegistryTest, IniStoreReadsDefaultThenWrittenInteger) {
  TBRegistry store(".\\Fishing.ini");
  // A null rootEnd marks a profile-file store.
  EXPECT_EQ(store.rootEnd, nullptr);
  EXPECT_STREQ(store.path, ".\\Fishing.ini");
  EXPECT_EQ(store.ReadInt("Game", "Fullscreen", 1), 1);
  EXPECT_TRUE(store.WriteInt("Game", "Fullscreen", 0));
  EXPECT_EQ(ReadFile(Path("Fishing.ini")), "[Game]\nFullscreen=0\n");
  EXPECT_EQ(store.ReadInt("Game", "Fullscreen", 1), 0);
  EXPECT_TRUE(store.WriteString("Game", "LastPlayer", "Ann"));
  // Once the key exists, text that is not a number reads as 0, not as the default 5.
  EXPECT_EQ(store.ReadInt("Game", "LastPlayer", 5), 0);  // a text that is not a number
  EXPECT_TRUE(store.WriteInt("Game", "WinXPos", -7777));
  // Section and key names match regardless of case.
  EXPECT_EQ(store.ReadInt("game", "winxpos", 0), -7777);
}

TEST_F(TBRegistryTest, NullKeyListsTheSectionKeysInAHeapBlock) {
  WriteFile(Path("Fishing.ini"), "[Game]\nA=1\nB=2\n");
  TBRegistry store(".\\Fishing.ini");
  char* block = store.ReadString("Game", nullptr, nullptr);
  ASSERT_NE(block, nullptr);
  // Five bytes also cover the second name's NUL, the end of the list.
  EXPECT_EQ(std::memcmp(block, "A\0B\0", 5), 0);
  std::free(block);
  EXPECT_EQ(List(store.ReadString("None", nullptr, nullptr)), "");
}

TEST_F(TBRegistryTest, StoredSentinelReadsAsTheDefault) {
  WriteFile(Path("Fishing.ini"), "[Game]\nLastPlayer=tirsnf\n");
  TBRegistry ini(".\\Fishing.ini");
  // Both store kinds read the stored text "tirsnf" as if the value were absent.
  EXPECT_STREQ(ini.ReadString("Game", "LastPlayer", "none"), "none");
  TBWinXRegistry registry("HKEY_CURRENT_USER\\Software\\Test");
  ASSERT_TRUE(registry.WriteString("Game", "LastPlayer", "tirsnf"));
  EXPECT_STREQ(registry.ReadString("Game", "LastPlayer", "none"), "none");
}

TEST_F(TBRegistryTest, NullSectionIsTheProgramsSection) {
  TBRegistry store(".\\Fishing.ini");
  EXPECT_TRUE(store.WriteString(nullptr, "RunDir", "C:\\Games"));
  EXPECT_STREQ(store.ReadString(nullptr, "RunDir", ""), "C:\\Games");
  // A null section is stored as [tests_toolbox], the name the default registry path also ends
  // with.
  EXPECT_EQ(ReadFile(Path("Fishing.ini")), "[tests_toolbox]\nRunDir=C:\\Games\n");
}

TEST_F(TBRegistryTest, TwoReadsShareTheClassBuffer) {
  TBRegistry store(".\\Fishing.ini");
  char* first = store.ReadString("Game", "A", "first");
  char* second = store.ReadString("Game", "B", "second");
  // Both reads return the same class-wide buffer, so the second overwrites the first; a caller
  // must copy a result before the next read.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "second");
  TBWinXRegistry registry(".\\Fishing.ini");
  EXPECT_NE(registry.ReadString("Game", "A", "x"), first);  // the other class has its own
}

TEST_F(TBRegistryTest, RegistryStoreWritesSubKeyValues) {
  TBWinXRegistry store("HKEY_CURRENT_USER\\Software\\Test");
  EXPECT_EQ(store.rootKey, HKEY_CURRENT_USER);
  // A backslash in the key moves the part before it into a sub key. The registry file stores the
  // text with its terminating NUL, as %00.
  EXPECT_TRUE(store.WriteString("Game", "Sub\\Name", "deep"));
  EXPECT_NE(ReadFile(RegistryFile()).find("[HKEY_CURRENT_USER\\Software\\Test\\Game\\Sub]\nName=sz:deep%00\n"),
            std::string::npos);
  EXPECT_STREQ(store.ReadString("Game", "Sub\\Name", ""), "deep");
  EXPECT_STREQ(store.ReadString("Game", "Absent", "dflt"), "dflt");
  EXPECT_STREQ(store.ReadString("NoSuchSection", "Name", "dflt"), "dflt");

  EXPECT_TRUE(store.WriteInt("Game", "WinXPos", 12));
  EXPECT_EQ(store.ReadInt("Game", "WinXPos", 0), 12);
  // Listing Game gives only WinXPos: Name lives in the sub key Sub, not among Game's values.
  EXPECT_EQ(List(store.ReadString("Game", nullptr, nullptr)), "WinXPos|");
  // The registry store gives null for a missing section, where the profile store gave an empty
  // list.
  EXPECT_EQ(store.ReadString("NoSuchSection", nullptr, nullptr), nullptr);

  // No section: values straight under the root path; a null key takes the section as the key.
  EXPECT_TRUE(store.WriteString(nullptr, "RunDir", "C:\\Tidewake"));
  // A null key uses the section name as the value's name, directly under the root path.
  EXPECT_TRUE(store.WriteString("CDDir", nullptr, "D:\\Data"));
  EXPECT_FALSE(store.WriteString(nullptr, nullptr, "x"));
  // Root and path names match regardless of case.
  TBWinXRegistry same("HKEY_CURRENT_USER\\software\\TEST");
  EXPECT_STREQ(same.ReadString(nullptr, "RunDir", ""), "C:\\Tidewake");
  EXPECT_STREQ(same.ReadString(nullptr, "CDDir", ""), "D:\\Data");
}

TEST_F(TBRegistryTest, OpenChoosesRootAndPath) {
  struct Case { const char* name; HKEY root; const char* path; bool profile; };
  // The root prefix matches regardless of case and the backslash after it is dropped, even
  // doubled. A bare name, with or without a leading backslash, goes under Software\\Brackwen, and
  // a null name under Software\\Brackwen\\tests_toolbox. Names with .ini, in any case, are profile
  // files with no root key.
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\Brackwen\\Tidewake", HKEY_LOCAL_MACHINE, "Software\\Brackwen\\Tidewake", false},
      {"hkey_current_user\\Software\\X", HKEY_CURRENT_USER, "Software\\X", false},
      {"HKEY_USERS\\\\Lead", HKEY_USERS, "Lead", false},
      {nullptr, HKEY_CURRENT_USER, "Software\\Brackwen\\tests_toolbox", false},
      {"Options", HKEY_CURRENT_USER, "Software\\Brackwen\\Options", false},
      {"\\Options", HKEY_CURRENT_USER, "Software\\Brackwen\\Options", false},
      {".\\Fishing.ini", nullptr, ".\\Fishing.ini", true},
      {"Game.INI", nullptr, "Game.INI", true},
  };
  for (const Case& c : cases) {
    TBWinXRegistry store(c.name);
    EXPECT_EQ(store.rootKey, c.root) << (c.name ? c.name : "(null)");
    EXPECT_STREQ(store.path, c.path);
    EXPECT_EQ(store.rootEnd == nullptr, c.profile);
    if (store.rootEnd) {
      // For registry stores, rootEnd points at the path's terminating NUL, where sections and keys
      // are appended.
      EXPECT_EQ(store.rootEnd, store.path + std::strlen(store.path));
    }
  }
  // Just the extension: the program's path, relative to the current folder, with it.
  TBRegistry own(".ini");
  EXPECT_EQ(own.rootEnd, nullptr);
  char program[300];
  ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
  // A name that is only the extension becomes the program's full file name with .ini added.
  EXPECT_STREQ(BuildFullPath(nullptr, own.path), TBFormatTemp("%s.ini", program));
  TBRegistry base("Options");
  // The base class maps a bare name to a private path, not a registry key, but still sets rootEnd.
  EXPECT_STREQ(base.path, "Brackwen\\Private\\Options");
  EXPECT_NE(base.rootEnd, nullptr);
}

TEST_F(TBRegistryTest, SystemStoreAndCreate) {
  auto* system = static_cast<TBWinXRegistry*>(TBSystemRegistry);
  EXPECT_EQ(system->rootKey, HKEY_CURRENT_USER);
  EXPECT_STREQ(system->path, "Software\\Brackwen\\tests_toolbox");
  // Create builds a separate store, owned by the caller, whose root is chosen from the name as in
  // the table above.
  std::unique_ptr<TBRegistry> product(TBSystemRegistry->Create("HKEY_LOCAL_MACHINE\\Software\\Brackwen\\Tidewake"));
  EXPECT_EQ(static_cast<TBWinXRegistry*>(product.get())->rootKey, HKEY_LOCAL_MACHINE);
  EXPECT_STREQ(product->ReadString(nullptr, "RunDir", "here"), "here");
}

// Registry values written by others: only strings are read, and always terminated.
TEST_F(TBRegistryTest, NonStringAndUnterminatedValuesAreReadSafely) {
  SetRaw("Software\\Test\\Game", "Binary", REG_BINARY, std::string("\x01\x02\x03\x04", 4));
  SetRaw("Software\\Test\\Game", "Number", REG_DWORD, std::string("\x2A\0\0\0", 4));
  SetRaw("Software\\Test\\Game", "Bare", REG_SZ, "abc");                        // no NUL
  SetRaw("Software\\Test\\Game", "Full", REG_SZ, std::string(4096, 'x'));       // fills the buffer
  SetRaw("Software\\Test\\Game", "TooLong", REG_SZ, std::string(5000, 'y'));    // does not fit
  TBWinXRegistry store("HKEY_CURRENT_USER\\Software\\Test");
  // A stale result in the buffer must not show through either.
  EXPECT_STREQ(store.ReadString("Game", "Absent", "zzzzzzzzzzzzzzzz"), "zzzzzzzzzzzzzzzz");
  EXPECT_STREQ(store.ReadString("Game", "Binary", "dflt"), "dflt");
  EXPECT_EQ(store.ReadInt("Game", "Number", 7), 7);
  EXPECT_STREQ(store.ReadString("Game", "Bare", "dflt"), "abc");
  // A 4096-byte value with no NUL fills the buffer, so 4095 characters are kept and the last byte
  // becomes the terminator.
  EXPECT_EQ(std::strlen(store.ReadString("Game", "Full", "dflt")), 4095u);
  // 5000 bytes do not fit the buffer at all, so the default is returned.
  EXPECT_STREQ(store.ReadString("Game", "TooLong", "dflt"), "dflt");
}

// Section and key names too long for the 1000-character path: reads give the default,
// writes fail, and nothing is written past the path.
TEST_F(TBRegistryTest, OverlongSectionAndKeyNeverOverflowThePath) {
  const std::string longName(1200, 's');
  TBWinXRegistry registry("HKEY_CURRENT_USER\\Software\\Test");
  TBRegistry base("Options");
  TBRegistry* stores[] = {&registry, &base};
  for (TBRegistry* store : stores) {
    EXPECT_STREQ(store->ReadString(longName.c_str(), "Key", "dflt"), "dflt");
    EXPECT_STREQ(store->ReadString("Game", longName.c_str(), "dflt"), "dflt");
    EXPECT_EQ(store->ReadInt(longName.c_str(), longName.c_str(), 3), 3);
    EXPECT_FALSE(store->WriteString(longName.c_str(), "Key", "v"));
    EXPECT_FALSE(store->WriteInt("Game", longName.c_str(), 1));
    // The path array stays terminated inside its own size after every refused call.
    EXPECT_LT(std::strlen(store->path), sizeof store->path);
  }
  EXPECT_TRUE(registry.WriteString("Game", "Key", "fits"));
  EXPECT_STREQ(registry.ReadString("Game", "Key", ""), "fits");
  // A name that fits exactly up to the last byte of the path still works.
  const std::string edge(999 - std::strlen("Software\\Test\\\\Key"), 'e');
  EXPECT_TRUE(registry.WriteString(edge.c_str(), "Key", "edge"));
  EXPECT_STREQ(registry.ReadString(edge.c_str(), "Key", ""), "edge");
  // One more character makes 1000 and leaves no room for the NUL, so the write fails.
  EXPECT_FALSE(registry.WriteString((edge + "e").c_str(), "Key", "over"));
}

TEST_F(TBRegistryTest, OverlongStoreNameGivesAStoreThatOnlyGivesDefaults) {
  const std::string longName = "HKEY_CURRENT_USER\\" + std::string(1200, 'n');
  // The root path alone overruns the 1000-character limit, so the store refuses writes and gives
  // only defaults.
  TBWinXRegistry store(longName.c_str());
  EXPECT_STREQ(store.ReadString("Game", "Key", "dflt"), "dflt");
  EXPECT_FALSE(store.WriteString("Game", "Key", "v"));
}

}  // namespace
