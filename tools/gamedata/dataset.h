// The default data set: the files the program reads beside itself, written from code through the
// game's own writers (the game-layout writer, the font builder, the volume packer).
//   "Common.tbv"   mounted once for every screen: the screens' fonts "Arial20.tbf", "Arial22.tbf"
//   "Generic.tbv"  the message box's layout "Generic.tbi"
//   the front end's screen volumes and "Fading.tbi" in "Common.tbv" (frontlayouts.h)
//   "Audio.tbv"    the game's sounds and a music track (tools/gamedata/audioset.h)
//   "Lakes/Test"   the lake builder's lake (lakebuilder.h), with "models/" (the lake's and the
//                  angler's models) and "models/textures/" (sky and water)
//   "Test.tbv"     the lake's volume with its small map "SmallLakeMap.tbb"
//   "LakeList.tbt" the lake list: the lake "Test"
//   "FishingTrip.tbv", "Loading.tbv"  the fishing-trip and loading screens' layouts and the trip's
//                  list files (tripdata.h)
//   "LakeInvite.tbv" the tournament rivals' name tables (invitenames.h)
//   "Help.tbv"     the help pages, their fonts and pictures (helppages.h); "Brackwen.avi",
//                  "Facet.avi" and "AVIs/" the movies (movies.h); "Fishing.ini" the settings of
//                  the first start, added to the player's own (firstrun.h)
// The widgets' art is not written yet: the widgets then draw without their skins.
#pragma once

#include <string>

// The message box's layout (game/screens/messagebox.h): the frame, the message text box and the
// three buttons, 9000 to 9004. The box sizes itself to its texts; the layout gives the looks.
extern const char* const kGenericLayout;

// The lake of the data set.
constexpr const char* kDataSetLake = "Test";

// Writes "Common.tbv", "Generic.tbv", "Audio.tbv", the lake and the trip's screens into the folder
// (which must exist), each volume built in a scratch folder beside them that is removed again. False, with a reason.
bool WriteDataSet(const std::string& folder, std::string& error);
