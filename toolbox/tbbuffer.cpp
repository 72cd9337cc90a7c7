/*
 * Software drawing buffers that share a circular ring and a current-buffer pointer. A lazily built
 * 1 x 1 default buffer is the fallback current buffer and is never unlinked or drawn into. Drawing
 * methods intersect their area with the clip rectangle and the image in 64-bit arithmetic, then
 * hand the clipped pixels to the dispatch routines with mode bits made from the flags, and add the
 * drawn area to the dirty list when tracking is on. Present and CopyTo move a region into the
 * parent buffer through Blit, and DrawBox builds a nine-part frame from consecutive table frames.
 */
#include "toolbox/tbbuffer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbdirty.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbpalette.h"
#include "toolbox/tbpixelops.h"

namespace {

// The current buffer; null only before the default buffer is built or after MakeCurrent(nullptr).
TBBuffer* g_current = nullptr;

// Rows padded to 4 bytes. A size that does not fit 32 bits gives pitch 0, which no allocation and
// no drawing accepts.
int32_t ComputePitch(int32_t width, int32_t bytes) {
  // Example: width 5 at 3 bytes gives 15 + 3 = 18, masked down to a pitch of 16; a negative width
  // also gives 0.
  const int64_t pitch = (static_cast<int64_t>(width) * bytes + 3) & ~int64_t{3};
  if (width < 0 || pitch > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(pitch);
}

// Intersection of two rectangles in 64 bits; false when empty.
bool Intersect(int64_t& left, int64_t& top, int64_t& right, int64_t& bottom, const TBRect& r) {
  // 64 bits keep x + w from overflowing: r.x = 2000000000 with r.w = 2000000000 still compares
  // correctly.
  left = std::max<int64_t>(left, r.x);
  top = std::max<int64_t>(top, r.y);
  right = std::min<int64_t>(right, static_cast<int64_t>(r.x) + r.w);
  bottom = std::min<int64_t>(bottom, static_cast<int64_t>(r.y) + r.h);
  return left < right && top < bottom;
}

// Segment parameters are fixed point with `one` standing for 1.0: 16.16 while both axes span less
// than 32768 pixels, where truncating a parameter moves an end by under half a pixel; longer spans
// (only out-of-range coordinates make them) take 40 fraction bits so that their ends still land on
// the clip edges instead of pixels or thousands of pixels outside them.
using Wide = __int128;

// Rounds half away from zero: with one = 65536, 98304 (1.5) gives 2 and -98304 gives -2.
Wide Nearest(Wide v, Wide one) { return (v >= 0 ? v + one / 2 : v - one / 2) / one; }

// One Liang–Barsky edge test: p is the segment's direction against the edge, q the start's
// distance inside it. Negative p enters and raises t0, positive p leaves and lowers t1; a parallel
// segment (p = 0) outside the edge (q < 0) is rejected.
bool ClipEdge(Wide p, Wide q, Wide one, Wide& t0, Wide& t1) {
  if (p < 0) {
    const Wide r = q * one / p;
    if (r > t1) return false;
    t0 = std::max(t0, r);
  } else if (p > 0) {
    const Wide r = q * one / p;
    if (r < t0) return false;
    t1 = std::min(t1, r);
  } else if (q < 0) {
    return false;
  }
  return true;
}

}  // namespace

// A negative pitch (rows stored upwards) passes by its size; a single row needs no pitch at all.
// Example: width 10 at 2 bytes needs a pitch of at least 20 either way.
bool TBImageRecordValid(const TBImageRecord& image) {
  if (image.width < 0 || image.height < 0 || image.bytesPerPixel < 1 || image.bytesPerPixel > 4) return false;
  const int64_t row = static_cast<int64_t>(image.width) * image.bytesPerPixel;
  const int64_t pitch = image.pitch < 0 ? -static_cast<int64_t>(image.pitch) : image.pitch;
  return image.height <= 1 || pitch >= row;
}

// Clip edges are inclusive, ending at clip.x + clip.w - 1. Example: (0,0)-(100,0) in {10,0,50,1}
// gives t0 = 6553 and t1 = 38666, so the ends become (10,0) and (59,0). Returns false, leaving the
// points unchanged, when nothing lies inside.
bool TBClipLine(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const TBRect& clip) {
  const int64_t dx = static_cast<int64_t>(x2) - x1, dy = static_cast<int64_t>(y2) - y1;
  const Wide one = std::max(std::abs(dx), std::abs(dy)) < 32768 ? Wide{65536} : Wide{1} << 40;
  Wide t0 = 0, t1 = one;
  if (!ClipEdge(-dx, static_cast<int64_t>(x1) - clip.x, one, t0, t1) ||
      !ClipEdge(dx, static_cast<int64_t>(clip.x) + clip.w - 1 - x1, one, t0, t1) ||
      !ClipEdge(-dy, static_cast<int64_t>(y1) - clip.y, one, t0, t1) ||
      !ClipEdge(dy, static_cast<int64_t>(clip.y) + clip.h - 1 - y1, one, t0, t1))
    return false;
  // Both ends are computed from the original start, so x1 and y1 must not change before x2 and y2
  // are set.
  const int64_t ox = x1, oy = y1;
  if (t1 < one) {
    x2 = static_cast<int32_t>(ox + Nearest(dx * t1, one));
    y2 = static_cast<int32_t>(oy + Nearest(dy * t1, one));
  }
  if (t0 > 0) {
    x1 = static_cast<int32_t>(ox + Nearest(dx * t0, one));
    y1 = static_cast<int32_t>(oy + Nearest(dy * t0, one));
  }
  return true;
}

// ---- construction and the ring ----

TBBuffer::TBBuffer(DefaultTag) {
  // No pixels are allocated for the default buffer; it forms a ring of one and makes itself
  // current.
  image.width = 1;
  image.height = 1;
  clip = TBRect{0, 0, 1, 1};
  alpha = 1.0f;
  flags = 1;
  next = this;
  g_current = this;
}

TBBuffer* TBBuffer::Default() {
  // Built on the first call and never deleted.
  static TBBuffer* const buffer = new TBBuffer(DefaultTag{});
  return buffer;
}

TBBuffer* TBBuffer::Current() {
  // Building the default buffer sets g_current as it is constructed.
  if (g_current == nullptr) Default();
  return g_current;
}

TBBuffer* TBBuffer::MakeCurrent(TBBuffer* buffer) {
  TBBuffer* previous = Current();
  g_current = buffer;
  return previous;
}

// Inserts this buffer just after the current one in the ring.
void TBBuffer::JoinRing() {
  TBBuffer* current = Current();
  if (current == nullptr) {  // the current buffer was set to null by a caller
    g_current = this;
    next = this;
    return;
  }
  next = current->next;
  current->next = this;
}

TBBuffer::TBBuffer(int32_t width, int32_t height, int32_t format, bool allocate) {
  image.width = width;
  image.height = height;
  image.format = format;
  image.bytesPerPixel = TBPixelFormatBytes(format);
  // Pitch 0 for an oversized width blocks allocation below.
  image.pitch = ComputePitch(width, image.bytesPerPixel);
  clip = TBRect{0, 0, width, height};
  alpha = 1.0f;
  flags = 1;
  JoinRing();
  if (allocate) AllocateImage();
}

// Takes shape's size, format and drawing state but not its clip; the clip covers the whole image
// and shape becomes the parent. A null shape leaves the image as default-initialised.
TBBuffer::TBBuffer(TBBuffer* shape, bool allocate) {
  if (shape != nullptr) {
    image.width = shape->image.width;
    image.height = shape->image.height;
    image.format = shape->image.format;
    image.bytesPerPixel = shape->image.bytesPerPixel;
    image.pitch = shape->image.pitch;
    alpha = shape->alpha;
    colour = shape->colour;
    pixelValue = shape->pixelValue;
    flags = shape->flags;
  } else {
    alpha = 1.0f;
    flags = 1;
  }
  clip = TBRect{0, 0, image.width, image.height};
  JoinRing();
  SetParent(shape);
  if (allocate) AllocateImage();
}

TBBuffer::~TBBuffer() {
  // The default buffer stays linked and keeps its state for the life of the program.
  if (this == Default()) return;
  TBEvents.ForgetBuffer(this);
  // The ring is singly linked, so the predecessor is found by walking from next until it points
  // back here.
  TBBuffer* before = next;
  while (before != nullptr && before->next != this) before = before->next;
  if (before != nullptr) before->next = next;
  if (g_current == this) g_current = Default();
  // Qualified so that this class's FreeImage runs during destruction.
  TBBuffer::FreeImage();
  delete ownPalette;
  ownPalette = nullptr;
  if (dirty != nullptr) {
    dirty->Clear();
    delete dirty;
    dirty = nullptr;
  }
}

TBBuffer* TBBuffer::FindForWindow(TBWindow* window) {
  if (window == nullptr) return nullptr;
  // Visits each buffer of the ring once, starting at the current one.
  TBBuffer* start = Current();
  TBBuffer* b = start;
  do {
    if (b->GetWindow() == window) return b;
    b = b->next;
  } while (b != nullptr && b != start);
  return nullptr;
}

// ---- slots ----

void TBBuffer::AllocateImage() {
  // Does nothing when pixels exist or the size or pitch is not positive.
  if (image.pixels != nullptr || image.width <= 0 || image.height <= 0 || image.pitch <= 0) return;
  const int64_t bytes = static_cast<int64_t>(image.pitch) * image.height;
  // Capped at the int32 range: a pitch of 4000 by 600000 rows (2.4 GB) allocates nothing.
  if (bytes > std::numeric_limits<int32_t>::max()) return;
  image.pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  // An 8-bit buffer gets its own palette once, at its first allocation.
  if (image.pixels != nullptr && image.bytesPerPixel == 1 && ownPalette == nullptr) {
    ownPalette = new (std::nothrow) TBPalette();
    image.palette = ownPalette;
  }
}

void TBBuffer::FreeImage() {
  std::free(image.pixels);
  image.pixels = nullptr;
}

void TBBuffer::SetPalette(TBPalette* palette) {
  // Copies colours into the buffer's own palette; without one, nothing happens.
  if (ownPalette != nullptr && palette != nullptr) ownPalette->Assign(*palette);
}

int32_t TBBuffer::GetPixelFormat() { return image.format; }

void TBBuffer::SetPixelFormat(int32_t format) {
  image.format = format;
  // The pixel value is rebuilt from the colour so it matches the new format.
  pixelValue = TBColorToPixel(colour, format);
}

// Window and parent exclude each other: setting one clears the other.
void TBBuffer::SetWindow(TBWindow* w) {
  window = w;
  parent = nullptr;
}

void TBBuffer::SetParent(TBBuffer* p) {
  parent = p;
  window = nullptr;
}

bool TBBuffer::HasTarget() { return parent != nullptr || window != nullptr; }

TBWindow* TBBuffer::GetWindow() { return window; }

bool TBBuffer::CreateDirty() {
  if (dirty == nullptr) dirty = new (std::nothrow) TBDirty();
  return dirty != nullptr;
}

void TBBuffer::AddDirty(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool clipped) {
  if (CreateDirty()) dirty->AddLine(x1, y1, x2, y2, clipped ? &clip : nullptr);
}

void TBBuffer::AddDirty2(const TBRect& r, bool clipped) {
  if (CreateDirty()) dirty->Add(r.x, r.y, r.w, r.h, clipped ? &clip : nullptr);
}

void TBBuffer::AddDirtyXY(int32_t x, int32_t y, int32_t w, int32_t h, bool clipped) {
  if (CreateDirty()) dirty->Add(x, y, w, h, clipped ? &clip : nullptr);
}

void TBBuffer::FlushDirty(bool clear) {
  if (dirty == nullptr) return;
  dirty->Flush(this);
  if (clear) dirty->Clear();
}

void TBBuffer::ClearDirty() {
  if (dirty != nullptr) dirty->Clear();
}

// ---- state ----

uint32_t TBBuffer::SetPixelValue(uint32_t value) {
  const uint32_t previous = pixelValue;
  pixelValue = value;
  // The colour is derived back from the raw value in the current format.
  TBPixelToColor(colour, image.format, value);
  return previous;
}

void TBBuffer::SetColor(const TBColor& c, TBColor* previous) {
  if (previous != nullptr) *previous = colour;
  colour = c;
  pixelValue = TBColorToPixel(c, image.format);
}

float TBBuffer::SetAlpha(float a) {
  const float previous = alpha;
  // The negated test also turns NaN into 0; the result lies in [0, 1].
  if (!(a >= 0.0f))
    a = 0.0f;
  else if (a > 1.0f)
    a = 1.0f;
  alpha = a;
  return previous;
}

TBFont* TBBuffer::SetFont(TBFont* f) {
  // The default buffer keeps no font and returns null.
  if (this == Default()) return nullptr;
  TBFont* previous = font;
  font = f;
  return previous;
}

uint32_t TBBuffer::SetFlags(uint32_t bits) {
  // Asking for dirty tracking makes sure a dirty list exists.
  if ((bits & TBBUF_TRACK_DIRTY) != 0) CreateDirty();
  // Returns which requested bits were already set, so a caller can restore only what it changed.
  const uint32_t was = flags & bits;
  flags |= bits;
  return was;
}

uint32_t TBBuffer::ClearFlags(uint32_t bits) {
  const uint32_t was = flags & bits;
  flags &= ~bits;
  return was;
}

void TBBuffer::ClipRect(const TBRect& r) {
  int64_t left = 0, top = 0, right = image.width, bottom = image.height;
  // Example: a 100 x 100 image and r = {90,-10,50,50} give a clip of {90,0,10,40}; a rectangle
  // wholly outside leaves the clip unchanged.
  if (!Intersect(left, top, right, bottom, r)) return;
  clip = TBRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                static_cast<int32_t>(bottom - top)};
}

