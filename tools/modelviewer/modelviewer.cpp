// The engine on its Direct3D 8 driver over a hidden window, started as the game starts it; a
// model in a small world, drawn by the world's default pipelines and read back through a camera
// raster lock.
#include "tools/modelviewer/modelviewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baerr.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/baraster.h"
#include "facet/core/bastream.h"
#include "facet/core/batextur.h"
#include "facet/driver/d3d8/d3d8device.h"
#include "facet/plugin/plugins.h"
#include "facet/tool/rtbmp.h"
#include "facet/tool/rtpng.h"
#include "facet/world/baclump.h"
#include "facet/world/balight.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "facet/world/world.h"
#include "platform/window.h"

namespace {

// Registered once per process by the constructor's static initialiser; every viewer's window is
// made from this class.
constexpr const char* windowClass = "TidewakeModelViewer";
// The game's resource arena.
constexpr uint32_t arenaBytes = 4 * 1024 * 1024;

// The camera looks from up, right and in front of what it shows.
constexpr V3d viewFrom = {0.5f, 0.6f, -1.0f};
// With the default 320 x 240 frame, Draw's view window is 0.5 by 0.375, so the vertical extent is
// the narrower one.
constexpr float viewWindow = 0.5f;  // the half-width at distance 1

// Hands every message to the default handler; the window is created without WS_VISIBLE and serves
// as the engine's output window.
LRESULT plainProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, msg, wParam, lParam);
}

// Stores the reason only when the caller gave somewhere to put it, and returns false so callers
// can write `return fail(...)`.
bool fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// Takes the engine's pending report into `text`, after the step that failed; false when there
// was none.
bool takeReport(const std::string& step, std::string* text) {
  const std::string message = baerr_ErrorMessage();
  ErrorRecord record{};
  baerr_ErrorGet(&record);
  *text = step;
  if (!message.empty()) *text += ": " + message;
  // A report counts as pending when either the plugin id or the code is set; only then is the code
  // appended, in decimal and hexadecimal.
  const bool pending = record.pluginID != 0 || record.errorCode != BAERR_NOERROR;
  if (pending) {
    char code[48];
    std::snprintf(code, sizeof(code), " (error %d, 0x%08X)", record.pluginID, static_cast<uint32_t>(record.errorCode));
    *text += code;
  }
  return pending;
}

// For failures already known from a return value: the step text is used whether or not the engine
// left a report to add to it.
std::string reported(const std::string& step) {
  std::string text;
  takeReport(step, &text);
  return text;
}

// The attach order of the game's engine start.
bool attachPlugins() {
  // Stops at the first plugin that fails to attach, leaving the later ones unattached; the
  // constructor then turns the engine's report into its error.
  for (int32_t (*attach)() : {baworld_PluginAttach, rpcollis_PluginAttach, rpmatfx_PluginAttach, rpmorph_PluginAttach,
                              rphanim_PluginAttach, rpskin_PluginAttach, rppatch_PluginAttach, rpptank_PluginAttach}) {
    if (!attach()) return false;
  }
  return true;
}

