#include "game/screens/simcontrols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/online/chat.h"
#include "game/online/session.h"
#include "game/screens/depthsounder.h"
#include "game/screens/fightmeter.h"
#include "game/screens/globals.h"
#include "game/screens/lakeinfo.h"
#include "game/screens/lakemap.h"
#include "game/screens/livewell.h"
#include "game/screens/modelpreview.h"
#include "game/screens/systemmenu.h"
#include "game/screens/tacklebox.h"
#include "game/screens/tournament.h"
#include "game/screens/uses_facetworld.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "game/screens/wdwidgets.h"
#include "game/screens/widgethooks.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/widgettext.h"

SimControlsState TheSimControls;

// Rows 0 and 1 place the first two lures; the others place each lure model of the default data set
// whole in front of the preview camera.
const TBLurePos TBLurePosTable[SIM_LURE_VIEWS] = {
    {{-3.2f, -2.38f, 20.125f}, {15.0f, 138.0f, -21.0f}}, {{-2.4f, -1.93f, 15.7f}, {10.0f, 134.0f, -27.0f}},
    {{-2.4f, -1.9f, 16.0f}, {12.0f, 136.0f, -24.0f}},    {{-2.6f, -2.0f, 17.0f}, {12.0f, 136.0f, -24.0f}},
    {{-2.8f, -2.1f, 18.0f}, {14.0f, 138.0f, -22.0f}},    {{-2.4f, -1.9f, 16.0f}, {10.0f, 130.0f, -20.0f}},
    {{-2.6f, -2.0f, 17.0f}, {10.0f, 130.0f, -20.0f}},    {{-3.0f, -2.2f, 19.0f}, {15.0f, 138.0f, -21.0f}},
    {{-2.4f, -1.9f, 16.0f}, {12.0f, 140.0f, -25.0f}},    {{-2.6f, -2.0f, 17.0f}, {12.0f, 140.0f, -25.0f}},
    {{-2.8f, -2.1f, 18.0f}, {12.0f, 140.0f, -25.0f}},    {{-2.4f, -1.9f, 16.0f}, {8.0f, 132.0f, -18.0f}},
    {{-2.6f, -2.0f, 17.0f}, {8.0f, 132.0f, -18.0f}},     {{-2.8f, -2.1f, 18.0f}, {8.0f, 132.0f, -18.0f}},
    {{-3.0f, -2.2f, 19.0f}, {10.0f, 134.0f, -20.0f}},    {{-3.2f, -2.4f, 20.0f}, {10.0f, 134.0f, -20.0f}},
    {{-2.4f, -1.9f, 16.0f}, {14.0f, 136.0f, -26.0f}},    {{-2.6f, -2.0f, 17.0f}, {14.0f, 136.0f, -26.0f}},
    {{-2.8f, -2.1f, 18.0f}, {14.0f, 136.0f, -26.0f}},    {{-3.0f, -2.2f, 19.0f}, {14.0f, 136.0f, -26.0f}},
    {{-2.4f, -1.9f, 16.0f}, {10.0f, 138.0f, -22.0f}},    {{-2.6f, -2.0f, 17.0f}, {10.0f, 138.0f, -22.0f}},
    {{-2.8f, -2.1f, 18.0f}, {10.0f, 138.0f, -22.0f}},    {{-3.0f, -2.2f, 19.0f}, {12.0f, 134.0f, -23.0f}},
    {{-3.2f, -2.4f, 20.0f}, {12.0f, 134.0f, -23.0f}},    {{-3.4f, -2.5f, 21.0f}, {12.0f, 134.0f, -23.0f}},
};