int32_t TBBuffer::GetMode() const {
  int32_t mode = 0;
  if (flags & TBBUF_COLOR_KEY) mode |= TBMODE_KEY;
  if (flags & TBBUF_REMAP) mode |= TBMODE_REMAP;
  if (flags & TBBUF_ONLY_ZERO) mode |= TBMODE_ONLY_ZERO;
  if (flags & TBBUF_CHECKER) mode |= TBMODE_CHECKER;
  if (flags & TBBUF_MODE16) mode |= TBMODE_BIT16;
  return mode;
}

// ---- drawing ----

namespace {

// The clip rectangle, kept inside the buffer even when a caller set it by hand.
bool DrawArea(const TBBuffer& b, int64_t& left, int64_t& top, int64_t& right, int64_t& bottom) {
  left = 0;
  top = 0;
  right = b.image.width;
  bottom = b.image.height;
  return Intersect(left, top, right, bottom, b.clip);
}

bool Drawable(const TBBuffer& b) { return b.image.pixels != nullptr && TBImageRecordValid(b.image); }

}  // namespace

void TBBuffer::Fill(const TBRect& r) {
  if (r.w < 1 || r.h < 1) return;
  // Without TBBUF_FILLED only the outline is drawn, as four inclusive lines.
  if ((flags & TBBUF_FILLED) == 0) {
    const int32_t right = r.x + r.w - 1, bottom = r.y + r.h - 1;
    DrawLine(r.x, r.y, right, r.y);
    DrawLine(right, r.y, right, bottom);
    DrawLine(right, bottom, r.x, bottom);
    DrawLine(r.x, bottom, r.x, r.y);
    return;
  }
  int64_t left, top, right, bottom;
  if (!DrawArea(*this, left, top, right, bottom) || !Intersect(left, top, right, bottom, r)) return;
  const int32_t x = static_cast<int32_t>(left), y = static_cast<int32_t>(top);
  const int32_t w = static_cast<int32_t>(right - left), h = static_cast<int32_t>(bottom - top);
  if (w == 1 || h == 1) {  // a 1 x 1 rectangle is a zero-length line and draws nothing
    DrawLine(x, y, x + w - 1, y + h - 1);
    return;
  }
  if (!Drawable(*this)) return;
  Lock(0);
  // Address of the clipped top-left pixel; (x + y) & 1 keeps the checker pattern tied to buffer
  // coordinates.
  uint8_t* address = image.pixels + static_cast<ptrdiff_t>(y) * image.pitch +
                     static_cast<ptrdiff_t>(x) * image.bytesPerPixel;
  const bool drew = TBFillDispatch(GetMode(), address, image.bytesPerPixel, image.pitch, w, h, pixelValue,
                                   (x + y) & 1);
  Unlock(0);
  // Only drawing that reports success is recorded, and only when tracking is on and a dirty list
  // exists.
  if (drew && dirty != nullptr && (flags & TBBUF_TRACK_DIRTY) != 0) dirty->Add(x, y, w, h, nullptr);
}

