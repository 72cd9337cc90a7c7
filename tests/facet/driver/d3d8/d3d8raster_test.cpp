// Direct3D 8 rasters: sizes and formats on scripted devices, locks, camera and Z rasters,
// palettes, destruction, clears, raster-to-raster copies and the rebuild after a reset.
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "facet/core/baerr.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8_fixture.h"
#include "facet/driver/d3d8/d3d8convrt.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/engine_fixture.h"
#include "platform/window.h"

namespace d3d8drivertest {
namespace {

// Codes carried in the error record's errorCode under plugin id 0. Each is cast to int32_t because
// its high bit is set and the field is signed.
constexpr int32_t errUnsupported = static_cast<int32_t>(0x8000000D);
constexpr int32_t errNotLockable = static_cast<int32_t>(0x8000000E);
constexpr int32_t errNotLocked = static_cast<int32_t>(0x80000011);

// Returns the description of one mip level's surface. The surface is released as soon as it has
// been read. When there is no surface, the zeroed description comes back, so the caller's checks
// fail on its fields instead of crashing.
D3DSURFACE_DESC levelDesc(Raster* raster, UINT level) {
  D3DSURFACE_DESC desc{};
  IDirect3DSurface8* surface = d3d8raster_GetLevelSurface(raster, level);
  EXPECT_NE(surface, nullptr);
  if (surface != nullptr) {
    surface->GetDesc(&desc);
    surface->Release();
  }
  return desc;
}

// The fixture keeps a copy of the adapter it will script. A test can change adapter_ (caps,
// formats, desktop mode) after SetUp and before StartOn.
class D3D8RasterTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // Each test begins from the base adapter. Only what the test changes afterwards differs.
    adapter_ = BaseAdapter();
  }
  // Starts on the scripted adapter (change adapter_ first).
  void StartOn() {
    // The adapter must be scripted before Start, because the device reads its caps and formats
    // when it opens. Changing adapter_ after this has no effect on the running device.
    Script({adapter_});
    ASSERT_TRUE(Start());
    // Throws away whatever Start recorded, so later takeError calls see only the test's own
    // errors.
    takeError();
  }
  D3D8Adapter adapter_;
};

// ---------------------------------------------------------------------------------------------
// Sizes

struct SizeCase {
  const char* name;
  DWORD textureCaps;
  // One value is used for both the maximum texture width and the maximum height.
  DWORD maxSize;
  uint32_t type;
  int32_t width, height;
  // The size the raster and its level-0 surface should report once the caps have been applied.
  int32_t wantWidth, wantHeight;
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const SizeCase& c) { return out << c.name; }

class SizeTest : public D3D8RasterTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeTest, TheDeviceSizeIsWhatTheRasterReports) {
  const SizeCase& c = GetParam();
  // Caps are set before StartOn so the scripted device reports them.
  adapter_.caps.TextureCaps = c.textureCaps;
  adapter_.caps.MaxTextureWidth = adapter_.caps.MaxTextureHeight = c.maxSize;
  StartOn();
  // The raster comes from the raw create call, not owned(), so the test destroys it itself and
  // checks that Destroy returns 1.
  Raster* r = baraster_Create(c.width, c.height, 0, c.type | RASTER_FORMAT_8888);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, c.wantWidth);
  EXPECT_EQ(r->height, c.wantHeight);
  const D3DSURFACE_DESC desc = levelDesc(r, 0);
  EXPECT_EQ(desc.Width, static_cast<UINT>(c.wantWidth));
  EXPECT_EQ(desc.Height, static_cast<UINT>(c.wantHeight));
  // RASTER_FORMAT_8888 is expected to reach the device as D3DFMT_A8R8G8B8 whatever the size rules
  // did.
  EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(baraster_Destroy(r), 1);
}

constexpr DWORD pow2 = D3DPTEXTURECAPS_POW2;
constexpr DWORD square = D3DPTEXTURECAPS_SQUAREONLY;
constexpr DWORD conditional = D3DPTEXTURECAPS_NONPOW2CONDITIONAL;

