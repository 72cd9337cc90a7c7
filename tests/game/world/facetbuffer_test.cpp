// The 2D overlays: their list (priorities, depths, draw order), their tile grids and what they show
// on the small scene's 800 x 600 view.
#include "game/world/facetbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_picture.h"
#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/world/baclump.h"
#include "facet/world/bageomet.h"
#include "game/world/camera.h"
#include "game/world/overlay_fixture.h"
#include "game/world/smallscene.h"
#include "platform/d3d8.h"

namespace {

// A buffer that tells its draws (the draw itself is the real one).
class TellingBuffer : public FacetBuffer {
 public:
  // A 16 x 16 colour-only buffer; constructing it puts it on FacetBuffer's global list, which is
  // how Order sees it.
  TellingBuffer(const char* name, std::vector<std::string>* drawn)
      : FacetBuffer(16, 16, TBColor{1, 2, 3, 4}), name_(name), drawn_(drawn) {}
  // Logs the name before the real draw, so the vector holds DrawAll's order.
  void Draw() override {
    drawn_->push_back(name_);
    FacetBuffer::Draw();
  }

 private:
  const char* name_;
  // Not owned; it points at the fixture's vector, which outlives every buffer in a test.
  std::vector<std::string>* drawn_;
};

class FacetBufferListTest : public ::testing::Test {
 protected:
  // The list is global, so a buffer left over from an earlier test would skew priorities and
  // order.
  void SetUp() override { ASSERT_EQ(FacetBuffer::List().count, 0) << "a buffer was left behind"; }
  // Runs one DrawAll and returns the names in the order they were drawn.
  std::vector<std::string> Order() {
    drawn.clear();
    FacetBuffer::DrawAll();
    return drawn;
  }
  std::vector<std::string> drawn;
};

TEST_F(FacetBufferListTest, NewBuffersStepTheirPrioritiesBy100AndTheirDepthsDownFrom051InListOrder) {
  TellingBuffer a("a", &drawn), b("b", &drawn), c("c", &drawn);
  // Each new buffer sits 100 above the one made before it, and depths fall by 0.0001 per list
  // place, starting at 0.51.
  EXPECT_EQ(b.priority - a.priority, 100);
  EXPECT_EQ(c.priority - b.priority, 100);
  EXPECT_FLOAT_EQ(a.depth, 0.51f);
  EXPECT_FLOAT_EQ(b.depth, 0.5099f);
  EXPECT_FLOAT_EQ(c.depth, 0.5098f);
  EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(FacetBufferListTest, EqualPrioritiesDrawInTheOrderTheyWerePlaced) {
  TellingBuffer a("a", &drawn), b("b", &drawn), c("c", &drawn);
  // c is placed at a's priority and answers its own old priority, a + 200 (c was the third made).
  // It goes after a, as the last of that priority.
  EXPECT_EQ(c.SetPriority(a.priority, true), a.priority + 200) << "the previous priority";
  EXPECT_EQ(Order(), (std::vector<std::string>{"a", "c", "b"}));
  // a is placed again at its own priority, so it now follows c, the last of the equals.
  a.SetPriority(a.priority, true);
  EXPECT_EQ(Order(), (std::vector<std::string>{"c", "a", "b"})) << "placed again, the last of its priority";
  // Depths follow the new list places: c, now first, gets 0.51, and b, third, gets 0.5098.
  EXPECT_FLOAT_EQ(c.depth, 0.51f);
  EXPECT_FLOAT_EQ(b.depth, 0.5098f);
}

TEST_F(FacetBufferListTest, BringToFrontPutsABufferAboveTheLastAndTheLastKeepsItsPriority) {
  TellingBuffer a("a", &drawn), b("b", &drawn);
  const int32_t top = b.priority;
  // b is already the last, so its priority does not change.
  b.BringToFront(true);
  EXPECT_EQ(b.priority, top);
  a.BringToFront(true);
  // a goes above b, at b's priority + 100.
  EXPECT_EQ(a.priority, top + 100);
  EXPECT_EQ(Order(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(FacetBufferListTest, ADestroyedBufferLeavesTheList) {
  TellingBuffer a("a", &drawn);
  { TellingBuffer b("b", &drawn); }
  EXPECT_EQ(Order(), std::vector<std::string>{"a"});
}

TEST_F(FacetBufferListTest, SetVisibleAndSetDepthAnswerThePreviousValueAndWhetherTheDepthIsSet) {
  TellingBuffer a("a", &drawn);
  // SetVisible answers the previous visibility, true for a new buffer; SetDepth answers whether
  // the given depth is set: 0.6 is, 0.0 is not.
  EXPECT_TRUE(a.SetVisible(false));
  EXPECT_FALSE(a.SetVisible(true));
  EXPECT_TRUE(a.SetDepth(0.6f));
  EXPECT_FALSE(a.SetDepth(0.0f));
}

// ---- tiles ---------------------------------------------------------------------------------------

class FacetBufferTilesTest : public EngineTest {};

// A buffer size and a requested tile size, with the expected tile widths along the first row and
// tile heights down the first column.
struct TileCase {
  int width, height, tile;
  std::vector<int> columns, rows;
};

// Tiles are stored row by row, so the first columns entries are the first row.
std::vector<int> TileWidths(const FacetBuffer& b) {
  std::vector<int> out;
  for (int i = 0; i < b.columns; ++i) out.push_back(b.tiles[i].width);
  return out;
}

std::vector<int> TileHeights(const FacetBuffer& b) {
  std::vector<int> out;
  // j * columns is the index of the first tile in row j.
  for (int j = 0; j < b.rows; ++j) out.push_back(b.tiles[j * b.columns].height);
  return out;
}

// The lambda writes each atomic's geometry into data, so the result is the geometry of the last
// atomic visited.
Geometry* GridOf(const FacetBuffer& b) {
  Geometry* geometry = nullptr;
  baclump_ForAllAtomics(
      b.clump,
      [](Atomic* atomic, void* data) {
        *static_cast<Geometry**>(data) = atomic->geometry;
        return atomic;
      },
      &geometry);
  return geometry;
}

TEST_F(FacetBufferTilesTest, TilesHalveFromTheLargestAndTheLastMayReachPastTheEdge) {
  ASSERT_TRUE(StartEngine());
  // Trace of the 600-wide case: two 256 tiles use 512 of the width, 88 is left, 64 fits, 24 is
  // left, and a 32 tile covers that past the edge. In the second case the height of 40 is less
  // than 64, so rows start at 32.
  const TileCase cases[] = {
      {128, 32, 64, {64, 64}, {32}},
      {100, 40, 64, {64, 32, 32}, {32, 32}},
      {600, 20, 1000, {256, 256, 64, 32}, {32}},  // 1000 is taken as 256
      {40, 70, 8, {32, 32}, {32, 32, 32}},        // 8 is taken as 32
  };
  for (const TileCase& c : cases) {
    OwnedBuffer buffer = PixelBuffer(c.width, c.height, c.tile, 0, 0);
    EXPECT_EQ(TileWidths(*buffer), c.columns) << c.width << " x " << c.height << " with tiles of " << c.tile;
    EXPECT_EQ(TileHeights(*buffer), c.rows) << c.width << " x " << c.height << " with tiles of " << c.tile;
    EXPECT_NE(buffer->texture, nullptr);
    for (int i = 0; i < buffer->columns * buffer->rows; ++i) {
      EXPECT_NE(buffer->tiles[i].raster, nullptr) << "tile " << i;
      // Every tile starts dirty, which is why the first render uploads all of them.
      EXPECT_TRUE(buffer->tiles[i].dirty) << "tile " << i;
    }
  }
}

// However many tiles, the buffer is one quad of one material over its own texture: one draw.
TEST_F(FacetBufferTilesTest, TheBufferIsOneQuadOverOneTextureOfItsSize) {
  ASSERT_TRUE(StartEngine());
  OwnedBuffer buffer = PixelBuffer(100, 40, 32, 0, 0);  // 4 x 2 tiles, the last ones cut
  ASSERT_EQ(buffer->columns * buffer->rows, 8);
  ASSERT_NE(buffer->texture, nullptr);
  EXPECT_EQ(buffer->texture->raster->width, 100);
  EXPECT_EQ(buffer->texture->raster->height, 40);
  Geometry* grid = GridOf(*buffer);
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->numVertices, 4);
  ASSERT_EQ(grid->numTriangles, 2);
  EXPECT_EQ(grid->matList.numMaterials, 1);
  // x points to the screen's left from the view's centre, y up, on pixel edges.
  const float x[] = {400.5f, 300.5f}, y[] = {300.5f, 260.5f};
  // Bit 0 of n picks x and u and bit 1 picks y and v, so the four vertices are the corners with
  // texture coordinates of 0 or 1. The spans 400.5 - 300.5 = 100 and 300.5 - 260.5 = 40 are the
  // buffer's size.
  for (int n = 0; n < 4; ++n) {
    EXPECT_FLOAT_EQ(grid->morphTarget[0].verts[n].x, x[n & 1]) << "vertex " << n;
    EXPECT_FLOAT_EQ(grid->morphTarget[0].verts[n].y, y[n >> 1]) << "vertex " << n;
    EXPECT_FLOAT_EQ(grid->texCoords[0][n].u, static_cast<float>(n & 1)) << "vertex " << n;
    EXPECT_FLOAT_EQ(grid->texCoords[0][n].v, static_cast<float>(n >> 1)) << "vertex " << n;
  }
}

TEST_F(FacetBufferTilesTest, AColourOnlyBufferHasOneUntexturedTileOfItsFullSize) {
  ASSERT_TRUE(StartEngine());
  // A buffer made from a colour alone: its single tile spans the whole 300 x 200 whatever tile
  // size is asked for, and the colour goes to the material.
  OwnedBuffer buffer(new FacetBuffer(300, 200, TBColor{10, 20, 30, 40}));
  ASSERT_TRUE(buffer->CreateTextures(64, 64));
  ASSERT_EQ(buffer->columns, 1);
  ASSERT_EQ(buffer->rows, 1);
  EXPECT_EQ(buffer->tiles[0].width, 300);
  EXPECT_EQ(buffer->tiles[0].height, 200);
  EXPECT_EQ(buffer->texture, nullptr);
  ASSERT_NE(buffer->material, nullptr);
  const RGBA colour = buffer->material->color;
  EXPECT_EQ((std::vector<int>{colour.red, colour.green, colour.blue, colour.alpha}), (std::vector<int>{10, 20, 30, 40}));
}

TEST_F(FacetBufferTilesTest, CreateTexturesRefusesASecondGridAndNegativeSizesAndChangesNothing) {
  ASSERT_TRUE(StartEngine());
  OwnedBuffer buffer = PixelBuffer(128, 32, 64, 0, 0);
  Clump* grid = buffer->clump;
  FacetBuffer::Tile* tiles = buffer->tiles;
  // A second CreateTextures fails while the grid exists and leaves clump, tiles and columns as
  // they were.
  EXPECT_FALSE(buffer->CreateTextures(32, 32));
  EXPECT_EQ(buffer->clump, grid);
  EXPECT_EQ(buffer->tiles, tiles);
  EXPECT_EQ(buffer->columns, 2);
  // Negative tile sizes fail before any grid is made.
  OwnedBuffer fresh(new FacetBuffer(64, 64, TBPF_8888, true));
  EXPECT_FALSE(fresh->CreateTextures(-1, 64));
  EXPECT_FALSE(fresh->CreateTextures(64, -1));
  EXPECT_EQ(fresh->clump, nullptr);
  EXPECT_EQ(fresh->columns, 0);
  buffer->DestroyTextures();
  EXPECT_EQ(buffer->clump, nullptr);
  EXPECT_EQ(buffer->columns, 0);
  // Once DestroyTextures has cleared clump and columns, creation succeeds again.
  EXPECT_TRUE(buffer->CreateTextures(32, 32)) << "a grid again once the old one is gone";
}

// The engine is not started here; allocating the pixels does not need it.
TEST_F(FacetBufferTilesTest, TheAllocationIsClearedWithThirtyTwoSpareRows) {
  OwnedBuffer buffer(new FacetBuffer(40, 10, TBPF_8888, true));
  ASSERT_NE(buffer->image.pixels, nullptr);
  const uint8_t* bytes = buffer->image.pixels;
  // Pitch times the 10 rows plus the 32 spare rows, every byte of which must be zero.
  const size_t size = static_cast<size_t>(buffer->image.pitch) * (10 + 32);
  EXPECT_TRUE(std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; }));
}

TEST_F(FacetBufferTilesTest, ABufferOnePixelWideOrHighHasItsPixels) {
  for (const auto& [width, height] : {std::pair{1, 10}, std::pair{40, 1}, std::pair{1, 1}}) {
    OwnedBuffer buffer(new FacetBuffer(width, height, TBPF_8888, true));
    EXPECT_NE(buffer->image.pixels, nullptr) << width << " x " << height;
  }
}

// ---- what they show ----------------------------------------------------------------------------

class FacetBufferPictureTest : public EngineTest {
 protected:
  // Every picture test starts the engine before using the fixture's scene and Frame.
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(StartEngine());
  }
};

// Packs red into the low byte up through alpha in the high byte, the order the tests write into
// buffer pixels.
uint32_t Rgba(int r, int g, int b, int a) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
         static_cast<uint32_t>(a) << 24;
}

