// The scene of one lake: its volumes, description, terrain, water, sky, objects, lights and
// camera, updated and rendered every frame.
// Least form: the fields and operations the frame loops use; building a lake comes with the lake
// scene's own work. Its operations note their calls (game/world/standins.h).
#pragma once

#include <cstdint>

#include "game/world/point3f.h"
#include "game/world/scene.h"

// The detail levels run from 0 (least) to this.
constexpr int32_t LAKE_DETAIL_HIGHEST = 9;

class LakeTerrain;
class Lights;
class SunLights;

class LakeScene : public Scene {
 public:
  // small: only the base and the cleared fields (the small scene).
  explicit LakeScene(bool small);
  // Deletes what it still owns: the light sets and the camera.
  ~LakeScene() override;
  Light* GetAmbientLight() override;
  Light* GetDirectionalLight() override;

  // The camera and visibility step the play loop runs after it moved the boat.
  void UpdateView();
  // Ends the trip in progress.
  void EndTrip();
  // Rebuilds sky and rain when the trip's weather changed.
  void ChangeWeather();
  // Clamps the level to 0..LAKE_DETAIL_HIGHEST and stores it; the same level again does nothing
  // unless forced.
  void SetDetailLevel(int32_t level, bool force);

  int32_t detailLevel = 0;
  Point3F startPosition{};  // where the camera and the boat begin
  Point3F startRotation{};  // degrees
  bool aboveWater = true;
  float fieldOfViewAbove = 45.0f;  // degrees, from the detail level
  float fieldOfViewBelow = 45.0f;
  bool skipRender = false;  // set by the loops to suppress one render; cleared by them
  bool tripEnded = false;   // set by EndTrip; blocks the controls
  bool menuScene = false;   // made for the menus (the lobby's screens, a return to the menu)
  SunLights* sunLights = nullptr;      // above the water; owned
  Lights* underwaterLights = nullptr;  // below it; owned
  LakeTerrain* terrain = nullptr;      // owned; the lake-wide height and depth queries read it
};

// Set when the window must be repainted: the next render first flushes the camera.
extern bool SceneFlushRequest;