void TBBuffer::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int64_t left, top, right, bottom;
  if (!DrawArea(*this, left, top, right, bottom)) return;
  const TBRect area{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                    static_cast<int32_t>(bottom - top)};
  if (!TBClipLine(x1, y1, x2, y2, area)) return;
  if (!Drawable(*this)) return;
  Lock(0);
  const bool drew = TBLineDispatch(GetMode(), image.pixels, image.bytesPerPixel, image.pitch, x1, y1, x2, y2,
                                   pixelValue, 0);
  Unlock(0);
  if (drew && dirty != nullptr && (flags & TBBUF_TRACK_DIRTY) != 0) dirty->AddLine(x1, y1, x2, y2, nullptr);
}

void TBBuffer::Blit(const TBImageRecord* source, int32_t x, int32_t y, int32_t orientation) {
  // The default buffer is never a target.
  if (source == nullptr || source->pixels == nullptr || this == Default()) return;
  if (!TBImageRecordValid(*source) || !Drawable(*this)) return;
  int64_t left, top, right, bottom;
  if (!DrawArea(*this, left, top, right, bottom)) return;
  if (!Intersect(left, top, right, bottom, TBRect{x, y, source->width, source->height})) return;
  const int32_t w = static_cast<int32_t>(right - left), h = static_cast<int32_t>(bottom - top);
  // How much of the source lies outside the drawn area on each side.
  const int64_t cutLeft = left - x, cutTop = top - y;
  const int64_t cutRight = static_cast<int64_t>(x) + source->width - right;
  const int64_t cutBottom = static_cast<int64_t>(y) + source->height - bottom;
  const bool mirror = (orientation & 1) != 0, flip = (orientation & 2) != 0;

  Lock(0);
  const int32_t tb = image.bytesPerPixel, sb = source->bytesPerPixel;
  uint8_t* target = image.pixels + top * image.pitch + left * tb;
  const int32_t targetSkip = image.pitch - tb * w;
  // Mirrored drawing starts at the source's far column: width 10 with 3 columns cut on the left
  // starts at column 6.
  const int64_t column = mirror ? cutRight + w - 1 : cutLeft;
  const int64_t row = flip ? cutBottom + h - 1 : cutTop;
  const uint8_t* from = source->pixels + row * source->pitch + column * sb;
  const int32_t n = sb * w, pitch = source->pitch;
  // The step from the end of one row's run to the start of the next, for each of the four
  // directions; unmirrored and unflipped with pitch 64 and 40 bytes a row it is 24.
  const int32_t sourceSkip = mirror ? (flip ? n - pitch : pitch + n) : (flip ? -(pitch + n) : pitch - n);

  const void* extra = nullptr;
  // 8-bit sources need a lookup: a remap for the target format into 16 bits, the colours
  // themselves into 32 bits; 16-bit into 32-bit takes a remap carrying alpha scaled to 0-255.
  if (sb == 1 && source->palette != nullptr) {
    if (tb == 2) {
      source->palette->BuildRemap(image.format);
      extra = source->palette->remap;
    } else if (tb == 4) {
      extra = source->palette->colours;
    }
  } else if (sb == 2 && tb == 4) {
    extra = TBGetRemap32(source->format, 0, static_cast<uint8_t>(alpha * 255.0f));
  }
  // The pair of pixel sizes selects the copier: 1 into 4 bytes gives 20, 2 into 4 gives 36.
  const bool drew = TBCopyDispatch(sb * 16 + tb, (flags & TBBUF_ALPHA_BLEND) != 0, GetMode(), target, from, w, h,
                                   sourceSkip, targetSkip, extra, mirror ? 1 : 0,
                                   static_cast<int32_t>((left + top) & 1));
  Unlock(0);
  if (drew && dirty != nullptr && (flags & TBBUF_TRACK_DIRTY) != 0)
    dirty->Add(static_cast<int32_t>(left), static_cast<int32_t>(top), w, h, &clip);
}

