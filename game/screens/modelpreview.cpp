/*
 * Turning 3D previews of a model, drawn into part of a buffer. Every preview registers in a
 * process-wide list, so LeaveWorld can detach all previews from a world before that world is
 * destroyed. The constructor creates the preview's light pair and adds it to the world. Draw
 * builds or reuses a camera sized to the area, fits the model to the view, poses it, renders it
 * with culling off and copies the read-back frame into the target. TakeOutOfWorld must run before
 * the lights are deleted, because it needs them to remove them from the world.
 */
#include "game/screens/modelpreview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/core/baframe.h"
#include "facet/core/baimage.h"
#include "facet/core/bamatrix.h"
#include "facet/core/baraster.h"
#include "facet/core/batextur.h"
#include "facet/plugin/rphanim.h"
#include "facet/world/baworobj.h"
#include "game/world/lights.h"
#include "game/world/scene.h"
#include "game/world/shape.h"

namespace {

constexpr float kPreviewPi = 3.14159265f;
constexpr float kPreviewNear = 0.01f;
constexpr RGBAReal kPreviewWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr RGBAReal kPreviewGrey{PREVIEW_AMBIENT_GREY, PREVIEW_AMBIENT_GREY, PREVIEW_AMBIENT_GREY, 1.0f};
// The directional light falls from above, left and in front of the model.
constexpr Point3F kPreviewLightAngles{45.0f, 30.0f, 0.0f};

// Black: the view's own clear colour, so that a see-through part blends as in the other
// previews; a lit model is rarely exactly black, and where it is the target shows through.
constexpr uint8_t kPreviewKey[4] = {0, 0, 0, 255};

bool PreviewEngineRunning() { return badevice_engineInstance != nullptr; }

// Every preview alive, so that a world about to go can take them all out of it.
std::vector<ModelPreview*>& LivePreviews() {
  // A function-local static is built on first use, so the list exists whichever preview is
  // constructed first.
  static std::vector<ModelPreview*> live;
  return live;
}

// The model's first animation at the time (looped), its matrices brought up to date.
void PosePreviewModel(Shape& shape, float time) {
  AnimHierarchy* hierarchy = shape.hierarchies[0];
  const Animation* animation = shape.animations[0];
  // The model is left as it stands when it has no first hierarchy, no first animation or no
  // positive duration; the negated test also rejects a NaN duration.
  if (hierarchy == nullptr || animation == nullptr || !(animation->duration > 0.0f)) return;
  // The time wraps, so with a 2-second animation a time of 5.5 poses at 1.5.
  rphanim_HierarchySetCurrentAnimTime(hierarchy, std::fmod(time, animation->duration));
  rphanim_HierarchyUpdateMatrices(hierarchy);
}

// Centred on its box, turned by the base angles and then the turn, set `distance` in front.
void PlacePreviewModel(Shape& shape, const PreviewPlacement& placement, float angle, float distance) {
  if (shape.GetFrame() == nullptr) return;
  Matrix m;
  PositionNode::BuildRotation(m, placement.rotation, false);
  const V3d yAxis{0.0f, 1.0f, 0.0f};
  // Post-concatenated, so the turn about y is applied after the base angles.
  bamatrix_Rotate(&m, &yAxis, angle, COMBINE_POSTCONCAT);
  // The box centre, turned like the model, goes to the view's centre.
  const Point3F c = shape.center;
  // This is the box centre multiplied by the rotation (the right, up and at columns). Subtracting
  // it puts the turned centre on the axis: with no rotation, centre (0, 0.5, 0), no offset and
  // distance 3, pos is (0, -0.5, 3) and the centre lands at (0, 0, 3).
  const V3d turned{c.x * m.right.x + c.y * m.up.x + c.z * m.at.x, c.x * m.right.y + c.y * m.up.y + c.z * m.at.y,
                   c.x * m.right.z + c.y * m.up.z + c.z * m.at.z};
  const float r = shape.localRadius;
  m.pos = {placement.offset.x * r - turned.x, placement.offset.y * r - turned.y, distance + placement.offset.z * r - turned.z};
  shape.SetMatrix(m, false);
}

}  // namespace

ModelPreview::ModelPreview(World* world) {
  // If there is neither a world nor a scene, world_ stays null: the lights are made but join
  // nothing, and MakeCamera always fails.
  if (world == nullptr && CurrentScene != nullptr) world = CurrentScene->world;
  world_ = world;
  // The preview registers before the engine check, so the destructor's removal matches even for a
  // preview that created nothing.
  LivePreviews().push_back(this);
  if (!PreviewEngineRunning()) return;
  LightSetup setup{};
  setup.directional = kPreviewWhite;
  setup.ambient = kPreviewGrey;
  setup.start = kPreviewLightAngles;
  lights_ = new Lights(setup);
  lights_->Apply(kPreviewLightAngles);
  if (world_ == nullptr) return;
  if (lights_->directional != nullptr) baworobj_AddLight(world_, lights_->directional);
  if (lights_->ambient != nullptr) baworobj_AddLight(world_, lights_->ambient);
}

