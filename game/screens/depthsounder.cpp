/*
 * Draws a scrolling depth-sounder popup. At most once per SOUNDER_COLUMN_MS, ColumnHook, the draw
 * hook of the picture hotspot, reads the water depth under the boat in feet and calls DrawColumn.
 * DrawColumn scrolls the inner graph left by one pixel, adjusts the range, and paints the new
 * right-hand column: water, bottom, speckle, the nearest echo of each kind, and fish icons every
 * SOUNDER_FISH_EVERY columns. The depth labels lie on the picture. The pixels under them are
 * saved, so each column first puts those pixels back (EraseScale), then scrolls and draws the
 * labels again. The static hooks reach the one sounder through TheDepthSounder; ShowFish sets
 * alarm, and AlarmHook turns it into the lamp's frame and a repeated beep.
 */
#include "game/screens/depthsounder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "game/screens/globals.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tournament.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "game/screens/widgethooks.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbpixel.h"

// This is set by the constructor and cleared by the destructor or CloseDepthSounder; it is null
// when no sounder is open.
DepthSounder* TheDepthSounder = nullptr;

namespace {

// Converts metres to feet; depths are drawn in feet.
constexpr float kFeetPerMetre = 3.28f;
// The range halves when the depth is under 45% of it and doubles when the depth is over 95%.
constexpr float kShrinkBelow = 0.45f;
constexpr float kGrowAbove = 0.95f;
// This is compared against the squared horizontal distance from the boat to a fish.
constexpr float kFishRange2 = 9.109161f;
// The popup's buffer is presented at minus these offsets.
constexpr int32_t kScreenX = 25;
constexpr int32_t kScreenY = 17;
constexpr TBColor kWater{0, 0, 40, 255};
constexpr TBColor kBottom{150, 110, 40, 255};
constexpr TBColor kSpeckle{70, 140, 200, 255};
// The labels stand on the dark water of the picture: pale brass, not black, so they can be read;
// a dark rim around their strokes keeps them readable where they lie over the bottom.
constexpr TBColor kScaleInk{232, 204, 134, 255};
constexpr TBColor kScaleRim{0, 0, 0, 255};
// Four offsets of one pixel each, at which the dark rim is drawn behind every label.
constexpr int32_t kRimOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
// Speckle: pixels a column under the surface and above the bottom, one in `kSpeckleOdds` drawn.
constexpr int32_t kSpeckleRows = 6;
constexpr uint32_t kSpeckleOdds = 3;
constexpr int32_t kIconJitter = 5;

// The nearest echo of a kind: its top and bottom below the surface, in metres.
struct Echo {
  // A null structure means no echo of that kind was found.
  Structure* structure = nullptr;
  float distance2 = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
};

struct EchoSearch {
  Point3F boat;
  float water = 0.0f;
  std::vector<const Object*> fixed;  // found as structure already
  Echo nearest[SOUNDER_ECHO_KINDS];
};

// Distance is measured in the x-z plane only. A candidate outside the range, or not nearer than
// the current best, is dropped, so on a tie the earlier one is kept. Depths are measured from the
// water level; for example, water 10, centre.y 6 and radius 1 give top 3 and bottom 5.
void Consider(EchoSearch& search, SounderEchoKind kind, Structure* structure, const Point3F& centre, float radius) {
  const float dx = centre.x - search.boat.x, dz = centre.z - search.boat.z;
  const float d2 = dx * dx + dz * dz;
  Echo& best = search.nearest[kind];
  if (d2 >= SOUNDER_ECHO_RANGE2 || (best.structure != nullptr && best.distance2 <= d2)) return;
  best = Echo{structure, d2, search.water - (centre.y + radius), search.water - (centre.y - radius)};
}

// Any flag in the fish-like mask makes the echo a fish; everything else is "other".
SounderEchoKind KindOf(uint32_t flags) { return (flags & SOUNDER_FISH_LIKE_FLAGS) ? SOUNDER_ECHO_FISH : SOUNDER_ECHO_OTHER; }

// A member of the collision or attraction list; the fixed objects among them were taken already.
void ConsiderListed(EchoSearch& search, Structure* structure) {
  const auto* object = dynamic_cast<const Object*>(structure);
  // Fixed objects met earlier in the cache are skipped here so they are not counted twice.
  if (object != nullptr && std::find(search.fixed.begin(), search.fixed.end(), object) != search.fixed.end()) return;
  Point3F centre{};
  structure->GetCenter(&centre);
  Consider(search, KindOf(structure->GetFlags()), structure, centre, structure->GetRadius());
}

void FindEchoes(EchoSearch& search) {
  // The fixed cache is walked only when the current scene is a LakeScene that has one.
  if (auto* scene = dynamic_cast<LakeScene*>(CurrentScene); scene != nullptr && scene->fixed != nullptr)
    for (const FixedCacheEntry& entry : scene->fixed->cache) {
      if (entry.cell == nullptr || entry.cell->record == nullptr) continue;
      for (const FixedInstance& instance : entry.cell->record->instances) {
        Object* object = instance.object;
        // Objects flagged OBJECT_NO_WALKS are left out of fixed, so if they appear in the lists
        // below they are still considered there.
        if (object == nullptr || (object->flags & OBJECT_NO_WALKS)) continue;
        search.fixed.push_back(object);
        Point3F centre{};
        object->GetCenter(&centre);
        // Every fixed object counts as the structure kind.
        Consider(search, SOUNDER_ECHO_STRUCTURE, static_cast<CollisionStructure*>(object), centre, object->GetRadius());
      }
    }
  // The lambdas capture nothing, so they convert to plain function pointers; the search is passed
  // in through the data pointer.
  ForAllCollisionStructures(
      [](CollisionStructure* s, void* data) {
        ConsiderListed(*static_cast<EchoSearch*>(data), s);
        return true;
      },
      &search);
  ForAllAttractionStructures(
      [](AttractionStructure* s, void* data) {
        ConsiderListed(*static_cast<EchoSearch*>(data), s);
        return true;
      },
      &search);
  if (ThePopulation == nullptr) return;
  for (int32_t i = 0; i < ThePopulation->fish.count; ++i) {
    Fish* fish = ThePopulation->fish.data[i];
    if (fish == nullptr || !fish->active) continue;
    // A fish's position is used as the centre of its echo.
    Consider(search, KindOf(fish->flags), static_cast<CollisionStructure*>(fish), fish->position, fish->GetRadius());
  }
}

// The next column each fish may show at.
std::unordered_map<const Fish*, int32_t> NextShow;

void PlaySounderSound(int32_t id) {
  // No sound is played when there is no sound instance.
  if (TBSound::Instance != nullptr) TBSound::Instance->Play(id, 0, 0, 0, 100, 0);
}

// Pixels go straight into the picture's memory; the caller marks what changed.
void PutPixel(TBBuffer* into, const TBRect& inside, int32_t x, int32_t y, const TBColor& c) {
  // The pixel is dropped if it lies outside inside or outside the image, or if the image is not 4
  // bytes per pixel.
  if (x < inside.x || y < inside.y || x >= inside.x + inside.w || y >= inside.y + inside.h) return;
  TBImageRecord& im = into->image;
  if (im.pixels == nullptr || im.bytesPerPixel != 4 || x >= im.width || y >= im.height) return;
  const uint32_t value = TBColorToPixel(c, im.format);
  // The byte offset is y times pitch plus x times 4.
  std::memcpy(im.pixels + static_cast<ptrdiff_t>(y) * im.pitch + static_cast<ptrdiff_t>(x) * 4, &value, 4);
}

// The graph less its margin: every pixel drawn stays inside.
TBRect Inner(const TBRect& g) {
  // Width and height stop at 0, so a graph smaller than its margins gives an empty rectangle and
  // every loop over it does nothing.
  return TBRect{g.x + SOUNDER_MARGIN, g.y + SOUNDER_MARGIN, std::max(g.w - 2 * SOUNDER_MARGIN, 0),
                std::max(g.h - 2 * SOUNDER_MARGIN, 0)};
}

// Each row moves one pixel left; memmove is used because source and target overlap. For example,
// r.x 10 and w 100 move pixels 11 to 109 onto 10 to 108; the right-hand column keeps its old value
// until DrawColumn paints over it.
void ScrollLeft(TBBuffer* into, const TBRect& r) {
  TBImageRecord& im = into->image;
  if (!TBImageRecordValid(im) || im.pixels == nullptr || r.w < 2) return;
  const int32_t x0 = std::max(r.x, 0), x1 = std::min(r.x + r.w, im.width);
  const int32_t y0 = std::max(r.y, 0), y1 = std::min(r.y + r.h, im.height);
  if (x1 - x0 < 2) return;
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* row = im.pixels + static_cast<ptrdiff_t>(y) * im.pitch;
    std::memmove(row + x0 * im.bytesPerPixel, row + (x0 + 1) * im.bytesPerPixel,
                 static_cast<size_t>(x1 - x0 - 1) * im.bytesPerPixel);
  }
}

