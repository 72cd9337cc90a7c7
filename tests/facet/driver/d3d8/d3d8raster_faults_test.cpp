// Direct3D 8 rasters where a fault would reach the player unseen: palettes bound with their
// textures, opaque copies under blending left on, camera textures and depth rasters refused after
// the resource manager gave back what it could, palette locks, and adapter 0 chosen again.
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/badevice.h"
#include "facet/core/baraster.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/engine_fixture.h"
#include "facet/owners.h"

namespace d3d8drivertest {
namespace {

constexpr int32_t errDriver = 2;

class D3D8RasterFaultTest : public DriverTest {
 protected:
  void StartOn(const D3D8Adapter& adapter = BaseAdapter()) {
    Script({adapter});
    ASSERT_TRUE(Start());
    takeError();
  }
};

// A palettised 8 x 8 texture of palette entry 1 throughout, that entry the colour given.
Owned<Raster> paletteTexture(uint8_t red, uint8_t green, uint8_t blue) {
  Owned<Raster> r = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | RASTER_PAL8 | RASTER_FORMAT_888));
  if (r == nullptr) return r;
  auto* entries = reinterpret_cast<PALETTEENTRY*>(baraster_LockPalette(r.get(), RASTER_LOCKWRITE));
  EXPECT_NE(entries, nullptr);
  if (entries != nullptr) {
    for (int i = 0; i < 256; ++i) entries[i] = {0, 0, 0, 255};
    entries[1] = {red, green, blue, 255};
    baraster_UnlockPalette(r.get());
  }
  uint8_t* pixels = baraster_Lock(r.get(), 0, RASTER_LOCKWRITE);
  EXPECT_NE(pixels, nullptr);
  if (pixels != nullptr) {
    for (int y = 0; y < r->height; ++y) std::memset(pixels + y * r->stride, 1, static_cast<size_t>(r->width));
    baraster_Unlock(r.get());
  }
  return r;
}

// Two palettised textures drawn one after the other onto a camera texture each show their own
// palette's colour.
TEST_F(D3D8RasterFaultTest, EachPalettisedTextureDrawsWithItsOwnPalette) {
  StartOn();
  Owned<Raster> red = paletteTexture(255, 0, 0);
  Owned<Raster> blue = paletteTexture(0, 0, 255);
  Owned<Raster> target = owned(baraster_Create(16, 8, 0, RASTER_CAMERATEXTURE));
  ASSERT_TRUE(red && blue && target);
  ASSERT_EQ(baraster_PushContext(target.get()), target.get());
  ASSERT_EQ(baraster_Clear(0x00FF00), 1);
  EXPECT_EQ(baraster_Render(red.get(), 0, 0), red.get());
  EXPECT_EQ(baraster_Render(blue.get(), 8, 0), blue.get());
  baraster_PopContext();
  const std::vector<uint32_t> got = ReadPixels(target.get());
  ASSERT_EQ(got.size(), 16u * 8u);
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(got[y * 16 + 3], 0xFF0000u) << "the first texture's palette, row " << y;
    EXPECT_EQ(got[y * 16 + 12], 0x0000FFu) << "the second texture's palette, row " << y;
  }
}

// With vertex alpha left on by the draw before, an opaque copy of a half-transparent texture onto
// a camera texture still replaces the pixels it covers; a blended draw mixes them.
TEST_F(D3D8RasterFaultTest, AnOpaqueCopyReplacesThePixelsUnderBlendingLeftOn) {
  StartOn();
  Owned<Raster> source = owned(baraster_Create(4, 4, 0, RASTER_TEXTURE | RASTER_FORMAT_8888));
  Owned<Raster> target = owned(baraster_Create(8, 4, 0, RASTER_CAMERATEXTURE));
  ASSERT_TRUE(source && target);
  ASSERT_EQ(baraster_PushContext(source.get()), source.get());
  ASSERT_EQ(baraster_Clear(0x80FF0000), 1);
  baraster_PopContext();
  ASSERT_EQ(baraster_PushContext(target.get()), target.get());
  ASSERT_EQ(baraster_Clear(0x0000FF), 1);
  ASSERT_EQ(d3d8rendst_RenderStateSet(ENGINESTATE_VERTEXALPHAENABLE, reinterpret_cast<void*>(uintptr_t{1})), TRUE);
  EXPECT_EQ(baraster_Render(source.get(), 0, 0), source.get());      // blended
  EXPECT_EQ(baraster_RenderFast(source.get(), 4, 0), source.get());  // opaque
  baraster_PopContext();
  const std::vector<uint32_t> got = ReadPixels(target.get());
  ASSERT_EQ(got.size(), 8u * 4u);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(got[y * 8 + 5], 0xFF0000u) << "expected the opaque copy's red alone, row " << y << ", came "
                                          << std::hex << got[y * 8 + 5];
    const uint32_t mixed = got[y * 8 + 1];
    EXPECT_NEAR(static_cast<int>(mixed >> 16 & 0xFF), 128, 3) << "the blended draw, row " << y;
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 127, 3) << "the blended draw, row " << y;
  }
}

