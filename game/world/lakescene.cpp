/*
 * Builds, updates, draws and tears down the lake scene of a fishing trip. Construct mounts the
 * lake's and season's volumes, creates the Lake from its .lke or .lak file, then Load opens the
 * terrain, sky, water, scattered, fixed and treeline objects and the transient effects before the
 * camera and world are made. A failed step stops construction with loaded left false, and the
 * per-frame methods then return early. Update advances the sun hour, detail level and managers;
 * Render sets the above- or below-water clip planes, clear colour and fog, fills the two draw
 * lists and draws them in a fixed pass order. The destructor releases everything with the world
 * last.
 */
#include "game/world/lakescene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "facet/core/bacamera.h"
#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/world/balight.h"
#include "facet/world/baworld.h"
#include "facet/world/baworobj.h"
#include "game/sim/boat.h"
#include "game/sim/fish.h"
#include "game/sim/fisherman.h"
#include "game/sim/fishpopulation.h"
#include "game/sim/lure.h"
#include "game/world/application.h"
#include "game/world/camera.h"
#include "game/world/drawlist.h"
#include "game/world/fixedobjects.h"
#include "game/world/enginestate.h"
#include "game/world/facetbuffer.h"
#include "game/world/gamesound.h"
#include "game/world/heightband.h"
#include "game/world/lake.h"
#include "game/world/laketerrain.h"
#include "game/world/lakeworld.h"
#include "game/world/lights.h"
#include "game/world/marker.h"
#include "game/world/player.h"
#include "game/world/precip.h"
#include "game/world/randomobjects.h"
#include "game/world/screens.h"
#include "game/world/sky.h"
#include "game/world/treeline.h"
#include "game/world/transient.h"
#include "game/world/tripconditions.h"
#include "game/world/water.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbrandom.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbvolume.h"

// The current lake's name, copied from the trip conditions; every volume and file path in this
// scene is built from it, and snprintf cuts a longer name to 29 characters.
char LakeSceneName[30] = {};