// Worked cases. With POW2, 300x200 rounds down to 256x128. SQUAREONLY then takes the smaller side,
// giving 128x128. With no caps the size is kept. NONPOW2CONDITIONAL spares a normal raster but
// still rounds a texture. A maximum of 128 clamps both sides. Exact powers of two pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Caps, SizeTest,
    ::testing::Values(SizeCase{"PowersOfTwo", pow2, 2048, RASTER_TEXTURE, 300, 200, 256, 128},
                      SizeCase{"SquareOnly", pow2 | square, 2048, RASTER_TEXTURE, 300, 200, 128, 128},
                      SizeCase{"AnySize", 0, 2048, RASTER_TEXTURE, 300, 200, 300, 200},
                      SizeCase{"ConditionalKeepsNormalRasters", pow2 | conditional, 2048, RASTER_NORMAL, 300, 200,
                               300, 200},
                      SizeCase{"ConditionalStillRoundsTextures", pow2 | conditional, 2048, RASTER_TEXTURE, 300,
                               200, 256, 128},
                      SizeCase{"ClampedToTheMaximum", 0, 128, RASTER_TEXTURE, 300, 200, 128, 128},
                      SizeCase{"ExactPowers", pow2, 2048, RASTER_TEXTURE, 256, 64, 256, 64}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Locks

TEST_F(D3D8RasterTest, LockingALevelReportsThatLevelsSize) {
  StartOn();
  // For 256x64, levels halve until the larger side reaches one: 256, 128, 64, 32, 16, 8, 4, 2, 1.
  // That makes nine levels, with the height held at 1 from level 6 on.
  auto r = owned(baraster_Create(256, 64, 0, RASTER_TEXTURE | RASTER_FORMAT_8888 | RASTER_MIPMAP));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(baraster_GetNumLevels(r.get()), 9);
  // Level 2 of 256x64 is 256>>2 by 64>>2, which is 64x16. The raster's width and height switch to
  // that level while it is locked.
  uint8_t* pixels = baraster_Lock(r.get(), 2, RASTER_LOCKWRITE);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(r->pixels, pixels);
  EXPECT_EQ(r->width, 64);
  EXPECT_EQ(r->height, 16);
  // Four bytes per 8888 pixel. The device may pad rows, so only a lower bound on the stride is
  // checked.
  EXPECT_GE(r->stride, 64 * 4);
  // The full size is kept in savedWidth and savedHeight, so Unlock can restore it.
  EXPECT_EQ(r->savedWidth, 256);
  EXPECT_EQ(r->savedHeight, 64);
  EXPECT_EQ(r->privateFlags & (RASTER_PIXELLOCKED_READ | RASTER_PIXELLOCKED_WRITE), RASTER_PIXELLOCKED_WRITE);
  // The extension records which level is locked, so Unlock can release that same level.
  EXPECT_EQ(d3d8raster_GetExt(r.get())->lockedLevel, 2u);

  // A second lock of the same raster is refused and changes nothing. The driver records
  // {1, 0x8000000E}; the error slot keeps system codes under plugin id 0.
  EXPECT_EQ(baraster_Lock(r.get(), 0, RASTER_LOCKREAD), nullptr);
  const ErrorRecord twice = takeError();
  EXPECT_EQ(twice.pluginID, 0);
  EXPECT_EQ(twice.errorCode, errNotLockable);
  // A refused lock leaves the raster showing the level already locked.
  EXPECT_EQ(r->width, 64);

  // Unlocking restores the saved size and clears the pointer, the stride and both lock flags.
  EXPECT_EQ(baraster_Unlock(r.get()), r.get());
  EXPECT_EQ(r->width, 256);
  EXPECT_EQ(r->height, 64);
  EXPECT_EQ(r->stride, 0);
  EXPECT_EQ(r->pixels, nullptr);
  EXPECT_EQ(r->privateFlags & (RASTER_PIXELLOCKED_READ | RASTER_PIXELLOCKED_WRITE), 0u);

  // Unlocking a raster that is not locked returns null and records errNotLocked.
  EXPECT_EQ(baraster_Unlock(r.get()), nullptr);
  const ErrorRecord unlocked = takeError();
  EXPECT_EQ(unlocked.pluginID, 0);
  EXPECT_EQ(unlocked.errorCode, errNotLocked);

  // The smallest levels stop at one pixel.
  ASSERT_NE(baraster_Lock(r.get(), 8, RASTER_LOCKREAD), nullptr);
  EXPECT_EQ(r->width, 1);
  EXPECT_EQ(r->height, 1);
  baraster_Unlock(r.get());
}

TEST_F(D3D8RasterTest, WrittenPixelsReadBackAndASubRasterLocksItsRectangle) {
  StartOn();
  auto r = owned(baraster_Create(16, 8, 0, RASTER_TEXTURE | RASTER_FORMAT_8888));
  ASSERT_NE(r, nullptr);
  uint8_t* pixels = baraster_Lock(r.get(), 0, RASTER_LOCKWRITE);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < 8; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * r->stride);
    // Each pixel holds its row in byte 1 and its column in byte 0, so a value read back names the
    // spot it came from.
    for (int x = 0; x < 16; ++x) row[x] = 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
  }
  baraster_Unlock(r.get());

  // A zero-sized header with no storage of its own. SubRaster gives it the parent's pixels.
  auto sub = owned(baraster_Create(0, 0, 0, RASTER_TEXTURE | RASTER_DONTALLOCATE));
  // The rectangle is x 5, y 3, width 4, height 2. Its first pixel is (5,3), read as 0xFF000305.
  // Row 1, column 3 is (8,4), read as 0xFF000408.
  const Rect rect = {5, 3, 4, 2};
  ASSERT_EQ(baraster_SubRaster(sub.get(), r.get(), &rect), sub.get());
  uint8_t* inside = baraster_Lock(sub.get(), 0, RASTER_LOCKREAD);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(sub->width, 4);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(inside)[0], 0xFF000305u);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(inside + sub->stride)[3], 0xFF000408u);
  baraster_Unlock(sub.get());
}

TEST_F(D3D8RasterTest, ZRastersAndHeadersCannotBeLocked) {
  StartOn();
  auto z = owned(baraster_Create(32, 32, 0, RASTER_ZBUFFER));
  auto header = owned(baraster_Create(32, 32, 0, RASTER_TEXTURE | RASTER_DONTALLOCATE));
  ASSERT_NE(z, nullptr);
  ASSERT_NE(header, nullptr);
  // A depth raster and a header with no device memory are each refused with errNotLockable, and no
  // pixel pointer is left behind.
  for (Raster* r : {z.get(), header.get()}) {
    EXPECT_EQ(baraster_Lock(r, 0, RASTER_LOCKREAD), nullptr);
    EXPECT_EQ(takeError().errorCode, errNotLockable);
    EXPECT_EQ(r->pixels, nullptr);
  }
}

