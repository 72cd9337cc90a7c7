// Rasters over the recording driver: records, sub-rasters, the context stack and what reaches the
// driver's standard functions.
#include <cstring>
#include <string>
#include <vector>

#include "facet/core/baraster.h"
#include "facet/core/baresour.h"
#include "facet/engine_fixture.h"

namespace {

// What the raster standard functions of the test driver saw, and how they answer.
struct RasterDriver {
  // Each fake appends one line here, so tests compare the exact order and arguments of the driver
  // calls made by the library.
  std::vector<std::string> calls;
  // Each refuse flag makes the matching fake return 0 but still log the call. refuseContext also
  // leaves context untouched.
  bool refuseCreate = false;
  bool refuseContext = false;
  bool refuseSubRaster = false;
  bool refuseUnlock = false;
  // Written out by mipLevels; a negative value also makes mipLevels return 0.
  int32_t levels = 7;
  // Handed out as lock results, so tests compare the returned pointers with these arrays.
  uint8_t pixels[16] = {};
  uint8_t palette[16] = {};
  // The last raster that setContext accepted.
  Raster* context = nullptr;
  // Set even when creation is refused, so a test can still reach a record the library gave back.
  Raster* lastCreated = nullptr;
};

// The fakes are free functions with no user data, so they share this one global. beforeOpen resets
// it for each test.
RasterDriver fake;

// Logs addresses with %p, so call lines compare by identity.
std::string name(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// Splits flags into the record: the low 3 bits become type, bits 3 to 7 become flags, and the rest
// shifted down by 8 becomes format. For example, 0x8504 gives type 4, flags 0 and format 0x85.
int32_t create(void*, void* raster, int32_t flags) {
  fake.calls.push_back("create " + std::to_string(flags));
  auto* r = static_cast<Raster*>(raster);
  fake.lastCreated = r;
  r->type = static_cast<uint8_t>(flags & 7);
  r->flags = static_cast<uint8_t>(flags & 0xF8);
  r->format = static_cast<uint8_t>(flags >> 8);
  return fake.refuseCreate ? 0 : 1;
}

int32_t destroy(void*, void* raster, int32_t) {
  fake.calls.push_back("destroy " + name(raster));
  return 1;
}

int32_t subRaster(void* sub, void* parent, int32_t) {
  fake.calls.push_back("sub " + name(sub) + " " + name(parent));
  return fake.refuseSubRaster ? 0 : 1;
}

int32_t setContext(void*, void* raster, int32_t) {
  fake.calls.push_back("context " + name(raster));
  if (fake.refuseContext) return 0;
  fake.context = static_cast<Raster*>(raster);
  return 1;
}

// levelAndMode arrives already packed by the library, with the level above the mode.
// LockPassesTheLevelAboveTheMode checks the packing.
int32_t lock(void* out, void* raster, int32_t levelAndMode) {
  fake.calls.push_back("lock " + name(raster) + " " + std::to_string(levelAndMode));
  *static_cast<void**>(out) = fake.pixels;
  return 1;
}

int32_t unlock(void*, void* raster, int32_t) {
  fake.calls.push_back("unlock " + name(raster));
  return fake.refuseUnlock ? 0 : 1;
}

// Sets both palette lock bits on the raster itself. The fake unlockPalette leaves them alone, so
// any clearing seen in tests is done by the library.
int32_t lockPalette(void* out, void* raster, int32_t mode) {
  fake.calls.push_back("lockpalette " + name(raster) + " " + std::to_string(mode));
  static_cast<Raster*>(raster)->privateFlags |= RASTER_PALETTELOCKED | RASTER_PALETTELOCKED_WRITE;
  *static_cast<void**>(out) = fake.palette;
  return 1;
}

int32_t unlockPalette(void*, void* raster, int32_t) {
  fake.calls.push_back("unlockpalette " + name(raster));
  return 1;
}

// The count is written out even when it is negative; the return is 1 only for a count of 0 or
// more.
int32_t mipLevels(void* out, void* raster, int32_t) {
  fake.calls.push_back("levels " + name(raster));
  *static_cast<int32_t*>(out) = fake.levels;
  return fake.levels >= 0;
}

int32_t clear(void*, void*, int32_t value) {
  // The cast makes 0xFF102030 log as its unsigned decimal value, which the test builds with
  // std::to_string.
  fake.calls.push_back("clear " + std::to_string(static_cast<uint32_t>(value)));
  return 1;
}

int32_t clearRect(void*, void* rect, int32_t value) {
  const Rect* r = static_cast<Rect*>(rect);
  fake.calls.push_back("clearrect " + std::to_string(r->x) + "," + std::to_string(r->y) + "," +
                       std::to_string(r->w) + "," + std::to_string(r->h) + " " +
                       std::to_string(static_cast<uint32_t>(value)));
  return 1;
}

// Shared by render and renderFast; the label tells the two calls apart in the log.
int32_t renderAt(const char* what, void* raster, void* in) {
  const Point* p = static_cast<Point*>(in);
  fake.calls.push_back(std::string(what) + " " + name(raster) + " " + std::to_string(p->x) + "," +
                       std::to_string(p->y));
  return 1;
}

int32_t render(void* raster, void* point, int32_t) { return renderAt("render", raster, point); }
int32_t renderFast(void* raster, void* point, int32_t) { return renderAt("renderfast", raster, point); }

int32_t renderScaled(void* raster, void* rect, int32_t) {
  const Rect* r = static_cast<Rect*>(rect);
  fake.calls.push_back("renderscaled " + name(raster) + " " + std::to_string(r->x) + "," + std::to_string(r->y) +
                       "," + std::to_string(r->w) + "," + std::to_string(r->h));
  return 1;
}

int32_t show(void* raster, void* window, int32_t flags) {
  fake.calls.push_back("show " + name(raster) + " " + name(window) + " " + std::to_string(flags));
  return 1;
}

// What a plugin on rasters saw.
std::vector<std::string> pluginCalls;
bool refuseConstruction = false;

// Writes a marker at the offset the plugin was registered with, even when refusing. Returning null
// refuses construction.
void* construct(void* object, int32_t offset, int32_t) {
  pluginCalls.push_back("construct " + name(object));
  *reinterpret_cast<uint32_t*>(static_cast<char*>(object) + offset) = 0xC0FFEE;
  return refuseConstruction ? nullptr : object;
}

void* destruct(void* object, int32_t, int32_t) {
  pluginCalls.push_back("destruct " + name(object));
  return object;
}

class RasterTest : public EngineTest {
 protected:
  // Installs every fake into driver.standards and registers a 4-byte plugin, so construct's 32-bit
  // write fits inside the space reserved for it.
  void beforeOpen() override {
    fake = RasterDriver{};
    pluginCalls.clear();
    refuseConstruction = false;
    StandardFunction* s = driver.standards;
    s[STD_RASTERCREATE] = create;
    s[STD_RASTERDESTROY] = destroy;
    s[STD_RASTERSUBRASTER] = subRaster;
    s[STD_SETRASTERCONTEXT] = setContext;
    s[STD_RASTERLOCK] = lock;
    s[STD_RASTERUNLOCK] = unlock;
    s[STD_RASTERLOCKPALETTE] = lockPalette;
    s[STD_RASTERUNLOCKPALETTE] = unlockPalette;
    s[STD_RASTERGETMIPLEVELS] = mipLevels;
    s[STD_RASTERCLEAR] = clear;
    s[STD_RASTERCLEARRECT] = clearRect;
    s[STD_RASTERRENDER] = render;
    s[STD_RASTERRENDERSCALED] = renderScaled;
    s[STD_RASTERRENDERFAST] = renderFast;
    s[STD_RASTERSHOWRASTER] = show;
    // The returned offset is where the plugin's bytes sit inside each raster record.
    pluginOffset = baraster_RegisterPlugin(4, 0x7F01, construct, destruct, nullptr);
  }

  // A raster with its creation call forgotten.
  Raster* make(int32_t width, int32_t height, uint32_t flags) {
    // Creates with depth 0, then clears both logs so a test sees only the calls it makes itself.
    Raster* r = baraster_Create(width, height, 0, flags);
    fake.calls.clear();
    pluginCalls.clear();
    return r;
  }

  // -1 until beforeOpen stores the registration result; the first test asserts that it is
  // positive.
  int32_t pluginOffset = -1;
};

TEST_F(RasterTest, CreateSetsTheRecordAndRunsThePluginsAfterTheDriver) {
  ASSERT_GT(pluginOffset, 0);
  Raster* r = baraster_Create(300, 200, 32, RASTER_TEXTURE | RASTER_FORMAT_8888 | RASTER_MIPMAP);
  ASSERT_NE(r, nullptr);
  // The three flags combine to 0x8504, which the fake splits into type 4, flags 0 and format 0x85
  // (checked below). Plugins run only after the driver has accepted the raster.
  EXPECT_EQ(fake.calls, std::vector<std::string>{"create " + std::to_string(0x8504)});
  EXPECT_EQ(pluginCalls, std::vector<std::string>{"construct " + name(r)});
  // A top-level raster is its own parent.
  EXPECT_EQ(r->parent, r);
  EXPECT_EQ(r->width, 300);
  EXPECT_EQ(r->height, 200);
  EXPECT_EQ(r->depth, 32);
  EXPECT_EQ(r->pixels, nullptr);
  EXPECT_EQ(r->palette, nullptr);
  EXPECT_EQ(r->offsetX, 0);
  EXPECT_EQ(r->offsetY, 0);
  EXPECT_EQ(r->privateFlags, 0);
  EXPECT_EQ(r->type, RASTER_TEXTURE);
  EXPECT_EQ(r->format, 0x85);
  // The marker at the plugin offset shows that construct got this record and the right offset.
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(r) + pluginOffset), 0xC0FFEEu);
  fake.calls.clear();
  pluginCalls.clear();
  // Destroy gives the plugin and the driver one call each.
  EXPECT_EQ(baraster_Destroy(r), 1);
  EXPECT_EQ(pluginCalls, std::vector<std::string>{"destruct " + name(r)});
  EXPECT_EQ(fake.calls, std::vector<std::string>{"destroy " + name(r)});
}