// Red is 2x and green 8y, which fit in a byte for x < 128 and y < 32, so neighbouring pixels
// differ.
uint32_t Pattern(int x, int y) { return Rgba(2 * x, 8 * y, (x * 7 + y * 13) & 255, 255); }

TEST_F(FacetBufferPictureTest, AnOpaqueBufferShowsPixelForPixelWhereItIsPlaced) {
  OwnedBuffer buffer = PixelBuffer(128, 32, 64, 100, 50);
  Paint(*buffer, Pattern);
  const Picture shot = Frame();
  ASSERT_EQ(shot.width, 800);
  ASSERT_EQ(shot.height, 600);
  int wrong = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 128; ++x) {
      const uint32_t p = Pattern(x, y);
      // The shot holds red in bits 16..23 and blue in 0..7, so p's low and third bytes swap. Alpha
      // is forced to FF on both sides.
      const uint32_t expected = 0xFF000000u | (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
      const uint32_t seen = shot.At(100 + x, 50 + y) | 0xFF000000u;
      // Only the first five mismatches are reported; the rest are only counted.
      if (seen != expected && ++wrong <= 5)
        ADD_FAILURE() << "at " << x << "," << y << " expected " << std::hex << expected << " saw " << seen;
    }
  }
  EXPECT_EQ(wrong, 0);
  // One pixel past each edge of the 100..227 x 50..81 area must stay black.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{99, 50}, {228, 50}, {100, 49}, {100, 82}, {227, 82}})
    EXPECT_EQ(shot.At(x, y) & 0xFFFFFF, 0u) << "outside at " << x << "," << y;
}