ModelPreview::~ModelPreview() {
  std::vector<ModelPreview*>& live = LivePreviews();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // This runs before the lights are deleted, because it uses lights_ to remove them from the
  // world.
  TakeOutOfWorld();
  delete lights_;
}

void ModelPreview::TakeOutOfWorld() {
  DestroyCamera();
  if (lights_ != nullptr && world_ != nullptr) {
    if (lights_->directional != nullptr) baworobj_RemoveLight(world_, lights_->directional);
    if (lights_->ambient != nullptr) baworobj_RemoveLight(world_, lights_->ambient);
  }
  // With world_ cleared, MakeCamera returns false from now on, so Draw draws nothing; a second
  // call does nothing more.
  world_ = nullptr;
}

void ModelPreview::LeaveWorld(World* world) {
  if (world == nullptr) return;
  // TakeOutOfWorld does not change the list, so iterating over it here leaves the loop's iterators
  // valid.
  for (ModelPreview* preview : LivePreviews())
    if (preview->world_ == world) preview->TakeOutOfWorld();
}

void ModelPreview::LightOnlyWhileRendering() {
  // The flag is kept even without lights; Draw checks lights_ again before switching anything.
  lightsOnlyWhileRendering_ = true;
  if (lights_ == nullptr) return;
  lights_->EnableDirectional(false);
  lights_->EnableAmbient(false);
}

void ModelPreview::Step(float seconds) {
  // This wraps within one turn: from 350 at 45 degrees a second, half a second gives 372.5, which
  // becomes 12.5. A negative speed gives negative angles.
  angle = std::fmod(angle + turnSpeed * seconds, 360.0f);
  // The clock grows unbounded; PosePreviewModel wraps it by the animation's duration.
  animationTime += seconds;
}

bool ModelPreview::MakeCamera(int32_t width, int32_t height) {
  // A camera of the same size is reused; a new size rebuilds everything.
  if (camera_ != nullptr && width == width_ && height == height_) return true;
  DestroyCamera();
  // The old camera is destroyed before these checks, so a failure leaves no half-made camera.
  if (!PreviewEngineRunning() || world_ == nullptr) return false;
  // Each object is created only when the one before exists, so any failure ends in a null depth
  // buffer, and DestroyCamera frees whatever was made.
  cameraFrame_ = baframe_Create();
  camera_ = cameraFrame_ != nullptr ? bacamera_Create() : nullptr;
  frameBuffer_ = camera_ != nullptr ? baraster_Create(width, height, 0, RASTER_CAMERA) : nullptr;
  depthBuffer_ = frameBuffer_ != nullptr ? baraster_Create(width, height, 0, RASTER_ZBUFFER) : nullptr;
  if (depthBuffer_ == nullptr) {
    DestroyCamera();
    return false;
  }
  Matrix identity;
  bamatrix_SetIdentity(&identity);
  baframe_Transform(cameraFrame_, &identity, COMBINE_REPLACE);
  batypehf_SetFrame(&camera_->object, cameraFrame_);
  camera_->frameBuffer = frameBuffer_;
  camera_->zBuffer = depthBuffer_;
  width_ = width;
  height_ = height;
  // The camera joins the world only once it is complete.
  baworobj_AddCamera(world_, camera_);
  return true;
}

void ModelPreview::DestroyCamera() {
  if (camera_ != nullptr) {
    if (world_ != nullptr) baworobj_RemoveCamera(world_, camera_);
    // The rasters are unhooked from the camera before it is destroyed and are destroyed separately
    // below.
    camera_->frameBuffer = nullptr;
    camera_->zBuffer = nullptr;
    bacamera_Destroy(camera_);
  }
  if (cameraFrame_ != nullptr) baframe_Destroy(cameraFrame_);
  if (depthBuffer_ != nullptr) baraster_Destroy(depthBuffer_);
  if (frameBuffer_ != nullptr) baraster_Destroy(frameBuffer_);
  camera_ = nullptr;
  cameraFrame_ = nullptr;
  depthBuffer_ = frameBuffer_ = nullptr;
  width_ = height_ = 0;
}

bool ModelPreview::Render(Shape* shape, const PreviewPlacement& placement, TBBuffer& target, const TBRect& area) {
  // Render always uses the current angle and writes every pixel of the area.
  return Draw(shape, placement, angle, false, target, area);
}

bool ModelPreview::RenderOver(Shape* shape, const PreviewPlacement& placement, bool turning, TBBuffer& target,
                              const TBRect& area) {
  // A still model gets turn 0, so only the placement's base angles apply.
  return Draw(shape, placement, turning ? angle : 0.0f, true, target, area);
}

