// The 3D pictures of the catch dialog, the livewell and the tacklebox: a model turning about the
// vertical axis in a widget's area, lit by the preview's own light pair (a white directional light
// and a grey ambient one) added to a world while the preview lives and removed when it goes. The
// model is drawn through a camera of the area's size in that world (so the world's own lights
// light it too), over black, and the frame read back into the area of an 8888 buffer.
//
// The camera looks along +z from the origin; the model is placed so that its bounds fill the
// narrower side of the view at the framing factor, turned first by the placement's base angles
// and then by the turning angle about the vertical axis. Without a running engine nothing is made
// and Render draws nothing.
#pragma once

#include <cstdint>

#include "game/world/point3f.h"
#include "toolbox/tbbuffer.h"

class Lights;
class Shape;
struct Frame;
struct Raster;
struct RenderCamera;
struct World;

// Where a model stands in a preview.
struct PreviewPlacement {
  Point3F rotation;  // base angles, degrees (x, then y the heading, then z)
  Point3F offset;    // moved by this many model radii after centring (x right, y up, z away)
};

class ModelPreview {
 public:
  // The lights join the world (null: the current scene's, when there is one).
  explicit ModelPreview(World* world = nullptr);
  ~ModelPreview();
  ModelPreview(const ModelPreview&) = delete;
  ModelPreview& operator=(const ModelPreview&) = delete;

  // The world its lights and camera are in; null once detached or without one.
  World* InWorld() const { return world_; }
  // Detaches every live preview from the world, which is about to go: its camera and lights leave
  // it and it draws nothing more (called first by a scene's destruction, LeaveSceneWorld).
  static void LeaveWorld(World* world);

  // Switches the preview's lights off outside Render: a preview that lives beside the world's own
  // drawing (the control bar's lure) lights only its own model.
  void LightOnlyWhileRendering();
  // Advances the turn and the animation clock by the seconds.
  void Step(float seconds);
  // Draws the shape into the area of the buffer (4 bytes a pixel) over black and marks the area
  // presented; false when nothing was drawn (no engine, no shape or model, an area outside the
  // buffer).
  bool Render(Shape* shape, const PreviewPlacement& placement, TBBuffer& target, const TBRect& area);
  // The same over the area's own pixels: only those the model covers change. A still model keeps
  // its base angles (no turn).
  bool RenderOver(Shape* shape, const PreviewPlacement& placement, bool turning, TBBuffer& target, const TBRect& area);

  float angle = 0.0f;         // degrees about the vertical axis
  float animationTime = 0.0f;  // seconds into the model's first animation
  float turnSpeed = 45.0f;    // degrees a second
  float framing = 1.1f;       // the model's diameter takes 1 / framing of the narrower side
  float fieldOfView = 40.0f;  // degrees, horizontal

 private:
  bool Draw(Shape* shape, const PreviewPlacement& placement, float turn, bool over, TBBuffer& target, const TBRect& area);
  bool MakeCamera(int32_t width, int32_t height);
  void DestroyCamera();

  World* world_ = nullptr;
  Lights* lights_ = nullptr;
  RenderCamera* camera_ = nullptr;
  Frame* cameraFrame_ = nullptr;
  Raster* frameBuffer_ = nullptr;
  Raster* depthBuffer_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool lightsOnlyWhileRendering_ = false;
  void TakeOutOfWorld();
};

// The preview's lights: directional white, ambient grey 0.6.
constexpr float PREVIEW_AMBIENT_GREY = 0.6f;

// Where a species' model stands in the catch dialog and the livewell: turned 90 degrees about the
// vertical axis (the fish models' noses point along +z), a few long species 89 so that the light
// runs along their flank; centred.
PreviewPlacement SpeciesPreviewPlacement(int32_t species);
