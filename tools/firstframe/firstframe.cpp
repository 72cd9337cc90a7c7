// The engine on its Direct3D 8 driver over a hidden window: one frame through a camera, read
// back through the device and written with libpng.
#include "tools/firstframe/firstframe.h"

#include <png.h>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "platform/d3d8.h"
#include "platform/window.h"

namespace {

// The class name, registered once and used by every window FirstFrameDraw opens.
constexpr const char* windowClass = "TidewakeFirstFrame";

// The window exists only for the device to attach to, so every message gets the default handling.
LRESULT plainProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

// Everything the frame needs, given back in reverse order whatever step failed.
struct Session {
  HWND window = nullptr;
  bool initialised = false, opened = false, started = false;
  Raster* screen = nullptr;
  Raster* depth = nullptr;
  RenderCamera* camera = nullptr;

  // Releases in the reverse order of FirstFrameDraw's steps, each guarded by its own flag or
  // pointer, so a failure at any step undoes only what had succeeded. The driver is reset to none
  // in every case.
  ~Session() {
    if (camera != nullptr) bacamera_Destroy(camera);
    if (depth != nullptr) baraster_Destroy(depth);
    if (screen != nullptr) baraster_Destroy(screen);
    if (started) badevice_EngineStop();
    if (opened) badevice_EngineClose();
    if (initialised) badevice_EngineTerm();
    badevice_SetDriver(nullptr);
    if (window != nullptr) DestroyWindow(window);
  }
};

// Stores the reason when the caller gave a string and returns false, so each failing step can
// return fail(...) directly.
bool fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

// Turns a point given as fractions of the frame into screen pixels: at 160 x 120 the triangle's
// top (0.5, 0.15) lands on (80, 18).
ScrSpace2DVertex at(FirstFramePoint p, int width, int height, uint32_t colour) {
  return {p.x * static_cast<float>(width), p.y * static_cast<float>(height), 0.0f, 1.0f, colour, 0.0f, 0.0f};
}

}  // namespace

bool FirstFrameDraw(int width, int height, FirstFrame* frame, std::string* error) {
  // The class is registered on the first call only and the result is kept, so a failed
  // registration makes every later call fail too.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = windowClass;
    return RegisterClassA(&wc) != 0;
  }();
  if (!registered) return fail(error, "cannot register the window class");
  Session s;
  // Without WS_VISIBLE the popup is never shown, though it still has the requested size for the
  // device to open on.
  s.window = CreateWindowExA(0, windowClass, "first frame", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                             nullptr, nullptr);
  if (s.window == nullptr) return fail(error, "cannot open a window");
  s.initialised = badevice_EngineInit(nullptr, 0, 0x400000) != 0;
  if (!s.initialised) return fail(error, "Unable to initialize Facet engine.");
  // The driver is chosen after the engine is initialised and before it is opened on the window.
  badevice_SetDriver(d3d8device_GetDeviceBlock);
  s.opened = badevice_EngineOpen(&s.window) != 0;
  if (!s.opened) return fail(error, "Unable to open Facet engine.");
  s.started = badevice_EngineStart() != 0;
  if (!s.started) return fail(error, "Unable to start Facet engine.");

  s.screen = baraster_Create(width, height, 0, RASTER_CAMERA);
  s.depth = baraster_Create(width, height, 0, RASTER_ZBUFFER);
  s.camera = bacamera_Create();
  // Whatever was created before a failure here is still destroyed by the Session on return.
  if (s.screen == nullptr || s.depth == nullptr || s.camera == nullptr) return fail(error, "cannot make the camera");
  s.camera->frameBuffer = s.screen;
  s.camera->zBuffer = s.depth;

  // The clear colour, split from 0xAARRGGBB into its red, green and blue bytes and followed by an
  // opaque alpha byte.
  uint8_t clear[4] = {(FIRSTFRAME_CLEAR >> 16) & 0xFF, (FIRSTFRAME_CLEAR >> 8) & 0xFF, FIRSTFRAME_CLEAR & 0xFF, 0xFF};
  if (bacamera_Clear(s.camera, clear, 3) == nullptr) return fail(error, "cannot clear the camera");
  if (bacamera_BeginUpdate(s.camera) == nullptr) return fail(error, "cannot begin the camera's update");
  ScrSpace2DVertex triangle[3] = {at(FIRSTFRAME_TRIANGLE[0], width, height, 0xFFFF2020),
                                  at(FIRSTFRAME_TRIANGLE[1], width, height, 0xFF2020FF),
                                  at(FIRSTFRAME_TRIANGLE[2], width, height, 0xFF20FF20)};
  ScrSpace2DVertex line[2] = {at(FIRSTFRAME_LINE_FROM, width, height, FIRSTFRAME_LINE),
                              at(FIRSTFRAME_LINE_TO, width, height, FIRSTFRAME_LINE)};
  // The line is drawn only when the triangle was.
  const bool drawn = baimmedi_RenderPrimitive(PRIMTYPE_TRILIST, triangle, 3) != 0 &&
                     baimmedi_RenderLine(line, 2, 0, 1) != 0;
  // EndUpdate is called even when drawing failed, so the update is closed before the Session tears
  // the engine down.
  const bool ended = bacamera_EndUpdate(s.camera) != nullptr;
  if (!drawn || !ended) return fail(error, "cannot draw the frame");

  UINT w = 0, h = 0;
  std::vector<DWORD> pixels;
  // The pixels are read from the device's render target between the camera's EndUpdate and
  // ShowRaster.
  if (!D3D8ReadRenderTarget(d3d8device_GetDeviceAndResetCache(), &w, &h, &pixels)) {
    return fail(error, "cannot read the frame back");
  }
  if (bacamera_ShowRaster(s.camera, &s.window, 0) == nullptr) return fail(error, "cannot show the frame");
  // The stored size is the read-back's, not the requested one, and FirstFrameWritePng bounds its
  // copy by it.
  frame->width = static_cast<int>(w);
  frame->height = static_cast<int>(h);
  frame->argb.assign(pixels.begin(), pixels.end());
  return true;
}

bool FirstFrameWritePng(const std::string& path, const FirstFrame& frame, std::string* error) {
  // The product is taken in size_t so that width * height cannot overflow an int.
  const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  if (frame.width <= 0 || frame.height <= 0 || frame.argb.size() < count) return fail(error, "no frame to write");
  std::vector<uint8_t> rgb(count * 3);
  // Each 0xAARRGGBB pixel is cut to its three colour bytes; alpha is dropped because the PNG is
  // written as RGB.
  for (size_t i = 0; i < count; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(frame.argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(frame.argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(frame.argb[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  image.format = PNG_FORMAT_RGB;
  // With a row stride of 0 the simplified libpng API takes the rows as tightly packed. On failure,
  // libpng's own message is passed on when it has one.
  if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
    return fail(error, image.message[0] != '\0' ? image.message : "cannot write the PNG");
  }
  return true;
}
