/*
 * Fills in the first-start settings of "Fishing.ini" in the folder. Each key is read first and
 * only the keys the file lacks are written; the first failed write stops with that key's name in
 * the error.
 */
#include "tools/gamedata/firstrun.h"

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "toolbox/tbregistry.h"

namespace {

namespace fs = std::filesystem;

struct FirstRunSetting {
  const char* section;  // null: the program's own section
  const char* key;
  std::string value;
};

}  // namespace

bool WriteFirstRunSettings(const std::string& folder, std::string& error, const char* program) {
  const std::string file = PlatformWindowsPath(fs::absolute(fs::path(folder) / "Fishing.ini").string().c_str());
  const FirstRunSetting settings[] = {
      {"Game", "Fullscreen", "0"},
      {nullptr, "GraphicSetting", std::to_string(kFirstRunGraphicLevel)},
  };
  for (const FirstRunSetting& s : settings) {
    // A null section stands for the program's own section, "tidewake" by default.
    const char* section = s.section != nullptr ? s.section : program;
    char stored[64];
    // A value the player's file holds stays, whatever it is.
    if (TBIniRead(section, s.key, stored, sizeof stored, file.c_str())) continue;
    if (!TBIniWrite(section, s.key, s.value.c_str(), file.c_str())) {
      error = std::string("Fishing.ini: cannot store ") + s.key;
      return false;
    }
  }
  return true;
}
