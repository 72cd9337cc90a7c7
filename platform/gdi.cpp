/*
 * Provides memory device contexts, DIB sections and the blits that show them in a window.
 * CreateCompatibleDC and CreateDIBSection allocate MemoryDC and Dib records held in a locked
 * registry, and each call checks a handle against that registry before using it. SelectObject
 * counts how many contexts hold each DIB, and DeleteObject refuses a DIB that is still selected.
 * StretchBlt converts the selected DIB's rectangle to RGBA, draws it into a per-window picture
 * texture through a framebuffer, then draws that picture to the window and swaps, saving and
 * restoring the caller's GL state around the work. PlatformReadWindowPicture reads the picture
 * back.
 */
#include "platform/gdi.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/gl_program.h"
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gdi_internal.h"
#include "platform/sdl_bridge.h"
#include "platform/window.h"

namespace {

// A section's description and its calloc'd pixels, freed by DeleteObject. height is the row count
// whatever the header's sign, topDown records that sign, and stride is a row's byte length rounded
// up to 4.
struct Dib {
  LONG width = 0, height = 0;  // height > 0
  bool topDown = false;
  int bits = 0;                 // 8, 16, 24, 32
  // Used at 16, 24 and 32 bits, taken from the header after BI_BITFIELDS or set to defaults; table
  // is read only at 8 bits.
  DWORD masks[3] = {};          // red, green, blue
  RGBQUAD table[256] = {};
  int stride = 0;
  uint8_t* pixels = nullptr;
  // Raised and lowered by SelectObject and DeleteDC; DeleteObject refuses while it is above zero.
  int selections = 0;           // contexts it is selected into
};

// selected is a registered Dib or g_defaultBitmap; font is whatever PlatformIsFont last accepted.
struct MemoryDC {
  HGDIOBJ selected;
  HGDIOBJ font;
};

// What a fresh memory context holds, as GDI's 1 x 1 default bitmap.
char g_defaultBitmap;

// A handle is honoured only while its pointer is in the matching set, so a deleted or unknown
// handle is refused before anything reads through it.
struct Registry {
  std::mutex lock;
  std::unordered_set<MemoryDC*> contexts;
  std::unordered_set<Dib*> dibs;
};

// Never destroyed: window buffers still alive at exit release their contexts and sections from
// an exit handler, which may run after the static objects are gone.
Registry& registry() {
  static Registry* const r = new Registry();
  return *r;
}

MemoryDC* FindContext(HDC dc) {
  auto* c = reinterpret_cast<MemoryDC*>(dc);
  std::lock_guard<std::mutex> guard(registry().lock);
  return registry().contexts.count(c) != 0 ? c : nullptr;
}

Dib* FindDib(HGDIOBJ object) {
  auto* d = static_cast<Dib*>(object);
  std::lock_guard<std::mutex> guard(registry().lock);
  return registry().dibs.count(d) != 0 ? d : nullptr;
}

// Position of the lowest set bit, 0 for an empty mask; 0x03E0 gives 5.
int LowestBit(DWORD mask) {
  int n = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// One channel of a masked pixel value scaled to 8 bits.
uint8_t Channel(uint32_t value, DWORD mask) {
  if (mask == 0) return 0;
  const int shift = LowestBit(mask);
  const uint32_t top = mask >> shift, v = (value & mask) >> shift;
  // Fields of 8 bits or more (top >= 255) use the plain quotient, so an 8-bit field maps v to v.
  // Narrower fields round to nearest: value 16 of a 5-bit field (top 31) gives (16*255 + 15) / 31
  // = 132.
  if (top >= 255) return static_cast<uint8_t>(v * 255 / top);
  return static_cast<uint8_t>((v * 255 + top / 2) / top);
}

// The DIB's pixels (sx, sy, w, h) as bytes red, green, blue, 255, rows top to bottom; outside
// the DIB black.
void ToRgba(const Dib& d, int sx, int sy, int w, int h, std::vector<uint8_t>& out) {
  // Starts all zero, so pixels outside the DIB end up black once their alpha is set to 255.
  out.assign(static_cast<size_t>(w) * h * 4, 0);
  const int bytes = d.bits / 8;
  for (int y = 0; y < h; ++y) {
    const int row = sy + y;
    uint8_t* o = out.data() + static_cast<size_t>(y) * w * 4;
    if (row < 0 || row >= d.height) {
      for (int x = 0; x < w; ++x) o[4 * x + 3] = 255;
      continue;
    }
    const uint8_t* line = d.pixels + static_cast<size_t>(d.topDown ? row : d.height - 1 - row) * d.stride;
    for (int x = 0; x < w; ++x, o += 4) {
      o[3] = 255;
      const int col = sx + x;
      if (col < 0 || col >= d.width) continue;
      const uint8_t* p = line + static_cast<size_t>(col) * bytes;
      uint32_t v = 0;
      std::memcpy(&v, p, static_cast<size_t>(bytes));
      if (d.bits == 8) {
        // 8-bit pixels always index the colour table, because CreateDIBSection refuses
        // BI_BITFIELDS at 8 bits.
        const RGBQUAD& q = d.table[v & 255];
        o[0] = q.rgbRed;
        o[1] = q.rgbGreen;
        o[2] = q.rgbBlue;
      } else {
        o[0] = Channel(v, d.masks[0]);
        o[1] = Channel(v, d.masks[1]);
        o[2] = Channel(v, d.masks[2]);
      }
    }
  }
}

// ---- presentation through the window's OpenGL context ----

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
out vec2 texCoord;
void main() { texCoord = uv; gl_Position = vec4(position, 0.0, 1.0); }
)";

// Alpha is forced to 1, so the window always gets an opaque picture.
const char* kFragmentShader = R"(#version 330 core
in vec2 texCoord;
uniform sampler2D picture;
out vec4 colour;
void main() { colour = vec4(texture(picture, texCoord).rgb, 1.0); }
)";

