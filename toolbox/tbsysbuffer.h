// Window back buffers. TBSysBuffer adds factories of plain memory buffers; TBWinXBuffer keeps its
// pixels in a DIB section so that the pixel routines draw straight into it, and shows the buffer
// or a rectangle of it in its window with one stretch copy.
#pragma once

#include "platform/win32.h"
#include "toolbox/tbbuffer.h"

class TBSysBuffer : public TBBuffer {
 public:
  using TBBuffer::TBBuffer;

  // Each makes a plain memory buffer, whatever the object it is called on; null when it cannot.
  virtual TBSysBuffer* CreateCompatible(TBBuffer* shape, bool allocate);
  // Of the window's client size; null for a null window or an unknown client rectangle.
  virtual TBSysBuffer* CreateCompatible2(TBWindow* window, int32_t format, bool allocate);
  virtual TBSysBuffer* CreateCompatible3(int32_t width, int32_t height, int32_t format, bool allocate);
};

class TBWinXBuffer : public TBSysBuffer {
 public:
  TBWinXBuffer(int32_t width, int32_t height, int32_t format, bool allocate);
  TBWinXBuffer(TBBuffer* shape, bool allocate);
  // The window's client size; format 0 follows the screen depth (16: 555, 24: 888, 32: 8888).
  TBWinXBuffer(TBWindow* window, int32_t format, bool allocate);
  ~TBWinXBuffer() override;

  void AllocateImage() override;
  void Present(const TBRect& rect) override;
  // A non-zero argument nests; the outermost pair gets and releases the window's device context.
  void Lock(int32_t n) override;
  void Unlock(int32_t n) override;
  // WM_PAINT: presents the whole buffer through the paint context when `window` is its target.
  void Slot10(TBWindow* window, HDC dc) override;

  // As TBBuffer::FindForWindow, but only window buffers count.
  static TBWinXBuffer* FindForWindow(TBWindow* window);

  uint32_t lockCount = 0;
  HDC memoryDC = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ previousObject = nullptr;
  HDC windowDC = nullptr;

 private:
  struct Shape {
    int32_t width, height, format;
  };
  TBWinXBuffer(const Shape& shape, TBWindow* window, bool allocate);
  static Shape ShapeOf(TBWindow* window, int32_t format);
};

// The exit-time sweep: window buffers still alive when the process ends are reported and deleted,
// so that their device contexts and sections are released.
class TBWinXBufferManager {
 public:
  // Registers the sweep with atexit, once; the start-up path calls it.
  static void Install();
  // Walks the ring of buffers, reporting and deleting every TBWinXBuffer; the buffers deleted.
  static int Sweep();
};
