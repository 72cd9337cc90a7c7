/*
 * Tests the core camera over the engine fixture's recording driver. It covers a default camera's
 * frustum corners, planes and sphere tests, the z scale and shift derived from the clip planes,
 * the refusal of unknown projections, and the camera chunk's round trip through a memory stream. A
 * four-byte plugin is registered before the engine opens. Its stream callbacks read and write an
 * int32 at the plugin's offset inside each camera, so a value poked there must come back after the
 * round trip. Struct chunks that are longer, shorter or larger than the stream show how the reader
 * copes.
 */
#include "facet/core/bacamera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "facet/core/bastream.h"
#include "facet/core/bavector.h"
#include "facet/engine_fixture.h"

namespace {

Stream* camRead(Stream* stream, int32_t length, void* object, int32_t offset, int32_t) {
  // Any length but 4 returns null, which counts as a failed plugin read.
  if (length != 4) return nullptr;
  return babinary_StreamReadInt32(stream, reinterpret_cast<int32_t*>(static_cast<char*>(object) + offset), 4);
}
Stream* camWrite(Stream* stream, int32_t, const void* object, int32_t offset, int32_t) {
  return babinary_StreamWriteInt32(stream, reinterpret_cast<const int32_t*>(static_cast<const char*>(object) + offset),
                                   4);
}
int32_t camSize(const void*, int32_t, int32_t) { return 4; }

// Set in beforeOpen to the offset of the plugin's four bytes inside every camera; the tests write
// and read it directly there.
int32_t cameraPluginOffset = -1;

class CameraTest : public EngineTest {
 protected:
  void beforeOpen() override {
    // Registered in this hook, before the engine opens, so that cameras are created with room for
    // the plugin's bytes.
    cameraPluginOffset = bacamera_RegisterPlugin(4, 0x310, nullptr, nullptr, nullptr);
    babincam_CameraRegisterPluginStream(0x310, camRead, camWrite, camSize);
  }
};

void expectNear(V3d a, V3d b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}


// A camera struct chunk of `structLength` bytes (after the camera header).
std::vector<uint8_t> cameraPayload(uint32_t structLength, uint32_t projection) {
  std::vector<uint8_t> out;
  putChunkHeader(out, CHUNK_STRUCT, structLength);
  std::vector<uint8_t> fields;
  for (float f : {2.0f, 1.5f, 0.25f, -0.5f, 0.5f, 100.0f, 50.0f}) putF32(fields, f);
  putU32(fields, projection);
  while (fields.size() < structLength) fields.push_back(0xEE);
  fields.resize(structLength);
  out.insert(out.end(), fields.begin(), fields.end());
  putChunkHeader(out, CHUNK_EXTENSION, 0);
  return out;
}

// The stream is closed before returning, so `bytes` only needs to outlive this call.
RenderCamera* readCamera(std::vector<uint8_t>& bytes) {
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  auto stream = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  RenderCamera* camera = babincam_CameraStreamRead(stream.get());
  stream.reset();
  return camera;
}

}  // namespace