// Out of video memory: the driver asks the resource manager to give memory back and tries once
// more; a second refusal is reported as a failure with its reason, never a raster.
TEST_F(D3D8RasterFaultTest, ARasterRefusedAfterTheDiscardFailsWithItsReason) {
  struct Case {
    const char* what;
    uint32_t flags;
    int refusals;
    bool made;
  } cases[] = {
      {"camera texture, refused once", RASTER_CAMERATEXTURE, 1, true},
      {"camera texture, refused twice", RASTER_CAMERATEXTURE, 2, false},
      {"depth raster, refused once", RASTER_ZBUFFER, 1, true},
      {"depth raster, refused twice", RASTER_ZBUFFER, 2, false},
  };
  StartOn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Trace();
    takeError();
    D3D8FailCreations(device(), D3DERR_OUTOFVIDEOMEMORY, c.refusals);
    Owned<Raster> r = owned(baraster_Create(16, 8, 0, c.flags));
    EXPECT_EQ(Calls("ResourceManagerDiscardBytes").size(), 1u) << "the manager was asked once";
    if (c.made) {
      EXPECT_NE(r, nullptr) << "expected the raster made on the second try";
      EXPECT_EQ(takeError().errorCode, BAERR_NOERROR);
    } else {
      EXPECT_EQ(r, nullptr) << "expected the raster refused";
      EXPECT_STREQ(baerr_ErrorMessage(), "Out of video memory. Failed to create raster.");
      EXPECT_EQ(takeError().errorCode, errDriver);
    }
  }
}

// A palette locked for reading unlocks without a word to the device; one locked for writing
// reaches it.
TEST_F(D3D8RasterFaultTest, APaletteLockedForReadingUnlocks) {
  StartOn();
  Owned<Raster> r = paletteTexture(10, 20, 30);
  ASSERT_NE(r, nullptr);
  Trace();
  auto* entries = reinterpret_cast<PALETTEENTRY*>(baraster_LockPalette(r.get(), RASTER_LOCKREAD));
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries[1].peGreen, 20);
  EXPECT_EQ(r->privateFlags & RASTER_PALETTELOCKED_WRITE, 0);
  EXPECT_EQ(baraster_UnlockPalette(r.get()), r.get()) << "expected a read lock to unlock";
  EXPECT_EQ(r->privateFlags & (RASTER_PALETTELOCKED | RASTER_PALETTELOCKED_WRITE), 0);
  EXPECT_EQ(r->palette, nullptr);
  EXPECT_TRUE(Calls("SetPaletteEntries").empty()) << "nothing written, nothing sent";
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR);
}

// A palettised texture holds its colours as 888 or 8888 entries: any other pixel format is
// refused with the reason recorded.
TEST_F(D3D8RasterFaultTest, APalettisedTextureOfAnotherPixelFormatIsRefusedWithItsReason) {
  StartOn();
  for (uint32_t format : {RASTER_FORMAT_565, RASTER_FORMAT_4444, RASTER_FORMAT_1555, RASTER_FORMAT_555}) {
    SCOPED_TRACE(testing::Message() << "format " << std::hex << format);
    takeError();
    Owned<Raster> r = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | RASTER_PAL8 | format));
    EXPECT_EQ(r, nullptr);
    EXPECT_STREQ(baerr_ErrorMessage(), "Palletized texture can only be fcRASTERFORMAT888 or fcRASTERFORMAT8888.");
    EXPECT_EQ(takeError().errorCode, errDriver);
  }
}

// Choosing the first adapter again after another succeeds and lists the first adapter's modes.
TEST_F(D3D8RasterFaultTest, ChoosingAdapterZeroAfterAnotherListsItsModes) {
  D3D8Adapter first = BaseAdapter();
  first.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}};
  D3D8Adapter second = BaseAdapter();
  second.desktop = {800, 600, 75, D3DFMT_R5G6B5};
  second.modes = {{800, 600, 60, D3DFMT_R5G6B5}, {1024, 768, 60, D3DFMT_R5G6B5}};
  Script({first, second});
  ASSERT_TRUE(Open());
  ASSERT_EQ(badevice_SetSubSystem(1), 1);
  ASSERT_EQ(badevice_GetNumVideoModes(), 3);
  EXPECT_EQ(badevice_SetSubSystem(0), 1) << "expected adapter 0 chosen";
  EXPECT_EQ(badevice_GetCurrentSubSystem(), 0);
  EXPECT_EQ(badevice_GetNumVideoModes(), 2) << "the desktop and adapter 0's one mode";
  EXPECT_EQ(d3d8driver.currentMode.Width, 640u);
  EXPECT_EQ(d3d8driver.currentMode.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(d3d8driver.currentModeDepth, 32u);
}

}  // namespace
}  // namespace d3d8drivertest