// ---------------------------------------------------------------------------------------------
// Camera and Z rasters

TEST_F(D3D8RasterTest, ACameraRasterLargerThanTheClientAreaIsRefused) {
  StartOn();
  RECT client{};
  // The fixture's window has a 64x48 client area, which the asserts pin down before the limits are
  // tried.
  GetClientRect(window_, &client);
  ASSERT_EQ(client.right, 64);
  ASSERT_EQ(client.bottom, 48);
  // Sizes one pixel too wide and one pixel too tall.
  for (const auto& [w, h] : {std::pair{65, 48}, std::pair{64, 49}}) {
    EXPECT_EQ(baraster_Create(w, h, 0, RASTER_CAMERA), nullptr) << w << "x" << h;
    EXPECT_STREQ(baerr_ErrorMessage(), "Camera raster is too big.");
    const ErrorRecord e = takeError();
    // Unlike the system codes, this refusal is recorded under plugin id 1 with code 2.
    EXPECT_EQ(e.pluginID, 1);
    EXPECT_EQ(e.errorCode, 2);
  }
  auto fits = owned(baraster_Create(64, 48, 0, RASTER_CAMERA));
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(fits->depth, 32);
  EXPECT_EQ(fits->flags, RASTER_DONTALLOCATE);
  // The raster keeps its format bits shifted down by 8, so the flag constant is shifted to match.
  EXPECT_EQ(fits->format, RASTER_FORMAT_888 >> 8) << "the display's format";
  EXPECT_EQ(fits->savedWidth, 64);
  EXPECT_EQ(fits->savedHeight, 48);
  // A header may name any size: it never gets device memory.
  auto header = owned(baraster_Create(640, 480, 0, RASTER_CAMERA | RASTER_DONTALLOCATE));
  EXPECT_NE(header, nullptr);
}

TEST_F(D3D8RasterTest, AZRasterOfTheClientSizeSharesTheDevicesDepthSurface) {
  StartOn();
  // A 64x48 depth raster matches the client area, while 32x16 does not. Only the first is expected
  // to use the device's main depth surface.
  auto shared = owned(baraster_Create(64, 48, 0, RASTER_ZBUFFER));
  auto own = owned(baraster_Create(32, 16, 0, RASTER_ZBUFFER));
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(shared->depth, 32);
  EXPECT_EQ(shared->format, RASTER_FORMAT_32 >> 8);
  EXPECT_EQ(d3d8raster_GetExt(shared.get())->resource, d3d8driver.mainDepthSurface);
  auto* surface = static_cast<IDirect3DSurface8*>(d3d8raster_GetExt(own.get())->resource);
  ASSERT_NE(surface, nullptr);
  D3DSURFACE_DESC desc{};
  surface->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 16u);
  // The raster's own depth surface is D3DFMT_D24S8.
  EXPECT_EQ(desc.Format, D3DFMT_D24S8);
  // The live count shows which destruction releases a device object. Dropping the shared raster
  // keeps the device's surface. Dropping the raster with its own surface frees exactly one object.
  const UINT live = D3D8LiveObjects(device());
  shared.reset();
  EXPECT_EQ(D3D8LiveObjects(device()), live) << "the device's own surface stays";
  own.reset();
  EXPECT_EQ(D3D8LiveObjects(device()), live - 1);
}

TEST_F(D3D8RasterTest, AGivenFormatMustSuitTheType) {
  StartOn();
  struct Case {
    uint32_t flags;
  };
  // Each combination names a format or flag set its raster type cannot take. Every one must fail
  // with errUnsupported under plugin id 0.
  for (uint32_t flags : {RASTER_ZBUFFER | RASTER_FORMAT_16, RASTER_CAMERA | RASTER_FORMAT_565,
                         RASTER_TEXTURE | RASTER_PAL4 | RASTER_FORMAT_888, RASTER_TEXTURE | 0xB00u,
                         RASTER_TEXTURE | 0xF00u, 3u, 6u}) {
    EXPECT_EQ(baraster_Create(16, 16, 0, flags), nullptr) << std::hex << flags;
    const ErrorRecord e = takeError();
    EXPECT_EQ(e.pluginID, 0) << std::hex << flags;
    EXPECT_EQ(e.errorCode, errUnsupported) << std::hex << flags;
  }
}

// ---------------------------------------------------------------------------------------------
// Palettes

TEST_F(D3D8RasterTest, PalettisedTexturesNeedAlphaPalettesForAlpha) {
  // The alpha-palette cap is removed before start, so the device cannot take palette entries with
  // alpha.
  adapter_.caps.TextureCaps &= ~D3DPTEXTURECAPS_ALPHAPALETTE;
  StartOn();
  auto opaque = owned(baraster_Create(16, 16, 0, RASTER_TEXTURE | RASTER_PAL8 | RASTER_FORMAT_888));
  ASSERT_NE(opaque, nullptr);
  EXPECT_EQ(opaque->depth, 8);
  // An 8-bit palettised texture reaches the device as D3DFMT_P8 with depth 8.
  EXPECT_EQ(levelDesc(opaque.get(), 0).Format, D3DFMT_P8);
  EXPECT_EQ(baraster_Create(16, 16, 0, RASTER_TEXTURE | RASTER_PAL8 | RASTER_FORMAT_8888), nullptr);
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "refused without an error";
  // Without a pixel format the palette entries carry no alpha either.
  auto chosen = owned(baraster_Create(16, 16, 0, RASTER_TEXTURE | RASTER_PAL8));
  ASSERT_NE(chosen, nullptr);
  // The stored format is shifted back up by 8 and masked to compare it with the flag constant.
  EXPECT_EQ(chosen->format << 8 & RASTER_PIXELFORMATMASK, RASTER_FORMAT_888);
}

