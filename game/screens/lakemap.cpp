/*
 * Runs the lake map as a modal dialog held in TheLakeMap for its run. Show opens the lake's
 * picture and water mask from the trip lake's volume, hooks the backdrop, map and boat widgets,
 * and records the map widget's rectangle, which the hooks and MoveBoatTo measure from. The hooks
 * reach the dialog only through TheLakeMap. The map hook turns a press on water into kClick,
 * OnButton converts the pointer to world coordinates and moves the boat there, and a double click
 * also closes the map.
 */
#include "game/screens/lakemap.h"

#include <cmath>
#include <cstdio>

#include "game/screens/globals.h"
#include "game/screens/simcontrols.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"

LakeMap* TheLakeMap = nullptr;

namespace {

constexpr float kMapWidth = 633.6f;
constexpr float kMapHeight = 480.0f;
constexpr float kMapRight = 640.0f;
constexpr float kOffsetX = 6.4f;
constexpr float kOffsetY = 2.4f;
// The part of the map where the pointer may move the boat.
constexpr int32_t kAreaLeft = 13, kAreaRight = 627, kAreaTop = 4, kAreaBottom = 477;
constexpr uint32_t kSwallowed = 256;
constexpr uint32_t kClick = 768;

uint32_t SwallowHook(TBHotspot*, uint32_t) { return kSwallowed; }

void PointerInMap(const LakeMap& m, int32_t* x, int32_t* y) {
  TBEvents.GetPointerIn(m.buffer, x, y);
}

uint32_t MapPointerHook(TBHotspot* h, uint32_t event) {
  LakeMap* m = TheLakeMap;
  if (m == nullptr) return event;
  int32_t px = 0, py = 0;
  PointerInMap(*m, &px, &py);
  const int32_t u = px - m->map.x, v = py - m->map.y;
  int32_t cursor = TBCURSOR_NO;
  uint32_t result = event;
  // Only inside the movable area is the mask consulted; everywhere else the cursor stays "no" and
  // the event is returned unchanged.
  if (u >= kAreaLeft && u <= kAreaRight && v >= kAreaTop && v <= kAreaBottom) {
    const TBImageRecord* mask = m->mask != nullptr && m->mask->GetFrameCount() > 0 ? m->mask->LoadImages(0) : nullptr;
    if (LakeMapIsWater(mask, u, v)) {
      cursor = TBCURSOR_ARROW;
      // A press or double press over water replaces the returned event with kClick.
      if (TBEvents.current.buttons[TBBUTTON_LEFT] & (TBBUTTON_PRESSED | TBBUTTON_DOUBLE)) result = kClick;
    }
  }
  if (const TBHotspot* close = TBFindHotspot(LAKEMAP_CLOSE, 0); close != nullptr && TBPointerInHotspot(close))
    cursor = TBCURSOR_ARROW;
  h->cursor = cursor;
  if (TBTheSysCursor != nullptr) TBTheSysCursor->Request(cursor, 0);
  return result;
}

// The lake's picture over the map's rectangle; the widget's own look without one.
void MapDrawHook(TBHotspot* h) {
  const LakeMap* m = TheLakeMap;
  TBBuffer* into = h->buffer;
  const TBImageRecord* look =
      m != nullptr && m->picture != nullptr && m->picture->GetFrameCount() > 0 ? m->picture->LoadImages(0) : nullptr;
  if (into == nullptr || look == nullptr) {
    h->Draw();
    return;
  }
  // The old clip is restored so later drawing into the buffer is not cut to this widget.
  const TBRect old = into->clip;
  into->ClipRect(TBRect{h->x, h->y, h->width, h->height});
  into->Blit(look, h->x, h->y, 0);
  into->ClipRect(old);
}

void OverlayDrawHook(TBHotspot* h) {
  const Boat* boat = ThePlayer.boat;
  TBBuffer* into = h->buffer;
  LakeMap* m = TheLakeMap;
  if (into == nullptr || boat == nullptr || m == nullptr) return;
  // The map under the marker: what lies below the map widget, then the map itself.
  if (TBIButton* mapWidget = TBFindButton(LAKEMAP_MAP)) {
    mapWidget->RepaintBelow(nullptr, 0);
    MapDrawHook(mapWidget);
  }
  int32_t x = 0, y = 0;
  // The map point is relative to the picture; adding the widget's corner gives the buffer
  // position.
  LakeMapFromWorld(boat->position.x, boat->position.z, &x, &y);
  const float a = boat->rotation.y * 3.14159265f / 180.0f;
  const int32_t cx = m->map.x + x, cy = m->map.y + y;
  into->SetColor(TBColor{255, 40, 40, 255});
  into->Fill(TBRect{cx - 2, cy - 2, 5, 5});
  // The heading line runs 8 pixels from the centre: at 0 degrees it points straight up (cy - 8),
  // at 90 degrees to the left (cx - 8).
  into->DrawLine(cx, cy, cx - static_cast<int32_t>(8.0f * std::sin(a)), cy - static_cast<int32_t>(8.0f * std::cos(a)));
}

TBBitmapTable* OpenLakePicture(const char* name) {
  char path[300];
  std::snprintf(path, sizeof path, "%s.tbv|%s", TheTripConditions.lakeName, name);
  return TBBitmapTable::Open(path, TBTABLE_LOAD_ALL);
}

}  // namespace

