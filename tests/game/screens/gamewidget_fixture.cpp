/*
 * Builds and takes down the shared state of the game widget tests, and provides helpers to build,
 * load and inspect layouts. SetUp starts the Toolbox with a recording sound device, pins the test
 * clock, resets the hotspots and group counter, installs the scripted input and the game widget
 * factory, and makes a fresh 320 x 240 buffer current. TearDown undoes these steps and restores
 * the buffer that was current before. The chunk helpers split and join files made of 4-byte tags,
 * each followed by a little-endian 32-bit length and then its payload.
 */
#include "game/screens/gamewidget_fixture.h"

#include <algorithm>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidgets.h"
#include "picture.h"
#include "platform/clock.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsystem.h"
#include "toolbox/tbtimer.h"
#include "toolbox/tbbitmaploader.h"
#include "tools/gamedata/gamelayout.h"

void GameWidgetTest::SetUp() {
  FilesTest::SetUp();
  TBInstallBitmapLoaders();
  // Widgets reach the sound manager through the start-up's wiring, as in the program.
  TBStartUp();
  TBSoundRegisterRecorder();
  // The recorder owns handles 1 to 9999 and is expected as device 1, which is the device
  // TakePlayedSounds looks up.
  ASSERT_EQ(TBSound::Instance->CreateDevice("Record", 0, 9999), 1);
  PlatformSetTestClock(100000);
  // The Toolbox clock reads above 0, as it does once the program has run a moment (a timer reads
  // a start at 0 as no start).
  TBTimer warm;
  warm.Elapsed();
  PlatformAdvanceTestClock(10);
  warm.Elapsed();
  // The pump paces a frame from its last return: one at an earlier test's clock, later than this
  // one's, would hold the first frame until the clock got there.
  TBSystem::PumpMessages(0, false);
  // The reset comes before the widgets are installed, so each test numbers its groups from a fresh
  // counter.
  TBHotspotResetForTests();
  TBInterfaceGroupCounter = 0;
  widgets.Install();
  InstallGameWidgets();
  screen = MakeBuffer(320, 240);
  savedCurrent_ = TBBuffer::MakeCurrent(screen);
}

void GameWidgetTest::TearDown() {
  TBHotspotResetForTests();
  TBInterfaceGroupCounter = 0;
  TBApplicationButtonHook = nullptr;
  ReleaseGameWidgetArt();
  // The default button sounds are zeroed so that none set by one test carries into the next.
  for (int32_t& s : TBDefaultButtonSounds) s = 0;
  widgets.Restore();
  TBBuffer::MakeCurrent(savedCurrent_);
  // The event system forgets each owned buffer before clear frees it.
  for (auto& b : buffers) TBEvents.ForgetBuffer(b.get());
  buffers.clear();
  PlatformUseRealClock();
  TBSound::Instance->Close();
  TBClearBitmapLoaders();
  FilesTest::TearDown();
}

void GameWidgetTest::BuildGame(const std::string& description, const char* name) {
  GameLayout layout;
  std::string error;
  ASSERT_TRUE(GameLayoutParse(description, layout, error)) << error;
  ASSERT_TRUE(GameLayoutWrite(layout, name, error)) << error;
}

uint32_t GameWidgetTest::LoadGame(FishingInterface& layout, const char* name, uint32_t flags) {
  TBFile file;
  EXPECT_TRUE(file.Open(name, "rb")) << name;
  return layout.Load(&file, flags);
}

std::vector<uint8_t> GameWidgetTest::FileBytes(const char* name) { return ReadBytes(name); }

TBBuffer* GameWidgetTest::MakeBuffer(int width, int height) {
  buffers.push_back(std::make_unique<TBBuffer>(width, height, TBPF_8888, true));
  TBBuffer* b = buffers.back().get();
  b->Clear(0);
  return b;
}

TBColor GameWidgetTest::Pixel(const TBBuffer& buffer, int x, int y) {
  // Reads 4 bytes per pixel at the row pitch, returning them in buffer byte order as r, g, b, a.
  const uint8_t* p = buffer.image.pixels + y * buffer.image.pitch + x * 4;
  return TBColor{p[0], p[1], p[2], p[3]};
}

void GameWidgetTest::ExpectGolden(const TBBuffer& canvas, const std::string& name) {
  const int w = canvas.image.width, h = canvas.image.height;
  std::vector<uint8_t> bytes;
  // Rows are copied one at a time because the pitch may be wider than width * 4.
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = canvas.image.pixels + y * canvas.image.pitch;
    bytes.insert(bytes.end(), row, row + w * 4);
  }
  Picture drawn = PictureFromRGBA(bytes.data(), w, h);
  // Alpha is forced to 255, and a zero tolerance makes the comparison exact on colour.
  for (size_t i = 3; i < drawn.rgba.size(); i += 4) drawn.rgba[i] = 255;
  EXPECT_TRUE(MatchesGolden(drawn, "game/screens/golden/" + name + ".png", PictureTolerance{0, 0.0, false}));
}

std::vector<int> GameWidgetTest::TakePlayedSounds() {
  TBSoundDeviceRecord* recorder = TBSoundDeviceRecord::Find(1);
  std::vector<int> handles;
  // With no device 1, the test fails but still gets an empty list.
  if (recorder == nullptr) {
    ADD_FAILURE() << "no recording sound device";
    return handles;
  }
  for (const TBSoundPlayRecord& r : recorder->played) handles.push_back(r.handle);
  // Emptied here so that the next call sees only sounds played after this one.
  recorder->played.clear();
  return handles;
}

std::vector<FileChunk> SplitChunks(const std::vector<uint8_t>& bytes) {
  std::vector<FileChunk> chunks;
  // A chunk needs its 8 header bytes; fewer trailing bytes are ignored. A chunk claiming length
  // 100 with only 40 bytes left keeps those 40 bytes and ends the loop.
  for (size_t at = 0; at + 8 <= bytes.size();) {
    // The top byte is widened to 32 bits before the shift by 24, so it never shifts into an int's
    // sign bit.
    const uint32_t length = bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) | (static_cast<uint32_t>(bytes[at + 7]) << 24);
    FileChunk c;
    c.tag.assign(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + 4));
    const size_t end = std::min(bytes.size(), at + 8 + length);
    c.payload.assign(bytes.begin() + static_cast<ptrdiff_t>(at + 8), bytes.begin() + static_cast<ptrdiff_t>(end));
    chunks.push_back(c);
    at = end;
  }
  return chunks;
}

std::vector<uint8_t> JoinChunks(const std::vector<FileChunk>& chunks) {
  std::vector<uint8_t> bytes;
  for (const FileChunk& c : chunks) {
    bytes.insert(bytes.end(), c.tag.begin(), c.tag.end());
    // The length is written from the real payload size. A chunk that SplitChunks cut short is
    // therefore rejoined with a header matching what it holds.
    PutU32(bytes, static_cast<uint32_t>(c.payload.size()));
    bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
  }
  return bytes;
}

void PutU16(std::vector<uint8_t>& to, uint32_t v) {
  to.push_back(static_cast<uint8_t>(v));
  to.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& to, uint32_t v) {
  // Low half first, giving little-endian order: 0x12345678 is written as 78 56 34 12.
  PutU16(to, v & 0xFFFF);
  PutU16(to, v >> 16);
}