TEST_F(D3D8RasterTest, ADestroyedPalettesNumberGoesToTheNextPalettisedTexture) {
  StartOn();
  const uint32_t flags = RASTER_TEXTURE | RASTER_PAL8 | RASTER_FORMAT_888;
  auto a = owned(baraster_Create(8, 8, 0, flags));
  auto b = owned(baraster_Create(8, 8, 0, flags));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The palette number is what the device's palette calls take as their index, as the test at 481
  // uses it.
  const uint32_t numberA = d3d8raster_GetExt(a.get())->palette->number;
  const uint32_t numberB = d3d8raster_GetExt(b.get())->palette->number;
  EXPECT_NE(numberA, numberB);
  // Destroying a frees its palette number. The next palettised texture is expected to take that
  // number again.
  a.reset();
  auto c = owned(baraster_Create(8, 8, 0, flags));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(d3d8raster_GetExt(c.get())->palette->number, numberA);
  auto d = owned(baraster_Create(8, 8, 0, flags));
  // With a's number taken again by c, d must get a number that neither a nor b had.
  EXPECT_NE(d3d8raster_GetExt(d.get())->palette->number, numberA);
  EXPECT_NE(d3d8raster_GetExt(d.get())->palette->number, numberB);
}

TEST_F(D3D8RasterTest, AWrittenPaletteReachesTheDevice) {
  StartOn();
  auto r = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | RASTER_PAL8 | RASTER_FORMAT_888));
  ASSERT_NE(r, nullptr);
  auto* entries = reinterpret_cast<PALETTEENTRY*>(baraster_LockPalette(r.get(), RASTER_LOCKWRITE));
  ASSERT_NE(entries, nullptr);
  // A write lock sets both the locked flag and the write flag.
  EXPECT_EQ(r->privateFlags & (RASTER_PALETTELOCKED | RASTER_PALETTELOCKED_WRITE),
            RASTER_PALETTELOCKED | RASTER_PALETTELOCKED_WRITE);
  // Entry i holds red i, green 255 - i and blue 7. Entry 200 should therefore read 200, 55, 7 on
  // the device.
  for (int i = 0; i < 256; ++i) entries[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 255};
  EXPECT_EQ(baraster_UnlockPalette(r.get()), r.get());
  // Unlock clears the pointer the lock handed out.
  EXPECT_EQ(r->palette, nullptr);
  PALETTEENTRY device[256] = {};
  // this-> is needed because the local array named device hides the fixture's device().
  ASSERT_EQ(this->device()->GetPaletteEntries(d3d8raster_GetExt(r.get())->palette->number, device), D3D_OK);
  EXPECT_EQ(device[200].peRed, 200);
  EXPECT_EQ(device[200].peGreen, 55);
  EXPECT_EQ(device[200].peBlue, 7);
  // A raster without a palette has none to lock.
  auto plain = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | RASTER_FORMAT_8888));
  // A texture with no palette refuses a palette lock with errNotLockable.
  EXPECT_EQ(baraster_LockPalette(plain.get(), RASTER_LOCKREAD), nullptr);
  EXPECT_EQ(takeError().errorCode, errNotLockable);
}

// ---------------------------------------------------------------------------------------------
// Destruction

TEST_F(D3D8RasterTest, ADestroyedRasterIsBoundOnNoStage) {
  StartOn();
  auto r = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | RASTER_FORMAT_8888));
  auto other = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | RASTER_FORMAT_8888));
  ASSERT_NE(r, nullptr);
  // r is bound on every stage, then other replaces it on stage 2. Destroying r must unbind it
  // everywhere it is still bound and leave stage 2 alone.
  for (DWORD stage = 0; stage < D3D8_TEXTURE_STAGES; ++stage) d3d8rendst_SetRaster(r.get(), stage);
  d3d8rendst_SetRaster(other.get(), 2);
  r.reset();
  for (DWORD stage = 0; stage < D3D8_TEXTURE_STAGES; ++stage) {
    // The non-null starting value makes it visible if GetTexture leaves the pointer unwritten.
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    ASSERT_EQ(device()->GetTexture(stage, &bound), D3D_OK);
    if (stage == 2) {
      EXPECT_EQ(d3d8rendst_GetCurrentRaster(stage), other.get());
      EXPECT_NE(bound, nullptr);
    } else {
      EXPECT_EQ(d3d8rendst_GetCurrentRaster(stage), nullptr) << stage;
      EXPECT_EQ(bound, nullptr) << stage;
    }
    // GetTexture adds a reference to a bound texture, so the test releases it.
    if (bound != nullptr) bound->Release();
  }
}

// ---------------------------------------------------------------------------------------------
// Clears