// The sounder's controls answer a press only while it shows (not in a fight, not switched off),
// and then claim it; a hidden sounder lets the press through to the lake.
bool SounderShows() {
  // The sounder counts as hidden during a fight, even when visible is set.
  return TheDepthSounder != nullptr && TheDepthSounder->visible && GetSimControlsMode() != SIMCONTROLS_FIGHT;
}

uint32_t SounderPress(TBHotspot* h, uint32_t event) { return SounderShows() ? ClaimedPressHook(h, event) : event; }

// On each event the buffer's visibility follows visible; a fight hides the buffer without changing
// visible, so the sounder comes back after the fight.
uint32_t VisibilityHook(TBHotspot* h, uint32_t event) {
  DepthSounder* s = TheDepthSounder;
  if (s == nullptr) return event;
  auto* facet = dynamic_cast<FacetBuffer*>(s->buffer);
  if (GetSimControlsMode() != SIMCONTROLS_FIGHT) {
    if (facet != nullptr) facet->SetVisible(s->visible);
    s->rescale = false;
  } else if (facet != nullptr) {
    facet->SetVisible(false);
  }
  h->redraw = 1;
  return SounderPress(h, event);
}

void ColumnHook(TBHotspot*) {
  DepthSounder* s = TheDepthSounder;
  if (s == nullptr || GetSimControlsMode() == SIMCONTROLS_FIGHT) return;
  // Elapsed(0) reads the interval; Elapsed(1), as called here, starts the next one.
  if (s->columnTimer.Elapsed(0) < SOUNDER_COLUMN_MS) return;
  s->columnTimer.Elapsed(1);
  const Boat* boat = ThePlayer.boat;
  // Without a boat, or where the depth is negative, the depth is 0.
  const float depth = boat != nullptr ? std::max(GetWaterDepth(boat->position) * kFeetPerMetre, 0.0f) : 0.0f;
  s->DrawColumn(depth);
}

