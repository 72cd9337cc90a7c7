/*
 * Builds the world the interface tests run in, and the helpers they use to drive it. SetUp runs on
 * top of BitmapTest: it starts the Toolbox, creates the recording sound device, fixes the clock,
 * resets the hotspot list, the shared push-button press and the group counter, installs the
 * scripted input and makes a 320 x 200 buffer current. TearDown undoes these, and it tells the
 * event state to forget each owned buffer before freeing it. The file helpers write animation and
 * layout files that tests load back through LoadFile. ExpectGolden and SnapPixels read 8888 pixels
 * row by row using the pitch.
 */
#include "toolbox/interface/interface_fixture.h"

#include <cstring>

#include "picture.h"
#include "platform/clock.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/tbipushbutton.h"
#include "toolbox/interface/widgettext.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbpixel.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbstartup.h"
#include "tools/animwrite/animwrite.h"
#include "tools/layoutbuild/layoutbuild.h"

void InterfaceTest::SetUp() {
  BitmapTest::SetUp();
  // Widgets reach the sound manager through the start-up's wiring, as in the program.
  TBStartUp();
  TBSoundRegisterRecorder();
  // The device must come back as number 1, because TakePlayedSounds looks the recorder up by that
  // number.
  ASSERT_EQ(TBSound::Instance->CreateDevice("Record", 0, 9999), 1);
  // A fixed clock makes timed behaviour repeat from run to run. TearDown switches back to the real
  // clock.
  PlatformSetTestClock(100000);
  TBHotspotResetForTests();
  // Assigning a value-initialised TBPushPress wipes whatever press state a previous test left
  // behind.
  TBPushButtonPress = TBPushPress{};  // shared by every push button: no press left from a test before
  TBInterfaceGroupCounter = 0;
  widgets.Install();
  screen = MakeBuffer(320, 200);
  // The buffer that was current before the test is kept so TearDown can make it current again.
  savedCurrent_ = TBBuffer::MakeCurrent(screen);
}

void InterfaceTest::TearDown() {
  TBHotspotResetForTests();
  TBInterfaceGroupCounter = 0;
  // TBDefaultButtonSounds is global, so sounds a test assigned would otherwise carry into the next
  // test.
  for (int32_t& s : TBDefaultButtonSounds) s = 0;
  widgets.Restore();
  TBBuffer::MakeCurrent(savedCurrent_);
  // TBEvents can still point at these buffers. They must be forgotten before buffers.clear()
  // destroys them, not after.
  for (auto& b : buffers) TBEvents.ForgetBuffer(b.get());
  buffers.clear();
  PlatformUseRealClock();
  TBSound::Instance->Close();
  BitmapTest::TearDown();
}

void InterfaceTest::WriteButtonAnim(const std::string& name, int frames,
                                    const std::vector<std::pair<uint16_t, uint16_t>>& tags) {
  // The table is saved as faces.tbb, which anim.tables[1] names below, and then dropped from
  // memory. The animation refers to it only by file name.
  TBBitmapTable* faces = Generate("faces", GeneratedTable{TBPF_8888, std::vector<std::pair<int32_t, int32_t>>(8, {18, 8}), 5, false, true});
  ASSERT_NE(faces, nullptr);
  ASSERT_TRUE(faces->Save("faces.tbb"));
  faces->Remove();
  AnimwriteAnim anim;
  anim.width = 20;
  anim.height = 10;
  anim.tables[1] = "faces.tbb";
  for (int n = 0; n < frames; ++n) {
    // Each frame is 20 x 10 and is placed at (n % 3, n % 2). Frame 4, for example, lands at (1,
    // 0).
    AnimwriteRecord r{static_cast<int16_t>(n % 3), static_cast<int16_t>(n % 2), 20, 10, {}};
    animcmd::Box(r, 0, 0, 20, 10, 0xFFFF, 0);
    // The 18 x 8 face drawn at (1, 1) fills the inside of the 20 x 10 box exactly, leaving its
    // one-pixel border. Frame 11 draws face 3.
    animcmd::Image(r, 1, static_cast<int16_t>(n % 8), 1, 1, 0);
    anim.records.push_back(r);
  }
  anim.tags = tags;
  std::string error;
  ASSERT_TRUE(AnimwriteFile(anim, name, 1005, error)) << error;
}

void InterfaceTest::Build(const std::string& description, const char* name) {
  LayoutbuildLayout layout;
  std::string error;
  // If parsing fails, the write is never tried, and the builder's error text becomes the failure
  // message.
  ASSERT_TRUE(LayoutbuildParse(description, layout, error)) << error;
  ASSERT_TRUE(LayoutbuildWrite(layout, name, error)) << error;
}

