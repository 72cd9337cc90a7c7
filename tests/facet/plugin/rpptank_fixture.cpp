/*
 * Builds each tank test's world: SetUp attaches the world writer and the tank plugin, sizes the
 * window, lets a subclass script the adapter, starts the engine, then gives a camera its own frame
 * and colour and depth rasters of the window's size. Tanks made through Tank are destroyed first
 * in TearDown, then the camera, its frame and the rasters. The other helpers write positions, read
 * back a tank's vertices, filter trace lines and read floats from bytes.
 */
#include "facet/plugin/rpptank_fixture.h"

#include <cstring>

#include "facet/core/baframe.h"
#include "facet/core/baraster.h"
#include "facet/plugin/plugins.h"
#include "facet/world/bapipew.h"
#include "platform/window.h"
#include "tools/modelwriter/modelwriter.h"

// 64 by 48 unless a subclass overrides it; SetUp reads it once, for both the window and the
// rasters.
void PTankTest::windowSize(int* width, int* height) const {
  *width = 64;
  *height = 48;
}

void PTankTest::SetUp() {
  DriverTest::SetUp();
  ASSERT_TRUE(ModelwriterAttach());
  ASSERT_EQ(rpptank_PluginAttach(), 1);
  int width = 0;
  int height = 0;
  windowSize(&width, &height);
  ASSERT_TRUE(MoveWindow(window_, 0, 0, width, height, FALSE));
  // Runs after the window is sized and before Start, so an override can script the adapter the
  // engine starts on.
  beforeStart();
  ASSERT_TRUE(Start());
  camera_ = bacamera_Create();
  ASSERT_NE(camera_, nullptr);
  Frame* frame = baframe_Create();
  ASSERT_NE(frame, nullptr);
  // The camera needs a frame before Aim, which transforms that frame.
  batypehf_SetFrame(&camera_->object, frame);
  Aim({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  screen_ = baraster_Create(width, height, 0, RASTER_CAMERA);
  depth_ = baraster_Create(width, height, 0, RASTER_ZBUFFER);
  ASSERT_NE(screen_, nullptr);
  ASSERT_NE(depth_, nullptr);
  camera_->frameBuffer = screen_;
  camera_->zBuffer = depth_;
  bacamera_SetNearClipPlane(camera_, 0.1f);
  bacamera_SetFarClipPlane(camera_, 100.0f);
  // Takes whatever error the setup left, so a test's own takeError sees only what it caused.
  takeError();
}

void PTankTest::TearDown() {
  for (Atomic* atomic : tanks_) rpptank_AtomicDestroy(atomic);
  if (camera_ != nullptr) {
    // The frame is unlinked from the camera before its handle frees it.
    auto frame = owned(camera_->object.frame);
    batypehf_SetFrame(&camera_->object, nullptr);
    frame.reset();
    camera_->frameBuffer = nullptr;
    camera_->zBuffer = nullptr;
    bacamera_Destroy(camera_);
  }
  if (depth_ != nullptr) baraster_Destroy(depth_);
  if (screen_ != nullptr) baraster_Destroy(screen_);
  DriverTest::TearDown();
}

void PTankTest::BeginFrame() { ASSERT_NE(bacamera_BeginUpdate(camera_), nullptr); }
void PTankTest::EndFrame() { ASSERT_NE(bacamera_EndUpdate(camera_), nullptr); }

void PTankTest::Aim(V3d right, V3d up, V3d at) {
  Matrix m{};
  m.right = right;
  m.up = up;
  m.at = at;
  // COMBINE_REPLACE overwrites the whole matrix, so the position is restated on every call.
  m.pos = {0.0f, 0.0f, -10.0f};
  baframe_Transform(camera_->object.frame, &m, COMBINE_REPLACE);
}

Atomic* PTankTest::Tank(int32_t maxPCount, uint32_t dataFlags, uint32_t platformFlags) {
  Atomic* atomic = rpptank_AtomicCreate(maxPCount, dataFlags, platformFlags);
  // Only a created tank is recorded, so TearDown never destroys a null.
  if (atomic != nullptr) tanks_.push_back(atomic);
  return atomic;
}

void PTankTest::WritePositions(Atomic* atomic, const std::vector<V3d>& positions) {
  PTankLockStruct lock{};
  ASSERT_EQ(rpptank_AtomicLock(atomic, &lock, PTANK_POSITION, PTANK_LOCKWRITE), 1);
  // Each position is 12 bytes, copied at the lock's stride, so one loop fills separate and
  // interleaved layouts alike.
  for (size_t i = 0; i < positions.size(); ++i) std::memcpy(lock.data + i * lock.stride, &positions[i], 12);
  rpptank_AtomicUnlock(atomic);
}

std::vector<uint8_t> PTankTest::WrittenVertices(Atomic* atomic) {
  const PTankD3D8Vertices& v = rpptank_AtomicGetTankData(atomic)->d3d8;
  if (v.buffer == nullptr) return {};
  // Sprites take one vertex a particle, quads four: 3 quads of stride 24 read 3 x 4 x 24 = 288
  // bytes, from baseVertex x stride on.
  const uint32_t perParticle = v.sprites ? 1 : 4;
  const uint32_t size = static_cast<uint32_t>(v.numParticles) * perParticle * v.stride;
  BYTE* bytes = nullptr;
  // No buffer or a failed lock gives an empty vector.
  if (v.buffer->Lock(v.baseVertex * v.stride, size, &bytes, D3DLOCK_READONLY) != D3D_OK) return {};
  std::vector<uint8_t> out(bytes, bytes + size);
  v.buffer->Unlock();
  return out;
}

std::vector<std::string> PTankTest::With(const std::vector<std::string>& trace, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : trace) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t offset) {
  float f = 0;
  // memcpy reads at any offset, aligned or not.
  std::memcpy(&f, bytes.data() + offset, sizeof f);
  return f;
}

V3d V3dAt(const std::vector<uint8_t>& bytes, size_t offset) {
  V3d v{};
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}