void ScaleHook(TBHotspot* h) {
  DepthSounder* s = TheDepthSounder;
  if (s == nullptr || h->buffer == nullptr) return;
  // The saved pixels go back before the hotspot draws; then the labels are drawn again on top of
  // it.
  s->EraseScale();
  h->Draw();
  s->DrawScale();
}

// The strip's pixels between the image and the saved copy, row by row.
template <typename CopyRow>
void EachStripRow(const TBImageRecord& im, const TBRect& strip, CopyRow copy) {
  // Each call passes the image row at strip.x and the index y times strip.w into the saved copy;
  // the pixels are read as 32-bit words.
  for (int32_t y = 0; y < strip.h; ++y)
    copy(reinterpret_cast<uint32_t*>(im.pixels + static_cast<ptrdiff_t>(strip.y + y) * im.pitch) + strip.x,
         static_cast<size_t>(y) * static_cast<size_t>(strip.w));
}

// The lamp's look from "DSRedDot.tbb" (0 lit, 1 dark) over the layout's own frame.
void LampDrawHook(TBHotspot* h) {
  DepthSounder* s = TheDepthSounder;
  const TBIButton* lamp = TBAsButton(h);
  // When anything is missing, or the table has fewer than 2 frames, the hotspot draws itself in
  // the usual way.
  if (s == nullptr || s->alarmLamp == nullptr || h->buffer == nullptr || lamp == nullptr ||
      s->alarmLamp->GetFrameCount() < 2) {
    h->Draw();
    return;
  }
  // Any frame past firstFrame shows the dark look; AlarmHook sets firstFrame while the alarm is
  // on.
  const int32_t frame = lamp->currentFrame > lamp->firstFrame ? 1 : 0;
  const TBImageRecord* look = s->alarmLamp->LoadImages(frame);
  if (look == nullptr) {
    h->Draw();
    return;
  }
  const TBRect old = h->buffer->clip;
  // The look is clipped to the hotspot and centred in it, and the old clip is restored afterwards.
  h->buffer->ClipRect(TBRect{h->x, h->y, h->width, h->height});
  h->buffer->Blit(look, h->x + (h->width - look->width) / 2, h->y + (h->height - look->height) / 2, 0);
  h->buffer->ClipRect(old);
}