V3d unit(V3d v) {
  // For example {3, 0, 4} has length 5 and gives {0.6, 0, 0.8}.
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

// For example cross({0,1,0}, {0,0,1}) = {1,0,0}.
V3d cross(V3d a, V3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A frame whose at-vector is `at` (up as near the world's up as it can be), placed at `position`.
Frame* frameLooking(V3d at, V3d position) {
  Frame* frame = baframe_Create();
  if (frame == nullptr) return nullptr;
  Matrix m{};
  m.at = unit(at);
  // Crossing an almost vertical at-vector with world up would give a near-zero right vector, so +z
  // is used as the reference there instead.
  const V3d worldUp = std::fabs(m.at.y) > 0.99f ? V3d{0, 0, 1} : V3d{0, 1, 0};
  m.right = unit(cross(worldUp, m.at));
  // at and right are unit length and perpendicular, so their cross product is already a unit up
  // vector and the three axes stay orthonormal.
  m.up = cross(m.at, m.right);
  m.pos = position;
  baframe_Transform(frame, &m, COMBINE_REPLACE);
  return frame;
}

// Returns null when creation fails; a null frame leaves the light without one, which is how the
// ambient light is made.
Light* lightOf(uint8_t type, const RGBAReal& colour, Frame* frame) {
  Light* light = balight_Create(type);
  if (light == nullptr) return nullptr;
  balight_SetColor(light, &colour);
  if (frame != nullptr) balight_SetFrame(light, frame);
  return light;
}

// Gathers the clump's atomics through the engine's callback walk, passing the vector as the
// callback's data; a null clump gives an empty list.
std::vector<Atomic*> atomicsOf(Clump* clump) {
  std::vector<Atomic*> atomics;
  if (clump == nullptr) return atomics;
  baclump_ForAllAtomics(
      clump,
      [](Atomic* atomic, void* data) {
        static_cast<std::vector<Atomic*>*>(data)->push_back(atomic);
        return atomic;
      },
      &atomics);
  return atomics;
}

// A sphere around the atomics' world spheres, or around the world's box when there are none.
Sphere boundsOf(const std::vector<Atomic*>& atomics, const World* world) {
  // Draw rejects the case with no atomics and no world before calling this, so `world` is non-null
  // here. A box from {0,0,0} to {2,2,2} gives centre {1,1,1} and radius sqrt(3), its
  // half-diagonal.
  if (atomics.empty()) {
    const BoundingBox& box = world->boundingBox;
    const V3d half = {(box.sup.x - box.inf.x) / 2, (box.sup.y - box.inf.y) / 2, (box.sup.z - box.inf.z) / 2};
    return {{box.inf.x + half.x, box.inf.y + half.y, box.inf.z + half.z},
            std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z)};
  }
  // Centred on the spheres' box, as far out as the farthest sphere reaches.
  V3d sup = {-1e30f, -1e30f, -1e30f}, inf = {1e30f, 1e30f, 1e30f};
  // Grows a box to hold every atomic's sphere: a sphere at {1,0,0} of radius 1 stretches x to
  // cover 0 to 2.
  for (Atomic* atomic : atomics) {
    const Sphere* s = baclump_GetAtomicWorldBoundingSphere(atomic);
    sup = {std::max(sup.x, s->center.x + s->radius), std::max(sup.y, s->center.y + s->radius),
           std::max(sup.z, s->center.z + s->radius)};
    inf = {std::min(inf.x, s->center.x - s->radius), std::min(inf.y, s->center.y - s->radius),
           std::min(inf.z, s->center.z - s->radius)};
  }
  // The radius starts at 0.01 so it is never zero, even for atomics whose spheres have no size.
  Sphere bounds = {{(sup.x + inf.x) / 2, (sup.y + inf.y) / 2, (sup.z + inf.z) / 2}, 0.01f};
  // Spheres at x = 0 and x = 4 of radius 1 give a box from -1 to 5, centre x = 2, and a radius of
  // 2 + 1 = 3 reaching both far sides.
  for (Atomic* atomic : atomics) {
    const Sphere* s = baclump_GetAtomicWorldBoundingSphere(atomic);
    const V3d d = {s->center.x - bounds.center.x, s->center.y - bounds.center.y, s->center.z - bounds.center.z};
    bounds.radius = std::max(bounds.radius, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + s->radius);
  }
  return bounds;
}

// What Draw puts into the engine, taken out and destroyed in reverse order whatever failed.
struct Stage {
  World* world = nullptr;
  // Set only when Draw made the world itself; a caller's world outlives the stage, though the
  // atomics, lights and camera placed in it are taken out again.
  bool ownWorld = false;
  // The atomics added to the world; they are only removed from it here, and stay owned by the
  // clump.
  std::vector<Atomic*> placed;
  Frame* lightFrame = nullptr;
  Light* directional = nullptr;
  Light* ambient = nullptr;
  RenderCamera* camera = nullptr;
  Frame* cameraFrame = nullptr;
  Raster* screen = nullptr;
  Raster* depth = nullptr;
  Image* image = nullptr;

  // Undoes Draw in reverse: the image, the camera, its frame and rasters, the lights and their
  // frame, the placed atomics and, last, an owned world.
  ~Stage() {
    if (image != nullptr) baimage_Destroy(image);
    if (camera != nullptr) {
      if (world != nullptr) baworobj_RemoveCamera(world, camera);
      // The camera's buffer pointers are cleared before its destroy call because the rasters are
      // destroyed by their own calls below.
      camera->frameBuffer = nullptr;
      camera->zBuffer = nullptr;
      bacamera_Destroy(camera);
    }
    if (cameraFrame != nullptr) baframe_Destroy(cameraFrame);
    if (depth != nullptr) baraster_Destroy(depth);
    if (screen != nullptr) baraster_Destroy(screen);
    for (Light* light : {ambient, directional}) {
      if (light == nullptr) continue;
      if (world != nullptr) baworobj_RemoveLight(world, light);
      balight_Destroy(light);
    }
    if (lightFrame != nullptr) baframe_Destroy(lightFrame);
    // placed is filled only after the world exists, so `world` is non-null whenever this loop has
    // atomics to remove.
    for (Atomic* atomic : placed) baworobj_RemoveAtomic(world, atomic);
    if (ownWorld) baworld_Destroy(world);
  }
};

}  // namespace

// Each failed step records error_ and returns, leaving the later flags false; the destructor
// undoes only the steps whose flags are set.
ModelViewer::ModelViewer(int width, int height) : width_(width), height_(height) {
  // The static is set once, so a failed registration is not retried and every later viewer fails
  // the same way.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = windowClass;
    return RegisterClassA(&wc) != 0;
  }();
  if (!registered) {
    error_ = "cannot register the window class";
    return;
  }
  // The window is sized to the frame and passed to the engine's open call.
  HWND window = CreateWindowExA(0, windowClass, "model viewer", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                nullptr, nullptr);
  window_ = window;
  if (window == nullptr) {
    error_ = "cannot open a window";
    return;
  }
  // The game's engine start, step by step, with its reports.
  initialised_ = badevice_EngineInit(nullptr, 0, arenaBytes) != 0;
  if (!initialised_) {
    error_ = "Unable to initialize Facet engine.";
    return;
  }
  if (!attachPlugins()) {
    error_ = reported("Unable to attach all plugins.");
    return;
  }
  // The Direct3D 8 driver is chosen after the plugins attach and before the engine opens, the
  // game's order.
  badevice_SetDriver(d3d8device_GetDeviceBlock);
  opened_ = badevice_EngineOpen(&window_) != 0;
  if (!opened_) {
    error_ = reported("Unable to open Facet engine.");
    return;
  }
  started_ = badevice_EngineStart() != 0;
  if (!started_) {
    error_ = reported("Unable to start Facet engine.");
    return;
  }
  // BMP is registered for reading and writing and PNG for reading only; ViewerWritePng calls
  // rtpng_ImageWrite directly.
  baimage_RegisterImageFormat("bmp", rtbmp_ImageRead, rtbmp_ImageWrite);
  baimage_RegisterImageFormat("png", rtpng_ImageRead, nullptr);
  batextur_SetMipmapping(TRUE);
}

