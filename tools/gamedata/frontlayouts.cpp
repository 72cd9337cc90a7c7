/*
 * Writes the front end's screen volumes. WriteFrontEnd walks the fixed table of volumes and hands
 * each to WriteStagedVolume. That function has a member writer put every member into a hidden
 * ".<volume>" folder, packs the folder into "<volume>" beside it and removes the folder again.
 * WriteFrontEndMember sends names the art table makes to the art table and all other names to the
 * layout writer.
 */
#include "tools/gamedata/frontlayouts.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/gamedata/gameart.h"
#include "tools/gamedata/layoutsource.h"
#include "tools/volpack/volpack.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

const std::vector<FrontEndVolume>& FrontEndVolumes() {
  static const std::vector<FrontEndVolume> volumes = {
      {"Background.tbv", {"Background.tbi", "Background.tba", "Background.tbb"}},
      {"Brackwen.tbv", {"Brackwen.tbi", "Brackwen.tba", "Brackwen.tbb"}},
      {"MainMenu.tbv", {"MainMenu.tbi"}},
      {"PlayerInfo.tbv", {"PlayerInfo.tbi", "PlayerInfoE.tbi", "PlayerInfo.txt"}},
      {"Options.tbv", {"Options.tbi", "Options.txt"}},
      {"Credits.tbv", {"Credits.tbi", "Credits.tba", "Credits.tbb"}},
      {"CutLine.tbv", {"CutLine.tbi"}},
  };
  return volumes;
}

bool WriteLayoutMember(const std::string& name, const char* listFile, const std::string& path, std::string& error) {
  if (listFile != nullptr) {
    std::ofstream out(path, std::ios::binary);
    out << listFile;
    out.close();
    // The stream is checked after close, so a failed flush also counts as an error.
    if (!out) error = name + ": cannot write " + path;
    return static_cast<bool>(out);
  }
  const std::string layout = ".tbi";
  // The name must be longer than ".tbi", so a name that is just ".tbi" goes to the list writer.
  if (name.size() > layout.size() && name.compare(name.size() - layout.size(), layout.size(), layout) == 0)
    return WriteLayoutFromSource(name, path, error);
  return WriteListFromSource(name, path, error);
}

bool WriteStagedVolume(const std::string& folder, const char* volume, const std::vector<const char*>& members,
                       const MemberWriter& writeMember, std::string& error) {
  const fs::path staging = fs::path(folder) / (std::string(".") + volume);
  std::error_code ignored;
  // A leftover folder is removed first, because create_directory returns false for a folder that
  // already exists.
  fs::remove_all(staging, ignored);
  if (!fs::create_directory(staging, ignored)) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  bool ok = true;
  // ok && stops at the first failed member, leaving that member's reason in error.
  for (const char* member : members) ok = ok && writeMember(member, (staging / member).string(), error);
  if (ok && !VolpackFolder(staging.string(), (fs::path(folder) / volume).string(), error)) {
    error = std::string(volume) + ": " + error;
    ok = false;
  }
  // The staging folder is removed whether packing worked or not.
  fs::remove_all(staging, ignored);
  return ok;
}

bool WriteFrontEndMember(const std::string& name, const std::string& path, std::string& error) {
  if (GameArtMakes(name)) return GameArtWrite(name, path, error);
  return WriteLayoutMember(name, nullptr, path, error);
}

bool WriteFrontEnd(const std::string& folder, std::string& error) {
  for (const FrontEndVolume& v : FrontEndVolumes())
    if (!WriteStagedVolume(folder, v.volume, v.members, WriteFrontEndMember, error)) return false;
  return true;
}