TEST_F(FacetBufferPictureTest, APixelOfHalfAlphaBlendsOverTheClearColour) {
  OwnedBuffer buffer = PixelBuffer(32, 32, 32, 10, 10);
  Paint(*buffer, [](int, int) { return Rgba(200, 100, 50, 128); });
  const uint32_t seen = Frame().At(20, 20);
  // Over a black clear colour, alpha 128 scales each channel by 128/255, so 200 becomes 100. The
  // check allows 1 either way for rounding.
  const int expected[3] = {200 * 128 / 255, 100 * 128 / 255, 50 * 128 / 255};
  const int channels[3] = {static_cast<int>(seen >> 16 & 0xFF), static_cast<int>(seen >> 8 & 0xFF),
                           static_cast<int>(seen & 0xFF)};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(channels[i], expected[i], 1) << "channel " << i;
}

TEST_F(FacetBufferPictureTest, AnInvisibleBufferShowsNothing) {
  OwnedBuffer shown = PixelBuffer(32, 32, 32, 10, 10);
  OwnedBuffer hidden = PixelBuffer(32, 32, 32, 100, 10);
  Paint(*shown, [](int, int) { return Rgba(255, 255, 255, 255); });
  Paint(*hidden, [](int, int) { return Rgba(255, 255, 255, 255); });
  // SetVisible answers the previous state, which is true for a new buffer.
  EXPECT_TRUE(hidden->SetVisible(false));
  const Picture shot = Frame();
  EXPECT_EQ(shot.At(20, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shot.At(110, 20) & 0xFFFFFF, 0u);
}

// The buffer's opacity (TBBuffer::alpha) scales each pixel's own alpha as the buffer is drawn: over
// an opaque buffer below, a pixel of alpha a at opacity o shows a x o of its colour. The same
// buffers go through the opacities in turn, so that each change reaches the next frame.
TEST_F(FacetBufferPictureTest, TheBuffersOpacityScalesHowStronglyItsPixelsShow) {
  const int below[3] = {40, 80, 200};
  const int ink[3] = {220, 180, 20};
  const int plain[3] = {250, 240, 10};
  OwnedBuffer back = PixelBuffer(96, 64, 64, 10, 10);
  Paint(*back, [&](int, int) { return Rgba(below[0], below[1], below[2], 255); });
  OwnedBuffer front = PixelBuffer(32, 32, 32, 20, 20);  // left half opaque, right half alpha 128
  Paint(*front, [&](int x, int) { return Rgba(ink[0], ink[1], ink[2], x < 16 ? 255 : 128); });
  OwnedBuffer flat(new FacetBuffer(16, 16, TBColor{static_cast<uint8_t>(plain[0]), static_cast<uint8_t>(plain[1]),
                                                   static_cast<uint8_t>(plain[2]), 255}));
  // With presentX -70 and presentY -20, the flat buffer covers the sample at 78, 28, over the back
  // buffer.
  flat->presentX = -70;
  flat->presentY = -20;
  ASSERT_TRUE(flat->CreateTextures(64, 64));
  EXPECT_FLOAT_EQ(front->alpha, 1.0f) << "a new buffer is opaque";
  struct Spot {
    const char* what;
    int x, y;
    const int* colour;
    double share;  // of the pixel's colour at full opacity
  };
  // x = 44 is pixel 24 of the front buffer, which starts at 20, so it lies in the right half at
  // alpha 128.
  const Spot spots[] = {{"opaque pixel", 24, 30, ink, 1.0}, {"half-alpha pixel", 44, 30, ink, 128.0 / 255.0},
                        {"colour-only buffer", 78, 28, plain, 1.0}};
  // The run ends at 1.0 again, so going from 0 back to full opacity is checked as well.
  for (const float opacity : {1.0f, 0.75f, 0.5f, 0.2f, 0.0f, 1.0f}) {
    front->SetAlpha(opacity);
    flat->SetAlpha(opacity);
    const Picture shot = Frame();
    for (const Spot& s : spots) {
      const uint32_t seen = shot.At(s.x, s.y);
      const int channels[3] = {static_cast<int>(seen >> 16 & 0xFF), static_cast<int>(seen >> 8 & 0xFF),
                               static_cast<int>(seen & 0xFF)};
      // Example: the half-alpha pixel at opacity 0.5 has weight about 0.251, so red is near 220 *
      // 0.251 + 40 * 0.749 ≈ 85.
      const double weight = s.share * opacity;
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(channels[i], s.colour[i] * weight + below[i] * (1.0 - weight), 2.5)
            << s.what << " at opacity " << opacity << ", channel " << i;
    }
  }
}

// The texture locks of one render.
size_t UploadsOfARender(SmallScene* scene) {
  IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
  D3D8StartTrace(device);
  scene->Render();
  const std::vector<std::string> trace = D3D8TakeTrace(device);
  return static_cast<size_t>(std::count_if(trace.begin(), trace.end(), [](const std::string& line) {
    // rfind with position 0 is a prefix test; a line counts if it begins with either lock call.
    return line.rfind("Texture::LockRect", 0) == 0 || line.rfind("Surface::LockRect", 0) == 0;
  }));
}

TEST_F(FacetBufferPictureTest, PresentMarksOnlyTheTilesItsRectangleTouches) {
  OwnedBuffer buffer = PixelBuffer(256, 128, 64, 0, 0);  // 4 x 2 tiles
  // The first render uploads all 8 dirty tiles, and a second render with no Present uploads none.
  EXPECT_EQ(UploadsOfARender(scene), 8u) << "every tile at the first draw";
  EXPECT_EQ(UploadsOfARender(scene), 0u) << "nothing changed";
  // 70,10 lies in one 64-pixel tile; 60,60 crosses both x 64 and y 64, giving 4; 64,0 with size 64
  // fills exactly one tile; rectangles wholly outside or of zero width mark none; 250,120 reaches
  // past the corner and is cut to the last tile.
  const struct {
    TBRect rect;
    size_t tiles;
  } cases[] = {
      {{70, 10, 10, 10}, 1}, {{60, 60, 10, 10}, 4}, {{64, 0, 64, 64}, 1}, {{0, 0, 256, 128}, 8},
      {{-20, -20, 10, 10}, 0}, {{10, 10, 0, 5}, 0}, {{250, 120, 100, 100}, 1},
  };
  for (const auto& c : cases) {
    buffer->Present(c.rect);
    EXPECT_EQ(UploadsOfARender(scene), c.tiles)
        << "rectangle " << c.rect.x << "," << c.rect.y << " " << c.rect.w << " x " << c.rect.h;
  }
}

// The draws of one render.
size_t DrawsOfARender(SmallScene* scene) {
  IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
  D3D8StartTrace(device);
  scene->Render();
  const std::vector<std::string> trace = D3D8TakeTrace(device);
  return static_cast<size_t>(
      std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("Draw", 0) == 0; }));
}

