/*
 * Backs a Toolbox buffer with a Windows DIB section selected into a memory device context, so
 * drawing writes straight into the section's pixels and GDI can copy them to a window. The factory
 * functions build a plain system buffer from another buffer's shape, a window's client size or
 * explicit sizes. A TBWinXBuffer gets its pixels from AllocateImage and shows a region with
 * Present through StretchBlt onto the window's DC, which Lock and Unlock fetch and release on a
 * counted basis. Its destructor frees the DC and section, Slot10 lends an outside DC to the same
 * present path, and FindForWindow locates the buffer bound to a window.
 */
#include "toolbox/tbsysbuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdi.h"
#include "platform/window.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbwindow.h"

TBSysBuffer* TBSysBuffer::CreateCompatible(TBBuffer* shape, bool allocate) {
  if (shape == nullptr) return nullptr;
  // The nothrow new makes an allocation failure return null instead of throwing.
  return new (std::nothrow) TBSysBuffer(shape, allocate);
}

TBSysBuffer* TBSysBuffer::CreateCompatible2(TBWindow* window, int32_t format, bool allocate) {
  int client[4];
  // The client rectangle's third and fourth values serve as width and height; a window without one
  // gives null.
  if (window == nullptr || !window->GetClientRect(client)) return nullptr;
  return new (std::nothrow) TBSysBuffer(client[2], client[3], format, allocate);
}

TBSysBuffer* TBSysBuffer::CreateCompatible3(int32_t width, int32_t height, int32_t format, bool allocate) {
  return new (std::nothrow) TBSysBuffer(width, height, format, allocate);
}

// ---- TBWinXBuffer ----

// The base constructors never allocate here: the DIB section is ours (a virtual call from a base
// constructor would reach the base's allocation).
TBWinXBuffer::TBWinXBuffer(int32_t width, int32_t height, int32_t format, bool allocate)
    : TBSysBuffer(width, height, format, false) {
  if (allocate) AllocateImage();
}

TBWinXBuffer::TBWinXBuffer(TBBuffer* shape, bool allocate) : TBSysBuffer(shape, false) {
  if (allocate) AllocateImage();
}

// Delegates through ShapeOf so the client size and format are known before the base constructor
// needs them.
TBWinXBuffer::TBWinXBuffer(TBWindow* window, int32_t format, bool allocate)
    : TBWinXBuffer(ShapeOf(window, format), window, allocate) {}

TBWinXBuffer::TBWinXBuffer(const Shape& shape, TBWindow* target, bool allocate)
    : TBSysBuffer(shape.width, shape.height, shape.format, false) {
  SetWindow(target);
  if (allocate) AllocateImage();
}

// Without a window or client rectangle the size stays 0 by 0, which AllocateImage later refuses.
TBWinXBuffer::Shape TBWinXBuffer::ShapeOf(TBWindow* window, int32_t format) {
  Shape shape{0, 0, format};
  int client[4];
  if (window != nullptr && window->GetClientRect(client)) {
    shape.width = client[2];
    shape.height = client[3];
  }
  // Format 0 asks for the display's own depth: a 32-bit screen gives TBPF_8888, and an unlisted
  // depth leaves format 0.
  if (format == 0) {
    // With no window, GetDC(nullptr) returns the whole screen's device context.
    HWND handle = window != nullptr ? window->handle : nullptr;
    HDC dc = GetDC(handle);
    switch (GetDeviceCaps(dc, BITSPIXEL)) {
      case 16: shape.format = TBPF_555; break;
      case 24: shape.format = TBPF_888; break;
      case 32: shape.format = TBPF_8888; break;
      default: shape.format = 0; break;
    }
    if (dc != nullptr) ReleaseDC(handle, dc);
  }
  return shape;
}

TBWinXBuffer::~TBWinXBuffer() {
  if (memoryDC != nullptr) {
    // The original object is selected back before the DC goes, because GDI will not delete a
    // bitmap still selected into a DC.
    SelectObject(memoryDC, previousObject);
    DeleteDC(memoryDC);
  }
  if (dib != nullptr) DeleteObject(dib);
  memoryDC = nullptr;
  dib = nullptr;
  image.pixels = nullptr;  // the DIB section's memory: FreeImage must not free it
}