TEST_F(D3D8RasterTest, ClearingATextureContextFillsOnlyTheRasterInsideTheRectangle) {
  StartOn();
  struct Case {
    uint32_t format;
    uint32_t value;
    uint32_t read;  // what a pixel holds after
    // Bytes per pixel. It sets how many bytes of each pixel are copied into got.
    int bytes;
  };
  for (const Case& c : {Case{RASTER_FORMAT_8888, 0x80112233u, 0x80112233u, 4},
                        Case{RASTER_FORMAT_565, 0x1234F800u, 0xF800u, 2}}) {
    auto r = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | c.format));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(baraster_PushContext(r.get()), r.get());
    ASSERT_EQ(baraster_Clear(0), 1);
    // The rectangle is x 6, y -2, 10 wide, 4 high. Clipped to the 8x8 raster it covers columns 6
    // and 7 of rows 0 and 1, which is exactly the inside test below.
    const Rect rect = {6, -2, 10, 4};  // runs over the right and top edges
    EXPECT_EQ(baraster_ClearRect(&rect, c.value), 1);
    baraster_PopContext();
    uint8_t* pixels = baraster_Lock(r.get(), 0, RASTER_LOCKREAD);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        uint32_t got = 0;
        // Only c.bytes bytes are copied into the zeroed word, so a 16-bit pixel fills its low
        // bytes and the rest stay zero.
        std::memcpy(&got, pixels + y * r->stride + x * c.bytes, c.bytes);
        const bool inside = x >= 6 && y < 2;
        EXPECT_EQ(got, inside ? c.read : 0u) << x << "," << y;
      }
    }
    baraster_Unlock(r.get());
  }
}

TEST_F(D3D8RasterTest, AnEightBitClearTakesTheNearestPaletteEntry) {
  StartOn();
  auto r = owned(baraster_Create(4, 4, 0, RASTER_TEXTURE | RASTER_PAL8 | RASTER_FORMAT_888));
  ASSERT_NE(r, nullptr);
  auto* entries = reinterpret_cast<PALETTEENTRY*>(baraster_LockPalette(r.get(), RASTER_LOCKWRITE));
  ASSERT_NE(entries, nullptr);
  // Every other entry is opaque black. A black clear should therefore land on entry 0, the first
  // of many equal matches.
  for (int i = 0; i < 256; ++i) entries[i] = {0, 0, 0, 255};
  entries[3] = {200, 10, 10, 255};
  entries[7] = {10, 200, 10, 255};
  entries[9] = {10, 200, 10, 255};  // the same as 7: the first one wins
  // The only entry with zero alpha. Alpha takes part in the match.
  entries[12] = {100, 100, 100, 0};
  baraster_UnlockPalette(r.get());
  struct Case {
    uint32_t value;  // bytes in memory order: red, green, blue, alpha
    uint8_t index;
  };
  ASSERT_EQ(baraster_PushContext(r.get()), r.get());
  // Worked example: 0xF00AC00A is red 10, green 192, blue 10, alpha 240 in memory. Entry 7 is
  // closest, and it beats the identical entry 9 by coming first. 0x00646464 is grey 100 with alpha
  // 0 and matches entry 12.
  for (const Case& c : {Case{0xFF0A0AC8u, 3}, Case{0xFF0AC80Au, 7}, Case{0xF00AC00Au, 7}, Case{0x00646464u, 12},
                        Case{0xFF000000u, 0}}) {
    ASSERT_EQ(baraster_Clear(c.value), 1);
    uint8_t* pixels = baraster_Lock(r.get(), 0, RASTER_LOCKREAD);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], c.index) << std::hex << c.value;
    // The far corner (3,3) is checked as well, so the whole raster must hold the index, not just
    // its first pixel.
    EXPECT_EQ(pixels[3 * r->stride + 3], c.index);
    baraster_Unlock(r.get());
  }
  baraster_PopContext();
}