TEST_F(RasterTest, ARefusedCreationRunsNoPluginAndGivesTheEntryBack) {
  auto held = owned(make(16, 16, RASTER_TEXTURE));
  fake.refuseCreate = true;
  EXPECT_EQ(baraster_Create(16, 16, 0, RASTER_TEXTURE), nullptr);
  EXPECT_TRUE(pluginCalls.empty());
  // The one logged call is the refused create; no destroy follows, since the driver never made a
  // raster.
  EXPECT_EQ(fake.calls.size(), 1u) << "nothing to destroy";
  // lastCreated still points at the record the library took back after the refusal.
  auto refused = owned(fake.lastCreated);
  fake.refuseCreate = false;
  // The free list hands out its last returned entry first.
  EXPECT_EQ(make(16, 16, RASTER_TEXTURE), refused.get());
}

TEST_F(RasterTest, APluginThatRefusesConstructionUndoesTheDriversRaster) {
  refuseConstruction = true;
  // The driver's create succeeds, so when construct refuses, the library must ask the driver to
  // destroy that raster: exactly create then destroy.
  EXPECT_EQ(baraster_Create(16, 16, 0, RASTER_TEXTURE), nullptr);
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[0], "create 4");
  EXPECT_EQ(fake.calls[1].rfind("destroy ", 0), 0u);
}