uint32_t AlarmHook(TBHotspot* h, uint32_t event) {
  DepthSounder* s = TheDepthSounder;
  if (s == nullptr) return event;
  if (TBIButton* lamp = TBAsButton(h)) {
    // A nonzero alarm gives firstFrame (lit); zero gives firstFrame + 1.
    const uint32_t frame = lamp->firstFrame + (s->alarm != 0 ? 0 : 1);
    if (lamp->currentFrame != frame) {
      lamp->currentFrame = frame;
      lamp->redraw = 1;
    }
  }
  // Only a positive alarm beeps; -1, set for a fish of another species, lights the lamp without a
  // sound.
  if (s->alarm > 0 && s->beepTimer.Elapsed(0) > SOUNDER_BEEP_MS) {
    s->beepTimer.Elapsed(1);
    PlaySounderSound(SOUNDER_SOUND_ALARM);
  }
  return SounderPress(h, event);
}

}  // namespace

// Only one change is made per call, and the return value says whether the range changed. For
// example, with range 40, depth 15 (under 18) halves it to 20, but never below
// SOUNDER_LEAST_RANGE, and depth 39 (over 38) doubles it to 80. Growth has no upper limit.
bool SounderAutoRange(float depthFeet, int32_t* range) {
  const float r = static_cast<float>(*range);
  if (depthFeet < kShrinkBelow * r && *range > SOUNDER_LEAST_RANGE) {
    *range = std::max(*range / 2, SOUNDER_LEAST_RANGE);
    return true;
  }
  if (depthFeet > kGrowAbove * r) {
    *range *= 2;
    return true;
  }
  return false;
}

int32_t SounderBottomRow(const TBRect& graph, int32_t range, float depthFeet) {
  // The row is a linear map with no clamping here; for example, h 100, range 40 and depth 20 give
  // graph.y + 50. A range of 0 or less gives the top row.
  if (range <= 0) return graph.y;
  return graph.y + static_cast<int32_t>(static_cast<float>(graph.h) / static_cast<float>(range) * depthFeet);
}

int32_t SounderIconFrame(float weight, bool otherSpecies) {
  // Weight 10 or more gives frame 0, 5 or more gives 1, anything else gives 2, and another species
  // adds 3; for example, weight 7 of another species gives frame 4.
  const int32_t size = weight >= 10.0f ? 0 : weight >= 5.0f ? 1 : 2;
  return size + (otherSpecies ? 3 : 0);
}

