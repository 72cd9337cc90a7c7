// 2D overlays on the 3D view. A FacetBuffer is a Toolbox buffer of 32-bit pixels cut into tiles of
// 32 to 256 pixels a side; each tile is an engine image over the buffer's own memory (no copy), a
// raster and a texture, and the tiles lie on one flat grid (an engine clump) that Draw puts in
// front of the scene's camera so that one buffer pixel covers one screen pixel, alpha-blended.
// Present marks the tiles a changed rectangle touches; Draw uploads only those.
//
// Every buffer stands in one list in ascending draw priority (equal priorities in the order they
// were placed); DrawAll draws the list in order, so a higher priority lies on top, and the depths
// step from 0.51 down by 0.0001, nearer for higher priorities. A new buffer comes to the front,
// 100 above the last. The placement is the Toolbox's: screen x = local x - presentX.
//
// The buffer's opacity (TBBuffer::alpha, 1.0 from construction) scales how strongly its pixels are
// drawn: the grid's vertex colours carry it as their alpha, which the device multiplies with each
// pixel's own; a buffer at opacity 0 draws nothing. A changed opacity reaches the vertices at the
// next draw.
//
// Failures report through the Toolbox: "Pixel format not supported: %d" (a buffer that is not
// 32-bit and not colour-only gets no tiles and draws nothing), "Unable to create Facet Image",
// "Failed to find raster format." and "Unable to create Facet Raster" (that tile draws with its
// material only), "Texture allocation failed".
#pragma once

#include <cstdint>

#include "toolbox/tbarray.h"
#include "toolbox/tbbuffer.h"

struct Clump;
struct Image;
struct Material;
struct Raster;
struct Texture;

class FacetBuffer : public TBBuffer {
 public:
  // One tile of the grid.
  struct Tile {
    Image* image;      // over the buffer's pixels at the tile's corner, or null
    Raster* raster;    // or null
    Material* material;
    Texture* texture;  // or null
    int32_t width;
    int32_t height;
    bool dirty;        // the pixels reach the raster at the next draw
  };

  // A buffer of pixels; `format` must be 4 bytes a pixel. Allocated now when asked.
  FacetBuffer(int32_t width, int32_t height, int32_t format, bool allocate);
  // A colour-only buffer: one untextured rectangle in the colour.
  FacetBuffer(int32_t width, int32_t height, const TBColor& colour);
  ~FacetBuffer() override;

  // (height + 32) rows of pixels, cleared: tiles that reach past the bottom read the spare rows.
  void AllocateImage() override;
  // Marks every tile the rectangle overlaps.
  void Present(const TBRect& rect) override;
  // Uploads the dirty tiles and draws the grid in front of the scene's camera at the buffer's
  // opacity; only with a grid and while visible.
  virtual void Draw();

  // The grid, with tiles of at most (tileWidth, tileHeight), each clamped to 32 .. 256. False for a
  // negative argument, when the grid exists already, without a running engine, or for a buffer it
  // cannot make tiles of.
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

  Clump* clump = nullptr;
  Tile* tiles = nullptr;  // columns x rows, row by row
  int32_t columns = 0;
  int32_t rows = 0;
  TBColor fillColour{};  // the material colour of a colour-only buffer
  bool visible = true;
  float depth = 0.0f;
  int32_t priority = 0;
  void (FacetBuffer::*drawOverride)() = nullptr;
  bool colourOnly = false;
  uint8_t gridOpacity = 255;  // the alpha the grid's vertex colours carry

 private:
  void Place();
  void SetGridOpacity(uint8_t opacity);
  bool BuildTile(Tile& tile, int32_t x, int32_t y);
  bool BuildGrid(const int32_t* widths, const int32_t* heights);
};