void TBWinXBuffer::AllocateImage() {
  // A buffer that already holds pixels, or an empty or unmeasured image, is left as it is, so a
  // second call allocates nothing.
  if (image.pixels != nullptr || image.width <= 0 || image.height <= 0 || image.pitch <= 0) return;
  memoryDC = CreateCompatibleDC(nullptr);
  if (memoryDC == nullptr) {
    TBErrorMessage("TBWinXBuffer::AllocateImage - Unable to create device context");
    return;
  }
  // The system palette supplies the colour table of an 8-bit section; other formats do not use it.
  PALETTEENTRY system[256] = {};
  GetSystemPaletteEntries(nullptr, 0, 256, system);

  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = image.width;
  // A negative height makes the section top-down, so row 0 is the top row at the lowest address.
  info.header.biHeight = -image.height;
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(8 * image.bytesPerPixel);
  info.header.biCompression = BI_BITFIELDS;
  DWORD masks[3] = {};
  switch (image.format) {
    case TBPF_8:
      info.header.biCompression = BI_RGB;
      info.header.biClrUsed = 256;
      for (int i = 0; i < 256; ++i)
        info.colours[i] = RGBQUAD{system[i].peBlue, system[i].peGreen, system[i].peRed, 0};
      break;
    case TBPF_555: masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F; break;
    case TBPF_565: masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F; break;
    // An 888 buffer is stored red, green, blue: described by masks, not as a plain 24-bit DIB,
    // which the display would read blue, green, red.
    case TBPF_888:
    case TBPF_8888: masks[0] = 0x000000FF, masks[1] = 0x0000FF00, masks[2] = 0x00FF0000; break;
    // An unknown format is reported but still attempted as an uncompressed DIB of the same bit
    // count.
    default:
      TBErrorMessage("TBWinXBuffer::AllocateImage : Pixel format %d not support.", image.format);
      info.header.biCompression = BI_RGB;
      break;
  }
  // With BI_BITFIELDS the three DWORD masks take the place of the colour table right after the
  // header.
  if (info.header.biCompression == BI_BITFIELDS) std::memcpy(info.colours, masks, sizeof masks);

  void* bits = nullptr;
  dib = CreateDIBSection(memoryDC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib == nullptr) {
    TBErrorMessage("TBWinXBuffer::AllocateImage - Unable to allocate WinX bitmap");
    // On failure the DC is dropped too, so the destructor has nothing left to release and the
    // pixels stay null.
    DeleteDC(memoryDC);
    memoryDC = nullptr;
    return;
  }
  // The bitmap the DC held before is kept for the destructor to select back.
  previousObject = SelectObject(memoryDC, dib);
  if (image.format == TBPF_8) SetDIBColorTable(memoryDC, 0, 256, info.colours);
  image.pixels = static_cast<uint8_t*>(bits);
  if (image.pixels == nullptr) TBErrorMessage("TBBuffer::AllocateImage : Unable to allocate image for buffer!");
}

void TBWinXBuffer::Lock(int32_t n) {
  if (n == 0) return;
  // Only the first lock fetches the window's DC, so nested locks share one DC.
  if (lockCount++ == 0 && window != nullptr) windowDC = GetDC(window->handle);
}

void TBWinXBuffer::Unlock(int32_t n) {
  // An unlock without a lock is ignored, so the count never wraps below 0.
  if (n == 0 || lockCount == 0) return;
  if (--lockCount == 0 && window != nullptr) {
    if (windowDC != nullptr) ReleaseDC(window->handle, windowDC);
    windowDC = nullptr;
  }
}

void TBWinXBuffer::Present(const TBRect& rect) {
  if (window == nullptr || image.pixels == nullptr) {
    TBBuffer::Present(rect);
    return;
  }
  // Clipping in 64 bits keeps x + w from overflowing; x -10 and w 50 on a 30-wide image clip to 0
  // through 30.
  int64_t left = std::max<int64_t>(rect.x, 0), top = std::max<int64_t>(rect.y, 0);
  int64_t right = std::min<int64_t>(static_cast<int64_t>(rect.x) + rect.w, image.width);
  int64_t bottom = std::min<int64_t>(static_cast<int64_t>(rect.y) + rect.h, image.height);
  if (left >= right || top >= bottom) return;
  int64_t x = left, y = top, w = right - left, h = bottom - top;
  // The source rectangle keeps the clipped image coordinates; only the destination is scaled.
  const int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
  const int32_t sw = static_cast<int32_t>(w), sh = static_cast<int32_t>(h);
  int client[4];
  // Scales to the client size: a 320-wide image in a 640-wide client draws x 10 and w 100 at 20
  // and 200.
  if ((flags & TBBUF_SCALED_PRESENT) != 0 && window->GetClientRect(client)) {
    x = client[2] * x / image.width;
    y = client[3] * y / image.height;
    w = client[2] * w / image.width;
    h = client[3] * h / image.height;
  }
  Lock(1);
  // The destination is moved up and left by presentX and presentY.
  StretchBlt(windowDC, static_cast<int>(x - presentX), static_cast<int>(y - presentY), static_cast<int>(w),
             static_cast<int>(h), memoryDC, sx, sy, sw, sh, SRCCOPY);
  Unlock(1);
}

void TBWinXBuffer::Slot10(TBWindow* target, HDC dc) {
  // Only the buffer's own window is painted with the given DC.
  if (target == nullptr || dc == nullptr || target != window) return;
  // The caller's DC stands in for the window's: raising the count keeps Present's own Lock and
  // Unlock from fetching or releasing a DC, and both fields are restored afterwards.
  const HDC savedDC = windowDC;
  const uint32_t savedCount = lockCount;
  windowDC = dc;
  ++lockCount;
  Present(TBRect{0, 0, image.width, image.height});
  windowDC = savedDC;
  lockCount = savedCount;
}

TBWinXBuffer* TBWinXBuffer::FindForWindow(TBWindow* target) {
  if (target == nullptr) return nullptr;
  TBBuffer* start = TBBuffer::Current();
  TBBuffer* b = start;
  // Walks the buffer list from the current buffer until it ends or comes back to the start; a
  // buffer bound to the window that is not a TBWinXBuffer is passed over.
  do {
    if (b->GetWindow() == target)
      if (auto* found = dynamic_cast<TBWinXBuffer*>(b)) return found;
    b = b->next;
  } while (b != nullptr && b != start);
  return nullptr;
}
