/*
 * Keeps every overlay buffer in one list ordered by priority and turns each buffer's 32-bit pixels
 * into one textured quad drawn in front of the scene's camera. A new buffer goes to the front of
 * the list. CreateTextures cuts the pixels into tiles, each a sub-raster of one texture over the
 * buffer's own memory, and builds the quad's clump. Present marks the tiles a rectangle touches,
 * and Draw uploads those, then sets the camera's frame to the identity for a moment to place and
 * render the quad with blending, z test and fog changed. Looks and DrawsAsFrom compare what
 * DrawAll would show with an earlier record of it.
 */
#include "game/world/facetbuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "facet/world/bamateri.h"
#include "game/world/camera.h"
#include "game/world/enginestate.h"
#include "game/world/scene.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

// CreateTextures clamps both requested tile sides to this range.
constexpr int32_t kSmallestTile = 32;
constexpr int32_t kLargestTile = 256;
// TileSizes only lets a tile reach past the edge once it is 32 high, so it reaches less than 32
// rows past it; these rows are allocated below the picture.
constexpr int32_t kSpareRows = 32;
// BringToFront puts a buffer this far above the last one in the list.
constexpr int32_t kPriorityStep = 100;
// AssignDepths gives the first buffer in the list 0.51 and each following one 0.0001 less; the
// third gets 0.5098.
constexpr float kFirstDepth = 0.51f;
constexpr float kDepthStep = 0.0001f;
// The device samples pixels at their integer centres: the quad's edges lie half a pixel before
// them, so that each pixel takes its texel's centre.
constexpr float kPixelCorner = -0.5f;

// Place adds each buffer to this list and the destructor takes it out.
TBArray<FacetBuffer*> gBuffers(0, 5);
// Shared by all buffers, so each upload number is unique across them.
uint64_t gUploads = 0;

// Null when there is no current scene.
Camera* SceneCamera() { return CurrentScene != nullptr ? CurrentScene->camera : nullptr; }

// The sizes of the tiles along one side: halve the largest while it is above 32 and above what is
// left; the last tile may reach past the side.
std::vector<int32_t> TileSizes(int32_t largest, int32_t side) {
  // Example with largest 256 and side 300: 256 fits; 44 is left, so 256 halves to 32; then 12 is
  // left and 32 stays. The sizes are 256, 32, 32, which reach 20 pixels past the side. A side of 0
  // or less gives no tiles.
  std::vector<int32_t> sizes;
  int32_t size = largest;
  for (int32_t left = side; left > 0; left -= size) {
    while (size > kSmallestTile && size > left) size /= 2;
    sizes.push_back(size);
  }
  return sizes;
}

// The engine's setter takes the value as a pointer.
void SetState(int32_t state, uintptr_t value) { baimmedi_RenderStateSet(state, reinterpret_cast<void*>(value)); }

// The opacity as a vertex alpha; out of range (or not a number) is clamped, as SetAlpha does.
uint8_t OpacityByte(float alpha) {
  // The negated test also sends NaN and negatives to 0.
  if (!(alpha > 0.0f)) return 0;
  if (alpha >= 1.0f) return 255;
  // For example, 0.5 gives 127.5, which rounds to 128.
  return static_cast<uint8_t>(std::lround(alpha * 255.0f));
}

// The clump BuildQuad makes has one atomic, whose geometry the callback stores.
Geometry* GridGeometry(Clump* clump) {
  Geometry* geometry = nullptr;
  baclump_ForAllAtomics(
      clump,
      [](Atomic* atomic, void* data) {
        *static_cast<Geometry**>(data) = atomic->geometry;
        return atomic;
      },
      &geometry);
  return geometry;
}

// Whether every pixel of the image has alpha 255.
bool Opaque(const Image& image) {
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.pixels + static_cast<size_t>(y) * static_cast<size_t>(image.stride);
    // Byte 3 of each 4-byte pixel is its alpha; rows are stride bytes apart.
    for (int32_t x = 0; x < image.width; ++x)
      if (row[4 * x + 3] != 255) return false;
  }
  return true;
}

uintptr_t GetState(int32_t state) {
  // Stays 0 when the getter writes nothing.
  uintptr_t value = 0;
  baimmedi_RenderStateGet(state, &value);
  return value;
}

}  // namespace

TBArray<FacetBuffer*>& FacetBuffer::List() { return gBuffers; }

