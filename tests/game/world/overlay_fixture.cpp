/*
 * The engine fixture for a test. SetUp prepares GL, starts the toolbox, sends every report into a
 * list, and opens a hidden popup window. StartEngine then starts the wrapper and makes the small
 * scene. TearDown deletes the scene, takes the engine down from whatever stage it reached,
 * destroys the window, drains messages and restores the earlier report sink. PixelBuffer makes
 * tiled 32-bit buffers placed on the screen.
 */
#include "game/world/overlay_fixture.h"

#include "engine_picture.h"
#include "facet/core/badevice.h"
#include "game/world/camera.h"
#include "game/world/scene.h"
#include "game/world/smallscene.h"
#include "platform/d3d8.h"
#include "platform/gl_test_setup.h"
#include "platform/window.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbstartup.h"
#include "toolbox/tbsyswindow.h"
#include "toolbox/tbwindow.h"

namespace {

std::vector<std::string> gOverlayReports;
TBReportSink gPreviousSink = nullptr;

}  // namespace

void EngineTest::SetUp() {
  ASSERT_TRUE(PrepareGLForTests());
  TBStartUp();
  gOverlayReports.clear();
  // The earlier sink is kept so that TearDown can put it back. The lambda has no captures and
  // writes to the file's list.
  gPreviousSink = TBSetReportSink([](TBReportKind, const char* text) { gOverlayReports.emplace_back(text); });
  TBShowCommand = SW_HIDE;
  window = TBTheSysWindow->CreateParent("overlays", nullptr, WS_POPUP, 0, 0, 800, 600);
  ASSERT_NE(window, nullptr);
}

bool EngineTest::StartEngine(bool fullscreen) {
  facet.fullscreen = fullscreen;
  if (!facet.Start()) return false;
  scene = new SmallScene;
  // This succeeds only if the new scene became current and has a scene camera with an engine
  // camera.
  return CurrentScene == scene && scene->camera != nullptr && scene->camera->camera != nullptr;
}

void StopTestEngine(OverlayFacet& facet) {
  facet.Stop();
  // Status is read again after each step. For example, ENGINE_STARTED is stopped, and if it then
  // reads ENGINE_OPENED it is closed, before the engine is terminated.
  if (badevice_engineInstance != nullptr && badevice_engineInstance->status != ENGINE_TERMINATED) {
    if (badevice_engineInstance->status == ENGINE_STARTED) badevice_EngineStop();
    if (badevice_engineInstance->status == ENGINE_OPENED) badevice_EngineClose();
    badevice_EngineTerm();
  }
  D3D8ResetAdapters();
}

void EngineTest::TearDown() {
  delete scene;
  scene = nullptr;
  StopTestEngine(facet);
  if (TBTheSysWindow->mainWindow != nullptr) TBTheSysWindow->Destroy(TBTheSysWindow->mainWindow);
  MSG m;
  // Pending messages are drained so that none reach the next test.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  TBSetReportSink(gPreviousSink);
}

Picture EngineTest::Frame() {
  scene->Render();
  return DevicePicture();
}

std::vector<std::string> EngineTest::TakeReports() {
  std::vector<std::string> taken;
  // Swapping empties the shared list, so the next take returns only newer reports.
  taken.swap(gOverlayReports);
  return taken;
}

OwnedBuffer PixelBuffer(int width, int height, int tile, int x, int y) {
  OwnedBuffer buffer(new FacetBuffer(width, height, TBPF_8888, true));
  // The screen place is stored negated in the present offsets.
  buffer->presentX = -x;
  buffer->presentY = -y;
  EXPECT_TRUE(buffer->CreateTextures(tile, tile)) << width << " x " << height;
  return buffer;
}