// Reverse of the constructor, each step only if it succeeded; the driver is reset and the window
// destroyed even after a partial start.
ModelViewer::~ModelViewer() {
  if (started_) badevice_EngineStop();
  if (opened_) badevice_EngineClose();
  if (initialised_) badevice_EngineTerm();
  badevice_SetDriver(nullptr);
  if (window_ != nullptr) DestroyWindow(static_cast<HWND>(window_));
}

Clump* ModelViewer::ReadModel(const std::string& path, std::string* error) {
  if (!started_) {
    fail(error, "the engine is not started");
    return nullptr;
  }
  // Textures are found by name beside the model.
  const size_t slash = path.find_last_of('/');
  // "models/car.dff" gives "models/", and a bare "car.dff" gives "./".
  const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  baimage_SetPath(folder.c_str());
  Stream* stream = bastream_Open(STREAM_FILENAME, STREAM_READ, path.c_str());
  if (stream == nullptr) {
    fail(error, reported("cannot open " + path));
    return nullptr;
  }
  Clump* clump = nullptr;
  // Seeks the stream to a clump chunk; a file with none, or a clump that fails to read, leaves
  // clump null and sets the error.
  if (babinary_FindChunk(stream, CHUNK_CLUMP, nullptr, nullptr)) clump = baclump_StreamRead(stream);
  if (clump == nullptr) fail(error, reported(path + " holds no model the engine can read"));
  // The stream is closed on both paths; a returned clump belongs to the caller, which
  // ViewerRenderFile destroys after drawing.
  bastream_Close(stream, nullptr);
  return clump;
}