namespace {

constexpr float kRetrieveLeast = 0.25f;
constexpr float kRetrieveMost = 1.25f;
constexpr float kRetrieveStep = 0.125f;
constexpr int32_t kLevelMost = 4;
constexpr float kFeetPerMetre = 3.28f;
constexpr int32_t kDepthOffset = 2;
// The alarm looks 20 feet ahead along the boat's axis and hears fish within 3 m of that point.
constexpr Point3F kAlarmAhead{0.0f, 0.0f, 6.0976f};
constexpr float kAlarmRange2 = 9.109161f;
constexpr uint32_t kBarBufferFlagBlend = 4;
constexpr uint32_t kHideFlags = TBHS_HIDDEN | TBHS_DISABLED;
constexpr int32_t kSoundVolume = 100;
constexpr int32_t kBarTileWidth = 256;
constexpr int32_t kBarTileHeight = 64;

enum : int32_t { kKeyTab = 140, kKeyCancel = 255 };

void PlaySimSound(int32_t id) {
  if (TBSound::Instance != nullptr) TBSound::Instance->Play(id, 0, 0, 0, kSoundVolume, 0);
}

bool ChatOpen() { return Chat::IsOpen(); }

Boat* CurrentBoat() { return ThePlayer.boat; }
Pole* CurrentPole() { return ThePlayer.pole; }

// A widget's frame as an offset from its sequence's first frame; a change redraws it.
void SetFrameOffset(uint32_t id, uint32_t offset) {
  TBIButton* b = TBFindButton(id);
  if (b == nullptr) return;
  const uint32_t frame = b->firstFrame + offset;
  if (b->currentFrame != frame) {
    b->currentFrame = frame;
    b->redraw = 1;
  }
}

uint32_t FrameOffset(uint32_t id) {
  const TBIButton* b = TBFindButton(id);
  return b != nullptr && b->currentFrame >= b->firstFrame ? b->currentFrame - b->firstFrame : 0;
}

void SetWidgetText(uint32_t id, const char* text) {
  if (TBIEditButton* field = TBFindEditButton(id)) {
    field->SetText(text, 0);
    field->redraw = 1;
  }
}

void SetWidgetNumber(uint32_t id, const char* format, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  SetWidgetText(id, text);
}

void MarkRedraw(uint32_t first, uint32_t last) {
  for (uint32_t id = first; id <= last; ++id) TBSetHotspotRedraw(1, id, 0);
}

// Draws the widget with the given flag of its buffer set for the draw.
void DrawWithBufferFlag(TBHotspot* h, uint32_t flag) {
  TBBuffer* into = h->buffer;
  const uint32_t had = into != nullptr ? into->SetFlags(flag) : 0;
  h->Draw();
  if (into != nullptr && !(had & flag)) into->ClearFlags(flag);
}

// The blend flag of a game text widget (WDTextBox, WDEditButton); null for any other widget.
bool* TextBlendFlag(TBHotspot* h) {
  if (auto* box = dynamic_cast<WDTextBox*>(h)) return &box->blend;
  if (auto* field = dynamic_cast<WDEditButton*>(h)) return &field->blend;
  return nullptr;
}

// A text field whose background colour is set and opaque.
bool OnOpaqueBacking(TBHotspot* h) {
  const auto* field = dynamic_cast<TBIEditButton*>(h);
  return field != nullptr && field->colours[TBEDIT_BACK].set != 0 && field->colours[TBEDIT_BACK].a == 255;
}

// A text box of a bar: the bars are see-through, so nothing under a text paints over the old one.
// Its box goes back to clear pixels (value 0) and what lies below is repainted before the new text.
// The text is drawn with the buffer's blending off, so that each glyph pixel takes the ink with its
// coverage as alpha and the bar's presentation lays the text's edges over the scene behind it.
// Blended, the edges would mix with the cleared black into an opaque dark rim, and over a bright
// scene a digit's light strokes would show as that rim alone (a "0" reading as a "3").
void ClearedTextDrawHook(TBHotspot* h) {
  TBIButton* b = TBAsButton(h);
  TBBuffer* into = h->buffer;
  if (b == nullptr || into == nullptr || (h->flags & TBHS_HIDDEN)) {
    h->Draw();
    return;
  }
  TBClearToNothing(*into, TBRect{h->x, h->y, h->width, h->height});
  b->RepaintBelow(nullptr, h->group);
  bool* blend = TextBlendFlag(h);
  const bool blended = blend != nullptr && *blend;
  // On an opaque backing of its own the text mixes into it: coverage written as alpha would cut
  // the glyphs' edges out of the backing, and the scene behind would show through them.
  const bool mixed = OnOpaqueBacking(h);
  if (blend != nullptr) *blend = mixed;
  const uint32_t had = mixed ? into->SetFlags(TBBUF_ALPHA_BLEND) : into->ClearFlags(TBBUF_ALPHA_BLEND);
  h->Draw();
  if (had) into->SetFlags(TBBUF_ALPHA_BLEND); else into->ClearFlags(TBBUF_ALPHA_BLEND);
  if (blend != nullptr) *blend = blended;
}

// ---- the lower bar's hooks ----------------------------------------------------------------------

uint32_t HeldBoatKeys(TBHotspot* h, uint32_t event) {
  (void)h;
  Boat* boat = CurrentBoat();
  if (boat == nullptr) return event;
  if (ChatOpen()) {
    boat->throttleKey = 0;
    return event;
  }
  static const struct {
    int32_t key;
    int32_t letter;
  } pairs[] = {{BOAT_CODE_STEER_LEFT, 'A'}, {BOAT_CODE_STEER_RIGHT, 'D'}, {BOAT_CODE_THROTTLE_UP, 'W'},
               {BOAT_CODE_THROTTLE_DOWN, 'S'}};
  bool applied = false;
  for (const auto& p : pairs) {
    const int32_t code = TBEvents.current.keyCode;
    const bool down = (TBTheKeyboard != nullptr && (TBTheKeyboard->IsDown(p.key) || TBTheKeyboard->IsDown(p.letter))) ||
                      code == p.key || code == p.letter;
    if (down) {
      boat->OnControl(p.key);
      applied = true;
    }
  }
  if (!applied) boat->throttleKey = 0;
  return event;
}

uint32_t MotorLampHook(TBHotspot* h, uint32_t event) {
  if (const Boat* boat = CurrentBoat()) SetFrameOffset(SIM_MOTOR_LAMP, boat->bigMotor == BOAT_BIG_MOTOR ? 0 : 1);
  return ClaimedPressHook(h, event);
}

void MotorDrawHook(TBHotspot* h) {
  TBSetHotspotRedraw(1, SIM_MOTOR_LAMP, 0);
  h->Draw();
}

void SounderDoorDrawHook(TBHotspot* h) {
  MarkRedraw(SIM_DEPTH, SIM_DEPTH + 3);
  h->Draw();
}

uint32_t DepthHook(TBHotspot* h, uint32_t event) {
  (void)h;
  SimControls* bar = TheSimControls.lower;
  const Boat* boat = CurrentBoat();
  if (bar == nullptr || boat == nullptr) return event;
  const int32_t depth = DepthReading(GetWaterDepth(boat->position));
  if (depth != bar->shownDepth) {
    bar->shownDepth = depth;
    SetWidgetNumber(SIM_DEPTH, "%d", depth);
  }
  return event;
}

uint32_t TemperatureHook(TBHotspot* h, uint32_t event) {
  (void)h;
  SimControls* bar = TheSimControls.lower;
  if (bar == nullptr || TheLake == nullptr) return event;
  const int32_t t = TheLake->waterTemperature;
  if (t != bar->shownTemperature) {
    bar->shownTemperature = t;
    SetWidgetNumber(SIM_TEMPERATURE, "%d", t);
  }
  return event;
}

void BlendDrawHook(TBHotspot* h) { DrawWithBufferFlag(h, kBarBufferFlagBlend); }

// Whether a visible fish lies within the alarm's range of the point ahead of the boat.
bool FishAhead(const Boat& boat) {
  if (ThePopulation == nullptr) return false;
  const float(&m)[4][4] = boat.matrix;
  // Row vectors: the point times the matrix.
  const float px = kAlarmAhead.x * m[0][0] + kAlarmAhead.y * m[1][0] + kAlarmAhead.z * m[2][0] + m[3][0];
  const float pz = kAlarmAhead.x * m[0][2] + kAlarmAhead.y * m[1][2] + kAlarmAhead.z * m[2][2] + m[3][2];
  for (int32_t i = 0; i < ThePopulation->fish.count; ++i) {
    const Fish* fish = ThePopulation->fish.data[i];
    if (fish == nullptr || !fish->active) continue;
    const float dx = fish->position.x - px;
    const float dz = fish->position.z - pz;
    if (dx * dx + dz * dz < kAlarmRange2) return true;
  }
  return false;
}

void ShowFishAlarm() {
  SimControlsState& s = TheSimControls;
  if (IsDepthSounderOpen()) {
    SetFrameOffset(SIM_FISH_ALARM, IsDepthSounderAlarmOn() ? 1 : 0);
    return;
  }
  if (s.alarmScan.Elapsed(0) > SIM_ALARM_SCAN_MS) {
    s.alarmScan.Elapsed(1);
    const Boat* boat = CurrentBoat();
    s.fishDetected = boat != nullptr && FishAhead(*boat);
    if (FishAlarmStep(s.fishDetected)) PlaySimSound(SIM_SOUND_ALARM);
  }
  SetFrameOffset(SIM_FISH_ALARM, s.fishDetected ? 1 : 0);
}

uint32_t FishAlarmHook(TBHotspot* h, uint32_t event) {
  ShowFishAlarm();
  return ClaimedPressHook(h, event);
}

// The pressed look and clicks of the 9-step and 5-step controls.
uint32_t StepControl(TBHotspot* h, uint32_t event, uint32_t down, uint32_t up, bool wheelWithShift) {
  // The capture's own notices (taking and losing it) change nothing.
  if (event & (TBEV_LOSE | TBEV_GAIN)) return event;
  const uint32_t asked = event;
  const TBEventBlock& in = TBEvents.current;
  const bool inside = TBPointerInHotspot(h);
  uint32_t frame = 0;
  bool pressed = false;
  if (inside && (in.buttons[TBBUTTON_LEFT] & TBBUTTON_DOWN)) {
    event = TBEV_HANDLED | TBEV_CLICKED;
    pressed = true;
  } else if (inside && (in.buttons[TBBUTTON_RIGHT] & TBBUTTON_DOWN)) {
    event = SIM_DECREASE | TBEV_HANDLED | TBEV_CLICKED;
    pressed = true;
  }
  if (pressed) {
    frame = 2;
  } else {
    const uint32_t offsets = FrameOffset(down) | FrameOffset(up);
    frame = offsets == 0 ? 0 : offsets > 1 ? 2 : 1;
  }
  const bool shift = (in.modifiers & TBMOD_SHIFT) != 0;
  if (in.wheel != 0 && inside && shift == wheelWithShift)
    event = (in.wheel > 0 ? 0u : SIM_DECREASE) | TBEV_HANDLED | TBEV_CLICKED;
  SetFrameOffset(h->id, frame);
  return ClaimPress(asked, event);
}

uint32_t RetrieveControlHook(TBHotspot* h, uint32_t event) {
  return StepControl(h, event, SIM_RETRIEVE_DOWN, SIM_RETRIEVE_UP, true);
}

uint32_t LevelControlHook(TBHotspot* h, uint32_t event) {
  return StepControl(h, event, SIM_LEVEL_DOWN, SIM_LEVEL_UP, false);
}

void RetrieveDrawHook(TBHotspot* h) {
  TBSetHotspotRedraw(1, SIM_RETRIEVE_TEXT, 0);
  h->Draw();
}

void LevelDrawHook(TBHotspot* h) {
  MarkRedraw(SIM_LEVEL_FRAME, SIM_LEVEL_TEXT);
  h->Draw();
}

void LivewellContents(int32_t* count, float* weight) {
  *count = CountLivewellFish();
  *weight = GetLivewellWeight();
}

uint32_t LivewellSummaryHook(TBHotspot* h, uint32_t event) {
  (void)h;
  SimControls* bar = TheSimControls.lower;
  if (bar == nullptr) return event;
  int32_t count = 0;
  float weight = 0.0f;
  LivewellContents(&count, &weight);
  count = std::clamp(count, 0, 5);
  SetFrameOffset(SIM_LIVEWELL_FRAME, static_cast<uint32_t>(count));
  bar->shownFishCount = count;
  int32_t pounds = 0, ounces = 0;
  SplitWeight(weight, &pounds, &ounces);
  if (pounds != bar->shownPounds) {
    bar->shownPounds = pounds;
    SetWidgetNumber(SIM_POUNDS, "%d", pounds);
  }
  if (ounces != bar->shownOunces) {
    bar->shownOunces = ounces;
    SetWidgetNumber(SIM_OUNCES, "%02d", ounces);
  }
  return event;
}

void LivewellDoorDrawHook(TBHotspot* h) {
  MarkRedraw(SIM_LIVEWELL_FRAME, SIM_OUNCES);
  DrawWithBufferFlag(h, kBarBufferFlagBlend);
}

// ---- the upper bar's hooks ----------------------------------------------------------------------

void SetClockSequence(uint32_t frame) { TBSetButtonStartFrame(SIM_CLOCK, frame); }

void ShowClock() {
  SimControlsState& s = TheSimControls;
  UpperSim* bar = s.upper;
  if (bar == nullptr || TheLake == nullptr) return;
  char text[32];
  Tournament* tournament = TheScreens.tournament;
  if (tournament == nullptr) {
    const int32_t t = TheLake->GetTimeOfDay();
    if (t / 100 == bar->shownClock[0] && t % 100 == bar->shownClock[1]) return;
    bar->shownClock[0] = t / 100;
    bar->shownClock[1] = t % 100;
    FormatClock(t, text, sizeof text);
    SetWidgetText(SIM_CLOCK_TEXT, text);
    return;
  }
  const int32_t minutes = TheOnlineSession != nullptr ? TheOnlineSession->dayLength : SIM_TOURNAMENT_MINUTES;
  const int64_t left = static_cast<int64_t>(minutes) * 60 - TheLake->gameMilliseconds / 1000;
  const int32_t shown[2] = {static_cast<int32_t>(std::max<int64_t>(left / 60, 0)),
                            static_cast<int32_t>(std::max<int64_t>(left % 60, 0))};
  const bool changed = shown[0] != bar->shownClock[0] || shown[1] != bar->shownClock[1];
  if (changed) {
    bar->shownClock[0] = shown[0];
    bar->shownClock[1] = shown[1];
    FormatTimeLeft(minutes, TheLake->gameMilliseconds, text, sizeof text);
    SetWidgetText(SIM_CLOCK_TEXT, text);
  }
  if (TheLake->GetHoursElapsed() < SIM_CLOCK_BLINK_HOURS) {
    if (s.blink != 0) SetClockSequence(SIM_CLOCK_FRAME);
    s.blink = 0;
    return;
  }
  if (changed && s.blink == 0) s.blink = 1;
  if (s.blink != 0 && (changed || s.clockBlink.Elapsed(0) > SIM_CLOCK_BLINK_MS)) {
    s.clockBlink.Elapsed(1);
    s.blink = s.blink == 1 ? 2 : 1;
    SetClockSequence(s.blink == 1 ? SIM_CLOCK_FRAME : SIM_CLOCK_BLINK_FRAME);
  }
}

uint32_t ClockHook(TBHotspot* h, uint32_t event) {
  ShowClock();
  return ClaimedPressHook(h, event);
}

void ClockDrawHook(TBHotspot* h) {
  TBSetHotspotRedraw(1, SIM_CLOCK_TEXT, 0);
  DrawWithBufferFlag(h, kBarBufferFlagBlend);
}

uint32_t CompassRedrawHook(TBHotspot* h, uint32_t event) {
  h->redraw = 1;
  return ClaimedPressHook(h, event);
}

void CompassDrawHook(TBHotspot* h) {
  if (h->flags & TBHS_HIDDEN) return;
  TBSetHotspotRedraw(1, SIM_LAKE_MAP, 0);
  UpperSim* bar = TheSimControls.upper;
  TBBuffer* into = h->buffer;
  const Boat* boat = CurrentBoat();
  if (bar == nullptr || bar->compassStrip == nullptr || into == nullptr || boat == nullptr) return;
  const int32_t frame = static_cast<int32_t>(2 * FrameOffset(SIM_LAKE_MAP));
  if (frame >= static_cast<int32_t>(bar->compassStrip->GetFrameCount())) return;
  const TBImageRecord* strip = bar->compassStrip->LoadImages(frame);
  if (strip == nullptr || strip->width <= 0) return;
  const int32_t shift = CompassShift(boat->rotation.y, strip->width);
  const TBRect old = into->clip;
  into->ClipRect(TBRect{h->x, h->y, h->width, h->height});
  // Twice side by side: the shift never leaves a gap.
  into->Blit(strip, h->x - shift, h->y, 0);
  into->Blit(strip, h->x - shift + strip->width, h->y, 0);
  into->ClipRect(old);
}

// The current lure at its row's angles, lit by the preview's lights alone: the world's own lights
// are off while it draws. The area frames the model whole, so the rows' positions (a spot of the
// whole display) are not needed.
void LurePreviewDrawHook(TBHotspot* h) {
  SimControls* bar = TheSimControls.lower;
  if (h->flags & TBHS_HIDDEN) return;
  // Without an engine, a scene or a lure model the widget keeps its own look.
  if (bar == nullptr || bar->preview == nullptr || h->buffer == nullptr || bar->lurePicture == nullptr ||
      bar->lurePicture->clump == nullptr) {
    h->Draw();
    return;
  }
  const int32_t row = std::clamp(ThePlayer.chosenLureType, 0, SIM_LURE_VIEWS - 1);
  const PreviewPlacement placement{TBLurePosTable[row].angles, {0.0f, 0.0f, 0.0f}};
  Light* worldLights[2] = {nullptr, nullptr};
  uint8_t worldFlags[2] = {0, 0};
  if (CurrentScene != nullptr) {
    worldLights[0] = CurrentScene->GetDirectionalLight();
    worldLights[1] = CurrentScene->GetAmbientLight();
  }
  for (int i = 0; i < 2; ++i) {
    if (worldLights[i] == nullptr) continue;
    worldFlags[i] = worldLights[i]->object.flags;
    worldLights[i]->object.flags = 0;
  }
  const TBRect area{h->x, h->y, h->width, h->height};
  const bool drawn = bar->preview->Render(bar->lurePicture, placement, *h->buffer, area);
  for (int i = 0; i < 2; ++i)
    if (worldLights[i] != nullptr) worldLights[i]->object.flags = worldFlags[i];
  if (!drawn) h->Draw();
}

// A bar spans the display: a few wide tiles draw far cheaper than many small ones.
void UseWideTiles(TBBuffer* buffer) {
  auto* facet = dynamic_cast<FacetBuffer*>(buffer);
  if (facet == nullptr) return;
  facet->DestroyTextures();
  facet->CreateTextures(kBarTileWidth, kBarTileHeight);
}

struct HookRow {
  uint32_t id;
  uint32_t (*process)(TBHotspot*, uint32_t);
  void (*draw)(TBHotspot*);
};

const HookRow kLowerHooks[] = {
    {SIM_BOAT_KEYS, HeldBoatKeys, nullptr},
    {SIM_MOTOR, MotorLampHook, MotorDrawHook},
    {SIM_SOUNDER, nullptr, SounderDoorDrawHook},
    {SIM_DEPTH, DepthHook, ClearedTextDrawHook},
    {SIM_TEMPERATURE, TemperatureHook, ClearedTextDrawHook},
    {SIM_RETRIEVE_TEXT, nullptr, ClearedTextDrawHook},
    {SIM_LEVEL_TEXT, nullptr, ClearedTextDrawHook},
    {SIM_POUNDS, nullptr, ClearedTextDrawHook},
    {SIM_OUNCES, nullptr, ClearedTextDrawHook},
    {SIM_FISH_ALARM, FishAlarmHook, BlendDrawHook},
    {SIM_RETRIEVE, RetrieveControlHook, RetrieveDrawHook},
    {SIM_LEVEL, LevelControlHook, LevelDrawHook},
    {SIM_LIVEWELL_SUMMARY, LivewellSummaryHook, nullptr},
    {SIM_LIVEWELL, nullptr, LivewellDoorDrawHook},
    {SIM_LIVEWELL_FRAME, nullptr, BlendDrawHook},
    {SIM_LURE_VIEW, nullptr, LurePreviewDrawHook},
};

const HookRow kUpperHooks[] = {
    {SIM_CLOCK, ClockHook, ClockDrawHook},
    {SIM_COMPASS, CompassRedrawHook, CompassDrawHook},
    {SIM_CLOCK_TEXT, nullptr, ClearedTextDrawHook},
};

// A process hook runs every pass, wherever the pointer is.
template <size_t N>
void InstallHooks(const HookRow (&rows)[N]) {
  for (const HookRow& row : rows) {
    TBHotspot* h = TBFindHotspot(row.id, 0);
    if (h == nullptr) continue;
    if (row.process != nullptr) {
      h->eventHook = row.process;
      h->flags = (h->flags | TBHS_ALWAYS) & ~TBHS_PASSTHROUGH;
    }
    if (row.draw != nullptr) h->drawHook = row.draw;
  }
}

// Every control of the bars claims its press: the plain ones through ClaimedPressHook, the hooked
// ones in their hooks; one that lets events pass (a text, a frame) takes no press. Processed in
// every pass, so that a right press is claimed too.
void ClaimControlPresses() {
  for (uint32_t id = SIMCONTROLS_FIRST_ID; id <= SIMCONTROLS_LAST_ID; ++id) {
    TBHotspot* h = TBFindHotspot(id, 0);
    if (h == nullptr || h->eventHook != nullptr || (h->flags & TBHS_PASSTHROUGH)) continue;
    h->eventHook = ClaimedPressHook;
    h->flags |= TBHS_ALWAYS;
  }
}

void ApplyMode(int32_t mode) {
  SimControls* bar = TheSimControls.lower;
  if (bar == nullptr) return;
  bar->mode = mode;
  bar->fishingBarShown = mode == SIMCONTROLS_FISHING;
  if (bar->buffer != nullptr) bar->buffer->Clear(0);
  if (mode == SIMCONTROLS_FIGHT && TheSimControls.upper != nullptr && TheSimControls.upper->buffer != nullptr)
    TheSimControls.upper->buffer->Clear(0);
  for (uint32_t id = SIMCONTROLS_FIRST_ID; id <= SIMCONTROLS_LAST_ID; ++id) {
    TBHotspot* h = TBFindHotspot(id, 0);
    if (h == nullptr) continue;
    if (SimControlsHides(mode, id)) {
      h->flags |= kHideFlags;
      if (TBIButton* b = TBAsButton(h)) b->Slot8();
    } else {
      h->flags &= ~kHideFlags;
      h->redraw = 1;
    }
  }
}

void RestartAlarmTimers() {
  TheSimControls.alarmScan.Elapsed(1);
  TheSimControls.alarmBeep.Elapsed(1);
}

void SetRetrieve(float value) {
  Pole* pole = CurrentPole();
  if (pole == nullptr) return;
  pole->reelSpeed = std::clamp(value, kRetrieveLeast, kRetrieveMost);
  if (SimControls* bar = TheSimControls.lower) bar->ShowRetrieve();
}

void SetLevel(int32_t level) {
  Pole* pole = CurrentPole();
  if (pole == nullptr) return;
  pole->lineType = std::clamp(level, 0, kLevelMost);
  if (SimControls* bar = TheSimControls.lower) bar->ShowLevel();
}

void ToggleMainMotor() {
  Boat* boat = CurrentBoat();
  if (boat == nullptr) return;
  const bool on = boat->bigMotor != BOAT_BIG_MOTOR;
  boat->bigMotor = on ? BOAT_BIG_MOTOR : BOAT_TROLLING_MOTOR;
  boat->motorSwitching = true;
  boat->throttle = 0.0f;
  PlaySimSound(on ? SIM_SOUND_MOTOR_ON : SIM_SOUND_MOTOR_OFF);
  SetFrameOffset(SIM_MOTOR_LAMP, on ? 0 : 1);
  if (on) {
    SetSimControlsDrivingMode();
  } else {
    SetSimControlsFishingMode();
  }
}

// The angler's recall request: the lure back to the rod tip on its next update.
void RequestLureRecall() {
  if (ThePlayer.fisherman != nullptr) ThePlayer.fisherman->cutLineRequest = true;
}

// The doors whose screens come later do nothing yet; the rules of each mode stand here.
bool DoorOpen(bool allowed) { return allowed && TheSimControls.lower != nullptr; }

}  // namespace

