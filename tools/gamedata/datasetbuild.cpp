/*
 * Installs a new data set by building it aside and moving it in. BuildDataSet reads the previous
 * manifest from the target and has the writer fill a hidden scratch folder beside the target. It
 * then scans that folder for the new file list and moves each listed file over its old copy. Files
 * the previous manifest named that the new list lacks are deleted, and the manifest is written
 * last. Scratch removes its folder both when made and when destroyed, so every return from
 * BuildDataSet takes the folder away.
 */
#include "tools/gamedata/datasetbuild.h"

#include <fstream>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "tools/gamedata/manifest.h"

namespace {

namespace fs = std::filesystem;

// The target without a trailing separator, so that its parent is the folder that holds it.
fs::path TargetPath(const std::string& target) {
  // A trailing separator leaves an empty filename after normalising, so the parent is taken
  // instead: "out/data/" becomes "out/data", whose parent is "out".
  fs::path path = fs::path(target).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  return path;
}

// Removes the scratch folder on every way out.
class Scratch {
 public:
  // Removing first is needed because Make treats an existing folder as a failure.
  // create_directories returns false with no error code when the folder is already there.
  explicit Scratch(fs::path path) : path_(std::move(path)) { Remove(); }
  ~Scratch() { Remove(); }
  bool Make(std::string& error) {
    std::error_code failure;
    if (fs::create_directories(path_, failure) && !failure) return true;
    error = "cannot make the scratch folder " + path_.string() + (failure ? ": " + failure.message() : "");
    return false;
  }
  const fs::path& Path() const { return path_; }

 private:
  void Remove() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path path_;
};

// Moves every file of the new build over its old copy (a rename replaces a file at once).
bool MoveFiles(const fs::path& from, const fs::path& to, const std::vector<ManifestEntry>& files,
               std::string& error) {
  for (const ManifestEntry& file : files) {
    const fs::path destination = to / file.name;
    std::error_code failure;
    // Manifest names may hold subfolders such as "models/textures/...", so their parents are made
    // first, and the rename runs only if that worked.
    fs::create_directories(destination.parent_path(), failure);
    if (!failure) fs::rename(from / file.name, destination, failure);
    if (failure) {
      error = "cannot move " + file.name + " into " + to.string() + ": " + failure.message();
      return false;
    }
  }
  return true;
}

// Removes the files of the previous build that the new one did not write.
void RemoveStale(const fs::path& target, const std::vector<ManifestEntry>& previous,
                 const std::vector<ManifestEntry>& current) {
  std::set<std::string> kept;
  for (const ManifestEntry& file : current) kept.insert(file.name);
  for (const ManifestEntry& file : previous) {
    if (kept.count(file.name) != 0) continue;
    // The manifest is read from the disk: a name that would leave the folder is not ours.
    const fs::path name = fs::path(file.name).lexically_normal();
    // Normalising folds inner "..": "a/../../x" becomes "../x" and is skipped, while a name like
    // "models/old.png" is removed from the target.
    if (name.is_absolute() || name.empty() || *name.begin() == "..") continue;
    std::error_code ignored;
    fs::remove(target / name, ignored);
  }
}

bool WriteManifest(const fs::path& target, const std::vector<ManifestEntry>& files, std::string& error) {
  const fs::path path = target / kDataSetManifest;
  // The manifest is written under a ".new" name and renamed over the old one, so the old manifest
  // stays until a fully written new one replaces it.
  const fs::path temporary = target / (std::string(kDataSetManifest) + ".new");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << ManifestText(files);
    out.close();
    if (!out) {
      error = "cannot write " + temporary.string();
      return false;
    }
  }
  std::error_code failure;
  fs::rename(temporary, path, failure);
  if (failure) {
    error = "cannot write " + path.string() + ": " + failure.message();
    return false;
  }
  return true;
}

}  // namespace

std::string DataSetScratchFolder(const std::string& target) {
  const fs::path path = TargetPath(target);
  std::string name = path.filename().string();
  // Example: the target "out/data/" gives "out/.data.building".
  name.insert(0, 1, '.').append(".building");
  return (path.parent_path() / name).string();
}

bool BuildDataSet(const std::string& target, const DataSetWriter& writer, std::string& error) {
  const fs::path folder = TargetPath(target);
  std::vector<ManifestEntry> previous;
  // The previous manifest is read before anything is written, so a failure here changes nothing.
  if (!ManifestRead(folder.string(), previous, error)) return false;
  Scratch scratch(DataSetScratchFolder(target));
  if (!scratch.Make(error)) return false;
  if (!writer(scratch.Path().string(), error)) {
    error += " (the data set in " + folder.string() + " is left as it was)";
    return false;
  }
  std::vector<ManifestEntry> files;
  if (!ManifestScan(scratch.Path().string(), files, error)) return false;
  std::error_code failure;
  fs::create_directories(folder, failure);
  if (failure) {
    error = "cannot make " + folder.string() + ": " + failure.message();
    return false;
  }
  if (!MoveFiles(scratch.Path(), folder, files, error)) return false;
  // Stale files go only after the move, and names that both builds wrote are kept, so no fresh
  // file is deleted.
  RemoveStale(folder, previous, files);
  return WriteManifest(folder, files, error);
}
