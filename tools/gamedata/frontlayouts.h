// The front end's screens in the default data set: their layouts (described in
// tools/gamedata/layouts/, layoutsource.h) and their list files, for the data set and the screens'
// tests.
//   "Background.tbv"  "Background.tbi", its picture "Background.tba" and "Background.tbb" (frontart.h)
//   "Brackwen.tbv"    "Brackwen.tbi", the title picture "Brackwen.tba" and "Brackwen.tbb"
//   "MainMenu.tbv"    "MainMenu.tbi"
//   "PlayerInfo.tbv"  "PlayerInfo.tbi", "PlayerInfoE.tbi" (with Delete), "PlayerInfo.txt"
//   "Options.tbv"     "Options.tbi", "Options.txt" (one section per selector)
//   "Help.tbi" goes into "Help.tbv" with the help pages (helppages.h).
//   "Credits.tbv"     "Credits.tbi", the credits' pictures "Credits.tba" and "Credits.tbb"
//   "CutLine.tbv"     "CutLine.tbi"
//   "Fading.tbi" goes into "Common.tbv".
#pragma once

#include <functional>
#include <string>
#include <vector>

// A screen volume's name and the members it holds.
struct FrontEndVolume {
  const char* volume;
  std::vector<const char*> members;
};

// The screens' volumes and their members (layouts and list files).
const std::vector<FrontEndVolume>& FrontEndVolumes();

// Writes a screen member to the path: the list file's text as it stands when there is one, else a
// ".tbi" from its description file and any other name from the fixed list files (layoutsource.h).
bool WriteLayoutMember(const std::string& name, const char* listFile, const std::string& path, std::string& error);
// Writes a volume of members into the folder, each written by writeMember(name, path, error) into a
// scratch folder beside it, which goes afterwards.
using MemberWriter = std::function<bool(const std::string& name, const std::string& path, std::string& error)>;
bool WriteStagedVolume(const std::string& folder, const char* volume, const std::vector<const char*>& members,
                       const MemberWriter& writeMember, std::string& error);

// Writes a member (a picture of the art table, gameart.h; a layout through the game-layout writer;
// a list file as it is) to the path.
bool WriteFrontEndMember(const std::string& name, const std::string& path, std::string& error);
// Writes the screens' volumes into the folder, each staged in a scratch folder beside them.
bool WriteFrontEnd(const std::string& folder, std::string& error);
