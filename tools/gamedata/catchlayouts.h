// The screens of a catch and of the angler's tackle and records in the default data set: their
// layouts (described in tools/gamedata/layouts/, layoutsource.h) and their list files.
//   "FishCaught.tbv"  "FishCaught.tbi"
//   "Livewell.tbv"    "Livewell.tbi"
//   "RecordBook.tbv"  "RecordBook.tbi", "RecordBook.txt" (the page selector)
//   "Tacklebox.tbv"   "Tacklebox.tbi", "Tacklebox.txt" (slots, rod words, categories, models by
//                     category, colours by lure), "Tacklebox.tbb" (frame 0: the preview's backdrop,
//                     the size of the preview area 19022)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/frontlayouts.h"

// The text of the generated list file "Tacklebox.txt", null for any other name ("RecordBook.txt" is
// kept in tools/gamedata/lists/).
const char* CatchListFile(const std::string& name);
// The preview's backdrop: water under the surface's light, RGB rows top first.
constexpr int32_t kTackleboxBackdropWidth = 220;
constexpr int32_t kTackleboxBackdropHeight = 170;
std::vector<uint8_t> TackleboxBackdropPixels();
// "Tacklebox.txt": its sections (game/screens/tacklebox.h) from the lure catalogue.
std::string TackleboxListText();
// The volumes and their members.
const std::vector<FrontEndVolume>& CatchVolumes();

// Writes a member (a layout through the game-layout writer, a list file as it is, the bitmap
// through the Toolbox's writer) to the path.
bool WriteCatchMember(const std::string& name, const std::string& path, std::string& error);
// Writes the volumes into the folder, each staged in a scratch folder beside them.
bool WriteCatchScreens(const std::string& folder, std::string& error);
