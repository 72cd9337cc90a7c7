// The scene of one lake: its volumes, description, terrain, water, sky, objects, lights and
// camera, updated and rendered every frame above or below the water surface.
//
// Construction mounts the lake's volume (group 54321) and its season's (group 54322), reads the
// lake description, loads the lake (Load), makes the camera, puts the start position on the
// terrain (mirrored in x when the lake file was read), makes the current angler's objects and the
// fish population, applies the detail level and runs one Update with dt 0. A lake whose terrain,
// world or camera cannot be made reports "Cannot create scene" and stays failed: its Update and
// Render do nothing and Loaded() says so.
//
// The lighting slot, weather and season that index the tables come from the trip conditions
// (saved games and peers set them): they are clamped where the scene reads them.
#pragma once

#include <cstdint>

#include "facet/core/baimage.h"
#include "facet/core/batypes.h"
#include "game/world/point3f.h"
#include "game/world/scene.h"

// The detail levels run from 0 (least) to this.
constexpr int32_t LAKE_DETAIL_HIGHEST = 9;
// The volume groups of the lake's own volume and of its season's.
constexpr uint32_t LAKE_VOLUME_GROUP = 54321;
constexpr uint32_t SEASON_VOLUME_GROUP = 54322;
// The view range over the terrain's cell size.
constexpr float LAKE_VIEW_RANGE_CELLS = 75.0f;

class FishPopulation;
class FixedObjectManager;
class RandomObjectManager;
class TransientObjectManager;
class Lake;
class LakeTerrain;
class Lights;
class Precip;
class Sky;
class SunLights;
class TreelineManager;
class Water;

// What a lake scene is made with.
enum LakeSceneContent : int32_t {
  LAKESCENE_LOAD = 0,   // the trip's lake, loaded
  LAKESCENE_SMALL = 1,  // only the base and the cleared fields (the small scene)
  LAKESCENE_EMPTY = 2,  // a lake scene with nothing loaded (the frame loops' and tools' doubles)
};

// The tables by lighting slot (0 brightest .. 4 darkest) and by weather; an index out of range is
// clamped.
struct LakeSlotLook {
  RGBA waterTint;
  RGBA clearAbove;
  RGBA clearBelow;  // also the fog below the water and the terrain's band tint
  RGBAReal ambient;
  RGBAReal directional;
  uint8_t shadow;
  float skyValue;
  float waterValue;
  RGBA effectTint;
  float fogBelow;
  float farClipBelow;
};
struct LakeWeatherLook {
  RGBAReal sun;
  RGBAReal sunAmbient;
  float farClipAbove;  // before the x 1.3
  float fogAbove;
};
const LakeSlotLook& LakeSlot(int32_t lightingSlot);
const LakeWeatherLook& LakeWeather(int32_t weather);
// The season's volume: "Summer.tbv" (spring and summer), "Fall.tbv", "Winter.tbv".
const char* SeasonVolume(int32_t season);
// The fields of view by detail level.
float FieldOfViewAbove(int32_t detailLevel);
float FieldOfViewBelow(int32_t detailLevel);
// The sky's radius for a view range under a weather: the range's share, but never so far that the
// sky's lid passes the weather's far clip above the water (on a lake of large cells it would not
// be drawn at all).
float LakeSkyRadius(float viewRange, int32_t weather);

class LakeScene : public Scene {
 public:
  // small: only the base and the cleared fields (the small scene); else the trip's lake.
  explicit LakeScene(bool small) : LakeScene(small ? LAKESCENE_SMALL : LAKESCENE_LOAD) {}
  explicit LakeScene(LakeSceneContent content);
  // Deletes what it owns, the angler's lake objects, the fish population and the lake.
  ~LakeScene() override;

  void Update(float dt) override;
  void Render() override;
  Light* GetAmbientLight() override;
  Light* GetDirectionalLight() override;

  // Builds the lake's objects in order; false (reported) when the terrain or the engine world
  // cannot be made.
  bool Load();
  bool CreateCamera();
  // Preloads the lake's effect models as templates of the effect manager.
  void CreateEffectModels(TransientObjectManager& manager);
  // The camera and visibility step the play loop runs after it moved the boat.
  void UpdateView();
  // Ends the trip in progress.
  void EndTrip();
  // Rebuilds sky and rain when the trip's weather changed.
  void ChangeWeather();
  // Clamps the level to 0..LAKE_DETAIL_HIGHEST and gives it to the parts; the same level again
  // does nothing unless forced.
  void SetDetailLevel(int32_t level, bool force);
  // A free-look turn: pitch kept within -89 .. 89 degrees, yaw about the world's up axis.
  void Look(float pitchDelta, float yaw);
  // Whether the lake loaded and the camera was made.
  bool Loaded() const { return loaded; }
  // The view range: 75 x the terrain's cell size.
  float ViewRange() const { return viewRange; }

  int32_t detailLevel = 0;
  Point3F startPosition{};  // where the camera and the boat begin
  Point3F startRotation{};  // degrees
  float viewRange = 0.0f;
  bool aboveWater = true;
  float fieldOfViewAbove = 45.0f;  // degrees, from the detail level
  float fieldOfViewBelow = 45.0f;
  bool skipRender = false;  // set by the loops to suppress one render; cleared by them
  bool tripEnded = false;   // set by EndTrip; blocks the controls
  bool menuScene = false;   // made for the menus (the lobby's screens, a return to the menu)
  bool loaded = false;      // the lake loaded and the camera was made
  float lookPitch = 0.0f;   // Look's pitch, degrees
  SunLights* sunLights = nullptr;      // above the water; owned
  Lights* underwaterLights = nullptr;  // below it; owned
  LakeTerrain* terrain = nullptr;      // owned; the lake-wide height and depth queries read it
  Sky* sky = nullptr;                  // owned
  Water* water = nullptr;              // owned
  TreelineManager* treeline = nullptr; // owned
  RandomObjectManager* scattered = nullptr;  // owned
  FixedObjectManager* fixed = nullptr;       // owned
  TransientObjectManager* effects = nullptr; // owned
  Precip* rain = nullptr;              // owned; only while it rains
  Lake* lake = nullptr;                // the lake this scene made (TheLake while it lives)
  FishPopulation* population = nullptr;  // the population this scene made (ThePopulation)

  // The underwater light's drift: a point moving in legs towards random targets in x 60..120,
  // y -30..30 at 90 units a second.
  struct Drift {
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    float duration = 0.0f;
    float elapsed = 0.0f;
    bool running = false;
  } drift;

 private:
  void Construct();
  void DriftUnderwaterLight(float dt);
  void RenderAboveWater(int32_t slot, int32_t weather);
  void RenderBelowWater(int32_t slot);
  bool BuildSky(int32_t weather);
  void MakeRain();
  bool BuildWorld();
  void DestroyWorld();
  void PlaceStart();
};

// The lake's name of the scene being made or shown (the trip's short name), and the terrain's
// texture folder "./Lakes/<name>/Textures/Terrain/".
extern char LakeSceneName[30];