// A full-screen buffer of 130 tiles and a small one cost a draw each, however many tiles change.
TEST_F(FacetBufferPictureTest, EachBufferIsOneDrawWhateverItsTiles) {
  // The draws of the bare scene, so that the checks count only what the buffers add.
  const size_t bare = DrawsOfARender(scene);
  OwnedBuffer screen = PixelBuffer(800, 600, 64, 0, 0);
  OwnedBuffer corner = PixelBuffer(100, 40, 32, 10, 10);
  // 800 = 12 x 64 + 32, giving 13 columns, and 600 = 9 x 64 + 24, giving 10 rows, since the last
  // tile is 32: 130 tiles.
  ASSERT_EQ(screen->columns * screen->rows, 130);
  EXPECT_EQ(DrawsOfARender(scene), bare + 2) << "every tile uploads at the first draw";
  EXPECT_EQ(DrawsOfARender(scene), bare + 2) << "nothing changed";
  screen->Present(TBRect{0, 0, 800, 600});
  EXPECT_EQ(DrawsOfARender(scene), bare + 2) << "every tile changed";
}

// The blend factors (source, destination) in force at the last draw of a render; `states` carries
// the render states set in earlier renders.
std::pair<unsigned, unsigned> BlendAtTheLastDraw(SmallScene* scene, std::map<unsigned, unsigned>& states) {
  IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
  D3D8StartTrace(device);
  scene->Render();
  std::pair<unsigned, unsigned> atDraw{0, 0};
  for (const std::string& line : D3D8TakeTrace(device)) {
    unsigned state = 0, value = 0;
    // Each SetRenderState line updates the map, so a state set in an earlier render still counts.
    // At each Draw line the current blend pair is taken, and the last one wins.
    if (std::sscanf(line.c_str(), "SetRenderState(%u,%u)", &state, &value) == 2) states[state] = value;
    if (line.rfind("Draw", 0) == 0) atDraw = {states[D3DRS_SRCBLEND], states[D3DRS_DESTBLEND]};
  }
  return atDraw;
}