void TBBuffer::CopyTo(const TBRect& source, TBBuffer* target, const TBRect& targetRect) {
  if (target == nullptr || source.w < 1 || source.h < 1 || targetRect.w < 1 || targetRect.h < 1) return;
  int64_t left = 0, top = 0, right = target->image.width, bottom = target->image.height;
  if (!Intersect(left, top, right, bottom, targetRect)) return;
  const uint32_t savedFlags = target->flags;
  const TBRect savedClip = target->clip;
  // During the copy the target keeps only dirty tracking, so no key, remap or blending mode
  // applies.
  target->flags &= TBBUF_TRACK_DIRTY;
  target->ClipRect(TBRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                          static_cast<int32_t>(bottom - top)});
  Lock(0);
  // The clip rectangle cuts the requested area out of the whole image; the position comes from the
  // unclipped rectangles so that a target partly outside still lines up.
  if (source.w == targetRect.w && source.h == targetRect.h)
    target->Blit(&image, targetRect.x - source.x, targetRect.y - source.y, 0);
  Unlock(0);
  // The target's clip and flags are restored whether or not anything was drawn.
  target->clip = savedClip;
  target->flags = savedFlags;
}

void TBBuffer::Present(const TBRect& rect) {
  if (image.pixels == nullptr || parent == nullptr) return;
  int64_t left = 0, top = 0, right = image.width, bottom = image.height;
  if (!Intersect(left, top, right, bottom, rect)) return;
  const TBRect r{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                 static_cast<int32_t>(bottom - top)};
  TBRect t = r;
  // Scaled presenting maps coordinates by the size ratio: a 320-wide buffer on a 640-wide parent
  // puts x = 10 at 20.
  if ((flags & TBBUF_SCALED_PRESENT) != 0) {
    const int64_t pw = parent->image.width, ph = parent->image.height;
    t = TBRect{static_cast<int32_t>(pw * r.x / image.width), static_cast<int32_t>(ph * r.y / image.height),
               static_cast<int32_t>(pw * r.w / image.width), static_cast<int32_t>(ph * r.h / image.height)};
  }
  // presentX and presentY shift the area within the parent.
  t.x += presentX;
  t.y += presentY;
  Lock(1);
  CopyTo(r, parent, t);
  Unlock(1);
}