// ---- the rules ------------------------------------------------------------------------------------

bool SimControlsHides(int32_t mode, uint32_t id) {
  const bool rod = id >= SIM_ROD_FIRST && id <= SIM_LEVEL_TEXT;
  const bool tacklebox = id >= SIM_TACKLEBOX_FIRST && id <= SIM_TACKLEBOX;
  switch (mode) {
    case SIMCONTROLS_FISHING:
      return rod;
    case SIMCONTROLS_DRIVING:
      return rod || tacklebox;
    case SIMCONTROLS_FIGHT:
      return id < SIM_UPPER_KEEP_FIRST && !rod;
    default:
      return false;
  }
}

int32_t RetrieveStep(float value) { return static_cast<int32_t>((value - kRetrieveLeast) * 8.0f + 0.5f) + 1; }

float RetrieveForStep(int32_t step) { return kRetrieveLeast + kRetrieveStep * static_cast<float>(step - 1); }

void FormatClock(int32_t timeOfDay, char* out, size_t size) {
  int32_t hour = timeOfDay / 100;
  const int32_t minute = timeOfDay % 100;
  const char letter = hour > 11 ? 'P' : 'A';
  if (hour > 12) hour -= 12;
  std::snprintf(out, size, "%d:%02d %cM", hour, minute, letter);
}

