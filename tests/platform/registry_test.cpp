/*
 * Exercises a registry that keeps its keys and values in a text store file, checking each call
 * against the Windows error codes, the file's format and how its names and bytes are written,
 * case-blind lookup, the buffer size rules, and the refusal of damaged or too deeply nested
 * stores. The tests build on TempStoreTest, whose Path, ReadFile, WriteFile and RegistryFile give
 * them the temporary store. The fixture's helpers wrap the create, set and query calls and record
 * failures without stopping the test.
 */
#include "platform/registry.h"

#include "platform/temp_store_fixture.h"

#include <cstring>
#include <string>

namespace {

class RegistryTest : public TempStoreTest {
 protected:
  // A failed create is recorded but does not stop the test, so the caller gets whatever the call
  // left in key, which starts as null.
  HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              disposition),
              ERROR_SUCCESS);
    return key;
  }
  void SetString(HKEY key, const char* name, const char* text) {
    // The length counts the terminating NUL, so "Value 1" is stored as 8 bytes and comes back with
    // its NUL through Query.
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>(std::strlen(text) + 1)),
              ERROR_SUCCESS);
  }
  std::string Query(HKEY key, const char* name, DWORD* type = nullptr) {
    BYTE data[256];
    DWORD size = sizeof data;
    // Any failure, including a value larger than the 256-byte buffer, gives the "<error>" text,
    // which no expected value equals.
    if (RegQueryValueExA(key, name, nullptr, type, data, &size) != ERROR_SUCCESS) return "<error>";
    return std::string(reinterpret_cast<char*>(data), size);
  }
};

TEST_F(RegistryTest, CreatedKeyAndValueAreSavedInTheStoreFile) {
  DWORD disposition = 0;
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Test\\Game\\Sub", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  SetString(key, "Name", "Value 1");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  const std::string file = ReadFile(RegistryFile());
  // Each key is a bracketed header naming its root and path, and each value is "name=type:data",
  // with the NUL written as %00.
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Test\\Game\\Sub]\nName=sz:Value 1%00\n"), std::string::npos)
      << file;

  // Found again case-blind, through a fresh handle that reads the file.
  HKEY again = nullptr;
  // Every part of the path and the value name differ in case from how they were made.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TEST\\game\\sub", 0, KEY_READ, &again), ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(Query(again, "NAME", &type), std::string("Value 1", 8));
  EXPECT_EQ(type, REG_SZ);
  RegCloseKey(again);

  // "Software\Test" was made along the way by the first create, so it is reported as already
  // there.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Test", &disposition));
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
  // The key starts as a non-null value so the test shows that a failed open writes null into it.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // The roots are different trees.
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\Brackwen"));
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Brackwen", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brackwen", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 10;
  EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, QueryFollowsTheBufferSizeRules) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Sizes");
  SetString(key, "Text", "abcdef");
  DWORD size = 0, type = 0;
  // A null data pointer asks only for the size: 6 characters plus the NUL give 7.
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  char small[4] = {'x', 'x', 'x', 'x'};
  size = sizeof small;
  // A 4-byte buffer is too small for 7 bytes, so the call reports the size it needs and leaves the
  // buffer as it was.
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(std::string(small, 4), "xxxx");  // nothing written into a buffer that is too small
  RegCloseKey(key);
}