// GL objects of one context: the program and quad, the upload texture and the picture of the
// window (a texture behind a framebuffer) that copies draw into.
struct Presenter {
  // Stored in the SDL window's data when this entry was made; a mismatch means another window now
  // sits at this address.
  uintptr_t serial = 0;
  void* context = nullptr;
  GLuint program = 0, vao = 0, vbo = 0, upload = 0, picture = 0, framebuffer = 0;
  int width = 0, height = 0;
  // Set once StretchBlt has drawn; PlatformReadWindowPicture refuses to read before then.
  bool shown = false;
};

// Keyed by SDL window. A mark in the SDL window's own data tells a fresh window at a reused
// address from the one the GL names were made for.
constexpr const char* kMark = "tidewake.gdi";

// Reuses an entry only when both the window's mark and the GL context match. Otherwise, with
// create, it resets the entry to a zeroed Presenter with a new serial, so Prepare builds every GL
// object again. Without create, a stale entry gives null.
Presenter* FindPresenter(SDL_Window* sdl, void* context, bool create) {
  static std::unordered_map<SDL_Window*, Presenter> map;
  // Pre-incremented from 0, so no entry has serial 0, which would match a window whose mark
  // SDL_GetWindowData returns as null.
  static uintptr_t serial = 0;
  auto it = map.find(sdl);
  const bool current = it != map.end() && SDL_GetWindowData(sdl, kMark) == reinterpret_cast<void*>(it->second.serial) &&
                       it->second.context == context;
  if (current) return &it->second;
  if (!create) return nullptr;
  Presenter& p = map[sdl];
  p = Presenter{};
  p.serial = ++serial;
  p.context = context;
  SDL_SetWindowData(sdl, kMark, reinterpret_cast<void*>(p.serial));
  return &p;
}

// Builds the program, quad, upload texture and framebuffer once (program 0 means not built yet)
// and reallocates the picture whenever the drawable size changes. Returns false when the program
// fails to build or the framebuffer is incomplete.
bool Prepare(Presenter& p, int width, int height) {
  if (p.program == 0) {
    p.program = PlatformBuildGLProgram(kVertexShader, kFragmentShader, nullptr, nullptr);
    if (p.program == 0) return false;
    glGenVertexArrays(1, &p.vao);
    glGenBuffers(1, &p.vbo);
    glBindVertexArray(p.vao);
    glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
    // Room for four vertices of x, y, u, v; DrawQuad refills it on every draw.
    glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    // Stride 4 floats: the position at offset 0 for location 0, the texture coordinate 2 floats in
    // for location 1, as the vertex shader declares them.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    glGenTextures(1, &p.upload);
    glBindTexture(GL_TEXTURE_2D, p.upload);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &p.framebuffer);
  }
  if (p.picture == 0 || p.width != width || p.height != height) {
    // A new client size starts from a black picture.
    if (p.picture == 0) glGenTextures(1, &p.picture);
    glBindTexture(GL_TEXTURE_2D, p.picture);
    // Storage only; the clear below makes it black, and anything drawn at the old size is lost.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p.picture, 0);
    // Returns before width and height are stored, so the next call tries the reallocation again.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    p.width = width;
    p.height = height;
  }
  return true;
}