void FormatTimeLeft(int32_t minutesPerDay, uint32_t elapsedMs, char* out, size_t size) {
  const int64_t left = static_cast<int64_t>(minutesPerDay) * 60 - elapsedMs / 1000;
  const int64_t minutes = std::max<int64_t>(left / 60, 0);
  const int64_t seconds = std::max<int64_t>(left % 60, 0);
  std::snprintf(out, size, "%lld:%02lld Left", static_cast<long long>(minutes), static_cast<long long>(seconds));
}

int32_t DepthReading(float metres) {
  return std::max(0, kDepthOffset + static_cast<int32_t>(metres * kFeetPerMetre));
}

void SplitWeight(float pounds, int32_t* wholePounds, int32_t* ounces) {
  const float whole = std::floor(std::max(pounds, 0.0f));
  *wholePounds = static_cast<int32_t>(whole);
  *ounces = static_cast<int32_t>((std::max(pounds, 0.0f) - whole) * 16.0f);
}

bool FishAlarmStep(bool detected) {
  SimControlsState& s = TheSimControls;
  if (detected) {
    // The away time counts from the last scan that saw a fish.
    s.alarmBeep.Elapsed(1);
    if (s.alarmSounded) return false;
    s.alarmSounded = true;
    return true;
  }
  if (s.alarmBeep.Elapsed(0) > SIM_ALARM_AWAY_MS) s.alarmSounded = false;
  return false;
}