void DepthSounder::DrawScale() {
  TBBuffer* into = buffer;
  EraseScale();
  if (into == nullptr || scaleFont == nullptr) return;
  TBImageRecord& im = into->image;
  const int32_t textHeight = scaleFont->GetMaxHeight();
  // Six labels, spaced evenly so that the last one fits above the bottom of the graph.
  const int32_t step = (graph.h - textHeight) / 5;
  const int32_t right = graph.x + graph.w - 2;
  char labels[6][16];
  int32_t widths[6];
  int32_t widest = 0;
  for (int32_t i = 0; i <= 5; ++i) {
    // The labels show 0% to 100% of the range in steps of 20%, right-aligned; for example, range
    // 40 gives 0, 8, 16, 24, 32 and 40.
    std::snprintf(labels[i], sizeof labels[i], "%3d", static_cast<int32_t>(static_cast<float>(range) * 0.2f * i));
    widths[i] = scaleFont->GetTextWidth(labels[i], -1, true);
    widest = std::max(widest, widths[i]);
  }
  // Kept: the pixels under the labels and their rims, so that the next column can take them off.
  if (TBImageRecordValid(im) && im.pixels != nullptr && im.bytesPerPixel == 4) {
    // The saved rectangle reaches one pixel past the widest label and a little above the first
    // one, so the rims are covered too; it is clipped to the image.
    const int32_t x0 = std::max(right - widest - 1, 0), y0 = std::max(graph.y - 4, 0);
    const int32_t x1 = std::min(right + 1, im.width), y1 = std::min(graph.y - 2 + step * 5 + textHeight, im.height);
    if (x1 > x0 && y1 > y0) {
      underScale = TBRect{x0, y0, x1 - x0, y1 - y0};
      underPixels.resize(static_cast<size_t>(underScale.w) * static_cast<size_t>(underScale.h));
      EachStripRow(im, underScale, [&](const uint32_t* row, size_t at) {
        std::copy_n(row, underScale.w, underPixels.begin() + static_cast<ptrdiff_t>(at));
      });
    }
  }
  TBFont* had = into->SetFont(scaleFont);
  into->SetColor(kScaleRim);
  for (int32_t i = 0; i <= 5; ++i)
    for (const auto& d : kRimOffsets) into->DrawText(labels[i], right - widths[i] + d[0], graph.y - 3 + step * i + d[1]);
  into->SetColor(kScaleInk);
  for (int32_t i = 0; i <= 5; ++i) into->DrawText(labels[i], right - widths[i], graph.y - 3 + step * i);
  into->SetFont(had);
}

// The saved copy is put back and then emptied, so a second call with no DrawScale between them
// does nothing.
void DepthSounder::EraseScale() {
  if (buffer != nullptr && !underPixels.empty())
    EachStripRow(buffer->image, underScale, [&](uint32_t* row, size_t at) {
      std::copy_n(underPixels.begin() + static_cast<ptrdiff_t>(at), underScale.w, row);
    });
  underPixels.clear();
}

DepthSounder::DepthSounder() {
  // The sounder is named before its interface loads.
  TheDepthSounder = this;
  TBMountVolume("DepthSounder.tbv", 0, 0);
  loaded = LoadInterface("DepthSounder.tbi", SHOW_PRIVATE_BUFFER);
  // The sounder starts hidden; ToggleDepthSounder shows it.
  if (auto* facet = dynamic_cast<FacetBuffer*>(buffer)) facet->SetVisible(false);
}

DepthSounder::~DepthSounder() {
  if (TheDepthSounder == this) TheDepthSounder = nullptr;
  Teardown();
  if (fishIcons != nullptr) fishIcons->Remove();
  if (alarmLamp != nullptr) alarmLamp->Remove();
  if (scaleFont != nullptr) scaleFont->Remove();
  // Clearing the map lets the fish of the next sounder show from its first fish column.
  NextShow.clear();
}

void DepthSounder::Show(uint32_t flags) {
  PopupInterface::Show(flags);
  if (buffer != nullptr) {
    buffer->presentX = -kScreenX;
    buffer->presentY = -kScreenY;
  }
  if (TBHotspot* picture = TBFindHotspot(SOUNDER_PICTURE, 0)) {
    // The picture, lamp and button all get TBHS_ALWAYS set and TBHS_PASSTHROUGH cleared.
    picture->flags = (picture->flags | TBHS_ALWAYS) & ~TBHS_PASSTHROUGH;
    picture->drawHook = ColumnHook;
    picture->eventHook = VisibilityHook;
  }
  if (TBHotspot* scale = TBFindHotspot(SOUNDER_SCALE, 0)) {
    scale->drawHook = ScaleHook;
    graph = TBRect{scale->x, scale->y, scale->width, scale->height};
  }
  if (TBHotspot* lamp = TBFindHotspot(SOUNDER_LAMP, 0)) {
    lamp->flags = (lamp->flags | TBHS_ALWAYS) & ~TBHS_PASSTHROUGH;
    lamp->eventHook = AlarmHook;
    lamp->drawHook = LampDrawHook;
  }
  if (TBHotspot* onOff = TBFindHotspot(SOUNDER_BUTTON, 0)) {
    onOff->flags = (onOff->flags | TBHS_ALWAYS) & ~TBHS_PASSTHROUGH;
    onOff->eventHook = SounderPress;
    onOff->drawHook = DrawFrameBlended;
  }
  fishIcons = TBBitmapTable::Open("DSFish.tbb", TBTABLE_LOAD_ALL);
  alarmLamp = TBBitmapTable::Open("DSRedDot.tbb", TBTABLE_LOAD_ALL);
  // The font is loaded only once, while both tables are opened on every Show.
  if (scaleFont == nullptr) scaleFont = TBFont::Load(SOUNDER_FONT);
  // Both timers start their intervals from the moment of showing.
  beepTimer.Elapsed(1);
  columnTimer.Elapsed(1);
  if (buffer != nullptr) {
    const TBRect inner = Inner(graph);
    // The inner graph is first filled with water and marked dirty.
    for (int32_t y = inner.y; y < inner.y + inner.h; ++y)
      for (int32_t x = inner.x; x < inner.x + inner.w; ++x) PutPixel(buffer, inner, x, y, kWater);
    buffer->AddDirty2(inner, true);
  }
}

