// 2D overlays on the 3D view. A FacetBuffer is a Toolbox buffer of 32-bit pixels drawn as one quad
// (an engine clump) that Draw puts in front of the scene's camera so that one buffer pixel covers one
// screen pixel, alpha-blended: one texture of the buffer's size, one material, one draw. The pixels
// are cut into tiles of 32 to 256 pixels a side, each an engine image over the buffer's own memory
// (no copy) and its rectangle of the texture (a sub-raster); Present marks the tiles a changed
// rectangle touches and Draw uploads only those.
//
// A buffer whose uploaded pixels are all opaque, at full opacity, replaces what lies below without
// blending.
//
// Every buffer stands in one list in ascending draw priority (equal priorities in the order they
// were placed); DrawAll draws the list in order, so a higher priority lies on top, and the depths
// step from 0.51 down by 0.0001, nearer for higher priorities. A new buffer comes to the front,
// 100 above the last. The placement is the Toolbox's: screen x = local x - presentX.
//
// The buffer's opacity (TBBuffer::alpha, 1.0 from construction) scales how strongly its pixels are
// drawn: the quad's vertex colours carry it as their alpha, which the device multiplies with each
// pixel's own; a buffer at opacity 0 draws nothing. A changed opacity reaches the vertices at the
// next draw.
//
// Failures report through the Toolbox: "Pixel format not supported: %d" (a buffer that is not
// 32-bit and not colour-only gets no tiles and draws nothing), "Unable to create Facet Image",
// "Failed to find raster format." and "Unable to create Facet Raster" (the buffer draws with its
// material only; also for a buffer larger than the device's largest texture), "Texture allocation
// failed".
#pragma once

#include <cstdint>
#include <vector>

#include "toolbox/tbarray.h"
#include "toolbox/tbbuffer.h"

struct Clump;
struct Image;
struct Material;
struct Raster;
struct Texture;

class FacetBuffer : public TBBuffer {
 public:
  // One tile: the unit of uploads.
  struct Tile {
    Image* image;    // over the buffer's pixels at the tile's corner, cut at the buffer's edges, or null
    Raster* raster;  // the tile's rectangle of the buffer's texture, or null
    int32_t width;   // the tile grid's size; the last column and row may reach past the buffer
    int32_t height;
    bool dirty;      // the pixels reach the texture at the next draw
    bool opaque;     // every pixel uploaded last had alpha 255
  };

  // A buffer of pixels; `format` must be 4 bytes a pixel. Allocated now when asked.
  FacetBuffer(int32_t width, int32_t height, int32_t format, bool allocate);
  // A colour-only buffer: one untextured rectangle in the colour.
  FacetBuffer(int32_t width, int32_t height, const TBColor& colour);
  ~FacetBuffer() override;

  // (height + 32) rows of pixels, cleared.
  void AllocateImage() override;
  // Marks every tile the rectangle overlaps.
  void Present(const TBRect& rect) override;
  // Uploads the dirty tiles and draws the quad in front of the scene's camera at the buffer's
  // opacity; only with a quad and while visible.
  virtual void Draw();

  // The texture, the quad and the tiles of at most (tileWidth, tileHeight), each clamped to
  // 32 .. 256. False for a negative argument, when the quad exists already, without a running
  // engine, or for a buffer it cannot make tiles of.
  bool CreateTextures(int32_t tileWidth, int32_t tileHeight);
  void DestroyTextures();
  // Both return the previous value / whether the new depth is not 0.
  bool SetVisible(bool on);
  bool SetDepth(float to);
  // Moves the buffer in the list; returns the previous priority.
  int32_t SetPriority(int32_t to, bool reassignDepths);
  // 100 above the last buffer; the last keeps its priority.
  void BringToFront(bool reassignDepths);

  // 0.51, 0.5099, ... in list order.
  static void AssignDepths();
  // Every buffer in list order: its draw override when set, else Draw.
  static void DrawAll();
  // The list, lowest priority first.
  static TBArray<FacetBuffer*>& List();

  // What DrawAll puts on the screen, one record a buffer in list order; a buffer that does not
  // show has the same look whatever else it holds.
  struct Look {
    const FacetBuffer* buffer;
    const Clump* clump;
    bool visible;
    bool waiting;     // a tile's pixels have not reached the texture
    uint64_t upload;  // the buffer's last upload (FacetBuffer::upload)
    uint8_t opacity;
    uint32_t colour;  // the material's, red in the low byte
    int32_t x, y;
    float depth;
    bool operator==(const Look&) const = default;
  };
  static std::vector<Look> Looks();
  // Whether DrawAll would draw again the picture it drew when `drawn` was taken (Looks() right after
  // it): no buffer has a draw override or draws anew each time, and the looks are equal.
  static bool DrawsAsFrom(const std::vector<Look>& drawn);
  // Whether Draw shows something new each time it runs, whatever changed.
  virtual bool DrawsAnew() const { return false; }
  // Whether Draw puts the buffer in the frame at all.
  virtual bool Shows() const { return visible; }

  Clump* clump = nullptr;
  Material* material = nullptr;  // the quad's; with the texture, or the fill colour alone
  Texture* texture = nullptr;    // the buffer's pixels, or null
  Tile* tiles = nullptr;         // columns x rows, row by row
  int32_t columns = 0;
  int32_t rows = 0;
  TBColor fillColour{};  // the material colour of a colour-only buffer
  bool visible = true;
  float depth = 0.0f;
  int32_t priority = 0;
  void (FacetBuffer::*drawOverride)() = nullptr;
  bool colourOnly = false;
  uint8_t gridOpacity = 255;  // the alpha the quad's vertex colours carry
  // When pixels last reached the texture: a number no upload of any buffer had before, 0 before
  // the first. A draw may upload without its frame being shown, and a buffer may take the place of
  // one gone: neither leaves the look it had.
  uint64_t upload = 0;

 private:
  void Place();
  void SetGridOpacity(uint8_t opacity);
  bool BuildTexture();
  bool BuildTile(Tile& tile, int32_t x, int32_t y);
  bool BuildQuad();
};
