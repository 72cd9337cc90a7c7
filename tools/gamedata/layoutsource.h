// The screens' layout descriptions, kept as text files beside the builder: one a layout, named
// after it, in tools/gamedata/layouts/ ("MainMenu.tbi.txt" describes "MainMenu.tbi"), in the
// game-layout writer's statements (gamelayout.h). The builder reads them when it runs, and the
// screens' tests build their layouts from the same files.
//
// Besides what the game-layout writer refuses, a description read from a file is refused for
//   - an id used twice in the layout, or a reserved id (0, 16, 32);
//   - a bitmap set or a font that the data set does not make (GameArtMakes, gameart.h);
//   - a name (bitmap set, font, list file, text file) longer than 31 characters, which no volume
//     member can hold.
// Every refusal names the file and the line: "FILE:LINE: reason".
//
// The selectors' fixed list files are kept as they ship, in tools/gamedata/lists/ (the lists made
// from the lake list and the lure catalogue are generated).
#pragma once

#include <string>

struct GameLayout;

// The longest name a volume member takes.
constexpr size_t kLayoutLongestName = 31;

// The folder the descriptions are read from: the source tree's, fixed when the builder is built,
// unless the data-set program was told another one.
std::string LayoutSourceFolder();
// For the data-set program's command line only: reads the descriptions from `folder` from now on.
void SetLayoutSourceFolder(const std::string& folder);
// The file that describes the layout `name` ("MainMenu.tbi"): FOLDER/NAME.txt.
std::string LayoutSourceFile(const std::string& name);

// The description of the layout `name`, read from its file; false with a reason.
bool ReadLayoutSource(const std::string& name, std::string& text, std::string& error);
// The same for the tests: the text, or empty when the file cannot be read.
std::string LayoutSource(const std::string& name);

// Parses a description as read from `file`, with the refusals above; false with "FILE:LINE: reason".
bool ParseLayoutSource(const std::string& file, const std::string& text, GameLayout& layout, std::string& error);

// Copies the fixed list file `name` ("Options.txt") from tools/gamedata/lists/ to `path`; false
// with a reason.
std::string ListSourceFile(const std::string& name);
bool WriteListFromSource(const std::string& name, const std::string& path, std::string& error);

// Reads, checks and writes the layout `name` to `path` through the game-layout writer; false with
// a reason that names the file and the line.
bool WriteLayoutFromSource(const std::string& name, const std::string& path, std::string& error);
