// Where the game's data files may lie: beside the program, in the folder the installer recorded,
// on the installation disc. At start-up, before the window, these folders join the Toolbox's file
// search list, so that every later open of a relative name finds the file in whichever holds it.
// Group 0 holds the program's folder and the disc folder mounted first; group 10 the numbered data
// paths: ".", "RunDir" and "CDDir" of the game's settings, "RunDir" and "CDDir" of the product's
// registry key, in that order (empty names are not mounted).
#pragma once

class TBRegistry;

// The product's registry key.
constexpr const char* kProductKey = "HKEY_LOCAL_MACHINE\\Software\\Brackwen\\Tidewake";

class DataPaths {
 public:
  // settings: the game's settings store, read at each call.
  explicit DataPaths(TBRegistry& settings) : settings_(settings) {}
  ~DataPaths();
  DataPaths(const DataPaths&) = delete;
  DataPaths& operator=(const DataPaths&) = delete;

  // Data path n (1 to 5) as above, a missing value or key giving ""; null for any other n. The
  // text lives until the next call.
  const char* GetDataPath(int n);
  void SetupDataPaths();

 private:
  TBRegistry& settings_;
  TBRegistry* product_ = nullptr;  // made on first use, kept for the run
  char text_[300] = {};
};

// The search-list group of the numbered data paths.
constexpr unsigned kDataPathGroup = 10;
