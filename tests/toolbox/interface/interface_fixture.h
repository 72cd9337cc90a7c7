// The interface tests' world: a scratch folder with the bitmap loaders (BitmapTest), the scripted
// input, recording cursor and recording mouse of tests/widget_input.h, 8888 buffers, the test clock, and the Toolbox started as
// the program starts it, with the sound manager's recording device owning sounds 1 to 9999. Every
// test starts with an empty hotspot list, no focus or capture and the group counter at 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/bitmap_fixture.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbbuffer.h"
#include "widget_input.h"

class TBInterface;

class InterfaceTest : public BitmapTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A ".tba" of `frames` frames of 20 x 10 placed at (n % 3, n % 2): frame n is a white outline
  // around face n % 8 of "faces.tbb" (eight solid 18 x 8 colours). Tags are (first frame, tag).
  void WriteButtonAnim(const std::string& name, int frames, const std::vector<std::pair<uint16_t, uint16_t>>& tags);
  // Writes the layout builder's description as the layout file `name`.
  void Build(const std::string& description, const char* name);
  // Loads the layout file; the group, or 0.
  uint32_t LoadFile(TBInterface& layout, const char* name, uint32_t flags = 0);
  // A 8888 buffer the test owns, cleared to 0.
  TBBuffer* MakeBuffer(int width, int height);
  // Points the script at (x, y) in the buffer.
  void PointAt(int x, int y, TBBuffer* buffer);
  // Points at (x, y) in the screen and presses the left button there.
  void PressAt(int x, int y);
  // Compares the buffer's colours with golden/<name>.png beside these tests, exactly (see
  // tests/picture.h). Alpha is made opaque: the generated frames' alpha is noise.
  void ExpectGolden(const TBBuffer& canvas, const std::string& name);
  // The sounds played since the last call (or the test's start), in order; each must have been
  // played as widgets play: priority 0, no flags, centred, at the device's volume and the
  // sound's own frequency.
  std::vector<int> TakePlayedSounds();
  // One input update: the script becomes the current state.
  void Update();
  // Update, then the screen layer's frame: route, process the event, the pass over minGroup.
  void Frame(uint32_t minGroup = 0);

  WidgetInput widgets;
  ScriptedInput& input = widgets.script;
  RecordingCursor& cursor = widgets.cursor;
  RecordingMouse& mouse = widgets.mouse;
  std::vector<std::unique_ptr<TBBuffer>> buffers;
  TBBuffer* screen = nullptr;  // 320 x 200, current while the test runs

 private:
  TBBuffer* savedCurrent_ = nullptr;
};

// A hotspot that records the events it gets and answers as told.
class ProbeHotspot : public TBHotspot {
 public:
  using TBHotspot::TBHotspot;
  uint32_t HandleEvent(uint32_t event) override;
  uint32_t OnClick(uint32_t result) override;
  void Draw() override;

  std::vector<uint32_t> events;
  int clicks = 0;
  int draws = 0;
  uint32_t answer = 0;                 // or-ed into every result
  void (*onEvent)(ProbeHotspot*) = nullptr;  // runs inside HandleEvent
  std::vector<std::string>* log = nullptr;  // "event <id>" / "click <id>" / "draw <id>"
};

// A dialog's panel: fills its rectangle in its buffer with one opaque colour. Listed before a
// widget of its group with a higher id, it lies under that widget.
class PanelHotspot : public TBHotspot {
 public:
  using TBHotspot::TBHotspot;
  void Draw() override;
};

// The pixels of the buffer's rectangle that differ between two copies of it (SnapPixels).
std::vector<uint32_t> SnapPixels(const TBBuffer& buffer);
int CountDifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);