uint32_t DepthSounder::OnButton(uint32_t id, uint32_t event) {
  // The on/off button only toggles visibility; the sounder stays open.
  if (id == SOUNDER_BUTTON) ToggleDepthSounder();
  return event;
}

void DepthSounder::DrawColumn(float depthFeet) {
  TBBuffer* into = buffer;
  const TBRect inner = Inner(graph);
  if (into == nullptr || inner.w <= 0 || inner.h <= 0) return;
  // The labels are taken off before the scroll so that they do not move left with the picture.
  EraseScale();
  ScrollLeft(into, inner);
  // A change of range marks the scale hotspot for a redraw, so the labels show the new range.
  const bool rescaled = SounderAutoRange(depthFeet, &range);
  if (rescaled) {
    rescale = true;
    TBSetHotspotRedraw(1, SOUNDER_SCALE, 0);
  }
  const int32_t x = inner.x + inner.w - 1;
  // A bottom at inner.y + inner.h draws no bottom pixels in this column.
  const int32_t bottom = std::clamp(SounderBottomRow(graph, range, depthFeet), inner.y, inner.y + inner.h);
  for (int32_t y = inner.y; y < inner.y + inner.h; ++y) PutPixel(into, inner, x, y, y >= bottom ? kBottom : kWater);
  // After a change of range, every third pixel of the new column is drawn in lineColour to mark
  // where the change happened.
  if (rescaled)
    for (int32_t y = inner.y; y < inner.y + inner.h; y += 3)
      PutPixel(into, inner, x, y, TBColor{lineColour[0], lineColour[1], lineColour[2], lineColour[3]});
  // Speckle under the surface and just above the bottom.
  for (int32_t i = 0; i < kSpeckleRows; ++i) {
    if (TBSharedRandom.Random(kSpeckleOdds) == 0) PutPixel(into, inner, x, inner.y + i, kSpeckle);
    // Near a shallow bottom these rows can fall above inner; PutPixel drops them.
    if (TBSharedRandom.Random(kSpeckleOdds) == 0) PutPixel(into, inner, x, bottom - 1 - i, kSpeckle);
  }
  DrawEchoes(bottom);
  ++column;
  if (column % SOUNDER_FISH_EVERY == 0) ShowFish(depthFeet);
  DrawScale();
  into->AddDirty2(inner, true);
  // The label area is marked dirty only when DrawScale saved pixels under it.
  if (!underPixels.empty()) into->AddDirty2(underScale, true);
}

