/*
 * Drives the fight meter popup: a tension bar, a sliding marker, a band for the hooked fish's pull
 * and a drag dial. Show hooks the layout's widgets and records the pull widget's home position.
 * The bar's event hook then calls Step with the player's pole, and Step stores tension, state and
 * pull band in the meter. The draw hook reads those values back to clip and pick frames. The free
 * hooks reach the meter through TheFightMeter.
 */
#include "game/screens/fightmeter.h"

#include <algorithm>

#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "game/screens/widgethooks.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"

FightMeter* TheFightMeter = nullptr;

namespace {

constexpr float kLeastPull = 0.0001f;
constexpr int32_t kDragLeast = -4;
constexpr int32_t kDragMost = 4;


// Marks a redraw only when the frame actually changes; null buttons are ignored.
void SetOffset(TBIButton* b, uint32_t offset) {
  if (b == nullptr) return;
  const uint32_t frame = b->firstFrame + offset;
  if (b->currentFrame != frame) {
    b->currentFrame = frame;
    b->redraw = 1;
  }
}

uint32_t FrameHook(TBHotspot*, uint32_t event) {
  FightMeter* m = TheFightMeter;
  const Pole* pole = ThePlayer.pole;
  if (m == nullptr) return event;
  if (pole == nullptr) {
    m->Step(0.0f, false, 0.0f, 0);
  } else {
    m->Step(pole->tension, pole->hookedFish != nullptr, pole->PullIndicator(), pole->DragSetting());
  }
  return event;
}

// The bar and the band: the state's frame clipped to its part, the next frame over the pull band.
void BarDrawHook(TBHotspot* h) {
  FightMeter* m = TheFightMeter;
  TBIButton* b = TBAsButton(h);
  if (m == nullptr || b == nullptr || m->state == FIGHT_NOT_DRAWN || b->buffer == nullptr) return;
  TBBuffer* into = b->buffer;
  const TBRect oldClip = into->clip;
  const uint32_t oldFrame = b->currentFrame;
  b->currentFrame = b->firstFrame + static_cast<uint32_t>(m->state);
  if (h->id == FIGHT_BAR) {
    // at is the tension point, measured leftward from the bar's right edge. For the bar only the
    // span between at and the pull widget's home x is drawn: x 100, width 200, tension 0.25 and
    // home x 260 give at 250 and a clip of x 250, width 10.
    const int32_t at = h->x + h->width - static_cast<int32_t>(static_cast<float>(h->width) * m->tension);
    into->ClipRect(TBRect{std::min(at, m->pullHomeX), h->y, std::abs(m->pullHomeX - at), h->height});
  }
  b->Draw();
  if (m->state >= FIGHT_PULL_LOW && m->pullBand.w >= 1) {
    b->currentFrame = b->firstFrame + static_cast<uint32_t>(m->state) + 1;
    into->ClipRect(m->pullBand);
    b->Draw();
  }
  into->ClipRect(oldClip);
  b->currentFrame = oldFrame;
}

void MarkerDrawHook(TBHotspot* h) { h->Draw(); }

}  // namespace

// x 100, width 200, marker 10 and fraction 0.25 give 100 + 200 - 50 - 10 = 240; fraction 0 leaves
// the marker flush with the bar's right end.
int32_t FightMarkerX(int32_t barX, int32_t barWidth, int32_t markerWidth, float fraction) {
  return barX + barWidth - static_cast<int32_t>(static_cast<float>(barWidth) * fraction) - markerWidth;
}

// The drag is clamped to -4..4 and mapped linearly onto frames - 1 down to 0. With 9 frames, -4
// gives 8, 0 gives 4 and 4 gives 0. A sequence of zero or one frame always gives 0.
int32_t FightDragFrame(int32_t drag, int32_t frames) {
  const int32_t d = std::clamp(drag, kDragLeast, kDragMost);
  return static_cast<int32_t>((1.0f - static_cast<float>(d + 4) * 0.125f) * static_cast<float>(std::max(frames - 1, 0)));
}

FightMeter::FightMeter() {
  TheFightMeter = this;
  TBMountVolume("FightMeter.tbv", 0, 0);
  loaded = LoadInterface("FightMeter.tbi", SHOW_PRIVATE_BUFFER);
}

FightMeter::~FightMeter() {
  if (TheFightMeter == this) TheFightMeter = nullptr;
  Teardown();
}