void TBBuffer::Clear(uint32_t value) {
  // Drawing is forced to filled and the colour set temporarily; both are restored afterwards.
  const uint32_t wasFilled = SetFlags(TBBUF_FILLED);
  const TBColor savedColour = colour;
  const uint32_t savedValue = SetPixelValue(value);
  Fill(TBRect{0, 0, image.width, image.height});
  pixelValue = savedValue;
  colour = savedColour;
  if (!wasFilled) ClearFlags(TBBUF_FILLED);
}

void TBBuffer::ClearColor(const TBColor& c) {
  const uint32_t wasFilled = SetFlags(TBBUF_FILLED);
  TBColor savedColour;
  const uint32_t savedValue = pixelValue;
  SetColor(c, &savedColour);
  Fill(TBRect{0, 0, image.width, image.height});
  pixelValue = savedValue;
  colour = savedColour;
  if (!wasFilled) ClearFlags(TBBUF_FILLED);
}

void TBBuffer::TileFill(const TBImageRecord* tile) {
  if (tile == nullptr || tile->width <= 0 || tile->height <= 0) return;  // would never advance
  // Tiles ignore the colour key while filling; the flag is set again only if it was on.
  const uint32_t wasKeyed = ClearFlags(TBBUF_COLOR_KEY);
  // Tiles start half a tile up and left: a 32-pixel tile starts at -16.
  for (int64_t y = -(tile->height / 2); y < image.height; y += tile->height)
    for (int64_t x = -(tile->width / 2); x < image.width; x += tile->width)
      Blit(tile, static_cast<int32_t>(x), static_cast<int32_t>(y), 0);
  if (wasKeyed) SetFlags(wasKeyed);
}