FacetBuffer::FacetBuffer(int32_t width, int32_t height, int32_t format, bool allocate)
    : TBBuffer(width, height, format, false) {
  // TBAssert reports when its condition holds; construction still goes on, and CreateTextures
  // later refuses the buffer.
  TBAssert(image.bytesPerPixel != 4, ("Pixel format not supported: " + std::to_string(format)).c_str());
  // Allocating here, rather than in the base constructor, calls this class's AllocateImage, with
  // its spare rows.
  if (allocate) AllocateImage();
  Place();
}

FacetBuffer::FacetBuffer(int32_t width, int32_t height, const TBColor& colour)
    : TBBuffer(0, 0, TBPF_NONE, false), fillColour(colour), colourOnly(true) {
  image.width = width;
  image.height = height;
  clip = TBRect{0, 0, width, height};
  Place();
}

void FacetBuffer::Place() {
  window = TBTheSysWindow != nullptr ? TBTheSysWindow->mainWindow : nullptr;
  // Through SetPriority this inserts the buffer into the list; with an empty list it keeps its
  // priority of 0.
  BringToFront(true);
}

FacetBuffer::~FacetBuffer() {
  // Walks backwards so that a removal does not skip the next entry.
  for (int i = gBuffers.count - 1; i >= 0; --i) {
    if (gBuffers[i] == this) gBuffers.Remove(i);
  }
  TBEvents.ForgetBuffer(this);
  // Frees the clump, tiles, material and texture.
  DestroyTextures();
}

void FacetBuffer::AllocateImage() {
  // An existing image or a non-positive size leaves the image unallocated; CreateTextures then
  // refuses a buffer with no pixels.
  if (image.pixels != nullptr || image.width <= 0 || image.height <= 0 || image.pitch <= 0) return;
  // Spare rows below the picture: the last row of tiles may reach past it.
  const int64_t bytes = static_cast<int64_t>(image.pitch) * (static_cast<int64_t>(image.height) + kSpareRows);
  // Sizes beyond the int32 range are not allocated.
  if (bytes > std::numeric_limits<int32_t>::max()) return;
  // calloc clears the pixels; if it fails, pixels stays null.
  image.pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
}

bool FacetBuffer::SetVisible(bool on) {
  const bool was = visible;
  visible = on;
  return was;
}

bool FacetBuffer::SetDepth(float to) {
  depth = to;
  // AssignDepths later overwrites the depth of every listed buffer.
  return to != 0.0f;
}

int32_t FacetBuffer::SetPriority(int32_t to, bool reassignDepths) {
  const int32_t previous = priority;
  priority = to;
  for (int i = gBuffers.count - 1; i >= 0; --i) {
    if (gBuffers[i] == this) gBuffers.Remove(i);
  }
  int at = 0;
  while (at < gBuffers.count && gBuffers[at]->priority <= to) ++at;
  gBuffers.Insert(at, this);
  if (reassignDepths) AssignDepths();
  return previous;
}

void FacetBuffer::BringToFront(bool reassignDepths) {
  FacetBuffer* last = gBuffers.count > 0 ? gBuffers[gBuffers.count - 1] : nullptr;
  // A buffer already last is removed and inserted again with its own priority, so it stays last.
  SetPriority(last == nullptr || last == this ? priority : last->priority + kPriorityStep, reassignDepths);
}

void FacetBuffer::AssignDepths() {
  float at = kFirstDepth;
  for (int i = 0; i < gBuffers.count; ++i) {
    // In list order, so a lower priority gets a larger depth and lies behind.
    gBuffers[i]->depth = at;
    at -= kDepthStep;
  }
}

void FacetBuffer::DrawAll() {
  for (int i = 0; i < gBuffers.count; ++i) {
    FacetBuffer* buffer = gBuffers[i];
    // Calls the member-function pointer on the buffer when one is set.
    if (void (FacetBuffer::*draw)() = buffer->drawOverride) {
      (buffer->*draw)();
    } else {
      buffer->Draw();
    }
  }
}

