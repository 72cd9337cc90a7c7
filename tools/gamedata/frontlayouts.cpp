#include "tools/gamedata/frontlayouts.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "tools/gamedata/layoutsource.h"
#include "tools/volpack/volpack.h"

namespace {

namespace fs = std::filesystem;

// Number-valued lines ("VALUE,TEXT"), one section per selector.
const char* const kOptionsList =
    "#Sound\n0,Off\n1,1\n2,2\n3,3\n4,4\n5,5\n6,6\n7,7\n8,8\n9,9\n"
    "#Music\n0,Off\n1,1\n2,2\n3,3\n4,4\n5,5\n6,6\n7,7\n8,8\n9,9\n"
    "#Graphics\n0,0\n1,1\n2,2\n3,3\n4,4\n5,5\n6,6\n7,7\n8,8\n9,9\n"
    "#JoyStick\n0,Mouse\n1,Game Pad 1\n2,Game Pad 2\n3,Game Pad 3\n4,Game Pad 4\n"
    "#LureView\n0,Off\n1,Small\n2,Large\n"
    "#AudioHelp\n0,Off\n1,On\n";

const char* const kPlayerInfoList = "#Angler\n0,Male\n1,Female\n";

struct Named {
  const char* name;
  const char* text;
};

const Named kLists[] = {{"Options.txt", kOptionsList}, {"PlayerInfo.txt", kPlayerInfoList}};

template <size_t N>
const char* Find(const Named (&table)[N], const std::string& name) {
  for (const Named& n : table)
    if (name == n.name) return n.text;
  return nullptr;
}

}  // namespace

const char* FrontEndListFile(const std::string& name) { return Find(kLists, name); }

const std::vector<FrontEndVolume>& FrontEndVolumes() {
  static const std::vector<FrontEndVolume> volumes = {
      {"Background.tbv", {"Background.tbi"}},
      {"Brackwen.tbv", {"Brackwen.tbi"}},
      {"MainMenu.tbv", {"MainMenu.tbi"}},
      {"PlayerInfo.tbv", {"PlayerInfo.tbi", "PlayerInfoE.tbi", "PlayerInfo.txt"}},
      {"Options.tbv", {"Options.tbi", "Options.txt"}},
      {"Help.tbv", {"Help.tbi"}},
      {"Credits.tbv", {"Credits.tbi"}},
      {"CutLine.tbv", {"CutLine.tbi"}},
  };
  return volumes;
}

bool WriteLayoutMember(const std::string& name, const char* listFile, const std::string& path, std::string& error) {
  if (listFile != nullptr) {
    std::ofstream out(path, std::ios::binary);
    out << listFile;
    out.close();
    if (!out) error = name + ": cannot write " + path;
    return static_cast<bool>(out);
  }
  return WriteLayoutFromSource(name, path, error);
}

bool WriteStagedVolume(const std::string& folder, const char* volume, const std::vector<const char*>& members,
                       const MemberWriter& writeMember, std::string& error) {
  const fs::path staging = fs::path(folder) / (std::string(".") + volume);
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  if (!fs::create_directory(staging, ignored)) {
    error = "cannot make a scratch folder in " + folder;
    return false;
  }
  bool ok = true;
  for (const char* member : members) ok = ok && writeMember(member, (staging / member).string(), error);
  if (ok && !VolpackFolder(staging.string(), (fs::path(folder) / volume).string(), error)) {
    error = std::string(volume) + ": " + error;
    ok = false;
  }
  fs::remove_all(staging, ignored);
  return ok;
}

bool WriteFrontEndMember(const std::string& name, const std::string& path, std::string& error) {
  return WriteLayoutMember(name, FrontEndListFile(name), path, error);
}

bool WriteFrontEnd(const std::string& folder, std::string& error) {
  for (const FrontEndVolume& v : FrontEndVolumes())
    if (!WriteStagedVolume(folder, v.volume, v.members, WriteFrontEndMember, error)) return false;
  return true;
}