TEST_F(CameraTest, DefaultCameraFrustumCorners) {
  auto camera = owned(bacamera_Create());
  auto frame = owned(baframe_Create());
  batypehf_SetFrame(&camera->object, frame.get());
  ASSERT_EQ(bacamera_BeginUpdate(camera.get()), camera.get());
  EXPECT_EQ(badevice_engineInstance->currentCamera, camera.get());
  EXPECT_EQ(driver.beginUpdates, 1);
  // The near corners lie at ±0.05 with z 0.05 and the far corners at ±10 with z 10, which matches
  // a unit view window with near plane 0.05 and far plane 10.
  const V3d expected[8] = {{0.05f, 0.05f, 0.05f}, {-0.05f, 0.05f, 0.05f}, {-0.05f, -0.05f, 0.05f},
                           {0.05f, -0.05f, 0.05f}, {10, 10, 10},          {-10, 10, 10},
                           {-10, -10, 10},         {10, -10, 10}};
  for (int i = 0; i < 8; ++i) expectNear(camera->frustumCorners[i], expected[i]);
  EXPECT_NEAR(camera->frustumBoundBox.sup.x, 10.0f, 1e-4f);
  EXPECT_NEAR(camera->frustumBoundBox.inf.z, 0.05f, 1e-4f);
  // Far plane faces +z, near plane -z; all normals point out.
  expectNear(camera->frustumPlanes[0].normal, {0, 0, 1});
  EXPECT_NEAR(camera->frustumPlanes[0].distance, 10.0f, 1e-3f);
  EXPECT_EQ(camera->frustumPlanes[1].closestZ, 0);
  const Sphere inside = {{0, 0, 5}, 1};
  const Sphere outside = {{0, 0, -5}, 1};
  const Sphere crossing = {{0, 0, 11}, 1};  // exactly its radius beyond the far plane
  EXPECT_EQ(bacamera_FrustumTestSphere(camera.get(), &inside), FRUSTUM_INSIDE);
  EXPECT_EQ(bacamera_FrustumTestSphere(camera.get(), &outside), FRUSTUM_OUTSIDE);
  EXPECT_EQ(bacamera_FrustumTestSphere(camera.get(), &crossing), FRUSTUM_BOUNDARY);
  // The view matrix maps the view centre at unit distance to (0.5, 0.5, 1).
  V3d centre = {0, 0, 1};
  V3d screen;
  bavector_TransformPoints(&screen, &centre, 1, &camera->viewMatrix);
  expectNear(screen, {0.5f, 0.5f, 1.0f});
  EXPECT_EQ(baimmedi_RenderStateSet(1, nullptr), 0) << "the recording driver has no render-state hook";
  EXPECT_EQ(takeError().errorCode, BAERR_NOERROR) << "inside an update no camera error";
  ASSERT_EQ(bacamera_EndUpdate(camera.get()), camera.get());
  EXPECT_EQ(badevice_engineInstance->currentCamera, nullptr);
  camera.reset();
}

// Projections other than perspective and parallel are refused with the invalid-type error
// (0x80000003) and its text; the camera keeps the projection it had.
TEST_F(CameraTest, AnUnknownProjectionRecordsItsText) {
  auto camera = owned(bacamera_Create());
  ASSERT_NE(camera, nullptr);
  const int32_t kept = camera->projectionType;
  for (int32_t projection : {0, 3, -1, 1000}) {
    takeError();
    EXPECT_EQ(bacamera_SetProjection(camera.get(), projection), nullptr) << projection;
    EXPECT_STREQ(baerr_ErrorMessage(), "Invalid projection type specified") << projection;
    const ErrorRecord e = takeError();
    EXPECT_EQ(static_cast<uint32_t>(e.errorCode), 0x80000003u) << projection;
    EXPECT_EQ(camera->projectionType, kept) << projection;
  }
}

TEST_F(CameraTest, SettersAndTheirZRange) {
  auto camera = owned(bacamera_Create());
  // Setting the view offset leaves zScale and zShift alone; only clip-plane changes recompute
  // them.
  const float scale = camera->zScale;
  const float shift = camera->zShift;
  const V2d offset = {0.3f, 0.2f};
  bacamera_SetViewOffset(camera.get(), &offset);
  EXPECT_EQ(camera->zScale, scale);
  EXPECT_EQ(camera->zShift, shift);
  bacamera_SetFarClipPlane(camera.get(), 100.0f);
  EXPECT_NE(camera->zScale, scale);
  // Near maps to just above the near screen z, far to just below the far one.
  EXPECT_NEAR(camera->zScale / camera->nearPlane + camera->zShift, 0.0001f, 1e-5f);
  EXPECT_NEAR(camera->zScale / camera->farPlane + camera->zShift, 0.9999f, 1e-5f);
  takeError();
  EXPECT_EQ(bacamera_SetProjection(camera.get(), 3), nullptr);
  EXPECT_EQ(static_cast<uint32_t>(takeError().errorCode), 0x80000003u);
  EXPECT_EQ(bacamera_SetProjection(camera.get(), CAMERA_PARALLEL), camera.get());
  // The clone carries the parallel projection and the view offset of the camera it came from.
  auto clone = owned(bacamera_Clone(camera.get()));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->projectionType, CAMERA_PARALLEL);
  EXPECT_EQ(clone->viewOffset.x, 0.3f);
}