struct SubCase {
  const char* name;
  Rect outer;  // the first sub-raster inside the top-level raster
  Rect inner;  // a sub-raster of that one
  // Expected offset of inner within the top-level raster.
  int16_t x, y;
};

class SubRasterTest : public RasterTest, public ::testing::WithParamInterface<SubCase> {};

TEST_P(SubRasterTest, OffsetsAddUpAndTheParentIsTheTopLevelRaster) {
  const SubCase& c = GetParam();
  auto top = owned(make(64, 64, RASTER_CAMERA));
  // Both are DONTALLOCATE headers, because only a header can become a sub-raster.
  auto outer = owned(make(0, 0, RASTER_CAMERA | RASTER_DONTALLOCATE));
  auto inner = owned(make(0, 0, RASTER_CAMERA | RASTER_DONTALLOCATE));
  ASSERT_EQ(baraster_SubRaster(outer.get(), top.get(), &c.outer), outer.get());
  ASSERT_EQ(baraster_SubRaster(inner.get(), outer.get(), &c.inner), inner.get());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"sub " + name(outer.get()) + " " + name(top.get()),
                                                  "sub " + name(inner.get()) + " " + name(outer.get())}));
  // Offsets add up through the nesting, for example 10+2=12 and 10+3=13, or for Corner 32+31 and
  // 16+47, both 63.
  EXPECT_EQ(inner->offsetX, c.x);
  EXPECT_EQ(inner->offsetY, c.y);
  EXPECT_EQ(inner->width, c.inner.w);
  EXPECT_EQ(inner->height, c.inner.h);
  EXPECT_EQ(outer->parent, top.get());
  // Even two levels down, the parent is the top-level raster, not outer.
  EXPECT_EQ(inner->parent, top.get());
}

