// Direct3D 8 rasters: one raster rendered into the context: a surface copy between rasters of one
// format and size, or a textured quad onto a camera raster or camera texture.
#include "facet/driver/d3d8/d3d8raster.h"

#include <iterator>
#include <memory>

#include "facet/driver/d3d8/d3d82drend.h"
#include "facet/driver/d3d8/d3d8raster_internal.h"
#include "facet/driver/d3d8/d3d8rendst.h"

using namespace d3d8rasters;

namespace {

// Driver state supplying the device.
D3D8Driver& g = d3d8driver;
// Shared raster state; rendering goes into its current context.
RasterState& s = state;

// The message sent with errDriver for every rejected source and context pair.
constexpr const char* renderCombination = "SRC, DST Raster render combination not supported";

// A straight copy with no scaling, so the size must equal the source and both formats must match.
// For example, a 32x32 source at offset (16,0), drawn at (10,20) into a context at offset (4,4),
// copies the area (16,0)-(48,32) to (14,24).
bool surfaceCopy(Raster* source, Raster* context, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width != source->width || height != source->height || source->format != context->format) {
    fail(errDriver, renderCombination);
    return false;
  }
  IDirect3DSurface8* from = surfaceForCopy(source);
  IDirect3DSurface8* to = surfaceForCopy(context);
  const RECT area = {source->offsetX, source->offsetY, source->offsetX + width, source->offsetY + height};
  const POINT at = {context->offsetX + x, context->offsetY + y};
  const bool done = from != nullptr && to != nullptr && g.device->CopyRects(from, &area, 1, to, &at) == D3D_OK;
  // Both references are released whether or not the copy succeeded.
  if (from != nullptr) from->Release();
  if (to != nullptr) to->Release();
  if (!done) fail(errDriver, renderCombination);
  return done;
}

// The engine and Direct3D states the textured quad changes, read first and set back after.
struct QuadStates {
  // The saved values sit in engineValues at the same index as their state.
  static constexpr int32_t engine[] = {ENGINESTATE_TEXTURERASTER, ENGINESTATE_TEXTUREADDRESSU,
                                       ENGINESTATE_TEXTUREADDRESSV, ENGINESTATE_TEXTUREFILTER,
                                       ENGINESTATE_SRCBLEND,        ENGINESTATE_DESTBLEND,
                                       ENGINESTATE_VERTEXALPHAENABLE, ENGINESTATE_FOGENABLE};
  uintptr_t engineValues[std::size(engine)] = {};
  DWORD zEnable = 0, cullMode = 0, colourOp = 0, colourArg1 = 0;

  // Reads every state on construction, and the destructor sets each back. Scoping the object
  // inside the draw block restores them before the scene ends.
  QuadStates() {
    for (size_t i = 0; i < std::size(engine); ++i) d3d8rendst_RenderStateGet(engine[i], &engineValues[i]);
    d3d8rendst_GetRenderState(D3DRS_ZENABLE, &zEnable);
    d3d8rendst_GetRenderState(D3DRS_CULLMODE, &cullMode);
    d3d8rendst_GetTextureStageState(0, D3DTSS_COLOROP, &colourOp);
    d3d8rendst_GetTextureStageState(0, D3DTSS_COLORARG1, &colourArg1);
  }
  ~QuadStates() {
    for (size_t i = 0; i < std::size(engine); ++i) {
      d3d8rendst_RenderStateSet(engine[i], reinterpret_cast<void*>(engineValues[i]));
    }
    d3d8rendst_SetRenderState(D3DRS_ZENABLE, zEnable);
    d3d8rendst_SetRenderState(D3DRS_CULLMODE, cullMode);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG1, colourArg1);
  }
};