void DepthSounder::DrawEchoes(int32_t bottomRow) {
  // These are reset first, so they stay null when no echo is drawn.
  lastStructure = lastFish = lastOther = nullptr;
  const Boat* boat = ThePlayer.boat;
  const TBRect inner = Inner(graph);
  if (boat == nullptr || buffer == nullptr || inner.h <= 0) return;
  EchoSearch search;
  search.boat = boat->position;
  search.water = ObjectWaterLevel();
  FindEchoes(search);
  lastStructure = search.nearest[SOUNDER_ECHO_STRUCTURE].structure;
  lastFish = search.nearest[SOUNDER_ECHO_FISH].structure;
  lastOther = search.nearest[SOUNDER_ECHO_OTHER].structure;
  // Echoes lie in the water: from the surface down to the row above the bottom.
  const int32_t lowest = std::max(std::min(bottomRow, inner.y + inner.h) - 1, inner.y);
  const int32_t x = inner.x + inner.w - 1;
  for (int32_t kind = 0; kind < SOUNDER_ECHO_KINDS; ++kind) {
    const Echo& echo = search.nearest[kind];
    if (echo.structure == nullptr) continue;
    // An echo above the surface is clamped to it, and low is never above top.
    const int32_t top = std::clamp(SounderBottomRow(graph, range, std::max(echo.top, 0.0f) * kFeetPerMetre), inner.y, lowest);
    const int32_t low = std::clamp(SounderBottomRow(graph, range, std::max(echo.bottom, 0.0f) * kFeetPerMetre), top, lowest);
    // Each row is drawn only with the kind's percentage chance, which gives the echo its grain.
    for (int32_t y = top; y <= low; ++y)
      if (static_cast<int32_t>(TBSharedRandom.Random(100)) < SOUNDER_ECHO_PERCENT[kind]) PutPixel(buffer, inner, x, y, SOUNDER_ECHO_COLOUR[kind]);
  }
}

void DepthSounder::ShowFish(float depthFeet) {
  (void)depthFeet;
  const Boat* boat = ThePlayer.boat;
  if (ThePopulation == nullptr || boat == nullptr) return;
  const Tournament* tournament = TheScreens.tournament;
  const TBRect inner = Inner(graph);
  for (int32_t i = 0; i < ThePopulation->fish.count; ++i) {
    const Fish* fish = ThePopulation->fish.data[i];
    if (fish == nullptr || !fish->active) continue;
    const float dx = fish->position.x - boat->position.x;
    const float dz = fish->position.z - boat->position.z;
    if (dx * dx + dz * dz >= kFishRange2) continue;
    // operator[] adds a new fish with 0; column has already been increased, so that fish passes
    // the test below.
    int32_t& next = NextShow[fish];
    // Beyond its rest, a fish is shown only when Random(2) returns 0.
    if (next >= column || TBSharedRandom.Random(2) != 0) continue;
    next = column + SOUNDER_FISH_REST;
    const bool other = tournament != nullptr && fish->species != tournament->GetSpecies();
    // Every fish shown sets alarm, so the last one shown decides it; a fish of another species
    // gives -1 only while a tournament runs.
    alarm = other ? -1 : 1;
    const int32_t frame = SounderIconFrame(fish->weight, other);
    // A frame missing from the table skips the icon, but the alarm has already been set.
    if (fishIcons == nullptr || buffer == nullptr || frame >= static_cast<int32_t>(fishIcons->GetFrameCount())) continue;
    const TBImageRecord* icon = fishIcons->LoadImages(frame);
    if (icon == nullptr) continue;
    const float fishFeet = std::max(fish->depth * kFeetPerMetre, 0.0f);
    // The icon is centred on the fish's depth row and raised by a random amount.
    const int32_t y = SounderBottomRow(graph, range, fishFeet) - static_cast<int32_t>(TBSharedRandom.Random(kIconJitter));
    const TBRect old = buffer->clip;
    buffer->ClipRect(inner);
    // The icon is aligned to the right edge of inner, which is the new column, and clipped to the
    // graph.
    buffer->Blit(icon, inner.x + inner.w - icon->width, y - icon->height / 2, 0);
    buffer->ClipRect(old);
  }
}

void ShowDepthSounder() {
  // The constructor stores the object in TheDepthSounder; CloseDepthSounder deletes it.
  if (TheDepthSounder == nullptr) new DepthSounder;
}

void ToggleDepthSounder() {
  DepthSounder* s = TheDepthSounder;
  if (s == nullptr) return;
  s->visible = !s->visible;
  if (auto* facet = dynamic_cast<FacetBuffer*>(s->buffer)) facet->SetVisible(s->visible);
}

void CloseDepthSounder() {
  DepthSounder* s = TheDepthSounder;
  if (s == nullptr) return;
  // The slot is cleared before the delete, so the destructor's own check finds it empty.
  TheDepthSounder = nullptr;
  // A popup's close leaves the result word of a modal run alone.
  delete s;
}

bool IsDepthSounderOpen() { return TheDepthSounder != nullptr; }

bool IsDepthSounderAlarmOn() { return TheDepthSounder != nullptr && TheDepthSounder->alarm != 0; }
