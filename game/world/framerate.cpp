/*
 * Draws the frame-rate overlay into its own small buffer. Each draw reads the performance counter,
 * turns the gap since the last reading into frames a second, and keeps a rolling window of rates
 * for the averaged mode. The font is made at the first shown draw and freed in the destructor. The
 * text goes down as a black four-point rim with white on top, and is then presented and handed to
 * the facet's own draw.
 */
#include "game/world/framerate.h"

#include <cstdio>

#include "game/world/application.h"
#include "platform/systime.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbsystem.h"

namespace {

constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 32;
constexpr int32_t kTile = 64;
constexpr int kHistory = 100;
// A generic sans face; fontconfig resolves it.
constexpr const char* kFace = "Sans";
constexpr int kFontHeight = 24;
constexpr int kFontWeight = 400;
constexpr int kAlphaGlyphs = 1;

}  // namespace

FrameRateBuffer::FrameRateBuffer() : FacetBuffer(kWidth, kHeight, TBPF_8888, true) { CreateTextures(kTile, kTile); }

FrameRateBuffer::~FrameRateBuffer() {
  // The font is detached before it is removed, so the buffer never holds a removed font.
  SetFont(nullptr);
  if (font_ != nullptr) font_->Remove();
}

void FrameRateBuffer::Draw() {
  if (setting < 0) {
    setting = TheApplication != nullptr ? TheApplication->settings.ReadInt("Game", "FPS", 0) : 0;
    average = setting == 1;
  }
  if (setting == 0) return;

  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  // The whole difference: a long frame on a fast counter overflows 32 bits.
  const int64_t difference = now.QuadPart - previousReading;
  if (previousReading != 0 && difference != 0) {
    // Frames a second is counts a second over counts this frame: a frequency of 10,000,000 and a
    // gap of 166,667 give 60.00.
    rate = static_cast<float>(static_cast<double>(frequency.QuadPart) / static_cast<double>(difference));
  }
  previousReading = now.QuadPart;
  // Drops the oldest rate, so at most 100 stay for the mean.
  if (history.count >= kHistory) history.Remove(0);
  history.Append(rate);
  float shown = rate;
  if (average) {
    double sum = 0.0;
    for (int i = 0; i < history.count; ++i) sum += history[i];
    shown = static_cast<float>(sum / history.count);
  }

  if (font_ == nullptr) {
    font_ = TBSystem::CreateFont(kAlphaGlyphs, kFace, kFontHeight, kFontWeight, 0, 0, 0);
    SetFont(font_);
  }
  std::snprintf(text_, sizeof text_, "%s%6.2f fps", average ? "~" : "", shown);
  Clear(0);
  SetColor(TBColor{0, 0, 0, 0});
  // A dark rim, then the text.
  static constexpr int32_t kRim[4][2] = {{3, 3}, {5, 3}, {3, 5}, {5, 5}};
  for (const auto& at : kRim) DrawText(text_, at[0], at[1]);
  SetColor(TBColor{255, 255, 255, 255});
  DrawText(text_, 4, 4);
  Present(TBRect{0, 0, image.width, image.height});
  FacetBuffer::Draw();
}

FrameRateBuffer* CreateFrameRateBuffer() { return new FrameRateBuffer; }
