// Fuzz target over the registry store's file. Each input is the store: its keys are opened and
// their values listed, then a value is written. A store that is refused must stay byte for byte
// and refuse the write too; a store that reads must keep every value it had, give back what was
// written, and save to bytes that the same write again leaves alike. Seeds: stores the registry
// functions write.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "platform/registry.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                       HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};
// Keys the seeds hold, whose values are listed, and the key the target writes, which is not listed.
const char* const kPaths[] = {nullptr, "Software\\Brackwen\\Tidewake", "Software\\Brackwen\\Private\\Fishing",
                              "System\\Joystick\\OEM"};
const char* const kWritten = "Software\\Brackwen\\Fuzz";

using Value = std::tuple<std::string, DWORD, std::string>;  // name, type, data

// Every value of the keys above, per key; a key that is not there lists nothing. False when the
// store refuses to be read.
bool ListValues(std::vector<std::vector<Value>>& keys) {
  keys.clear();
  for (const HKEY root : kRoots) {
    for (const char* path : kPaths) {
      HKEY key = nullptr;
      const LONG opened = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
      if (opened == ERROR_BADDB || opened == ERROR_REGISTRY_IO_FAILED) return false;
      keys.emplace_back();
      if (opened != ERROR_SUCCESS) continue;
      for (DWORD index = 0;; ++index) {
        static char name[8192];
        static BYTE data[8192];
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        keys.back().emplace_back(std::string(name, nameSize), type,
                                 std::string(reinterpret_cast<char*>(data), dataSize));
      }
      RegCloseKey(key);
    }
  }
  return true;
}

// Writes the value under kWritten; the answer of the registry.
LONG WriteValue(const std::string& bytes) {
  HKEY key = nullptr;
  const LONG created = RegCreateKeyExA(HKEY_CURRENT_USER, kWritten, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (created != ERROR_SUCCESS) return created;
  const LONG set = RegSetValueExA(key, "Probe", 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  return set;
}

std::string ReadValue() {
  HKEY key = nullptr;
  Check(RegOpenKeyExA(HKEY_CURRENT_USER, kWritten, 0, KEY_READ, &key) == ERROR_SUCCESS);
  BYTE data[64];
  DWORD size = sizeof data, type = 0;
  Check(RegQueryValueExA(key, "Probe", nullptr, &type, data, &size) == ERROR_SUCCESS && type == REG_BINARY);
  RegCloseKey(key);
  return std::string(reinterpret_cast<char*>(data), size);
}

void WriteSeeds(const std::string& folder) {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPaths[1], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  const char text[] = "C:\\Games\\Tidewake";
  const DWORD number = 0x12345678;
  const BYTE odd[] = {0, '%', '=', '[', ']', '\n', 0xFF};
  RegSetValueExA(key, "Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegSetValueExA(key, "Runs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegSetValueExA(key, "Odd=name[%]", 0, REG_BINARY, odd, sizeof odd);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("default"), 8);
  RegCloseKey(key);
  RegCreateKeyExA(HKEY_CURRENT_USER, kPaths[2], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, "WinXPos", 0, REG_SZ, reinterpret_cast<const BYTE*>("-7777"), 6);
  RegCloseKey(key);
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\Joystick\\OEM\\VID_045E&PID_028E", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  RegCloseKey(key);
  FuzzWriteSeed(folder, "registry.txt", FuzzReadFile("registry.txt"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("TIDEWAKE_REGISTRY", (FuzzScratchFolder() + "/registry.txt").c_str(), 1);
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("registry.txt", data, size);
  std::vector<std::vector<Value>> before, after;
  const std::string written(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
  if (!ListValues(before)) {
    Check(WriteValue(written) != ERROR_SUCCESS);
    const std::vector<uint8_t> left = FuzzReadFile("registry.txt");
    Check(left.size() == size && (size == 0 || std::memcmp(left.data(), data, size) == 0));
    return 0;
  }
  Check(WriteValue(written) == ERROR_SUCCESS);
  Check(ReadValue() == written);
  Check(ListValues(after) && after == before);
  const std::vector<uint8_t> saved = FuzzReadFile("registry.txt");
  Check(WriteValue(written) == ERROR_SUCCESS);
  Check(FuzzReadFile("registry.txt") == saved);
  return 0;
}