int32_t CompassShift(float heading, int32_t width) {
  float h = std::fmod(heading, 360.0f);
  if (h < 0.0f) h += 360.0f;
  return static_cast<int32_t>((1.0f - h / 360.0f) * static_cast<float>(width)) % std::max(width, 1);
}

// ---- the lower bar --------------------------------------------------------------------------------

SimControls::SimControls() {
  lurePicture = new Shape;
  AddPreviewLights();
  TheSimControls.lower = this;
  TBMountVolume("SimControls.tbv", 0, 0);
  loaded = LoadInterface("SimLower.tbi", SHOW_PRIVATE_BUFFER);
}

SimControls::~SimControls() {
  // The upper bar's widgets live in this bar's group: it goes first.
  if (TheSimControls.lower == this) {
    delete TheSimControls.upper;
    TheSimControls.lower = nullptr;
  }
  Teardown();
  TakeOutPreviewLights();
  delete lurePicture;
}

void SimControls::AddPreviewLights() {
  if (lightsInWorld || CurrentScene == nullptr || CurrentScene->world == nullptr) return;
  preview = new ModelPreview(CurrentScene->world);
  preview->LightOnlyWhileRendering();
  lightsInWorld = true;
  TBSetHotspotRedraw(1, SIM_LURE_VIEW, 0);
}