// Opaque pixels at full opacity replace what lies below (one and zero); a pixel of partial alpha
// uploaded, or a partial opacity, blends by the source's alpha again.
TEST_F(FacetBufferPictureTest, AnOpaqueBufferAtFullOpacityReplacesWithoutBlending) {
  const std::pair<unsigned, unsigned> replaces{D3DBLEND_ONE, D3DBLEND_ZERO};
  const std::pair<unsigned, unsigned> blends{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
  std::map<unsigned, unsigned> states;
  // Fills `states` before the buffer exists, so the later renders start from known values.
  BlendAtTheLastDraw(scene, states);
  OwnedBuffer buffer = PixelBuffer(128, 64, 64, 0, 0);
  Paint(*buffer, Pattern);
  EXPECT_EQ(BlendAtTheLastDraw(scene, states), replaces);
  buffer->SetAlpha(0.5f);
  EXPECT_EQ(BlendAtTheLastDraw(scene, states), blends) << "at half opacity";
  buffer->SetAlpha(1.0f);
  EXPECT_EQ(BlendAtTheLastDraw(scene, states), replaces);
  // Byte 3 of pixel (100, 10) is its alpha in R-to-A order, and presenting 1 x 1 uploads only that
  // pixel's tile.
  buffer->image.pixels[buffer->image.pitch * 10 + 4 * 100 + 3] = 128;
  buffer->Present(TBRect{100, 10, 1, 1});
  EXPECT_EQ(BlendAtTheLastDraw(scene, states), blends) << "a pixel of alpha 128 uploaded";
  // Once the tile holds only opaque pixels again, the draw returns to replacing.
  buffer->image.pixels[buffer->image.pitch * 10 + 4 * 100 + 3] = 255;
  buffer->Present(TBRect{100, 10, 1, 1});
  EXPECT_EQ(BlendAtTheLastDraw(scene, states), replaces);
}

// A change reaches the screen through the tiles Present marked, each into its own place of the
// buffer's texture: pixels changed outside them stay as last uploaded.
TEST_F(FacetBufferPictureTest, APresentedRectangleShowsItsNewPixelsInPlaceAndOnlyThere) {
  OwnedBuffer buffer = PixelBuffer(200, 100, 64, 30, 20);  // tiles of 64 x 64, the last ones cut
  Paint(*buffer, [](int, int) { return Rgba(0, 0, 255, 255); });
  Frame();
  const auto pattern = [](int x, int y) { return Rgba(x, 2 * y, (x * 7 + y * 13) & 255, 255); };
  Paint(*buffer, pattern);                   // every pixel changes, unmarked
  buffer->Present(TBRect{130, 70, 10, 10});  // in the tile at 128 .. 191 x 64 .. 95
  const Picture shot = Frame();
  // Shot coordinates are offset by the buffer's place at 30, 20, and rgb swaps red and blue into
  // the shot's order.
  const auto shows = [&](int x, int y) { return shot.At(30 + x, 20 + y) & 0xFFFFFF; };
  const auto rgb = [](uint32_t p) { return (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF); };
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{128, 64}, {191, 95}, {150, 80}, {128, 95}, {191, 64}})
    EXPECT_EQ(shows(x, y), rgb(pattern(x, y))) << "in the marked tile at " << x << "," << y;
  // Pixels one past the marked tile's edges, and a far pixel, still show the first paint's blue,
  // which is 0xFF after the swap.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{127, 64}, {128, 63}, {192, 70}, {150, 96}, {0, 0}})
    EXPECT_EQ(shows(x, y), 0xFFu) << "outside it at " << x << "," << y;
}

