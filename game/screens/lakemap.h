// The lake map: a modal dialog ("LakeMap.tbv", "LakeMap.tbi") with the whole lake as a picture and
// the boat on it; a click on water moves the boat there. Widgets: 28000 the backdrop (swallows
// input), 28001 the map, 28002 close, 28003 the boat overlay. Pictures from the lake's volume:
// "LakeMap.tbb" and "LakeMask.tbb" (one byte a pixel, non-zero for water).
//
// The map is 633.6 x 480 pixels for the world's 16640 x 12680, mirrored along x.
#pragma once

#include <cstdint>

#include "game/screens/proginterface.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbtimer.h"

class TBBitmapTable;

enum : uint32_t { LAKEMAP_BACKDROP = 28000, LAKEMAP_MAP = 28001, LAKEMAP_CLOSE = 28002, LAKEMAP_BOAT = 28003 };

constexpr float LAKEMAP_WORLD_X = 16640.0f;
constexpr float LAKEMAP_WORLD_Z = 12680.0f;
// The boat's flag that applies a new position at the next update.
constexpr uint32_t LAKEMAP_MOVED_FLAG = 0x100000;

// A point of the world on the map (relative to the map picture).
void LakeMapFromWorld(float x, float z, int32_t* mapX, int32_t* mapY);
// A pointer position relative to the map picture (mapX, mapY its corner in the same frame) as
// world x and z; false, with (0, 0), outside the map.
bool LakeMapToWorld(int32_t mapX, int32_t mapY, int32_t pointerX, int32_t pointerY, float* x, float* z);
// Whether the mask marks water at (x, y) of the picture; outside the mask, or with none, it is
// land. Nothing is read outside the mask's pixels.
bool LakeMapIsWater(const TBImageRecord* mask, int32_t x, int32_t y);

class LakeMap : public DialogInterface {
 public:
  // Runs the map modally.
  LakeMap();
  ~LakeMap() override;

  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  // Moves the boat to the world point of the pointer at (x, y) of the map's frame; false (nothing
  // moved) over land or outside the map.
  bool MoveBoatTo(int32_t pointerX, int32_t pointerY);

  TBBitmapTable* mask = nullptr;
  TBBitmapTable* picture = nullptr;
  TBTimer timer;
  float extent[2] = {LAKEMAP_WORLD_X, LAKEMAP_WORLD_Z};
  bool redraw = false;
  TBRect map{};
};

extern LakeMap* TheLakeMap;

// Toggles the map unless the bars are in fight mode.
void RunLakeMap();
void ToggleLakeMap();
void CloseLakeMap();