INSTANTIATE_TEST_SUITE_P(Nesting, SubRasterTest,
                         ::testing::Values(SubCase{"TwoThreeInTenTen", {10, 10, 40, 40}, {2, 3, 8, 6}, 12, 13},
                                           SubCase{"AtTheOrigin", {0, 0, 64, 64}, {0, 0, 64, 64}, 0, 0},
                                           SubCase{"Corner", {32, 16, 32, 48}, {31, 47, 1, 1}, 63, 63}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RasterTest, OnlyAHeaderBecomesASubRaster) {
  auto top = owned(make(64, 64, RASTER_TEXTURE));
  auto allocated = owned(make(8, 8, RASTER_TEXTURE));
  const Rect rect = {1, 2, 3, 4};
  // Taking the error clears anything pending, so the check after SubRaster sees only what
  // SubRaster recorded.
  ErrorRecord before = takeError();
  (void)before;
  // A raster with its own pixels is refused before the driver is asked; no error is recorded and
  // its parent stays itself.
  EXPECT_EQ(baraster_SubRaster(allocated.get(), top.get(), &rect), nullptr);
  EXPECT_TRUE(fake.calls.empty()) << "the driver is not asked";
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR);
  EXPECT_EQ(allocated->parent, allocated.get());
  auto header = owned(make(0, 0, RASTER_TEXTURE | RASTER_DONTALLOCATE));
  // This time the raster is a header, but the driver refuses it.
  fake.refuseSubRaster = true;
  EXPECT_EQ(baraster_SubRaster(header.get(), top.get(), &rect), nullptr);
  EXPECT_EQ(header->parent, header.get()) << "a refused sub-raster keeps its own parent";
}

TEST_F(RasterTest, LockPassesTheLevelAboveTheMode) {
  auto r = owned(make(256, 64, RASTER_TEXTURE));
  // Level 2 with write mode 1 packs as 2 << 8 | 1 = 513. Level 255 with read and write, mode 3,
  // packs as 255 << 8 | 3 = 65283.
  EXPECT_EQ(baraster_Lock(r.get(), 2, RASTER_LOCKWRITE), fake.pixels);
  EXPECT_EQ(baraster_Unlock(r.get()), r.get());
  EXPECT_EQ(baraster_Lock(r.get(), 255, RASTER_LOCKREAD | RASTER_LOCKWRITE), fake.pixels);
  fake.refuseUnlock = true;
  // The unlock result follows the driver's answer, but the call is still made and logged.
  EXPECT_EQ(baraster_Unlock(r.get()), nullptr) << "a refused unlock is reported";
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"lock " + name(r.get()) + " 513", "unlock " + name(r.get()),
                                                  "lock " + name(r.get()) + " 65283", "unlock " + name(r.get())}));
}

