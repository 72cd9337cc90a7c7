#include "tools/gamedata/dataset.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>
#include <system_error>

#include "game/world/lake.h"
#include "platform/files.h"
#include "toolbox/tbvolume.h"
#include "tools/fontbuild/fontbuild.h"
#include "tools/gamedata/audioset.h"
#include "tools/gamedata/careerdata.h"
#include "tools/gamedata/catchlayouts.h"
#include "tools/gamedata/controlsart.h"
#include "tools/gamedata/controlslayouts.h"
#include "tools/gamedata/frontlayouts.h"
#include "tools/gamedata/firstrun.h"
#include "tools/gamedata/gamelayout.h"
#include "tools/gamedata/helppages.h"
#include "tools/gamedata/invitenames.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/movies.h"
#include "tools/gamedata/mplayouts.h"
#include "tools/gamedata/savelayouts.h"
#include "tools/gamedata/tourdata.h"
#include "tools/gamedata/tripdata.h"
#include "tools/volpack/volpack.h"
#include "toolbox/tbvolume.h"

const char* const kGenericLayout =
    "widget 65 id=9000 x=0 y=0 width=400 height=200 border=1\n"
    "widget 13 id=9001 x=46 y=40 width=300 height=60 style=0x286 ink=1,255,255,255,255 font=\"Arial20.tbf\"\n"
    "widget 66 id=9002 x=55 y=135 caption=\"OK\"\n"
    "widget 66 id=9003 x=150 y=135\n"
    "widget 66 id=9004 x=250 y=135 caption=\"CANCEL\"\n";

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kFontVersion = 1002;
// The volume group of the common volume while the layouts are written.
constexpr uint32_t kDataSetFontGroup = 1;

// A scratch folder for one volume's members, removed on every way out.
class Staging {
 public:
  Staging(const std::string& folder, const char* volume) : path_(fs::path(folder) / (std::string(".") + volume)) {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    made_ = fs::create_directory(path_, ignored);
  }
  ~Staging() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  bool Made() const { return made_; }
  std::string Member(const char* name) const { return (path_ / name).string(); }
  std::string Path() const { return path_.string(); }

 private:
  fs::path path_;
  bool made_ = false;
};

bool Pack(const Staging& staging, const std::string& folder, const char* volume, std::string& error) {
  if (!VolpackFolder(staging.Path(), (fs::path(folder) / volume).string(), error)) {
    error = std::string(volume) + ": " + error;
    return false;
  }
  return true;
}

bool WriteFonts(const Staging& staging, std::string& error) {
  for (const auto& [name, height] : {std::pair{"Arial20.tbf", 20}, std::pair{"Arial22.tbf", 22}}) {
    if (!FontbuildFromFace(FontbuildFace{"DejaVu Sans", height, 400, false, 1}, staging.Member(name), kFontVersion,
                           error)) {
      error = std::string(name) + ": " + error;
      return false;
    }
  }
  return true;
}

bool WriteCommon(const std::string& folder, std::string& error) {
  Staging staging(folder, "Common.tbv");
  if (!staging.Made()) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  if (!WriteFonts(staging, error)) return false;
  // The popups of online play, which load from the common volume.
  for (const char* name : {"QuickMessage.tbi", "Chat.tbi", "ChatEntry.tbi"}) {
    GameLayout layout;
    if (!GameLayoutParse(OnlineLayoutDescription(name), layout, error) ||
        !GameLayoutWrite(layout, staging.Member(name), error)) {
      error = std::string(name) + ": " + error;
      return false;
    }
  }
  // The end-of-day fade's layout, which has no volume of its own.
  if (!WriteFrontEndMember("Fading.tbi", staging.Member("Fading.tbi"), error)) return false;
  return Pack(staging, folder, "Common.tbv", error);
}

bool WriteGeneric(const std::string& folder, std::string& error) {
  Staging staging(folder, "Generic.tbv");
  if (!staging.Made()) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  GameLayout layout;
  if (!GameLayoutParse(kGenericLayout, layout, error) ||
      !GameLayoutWrite(layout, staging.Member("Generic.tbi"), error)) {
    error = "Generic.tbi: " + error;
    return false;
  }
  return Pack(staging, folder, "Generic.tbv", error);
}

}  // namespace

