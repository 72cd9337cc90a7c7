// Pixel surfaces: the image record every 2D picture is described by, and TBBuffer, the drawable
// surface. A buffer clips, picks the pixel routine (toolbox/tbpixelops.h) from its flags and
// presents itself into a parent buffer or a window.
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "toolbox/tbpixel.h"

class TBPalette;
class TBDirty;
class TBWindow;
class TBFont;
class TBBitmapTable;

// The seven fields that describe an image. Blit takes any record: a buffer's own or a frame of a
// bitmap table.
struct TBImageRecord {
  int32_t width;
  int32_t height;
  int32_t bytesPerPixel;
  int32_t pitch;        // bytes from one row to the next
  uint8_t* pixels;      // first byte of the top row
  TBPalette* palette;   // colours of an 8-bit image, or null
  int32_t format;       // pixel format code
};

// True when the record's sizes describe memory it could own: non-negative sizes, 1 to 4 bytes per
// pixel and rows that do not overlap. Records that fail are never drawn from or into.
bool TBImageRecordValid(const TBImageRecord& image);

// Rectangle x, y, width, height.
struct TBRect {
  int32_t x, y, w, h;
};

// Clips the segment to the rectangle with 16.16 parameters; false (segment unchanged) when it lies
// outside.
bool TBClipLine(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const TBRect& clip);

class TBBitmap {
 public:
  virtual ~TBBitmap() = default;
  TBImageRecord image{};
};

// Buffer flags.
enum : uint32_t {
  TBBUF_COLOR_KEY = 0x01,
  TBBUF_CHECKER = 0x02,
  TBBUF_ALPHA_BLEND = 0x04,
  TBBUF_ONLY_ZERO = 0x08,
  TBBUF_REMAP = 0x10,
  TBBUF_MODE16 = 0x20,
  TBBUF_FILLED = 0x80,
  TBBUF_TRACK_DIRTY = 0x100,
  TBBUF_SCALED_PRESENT = 0x400,
};

// DrawBox centre modes.
enum : uint32_t { TBBOX_FILL = 0x7FFFFF, TBBOX_TILE = 0x7FFFFE, TBBOX_WHOLE = 0x800000 };

class TBBuffer : public TBBitmap {
 public:
  TBBuffer(int32_t width, int32_t height, int32_t format, bool allocate);
  // Shaped like `parent` (size, format, alpha, colour, flags), presenting into it.
  TBBuffer(TBBuffer* parent, bool allocate);
  ~TBBuffer() override;
  TBBuffer(const TBBuffer&) = delete;
  TBBuffer& operator=(const TBBuffer&) = delete;

  virtual void AllocateImage();
  virtual void FreeImage();
  virtual void CopyTo(const TBRect& source, TBBuffer* target, const TBRect& targetRect);
  virtual void Present(const TBRect& rect);
  virtual void Lock(int32_t) {}
  virtual void Unlock(int32_t) {}
  virtual void SetPalette(TBPalette* palette);
  virtual void Blit(const TBImageRecord* source, int32_t x, int32_t y, int32_t orientation);
  virtual void Fill(const TBRect& rect);
  // Paints the buffer from the given device context (window buffers; WM_PAINT).
  virtual void Slot10(TBWindow*, HDC) {}
  virtual int32_t GetPixelFormat();
  virtual void SetPixelFormat(int32_t format);
  virtual bool Slot13() { return false; }
  virtual bool Slot14(uint32_t, uint32_t) { return false; }
  virtual void SetWindow(TBWindow* window);
  virtual void SetParent(TBBuffer* parent);
  virtual bool HasTarget();
  virtual TBWindow* GetWindow();
  virtual void AddDirty(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool clip);
  virtual void AddDirty2(const TBRect& rect, bool clip);
  virtual void AddDirtyXY(int32_t x, int32_t y, int32_t w, int32_t h, bool clip);
  virtual void FlushDirty(bool clear);
  virtual void ClearDirty();

  // The current buffer: where text controls draw by default. Returns the previous one.
  static TBBuffer* MakeCurrent(TBBuffer* buffer);
  static TBBuffer* Current();
  // The 1 x 1 buffer without pixels that anchors the ring; never destroyed.
  static TBBuffer* Default();
  // First buffer met from the current one whose window is `window`; null for null or none.
  static TBBuffer* FindForWindow(TBWindow* window);

  uint32_t SetPixelValue(uint32_t value);
  void SetColor(const TBColor& colour, TBColor* previous = nullptr);
  float SetAlpha(float alpha);
  TBFont* SetFont(TBFont* font);
  // Both return which of `bits` were set before.
  uint32_t SetFlags(uint32_t bits);
  uint32_t ClearFlags(uint32_t bits);
  void ClipRect(const TBRect& rect);
  int32_t GetMode() const;

  void Clear(uint32_t value);
  void ClearColor(const TBColor& colour);
  void TileFill(const TBImageRecord* image);
  void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Draws the text with the buffer's font; nothing without one.
  void DrawText(const char* text, int32_t x, int32_t y);
  // A framed box from nine frames of the table from `first` on: corners 0, 2, 6, 8, edges 1, 3, 5,
  // 7 tiled along the sides, centre 4. `centre`: TBBOX_FILL fills the interior with the drawing
  // colour, TBBOX_TILE tiles frame 4 over it, other values leave it; with TBBOX_WHOLE the
  // interior is the whole rectangle.
  void DrawBox(TBBitmapTable* table, int32_t first, const TBRect& rect, uint32_t centre);

  TBBuffer* next = nullptr;
  TBPalette* ownPalette = nullptr;
  TBBuffer* parent = nullptr;
  TBWindow* window = nullptr;
  TBDirty* dirty = nullptr;
  TBRect clip{};
  int32_t presentX = 0, presentY = 0;
  TBColor colour{};
  uint32_t pixelValue = 0;
  uint32_t flags = 0;
  float alpha = 0.0f;
  TBFont* font = nullptr;

 private:
  struct DefaultTag {};
  explicit TBBuffer(DefaultTag);
  void JoinRing();
  bool CreateDirty();
};