namespace {

// Rewritten by each Load with the current lake's terrain texture folder; 300 bytes, so a longer
// path is truncated.
char TerrainTextureFolder[300] = {};

// One look per lighting slot from 0 to LIGHTING_DARKEST, read only through LakeSlot.
constexpr LakeSlotLook kSlots[LIGHTING_DARKEST + 1] = {
    {{90, 150, 180, 130}, {30, 20, 110, 255}, {109, 119, 125, 255}, {0.6f, 0.6f, 0.5f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
     175, 0.7f, 0.25f, {90, 150, 160, 130}, -5.0f, 40.0f},
    {{75, 110, 95, 140}, {84, 140, 147, 255}, {90, 100, 90, 255}, {0.4f, 0.4f, 0.4f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f},
     150, 0.5f, 0.15f, {75, 110, 95, 140}, -10.0f, 30.0f},
    {{75, 90, 75, 180}, {30, 61, 45, 255}, {30, 61, 45, 255}, {0.4f, 0.4f, 0.4f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f},
     125, 0.6f, 0.10f, {75, 90, 75, 180}, -15.0f, 25.0f},
    {{120, 120, 100, 180}, {64, 60, 40, 255}, {40, 43, 31, 255}, {0.3f, 0.3f, 0.3f, 1.0f}, {0.4f, 0.4f, 0.4f, 1.0f},
     100, 0.5f, 0.08f, {90, 90, 70, 180}, -20.0f, 20.0f},
    {{200, 144, 96, 220}, {75, 50, 30, 255}, {58, 45, 40, 255}, {0.3f, 0.3f, 0.3f, 1.0f}, {0.4f, 0.4f, 0.4f, 1.0f},
     75, 0.3f, 0.05f, {90, 80, 70, 220}, -7.0f, 8.0f},
};

// One look per weather from 0 to WEATHER_RAIN, read only through LakeWeather for the sun lights,
// the far clip above water and the fog distance.
constexpr LakeWeatherLook kWeathers[WEATHER_RAIN + 1] = {
    {{1.2f, 1.2f, 1.2f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}, 1200.0f, -155.0f},
    {{0.9f, 0.9f, 0.9f, 1.0f}, {0.7f, 0.7f, 0.7f, 1.0f}, 1000.0f, -110.0f},
    {{0.3f, 0.3f, 0.3f, 1.0f}, {0.65f, 0.65f, 0.65f, 1.0f}, 800.0f, -500.0f},
};

// The first two seasons share the summer volume; SeasonVolume clamps, so a season past winter
// mounts Winter.tbv.
constexpr const char* kSeasonVolumes[SEASON_WINTER + 1] = {"Summer.tbv", "Summer.tbv", "Fall.tbv", "Winter.tbv"};

constexpr RGBA kFogAbove{109, 119, 119, 255};
// Render's far clip above water is the weather's farClipAbove times this, and LakeSkyRadius caps
// the sky against the same product.
constexpr float kFarClipAboveScale = 1.3f;
constexpr float kNearClipAbove = 0.5f;
constexpr float kNearClipBelow = 0.05f;
constexpr float kFieldOfViewAtStart = 45.0f;
// PlaceStart puts the start this far above the terrain's water level.
constexpr float kStartAboveWater = 1.5f;
constexpr float kSkyRadiusPerRange = SKY_RADIUS_PER_RANGE;
// The ambient colours of the water's reflection pass and of the surface.
constexpr RGBAReal kReflectionAmbient{0.8f, 0.8f, 0.8f, 1.0f};
constexpr RGBAReal kSurfaceAmbient{1.0f, 1.0f, 1.0f, 1.0f};
// From this detail level up, RenderAboveWater draws the terrain one extra time before the water,
// unfogged and with its surface partitions skipped.
constexpr int32_t kDetailTerrainAgain = 8;
constexpr int32_t kTerrainEffectThreshold = 8;
// Capacity and extent handed to Precip when MakeRain builds the rain; the direction leans slightly
// along x.
constexpr int32_t kRainCapacity = 750;
constexpr float kRainExtent = 30.0f;
constexpr V3d kRainDirection{0.1f, -1.0f, 0.0f};
constexpr float kWaterWaveSpeed = 0.1f;
constexpr float kWaterImpulse = 0.5f;
// Distance per unit of dt that the underwater light drifts: a leg 90 long lasts 1.
constexpr float kDriftSpeed = 90.0f;
constexpr int32_t kClearColourAndDepth = 3;
constexpr uint32_t kFogLinear = 1;
constexpr uint32_t kLakeVolumeHandles = 2;
constexpr uint32_t kSeasonVolumeHandles = 0;
// Look clamps the accumulated pitch to plus or minus this many degrees, so the view never turns
// fully vertical.
constexpr float kLookPitchLimit = 89.0f;
// Six placement attempts a slot, not one: the data set's reeds and shore plants grow only in a
// narrow band of height at the water's edge, which one attempt a slot all but never hits (the
// shore seen from Osprey Flats' start shows its reed clump with six and none with one).
constexpr int32_t kScatterAttempts = 6;
// The scattered types' dense sets around the camera hold this many times their type's density.
constexpr int32_t kScatterNearDensity = 6;
// The frame-list duration CreateEffectModels gives each of its five frame-list effects.
constexpr float kEffectDuration = 1.0f;

// The lower bound is always 0: Clamped(-3, 4) is 0 and Clamped(7, 4) is 4.
int32_t Clamped(int32_t value, int32_t highest) { return std::clamp(value, 0, highest); }

// The trip's codes as the scene reads them: clamped into its tables.
int32_t SlotOf(const Lake* lake) { return Clamped(lake != nullptr ? lake->lightingSlot : 0, LIGHTING_DARKEST); }
// Both read a null lake as code 0.
int32_t WeatherOf(const Lake* lake) { return Clamped(lake != nullptr ? lake->weather : 0, WEATHER_RAIN); }

// The engine takes a render state's value as a pointer, so the integer is widened through
// uintptr_t and passed as the pointer's value, not pointed at.
void SetState(int32_t state, uint32_t value) {
  baimmedi_RenderStateSet(state, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
}

// Alpha goes in the top byte, then red, green and blue; the terrain's band tint in Load packs the
// channels the other way round, red lowest.
uint32_t FogColour(const RGBA& c) {
  return (uint32_t{c.alpha} << 24) | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
}

// Sets linear fog with the colour and distance and switches fog on; the render passes switch it
// off and on again around what must not be fogged.
void SetFog(RenderCamera* camera, const RGBA& colour, float distance) {
  camera->fogPlane = distance;
  SetState(ENGINESTATE_FOGTYPE, kFogLinear);
  SetState(ENGINESTATE_FOGCOLOR, FogColour(colour));
  SetState(ENGINESTATE_FOGENABLE, 1);
}

bool Exists(const char* path) { return TBFileExists(path, false); }

}  // namespace

// Out-of-range codes clamp into the tables: a negative slot reads entry 0 and one past
// LIGHTING_DARKEST reads the darkest.
const LakeSlotLook& LakeSlot(int32_t lightingSlot) { return kSlots[Clamped(lightingSlot, LIGHTING_DARKEST)]; }
const LakeWeatherLook& LakeWeather(int32_t weather) { return kWeathers[Clamped(weather, WEATHER_RAIN)]; }
const char* SeasonVolume(int32_t season) { return kSeasonVolumes[Clamped(season, SEASON_WINTER)]; }

// Detail 0 gives 22.5 degrees, detail 1 gives 33.75, every level from 2 up gives 45; levels
// outside the table clamp.
float FieldOfViewAbove(int32_t detailLevel) {
  static constexpr float kAbove[LAKE_DETAIL_HIGHEST + 1] = {22.5f, 33.75f, 45, 45, 45, 45, 45, 45, 45, 45};
  return kAbove[Clamped(detailLevel, LAKE_DETAIL_HIGHEST)];
}

// Below water the field of view is 45 at every detail level.
float FieldOfViewBelow(int32_t) { return 45.0f; }

// Half the far clip keeps the lid's corners (1.6 radii out, a radius and 50 up) inside it.
float LakeSkyRadius(float viewRange, int32_t weather) {
  // Example: with a far clip of 1000 above water the cap is 0.5 × 1000 × 1.3 = 650, so a larger
  // view range still gives a sky radius of 650.
  return std::min(viewRange * kSkyRadiusPerRange, 0.5f * LakeWeather(weather).farClipAbove * kFarClipAboveScale);
}

// Only LAKESCENE_LOAD builds the scene; LAKESCENE_SMALL just marks the kind SCENE_SMALL, and any
// other content leaves the scene unbuilt with loaded false.
LakeScene::LakeScene(LakeSceneContent content) {
  kind = content == LAKESCENE_SMALL ? SCENE_SMALL : SCENE_LAKE;
  if (content == LAKESCENE_LOAD) Construct();
}

// Construction in its order; the steps after a failed load are skipped.
void LakeScene::Construct() {
  // Copied first, since every volume and file path below is built from the name.
  std::snprintf(LakeSceneName, sizeof LakeSceneName, "%s", TheTripConditions.lakeName);
  // Both groups are unmounted before mounting so the previous lake's and season's volumes are not
  // left mounted beside the new ones.
  TBUnmountVolumes(LAKE_VOLUME_GROUP);
  TBUnmountVolumes(SEASON_VOLUME_GROUP);
  char volume[64];
  std::snprintf(volume, sizeof volume, "%s.tbv", LakeSceneName);
  TBMountVolume(volume, LAKE_VOLUME_GROUP, kLakeVolumeHandles);
  TBMountVolume(SeasonVolume(TheTripConditions.season), SEASON_VOLUME_GROUP, kSeasonVolumeHandles);

  // The detail level and fields of view are worked out before the parts exist; the forced
  // SetDetailLevel near the end hands the level to each part once it is made.
  detailLevel = Clamped(ThePlayer.graphicSetting, LAKE_DETAIL_HIGHEST);
  fieldOfViewAbove = FieldOfViewAbove(detailLevel);
  fieldOfViewBelow = FieldOfViewBelow(detailLevel);

  char path[300];
  std::snprintf(path, sizeof path, "Lakes/%s/%s.lke", LakeSceneName, LakeSceneName);
  // The .lke file is preferred; without one the .lak name goes to Lake, whose loader picks the
  // legacy reader for it.
  if (!Exists(path)) std::snprintf(path, sizeof path, "Lakes/%s/%s.lak", LakeSceneName, LakeSceneName);
  // The scene also keeps the lake in its own pointer, so the destructor deletes it and clears
  // TheLake only while TheLake still names it.
  delete TheLake;
  TheLake = lake = new Lake(path);
  // Overwrites what the Lake constructor took from the trip conditions with the codes clamped into
  // the scene's tables.
  TheLake->season = Clamped(TheTripConditions.season, SEASON_WINTER);
  TheLake->weather = Clamped(TheTripConditions.weather, WEATHER_RAIN);
  TheLake->lightingSlot = Clamped(TheTripConditions.lightingSlot, LIGHTING_DARKEST);

  aboveWater = true;
  // On failure loaded stays false: Update, Render and UpdateView then do nothing, and the
  // destructor skips the player's lake objects and the livewell.
  if (!Load() || !CreateCamera()) {
    TBErrorMessage("Cannot create scene");
    return;
  }
  loaded = true;

  // The lights and camera join the world only once BuildWorld has made it, which the destructor
  // mirrors by removing them only when world is set.
  for (Lights* lights : {static_cast<Lights*>(sunLights), underwaterLights}) {
    if (lights->directional != nullptr) baworobj_AddLight(world, lights->directional);
    if (lights->ambient != nullptr) baworobj_AddLight(world, lights->ambient);
  }
  if (camera->camera != nullptr) baworobj_AddCamera(world, camera->camera);

  // Runs after Load because it needs the terrain's width and water level.
  PlaceStart();
  TheLake->FitBoatArea(terrain->Width(), terrain->Depth());
  // The lake's copy of the level is what the sky's reflection passes in RenderAboveWater and
  // RenderBelowWater read.
  TheLake->waterLevel = water->level;
  ThePlayer.CreateLakeObjects();
  camera->position = startPosition;
  camera->rotation = startRotation;
  camera->positionChanged = camera->rotationChanged = true;
  // Made after the new Lake, which has already copied its fish statistics into LakeFishStats for
  // the population to read.
  delete ThePopulation;
  ThePopulation = population = new FishPopulation;
  SetDetailLevel(detailLevel, true);
  // A zero-length update places the camera, lights and managers before the first frame without
  // moving the sun.
  Update(0.0f);
}

// The file's start location counts x from the terrain's other side.
void LakeScene::PlaceStart() {
  const float* s = TheLake->startLocation;
  const float y = terrain->waterLevel + kStartAboveWater;
  if (TheLake->loaded) {
    const float width = static_cast<float>(terrain->Width());
    // Example: terrain width 1024 and file x 100 give x = 923; a heading of 1.5708 radians becomes
    // about 90 degrees.
    startPosition = {(width - 1.0f) - s[0], y, s[1]};
    startRotation = {0.0f, s[2] * 180.0f / 3.14159265f, 0.0f};
    // After a file load the array is rewritten in scene terms, x, heading in degrees, z, which is
    // not the file's x, z, heading order.
    TheLake->startLocation[0] = startPosition.x;
    TheLake->startLocation[1] = startRotation.y;
    TheLake->startLocation[2] = startPosition.z;
  } else {
    // Without a lake file the values are used unchanged as x, z and a heading already in degrees.
    startPosition = {s[0], y, s[1]};
    startRotation = {0.0f, s[2], 0.0f};
  }
}

// Opens the parts in dependency order; returns false when the terrain cannot be opened or the
// world is not built, while a sky that fails to build is only reported.
bool LakeScene::Load() {
  const int32_t slot = SlotOf(TheLake);
  const int32_t weather = WeatherOf(TheLake);
  std::snprintf(TerrainTextureFolder, sizeof TerrainTextureFolder, "./Lakes/%s/Textures/Terrain/", LakeSceneName);
  // Set before the terrain opens so the new terrain uses it.
  LakeTerrain::detailThreshold = kTerrainEffectThreshold;

  const LakeSlotLook& look = LakeSlot(slot);
  underwaterLights = new Lights(LightSetup{look.directional, look.ambient, {}, {}, {}, {}, 0.0f});
  const LakeWeatherLook& sky = LakeWeather(weather);
  // The sun lights take the weather's look and the underwater lights the slot's, so a weather
  // change alone leaves the underwater lighting as it was.
  sunLights = new SunLights(LightSetup{sky.sun, sky.sunAmbient, {}, kSunDawn, kSunNoon, kSunDusk, 12.0f});
  // Example: a lake day from hour 6 to 18 is 12 hours long, and at hour 7 the sun starts at 1 hour
  // elapsed.
  sunLights->SetDayLength(static_cast<float>(TheLake->GetDayLength()));
  sunLights->SetHour(static_cast<float>(TheLake->GetHoursElapsed()));
  // The terrain's static lights point at the sun lights; the destructor clears them only while
  // they still do.
  Terrain::sunLight = sunLights->directional;
  Terrain::ambientLight = sunLights->ambient;

  // The band's tint is the colour of what lies under the surface. The terrain builds its band
  // texture from it while it opens, so it is set first.
  LakeTerrain::bandTint = 0xff000000u | (uint32_t{look.clearBelow.blue} << 16) | (uint32_t{look.clearBelow.green} << 8) |
                          look.clearBelow.red;
  char path[300];
  std::snprintf(path, sizeof path, "Lakes/%s/%s.trn", LakeSceneName, LakeSceneName);
  // Set before Open, which loads the terrain textures from this folder.
  Terrain::textureFolder = TerrainTextureFolder;
  terrain = LakeTerrain::Open(path, true);
  if (terrain == nullptr) {
    TBErrorMessage("Couldn't create terrain for '%s'", LakeSceneName);
    return false;
  }
  // The view range in world units; the terrain, fixed objects and treeline size their caches from
  // it, and the water and sky are twice its size.
  viewRange = LAKE_VIEW_RANGE_CELLS * static_cast<float>(terrain->cellSize);
  terrain->SetCacheCapacity(terrain->BlocksForRange(viewRange));
  // The terrain file's water level becomes the level the water, the object managers and the start
  // position use.
  terrain->waterLevel = terrain->fileWaterLevel;
  SetObjectHeightBand(terrain->bandTexture, terrain->fileWaterLevel, terrain->bandTop);
  ObjectHeightBand.alphaCap = look.shadow;

  // A missing sky is not fatal: the scene still loads and the render passes skip the sky while it
  // is null.
  if (!BuildSky(weather)) TBErrorMessage("LakeScene::Load: couldn't build the sky");

  water = new Water(2.0f * viewRange, 7, 6, 8, false, false);
  water->detailThreshold = 0;
  water->SetLightingSlot(slot);
  // Rain weather loads the rain animation of the water surface, any other weather the calm one.
  water->LoadAnimation(weather == WEATHER_RAIN ? kWaterRain : kWaterCalm);
  water->level = terrain->waterLevel;
  water->waveSpeed = kWaterWaveSpeed;
  water->impulseAmplitude = kWaterImpulse;

  scattered = new RandomObjectManager(terrain, terrain->waterLevel);
  std::snprintf(path, sizeof path, "./Lakes/%s/%s.rob", LakeSceneName, LakeSceneName);
  // A compiled .rob file is preferred over the .rnd type list, as .fob over .shp and .tre over
  // .wal below.
  if (Exists(path)) {
    scattered->LoadCompiled(path);
  } else {
    std::snprintf(path, sizeof path, "./Lakes/%s/%s.rnd", LakeSceneName, LakeSceneName);
    scattered->LoadTypes(path);
  }
  // Both factors are set before CreateObjects, which places the objects.
  scattered->attemptFactor = kScatterAttempts;
  scattered->nearDensityFactor = kScatterNearDensity;
  scattered->CreateObjects();

  fixed = new FixedObjectManager(terrain, terrain->waterLevel);
  std::snprintf(path, sizeof path, "./Lakes/%s/%s.fob", LakeSceneName, LakeSceneName);
  if (!Exists(path)) std::snprintf(path, sizeof path, "./Lakes/%s/%s.shp", LakeSceneName, LakeSceneName);
  fixed->Load(path);
  fixed->SetCacheCapacity(fixed->GetCacheSize(viewRange));

  effects = new TransientObjectManager;
  // The effects take the lighting slot's effect tint.
  effects->SetTint(look.effectTint.red, look.effectTint.green, look.effectTint.blue);
  CreateEffectModels(*effects);

  treeline = new TreelineManager(terrain);
  treeline->waterLevel = terrain->waterLevel;
  std::snprintf(path, sizeof path, "./Lakes/%s/%s.tre", LakeSceneName, LakeSceneName);
  if (!Exists(path)) std::snprintf(path, sizeof path, "./Lakes/%s/%s.wal", LakeSceneName, LakeSceneName);
  treeline->Load(path);
  treeline->SetCacheCapacity(treeline->BlocksForRange(viewRange));

  // Rain is made here only for rain at load time; ChangeWeather drops or makes it later.
  if (weather == WEATHER_RAIN) MakeRain();
  // The world is built last, and its success is the load's result.
  return BuildWorld();
}

void LakeScene::CreateEffectModels(TransientObjectManager& manager) {
  // The frame lists of these four take the lake's tint.
  manager.SetTinting(true);
  // Tinting is on only while these four are created; mud and bubbles below are made untinted, and
  // bubbles as a plain object rather than a frame list.
  for (const char* name : {".\\models\\splash02.dff", ".\\models\\drag05@.dff", ".\\models\\luresplash@.dff", ".\\models\\ripple.dff"})
    manager.CreateIFLObject(name, kEffectDuration, true, false);
  manager.SetTinting(false);
  manager.CreateIFLObject(".\\models\\mud01.dff", kEffectDuration, true, false);
  manager.CreateObject(".\\models\\bubbles.dff", true, false);
}

// Replaces any earlier sky; the reflection grey comes from the weather and its alpha from the
// lighting slot, and the textures are loaded before Build.
bool LakeScene::BuildSky(int32_t weather) {
  delete sky;
  sky = new Sky;
  sky->reflectionGrey = SkyReflectionGrey(static_cast<Weather>(weather));
  sky->reflectionAlpha = SkyValue(SlotOf(TheLake));
  sky->outerSize = 2.0f * viewRange;
  sky->LoadTextures(SkyTextureSet(static_cast<Weather>(weather)));
  return sky->Build(LakeSkyRadius(viewRange, weather), SkyBaseHeight(static_cast<Weather>(weather)));
}

// Replaces any earlier rain with a fresh set at full intensity.
void LakeScene::MakeRain() {
  delete rain;
  rain = new Precip(kRainCapacity, kRainExtent);
  rain->SetIntensity(1.0f);
  rain->SetDirection(kRainDirection);
}

// One triangle a block over the terrain's whole height range. The world only bounds the lake for
// the engine's lights, camera and atomics: its triangles (a block's diagonal standing from the
// lowest height to the highest) are never drawn; the terrain draws itself.
bool LakeScene::BuildWorld() {
  // Every block gets the same lowest and highest height, so the callback ignores the block
  // coordinates it is handed.
  const float low = terrain->lowestHeight, high = terrain->highestHeight;
  world = BuildLakeWorld({terrain->blocksAcross, terrain->blocksDown, static_cast<float>(terrain->BlockSize()),
                          [low, high](int32_t, int32_t, float* lowest, float* highest) {
                            *lowest = low;
                            *highest = high;
                          }});
  return world != nullptr;
}

// Falls back to 800 by 600 without an application; fails only when the engine camera is not made,
// and Render resets the clip planes and field of view each frame.
bool LakeScene::CreateCamera() {
  int size[2] = {800, 600};
  if (TheApplication != nullptr) TheApplication->GetScreenSize(size);
  camera = new Camera(0, size[0], size[1], true);
  if (camera->camera == nullptr) return false;
  bacamera_SetFarClipPlane(camera->camera, viewRange);
  bacamera_SetNearClipPlane(camera->camera, kNearClipAbove);
  camera->SetFieldOfView(kFieldOfViewAtStart);
  return true;
}

// The world goes last, and everything in it before it, in this order on every road that replaces a
// lake (the next trip or day, a saved game loaded during play, the main menu, the shut-down): the
// screens' objects (the bars' preview, the open dialogs' previews), the scene's lights and camera,
// the lake's parts and effects, the angler's objects and the livewell's fish, the fish population
// and the lake, then the world.
LakeScene::~LakeScene() {
  // The screens' objects leave the world before anything else is torn down.
  TakeScreensOutOfWorld();
  // The lights and camera are removed only when a world exists, since only a built world had them
  // added.
  if (world != nullptr) {
    for (Lights* lights : {static_cast<Lights*>(sunLights), underwaterLights}) {
      if (lights == nullptr) continue;
      if (lights->directional != nullptr) baworobj_RemoveLight(world, lights->directional);
      if (lights->ambient != nullptr) baworobj_RemoveLight(world, lights->ambient);
    }
    if (camera != nullptr && camera->camera != nullptr) baworobj_RemoveCamera(world, camera->camera);
  }
  // The terrain's static light pointers are cleared only while they still point at these sun
  // lights, so lights set by something else are left alone.
  if (sunLights != nullptr && Terrain::sunLight == sunLights->directional) Terrain::sunLight = Terrain::ambientLight = nullptr;
  delete terrain;
  delete sky;
  delete water;
  delete treeline;
  delete rain;
  delete scattered;
  delete fixed;
  delete effects;
  scattered = nullptr;
  fixed = nullptr;
  effects = nullptr;
  terrain = nullptr;
  sky = nullptr;
  water = nullptr;
  treeline = nullptr;
  rain = nullptr;
  // Only a loaded scene created the player's lake objects and filled the livewell.
  if (loaded) {
    ThePlayer.DestroyLakeObjects();
    Screens.ClearLivewell();
  }
  // The globals are cleared only while they still name this scene's population and lake.
  if (population != nullptr) {
    if (ThePopulation == population) ThePopulation = nullptr;
    delete population;
    population = nullptr;
  }
  if (lake != nullptr) {
    if (TheLake == lake) TheLake = nullptr;
    delete lake;
    lake = nullptr;
  }
  delete sunLights;
  delete underwaterLights;
  delete camera;
  sunLights = nullptr;
  underwaterLights = nullptr;
  camera = nullptr;
  // Destroyed last, after every light, camera and object in it.
  if (world != nullptr) baworld_Destroy(world);
  world = nullptr;
}

// The light set follows aboveWater, which Render updates each frame; both getters return null
// before the lights are made.
Light* LakeScene::GetAmbientLight() {
  Lights* lights = aboveWater ? static_cast<Lights*>(sunLights) : underwaterLights;
  return lights != nullptr ? lights->ambient : nullptr;
}

Light* LakeScene::GetDirectionalLight() {
  Lights* lights = aboveWater ? static_cast<Lights*>(sunLights) : underwaterLights;
  return lights != nullptr ? lights->directional : nullptr;
}

// Clamps the level and does nothing when it is unchanged unless forced; each part may still be
// null during loading, while the player is always told.
void LakeScene::SetDetailLevel(int32_t level, bool force) {
  level = Clamped(level, LAKE_DETAIL_HIGHEST);
  if (level == detailLevel && !force) return;
  detailLevel = level;
  fieldOfViewAbove = FieldOfViewAbove(level);
  fieldOfViewBelow = FieldOfViewBelow(level);
  if (sky != nullptr) sky->SetDetailLevel(level);
  if (terrain != nullptr) terrain->SetDetailLevel(level);
  if (water != nullptr) water->SetDetailLevel(level);
  if (scattered != nullptr) scattered->SetDetailLevel(level);
  if (fixed != nullptr) fixed->SetDetailLevel(level);
  if (treeline != nullptr) treeline->SetDetailLevel(level);
  if (rain != nullptr) rain->SetDetailLevel(level);
  ThePlayer.SetDetailLevel(level);
}

// Only a loaded scene reacts, and only when the trip's weather differs from the lake's; the sky is
// rebuilt and rain made for rain weather or dropped otherwise.
void LakeScene::ChangeWeather() {
  if (TheLake == nullptr || !loaded) return;
  const int32_t weather = Clamped(TheTripConditions.weather, WEATHER_RAIN);
  if (TheLake->weather == weather) return;
  TheLake->weather = weather;
  delete sky;
  sky = nullptr;
  delete rain;
  rain = nullptr;
  if (!BuildSky(weather)) TBErrorMessage("LakeScene::ChangeWeather: couldn't build the sky");
  if (weather == WEATHER_RAIN) MakeRain();
}

void LakeScene::Update(float dt) {
  if (!loaded) return;
  // Each 120 units of dt add one sun hour: a dt of 60 moves the sun half an hour.
  sunLights->SetHour(sunLights->hour + dt / 120.0f);
  SetDetailLevel(ThePlayer.graphicSetting, false);
  if (water != nullptr) water->Update(dt);
  ThePlayer.Update(dt);
  // A loaded scene that is not the current one still advances its water, sun and player, but not
  // the rest.
  if (CurrentScene != this || terrain == nullptr) return;
  scattered->Update(dt);
  fixed->SetUpdateStep(dt);
  effects->Update(dt);
  if (rain != nullptr) rain->Update(dt);
  camera->Update(dt);
  // The strike indicator stays in front of the moved camera.
  UpdateStrikeIndicator();
  if (ThePlayer.marker != nullptr && ThePlayer.marker->placing) ThePlayer.marker->Update(dt);
  sunLights->Update();
  DriftUnderwaterLight(dt);
  // The lure is out: the pointer shows over the view.
  const Fisherman* angler = ThePlayer.fisherman;
  const bool dialog = Screens.dialogDepth != nullptr && *Screens.dialogDepth > 0;
  // The arrow cursor is asked for only while the angler's action is in the range from lure out to
  // fighting and no dialog is open.
  if (!dialog && angler != nullptr && angler->action >= FISHERMAN_LURE_OUT && angler->action <= FISHERMAN_FIGHTING &&
      TBTheSysCursor != nullptr)
    TBTheSysCursor->Request(TBCURSOR_ARROW, 1);
}

// The underwater light wanders in straight legs between random targets.
void LakeScene::DriftUnderwaterLight(float dt) {
  Drift& d = drift;
  if (!d.running) {
    // The target's x is 60 plus 60 times the random value and its y is -30 plus 60 times it.
    // Example: from (0, 0) to (90, 0) the leg lasts 1 with vx = 90.
    const float tx = 60.0f + 60.0f * static_cast<float>(TBSharedRandom.NextFloat());
    const float ty = -30.0f + 60.0f * static_cast<float>(TBSharedRandom.NextFloat());
    d.duration = std::hypot(tx - d.x, ty - d.y) / kDriftSpeed;
    // A zero-length leg gives zero speed instead of dividing by zero.
    d.vx = d.duration > 0.0f ? (tx - d.x) / d.duration : 0.0f;
    d.vy = d.duration > 0.0f ? (ty - d.y) / d.duration : 0.0f;
    d.elapsed = 0.0f;
    d.running = true;
  }
  d.elapsed += dt;
  // At the leg's end the position lands on the target, the next call picks a new leg, and the
  // light is not moved this frame.
  if (d.elapsed >= d.duration) {
    d.x += d.vx * d.duration;
    d.y += d.vy * d.duration;
    d.running = false;
    return;
  }
  underwaterLights->Apply({d.x + d.vx * d.elapsed, 0.0f, d.y + d.vy * d.elapsed});
}

void LakeScene::Render() {
  if (!loaded || camera == nullptr || camera->camera == nullptr) return;
  RenderCamera* view = camera->camera;
  BeginFrame();
  // Above or below water is decided each frame by the camera's height against the water level.
  aboveWater = camera->position.y > water->level;
  const int32_t slot = SlotOf(TheLake);
  const int32_t weather = WeatherOf(TheLake);
  RGBA clear;
  if (aboveWater) {
    camera->SetFieldOfView(fieldOfViewAbove);
    bacamera_SetNearClipPlane(view, kNearClipAbove);
    bacamera_SetFarClipPlane(view, LakeWeather(weather).farClipAbove * kFarClipAboveScale);
    clear = LakeSlot(slot).clearAbove;
  } else {
    camera->SetFieldOfView(fieldOfViewBelow);
    bacamera_SetNearClipPlane(view, kNearClipBelow);
    bacamera_SetFarClipPlane(view, LakeSlot(slot).farClipBelow);
    clear = LakeSlot(slot).clearBelow;
  }
  bacamera_Clear(view, &clear, kClearColourAndDepth);
  if (camera->BeginUpdate()) {
    camera->CollectSectors(viewRange);
    // The draw lists and the fixed objects' visible list are emptied each frame before the objects
    // refill them.
    BelowSurfaceDrawList.count = 0;
    AboveSurfaceDrawList.count = 0;
    FixedObjectManager::ResetVisibleList();
    ThePlayer.Render(camera);
    scattered->UpdateVisibility(camera);
    scattered->Render(camera);
    fixed->Render(camera);
    effects->Render(camera);
    // A treeline in block mode is drawn later by RenderAboveWater's RenderBlocks call; below water
    // a block-mode treeline is not drawn.
    if (!treeline->BlockMode()) treeline->Render(camera);
    DrawList::Sort(BelowSurfaceDrawList);
    DrawList::Sort(AboveSurfaceDrawList);
    if (aboveWater)
      RenderAboveWater(slot, weather);
    else
      RenderBelowWater(slot);
    // Fog is off before FacetBuffer::DrawAll draws the buffered facets.
    SetState(ENGINESTATE_FOGENABLE, 0);
    FacetBuffer::DrawAll();
    camera->EndUpdate();
  }
  ShowFrame();
}

// Draws the sky unfogged without depth writes as a backdrop, the objects below the surface with
// the reflection ambient, the water without depth writes, then the sky's reflection, terrain,
// block treeline, objects above the surface and rain.
void LakeScene::RenderAboveWater(int32_t, int32_t weather) {
  sunLights->EnableDirectional(true);
  sunLights->EnableAmbient(true);
  underwaterLights->EnableDirectional(false);
  underwaterLights->EnableAmbient(false);
  SetFog(camera->camera, kFogAbove, LakeWeather(weather).fogAbove);
  // The sky is the backdrop: what lies beyond its band still draws over it.
  SetState(ENGINESTATE_FOGENABLE, 0);
  SetState(ENGINESTATE_ZWRITEENABLE, 0);
  if (sky != nullptr) sky->Render(camera);
  SetState(ENGINESTATE_ZWRITEENABLE, 1);
  SetState(ENGINESTATE_FOGENABLE, 1);
  const int32_t flags = water->lowDetail ? DRAWPASS_CAMERA_ABOVE_WATER | DRAWPASS_LOW_DETAIL_WATER : DRAWPASS_CAMERA_ABOVE_WATER;
  if (detailLevel >= kDetailTerrainAgain) {
    SetState(ENGINESTATE_FOGENABLE, 0);
    terrain->skipSurfacePartitions = true;
    terrain->Render(camera);
    terrain->skipSurfacePartitions = false;
    SetState(ENGINESTATE_FOGENABLE, 1);
  }
  Light* ambient = sunLights->ambient;
  // The ambient colour is saved so it can be restored after each pass that swaps it.
  const RGBAReal kept = ambient != nullptr ? ambient->color : RGBAReal{};
  // Low-detail water skips the pass of objects seen through the surface.
  if (!water->lowDetail) {
    SetState(ENGINESTATE_ZWRITEENABLE, 0);
    SetState(ENGINESTATE_FOGENABLE, 0);
    if (ambient != nullptr) balight_SetColor(ambient, &kReflectionAmbient);
    DrawList::Draw(BelowSurfaceDrawList, camera, flags | DRAWPASS_THROUGH_SURFACE);
    if (ambient != nullptr) balight_SetColor(ambient, &kept);
    SetState(ENGINESTATE_FOGENABLE, 1);
    SetState(ENGINESTATE_ZWRITEENABLE, 1);
  }
  if (ambient != nullptr) balight_SetColor(ambient, &kSurfaceAmbient);
  SetState(ENGINESTATE_ZWRITEENABLE, 0);
  water->Render(camera);
  SetState(ENGINESTATE_ZWRITEENABLE, 1);
  if (sky != nullptr) sky->RenderReflection(camera, TheLake->waterLevel);
  terrain->Render(camera);
  if (ambient != nullptr) balight_SetColor(ambient, &kept);
  if (treeline->BlockMode()) treeline->RenderBlocks(camera);
  DrawList::Draw(AboveSurfaceDrawList, camera, flags);
  if (rain != nullptr) rain->Render(camera);
}

// Switches to the underwater lights and the slot's fog, draws the terrain with the water's current
// underwater frame, then what lies above through the surface, the sky's reflection, the water and
// the objects below the surface.
void LakeScene::RenderBelowWater(int32_t slot) {
  sunLights->EnableDirectional(false);
  sunLights->EnableAmbient(false);
  underwaterLights->EnableDirectional(true);
  underwaterLights->EnableAmbient(true);
  const LakeSlotLook& look = LakeSlot(slot);
  SetFog(camera->camera, look.clearBelow, look.fogBelow);
  const int32_t flags = water->lowDetail ? DRAWPASS_LOW_DETAIL_WATER : 0;
  terrain->underwaterTexture = water->UnderwaterFrame();
  terrain->Render(camera);
  DrawList::Draw(AboveSurfaceDrawList, camera, flags | DRAWPASS_THROUGH_SURFACE);
  if (!water->lowDetail && sky != nullptr) {
    SetState(ENGINESTATE_ZWRITEENABLE, 0);
    uintptr_t cull = 0;
    baimmedi_RenderStateGet(ENGINESTATE_CULLMODE, &cull);
    // The cull mode is swapped between clockwise and counter-clockwise for the sky's reflection
    // and restored after it.
    SetState(ENGINESTATE_CULLMODE, cull == D3DCULL_CW ? D3DCULL_CCW : D3DCULL_CW);
    sky->RenderReflection(camera, TheLake->waterLevel);
    SetState(ENGINESTATE_CULLMODE, static_cast<uint32_t>(cull));
    SetState(ENGINESTATE_ZWRITEENABLE, 1);
  }
  water->Render(camera);
  DrawList::Draw(BelowSurfaceDrawList, camera, flags);
}

// Stops effect sounds, idles the angler, resets the lure and throttle and returns the camera to
// its fishing start mode; ReturnFromTrip is queued rather than called, so it runs later, outside
// this call.
void LakeScene::EndTrip() {
  tripEnded = true;
  if (TBSound::Instance != nullptr) TBSound::Instance->Stop(SOUND_GROUP_EFFECTS);
  Screens.CloseFightMeter();
  if (Fisherman* angler = ThePlayer.fisherman) {
    angler->action = FISHERMAN_IDLE;
    angler->reeling = false;
  }
  if (ThePlayer.lure != nullptr) ThePlayer.lure->Reset();
  if (ThePlayer.boat != nullptr) ThePlayer.boat->throttle = 0.0f;
  RemoveStrikeIndicator();
  if (camera != nullptr) camera->mode = CAMERA_FISHING_START;
  Screens.SetSimControlsFishingMode();
  // Leaving the lake is the front end's road.
  Screens.QueueDeferredCall(Screens.ReturnFromTrip);
}

void LakeScene::UpdateView() {
  if (!loaded) return;
  // The boat's shape is placed first so the camera update sees the boat where it now is.
  if (ThePlayer.boat != nullptr) ThePlayer.boat->PlaceShape(ThePlayer.boat->position, ThePlayer.boat->rotation);
  camera->Update(0.0f);
  camera->WriteFrame();
  if (camera->BeginUpdate()) {
    camera->CollectSectors(viewRange);
    // The blocks and plants around the new view, ready before its first frame.
    terrain->MarkVisible(camera);
    scattered->UpdateVisibility(camera);
    scattered->Render(camera);
    camera->EndUpdate();
  }
}

void LakeScene::Look(float pitchDelta, float yaw) {
  if (camera == nullptr) return;
  // Only the clamped change is applied: at pitch 80 a delta of 20 gives 89 and turns rotation.x by
  // 9; yaw is not limited.
  const float pitch = std::clamp(lookPitch + pitchDelta, -kLookPitchLimit, kLookPitchLimit);
  camera->rotation.x += pitch - lookPitch;
  camera->rotation.y += yaw;
  lookPitch = pitch;
  camera->rotationChanged = true;
  camera->WriteFrame();
}