void SimControls::TakeOutPreviewLights() {
  delete preview;
  preview = nullptr;
  lightsInWorld = false;
}

void SimControls::Show(uint32_t flags) {
  PopupInterface::Show(flags);
  UseWideTiles(buffer);
  // The lower bar lies along the bottom of the display.
  if (buffer != nullptr && TheApplication != nullptr) {
    int display[2] = {0, 0};
    TheApplication->GetScreenSize(display);
    if (display[1] > bounds.height) buffer->presentY = -(display[1] - bounds.height);
  }
  mode = SIMCONTROLS_FISHING;
  fishingBarShown = true;
  TBRepeatRate = SIM_REPEAT_RATE;
  InstallHooks(kLowerHooks);
  ClaimControlPresses();
  ShowRetrieve();
  ShowLevel();
  CloneLure();
}

void SimControls::ShowRetrieve() {
  const Pole* pole = CurrentPole();
  if (pole == nullptr) return;
  const int32_t step = RetrieveStep(pole->reelSpeed);
  shownRetrieve = step;
  SetWidgetNumber(SIM_RETRIEVE_TEXT, "%d", step);
}

void SimControls::ShowLevel() {
  const Pole* pole = CurrentPole();
  if (pole == nullptr) return;
  shownLevel = pole->lineType;
  SetFrameOffset(SIM_LEVEL_FRAME, static_cast<uint32_t>(std::max(shownLevel, 0)));
  SetWidgetNumber(SIM_LEVEL_TEXT, "%d", shownLevel + 1);
}