// Makes the device's own back buffer and depth surface current and fills the back buffer with one
// colour. Tests then check whether later clears reached it.
void clearMainTarget(IDirect3DDevice8* device, D3DCOLOR colour) {
  ASSERT_EQ(device->SetRenderTarget(d3d8driver.mainRenderTarget, d3d8driver.mainDepthSurface), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
}

TEST_F(D3D8RasterTest, ACameraTextureThatIsNoRenderTargetTakesOnlyTheClearedPart) {
  StartOn();
  // The render-target texture is refused once: the raster falls back to a plain texture.
  D3D8FailCreations(device(), D3DERR_INVALIDCALL, 1);
  auto r = owned(baraster_Create(16, 8, 0, RASTER_CAMERATEXTURE));
  ASSERT_NE(r, nullptr);
  // After the refused creation, the texture's level 0 has no render-target usage.
  EXPECT_EQ(levelDesc(r.get(), 0).Usage & D3DUSAGE_RENDERTARGET, 0u);
  EXPECT_EQ(r->format << 8 & RASTER_PIXELFORMATMASK, RASTER_FORMAT_888) << "the display's format";
  ASSERT_EQ(baraster_PushContext(r.get()), r.get());
  ASSERT_EQ(baraster_Clear(0x0000FF), 1);
  EXPECT_EQ(ReadPixels(r.get()), std::vector<uint32_t>(16 * 8, 0x0000FF));

  // The back buffer turns green while the texture is still the pushed context. The rectangle clear
  // must still land on the texture, and only inside the rectangle.
  clearMainTarget(device(), 0x00FF00);
  // x 4, y 2, 3 wide, 2 high: columns 4 to 6 of rows 2 and 3, matching the loop below.
  const Rect part = {4, 2, 3, 2};
  EXPECT_EQ(baraster_ClearRect(&part, 0xFF0000), 1);
  std::vector<uint32_t> want(16 * 8, 0x0000FF);
  for (int y = 2; y < 4; ++y) {
    for (int x = 4; x < 7; ++x) want[y * 16 + x] = 0xFF0000;
  }
  EXPECT_EQ(ReadPixels(r.get()), want) << "outside the cleared part the texture keeps its pixels";
  baraster_PopContext();
}

TEST_F(D3D8RasterTest, ACameraTextureClearsOnItselfAndLeavesTheBackBuffer) {
  StartOn();
  auto r = owned(baraster_Create(16, 8, 0, RASTER_CAMERATEXTURE));
  ASSERT_NE(r, nullptr);
  // This time creation succeeds, so the texture is a real render target.
  EXPECT_NE(levelDesc(r.get(), 0).Usage & D3DUSAGE_RENDERTARGET, 0u);
  clearMainTarget(device(), 0x00FF00);
  ASSERT_EQ(baraster_PushContext(r.get()), r.get());
  ASSERT_EQ(baraster_Clear(0x0000FF), 1);
  // x 0, y 0, 2 wide, 1 high covers just pixels 0 and 1 of row 0.
  const Rect part = {0, 0, 2, 1};
  ASSERT_EQ(baraster_ClearRect(&part, 0x123456), 1);
  baraster_PopContext();
  std::vector<uint32_t> want(16 * 8, 0x0000FF);
  want[0] = want[1] = 0x123456;
  EXPECT_EQ(ReadPixels(r.get()), want);
  UINT w = 0, h = 0;
  std::vector<DWORD> back;
  ASSERT_TRUE(D3D8ReadRenderTarget(device(), &w, &h, &back));
  // The alpha byte is masked off, so only the colour is compared.
  EXPECT_EQ(back[0] & 0xFFFFFF, 0x00FF00u) << "the back buffer is the render target again, untouched";
}

// ---------------------------------------------------------------------------------------------
// Raster to raster

TEST_F(D3D8RasterTest, ACopyBetweenTexturesOfOneFormatLandsAtThePoint) {
  StartOn();
  auto fromOwner = owned(baraster_Create(4, 4, 0, RASTER_TEXTURE | RASTER_FORMAT_8888));
  auto toOwner = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | RASTER_FORMAT_8888));
  auto otherOwner = owned(baraster_Create(4, 4, 0, RASTER_TEXTURE | RASTER_FORMAT_565));
  auto zOwner = owned(baraster_Create(4, 4, 0, RASTER_ZBUFFER));
  // Raw pointers make it easy to list the refused sources in the loop below. The owners still
  // destroy the rasters.
  Raster* from = fromOwner.get();
  Raster* to = toOwner.get();
  Raster* other = otherOwner.get();
  Raster* z = zOwner.get();
  ASSERT_TRUE(from && to && other && z);
  ASSERT_EQ(baraster_PushContext(from), from);
  baraster_Clear(0xFFAABBCC);
  baraster_PopContext();
  ASSERT_EQ(baraster_PushContext(to), to);
  baraster_Clear(0);
  // The 4x4 source copied to (3,2) covers columns 3 to 6 and rows 2 to 5, which is the inside test
  // read back below.
  EXPECT_EQ(baraster_RenderFast(from, 3, 2), from);
  const Rect bigger = {0, 0, 8, 8};
  // A 565 source into an 8888 target, and a depth raster as source, are both refused with the same
  // message and code 2.
  for (Raster* refused : {other, z}) {
    EXPECT_EQ(baraster_RenderFast(refused, 0, 0), nullptr);
    EXPECT_STREQ(baerr_ErrorMessage(), "SRC, DST Raster render combination not supported");
    EXPECT_EQ(takeError().errorCode, 2);
  }
  // Even a same-format source is refused when a scaled copy is asked for.
  EXPECT_EQ(baraster_RenderScaled(from, &bigger), nullptr) << "surfaces are copied unscaled only";
  EXPECT_EQ(takeError().errorCode, 2);
  baraster_PopContext();
  uint8_t* pixels = baraster_Lock(to, 0, RASTER_LOCKREAD);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 3 && x < 7 && y >= 2 && y < 6;
      EXPECT_EQ(reinterpret_cast<uint32_t*>(pixels + y * to->stride)[x], inside ? 0xFFAABBCCu : 0u) << x << "," << y;
    }
  }
  baraster_Unlock(to);
}

// ---------------------------------------------------------------------------------------------
// Formats

TEST_F(D3D8RasterTest, DirectFormatsMapToRasterFormats) {
  StartOn();
  EXPECT_EQ(d3d8raster_FormatFromD3DFormat(D3DFMT_X8R8G8B8), RASTER_FORMAT_888);
  EXPECT_EQ(d3d8raster_FormatFromD3DFormat(D3DFMT_R5G6B5), RASTER_FORMAT_565);
  EXPECT_EQ(d3d8raster_FormatFromD3DFormat(D3DFMT_X1R5G5B5), RASTER_FORMAT_555);
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR);
  // A depth format has no raster format. It maps to 0 and records errUnsupported.
  EXPECT_EQ(d3d8raster_FormatFromD3DFormat(D3DFMT_D24S8), 0u);
  EXPECT_EQ(takeError().errorCode, errUnsupported);
}

