// Direct3D 8 rasters: the raster context and its clears: texture pixels by lock, Z rasters and
// camera rasters by the device's clear, camera textures as the render target.
#include "facet/driver/d3d8/d3d8raster.h"

#include <algorithm>
#include <cstdint>

#include "facet/driver/d3d8/d3d8convrt.h"
#include "facet/driver/d3d8/d3d8raster_internal.h"

using namespace d3d8rasters;

namespace {

// The clears read the device and the raster context through these aliases.
D3D8Driver& g = d3d8driver;
RasterState& s = state;

// The rectangle clipped to the raster; false when nothing is left.
bool clipToRaster(const Raster* raster, const Rect* in, Rect* out) {
  // The arithmetic is 64-bit so that x + w cannot overflow. A rect {-5, 2, 10, 4} on an 8x8 raster
  // gives x0 0, x1 5, y0 2, y1 6, so the result is {0, 2, 5, 4}.
  const int64_t x0 = std::max<int64_t>(in->x, 0), y0 = std::max<int64_t>(in->y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{in->x} + in->w, raster->width);
  const int64_t y1 = std::min<int64_t>(int64_t{in->y} + in->h, raster->height);
  if (x1 <= x0 || y1 <= y0) return false;
  *out = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
          static_cast<int32_t>(y1 - y0)};
  return true;
}