std::vector<FacetBuffer::Look> FacetBuffer::Looks() {
  std::vector<Look> looks;
  looks.reserve(static_cast<size_t>(gBuffers.count));
  for (int i = 0; i < gBuffers.count; ++i) {
    const FacetBuffer* buffer = gBuffers[i];
    // Nothing of it reaches the frame: neither its place nor tiles it never uploads matter.
    if (!buffer->Shows()) {
      // Only the pointer is recorded, so nothing else about a hidden buffer can make two looks
      // differ.
      looks.push_back({buffer, nullptr, false, false, 0, 0, 0, 0, 0, 0.0f});
      continue;
    }
    bool waiting = false;
    // Stops at the first dirty tile.
    for (int32_t t = 0; t < buffer->columns * buffer->rows && !waiting; ++t) waiting = buffer->tiles[t].dirty;
    // Without a material the colour is 0.
    const RGBA c = buffer->material != nullptr ? buffer->material->color : RGBA{};
    // Alpha is widened before it moves into the top byte. Red 255 and alpha 128 give 0x800000FF.
    const uint32_t colour = c.red | c.green << 8 | c.blue << 16 | static_cast<uint32_t>(c.alpha) << 24;
    looks.push_back({buffer, buffer->clump, buffer->visible, waiting, buffer->upload, OpacityByte(buffer->alpha),
                     colour, buffer->presentX, buffer->presentY, buffer->depth});
  }
  return looks;
}

bool FacetBuffer::DrawsAsFrom(const std::vector<Look>& drawn) {
  for (int i = 0; i < gBuffers.count; ++i)
    if (gBuffers[i]->drawOverride != nullptr || gBuffers[i]->DrawsAnew()) return false;
  // A tile presented since shows as waiting, pixels uploaded since by another draw as a new upload:
  // a drawn buffer's tiles are all uploaded by its draw.
  return Looks() == drawn;
}

void FacetBuffer::Present(const TBRect& rect) {
  // Nothing is marked before CreateTextures or for an empty rectangle.
  if (tiles == nullptr || rect.w <= 0 || rect.h <= 0) return;
  // Kept in 64 bits so that x + w cannot overflow.
  const int64_t left = rect.x, top = rect.y, right = left + rect.w, bottom = top + rect.h;
  int64_t y = 0;
  for (int32_t row = 0; row < rows; ++row) {
    // Every tile in a row has the row's height, taken from its first tile.
    const int32_t height = tiles[row * columns].height;
    int64_t x = 0;
    for (int32_t column = 0; column < columns; ++column) {
      Tile& tile = tiles[row * columns + column];
      // The bounds are strict, so a rectangle only touching a tile's edge leaves it clean. With
      // 256-wide tiles, x = 256 and w = 10 mark only column 1.
      if (left < x + tile.width && right > x && top < y + height && bottom > y) tile.dirty = true;
      x += tile.width;
    }
    y += height;
  }
}

// ---- the quad ----------------------------------------------------------------------------------

bool FacetBuffer::CreateTextures(int32_t tileWidth, int32_t tileHeight) {
  // An existing clump means the textures were made already.
  if (tileWidth < 0 || tileHeight < 0 || clump != nullptr) return false;
  if (!EngineRunning()) {
    TBErrorMessage("FacetBuffer::CreateTextures: the engine does not run");
    return false;
  }
  // A colour-only buffer needs no pixels.
  if (!colourOnly && (image.bytesPerPixel != 4 || image.pixels == nullptr)) {
    TBErrorMessage("FacetBuffer::CreateTextures: no 32-bit pixels to make tiles of");
    return false;
  }
  if (image.width <= 0 || image.height <= 0) return false;
  // For example, 1000 becomes 256 and 0 becomes 32.
  tileWidth = std::clamp(tileWidth, kSmallestTile, kLargestTile);
  tileHeight = std::clamp(tileHeight, kSmallestTile, kLargestTile);
  // A colour-only buffer is one tile of its full size.
  const std::vector<int32_t> widths = colourOnly ? std::vector<int32_t>{image.width} : TileSizes(tileWidth, image.width);
  const std::vector<int32_t> heights =
      colourOnly ? std::vector<int32_t>{image.height} : TileSizes(tileHeight, image.height);
  const size_t count = widths.size() * heights.size();
  // calloc leaves every tile's image and raster null and its flags false.
  tiles = static_cast<Tile*>(std::calloc(count, sizeof(Tile)));
  if (TBAssert(tiles == nullptr, "Texture allocation failed")) return false;
  columns = static_cast<int32_t>(widths.size());
  rows = static_cast<int32_t>(heights.size());

  material = bamateri_Create();
  if (material != nullptr) material->color = {fillColour.r, fillColour.g, fillColour.b, fillColour.a};
  // If the texture cannot be made, the tiles get no image or raster and the quad shows the
  // material alone.
  if (!colourOnly && BuildTexture() && material != nullptr) bamateri_SetTexture(material, texture);
  int32_t y = 0;
  for (int32_t row = 0; row < rows; ++row) {
    int32_t x = 0;
    for (int32_t column = 0; column < columns; ++column) {
      Tile& tile = tiles[row * columns + column];
      tile.width = widths[column];
      tile.height = heights[row];
      // Without a texture the tile keeps null image and raster, so Draw never uploads it.
      if (texture != nullptr) BuildTile(tile, x, y);
      // The first Draw uploads every tile.
      tile.dirty = true;
      x += tile.width;
    }
    y += heights[row];
  }
  if (!BuildQuad()) {
    // Frees the tiles, material and texture made above.
    DestroyTextures();
    return false;
  }
  return true;
}