bool ModelPreview::Draw(Shape* shape, const PreviewPlacement& placement, float turn, bool over, TBBuffer& target,
                        const TBRect& area) {
  const TBImageRecord& out = target.image;
  // Only 4-byte pixels are written; the copy below indexes with a stride of 4.
  if (shape == nullptr || shape->clump == nullptr || out.pixels == nullptr || out.bytesPerPixel != 4) return false;
  if (area.w <= 0 || area.h <= 0 || area.x < 0 || area.y < 0 || area.x + area.w > out.width ||
      area.y + area.h > out.height)
    return false;
  if (!MakeCamera(area.w, area.h)) return false;

  // This is the tangent of half the horizontal field. At 40 degrees it is about 0.364; a 200 x 100
  // area then gives a window of (0.364, 0.182), and narrow is 0.182.
  const float halfWidth = std::tan(fieldOfView * 0.5f * kPreviewPi / 180.0f);
  const V2d window{halfWidth, halfWidth * static_cast<float>(area.h) / static_cast<float>(area.w)};
  const float narrow = std::min(window.x, window.y);
  // The floor keeps the distance and clip planes apart for a model with zero radius.
  const float radius = std::max(shape->localRadius, 0.001f);
  // This is the distance at which a sphere of framing x radius just touches the narrower
  // half-angle. For radius 1 and framing 1.1 with narrow 0.182, it is 1.1 x 1.0164 / 0.182, about
  // 6.14.
  const float distance = framing * radius * std::sqrt(1.0f + narrow * narrow) / narrow;
  bacamera_SetViewWindow(camera_, &window);
  // The clip planes leave two radii of margin in front of the model and four behind it; the near
  // plane is never below 0.01.
  bacamera_SetNearClipPlane(camera_, std::max(kPreviewNear, distance - 2.0f * radius));
  bacamera_SetFarClipPlane(camera_, distance + 4.0f * radius);

  // The skin's bones follow the frame: placed first, then posed.
  PlacePreviewModel(*shape, placement, turn, distance);
  PosePreviewModel(*shape, animationTime);
  // Drawn over the target, what still holds the clear colour after the draw the model does not
  // cover (the camera's raster keeps no alpha of its own).
  uint8_t clear[4];
  std::memcpy(clear, kPreviewKey, sizeof clear);
  // A failed clear or begin returns before the shape's flags or the lights are touched.
  if (bacamera_Clear(camera_, clear, 3) == nullptr || bacamera_BeginUpdate(camera_) == nullptr) return false;
  const uint32_t keep = shape->flags;
  // The caller's flags are saved and restored after the render.
  shape->flags |= SHAPE_NEVER_CULLED;
  const bool switchLights = lightsOnlyWhileRendering_ && lights_ != nullptr;
  if (switchLights) {
    lights_->EnableDirectional(true);
    lights_->EnableAmbient(true);
  }
  shape->Render(camera_);
  if (switchLights) {
    lights_->EnableDirectional(false);
    lights_->EnableAmbient(false);
  }
  shape->flags = keep;
  bacamera_EndUpdate(camera_);

  // A 32-bit image of the area's size receives the camera raster.
  Image* image = baimage_Create(area.w, area.h, 32);
  const bool read = image != nullptr && baimage_AllocatePixels(image) != nullptr &&
                    baimras_ImageSetFromRaster(image, frameBuffer_) != nullptr;
  if (read) {
    for (int32_t y = 0; y < area.h; ++y) {
      const uint8_t* from = image->pixels + static_cast<size_t>(y) * image->stride;
      uint8_t* to = out.pixels + static_cast<size_t>(area.y + y) * out.pitch + static_cast<size_t>(area.x) * 4;
      for (int32_t x = 0; x < area.w; ++x) {
        // Only the three colour bytes are compared with the key, so the key's alpha plays no part.
        if (over && std::memcmp(from + 4 * x, kPreviewKey, 3) == 0) continue;
        std::memcpy(to + 4 * x, from + 4 * x, 3);
        // Every copied pixel is made opaque, whatever the raster held.
        to[4 * x + 3] = 255;
      }
    }
    // The area is presented only after a successful read-back.
    target.Present(area);
  }
  if (image != nullptr) baimage_Destroy(image);
  return read;
}

PreviewPlacement SpeciesPreviewPlacement(int32_t species) {
  // Northern pike, chain pickerel, muskellunge, tiger muskie.
  constexpr int32_t kLongSpecies[] = {4, 5, 25, 26};
  // Species outside the list keep the default heading of 90.
  float heading = 90.0f;
  for (int32_t s : kLongSpecies)
    if (s == species) heading = 89.0f;
  return PreviewPlacement{{0.0f, heading, 0.0f}, {0.0f, 0.0f, 0.0f}};
}