// The palette index whose bytes are nearest to the value's (first minimum; exact matches stop).
uint8_t nearestPaletteIndex(const D3D8PaletteRecord* palette, uint32_t value) {
  // The value's bytes, from low to high, are matched against red, green, blue and flags.
  const int32_t want[4] = {static_cast<int32_t>(value & 0xFF), static_cast<int32_t>((value >> 8) & 0xFF),
                           static_cast<int32_t>((value >> 16) & 0xFF), static_cast<int32_t>(value >> 24)};
  int32_t best = 0;
  int64_t bestDistance = INT64_MAX;
  for (int32_t i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = palette->entries[i];
    const int32_t have[4] = {e.peRed, e.peGreen, e.peBlue, e.peFlags};
    int64_t distance = 0;
    // The sum of squared byte differences: want {10, 0, 0, 0} against have {7, 4, 0, 0} gives 9 +
    // 16 = 25.
    for (int c = 0; c < 4; ++c) distance += int64_t{want[c] - have[c]} * (want[c] - have[c]);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}

bool fillRect(Raster* raster, const Rect& rect, uint32_t value) {
  // Only 8, 16 and 32 bits per pixel can be filled through a lock.
  if (raster->depth != 8 && raster->depth != 16 && raster->depth != 32) {
    fail(errUnsupported);
    return false;
  }
  void* bits = nullptr;
  if (!d3d8raster_Lock(&bits, raster, RASTER_LOCKWRITE)) return false;
  // The palette belongs to the top-level raster, since sub-rasters keep none of their own.
  const D3D8PaletteRecord* palette = d3d8raster_GetExt(d3d8raster_TopLevel(raster))->palette;
  auto* row = static_cast<uint8_t*>(bits) + static_cast<size_t>(rect.y) * raster->stride;
  for (int32_t y = 0; y < rect.h; ++y, row += raster->stride) {
    if (raster->depth == 32) {
      std::fill_n(reinterpret_cast<uint32_t*>(row) + rect.x, rect.w, value);
    } else if (raster->depth == 16) {
      std::fill_n(reinterpret_cast<uint16_t*>(row) + rect.x, rect.w, static_cast<uint16_t>(value));
    } else {
      // Luminance rasters have no palette: they take the value's low byte.
      const uint8_t index = palette != nullptr ? nearestPaletteIndex(palette, value) : static_cast<uint8_t>(value);
      std::fill_n(row + rect.x, rect.w, index);
    }
  }
  return d3d8raster_Unlock(nullptr, raster, 0) != 0;
}

// The pixel value as a 32-bit colour for the Direct3D clear.
D3DCOLOR clearColour(const Raster* raster, uint32_t value) {
  // A 32-bit value is taken as the colour as it is; any other depth goes to RGBA through the
  // raster's own format and back as 8888.
  if (raster->depth == 32) return value;
  uint8_t rgba[4] = {};
  uint32_t pixel = value;
  d3d8convrt_PixelToRGBA(rgba, &pixel, static_cast<int32_t>(raster->format) << 8);
  uint32_t argb = 0;
  d3d8convrt_RGBAToPixel(&argb, rgba, RASTER_FORMAT_8888);
  return argb;
}

bool clearZ(Raster* raster, const Rect& rect) {
  auto* depth = static_cast<IDirect3DSurface8*>(d3d8raster_GetExt(d3d8raster_TopLevel(raster))->resource);
  IDirect3DSurface8* target = nullptr;
  IDirect3DSurface8* previousDepth = nullptr;
  g.device->GetRenderTarget(&target);
  g.device->GetDepthStencilSurface(&previousDepth);
  // A depth surface the target cannot take is not cleared in place of another.
  bool done = depth != nullptr && g.device->SetRenderTarget(target, depth) == D3D_OK;
  if (done) {
    const D3DRECT area = onTarget(raster, rect);
    done = g.device->Clear(1, &area, D3DCLEAR_ZBUFFER, 0, 1.0f, 0) == D3D_OK;
    g.device->SetRenderTarget(target, previousDepth);
  }
  // Both Get calls returned references, which are released here whether or not the clear happened.
  if (previousDepth != nullptr) previousDepth->Release();
  if (target != nullptr) target->Release();
  return done;
}

bool clearCameraTexture(Raster* raster, const Rect& rect, uint32_t value) {
  // The destructor puts the previous render target back after the return value has been computed.
  TextureTarget target(d3d8raster_TopLevel(raster));
  const D3DRECT area = onTarget(raster, rect);
  // The clear's own result is ignored; success is decided by the copy, which succeeds at once when
  // the texture really was the target.
  g.device->Clear(1, &area, D3DCLEAR_TARGET, clearColour(raster, value), 1.0f, 0);
  // Only what was cleared goes into the texture, so the rest keeps its pixels.
  return target.copyFromMainTarget(area);
}

int32_t clearContext(const Rect* rect, uint32_t value) {
  Raster* context = s.context;
  if (context == nullptr) {
    fail(BAERR_NORASTERCONTEXT);
    return FALSE;
  }
  Rect area;
  // A rectangle entirely outside the context clears nothing and counts as success.
  if (!clipToRaster(context, rect, &area)) return TRUE;
  switch (context->type) {
    case RASTER_NORMAL:
    case RASTER_TEXTURE:
      return fillRect(context, area, value);
    case RASTER_ZBUFFER:
      return clearZ(context, area);
    case RASTER_CAMERA: {
      const D3DRECT target = onTarget(context, area);
      // A camera raster is cleared directly on the current render target at its offset.
      return g.device->Clear(1, &target, D3DCLEAR_TARGET, clearColour(context, value), 1.0f, 0) == D3D_OK;
    }
    case RASTER_CAMERATEXTURE:
      return clearCameraTexture(context, area, value);
    default:
      fail(errUnsupported);
      return FALSE;
  }
}

}  // namespace

// Nothing is checked: a null context is stored too, and the clears then fail with
// BAERR_NORASTERCONTEXT.
int32_t d3d8raster_SetContext(void*, void* raster, int32_t) {
  s.context = static_cast<Raster*>(raster);
  return TRUE;
}

int32_t d3d8raster_ClearRect(void*, void* rect, int32_t pixelValue) {
  if (rect == nullptr) return FALSE;
  return clearContext(static_cast<const Rect*>(rect), static_cast<uint32_t>(pixelValue));
}

int32_t d3d8raster_Clear(void*, void*, int32_t pixelValue) {
  if (s.context == nullptr) {
    fail(BAERR_NORASTERCONTEXT);
    return FALSE;
  }
  // The whole context, which clipToRaster then leaves unchanged.
  const Rect whole = {0, 0, s.context->width, s.context->height};
  return clearContext(&whole, static_cast<uint32_t>(pixelValue));
}