// One texture of the buffer's size; the tiles upload into it.
bool FacetBuffer::BuildTexture() {
  Image* whole = baimage_Create(image.width, image.height, 8 * image.bytesPerPixel);
  if (TBAssert(whole == nullptr, "Unable to create Facet Image")) return false;
  whole->pixels = image.pixels;  // the buffer's own memory: no copy
  whole->stride = image.pitch;
  // Alpha in the first pixel while the format is chosen, so that a format with alpha is.
  const uint8_t kept = image.pixels[3];
  // Byte 3 is the first pixel's alpha; the original value is put back right after the search.
  image.pixels[3] = 128;
  int32_t width = 0, height = 0, depthBits = 0;
  uint32_t format = 0;
  const bool found = baimras_FindRasterFormat(whole, RASTER_TEXTURE, &width, &height, &depthBits, &format) != nullptr;
  image.pixels[3] = kept;
  baimage_Destroy(whole);
  if (!found) {
    TBErrorMessage("Failed to find raster format.");
    return false;
  }
  // A buffer larger than the device's largest texture would be drawn shrunk: it gets none.
  Raster* raster = width == image.width && height == image.height ? baraster_Create(width, height, depthBits, format)
                                                                   : nullptr;
  if (TBAssert(raster == nullptr, "Unable to create Facet Raster")) return false;
  texture = batextur_Create(raster);
  if (texture == nullptr) {
    baraster_Destroy(raster);
    return false;
  }
  // Nearest filtering: each screen pixel takes exactly one texel.
  texture->filterAddressing = FILTER_NEAREST | ADDRESS_WRAP << 8 | ADDRESS_WRAP << 12;
  return true;
}

// The tile's pixels (cut at the buffer's edges) and its rectangle of the texture.
bool FacetBuffer::BuildTile(Tile& tile, int32_t x, int32_t y) {
  // Cut at the buffer's edge: a 32-wide tile at x = 288 of a 300-wide buffer gets 12 columns.
  const int32_t width = std::min(tile.width, image.width - x);
  const int32_t height = std::min(tile.height, image.height - y);
  tile.image = baimage_Create(width, height, 8 * image.bytesPerPixel);
  if (TBAssert(tile.image == nullptr, "Unable to create Facet Image")) return false;
  // Points into the buffer's memory at the tile's corner, 4 bytes a pixel, with the buffer's pitch
  // as its stride.
  tile.image->pixels = image.pixels + static_cast<size_t>(y) * image.pitch + static_cast<size_t>(x) * 4;
  tile.image->stride = image.pitch;
  // An empty raster is made first and then turned into the tile's rectangle of the texture's
  // raster; on failure it is destroyed.
  tile.raster = baraster_Create(0, 0, 0, 0);
  const Rect area{x, y, width, height};
  if (tile.raster != nullptr && baraster_SubRaster(tile.raster, texture->raster, &area) == nullptr) {
    baraster_Destroy(tile.raster);
    tile.raster = nullptr;
  }
  // The result is true when the raster exists; CreateTextures does not check it.
  return !TBAssert(tile.raster == nullptr, "Unable to create Facet Raster");
}

