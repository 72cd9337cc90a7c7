// The engine's first frame: started on a hidden window, cleared, an immediate-mode triangle and
// line drawn through a camera, read back from the device and written as a PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FirstFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // 0xAARRGGBB, rows top first
};

// The colours and places of what the frame holds, so that a reader can check them.
constexpr uint32_t FIRSTFRAME_CLEAR = 0xFF183060;
constexpr uint32_t FIRSTFRAME_LINE = 0xFFFFE040;
// The triangle's corners (red, blue and green, counter-clockwise on the screen as the engine's
// front faces are) and the line, as fractions of the frame's width and height.
struct FirstFramePoint {
  float x, y;
};
constexpr FirstFramePoint FIRSTFRAME_TRIANGLE[3] = {{0.5f, 0.15f}, {0.15f, 0.75f}, {0.85f, 0.75f}};
constexpr FirstFramePoint FIRSTFRAME_LINE_FROM = {0.1f, 0.9f};
constexpr FirstFramePoint FIRSTFRAME_LINE_TO = {0.9f, 0.9f};

// Draws the frame at width x height; false with the reason in `error` when a step fails.
bool FirstFrameDraw(int width, int height, FirstFrame* frame, std::string* error);
// Writes the frame as an 8-bit RGB PNG.
bool FirstFrameWritePng(const std::string& path, const FirstFrame& frame, std::string* error);