namespace {

constexpr int32_t kSmallMapPixels = 200;

LakeBuildParams DataSetLakeParams(const std::string& folder) {
  LakeBuildParams params;
  params.name = kDataSetLake;
  params.modelTextures = folder + "/models/textures";
  params.modelFolder = folder + "/models";
  return params;
}

// The builder's lake, its sky and water bitmaps and the models the lake loads.
bool WriteTestLake(const std::string& folder, std::string& error) {
  return BuildLakeFolder(folder + "/Lakes", DataSetLakeParams(folder), error);
}

// The lake's volume with its small map, the lake list beside the program, and the fishing-trip
// and loading screens' volumes.
bool WriteTripScreens(const std::string& folder, std::string& error) {
  const std::vector<TripLake> lakes{TripLake{kDataSetLake, "Test Lake", "Test Lake"}};
  std::ofstream list(fs::path(folder) / "LakeList.tbt", std::ios::binary);
  list << LakeListText(lakes);
  list.close();
  if (!list) {
    error = "cannot write LakeList.tbt";
    return false;
  }
  const std::string lakeVolume = std::string(kDataSetLake) + ".tbv";
  Staging lake(folder, lakeVolume.c_str());
  Staging trip(folder, "FishingTrip.tbv");
  Staging loading(folder, "Loading.tbv");
  if (!lake.Made() || !trip.Made() || !loading.Made()) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  return WriteSmallLakeMap(lake.Member("SmallLakeMap.tbb"), DataSetLakeParams(folder), kSmallMapPixels, error) &&
         WriteLakeMapPictures(lake.Path(), DataSetLakeParams(folder), error) &&
         Pack(lake, folder, lakeVolume.c_str(), error) && WriteTripFiles(trip.Path(), lakes, error) &&
         Pack(trip, folder, "FishingTrip.tbv", error) && WriteLoadingFiles(loading.Path(), error) &&
         Pack(loading, folder, "Loading.tbv", error);
}

// The tournament set-up screen's volume: the test lake under every rule its statistics hold.
bool WriteTourScreens(const std::string& folder, std::string& error) {
  Lake lake;
  FillTestLake(lake, DataSetLakeParams(folder));
  std::vector<int32_t> species;
  for (const FishStat& s : lake.fishStats) species.push_back(s.SubType);
  const std::vector<TourLake> lakes{TourLake{TripLake{kDataSetLake, "Test Lake", "Test Lake"}, TourLakeRules(species)}};
  Staging setup(folder, "TourSetup.tbv");
  Staging tournament(folder, "Tournament.tbv");
  Staging standings(folder, "TourStandings.tbv");
  Staging final(folder, "TourFinal.tbv");
  Staging info(folder, "LakeInfo.tbv");
  if (!setup.Made() || !tournament.Made() || !standings.Made() || !final.Made() || !info.Made()) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  return WriteTourSetupFiles(setup.Path(), lakes, error) && Pack(setup, folder, "TourSetup.tbv", error) &&
         WriteTourLayout(kTourStatusLayout, tournament.Path(), "TourStatus.tbi", error) &&
         WriteTourLayout(kTourCheatLayout, tournament.Path(), "TourCheat.tbi", error) &&
         WriteTourLayout(kCareerScheduleLayout, tournament.Path(), "CareerSchedule.tbi", error) &&
         Pack(tournament, folder, "Tournament.tbv", error) &&
         WriteTourLayout(kTourStandingsLayout, standings.Path(), "TourStandings.tbi", error) &&
         Pack(standings, folder, "TourStandings.tbv", error) &&
         WriteTourLayout(kTourFinalLayout, final.Path(), "TourFinal.tbi", error) &&
         Pack(final, folder, "TourFinal.tbv", error) &&
         WriteTourLayout(kLakeInfoLayout, info.Path(), "LakeInfo.tbi", error) &&
         WriteTourLayout(kLakeInfoTourLayout, info.Path(), "LakeInfoT.tbi", error) &&
         Pack(info, folder, "LakeInfo.tbv", error);
}

// The career's setup, awards and season's end, and the award movies' folder.
bool WriteCareerScreens(const std::string& folder, std::string& error) {
  Staging setup(folder, "CareerSetup.tbv");
  Staging awards(folder, "CareerAwards.tbv");
  Staging over(folder, "CareerOver.tbv");
  if (!setup.Made() || !awards.Made() || !over.Made()) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  return WriteCareerSetupFiles(setup.Path(), error) && Pack(setup, folder, "CareerSetup.tbv", error) &&
         WriteTourLayout(kCareerAwardsLayout, awards.Path(), "CareerAwards.tbi", error) &&
         Pack(awards, folder, "CareerAwards.tbv", error) &&
         WriteTourLayout(kCareerOverLayout, over.Path(), "CareerOver.tbi", error) &&
         Pack(over, folder, "CareerOver.tbv", error) && WriteCareerMovies((fs::path(folder) / "AVIs").string(), error);
}

// The rivals' name tables of a tournament.
bool WriteInvite(const std::string& folder, std::string& error) {
  std::vector<uint8_t> archive;
  if (!VolpackBuild(InviteMembers(), archive, error)) return false;
  std::ofstream out(fs::path(folder) / "LakeInvite.tbv", std::ios::binary);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  out.close();
  if (!out) error = "cannot write LakeInvite.tbv";
  return static_cast<bool>(out);
}

}  // namespace

bool WriteDataSet(const std::string& folder, std::string& error) {
  if (!WriteCommon(folder, error)) return false;
  // A layout's widgets are built to be written, and a string list (the lists, the selectors) writes
  // whether it holds the font it names: without the fonts at hand the loaded list would make no text
  // control and show nothing. The common volume's fonts are mounted while the layouts are written.
  const std::string common = PlatformWindowsPath(fs::absolute(fs::path(folder) / "Common.tbv").string().c_str());
  const bool mounted = TBMountVolume(common.c_str(), kDataSetFontGroup, 0);
  const bool ok = WriteGeneric(folder, error) && WriteFrontEnd(folder, error) && WriteControls(folder, error) &&
                  WriteCatchScreens(folder, error) && WriteAudioSet(folder, error) && WriteTestLake(folder, error) &&
                  WriteTripScreens(folder, error) && WriteTourScreens(folder, error) &&
                  WriteCareerScreens(folder, error) && WriteSaveScreens(folder, error) && WriteInvite(folder, error) &&
                  WriteMultiplayer(folder, error) && WriteHelp(folder, error) && WriteIntroMovies(folder, error) &&
                  WriteFirstRunSettings(folder, error);
  if (mounted) TBUnmountVolumes(kDataSetFontGroup);
  return ok;
}