// For a camera-texture context, a TextureTarget is made for its top-level raster before drawing.
// After the scene, the context's whole area is copied from the main target. The viewport covers
// the context's area at its offset.
bool texturedQuad(Raster* source, Raster* context, int32_t x, int32_t y, int32_t width, int32_t height, bool scaled,
                  bool withAlpha) {
  std::unique_ptr<TextureTarget> target;
  if (context->type == RASTER_CAMERATEXTURE) target = std::make_unique<TextureTarget>(d3d8raster_TopLevel(context));
  const D3DVIEWPORT8 viewport = {static_cast<DWORD>(context->offsetX), static_cast<DWORD>(context->offsetY),
                                 static_cast<DWORD>(context->width), static_cast<DWORD>(context->height), 0.0f, 1.0f};
  g.device->SetViewport(&viewport);
  // Inside a camera update the scene is open already and stays open.
  const bool ownScene = d3d8device_BeginScene() != 0;
  bool drawn;
  {
    QuadStates saved;
    Raster* top = d3d8raster_TopLevel(source);
    d3d8rendst_SetRaster(top, 0);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d8rendst_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Blending is on only when alpha is wanted and the texture's extension reports alpha.
    if (withAlpha && d3d8raster_RasterHasAlpha(top)) {
      d3d8rendst_SetVertexAlpha(TRUE);
      d3d8rendst_SetSrcBlend(D3DBLEND_SRCALPHA);
      d3d8rendst_SetDestBlend(D3DBLEND_INVSRCALPHA);
    } else {
      d3d8rendst_SetVertexAlpha(FALSE);
      // A texture with alpha turns blending on by itself: one source, no destination replaces.
      d3d8rendst_SetSrcBlend(D3DBLEND_ONE);
      d3d8rendst_SetDestBlend(D3DBLEND_ZERO);
    }
    d3d8rendst_RenderStateSet(ENGINESTATE_FOGENABLE, nullptr);
    d3d8rendst_SetTextureFilter(scaled ? FILTER_LINEAR : FILTER_NEAREST);
    d3d8rendst_SetTextureAddress(D3DTADDRESS_CLAMP);
    d3d8rendst_SetRenderState(D3DRS_ZENABLE, FALSE);
    d3d8rendst_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The texture coordinates select the source's area inside its top-level texture. For a 256x128
    // top with a 64x32 source at (64,32), u runs from 0.25 to 0.5 and v from 0.25 to 0.5.
    const float tw = static_cast<float>(top->width), th = static_cast<float>(top->height);
    const float u0 = source->offsetX / tw, u1 = (source->offsetX + source->width) / tw;
    const float v0 = source->offsetY / th, v1 = (source->offsetY + source->height) / th;
    const float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    const float x1 = static_cast<float>(x + width), y1 = static_cast<float>(y + height);
    // Strip order is top-left, top-right, bottom-left, bottom-right. Each vertex has z 0, rhw 1
    // and white colour.
    ScrSpace2DVertex quad[4] = {{x0, y0, 0.0f, 1.0f, 0xFFFFFFFF, u0, v0},
                                {x1, y0, 0.0f, 1.0f, 0xFFFFFFFF, u1, v0},
                                {x0, y1, 0.0f, 1.0f, 0xFFFFFFFF, u0, v1},
                                {x1, y1, 0.0f, 1.0f, 0xFFFFFFFF, u1, v1}};
    drawn = d3d82drend_RenderPrimitive(PRIMTYPE_TRISTRIP, quad, 4) != 0;
  }
  if (ownScene) d3d8device_EndScene();
  if (target != nullptr) {
    const D3DRECT whole = onTarget(context, {0, 0, context->width, context->height});
    // The copy is attempted even when the draw failed, and both results must succeed.
    drawn = target->copyFromMainTarget(whole) && drawn;
  }
  return drawn;
}

// Draws the source into the current context. Both must be textures or camera rasters.
int32_t renderInto(Raster* source, int32_t x, int32_t y, int32_t width, int32_t height, bool scaled, bool withAlpha) {
  Raster* context = s.context;
  if (source == nullptr || context == nullptr) {
    fail(BAERR_NORASTERCONTEXT);
    return FALSE;
  }
  // A source of type 3 returns TRUE with nothing drawn.
  if (source->type == 3) return TRUE;
  const bool sourceKnown = hasTexture(source->type) || source->type == RASTER_CAMERA;
  const bool contextKnown = hasTexture(context->type) || context->type == RASTER_CAMERA;
  if (!sourceKnown || !contextKnown) {
    fail(errDriver, renderCombination);
    return FALSE;
  }
  // A texture drawn onto a camera raster or camera texture becomes a quad. A camera source, or a
  // texture context, takes the surface copy and so needs matching size and format.
  const bool onCamera = context->type == RASTER_CAMERA || context->type == RASTER_CAMERATEXTURE;
  if (onCamera && source->type != RASTER_CAMERA) {
    return texturedQuad(source, context, x, y, width, height, scaled, withAlpha);
  }
  return surfaceCopy(source, context, x, y, width, height);
}

}  // namespace

// Draws unscaled at the source's size, with alpha blending allowed.
int32_t d3d8raster_Render(void* raster, void* point, int32_t) {
  const auto* p = static_cast<const Point*>(point);
  auto* source = static_cast<Raster*>(raster);
  if (p == nullptr || source == nullptr) return FALSE;
  return renderInto(source, p->x, p->y, source->width, source->height, false, true);
}

// Draws scaled to the rectangle with linear filtering. A null raster is rejected in renderInto.
int32_t d3d8raster_RenderScaled(void* raster, void* rect, int32_t) {
  const auto* r = static_cast<const Rect*>(rect);
  if (r == nullptr) return FALSE;
  return renderInto(static_cast<Raster*>(raster), r->x, r->y, r->w, r->h, true, true);
}

// Like d3d8raster_Render but never blends with alpha.
int32_t d3d8raster_RenderFast(void* raster, void* point, int32_t) {
  const auto* p = static_cast<const Point*>(point);
  auto* source = static_cast<Raster*>(raster);
  if (p == nullptr || source == nullptr) return FALSE;
  return renderInto(source, p->x, p->y, source->width, source->height, false, false);
}
