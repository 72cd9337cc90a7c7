// The game's widget tests' world: a scratch folder (the Toolbox's FilesTest) with the bitmap
// loaders, the scripted input, recording cursor and mouse of tests/widget_input.h, 8888 buffers,
// the test clock, the Toolbox started as the program starts it with the sound manager's recording
// device owning sounds 1 to 9999, and the game's widget factory installed as the program installs
// it. Art comes from widget_art.h, layouts from the game-layout writer of tools/gamedata.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/screens/widget_art.h"
#include "toolbox/files_fixture.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbuffer.h"
#include "widget_input.h"

class FishingInterface;

// One chunk of a Toolbox chunk file.
struct FileChunk {
  std::string tag;
  std::vector<uint8_t> payload;
};
// The chunks of a file in order (a chunk running past the end keeps what there is).
std::vector<FileChunk> SplitChunks(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> JoinChunks(const std::vector<FileChunk>& chunks);
// Little-endian fields into a byte vector.
void PutU16(std::vector<uint8_t>& to, uint32_t v);
void PutU32(std::vector<uint8_t>& to, uint32_t v);

class GameWidgetTest : public FilesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The colour every pixel of a frame of an art table shows (alpha 255 in an 8888 buffer).
  static TBColor FrameColour(uint32_t seed, uint32_t frame) { return WidgetArtColour(seed, frame); }

  // The art the game's widgets read (widget_art.h), with a seed per file (kSeed...); a count of
  // frames other than the widgets need makes a short or long table.
  void WriteBorders(uint32_t frames = 63) { ASSERT_TRUE(WriteWidgetBorders(frames)); }
  void WritePushBoxes(uint32_t frames = 27) { ASSERT_TRUE(WriteWidgetPushBoxes(frames)); }
  void WriteEditStrips(uint32_t frames = 3) { ASSERT_TRUE(WriteWidgetEditStrips(frames)); }
  void WriteSelectorStrips(uint32_t frames = 14) { ASSERT_TRUE(WriteWidgetSelectorStrips(frames)); }
  void WriteScrollBarArt(uint32_t images = 13) { ASSERT_TRUE(WriteWidgetScrollBarArt(images)); }
  void WriteFonts() { ASSERT_TRUE(WriteWidgetFonts()); }
  void WriteAllArt() { ASSERT_TRUE(WriteWidgetArt()); }

  // Writes the game-layout writer's description as the layout file `name`.
  void BuildGame(const std::string& description, const char* name);
  // Loads the layout file; the group, or 0.
  uint32_t LoadGame(FishingInterface& layout, const char* name, uint32_t flags = 0);
  std::vector<uint8_t> FileBytes(const char* name);

  // An 8888 buffer the test owns, cleared to 0.
  TBBuffer* MakeBuffer(int width, int height);
  // The colour at (x, y) of an 8888 buffer.
  static TBColor Pixel(const TBBuffer& buffer, int x, int y);
  static bool SameColour(const TBColor& a, const TBColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
  // Compares with tests/game/screens/golden/<name>.png exactly, alpha made opaque.
  void ExpectGolden(const TBBuffer& canvas, const std::string& name);
  // The sounds played since the last call, in order.
  std::vector<int> TakePlayedSounds();

  static constexpr uint32_t kSeedBorders = kArtBorders, kSeedPush1 = kArtPush1, kSeedPush2 = kArtPush2,
                            kSeedEdit1 = kArtEdit1, kSeedEdit2 = kArtEdit2, kSeedSelector1 = kArtSelector1,
                            kSeedSelector2 = kArtSelector2, kSeedScrollBar = kArtScrollBar;
  static std::pair<int32_t, int32_t> ScrollBarImage(uint32_t n) { return WidgetArtScrollBarImage(n); }

  WidgetInput widgets;
  ScriptedInput& input = widgets.script;
  std::vector<std::unique_ptr<TBBuffer>> buffers;
  TBBuffer* screen = nullptr;  // 320 x 240, current while the test runs

 private:
  TBBuffer* savedCurrent_ = nullptr;
};

// The 32-bit pixels of a hotspot's box in a buffer, row by row.
inline std::vector<uint32_t> HotspotBoxPixels(const TBBuffer& buffer, const TBHotspot& box) {
  std::vector<uint32_t> pixels;
  for (int32_t y = box.y; y < box.y + box.height; ++y)
    for (int32_t x = box.x; x < box.x + box.width; ++x) {
      uint32_t raw = 0;
      std::memcpy(&raw, buffer.image.pixels + y * buffer.image.pitch + x * 4, 4);
      pixels.push_back(raw);
    }
  return pixels;
}