TEST_F(CameraTest, CameraChunkRoundTrips) {
  auto camera = owned(bacamera_Create());
  const V2d window = {1.5f, 0.75f};
  bacamera_SetViewWindow(camera.get(), &window);
  bacamera_SetNearClipPlane(camera.get(), 0.5f);
  bacamera_SetProjection(camera.get(), CAMERA_PARALLEL);
  *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(camera.get()) + cameraPluginOffset) = 77;
  auto out = owned(bastream_Open(STREAM_MEMORY, STREAM_WRITE, nullptr));
  ASSERT_NE(babincam_CameraStreamWrite(camera.get(), out.get()), nullptr);
  std::vector<uint8_t> bytes = closedStreamBytes(out.release());
  MemoryRecord record = {bytes.data(), static_cast<uint32_t>(bytes.size())};
  // 12 is the camera chunk's header. 56 is the 12+32 struct chunk plus the 12-byte extension
  // header. 16 is the plugin's 12-byte chunk header plus its 4 bytes.
  EXPECT_EQ(record.length, 12u + 56u + 16u);
  auto in = owned(bastream_Open(STREAM_MEMORY, STREAM_READ, &record));
  ASSERT_EQ(babinary_FindChunk(in.get(), CHUNK_CAMERA, nullptr, nullptr), 1);
  auto back = owned(babincam_CameraStreamRead(in.get()));
  in.reset();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->viewWindow.y, 0.75f);
  EXPECT_EQ(back->recipViewWindow.x, 1.0f / 1.5f);
  EXPECT_EQ(back->nearPlane, 0.5f);
  // The far and fog planes were never set, so the defaults 10 and 5 are what come back.
  EXPECT_EQ(back->farPlane, 10.0f);
  EXPECT_EQ(back->fogPlane, 5.0f);
  EXPECT_EQ(back->projectionType, CAMERA_PARALLEL);
  EXPECT_EQ(back->zScale, camera->zScale);
  // The 77 written straight into the plugin's bytes went out through camWrite and came back
  // through camRead.
  EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(back.get()) + cameraPluginOffset), 77);
}

TEST_F(CameraTest, StructLengthsOtherThanThirtyTwo) {
  // Longer: 32 bytes are read and the rest skipped, so the extension chunk after it is still found.
  std::vector<uint8_t> bytes = cameraPayload(40, CAMERA_PARALLEL);
  auto camera = owned(readCamera(bytes));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->viewWindow.x, 2.0f);
  EXPECT_EQ(camera->fogPlane, 50.0f);
  EXPECT_EQ(camera->projectionType, CAMERA_PARALLEL);
  camera.reset();
  // Shorter: the missing projection reads as 0, which the setter refuses; the camera keeps its own.
  bytes = cameraPayload(28, CAMERA_PARALLEL);
  camera.reset(readCamera(bytes));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->projectionType, CAMERA_PERSPECTIVE);
  // The far plane of 100 still comes from the fields that were read.
  EXPECT_EQ(camera->farPlane, 100.0f);
  camera.reset();
  takeError();
  // A struct that claims more bytes than the stream holds is refused.
  bytes = cameraPayload(40, CAMERA_PARALLEL);
  // Raises the low two bytes of the struct chunk's length field, so the chunk claims more than the
  // stream holds.
  bytes[4] = 0xFF;
  bytes[5] = 0xFF;
  EXPECT_EQ(readCamera(bytes), nullptr);
  EXPECT_NE(takeError().errorCode, BAERR_NOERROR);
}

namespace {

// Records the order in which the camera's own update callbacks run.
std::vector<std::string> cameraUpdates;
RenderCamera* ownBegin(RenderCamera* camera) {
  cameraUpdates.push_back("begin");
  return camera;
}
RenderCamera* ownEnd(RenderCamera* camera) {
  cameraUpdates.push_back("end");
  return camera;
}

}  // namespace

// The clone copies the beginUpdate and endUpdate pointers, so updating it runs ownBegin and ownEnd
// and the driver's counters stay at 0.
TEST_F(CameraTest, AClonedCameraKeepsTheUpdateCallbacksOfItsOriginal) {
  auto camera = owned(bacamera_Create());
  ASSERT_NE(camera, nullptr);
  camera->beginUpdate = ownBegin;
  camera->endUpdate = ownEnd;
  auto clone = owned(bacamera_Clone(camera.get()));
  ASSERT_NE(clone, nullptr);
  cameraUpdates.clear();
  EXPECT_EQ(bacamera_BeginUpdate(clone.get()), clone.get());
  EXPECT_EQ(bacamera_EndUpdate(clone.get()), clone.get());
  EXPECT_EQ(cameraUpdates, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(driver.beginUpdates, 0) << "not the driver's standard update";
  EXPECT_EQ(driver.endUpdates, 0);
}
