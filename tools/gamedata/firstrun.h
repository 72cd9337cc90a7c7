// The settings of a fresh player's first start, written by the data-set builder into ".\Fishing.ini"
// beside the program (the game's settings store, game/shell/fishing.h): the game starts in a
// window ("Fullscreen" 0 of section "Game") at a stored graphic level ("GraphicSetting" of the
// program's own section, "tidewake"), so that the first start neither goes full screen nor measures
// the machine. A setting the file holds already is the player's and is kept; only missing ones are
// added.
#pragma once

#include <string>

// The program's name, the section of the settings that the game reads without one.
constexpr const char* kFirstRunProgram = "tidewake";
// The graphic level stored for the first start: the middle of 0 to 9.
constexpr int kFirstRunGraphicLevel = 5;

// Adds the first-run settings that "Fishing.ini" in the folder lacks, under `program`'s section for
// the graphic level; false with a reason when the file cannot be written.
bool WriteFirstRunSettings(const std::string& folder, std::string& error, const char* program = kFirstRunProgram);