void SimControls::CloneLure() {
  if (lurePicture == nullptr) return;
  lurePicture->ReleaseClump();
  // The lure's own model, or its companion's.
  Lure* lure = ThePlayer.lure;
  const Shape* shown = lure != nullptr ? lure->GetPictureShape() : nullptr;
  if (shown != nullptr) lurePicture->CloneFrom(*shown);
  TBSetHotspotRedraw(1, SIM_LURE_VIEW, 0);
}

uint32_t SimControls::OnButton(uint32_t id, uint32_t event) {
  Boat* boat = CurrentBoat();
  const Pole* pole = CurrentPole();
  switch (id) {
    case SIM_STEER_LEFT:
      if (boat != nullptr) boat->OnControl(BOAT_CODE_STEER_LEFT);
      return event;
    case SIM_STEER_RIGHT:
      if (boat != nullptr) boat->OnControl(BOAT_CODE_STEER_RIGHT);
      return event;
    case SIM_THROTTLE_UP:
      if (boat != nullptr) boat->OnControl(BOAT_CODE_THROTTLE_UP);
      return event;
    case SIM_THROTTLE_DOWN:
      if (boat != nullptr) boat->OnControl(BOAT_CODE_THROTTLE_DOWN);
      return event;
    case SIM_MOTOR:
      ToggleMainMotor();
      return static_cast<uint32_t>(-1);
    case SIM_SOUNDER:
      ToggleDepthSounder();
      return event;
    case SIM_RETRIEVE_DOWN:
      if (pole != nullptr) SetRetrieve(pole->reelSpeed - kRetrieveStep);
      return event;
    case SIM_RETRIEVE_UP:
      if (pole != nullptr) SetRetrieve(pole->reelSpeed + kRetrieveStep);
      return event;
    case SIM_RETRIEVE:
      return OnButton((event & SIM_DECREASE) ? SIM_RETRIEVE_DOWN : SIM_RETRIEVE_UP, event);
    case SIM_LEVEL_DOWN:
      if (pole != nullptr) SetLevel(pole->lineType - 1);
      return event;
    case SIM_LEVEL_UP:
      if (pole != nullptr) SetLevel(pole->lineType + 1);
      return event;
    case SIM_LEVEL:
      return OnButton((event & SIM_DECREASE) ? SIM_LEVEL_DOWN : SIM_LEVEL_UP, event);
    case SIM_LAKE_MAP:
      if (DoorOpen(mode != SIMCONTROLS_FIGHT)) RunLakeMap();
      return event;
    // The livewell, the tacklebox and the lake information check the mode themselves.
    case SIM_LIVEWELL:
      RunLivewell();
      return event;
    case SIM_TACKLEBOX:
      RunTacklebox();
      return event;
    case SIM_CLOCK:
      RunLakeInfo();
      return event;
    case SIM_SYSTEM_MENU:
      RunSystemMenu();
      return event;
    default:
      return event;
  }
}

// ---- the upper bar --------------------------------------------------------------------------------

UpperSim::UpperSim() {
  TheSimControls.upper = this;
  TBMountVolume("SimControls.tbv", 0, 0);
  loaded = LoadInterface("SimUpper.tbi", SHOW_PRIVATE_BUFFER);
}