TEST_F(RasterTest, UnlockingThePaletteClearsItsLockFlags) {
  auto r = owned(make(16, 16, RASTER_TEXTURE | RASTER_PAL8 | RASTER_FORMAT_888));
  // A flag unrelated to palette locking, so the check after unlocking shows that only the two lock
  // bits are cleared.
  r->privateFlags = RASTER_GAMMACORRECTED;
  EXPECT_EQ(baraster_LockPalette(r.get(), RASTER_LOCKWRITE), fake.palette);
  EXPECT_EQ(r->privateFlags, RASTER_GAMMACORRECTED | RASTER_PALETTELOCKED | RASTER_PALETTELOCKED_WRITE);
  EXPECT_EQ(baraster_UnlockPalette(r.get()), r.get());
  EXPECT_EQ(r->privateFlags, RASTER_GAMMACORRECTED);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"lockpalette " + name(r.get()) + " 1", "unlockpalette " + name(r.get())}));
}

TEST_F(RasterTest, LevelsComeFromTheDriverOnlyWithTheMipLevelBit) {
  auto plain = owned(make(256, 256, RASTER_TEXTURE | RASTER_FORMAT_8888));
  auto mipped = owned(make(256, 256, RASTER_TEXTURE | RASTER_FORMAT_8888 | RASTER_MIPMAP));
  // Without the mipmap bit the answer is 1 and the driver is never asked.
  EXPECT_EQ(baraster_GetNumLevels(plain.get()), 1);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(baraster_GetNumLevels(mipped.get()), 7);
  fake.levels = -1;
  // The driver's negative count is passed through as -1 even though the driver returned 0.
  EXPECT_EQ(baraster_GetNumLevels(mipped.get()), -1);
  EXPECT_EQ(fake.calls.size(), 2u);
}

TEST_F(RasterTest, TheContextStackHoldsNineAndRefusesMore) {
  // Before any push, the current context is a dummy raster whose flags are exactly DONTALLOCATE.
  Raster* dummy = baraster_GetCurrentContext();
  ASSERT_NE(dummy, nullptr);
  EXPECT_EQ(dummy->flags, RASTER_DONTALLOCATE);
  std::vector<Raster*> rasters;
  // One raster more than the stack can take.
  for (int i = 0; i < RASTER_CONTEXT_DEPTH + 1; ++i) rasters.push_back(make(8, 8, RASTER_CAMERA));
  for (int i = 0; i < RASTER_CONTEXT_DEPTH; ++i) {
    ASSERT_EQ(baraster_PushContext(rasters[i]), rasters[i]) << i;
    EXPECT_EQ(baraster_GetCurrentContext(), rasters[i]);
  }
  fake.calls.clear();
  // The overflowing push returns null and records plugin 0, BAERR_INVALIDPARAM. The driver is not
  // called and the top stays the last raster that fitted.
  EXPECT_EQ(baraster_PushContext(rasters[RASTER_CONTEXT_DEPTH]), nullptr);
  const ErrorRecord full = takeError();
  EXPECT_EQ(full.pluginID, 0);
  EXPECT_EQ(full.errorCode, BAERR_INVALIDPARAM);
  EXPECT_TRUE(fake.calls.empty()) << "the driver keeps its context";
  EXPECT_EQ(baraster_GetCurrentContext(), rasters[RASTER_CONTEXT_DEPTH - 1]);
  // Each pop returns the popped raster and hands the driver the new top, which is the dummy after
  // the last pop.
  for (int i = RASTER_CONTEXT_DEPTH - 1; i >= 0; --i) {
    EXPECT_EQ(baraster_PopContext(), rasters[i]);
    EXPECT_EQ(fake.context, i > 0 ? rasters[i - 1] : dummy) << "the driver gets the new top";
  }
  EXPECT_EQ(baraster_GetCurrentContext(), dummy);
  fake.calls.clear();
  // Popping with only the dummy left returns null and records plugin 1, BAERR_NORASTERCONTEXT.
  EXPECT_EQ(baraster_PopContext(), nullptr);
  const ErrorRecord empty = takeError();
  EXPECT_EQ(empty.pluginID, 1);
  EXPECT_EQ(empty.errorCode, BAERR_NORASTERCONTEXT);
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(baraster_GetCurrentContext(), dummy) << "the dummy raster stays at the bottom";
  // The stack still works after both refusals.
  EXPECT_EQ(baraster_PushContext(rasters[0]), rasters[0]);
  EXPECT_EQ(baraster_PopContext(), rasters[0]);
  // These rasters were made without owned, so the test destroys them itself.
  for (Raster* r : rasters) baraster_Destroy(r);
}