uint32_t InterfaceTest::LoadFile(TBInterface& layout, const char* name, uint32_t flags) {
  TBFile file;
  // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions that
  // return void. Load therefore still runs when the open fails.
  EXPECT_TRUE(file.Open(name, "rb"));
  return layout.Load(&file, flags);
}

TBBuffer* InterfaceTest::MakeBuffer(int width, int height) {
  // Each buffer lives on the heap behind a unique_ptr, so the returned pointer stays valid as the
  // vector grows, up until TearDown.
  buffers.push_back(std::make_unique<TBBuffer>(width, height, TBPF_8888, true));
  TBBuffer* b = buffers.back().get();
  b->Clear(0);
  return b;
}

void InterfaceTest::PointAt(int x, int y, TBBuffer* buffer) { widgets.PointAt(x, y, buffer); }

void InterfaceTest::PressAt(int x, int y) { widgets.PressAt(x, y, screen); }

void InterfaceTest::ExpectGolden(const TBBuffer& canvas, const std::string& name) {
  // 8888 pixels hold red, green, blue and alpha bytes (toolbox/tbpixel.h).
  const int w = canvas.image.width, h = canvas.image.height;
  std::vector<uint8_t> bytes;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = canvas.image.pixels + y * canvas.image.pitch;
    // Only w * 4 bytes are copied from each row, and each row starts at its pitch offset, so any
    // row padding is left out. A 320-wide canvas gives 1280 bytes per row.
    bytes.insert(bytes.end(), row, row + w * 4);
  }
  Picture drawn = PictureFromRGBA(bytes.data(), w, h);
  // Every fourth byte, starting at index 3, is the alpha byte.
  for (size_t i = 3; i < drawn.rgba.size(); i += 4) drawn.rgba[i] = 255;
  // Everything here is drawn in integers: the pictures must match exactly.
  EXPECT_TRUE(MatchesGolden(drawn, "toolbox/interface/golden/" + name + ".png", PictureTolerance{0, 0.0, false}));
}

std::vector<int> InterfaceTest::TakePlayedSounds() {
  // Device 1 is the one SetUp created. If it is missing, the helper adds a failure and returns an
  // empty list.
  TBSoundDeviceRecord* recorder = TBSoundDeviceRecord::Find(1);
  std::vector<int> handles;
  if (recorder == nullptr) {
    ADD_FAILURE() << "no recording sound device";
    return handles;
  }
  for (const TBSoundPlayRecord& r : recorder->played) {
    EXPECT_EQ(r.priority, 0u) << r.handle;
    EXPECT_EQ(r.flags, 0) << r.handle;
    EXPECT_EQ(r.pan, 0) << r.handle;
    EXPECT_EQ(r.volume, -1) << r.handle;
    EXPECT_EQ(r.frequency, 0) << r.handle;
    handles.push_back(r.handle);
  }
  // Clearing the list means the next call sees only the sounds played after this one.
  recorder->played.clear();
  return handles;
}

void InterfaceTest::Update() { widgets.Update(); }

void InterfaceTest::Frame(uint32_t minGroup) { widgets.Frame(minGroup); }

uint32_t ProbeHotspot::HandleEvent(uint32_t event) {
  events.push_back(event);
  if (log != nullptr) log->push_back("event " + std::to_string(id));
  if (onEvent != nullptr) onEvent(this);
  // onEvent has already run when this line is reached, and it may have removed this hotspot from
  // the list. The probe object itself is still alive because the test owns it.
  return TBHotspot::HandleEvent(event) | answer;
}

uint32_t ProbeHotspot::OnClick(uint32_t result) {
  ++clicks;
  if (log != nullptr) log->push_back("click " + std::to_string(id));
  return result;
}

void PanelHotspot::Draw() {
  // A panel with no buffer draws nothing.
  if (buffer != nullptr) TBFillWithColour(*buffer, TBColor{20, 40, 120, 255}, TBRect{x, y, width, height});
}

std::vector<uint32_t> SnapPixels(const TBBuffer& buffer) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < buffer.image.height; ++y)
    for (int32_t x = 0; x < buffer.image.width; ++x) {
      uint32_t raw = 0;
      // memcpy reads the four bytes without assuming they are aligned. The row start uses the
      // pitch, so padding is skipped.
      std::memcpy(&raw, buffer.image.pixels + y * buffer.image.pitch + x * 4, 4);
      pixels.push_back(raw);
    }
  return pixels;
}

int CountDifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Returning -1 for vectors of different sizes keeps that case distinct from a count of 0.
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

void ProbeHotspot::Draw() {
  ++draws;
  if (log != nullptr) log->push_back("draw " + std::to_string(id));
}