// Draws `texture` over the pixel rectangle (x, y, w, h), top-left origin, of a target of the
// given size; the texture's row 0 goes to the top when `rowZeroOnTop`.
void DrawQuad(const Presenter& p, GLuint texture, int targetW, int targetH, int x, int y, int w, int h,
              bool rowZeroOnTop) {
  // Pixels map to clip space, and y is flipped so pixel row 0 is the top: targetH 480 and y 120
  // give top = 1 - 0.5 = 0.5.
  const float x0 = 2.0f * x / targetW - 1.0f, x1 = 2.0f * (x + w) / targetW - 1.0f;
  const float top = 1.0f - 2.0f * y / targetH, bottom = 1.0f - 2.0f * (y + h) / targetH;
  // Without rowZeroOnTop, texture row 0 goes to the bottom, matching a texture rendered through
  // the framebuffer.
  const float tTop = rowZeroOnTop ? 0.0f : 1.0f, tBottom = rowZeroOnTop ? 1.0f : 0.0f;
  // Strip order: bottom-left, bottom-right, top-left, top-right.
  const float quad[16] = {x0, bottom, 0, tBottom, x1, bottom, 1, tBottom, x0, top, 0, tTop, x1, top, 1, tTop};
  glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof quad, quad);
  glBindTexture(GL_TEXTURE_2D, texture);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Everything the presentation changes, put back afterwards.
class SavedGLState {
 public:
  // Records every binding and setting the blits touch, then sets a known state: texture unit 0, no
  // sampler, no pixel buffers, all colour channels writable, filled polygons, unpadded pixel rows
  // and the listed capabilities off. This keeps the caller's state from skewing the upload, the
  // draw or the read-back.
  SavedGLState() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
    // Unit 0 is made active before its binding is read, so the saved binding belongs to the unit
    // the draws use.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler_);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetIntegerv(GL_SCISSOR_BOX, scissor_);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment_);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength_);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &unpackSkipRows_);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &unpackSkipPixels_);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment_);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode_);
    for (size_t i = 0; i < kCaps; ++i) enabled_[i] = glIsEnabled(kCapList[i]);
    for (size_t i = 0; i < kCaps; ++i) glDisable(kCapList[i]);
    glBindSampler(0, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }
  // The texture binding is restored while unit 0 is still active, and only then the caller's
  // active unit, so each unit gets back its own binding.
  ~SavedGLState() {
    for (size_t i = 0; i < kCaps; ++i) (enabled_[i] ? glEnable : glDisable)(kCapList[i]);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode_[0]));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, unpackSkipPixels_);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, unpackSkipRows_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
    glClearColor(clearColour_[0], clearColour_[1], clearColour_[2], clearColour_[3]);
    glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
    glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer_));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
    glBindSampler(0, static_cast<GLuint>(sampler_));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    glActiveTexture(static_cast<GLenum>(activeTexture_));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer_));
    glBindVertexArray(static_cast<GLuint>(vao_));
    glUseProgram(static_cast<GLuint>(program_));
  }
  SavedGLState(const SavedGLState&) = delete;
  SavedGLState& operator=(const SavedGLState&) = delete;

 private:
  // Each of these could clip, blend, discard or alter the quad; each one's prior state goes into
  // enabled_.
  static constexpr GLenum kCapList[] = {GL_SCISSOR_TEST, GL_BLEND,        GL_DEPTH_TEST,        GL_CULL_FACE,
                                        GL_STENCIL_TEST, GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD,
                                        GL_MULTISAMPLE,  GL_SAMPLE_ALPHA_TO_COVERAGE};
  static constexpr size_t kCaps = sizeof kCapList / sizeof kCapList[0];
  GLint program_ = 0, vao_ = 0, arrayBuffer_ = 0, activeTexture_ = 0, texture_ = 0, sampler_ = 0;
  GLint drawFramebuffer_ = 0, readFramebuffer_ = 0, unpackBuffer_ = 0, packBuffer_ = 0;
  GLint viewport_[4] = {}, scissor_[4] = {}, polygonMode_[2] = {GL_FILL, GL_FILL};
  GLboolean colourMask_[4] = {};
  GLfloat clearColour_[4] = {};
  GLint unpackAlignment_ = 4, unpackRowLength_ = 0, unpackSkipRows_ = 0, unpackSkipPixels_ = 0, packAlignment_ = 4;
  GLboolean enabled_[kCaps] = {};
};