// Worked: x 8320, z 6340, the world's middle, give 640 - (316.8 - 6.4) = 329.6, cut to 329, and
// (0.5 - 1) × -480 - 2.4 = 237.6, cut to 237. World x grows leftward on the map and z upward.
void LakeMapFromWorld(float x, float z, int32_t* mapX, int32_t* mapY) {
  *mapX = static_cast<int32_t>(kMapRight - (x / LAKEMAP_WORLD_X * kMapWidth - kOffsetX));
  *mapY = static_cast<int32_t>((z / LAKEMAP_WORLD_Z - 1.0f) * -kMapHeight - kOffsetY);
}

bool LakeMapToWorld(int32_t mapX, int32_t mapY, int32_t pointerX, int32_t pointerY, float* x, float* z) {
  const float u = static_cast<float>(mapX - pointerX) + kMapRight;
  const float v = static_cast<float>(pointerY - mapY);
  // The factors are 1/633.6 and 1/480, undoing LakeMapFromWorld: a pointer 330, 238 from the map's
  // corner gives a = 316.4/633.6 ≈ 0.4994 and b = 1 - 240.4/480 ≈ 0.4992, about x 8310 and z 6329.
  const float a = (u + kOffsetX) * 0.0015782829f;
  const float b = 1.0f - (v + kOffsetY) * 0.0020833334f;
  if (a < 0.0f || a > 1.0f || b < 0.0f || b > 1.0f) {
    *x = 0.0f;
    *z = 0.0f;
    return false;
  }
  *x = a * LAKEMAP_WORLD_X;
  *z = b * LAKEMAP_WORLD_Z;
  return true;
}

bool LakeMapIsWater(const TBImageRecord* mask, int32_t x, int32_t y) {
  if (mask == nullptr || mask->pixels == nullptr || !TBImageRecordValid(*mask)) return false;
  if (x < 0 || y < 0 || x >= mask->width || y >= mask->height) return false;
  // One byte is read at row y, column x, using the pitch and the first byte of the pixel; any
  // non-zero byte is water.
  return mask->pixels[static_cast<ptrdiff_t>(y) * mask->pitch + static_cast<ptrdiff_t>(x) * mask->bytesPerPixel] != 0;
}

LakeMap::LakeMap() {
  // Set before the modal run, because Show and every hook find the dialog through it while DoModal
  // runs.
  TheLakeMap = this;
  TBMountVolume("LakeMap.tbv", 0, 0);
  DoModal("LakeMap.tbi", 0, true);
}

LakeMap::~LakeMap() {
  if (TheLakeMap == this) TheLakeMap = nullptr;
  // CloseLakeMap may already have released and nulled the tables, so nothing is released twice.
  if (mask != nullptr) mask->Remove();
  if (picture != nullptr) picture->Remove();
  mask = picture = nullptr;
}

