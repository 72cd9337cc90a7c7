// The one table of the art and fonts the default data set's builder makes: each member's name and
// its writer. The screens' volumes take their pictures (".tbb"), frame sets (".tba") and fonts
// (".tbf") from here, and a layout description that names art the table lacks is refused.
#pragma once

#include <string>
#include <vector>

// Whether the builder makes the member `name` (matched as spelled).
bool GameArtMakes(const std::string& name);
// Writes the member `name` to the path. False, with a reason, for a name the table lacks or a write
// that fails.
bool GameArtWrite(const std::string& name, const std::string& path, std::string& error);
// Every name the table holds, in sorted order.
std::vector<std::string> GameArtNames();
// The members of "Common.tbv", which every screen reads: the layouts' fonts and the game widgets'
// shared art (widgetart.h).
std::vector<std::string> GameArtCommon();