// The top-level window whose SDL window shows `window`, and `window`'s client origin in it.
HWND RootOf(HWND window, SDL_Window* sdl, POINT& origin) {
  // Climbs the parents that share the same SDL window, then maps the child's client (0, 0) into
  // the root's client coordinates.
  HWND root = window;
  for (HWND up = GetParent(root); up != nullptr && PlatformSDLWindow(up) == sdl; up = GetParent(up)) root = up;
  origin = POINT{0, 0};
  if (root != window) MapWindowPoints(window, root, &origin, 1);
  return root;
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
  // Starts with the default bitmap and font, so the first SelectObject of a DIB returns a non-null
  // previous object.
  auto* c = new MemoryDC{&g_defaultBitmap, PlatformDefaultFont()};
  std::lock_guard<std::mutex> guard(registry().lock);
  registry().contexts.insert(c);
  return reinterpret_cast<HDC>(c);
}

BOOL DeleteDC(HDC dc) {
  MemoryDC* c = FindContext(dc);
  if (c == nullptr) return FALSE;
  // Releases the count of the DIB this context held, so DeleteObject can then free it.
  if (Dib* d = FindDib(c->selected)) --d->selections;
  {
    std::lock_guard<std::mutex> guard(registry().lock);
    // Unregistered before the delete, so any later use of this handle fails in FindContext.
    registry().contexts.erase(c);
  }
  delete c;
  return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  // Cleared first so every failing return leaves the caller a null pointer.
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return nullptr;
  // A negative height means top-down rows; LONG's minimum is refused because its negation does not
  // fit.
  if (h.biHeight == std::numeric_limits<LONG>::min()) return nullptr;
  const int b = h.biBitCount;
  if (b != 8 && b != 16 && b != 24 && b != 32) return nullptr;
  // BI_BITFIELDS is accepted only at 16, 24 or 32 bits.
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && b != 8)) return nullptr;
  // Rows are padded to 4 bytes: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3 words, so the
  // stride is 12.
  const int64_t stride = ((static_cast<int64_t>(h.biWidth) * b + 31) / 32) * 4;
  const int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  // The 64-bit check keeps stride times rows within int32, so the int stride and the calloc size
  // cannot overflow.
  if (stride * rows > std::numeric_limits<int32_t>::max()) return nullptr;

  auto* d = new Dib();
  d->width = h.biWidth;
  d->height = static_cast<LONG>(rows);
  d->topDown = h.biHeight < 0;
  d->bits = b;
  d->stride = static_cast<int>(stride);
  // Masks and colours follow the header; read them by bytes, as callers give larger blocks.
  const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    // Three DWORD masks follow the header, in the order red, green, blue.
    std::memcpy(d->masks, after, sizeof d->masks);
  } else if (b == 16) {
    // The default 16-bit layout is 5-5-5, with the top bit unused.
    d->masks[0] = 0x7C00, d->masks[1] = 0x03E0, d->masks[2] = 0x001F;
  } else if (b == 24 || b == 32) {
    d->masks[0] = 0xFF0000, d->masks[1] = 0x00FF00, d->masks[2] = 0x0000FF;  // blue, green, red in memory
  } else {
    // A biClrUsed of 0 or above 256 means a full table; entries not given stay zero, which is
    // black.
    const DWORD used = h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : h.biClrUsed;
    std::memcpy(d->table, after, used * sizeof(RGBQUAD));
  }
  // Zeroed memory, so a new section reads as index 0 or black.
  d->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride * rows), 1));
  if (d->pixels == nullptr) {
    delete d;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(registry().lock);
    // Registered only after the buffer exists, so FindDib never returns a Dib without pixels.
    registry().dibs.insert(d);
  }
  if (bits != nullptr) *bits = d->pixels;
  return reinterpret_cast<HBITMAP>(d);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  MemoryDC* c = FindContext(dc);
  if (c == nullptr || object == nullptr) return nullptr;
  // Fonts are swapped without any selection count.
  if (PlatformIsFont(object)) {
    HGDIOBJ previous = c->font;
    c->font = object;
    return previous;
  }
  Dib* d = FindDib(object);
  // Anything other than a registered DIB or the default bitmap returns null and leaves the context
  // unchanged.
  if (d == nullptr && object != &g_defaultBitmap) return nullptr;
  HGDIOBJ previous = c->selected;
  // Selecting the same DIB again decrements its count, then increments it back, leaving it
  // unchanged.
  if (Dib* old = FindDib(previous)) --old->selections;
  if (d != nullptr) ++d->selections;
  c->selected = object;
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  if (PlatformDeleteFont(object)) return TRUE;
  Dib* d = FindDib(object);
  // Returns FALSE for an unknown object and for a DIB still selected anywhere.
  if (d == nullptr || d->selections > 0) return FALSE;
  {
    std::lock_guard<std::mutex> guard(registry().lock);
    registry().dibs.erase(d);
  }
  std::free(d->pixels);
  delete d;
  return TRUE;
}

