// The scene the frame loops step and draw: an engine world with its lights and camera. One global
// pointer names the current scene: the first scene made becomes current, and a scene's
// destruction clears the pointer when it names it.
// Least form: the base with its fields and slots; the small scene and the lake scene build on it.
#pragma once

#include <cstdint>

struct Light;
struct World;
class Camera;

// Which scene the current one is.
enum SceneKind : int32_t { SCENE_LAKE = 0, SCENE_SMALL = 1 };

class Scene {
 public:
  virtual ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // dt in seconds.
  virtual void Update(float dt);
  virtual void Render();
  // Whether the main window still shows what Render would draw now, so that the frame loop need
  // not draw it again. The base knows nothing of its picture: false.
  virtual bool Unchanged() const { return false; }
  // Frames the scenes have shown in the main window so far.
  static uint64_t FramesShown();
  virtual Light* GetAmbientLight() { return ambientLight; }
  virtual Light* GetDirectionalLight() { return directionalLight; }

  Light* ambientLight = nullptr;
  Light* directionalLight = nullptr;
  World* world = nullptr;    // owned
  Camera* camera = nullptr;  // owned
  // Set by the tournament's end of day and by the career when the next day or event must begin;
  // read and cleared by the play loop's update.
  bool newDayRequest = false;
  SceneKind kind = SCENE_LAKE;

 protected:
  Scene();
  // The start of a render: a requested flush (two empty camera updates), then the camera's frame.
  void BeginFrame();
  // Shows the camera's frame in the main window; false when it was not shown. Every scene shows its
  // frames here, so that FramesShown names the frame the window holds.
  bool ShowFrame();
  // The first step of destroying the world: the screens take their objects out of it
  // (Screens.LeaveWorld).
  void TakeScreensOutOfWorld();
};

// Set when the window must be repainted: the next render first flushes the camera.
extern bool SceneFlushRequest;

// The current scene, null when there is none.
extern Scene* CurrentScene;