// Draws the clump's atomics into the given world, or into one made around them, and fills frame
// with width times height ARGB pixels; Stage undoes every engine object made here on each return.
bool ModelViewer::Draw(Clump* clump, World* world, ViewerFrame* frame, std::string* error) {
  if (!started_) return fail(error, "the engine is not started");
  const std::vector<Atomic*> atomics = atomicsOf(clump);
  if (atomics.empty() && world == nullptr) return fail(error, "nothing to draw: the model has no atomics");
  const Sphere view = boundsOf(atomics, world);
  Stage stage;
  stage.world = world;
  if (world == nullptr) {
    // The owned world reaches twice the radius from the centre each way: centre {0,0,0} with
    // radius 1 gives a box from -2 to 2 on each axis.
    const float reach = 2 * view.radius;
    const V3d c = view.center;
    const BoundingBox box = {{c.x + reach, c.y + reach, c.z + reach}, {c.x - reach, c.y - reach, c.z - reach}};
    stage.world = baworld_Create(&box);
    stage.ownWorld = stage.world != nullptr;
    if (stage.world == nullptr) return fail(error, reported("cannot make a world"));
  }
  for (Atomic* atomic : atomics) {
    baworobj_AddAtomic(stage.world, atomic);
    stage.placed.push_back(atomic);
  }

  stage.lightFrame = frameLooking(VIEWER_LIGHT_DIRECTION, {0, 0, 0});
  if (stage.lightFrame != nullptr) {
    stage.directional = lightOf(LIGHT_DIRECTIONAL, VIEWER_DIRECTIONAL_COLOUR, stage.lightFrame);
  }
  // Each light is made only if the one before succeeded, so one check and one message cover either
  // failing; the ambient light has no frame.
  stage.ambient = stage.directional != nullptr ? lightOf(LIGHT_AMBIENT, VIEWER_AMBIENT_COLOUR, nullptr) : nullptr;
  if (stage.ambient == nullptr) return fail(error, reported("cannot make the lights"));
  baworobj_AddLight(stage.world, stage.directional);
  baworobj_AddLight(stage.world, stage.ambient);

  // Far enough back that the sphere fills the narrower side of the view.
  const V2d window = {viewWindow, viewWindow * static_cast<float>(height_) / static_cast<float>(width_)};
  const float narrow = std::min(window.x, window.y);
  // sqrt(1 + n²) / n is one over the sine of the half-angle whose tangent is n, so the sphere
  // touches the narrower edges with 5% to spare: at 320 x 240, n = 0.375 and a sphere of radius 1
  // is viewed from about 2.99.
  const float distance = 1.05f * view.radius * std::sqrt(1 + narrow * narrow) / narrow;
  // The eye sits along viewFrom from the centre and looks back at it, so the camera frame's
  // at-vector is -back.
  const V3d back = unit(viewFrom);
  const V3d eye = {view.center.x + back.x * distance, view.center.y + back.y * distance,
                   view.center.z + back.z * distance};
  stage.cameraFrame = frameLooking({-back.x, -back.y, -back.z}, eye);
  stage.camera = stage.cameraFrame != nullptr ? bacamera_Create() : nullptr;
  // Each object is made only if the one before exists, so a non-null depth means the frame, camera
  // and both rasters were all made.
  stage.screen = stage.camera != nullptr ? baraster_Create(width_, height_, 0, RASTER_CAMERA) : nullptr;
  stage.depth = stage.screen != nullptr ? baraster_Create(width_, height_, 0, RASTER_ZBUFFER) : nullptr;
  if (stage.depth == nullptr) return fail(error, reported("cannot make the camera"));
  RenderCamera* camera = stage.camera;
  bacamera_SetViewWindow(camera, &window);
  // Near clips halfway to the sphere's front, but no closer than 0.01; far lies 1.5 times past its
  // back: distance 2.99 and radius 1 give 0.995 and 5.985.
  bacamera_SetNearClipPlane(camera, std::max(0.01f, 0.5f * (distance - view.radius)));
  bacamera_SetFarClipPlane(camera, 1.5f * (distance + view.radius));
  // The camera takes its position and orientation from cameraFrame.
  batypehf_SetFrame(&camera->object, stage.cameraFrame);
  camera->frameBuffer = stage.screen;
  camera->zBuffer = stage.depth;
  baworobj_AddCamera(stage.world, camera);

  // A report left by the frame fails it, even when every call returned.
  ErrorRecord earlier{};
  baerr_ErrorGet(&earlier);
  // VIEWER_BACKGROUND is read as 0xRRGGBB, bits 16 to 23 red, 8 to 15 green and 0 to 7 blue, with
  // alpha opaque.
  uint8_t clear[4] = {static_cast<uint8_t>(VIEWER_BACKGROUND >> 16), static_cast<uint8_t>(VIEWER_BACKGROUND >> 8),
                      static_cast<uint8_t>(VIEWER_BACKGROUND), 255};
  if (bacamera_Clear(camera, clear, 3) == nullptr) return fail(error, reported("cannot clear the camera"));
  if (bacamera_BeginUpdate(camera) == nullptr) return fail(error, reported("cannot begin the camera's update"));
  baworld_Render(stage.world);
  // EndUpdate is called whatever the render did, so the update is closed before the reports are
  // checked.
  const bool ended = bacamera_EndUpdate(camera) != nullptr;
  std::string why;
  // A pending report fails the frame even when EndUpdate returned; why then carries the engine's
  // message and code.
  if (takeReport("cannot draw the frame", &why) || !ended) return fail(error, why);

  stage.image = baimage_Create(width_, height_, 32);
  if (stage.image == nullptr || baimage_AllocatePixels(stage.image) == nullptr ||
      baimras_ImageSetFromRaster(stage.image, stage.screen) == nullptr) {
    return fail(error, reported("cannot read the frame back"));
  }
  frame->width = width_;
  frame->height = height_;
  frame->argb.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    // Rows are stride bytes apart, which can be more than 4 * width; each pixel's first three
    // bytes are read as red, green and blue.
    const uint8_t* row = stage.image->pixels + static_cast<size_t>(y) * stage.image->stride;
    for (int x = 0; x < width_; ++x) {
      const uint8_t* p = row + 4 * x;
      // Bytes 0x12 0x34 0x56 become 0xFF123456, alpha always opaque.
      frame->argb[static_cast<size_t>(y) * width_ + x] =
          0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
  }
  return true;
}