void TBBuffer::DrawText(const char* text, int32_t x, int32_t y) {
  // Nothing is drawn without a font.
  if (font != nullptr) font->Draw(this, text, x, y, -1);
}

namespace {

// The first tile of a row laid from `origin` in steps of `step` that reaches `from`.
int64_t FirstTile(int64_t origin, int64_t from, int64_t step) {
  // Example: origin 10, from 75, step 32 gives 74, the tile covering 75; a start before the origin
  // gives the origin.
  return from <= origin ? origin : origin + (from - origin) / step * step;
}

}  // namespace

void TBBuffer::DrawBox(TBBitmapTable* table, int32_t first, const TBRect& r, uint32_t centre) {
  const int64_t x = r.x, y = r.y, w = r.w, h = r.h;
  // A box wholly outside the clip loads no frames.
  if (x + w < clip.x || x > static_cast<int64_t>(clip.x) + clip.w || y + h < clip.y ||
      y > static_cast<int64_t>(clip.y) + clip.h)
    return;
  // Needs nine frames from first: 0, 2, 6 and 8 are corners, 1 and 7 the top and bottom edges, 3
  // and 5 the left and right edges, 4 the centre. 64 bits keep first + 9 from overflowing.
  if (table == nullptr || first < 0 || table->GetFrameCount() < static_cast<uint64_t>(first) + 9) {
    TBErrorMessage("TBBuffer::DrawBox() was passed an index that is too large.");
    return;
  }
  const TBImageRecord* f[9];
  int64_t W[9], H[9];
  for (int i = 0; i < 9; ++i) {
    f[i] = table->LoadImages(first + i);
    // A frame that cannot be loaded stops the box before anything is drawn.
    if (f[i] == nullptr) return;
    W[i] = f[i]->width;
    H[i] = f[i]->height;
  }
  const TBRect saved = clip;
  const int64_t clipRight = static_cast<int64_t>(saved.x) + saved.w, clipBottom = static_cast<int64_t>(saved.y) + saved.h;
  auto blit = [this](const TBImageRecord* image, int64_t bx, int64_t by) {
    Blit(image, static_cast<int32_t>(bx), static_cast<int32_t>(by), 0);
  };

  // The low bits of centre choose the interior; TBBOX_WHOLE makes the interior the whole box
  // instead of the part inside the corners.
  const uint32_t mode = centre & 0x7FFFFF;
  // The interior is drawn only when the box is wider and taller than corners 0 and 8 together.
  if ((mode == TBBOX_FILL || mode == TBBOX_TILE) && w > W[0] + W[8] && h > H[0] + H[8]) {
    const bool whole = (centre & TBBOX_WHOLE) != 0;
    const int64_t ix = whole ? x : x + W[0], iy = whole ? y : y + H[0];
    const int64_t iw = whole ? w : w - (W[0] + W[8]), ih = whole ? h : h - (H[0] + H[8]);
    const TBRect interior{static_cast<int32_t>(ix), static_cast<int32_t>(iy), static_cast<int32_t>(iw),
                          static_cast<int32_t>(ih)};
    if (mode == TBBOX_FILL) {
      const uint32_t was = SetFlags(TBBUF_FILLED);
      Fill(interior);
      if (!was) ClearFlags(TBBUF_FILLED);
    } else if (W[4] > 0 && H[4] > 0) {  // a frame without size would never advance
      // The tiling clip is the interior cut by the saved clip; an empty result draws nothing.
      const int64_t left = std::max<int64_t>(saved.x, ix), top = std::max<int64_t>(saved.y, iy);
      const int64_t right = std::min(clipRight, ix + iw), bottom = std::min(clipBottom, iy + ih);
      if (left < right && top < bottom) {
        clip = TBRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                      static_cast<int32_t>(bottom - top)};
        // Only the tiles that reach the clip: a box far larger than the buffer costs what shows.
        for (int64_t ty = FirstTile(iy, top, H[4]); ty < bottom; ty += H[4])
          for (int64_t tx = FirstTile(ix, left, W[4]); tx < right; tx += W[4]) blit(f[4], tx, ty);
        clip = saved;
      }
    }
  }

  // Edges: the clip rectangle cuts the last tile where the far corner begins.
  auto horizontal = [&](int frame, int64_t from, int64_t limit, int64_t at) {
    // Each edge's clip ends where the far corner begins, so its last tile is cut there.
    if (limit < saved.x || W[frame] < 1) return;
    clip = saved;
    if (clipRight > limit) clip.w = static_cast<int32_t>(limit - saved.x);
    for (int64_t tx = FirstTile(from, saved.x, W[frame]); tx < std::min(limit, clipRight); tx += W[frame])
      blit(f[frame], tx, at);
  };
  auto vertical = [&](int frame, int64_t from, int64_t limit, int64_t at) {
    if (limit < saved.y || H[frame] < 1) return;
    clip = saved;
    if (clipBottom > limit) clip.h = static_cast<int32_t>(limit - saved.y);
    for (int64_t ty = FirstTile(from, saved.y, H[frame]); ty < std::min(limit, clipBottom); ty += H[frame])
      blit(f[frame], at, ty);
  };
  // Top and bottom edges run between their corners; the bottom one sits its own height above the
  // box's bottom.
  horizontal(1, x + W[0], x + w - W[2], y);
  horizontal(7, x + W[6], x + w - W[8], y + h - H[7]);
  // Left and right edges run between their corners; the right one sits its own width inside the
  // box's right side.
  vertical(3, y + H[0], y + h - H[6], x);
  vertical(5, y + H[2], y + h - H[8], x + w - W[5]);
  clip = saved;

  // Corners are drawn last, over the ends of the edges and interior.
  blit(f[0], x, y);
  blit(f[2], x + w - W[2], y);
  blit(f[6], x, y + h - H[6]);
  blit(f[8], x + w - W[8], y + h - H[8]);
}