void FightMeter::Show(uint32_t flags) {
  PopupInterface::Show(flags);
  // Until the first Step the state is FIGHT_NOT_DRAWN, so the draw hook draws nothing.
  state = FIGHT_NOT_DRAWN;
  TBHotspot* bar = TBFindHotspot(FIGHT_BAR, 0);
  TBHotspot* pull = TBFindHotspot(FIGHT_PULL, 0);
  TBHotspot* marker = TBFindHotspot(FIGHT_MARKER, 0);
  if (bar != nullptr) {
    bar->eventHook = FrameHook;
    bar->drawHook = BarDrawHook;
    bar->flags = (bar->flags | TBHS_ALWAYS | TBHS_NOTIFY) & ~TBHS_PASSTHROUGH;
  }
  if (pull != nullptr) {
    pull->drawHook = BarDrawHook;
    pullHomeX = pull->x;
    pullHomeY = pull->y;
    pullBand = TBRect{pull->x, pull->y, pull->width, pull->height};
  }
  if (marker != nullptr) {
    marker->drawHook = MarkerDrawHook;
    marker->flags |= TBHS_PASSTHROUGH;
    SetOffset(TBAsButton(marker), 1);
    if (pull != nullptr) marker->x = pull->x - marker->width;
  }
  for (uint32_t id : {FIGHT_DRAG, FIGHT_FRAME})
    if (TBHotspot* h = TBFindHotspot(id, 0)) h->drawHook = DrawFrameBlended;
}

void FightMeter::Step(float lineTension, bool hooked, float pull, int32_t drag) {
  tension = lineTension * FIGHT_TENSION_SCALE;
  TBHotspot* bar = TBFindHotspot(FIGHT_BAR, 0);
  TBHotspot* band = TBFindHotspot(FIGHT_PULL, 0);
  if (TBIButton* marker = TBFindButton(FIGHT_MARKER)) {
    SetOffset(marker, hooked ? 0 : 1);
    if (bar != nullptr) {
      const int32_t x = FightMarkerX(bar->x, bar->width, marker->width, tension);
      if (x != marker->x) {
        marker->x = x;
        marker->redraw = 1;
      }
    }
  }
  if (hooked && pull >= kLeastPull && band != nullptr && bar != nullptr) {
    state = pull > 0.5f ? FIGHT_PULL_HIGH : FIGHT_PULL_LOW;
    // The band starts one pixel wider and taller than the widget. Each half of the pull (up to
    // 0.5, above 0.5) is rescaled to q in 0..1. Up to q 0.8 the band is cut from the left: width
    // 80 and pull 0.3 give q 0.6 and k 20, so x moves 20 right and w drops from 81 to 61. Above
    // 0.8 the band grows leftward instead, and at pull 1.0 its left edge lands on the tension
    // point.
    TBRect r{band->x, band->y, band->width + 1, band->height + 1};
    const float q = (pull > 0.5f ? pull - 0.5f : pull) * 2.0f;
    if (q <= 0.8f) {
      const int32_t k = static_cast<int32_t>(static_cast<float>(band->width) * (0.8f - q) * 1.25f);
      r.x += k;
      r.w -= k;
    } else {
      const float k = (q - 0.8f) * 5.0f;
      const int32_t d = static_cast<int32_t>(
          (static_cast<float>(band->x - bar->x - bar->width) + static_cast<float>(bar->width) * tension) * k);
      r.x -= d;
      r.w += d;
    }
    pullBand = r;
  } else {
    state = FIGHT_NO_PULL;
  }
  if (TBIButton* dial = TBFindButton(FIGHT_DRAG))
    SetOffset(dial, static_cast<uint32_t>(FightDragFrame(drag, static_cast<int32_t>(dial->frameCount))));
  if (bar != nullptr) bar->redraw = 1;
  if (band != nullptr) band->redraw = 1;
}

FightMeter* ShowFightMeter() {
  if (TheFightMeter == nullptr) new FightMeter;
  return TheFightMeter;
}

void CloseFightMeter() {
  FightMeter* m = TheFightMeter;
  if (m == nullptr) return;
  // The global is cleared before delete, so the destructor's check finds it already null and the
  // hooks see no meter.
  TheFightMeter = nullptr;
  // A popup's close leaves the result word of a modal run alone.
  delete m;
}