UpperSim::~UpperSim() {
  if (TheSimControls.upper == this) TheSimControls.upper = nullptr;
  GiveBackWidgets();
  Teardown();
  if (compassStrip != nullptr) compassStrip->Remove();
  compassStrip = nullptr;
}

void UpperSim::Show(uint32_t flags) {
  PopupInterface::Show(flags);
  UseWideTiles(buffer);
  // The upper bar's widgets take the lower bar's input group; the layout keeps its own, and takes
  // them back before it clears.
  if (SimControls* lower = TheSimControls.lower; lower != nullptr && lower->group != 0 && group != 0) {
    TBSetHotspotGroup(0, group, lower->group);
    lentTo = lower->group;
  }
  InstallHooks(kUpperHooks);
  ClaimControlPresses();
  if (compassStrip == nullptr) compassStrip = TBBitmapTable::Open("SimControlSub1.tbb", TBTABLE_LOAD_ALL);
}

void UpperSim::GiveBackWidgets() {
  if (lentTo == 0 || group == 0) return;
  std::vector<uint32_t> ids;
  for (TBHotspot* h = TBFindHotspot(0, lentTo); h != nullptr && h->group == lentTo; h = h->next) {
    const TBIButton* b = TBAsButton(h);
    if (b != nullptr && b->owner == this) ids.push_back(h->id);
  }
  for (uint32_t id : ids) TBSetHotspotGroup(id, lentTo, group);
  lentTo = 0;
}

uint32_t UpperSim::OnButton(uint32_t id, uint32_t event) {
  SimControls* lower = TheSimControls.lower;
  return lower != nullptr ? lower->OnButton(id, event) : 0;
}

// ---- the entries ----------------------------------------------------------------------------------

void ShowSimControls() {
  SimControlsState& s = TheSimControls;
  if (s.lower == nullptr) {
    new SimControls;
  } else {
    s.lower->AddPreviewLights();
  }
  if (s.upper == nullptr) new UpperSim;
  if (!IsDepthSounderOpen()) ShowDepthSounder();
  SetSimControlsFishingMode();
}

void CloseSimControls() {
  delete TheSimControls.upper;
  delete TheSimControls.lower;
  TheSimControls.upper = nullptr;
  TheSimControls.lower = nullptr;
  CloseFightMeter();
  // The sounder came with the bars and goes with them.
  CloseDepthSounder();
}

void RemovePreviewLights() {
  if (SimControls* bar = TheSimControls.lower) bar->TakeOutPreviewLights();
}

void LeaveSceneWorld(World* world) {
  // The bars' picture is made again in the next world by ShowSimControls.
  SimControls* bar = TheSimControls.lower;
  if (bar != nullptr && bar->preview != nullptr && bar->preview->InWorld() == world) bar->TakeOutPreviewLights();
  ModelPreview::LeaveWorld(world);
}

int32_t GetSimControlsMode() { return TheSimControls.lower != nullptr ? TheSimControls.lower->mode : 0; }

void SetSimControlsFishingMode() {
  ApplyMode(SIMCONTROLS_FISHING);
  CloseFightMeter();
  RestartAlarmTimers();
}

void SetSimControlsDrivingMode() {
  ApplyMode(SIMCONTROLS_DRIVING);
  RestartAlarmTimers();
  CloseFightMeter();
}

void SetSimControlsFightMode() {
  ApplyMode(SIMCONTROLS_FIGHT);
  if (TheSimControls.lower != nullptr) ShowFightMeter();
}

void UpdateLureIcon() {
  if (SimControls* bar = TheSimControls.lower) bar->CloneLure();
}

bool IsSimControlsOpen() { return TheSimControls.lower != nullptr; }

namespace {

// The lake's keys act only while play shows: the control bars open and no menu over the lake
// (the title, the main menu and their screens run in the same main loop).
bool PlayShowing() { return IsSimControlsOpen() && TheScreens.mainMenu == nullptr; }

}  // namespace

void HandleSimKeys() {
  // The chat's entry reads the key first: the keys it takes are no game keys.
  if (!PlayShowing() || Chat::TakeKey()) return;
  const int32_t code = TBEvents.current.keyCode;
  const int32_t mode = GetSimControlsMode();
  if (code >= '1' && code <= '9') {
    SetRetrieve(RetrieveForStep(code - '0'));
  } else {
    switch (code) {
      case 'C':
        RequestLureRecall();
        break;
      case 'F':
        ToggleDepthSounder();
        break;
      case 'N':
        if (mode != SIMCONTROLS_FIGHT) RunLakeMap();
        break;
      case 'V':
        ThePlayer.lureView = ThePlayer.lureView != 0 ? 0 : 1;
        break;
      case 'X':
      case kKeyTab:
        if (Boat* boat = CurrentBoat()) boat->throttle = 0.0f;
        break;
      case 'L':
        RunLivewell();
        break;
      case 'T':
        RunTacklebox();
        break;
      case 'I':
        RunLakeInfo();
        break;
      case kKeyCancel:
        RunSystemMenu();
        break;
      default:
        break;
    }
  }
  const Pole* pole = CurrentPole();
  const int32_t c = TBEvents.current.character;
  if (pole == nullptr) return;
  if (c == '+' || c == '=') SetLevel(pole->lineType + 1);
  if (c == '-' || c == '_') SetLevel(pole->lineType - 1);
}
