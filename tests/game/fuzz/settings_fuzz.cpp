// Fuzz target over the game's settings file (".\Fishing.ini") as the shell reads it: the window
// position, "Fullscreen", "GraphicSetting" and the data paths. Whatever the file holds, a position
// is a 16-bit one or the centre, the graphic level read is a whole number or the default, and a
// data path fits its 300 characters. Seeds: files the game's settings store writes.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "game/shell/datapaths.h"
#include "game/shell/fishing.h"
#include "toolbox/tbregistry.h"
#include "toolbox/tbsyswindow.h"

namespace {

constexpr const char* kFile = ".\\Fishing.ini";

void Check(bool condition) {
  if (!condition) std::abort();
}

void WriteSeeds(const std::string& folder) {
  TBRegistry store(nullptr);
  store.Open(kFile);
  store.WriteInt("Game", "WinXPos", 40);
  store.WriteInt("Game", "WinYPos", -7777);
  store.WriteInt("Game", "Fullscreen", 0);
  store.WriteString("Game", "LastPlayer", "Ada");
  store.WriteInt(nullptr, "GraphicSetting", 7);
  store.WriteString(nullptr, "RunDir", "C:\\Games\\Tidewake");
  store.WriteString(nullptr, "CDDir", "D:\\Data");
  FuzzWriteSeed(folder, "game.ini", FuzzReadFile("Fishing.ini"));
  FuzzWriteSeed(folder, "text.ini", "[Game]\r\nWinXPos=left\r\nFullscreen=99999999999\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  WriteSeeds(FuzzCorpusFolder(*argc, *argv));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("Fishing.ini", data, size);
  TBRegistry settings(nullptr);
  settings.Open(kFile);
  for (const char* key : {"WinXPos", "WinYPos"}) {
    const int position = ReadWholeNumber(settings, "Game", key, TBWINDOW_CENTRE, -32767, 32767);
    Check(position >= -32767 && position <= 32767);
  }
  const int level = ReadWholeNumber(settings, nullptr, "GraphicSetting", -1, INT_MIN, INT_MAX);
  (void)level;
  Fishing game;
  game.settings.Open(kFile);
  const bool fullscreen = game.IsFullscreen();
  Check(game.IsFullscreen() == fullscreen);
  DataPaths paths(settings);
  for (int n = 1; n <= 3; ++n) {
    const char* path = paths.GetDataPath(n);
    Check(path != nullptr && std::strlen(path) < 300);
  }
  return 0;
}