// Any bytes in names and data survive the text file.
TEST_F(RegistryTest, AwkwardNamesAndBinaryDataRoundTrip) {
  // The names cover the empty name and characters the file uses for its own syntax (=, [, %, line
  // breaks, tabs), plus bytes above 127; each must come back unchanged.
  const std::string names[] = {"", "with=equals", "[bracket", "per%cent", "line\nbreak", "tab\there", "\xE9t\xE9"};
  // The length is given explicitly because the data starts with a NUL and holds 15 bytes in all.
  const std::string data("\0\x01%=:\n\r[]\\\xFF end", 15);
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Odd%Key[1]");
  for (const std::string& name : names)
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Odd%Key[1]", 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const std::string& name : names) {
    DWORD type = 0;
    EXPECT_EQ(Query(key, name.c_str(), &type), data) << name;
    EXPECT_EQ(type, REG_BINARY);
  }
  RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationGivesTheValuesInOrderThenNoMoreItems) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\List");
  SetString(key, "B", "2");
  SetString(key, "A", "1");
  // The replaced value keeps its first spelling "B" and its place at index 0, and takes the new
  // data "3".
  SetString(key, "b", "3");  // same value, case-blind: replaced in place
  char name[16];
  DWORD length = sizeof name, type = 0;
  BYTE data[8];
  DWORD size = sizeof data;
  // Values come back in the order they were first set, and length returns the name's length
  // without its NUL.
  ASSERT_EQ(RegEnumValueA(key, 0, name, &length, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, "B");
  EXPECT_EQ(length, 1u);
  EXPECT_STREQ(reinterpret_cast<char*>(data), "3");
  length = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "A");
  length = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // A length of 1 cannot hold "A" and its NUL, so the call reports more data.
  length = 1;  // no room for "A" and its NUL
  EXPECT_EQ(RegEnumValueA(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  RegCloseKey(key);
}

TEST_F(RegistryTest, KeysWithoutValuesSurvive) {
  // A key with no values is still found again after its handle is closed.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Empty\\Leaf"));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Empty\\Leaf", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// A store file that cannot be understood is never overwritten: the settings in it stay.
TEST_F(RegistryTest, DamagedStoreIsLeftAloneAndRefused) {
  // The header line is valid, but the root is unknown, so the whole file counts as damaged.
  const std::string damaged = "tidewake registry 1\n[HKEY_NOWHERE\\X]\nA=sz:1\n";
  WriteFile(RegistryFile(), damaged);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_BADDB);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(ReadFile(RegistryFile()), damaged);
}

// Keys nest at most 512 deep. A file holding a deeper key (as deep as a million levels) is
// refused like any damaged store and left byte for byte; no call makes such a key.
TEST_F(RegistryTest, KeysNestedTooDeeplyAreRefused) {
  // Builds a store with one key nested depth levels below HKEY_CURRENT_USER, for example depth 2
  // gives "[HKEY_CURRENT_USER\k\k]".
  const auto nested = [](size_t depth) {
    std::string file = "tidewake registry 1\n[HKEY_CURRENT_USER";
    for (size_t i = 0; i < depth; ++i) file += "\\k";
    return file + "]\nA=sz:1\n";
  };
  struct Case { size_t depth; LONG answer; };
  // 512 levels is the deepest key accepted, 513 is refused, and a million levels checks that a
  // very deep file is refused as well.
  const Case cases[] = {{512, ERROR_SUCCESS}, {513, ERROR_BADDB}, {1000000, ERROR_BADDB}};
  for (const Case& c : cases) {
    const std::string file = nested(c.depth);
    WriteFile(RegistryFile(), file);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "k", 0, KEY_READ, &key), c.answer) << c.depth;
    if (key) RegCloseKey(key);
    key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              c.answer)
        << c.depth;
    if (key) RegCloseKey(key);
    // Only refused files are compared byte for byte, since the accepted one may be rewritten when
    // "Software\New" is made.
    if (c.answer != ERROR_SUCCESS) {
      EXPECT_EQ(ReadFile(RegistryFile()), file) << c.depth;
    }
  }
  WriteFile(RegistryFile(), "tidewake registry 1\n");
  std::string path = "k";
  // "k" followed by 512 more parts makes a 513-level path, against a store that is otherwise empty
  // and valid.
  for (int i = 1; i < 513; ++i) path += "\\k";
  HKEY key = nullptr;
  // The store itself is sound here, so the too-deep path is refused as a bad parameter rather than
  // as a damaged store.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(key, nullptr);
  // 512 levels are made, and one more below them is refused.
  path.resize(path.size() - 2);
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  HKEY deeper = nullptr;
  // One level below a 512-deep key is the 513th level, so the create is refused even though it is
  // given relative to an open key.
  EXPECT_EQ(RegCreateKeyExA(key, "k", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

// Names reach the calls as C strings: a file whose key or value name holds a NUL is refused as
// damaged and left as it is.
TEST_F(RegistryTest, NamesHoldingNulAreRefused) {
  // The first file has %00 inside a key path and the second inside a value name.
  const std::string files[] = {
      "tidewake registry 1\n[HKEY_CURRENT_USER\\Soft%00ware]\nA=sz:1\n",
      "tidewake registry 1\n[HKEY_CURRENT_USER\\Software]\nA%00B=sz:1\n",
  };
  for (const std::string& file : files) {
    WriteFile(RegistryFile(), file);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_BADDB) << file;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BADDB)
        << file;
    EXPECT_EQ(ReadFile(RegistryFile()), file);
  }
}

TEST_F(RegistryTest, HandlesAreChecked) {
  // Closing a root handle succeeds and leaves the root usable, since the next line opens a key
  // below it.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\H");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Closing the same handle twice is detected, and a later query through that stale handle is
  // refused too.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, StoreLocationFollowsTheEnvironment) {
  struct Case { const char* registry; const char* config; const char* home; std::string want; };
  // TIDEWAKE_REGISTRY wins; otherwise an absolute XDG_CONFIG_HOME gets "/tidewake/registry.txt",
  // and a relative or missing one falls back to HOME's ".config".
  const Case cases[] = {
      {"/tmp/r.txt", "/cfg", "/home/u", "/tmp/r.txt"},
      {nullptr, "/cfg", "/home/u", "/cfg/tidewake/registry.txt"},
      {nullptr, "relative", "/home/u", "/home/u/.config/tidewake/registry.txt"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/tidewake/registry.txt"},
  };
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME and HOME are saved so they can be put back after the cases change them.
  const std::string savedConfig = oldConfig ? oldConfig : "", savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const Case& c : cases) {
    c.registry ? setenv("TIDEWAKE_REGISTRY", c.registry, 1) : unsetenv("TIDEWAKE_REGISTRY");
    c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(RegistryStorePath(), c.want);
  }
  oldConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", savedHome.c_str(), 1);
}

// The default location's folder is made on the first save.
TEST_F(RegistryTest, FirstSaveMakesTheConfigFolder) {
  unsetenv("TIDEWAKE_REGISTRY");
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig ? oldConfig : "";
  // The config folder under the temporary store does not exist yet, so the save made by Create
  // must make "config/tidewake".
  setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Made"));
  EXPECT_NE(ReadFile(Path("config/tidewake/registry.txt")).find("[HKEY_CURRENT_USER\\Software\\Made]"),
            std::string::npos);
  oldConfig ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