TEST_F(FacetBufferPictureTest, ThreeOverlappingBuffersMatchTheirGoldenPicture) {
  OwnedBuffer back = PixelBuffer(300, 200, 128, 60, 40);
  OwnedBuffer middle = PixelBuffer(200, 150, 64, 200, 140);
  OwnedBuffer front(new FacetBuffer(260, 90, TBColor{40, 200, 90, 160}));
  front->presentX = -150;
  front->presentY = -260;
  ASSERT_TRUE(front->CreateTextures(64, 64));
  Paint(*back, [](int x, int y) { return Rgba(x * 255 / 300, 60, y * 255 / 200, 255); });
  // A checkerboard of 16-pixel squares, alternating opaque white and red at alpha 96, so the back
  // buffer shows through half of it.
  Paint(*middle, [](int x, int y) { return ((x / 16 + y / 16) & 1) != 0 ? Rgba(250, 250, 250, 255) : Rgba(200, 30, 30, 96); });
  const Picture shot = Frame();
  EXPECT_TRUE(MatchesGolden(shot, "game/golden/overlays_three.png", PictureTolerance{2, 0.0, false}));
}

// ---- bad input -------------------------------------------------------------------------------------

TEST_F(FacetBufferPictureTest, ABufferOfAnUnsupportedPixelFormatIsReportedAndDrawsNothing) {
  // Clears earlier reports so that only this construction's reports are read.
  TakeReports();
  // An unsupported format is reported; no pixels are allocated, no grid is made and no draw is
  // added.
  OwnedBuffer buffer(new FacetBuffer(64, 64, 3, true));
  std::vector<std::string> reports = TakeReports();
  EXPECT_NE(std::find(reports.begin(), reports.end(), "Pixel format not supported: 3"), reports.end());
  EXPECT_EQ(buffer->image.pixels, nullptr);
  EXPECT_FALSE(buffer->CreateTextures(64, 64));
  IDirect3DDevice8* device = d3d8device_GetDeviceAndResetCache();
  D3D8StartTrace(device);
  scene->Render();
  const std::vector<std::string> trace = D3D8TakeTrace(device);
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("Draw", 0) == 0; }), 0);
}