struct ChooseCase {
  const char* name;
  // Texture formats the scripted adapter reports. The fixture's device offers these to the driver.
  std::vector<D3DFORMAT> textureFormats;
  D3DFORMAT desktop;
  int32_t type;
  // The flags asked for. chosen is what d3d8raster_ChooseFormat is expected to return for them.
  uint32_t flags;
  uint32_t chosen;
};

std::ostream& operator<<(std::ostream& out, const ChooseCase& c) { return out << c.name; }

class ChooseFormatTest : public D3D8RasterTest, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(ChooseFormatTest, PicksWhatTheDeviceTakes) {
  const ChooseCase& c = GetParam();
  adapter_.textureFormats = c.textureFormats;
  adapter_.desktop.Format = c.desktop;
  StartOn();
  EXPECT_EQ(d3d8raster_ChooseFormat(c.type, c.flags), c.chosen);
}

const std::vector<D3DFORMAT> all = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5,
                                    D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_L8,       D3DFMT_P8};
// Neither D3DFMT_P8 nor any 32-bit format appears here, so requests for those must fall back.
const std::vector<D3DFORMAT> sixteen = {D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};

// Each row pairs a device's formats and desktop mode with a request. For example,
// PaletteDroppedWithoutP8 asks for PAL8 from a device without D3DFMT_P8 and gets a value without
// the PAL8 bit. A PAL4 request comes back as PAL8. Depth and camera rows depend only on the
// desktop format.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChooseFormatTest,
    ::testing::Values(
        ChooseCase{"DefaultIs8888", all, D3DFMT_X8R8G8B8, RASTER_TEXTURE, RASTER_MIPMAP, RASTER_MIPMAP | 0x500},
        ChooseCase{"DefaultFallsTo1555", sixteen, D3DFMT_X8R8G8B8, RASTER_TEXTURE, 0, 0x100},
        ChooseCase{"PaletteKept", all, D3DFMT_X8R8G8B8, RASTER_NORMAL, RASTER_PAL8 | 0x600, RASTER_PAL8 | 0x600},
        ChooseCase{"FourBitPaletteBecomesEight", all, D3DFMT_X8R8G8B8, RASTER_NORMAL, RASTER_PAL4 | 0x600,
                   RASTER_PAL8 | 0x600},
        ChooseCase{"PaletteDroppedWithoutP8", sixteen, D3DFMT_X8R8G8B8, RASTER_TEXTURE, RASTER_PAL8 | 0x600, 0x200},
        ChooseCase{"LuminanceFallsTo565", sixteen, D3DFMT_X8R8G8B8, RASTER_TEXTURE, 0x400, 0x200},
        ChooseCase{"SixteenBitsKeptUnchecked", {}, D3DFMT_X8R8G8B8, RASTER_TEXTURE, 0xA00, 0xA00},
        ChooseCase{"ZAtThirtyTwo", all, D3DFMT_X8R8G8B8, RASTER_ZBUFFER, 0, 0x900},
        ChooseCase{"ZAtSixteen", all, D3DFMT_R5G6B5, RASTER_ZBUFFER, 0, 0x700},
        ChooseCase{"CameraTakesTheDisplay", all, D3DFMT_R5G6B5, RASTER_CAMERA, 0, 0x200},
        ChooseCase{"CameraTextureNarrowsAtSixteen", all, D3DFMT_R5G6B5, RASTER_CAMERATEXTURE, 0x500, 0x300},
        ChooseCase{"CameraTextureWidensAtThirtyTwo", all, D3DFMT_X8R8G8B8, RASTER_CAMERATEXTURE,
                   RASTER_MIPMAP | 0x200, 0x600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(D3D8RasterTest, PixelsPackAndUnpackByFormat) {
  StartOn();
  struct Pack {
    uint32_t format;
    uint8_t rgba[4];
    uint32_t pixel;
  };
  for (const Pack& p : {Pack{RASTER_FORMAT_8888, {255, 255, 255, 128}, 0x80FFFFFF},
                        Pack{RASTER_FORMAT_1555, {255, 255, 255, 128}, 0xFFFF},
                        Pack{RASTER_FORMAT_4444, {255, 255, 255, 128}, 0x8FFF},
                        Pack{RASTER_FORMAT_888, {0x12, 0x34, 0x56, 0}, 0xFF123456},
                        Pack{RASTER_FORMAT_565, {0xFF, 0x80, 0x08, 255}, 0xFC01},
                        Pack{RASTER_FORMAT_555, {0x08, 0xFF, 0x80, 0}, 0x07F0},
                        Pack{RASTER_FORMAT_LUM8, {200, 100, 50, 128}, (30 * 200 + 59 * 100 + 11 * 50) / 100 * 128 / 255}}) {
    // The starting value has bits set everywhere. Expectations such as 0xFFFF therefore show that
    // a 16-bit pack writes the whole 32-bit word.
    uint32_t pixel = 0xDEADBEEF;
    uint8_t colour[4];
    std::memcpy(colour, p.rgba, 4);
    ASSERT_EQ(d3d8convrt_RGBAToPixel(&pixel, colour, static_cast<int32_t>(p.format)), 1);
    EXPECT_EQ(pixel, p.pixel) << std::hex << p.format;
  }
  struct Unpack {
    uint32_t format;
    uint32_t pixel;
    uint8_t rgba[4];
  };
  // Unpacking shifts each field up without filling the low bits. For 565, 31<<3 = 248 and 63<<2 =
  // 252. A 4444 alpha nibble of F reads as 255, while 7 reads as 0x70.
  for (const Unpack& u : {Unpack{RASTER_FORMAT_565, 0xFFFF, {248, 252, 248, 255}},
                          Unpack{RASTER_FORMAT_1555, 0x7FFF, {248, 248, 248, 0}},
                          Unpack{RASTER_FORMAT_4444, 0xF123, {0x10, 0x20, 0x30, 255}},
                          Unpack{RASTER_FORMAT_4444, 0x7123, {0x10, 0x20, 0x30, 0x70}},
                          Unpack{RASTER_FORMAT_888, 0x00123456, {0x12, 0x34, 0x56, 255}},
                          Unpack{RASTER_FORMAT_LUM8, 0x42, {0x42, 0x42, 0x42, 255}}}) {
    uint8_t colour[4] = {};
    uint32_t pixel = u.pixel;
    ASSERT_EQ(d3d8convrt_PixelToRGBA(colour, &pixel, static_cast<int32_t>(u.format)), 1);
    EXPECT_EQ(std::memcmp(colour, u.rgba, 4), 0) << std::hex << u.format << " " << u.pixel;
  }
  uint32_t pixel = 0;
  uint8_t colour[4] = {};
  // Both directions return 0 and record errUnsupported for formats they cannot convert.
  EXPECT_EQ(d3d8convrt_RGBAToPixel(&pixel, colour, RASTER_FORMAT_16), 0);
  EXPECT_EQ(takeError().errorCode, errUnsupported);
  EXPECT_EQ(d3d8convrt_PixelToRGBA(colour, &pixel, 0xB00), 0);
  EXPECT_EQ(takeError().errorCode, errUnsupported);
}

// ---------------------------------------------------------------------------------------------
// Reset

TEST_F(D3D8RasterTest, VideoRastersComeBackAfterAReset) {
  StartOn();
  auto sharedOwner = owned(baraster_Create(64, 48, 0, RASTER_ZBUFFER));
  auto ownOwner = owned(baraster_Create(32, 16, 0, RASTER_ZBUFFER));
  auto targetOwner = owned(baraster_Create(16, 16, 0, RASTER_CAMERATEXTURE));
  auto palettisedOwner = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | RASTER_PAL8 | RASTER_FORMAT_888));
  auto managedOwner = owned(baraster_Create(8, 8, 0, RASTER_TEXTURE | RASTER_FORMAT_8888));
  Raster* shared = sharedOwner.get();
  Raster* own = ownOwner.get();
  Raster* target = targetOwner.get();
  Raster* palettised = palettisedOwner.get();
  Raster* managed = managedOwner.get();
  ASSERT_TRUE(shared && own && target && palettised && managed);
  auto* entries = reinterpret_cast<PALETTEENTRY*>(baraster_LockPalette(palettised, RASTER_LOCKWRITE));
  // Entry 5 is written before the device is lost. It must be on the device again after the reset.
  entries[5] = {1, 2, 3, 255};
  baraster_UnlockPalette(palettised);
  // The managed texture's handle is noted now, so the test can check that the reset kept the same
  // object.
  void* managedTexture = d3d8raster_GetExt(managed)->resource;
  // The count of live objects before the loss. After the rebuild it must be back to this number
  // exactly.
  const UINT live = D3D8LiveObjects(device());

  D3D8LoseDevice(device());
  // While the device is lost, BeginScene fails.
  EXPECT_EQ(d3d8device_BeginScene(), FALSE);
  D3D8AllowReset(device());
  // Calls are recorded only from here on, so the CreateDepthStencilSurface count covers just the
  // rebuild.
  Trace();
  // Once reset is allowed, BeginScene succeeds. The rasters' device resources are expected to be
  // back by the time it returns.
  ASSERT_EQ(d3d8device_BeginScene(), TRUE);
  d3d8device_EndScene();

  EXPECT_EQ(d3d8raster_GetExt(shared)->resource, d3d8driver.mainDepthSurface);
  EXPECT_EQ(shared->width, 64);
  EXPECT_NE(d3d8raster_GetExt(own)->resource, nullptr);
  EXPECT_NE(d3d8raster_GetExt(target)->resource, nullptr);
  EXPECT_NE(levelDesc(target, 0).Usage & D3DUSAGE_RENDERTARGET, 0u);
  EXPECT_EQ(d3d8raster_GetExt(managed)->resource, managedTexture) << "managed textures survive";
  EXPECT_EQ(D3D8LiveObjects(device()), live) << "what was given back was made again, nothing more";
  PALETTEENTRY device[256] = {};
  // The palette is read back from the device under the raster's palette number.
  ASSERT_EQ(this->device()->GetPaletteEntries(d3d8raster_GetExt(palettised)->palette->number, device), D3D_OK);
  EXPECT_EQ(device[5].peBlue, 3);
  // Only the raster's own depth surface is made again: the shared one is the device's.
  EXPECT_EQ(Calls("CreateDepthStencilSurface").size(), 1u);
}

}  // namespace
}  // namespace d3d8drivertest