// Reverses Draw's packing: each ARGB pixel becomes red, green and blue bytes and an opaque alpha
// in a 32-bit image for the PNG writer.
bool ViewerWritePng(const ViewerFrame& frame, const std::string& path, std::string* error) {
  const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  // Rejects an empty size or a pixel vector shorter than width times height, so the copy loop
  // stays inside it.
  if (frame.width <= 0 || frame.height <= 0 || frame.argb.size() < count) return fail(error, "no frame to write");
  Image* image = baimage_Create(frame.width, frame.height, 32);
  if (image == nullptr || baimage_AllocatePixels(image) == nullptr) {
    if (image != nullptr) baimage_Destroy(image);
    return fail(error, reported("cannot make the image"));
  }
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* row = image->pixels + static_cast<size_t>(y) * image->stride;
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t p = frame.argb[static_cast<size_t>(y) * frame.width + x];
      row[4 * x] = static_cast<uint8_t>(p >> 16);
      row[4 * x + 1] = static_cast<uint8_t>(p >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(p);
      row[4 * x + 3] = 255;
    }
  }
  // The image is destroyed before the result is returned, whether or not the write succeeded.
  const bool written = rtpng_ImageWrite(image, path.c_str()) != nullptr;
  baimage_Destroy(image);
  // fail runs only when the write failed, and then supplies the false result.
  return written || fail(error, reported("cannot write " + path));
}

// The viewer lives for this call alone: the engine starts, one model is drawn, and everything
// shuts down when viewer leaves scope.
bool ViewerRenderFile(const std::string& model, const std::string& png, int width, int height, std::string* error) {
  ModelViewer viewer(width, height);
  if (!viewer.ok()) return fail(error, viewer.error());
  Clump* clump = viewer.ReadModel(model, error);
  if (clump == nullptr) return false;
  ViewerFrame frame;
  const bool drawn = viewer.Draw(clump, nullptr, &frame, error);
  // The clump is destroyed before the viewer's destructor stops the engine, and the PNG is written
  // only from a frame that was drawn.
  baclump_Destroy(clump);
  return drawn && ViewerWritePng(frame, png, error);
}