// One quad over the whole buffer, one material: one draw.
bool FacetBuffer::BuildQuad() {
  Camera* scene = SceneCamera();
  // Without a camera the quad starts at the origin.
  const float halfWidth = scene != nullptr ? static_cast<float>(scene->Width()) * 0.5f : 0.0f;
  const float halfHeight = scene != nullptr ? static_cast<float>(scene->Height()) * 0.5f : 0.0f;
  // From the buffer's edge inward: x points left, y up.
  const float xs[2] = {halfWidth - kPixelCorner, halfWidth - kPixelCorner - static_cast<float>(image.width)};
  const float ys[2] = {halfHeight - kPixelCorner, halfHeight - kPixelCorner - static_cast<float>(image.height)};
  const uint32_t format = GEOMETRY_POSITIONS | GEOMETRY_PRELIT |
                          (colourOnly ? GEOMETRY_MODULATEMATERIALCOLOR : GEOMETRY_TEXTURED);
  Geometry* geometry = bageomet_Create(4, 2, format);
  if (geometry == nullptr) return false;
  MorphTarget& target = geometry->morphTarget[0];
  gridOpacity = OpacityByte(alpha);
  for (int32_t n = 0; n < 4; ++n) {
    // Vertex 0 is (xs[0], ys[0]), 1 is (xs[1], ys[0]), 2 is (xs[0], ys[1]) and 3 is (xs[1],
    // ys[1]); the texture coordinates are (i, j), so vertex 3 gets (1, 1).
    const int32_t i = n & 1, j = n >> 1;
    target.verts[n] = {xs[i], ys[j], 0.0f};
    // White vertex colours whose alpha carries the opacity.
    geometry->preLitLum[n] = {255, 255, 255, gridOpacity};
    if (!colourOnly) geometry->texCoords[0][n] = {static_cast<float>(i), static_cast<float>(j)};
  }
  // Counter-clockwise on the screen: the engine culls clockwise faces.
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[0], 0, 3, 1);
  bageomet_SetTriangleVertexIndices(geometry, &geometry->triangles[1], 0, 2, 3);
  if (material != nullptr) {
    bageomet_SetTriangleMaterial(geometry, &geometry->triangles[0], material);
    bageomet_SetTriangleMaterial(geometry, &geometry->triangles[1], material);
  }
  // The bounding sphere gives the engine the quad's extent.
  bageomet_CalcMorphTargetBoundingSphere(&target, &target.boundingSphere);
  bageomet_Unlock(geometry);

  clump = baclump_Create();
  // Each object is made only when the one before it exists; on failure every object made so far is
  // destroyed.
  Frame* clumpFrame = clump != nullptr ? baframe_Create() : nullptr;
  Frame* atomicFrame = clumpFrame != nullptr ? baframe_Create() : nullptr;
  Atomic* atomic = atomicFrame != nullptr ? baclump_CreateAtomic() : nullptr;
  if (atomic == nullptr) {
    if (atomicFrame != nullptr) baframe_Destroy(atomicFrame);
    if (clumpFrame != nullptr) baframe_Destroy(clumpFrame);
    if (clump != nullptr) baclump_Destroy(clump);
    clump = nullptr;
    bageomet_Destroy(geometry);
    return false;
  }
  baclump_SetFrame(clump, clumpFrame);
  baframe_AddChild(clumpFrame, atomicFrame);
  baclump_SetAtomicFrame(atomic, atomicFrame);
  baclump_SetAtomicGeometry(atomic, geometry, 0);
  baclump_AddAtomic(clump, atomic);
  bageomet_Destroy(geometry);  // the atomic holds it
  return true;
}

void FacetBuffer::DestroyTextures() {
  // The clump goes first because it holds the geometry that uses the material.
  if (clump != nullptr) baclump_Destroy(clump);
  clump = nullptr;
  if (tiles != nullptr) {
    for (int32_t i = 0; i < columns * rows; ++i) {
      // The tiles' rasters are sub-rasters of the texture's raster, so they go before the texture.
      if (tiles[i].raster != nullptr) baraster_Destroy(tiles[i].raster);
      if (tiles[i].image != nullptr) baimage_Destroy(tiles[i].image);
    }
    std::free(tiles);
    tiles = nullptr;
  }
  if (material != nullptr) bamateri_Destroy(material);
  material = nullptr;
  if (texture != nullptr) batextur_Destroy(texture);  // with its raster
  texture = nullptr;
  // Zero counts keep later loops over the tiles from running, so calling this again does nothing.
  columns = rows = 0;
}

// ---- drawing -----------------------------------------------------------------------------------