void LakeMap::Show(uint32_t flags) {
  extent[0] = LAKEMAP_WORLD_X;
  extent[1] = LAKEMAP_WORLD_Z;
  DialogInterface::Show(flags);
  // Either table may be null; the map hook then treats everything as land and the draw hook falls
  // back to the widget's own look.
  picture = OpenLakePicture("LakeMap.tbb");
  mask = OpenLakePicture("LakeMask.tbb");
  if (TBHotspot* back = TBFindHotspot(LAKEMAP_BACKDROP, 0)) {
    back->eventHook = SwallowHook;
    // The backdrop takes every event instead of passing it through, and its hook swallows them.
    back->flags = (back->flags | TBHS_ALWAYS | TBHS_NOTIFY) & ~TBHS_PASSTHROUGH;
  }
  if (TBHotspot* m = TBFindHotspot(LAKEMAP_MAP, 0)) {
    m->eventHook = MapPointerHook;
    m->drawHook = MapDrawHook;
    m->flags |= TBHS_ALWAYS;
    map = TBRect{m->x, m->y, m->width, m->height};
  }
  if (TBHotspot* overlay = TBFindHotspot(LAKEMAP_BOAT, 0)) overlay->drawHook = OverlayDrawHook;
  redraw = true;
}

bool LakeMap::MoveBoatTo(int32_t pointerX, int32_t pointerY) {
  Boat* boat = ThePlayer.boat;
  const int32_t u = pointerX - map.x, v = pointerY - map.y;
  const TBImageRecord* water = mask != nullptr && mask->GetFrameCount() > 0 ? mask->LoadImages(0) : nullptr;
  // The mask is checked in picture coordinates before any conversion; with no boat or no mask
  // nothing moves.
  if (boat == nullptr || !LakeMapIsWater(water, u, v)) return false;
  float x = 0.0f, z = 0.0f;
  if (!LakeMapToWorld(map.x, map.y, pointerX, pointerY, &x, &z)) return false;
  boat->position = Point3F{x, boat->position.y, z};
  boat->positionChanged = true;
  boat->flags |= LAKEMAP_MOVED_FLAG;
  if (auto* lake = dynamic_cast<LakeScene*>(CurrentScene)) lake->UpdateView();
  TBSetHotspotRedraw(1, LAKEMAP_BOAT, 0);
  return true;
}

uint32_t LakeMap::OnButton(uint32_t id, uint32_t event) {
  if (id == LAKEMAP_CLOSE) {
    Close(0);
    return event;
  }
  if (id != LAKEMAP_MAP) return event;
  int32_t px = 0, py = 0;
  PointerInMap(*this, &px, &py);
  // Read before ClearButtons, which would lose the double press.
  const bool twice = (TBEvents.current.buttons[TBBUTTON_LEFT] & TBBUTTON_DOUBLE) != 0;
  // The result is ignored: a double click closes the map even over land.
  MoveBoatTo(px, py);
  TBEvents.ClearButtons();
  if (twice) Close(0);
  return event;
}

void RunLakeMap() {
  if (GetSimControlsMode() != SIMCONTROLS_FIGHT) ToggleLakeMap();
}

void ToggleLakeMap() {
  if (TheLakeMap != nullptr) {
    CloseLakeMap();
    return;
  }
  // The constructor runs the whole modal session; the object is destroyed when it returns.
  LakeMap map;
}

void CloseLakeMap() {
  LakeMap* m = TheLakeMap;
  if (m == nullptr) return;
  m->Close(0);
  // The tables are released at once rather than in the destructor, and the cursor goes back to the
  // arrow the map hook may have changed.
  if (m->mask != nullptr) m->mask->Remove();
  if (m->picture != nullptr) m->picture->Remove();
  m->mask = m->picture = nullptr;
  if (TBTheSysCursor != nullptr) TBTheSysCursor->Request(TBCURSOR_ARROW, 0);
}