TEST_F(RasterTest, APushTheDriverRefusesLeavesTheStack) {
  auto r = owned(make(8, 8, RASTER_CAMERA));
  fake.refuseContext = true;
  Raster* before = baraster_GetCurrentContext();
  // When the driver refuses setContext, the push returns null and the stack keeps its old top.
  EXPECT_EQ(baraster_PushContext(r.get()), nullptr);
  EXPECT_EQ(baraster_GetCurrentContext(), before);
}

TEST_F(RasterTest, ClearNeedsAContext) {
  // The dummy alone does not count as a context: Clear returns 0 and records plugin 1,
  // BAERR_NORASTERCONTEXT, without calling the driver.
  EXPECT_EQ(baraster_Clear(0xFF102030), 0);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.pluginID, 1);
  EXPECT_EQ(e.errorCode, BAERR_NORASTERCONTEXT);
  EXPECT_TRUE(fake.calls.empty());
  auto r = owned(make(8, 8, RASTER_CAMERA));
  baraster_PushContext(r.get());
  fake.calls.clear();
  EXPECT_EQ(baraster_Clear(0xFF102030), 1);
  const Rect rect = {1, 2, 3, 4};
  EXPECT_EQ(baraster_ClearRect(&rect, 7), 1);
  // ClearRect passes the rectangle and value unchanged.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"clear " + std::to_string(0xFF102030u), "clearrect 1,2,3,4 7"}));
  baraster_PopContext();
}

TEST_F(RasterTest, RenderPassesThePointOrRectangle) {
  auto r = owned(make(8, 8, RASTER_TEXTURE));
  const Rect rect = {5, 6, 70, 80};
  // Render and RenderFast pass x and y as a point, and RenderScaled passes the rectangle. Each
  // returns the raster.
  EXPECT_EQ(baraster_Render(r.get(), 3, -4), r.get());
  EXPECT_EQ(baraster_RenderScaled(r.get(), &rect), r.get());
  EXPECT_EQ(baraster_RenderFast(r.get(), -1, 2), r.get());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"render " + name(r.get()) + " 3,-4",
                                                  "renderscaled " + name(r.get()) + " 5,6,70,80",
                                                  "renderfast " + name(r.get()) + " -1,2"}));
}

TEST_F(RasterTest, ShowAgesTheResourceArenaOnceThenPresents) {
  auto r = owned(make(8, 8, RASTER_CAMERA));
  struct {
    ResEntry* slot = nullptr;
  } owner;
  // One 1000-byte entry made in the current frame puts usage at 1000.
  ASSERT_NE(baresour_AllocateEntry(&owner, &owner.slot, 1000, nullptr), nullptr);
  EXPECT_EQ(baresour_GetArenaUsage(), 1000u);
  int window = 0;
  // Showing starts a new arena frame: usage, which counts only the current frame, drops to 0,
  // while the entry itself stays allocated.
  EXPECT_EQ(baraster_ShowRaster(r.get(), &window, 1), r.get());
  EXPECT_EQ(baresour_GetArenaUsage(), 0u) << "the entry now belongs to the last frame";
  EXPECT_NE(owner.slot, nullptr);
  EXPECT_EQ(fake.calls, std::vector<std::string>{"show " + name(r.get()) + " " + name(&window) + " 1"});
  // The entry outlives the show, so the test frees it.
  baresour_FreeEntry(owner.slot);
}

}  // namespace
