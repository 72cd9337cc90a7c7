// The model viewer: the engine started as the game starts it (its plugins attached in the game's
// order, the Direct3D 8 driver on a hidden window, the image formats registered), a ".dff" model
// read with its textures and stood in a small world under a directional and an ambient light,
// one frame drawn through the default pipelines and read back, written with rtpng_ImageWrite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "facet/core/batypes.h"

struct Clump;
struct World;

struct ViewerFrame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // 0xFFRRGGBB, rows top first
};

// The clear colour around what the viewer draws.
constexpr uint32_t VIEWER_BACKGROUND = 0xFF304860;

// The lights: a directional one (its frame's at-vector) shining down and away from a camera in
// front, from that camera's right (the world is right-handed: looking along +z, +x is on the
// left), and an ambient one that keeps the faces it misses readable.
constexpr V3d VIEWER_LIGHT_DIRECTION = {0.35f, -0.8f, 0.5f};
constexpr RGBAReal VIEWER_DIRECTIONAL_COLOUR = {1.0f, 0.95f, 0.85f, 1.0f};
constexpr RGBAReal VIEWER_AMBIENT_COLOUR = {0.3f, 0.3f, 0.35f, 1.0f};

// One engine session on a hidden window of width x height. Only one may live at a time: the
// engine is one per process.
class ModelViewer {
 public:
  ModelViewer(int width, int height);
  ~ModelViewer();
  ModelViewer(const ModelViewer&) = delete;
  ModelViewer& operator=(const ModelViewer&) = delete;

  // False when the engine did not start; error() says at which step.
  bool ok() const { return started_; }
  const std::string& error() const { return error_; }

  // Reads the clump of a ".dff" file; its textures are looked for in the file's folder. Null
  // with the engine's report in `error` when the file cannot be read or is refused.
  Clump* ReadModel(const std::string& path, std::string* error);
  // Stands the clump's atomics (not its own lights or cameras) in `world`, or in a small world of
  // its own when null, with the lights and a camera that looks at the clump (at the world when
  // there is no clump) from above, in front and to the right; draws one frame and reads it back.
  // Everything put into the world is taken out again.
  bool Draw(Clump* clump, World* world, ViewerFrame* frame, std::string* error);

 private:
  void* window_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool initialised_ = false;
  bool opened_ = false;
  bool started_ = false;
  std::string error_;
};

// The frame as a PNG through the engine's image toolkit (rtpng_ImageWrite), while a viewer is
// started; false with the engine's report in `error`.
bool ViewerWritePng(const ViewerFrame& frame, const std::string& path, std::string* error);

// Reads the model, draws it and writes the frame: what the program does.
bool ViewerRenderFile(const std::string& model, const std::string& png, int width, int height, std::string* error);
