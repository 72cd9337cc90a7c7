#include "tools/gamedata/dataset.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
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
#include "tools/gamedata/gameart.h"
#include "tools/gamedata/helppages.h"
#include "tools/gamedata/invitenames.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/lakerecipe.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/gamedata/modelset.h"
#include "tools/gamedata/movies.h"
#include "tools/gamedata/mplayouts.h"
#include "tools/gamedata/savelayouts.h"
#include "tools/gamedata/skybuild.h"
#include "tools/gamedata/tourdata.h"
#include "tools/gamedata/tripdata.h"
#include "tools/volpack/volpack.h"

namespace {

namespace fs = std::filesystem;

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

bool WriteCommonArt(const Staging& staging, std::string& error) {
  for (const std::string& name : GameArtCommon())
    if (!GameArtWrite(name, staging.Member(name.c_str()), error)) return false;
  return true;
}

bool WriteCommon(const std::string& folder, std::string& error) {
  Staging staging(folder, "Common.tbv");
  if (!staging.Made()) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  if (!WriteCommonArt(staging, error)) return false;
  // The popups of online play, which load from the common volume.
  for (const char* name : {"QuickMessage.tbi", "Chat.tbi", "ChatEntry.tbi"}) {
    if (!WriteLayoutFromSource(name, staging.Member(name), error)) return false;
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
  return WriteLayoutFromSource("Generic.tbi", staging.Member("Generic.tbi"), error) &&
         Pack(staging, folder, "Generic.tbv", error);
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

// The recipes' lakes beside the builder's test lake, their sky and water bitmaps and the models
// they load, and the season volumes.
bool WriteTestLake(const std::string& folder, std::string& error) {
  if (!BuildLakeFolder(folder + "/Lakes", DataSetLakeParams(folder), error)) return false;
  for (const LakeRecipe& recipe : DefaultLakeRecipes())
    if (!BuildRecipeLake(folder + "/Lakes", recipe, folder + "/models", folder + "/models/textures", error)) return false;
  return WriteSeasonVolumes(folder, error);
}

TripLake DataSetTripLake(const LakeRecipe& recipe) { return TripLake{recipe.name, recipe.description, recipe.title}; }

// A lake's volume: its small map, its map and the map's water mask, drawn from the lake's terrain
// as the game reads it (written before), so that the mask's water is the game's water.
bool WriteLakeVolume(const std::string& folder, LakeBuildParams params, std::string& error) {
  const std::string terrainFile = folder + "/Lakes/" + params.name + "/" + params.name + ".trn";
  std::shared_ptr<Terrain> terrain(Terrain::Open(terrainFile.c_str(), true));
  if (terrain == nullptr) return error = "cannot open " + terrainFile, false;
  terrain->SetCacheCapacity(terrain->blocksAcross * terrain->blocksDown);
  // The far edges belong to the last cells.
  const float right = static_cast<float>(terrain->Width()) - 0.01f, far = static_cast<float>(terrain->Depth()) - 0.01f;
  params.height = [terrain, right, far](float x, float z) {
    return terrain->GetHeight2D(std::clamp(x, 0.0f, right), std::clamp(z, 0.0f, far));
  };
  const std::string name = params.name + ".tbv";
  Staging lake(folder, name.c_str());
  if (!lake.Made()) return error = "cannot make a scratch folder in " + folder, false;
  return WriteSmallLakeMap(lake.Member("SmallLakeMap.tbb"), params, kSmallMapPixels, error) &&
         WriteLakeMapPictures(lake.Member("LakeMap.tbb"), lake.Member("LakeMask.tbb"), params, error) &&
         Pack(lake, folder, name.c_str(), error);
}

// The lake's volume with its small map, the lake list beside the program, and the fishing-trip
// and loading screens' volumes.
bool WriteTripScreens(const std::string& folder, std::string& error) {
  std::vector<TripLake> lakes;
  for (const LakeRecipe& recipe : DefaultLakeRecipes()) {
    lakes.push_back(DataSetTripLake(recipe));
    if (!WriteLakeVolume(folder, RecipeParams(recipe), error)) return false;
  }
  std::ofstream list(fs::path(folder) / "LakeList.tbt", std::ios::binary);
  list << LakeListText(lakes);
  list.close();
  if (!list) {
    error = "cannot write LakeList.tbt";
    return false;
  }
  Staging trip(folder, "FishingTrip.tbv");
  Staging loading(folder, "Loading.tbv");
  if (!trip.Made() || !loading.Made()) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  return WriteLakeVolume(folder, DataSetLakeParams(folder), error) && WriteTripFiles(trip.Path(), lakes, error) &&
         Pack(trip, folder, "FishingTrip.tbv", error) && WriteLoadingFiles(loading.Path(), error) &&
         Pack(loading, folder, "Loading.tbv", error);
}

// The tournament set-up screen's volume: each lake under every rule whose group its statistics
// hold.
bool WriteTourScreens(const std::string& folder, std::string& error) {
  std::vector<TourLake> lakes;
  for (const LakeRecipe& recipe : DefaultLakeRecipes())
    lakes.push_back(TourLake{DataSetTripLake(recipe), TourLakeRules(RecipeSpecies(recipe))});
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
         WriteTourLayout(tournament.Path(), "TourStatus.tbi", error) &&
         WriteTourLayout(tournament.Path(), "TourCheat.tbi", error) &&
         WriteTourLayout(tournament.Path(), "CareerSchedule.tbi", error) &&
         Pack(tournament, folder, "Tournament.tbv", error) &&
         WriteTourLayout(standings.Path(), "TourStandings.tbi", error) &&
         Pack(standings, folder, "TourStandings.tbv", error) &&
         WriteTourLayout(final.Path(), "TourFinal.tbi", error) &&
         Pack(final, folder, "TourFinal.tbv", error) &&
         WriteTourLayout(info.Path(), "LakeInfo.tbi", error) &&
         WriteTourLayout(info.Path(), "LakeInfoT.tbi", error) &&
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
         WriteTourLayout(awards.Path(), "CareerAwards.tbi", error) &&
         Pack(awards, folder, "CareerAwards.tbv", error) &&
         WriteTourLayout(over.Path(), "CareerOver.tbi", error) &&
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
                  WriteModelSet(folder, error) && WriteTripScreens(folder, error) && WriteTourScreens(folder, error) &&
                  WriteCareerScreens(folder, error) && WriteSaveScreens(folder, error) && WriteInvite(folder, error) &&
                  WriteMultiplayer(folder, error) && WriteHelp(folder, error) && WriteIntroMovies(folder, error);
  if (mounted) TBUnmountVolumes(kDataSetFontGroup);
  return ok;
}
