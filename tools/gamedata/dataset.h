// The default data set: the files the program reads beside itself, written from code through the
// game's own writers (the game-layout writer, the font builder, the volume packer).
//   "Common.tbv"   mounted once for every screen: the screens' fonts "Arial20.tbf", "Arial22.tbf"
//                  and the game widgets' shared art (gameart.h, widgetart.h)
//   "Generic.tbv"  the message box's layout "Generic.tbi"
//   the front end's screen volumes and "Fading.tbi" in "Common.tbv" (frontlayouts.h)
//   "Audio.tbv"    the game's sounds and a music track (tools/gamedata/audioset.h)
//   "Lakes/<name>" the lakes of the recipes (lakerecipe.h) and the lake builder's test lake "Test"
//                  (lakebuilder.h), with "models/" (the lakes' and the angler's models) and
//                  "models/textures/" (sky, water and the boat's shine "specular.png")
//   "<name>.tbv"   each lake's volume: "SmallLakeMap.tbb", "LakeMap.tbb" and "LakeMask.tbb"
//   "Summer.tbv", "Fall.tbv", "Winter.tbv"  the season volumes (skybuild.h)
//   "LakeList.tbt" the lake list: the recipes' lakes ("Test" is left out)
//   "FishingTrip.tbv", "Loading.tbv"  the fishing-trip and loading screens' layouts and the trip's
//                  list files (tripdata.h)
//   "LakeInvite.tbv" the tournament rivals' name tables (invitenames.h)
//   "Help.tbv"     the help pages, their fonts and pictures (helppages.h); "Brackwen.avi",
//                  "Facet.avi" and "AVIs/" the movies (movies.h)
// The program (datasetmain.cpp) then adds the first start's settings to "Fishing.ini" beside the
// data set, outside it (firstrun.h).
// Every picture, frame set and font comes from the one table of art (gameart.h).
#pragma once

#include <string>

// The lake of the data set.
constexpr const char* kDataSetLake = "Test";

// Writes "Common.tbv", "Generic.tbv", "Audio.tbv", the lake and the trip's screens into the folder
// (which must exist), each volume built in a scratch folder beside them that is removed again. False, with a reason.
bool WriteDataSet(const std::string& folder, std::string& error);