// The vertex colours' alpha; the pipeline instances them again at the next render.
void FacetBuffer::SetGridOpacity(uint8_t opacity) {
  Geometry* geometry = GridGeometry(clump);
  // If the lock fails, gridOpacity is left unchanged and the next Draw tries again.
  if (geometry == nullptr || bageomet_Lock(geometry, GEOMETRY_LOCKPRELIGHT) == nullptr) return;
  for (int32_t i = 0; i < geometry->numVertices; ++i) geometry->preLitLum[i].alpha = opacity;
  bageomet_Unlock(geometry);
  gridOpacity = opacity;
}

void FacetBuffer::Draw() {
  if (clump == nullptr || !visible) return;
  // A colour-only buffer has no texture, so it always blends.
  bool opaque = texture != nullptr;
  bool uploaded = false;
  for (int32_t i = 0; i < columns * rows; ++i) {
    Tile& tile = tiles[i];
    if (tile.dirty && tile.raster != nullptr && tile.image != nullptr) {
      baimras_RasterSetFromImage(tile.raster, tile.image);
      // Opacity is worked out again only for uploaded tiles; the others keep their last result.
      tile.opaque = Opaque(*tile.image);
      uploaded = true;
    }
    // Cleared even for tiles that cannot upload, so they never show as waiting.
    tile.dirty = false;
    opaque = opaque && tile.opaque;
  }
  if (uploaded) upload = ++gUploads;
  const uint8_t opacity = OpacityByte(alpha);
  // The uploads above still happen at opacity 0.
  if (opacity == 0) return;
  if (opacity != gridOpacity) SetGridOpacity(opacity);
  Camera* scene = SceneCamera();
  if (scene == nullptr || scene->frame == nullptr || scene->Width() <= 0 || scene->Height() <= 0) return;

  // The quad is placed in the camera's own space: the camera stands at the origin meanwhile.
  scene->EndUpdate();
  // The camera's modelling matrix is saved and restored after rendering.
  const Matrix saved = scene->frame->modelling;
  baframe_SetIdentity(scene->frame);
  baframe_GetLTM(scene->frame);

  Frame* placed = baclump_GetFrame(clump);
  // The quad is moved to the buffer's place at its depth in front of the camera.
  const V3d at{static_cast<float>(presentX), static_cast<float>(presentY), depth};
  baframe_Translate(placed, &at, COMBINE_REPLACE);
  const V2d view = scene->camera->viewWindow;
  // The size of one screen pixel at the distance depth. With view.x 0.5, a width of 800 and a
  // depth of 0.51: 0.51 x 0.5 x 2 / 800 = 0.0006375.
  const V3d pixel{depth * view.x * 2.0f / static_cast<float>(scene->Width()),
                  depth * view.y * 2.0f / static_cast<float>(scene->Height()), 1.0f};
  baframe_Scale(placed, &pixel, COMBINE_POSTCONCAT);

  if (scene->BeginUpdate()) {
    // The blend and fog states are read so they can be restored after the render.
    const uintptr_t source = GetState(ENGINESTATE_SRCBLEND);
    const uintptr_t destination = GetState(ENGINESTATE_DESTBLEND);
    const uintptr_t fog = GetState(ENGINESTATE_FOGENABLE);
    // Opaque pixels at full opacity replace what lies below: the same pixels without reading them.
    const bool replaces = opaque && opacity == 255;
    SetState(ENGINESTATE_SRCBLEND, replaces ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
    SetState(ENGINESTATE_DESTBLEND, replaces ? D3DBLEND_ZERO : D3DBLEND_INVSRCALPHA);
    // With the z test and fog off, scene geometry cannot hide the overlay and fog cannot tint it.
    SetState(ENGINESTATE_ZTESTENABLE, 0);
    SetState(ENGINESTATE_FOGENABLE, 0);
    baclump_Render(clump);
    SetState(ENGINESTATE_SRCBLEND, source);
    SetState(ENGINESTATE_DESTBLEND, destination);
    SetState(ENGINESTATE_FOGENABLE, fog);
    SetState(ENGINESTATE_ZTESTENABLE, 1);
    scene->EndUpdate();
  }
  // Restored even when BeginUpdate failed; the final BeginUpdate leaves the camera updating, as it
  // was on entry.
  baframe_Transform(scene->frame, &saved, COMBINE_REPLACE);
  baframe_GetLTM(scene->frame);
  scene->BeginUpdate();
}
