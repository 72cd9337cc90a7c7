// The game's session takes the listing master, its port and the query limit from the settings
// ("Multiplayer" section), with no master by default.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "game/online/exports.h"
#include "game/world/application.h"
#include "platform/files.h"
#include "temp_folder.h"

namespace {

class ListingSettingsApplication : public Application {
 public:
  // A fixed 800 by 600 window, so the application answers the screen queries without a display.
  void GetScreenSize(int size[2]) override {
    size[0] = 800;
    size[1] = 600;
  }
  bool IsFullscreen() override { return false; }
};

struct ListingSettingsCase {
  const char* name;
  const char* master;  // null: the key is missing
  // As with master, a null port or limit leaves its key unwritten.
  const char* port;
  const char* limit;
  std::string expectedMaster;
  uint16_t expectedPort;
  int expectedLimit;
};

class ListingSettings : public ::testing::TestWithParam<ListingSettingsCase> {
 protected:
  void SetUp() override {
    folder_ = MakeTempFolder("tidewake-listing");
    ASSERT_FALSE(folder_.empty());
    // The global application is swapped for this fixture's one and put back in TearDown.
    saved_ = TheApplication;
    TheApplication = &app_;
    app_.settings.Open(PlatformWindowsPath((folder_ + "/Fishing.ini").c_str()).c_str());
  }
  void TearDown() override {
    // Destroys the session a test created, if the export table offers a way, before the global
    // application is restored.
    if (OnlineImports table = OnlineExports(); table.DestroySession != nullptr) table.DestroySession();
    TheApplication = saved_;
    std::filesystem::remove_all(folder_);
  }
  ListingSettingsApplication app_;
  Application* saved_ = nullptr;
  std::string folder_;
};

}  // namespace

TEST_P(ListingSettings, TheSessionTakesTheMasterItsPortAndTheLimitFromTheSettings) {
  const ListingSettingsCase& c = GetParam();
  if (c.master != nullptr) app_.settings.WriteString("Multiplayer", "ListingMaster", c.master);
  if (c.port != nullptr) app_.settings.WriteString("Multiplayer", "ListingMasterPort", c.port);
  if (c.limit != nullptr) app_.settings.WriteString("Multiplayer", "ListingQueryLimit", c.limit);
  OnlineSession* session = OnlineExports().CreateSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->listing.master, c.expectedMaster);
  EXPECT_EQ(session->listing.port, c.expectedPort);
  EXPECT_EQ(session->listing.queriesPerSecond, c.expectedLimit);
  EXPECT_EQ(session->listingKey, ONLINE_LISTING_KEY);
}

// "Unset" gets no master, port 27900 and a limit of 4; a port of 70000 or 0 falls back to 27900
// while the master and limit are still taken; each case's name becomes its test suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingSettings,
    ::testing::Values(ListingSettingsCase{"Unset", nullptr, nullptr, nullptr, "", 27900, 4},
                      ListingSettingsCase{"Set", "master.example.test", "27901", "2", "master.example.test", 27901, 2},
                      ListingSettingsCase{"PortOutOfRange", "10.0.0.9", "70000", "4", "10.0.0.9", 27900, 4},
                      ListingSettingsCase{"PortZero", "10.0.0.9", "0", "1", "10.0.0.9", 27900, 1}),
    [](const ::testing::TestParamInfo<ListingSettingsCase>& info) { return std::string(info.param.name); });
