// The settings stores (the registry file and profile files) written by several processes at once,
// and by processes killed in the middle of a save.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/savefile.h"
#include "platform/temp_store_fixture.h"

namespace {

constexpr const char* kProbeVariable = "TIDEWAKE_SETTINGS_PROBE";
constexpr int kSaves = 200;

// A store as the tests use it: a value under a name, in the store's one file of the folder.
struct Store {
  const char* name;
  const char* file;
  bool (*write)(const std::string& folder, const std::string& name, const std::string& value);
  std::string (*read)(const std::string& folder, const std::string& name);
};

// The registry's file is $TIDEWAKE_REGISTRY, which the fixture points into the folder.
bool WriteRegistry(const std::string&, const std::string& name, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Writers", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const LONG set = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return set == ERROR_SUCCESS;
}

std::string ReadRegistry(const std::string&, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Writers", 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char value[64] = "<missing>";
  DWORD size = sizeof value;
  RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return value;
}

bool WriteProfile(const std::string& folder, const std::string& name, const std::string& value) {
  return WritePrivateProfileStringA("Writers", name.c_str(), value.c_str(), (folder + "/settings.ini").c_str());
}

std::string ReadProfile(const std::string& folder, const std::string& name) {
  char value[64];
  GetPrivateProfileStringA("Writers", name.c_str(), "<missing>", value, sizeof value,
                           (folder + "/settings.ini").c_str());
  return value;
}

const Store kStores[] = {
    {"registry", "registry.txt", WriteRegistry, ReadRegistry},
    {"profile", "settings.ini", WriteProfile, ReadProfile},
};

// The files beside the store that are named after it, other than its lock file.
std::vector<std::string> Strays(const std::string& folder, const Store& store) {
  std::vector<std::string> strays;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(store.file, 0) == 0 && name != store.file && name != std::string(store.file) + ".lock")
      strays.push_back(name);
  }
  return strays;
}

class SettingsWritersTest : public TempStoreTest {
 protected:
  // Runs the probe below in a new process: "<store index> <what> <side>".
  pid_t Start(size_t store, const char* what, char side) {
    return StartProbeInChild("SettingsWriterProbe.*", kProbeVariable,
                             std::to_string(store) + " " + what + " " + side + " " + folder_);
  }
};

// What a child process does for the tests above it: saves kSaves values named after its side
// ("saves"), or is killed in the middle of one save ("killed"), or saves until it is killed ("loop").
TEST(SettingsWriterProbe, Run) {
  const char* job = std::getenv(kProbeVariable);
  if (job == nullptr) GTEST_SKIP() << "runs only as a probe";
  size_t index = 0;
  char what[16] = {}, side = 0, folder[4096] = {};
  if (std::sscanf(job, "%zu %15s %c %4095s", &index, what, &side, folder) != 4) _exit(90);
  const Store& store = kStores[index];
  const std::string mode = what;
  if (mode == "saves") {
    for (int i = 0; i < kSaves; ++i)
      if (!store.write(folder, side + std::to_string(i), "v" + std::to_string(i))) _exit(91);
    _exit(0);
  }
  if (mode == "killed") {
    PlatformSetSaveFileHook([](const char*) { raise(SIGKILL); });
    store.write(folder, "Killed", "never saved");
    _exit(92);  // not reached
  }
  for (int i = 0;; ++i) store.write(folder, "Loop", std::to_string(i));
}

// Every save that reported success is in the file afterwards, however the saves of two
// processes interleave.
TEST_F(SettingsWritersTest, TwoProcessesSavingAtOnceLoseNothing) {
  for (size_t s = 0; s < std::size(kStores); ++s) {
    const Store& store = kStores[s];
    const pid_t first = Start(s, "saves", 'A');
    const pid_t second = Start(s, "saves", 'B');
    ASSERT_EQ(WaitForProbe(first), 0) << store.name;
    ASSERT_EQ(WaitForProbe(second), 0) << store.name;
    int lost = 0;
    for (const char side : {'A', 'B'})
      for (int i = 0; i < kSaves; ++i) lost += store.read(folder_, side + std::to_string(i)) != "v" + std::to_string(i);
    EXPECT_EQ(lost, 0) << store.name;
  }
}

// A process killed after writing its temporary and before replacing the store leaves the old
// store; the stray temporary goes at the next save, which keeps what the store held.
TEST_F(SettingsWritersTest, ASaveKilledMidWayLeavesTheOldStoreAndTheNextSaveClearsItsTemporary) {
  for (size_t s = 0; s < std::size(kStores); ++s) {
    const Store& store = kStores[s];
    ASSERT_TRUE(store.write(folder_, "Before", "kept")) << store.name;
    const std::string before = ReadFile(Path(store.file));
    EXPECT_EQ(WaitForProbe(Start(s, "killed", 'K')), -1) << store.name;
    EXPECT_EQ(ReadFile(Path(store.file)), before) << store.name;
    EXPECT_EQ(Strays(folder_, store).size(), 1u) << store.name;  // the killed save's temporary
    ASSERT_TRUE(store.write(folder_, "After", "saved")) << store.name;
    EXPECT_EQ(store.read(folder_, "Before"), "kept") << store.name;
    EXPECT_EQ(store.read(folder_, "After"), "saved") << store.name;
    EXPECT_EQ(Strays(folder_, store), std::vector<std::string>{}) << store.name;
  }
}

// Killed at any moment of a run of saves: the file is always a whole store, old or new.
TEST_F(SettingsWritersTest, ProcessesKilledAtRandomWhileSavingNeverLeaveABrokenStore) {
  const Store& store = kStores[0];
  ASSERT_TRUE(store.write(folder_, "Loop", "start"));
  std::mt19937 random(32);
  for (int kill = 0; kill < 20; ++kill) {
    const std::string last = store.read(folder_, "Loop");
    const pid_t child = Start(0, "loop", 'L');
    // Once the child saves, kill it a few milliseconds later: somewhere inside a save.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (store.read(folder_, "Loop") == last && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    EXPECT_EQ(WaitForProbe(child), -1);
    const std::string after = store.read(folder_, "Loop");  // whichever save came last
    EXPECT_TRUE(!after.empty() && after.find_first_not_of("0123456789") == std::string::npos) << after;
  }
  ASSERT_TRUE(store.write(folder_, "After", "saved"));
  EXPECT_EQ(Strays(folder_, store), std::vector<std::string>{});
}

}  // namespace