HGDIOBJ PlatformSelectedFont(HDC dc) {
  MemoryDC* c = FindContext(dc);
  return c != nullptr ? c->font : nullptr;
}

UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours) {
  MemoryDC* c = FindContext(dc);
  Dib* d = c != nullptr ? FindDib(c->selected) : nullptr;
  // Works only on an 8-bit DIB selected into a registered context.
  if (d == nullptr || d->bits != 8 || colours == nullptr || start >= 256) return 0;
  // Clamped to the table's end: start 250 with count 10 copies 6 entries and returns 6.
  if (count > 256 - start) count = 256 - start;
  std::memcpy(d->table + start, colours, count * sizeof(RGBQUAD));
  return count;
}

UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, PALETTEENTRY* entries) {
  if (entries == nullptr || start >= 256) return 0;
  if (count > 256 - start) count = 256 - start;
  for (UINT i = 0; i < count; ++i) {
    const UINT n = start + i;
    PALETTEENTRY e{};
    if (n < 216) {  // a 6 x 6 x 6 colour cube, then greys
      // Each channel steps by 51: n = 43 gives red 43/36 = 1, green 43/6 % 6 = 1 and blue 43 % 6 =
      // 1, so 51, 51, 51, while n = 215 is white.
      e.peRed = static_cast<BYTE>(n / 36 * 51);
      e.peGreen = static_cast<BYTE>(n / 6 % 6 * 51);
      e.peBlue = static_cast<BYTE>(n % 6 * 51);
    } else {
      // Indices 216 to 255 give 40 greys from 0 up to (255 - 216) * 255 / 39 = 255.
      const BYTE grey = static_cast<BYTE>((n - 216) * 255 / 39);
      e.peRed = e.peGreen = e.peBlue = grey;
    }
    entries[i] = e;
  }
  return count;
}

int GetDeviceCaps(HDC, int index) {
  switch (index) {
    // The display is reported as 32-bit with no palette: NUMCOLORS -1, RASTERCAPS and SIZEPALETTE
    // 0.
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return 0;  // no palette device
    case SIZEPALETTE: return 0;
    case HORZRES:
    case VERTRES: {
      SDL_DisplayMode mode;
      // Falls back to 640 x 480 when video is not initialised or no mode can be read; unlike
      // VREFRESH, this never calls PlatformInitVideo.
      if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0) return index == HORZRES ? 640 : 480;
      return index == HORZRES ? mode.w : mode.h;
    }
    case VREFRESH: {
      SDL_DisplayMode mode;
      // Gives 0 when PlatformInitVideo fails or no desktop mode can be read.
      if (!PlatformInitVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
      return mode.refresh_rate;
    }
    default: return 0;
  }
}