// Answers 0 for every request, so a buffer made while it is installed finds no raster format.
int32_t NoRasterFormat(void*, void*, int32_t) { return 0; }

TEST_F(FacetBufferPictureTest, ABufferWithoutARasterFormatIsReportedAndDrawnWithItsMaterialOnly) {
  // A reference, so assigning to it replaces the engine's table entry; it is restored right after
  // the buffer is made.
  StandardFunction& find = badevice_engineInstance->stdFunc.fn[STD_IMAGEFINDRASTERFORMAT];
  const StandardFunction kept = find;
  find = NoRasterFormat;
  TakeReports();
  OwnedBuffer buffer = PixelBuffer(64, 32, 32, 10, 10);
  find = kept;
  const std::vector<std::string> reports = TakeReports();
  // Reported once, even though both tiles are left without a raster.
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "Failed to find raster format."), 1);
  ASSERT_EQ(buffer->columns * buffer->rows, 2);
  EXPECT_EQ(buffer->texture, nullptr);
  EXPECT_NE(buffer->material, nullptr);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(buffer->tiles[i].raster, nullptr);
  Paint(*buffer, [](int, int) { return Rgba(255, 255, 255, 255); });
  const Picture shot = Frame();
  EXPECT_EQ(shot.width, 800);
  EXPECT_EQ(shot.At(20, 20) & 0xFFFFFF, 0xFFFFFFu) << "the grid's own white, without a texture";
}

}  // namespace

namespace {

// The engine is not started: creation fails with a report, and Present and DrawAll must still
// return without a grid.
TEST_F(FacetBufferTilesTest, WithoutARunningEngineNoGridIsMadeAndNothingDraws) {
  TakeReports();
  OwnedBuffer buffer(new FacetBuffer(64, 64, TBPF_8888, true));
  EXPECT_FALSE(buffer->CreateTextures(64, 64));
  EXPECT_EQ(buffer->clump, nullptr);
  EXPECT_EQ(TakeReports(), std::vector<std::string>{"FacetBuffer::CreateTextures: the engine does not run"});
  buffer->Present(TBRect{0, 0, 64, 64});
  FacetBuffer::DrawAll();
}

}  // namespace