BOOL StretchBlt(HDC target, int x, int y, int w, int h, HDC source, int sx, int sy, int sw, int sh, DWORD rop) {
  // Anything but SRCCOPY with positive sizes on both sides returns FALSE before any GL call.
  if (rop != SRCCOPY || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  MemoryDC* from = FindContext(source);
  Dib* dib = from != nullptr ? FindDib(from->selected) : nullptr;
  if (dib == nullptr) return FALSE;
  const HWND window = WindowFromDC(target);
  SDL_Window* sdl = window != nullptr ? PlatformSDLWindow(window) : nullptr;
  // The target must resolve to a window that has an SDL window.
  if (sdl == nullptr) return FALSE;
  POINT origin;
  // Only origin is used: the blit lands at the child's offset inside the shared SDL window.
  RootOf(window, sdl, origin);
  RECT client{};
  if (!GetClientRect(window, &client)) return FALSE;
  void* context = PlatformGLContext(sdl);
  if (context == nullptr) return FALSE;
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(sdl, &width, &height);
  if (width <= 0 || height <= 0) return FALSE;

  std::vector<uint8_t> rgba;
  ToRgba(*dib, sx, sy, sw, sh, rgba);
  // Declared before any GL change, so every return below, including Prepare's failure, restores
  // the caller's state.
  SavedGLState saved;
  Presenter& p = *FindPresenter(sdl, context, true);
  if (!Prepare(p, width, height)) return FALSE;
  glUseProgram(p.program);
  glUniform1i(glGetUniformLocation(p.program, "picture"), 0);
  glBindVertexArray(p.vao);
  glBindTexture(GL_TEXTURE_2D, p.upload);
  // Reallocated at sw x sh on each blit; the quad stretches it to w x h with nearest filtering.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

  // Into the picture, clipped to the window's client area. The picture keeps row 0 at the
  // bottom, as the default framebuffer does.
  glBindFramebuffer(GL_FRAMEBUFFER, p.framebuffer);
  glViewport(0, 0, width, height);
  glEnable(GL_SCISSOR_TEST);
  // The scissor box counts from the bottom: with drawable height 480, origin y 0 and client bottom
  // 100, it starts at y 380 and is 100 high.
  glScissor(origin.x, height - (origin.y + client.bottom), client.right, client.bottom);
  // rowZeroOnTop, because ToRgba puts the source's top row first.
  DrawQuad(p, p.upload, width, height, x + origin.x, y + origin.y, w, h, true);
  glDisable(GL_SCISSOR_TEST);

  // Show the whole picture and swap.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  // The picture's row 0 is its bottom, so false draws it upright.
  DrawQuad(p, p.picture, width, height, 0, 0, width, height, false);
  p.shown = true;
  SDL_GL_SwapWindow(sdl);
  return TRUE;
}

BOOL BitBlt(HDC target, int x, int y, int w, int h, HDC source, int sx, int sy, DWORD rop) {
  // With sw = w and sh = h, texels map 1:1.
  return StretchBlt(target, x, y, w, h, source, sx, sy, w, h, rop);
}

BOOL PlatformReadWindowPicture(HWND window, int x, int y, int w, int h, BYTE* rgba) {
  SDL_Window* sdl = window != nullptr ? PlatformSDLWindow(window) : nullptr;
  if (sdl == nullptr || rgba == nullptr || w <= 0 || h <= 0) return FALSE;
  void* context = PlatformGLContext(sdl);
  const Presenter* found = context != nullptr ? FindPresenter(sdl, context, false) : nullptr;
  if (found == nullptr || !found->shown) return FALSE;
  const Presenter& p = *found;
  // The rectangle must lie wholly inside the picture's current size, in top-left coordinates.
  if (x < 0 || y < 0 || x + w > p.width || y + h > p.height) return FALSE;
  // This also sets pack alignment 1, so rows of w * 4 bytes come back without padding.
  SavedGLState saved;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, p.framebuffer);
  std::vector<BYTE> rows(static_cast<size_t>(w) * h * 4);
  // GL counts rows from the bottom: height 480, y 10 and h 20 read from row 450.
  glReadPixels(x, p.height - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  for (int r = 0; r < h; ++r)  // bottom-up into top-down
    std::memcpy(rgba + static_cast<size_t>(r) * w * 4, rows.data() + static_cast<size_t>(h - 1 - r) * w * 4,
                static_cast<size_t>(w) * 4);
  return TRUE;
}
