#include "game/screens/credits.h"

#include <algorithm>

#include "game/screens/alphainterface.h"
#include "game/screens/globals.h"
#include "game/screens/uses_toolbox.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/tbpixel.h"

namespace {

// The buffer lies at (-1, -1) on screen.
constexpr int32_t kCreditsPlace = 1;
constexpr int32_t kCreditsMostPages = 256;
// The ground of every page: opaque, so that the window shows its page alone and not the screen
// under the credits (the title's picture and texts) between the page's letters and pictures.
constexpr uint32_t kCreditsGround = 0xFF000000;

}  // namespace

Credits* OpenCredits() { return TheScreens.credits; }

Credits::Credits() {
  TheScreens.credits = this;
  TBMountVolume("Credits.tbv", 0, 0);
  DoModal("Credits.tbi", 0, false);
}

Credits::~Credits() {
  if (TheScreens.credits == this) TheScreens.credits = nullptr;
  delete sheet;
  sheet = nullptr;
  Teardown();
}

void Credits::Show(uint32_t flags) {
  DialogInterface::Show(flags);
  // Over the bare screen: no translucent layer.
  PopAlphaInterface();
  buffer->presentX = kCreditsPlace;
  buffer->presentY = kCreditsPlace;
  fadeTimer.SetElapsed(0);
  pageTimer.SetElapsed(0);
  TBHotspot* frame = TBFindHotspot(CREDITS_WINDOW, 0);
  if (frame == nullptr) return;
  window = TBRect{frame->x, frame->y, frame->width, frame->height};
  DrawPages();
  LayTiles();
  frame->flags |= TBHS_ALWAYS | TBHS_NOTIFY;
  frame->drawHook = DrawWindow;
  frame->eventHook = WindowEvent;
  buffer->SetAlpha(0.0f);
}

// Each item is a page: drawn once into its row of the sheet on the pages' opaque ground, then
// hidden.
void Credits::DrawPages() {
  pages = 0;
  while (pages < kCreditsMostPages && TBFindButton(firstItem + static_cast<uint32_t>(pages)) != nullptr) ++pages;
  if (pages == 0 || window.w <= 0 || window.h <= 0) return;
  sheet = new TBBuffer(window.w, window.h * pages, TBPF_8888, true);
  sheet->Clear(kCreditsGround);
  for (int32_t n = 0; n < pages; ++n) {
    TBIButton* item = TBFindButton(firstItem + static_cast<uint32_t>(n));
    TBBuffer* own = item->buffer;
    const int32_t dx = -window.x, dy = n * window.h - window.y;
    item->buffer = sheet;
    // The image goes with the item: a picture page lands on its own page of the sheet.
    item->Move(dx, dy, true);
    item->Draw();
    item->Move(-dx, -dy, true);
    item->buffer = own;
    TBSetHotspotFlags(TBHS_HIDDEN | TBHS_DISABLED, item->id, 0);
  }
}

void Credits::LayTiles() {
  tiles.Clear();
  const int32_t w = window.w / kColumns, h = window.h / kRows;
  if (w <= 0 || h <= 0) return;
  for (int32_t row = 0; row < kRows; ++row) {
    for (int32_t column = 0; column < kColumns; ++column) {
      CreditTile tile{};
      // The last column and row take what the division leaves.
      tile.rect = TBRect{column * w, row * h, column == kColumns - 1 ? window.w - column * w : w,
                         row == kRows - 1 ? window.h - row * h : h};
      tile.fromX = tile.currentX = tile.targetX = tile.rect.x;
      tile.fromY = tile.currentY = tile.targetY = tile.rect.y;
      tile.delay = static_cast<uint8_t>((row + column) * kDelayStep);
      tiles.Append(tile);
    }
  }
}

void Credits::Step() {
  if (!fadedIn) {
    const uint32_t faded = fadeTimer.Elapsed(0);
    buffer->SetAlpha(std::min(static_cast<float>(faded) / kFadeInMs, 1.0f));
    TBSetHotspotRedraw(1, CREDITS_WINDOW, 0);
    if (faded < kFadeInMs) return;
    // The pages' clock starts once the window is in.
    fadedIn = true;
    pageTimer.SetElapsed(0);
  }
  if (pages < 2) return;
  if (step >= kSteps && pageTimer.Elapsed(0) >= kPageMs) {
    pageTimer.SetElapsed(0);
    page = (page + 1) % pages;
    for (int32_t i = 0; i < tiles.count; ++i) {
      CreditTile& t = tiles[i];
      t.fromX = t.currentX;
      t.fromY = t.currentY;
      t.targetX = t.rect.x;
      t.targetY = page * window.h + t.rect.y;
      t.page = static_cast<uint16_t>(page);
    }
    step = 0;
  }
  if (step >= kSteps) return;
  ++step;
  for (int32_t i = 0; i < tiles.count; ++i) {
    CreditTile& t = tiles[i];
    const int32_t span = kSteps - t.delay;
    const int32_t done = std::clamp(step - t.delay, 0, span);
    t.currentX = t.fromX + (t.targetX - t.fromX) * done / span;
    t.currentY = t.fromY + (t.targetY - t.fromY) * done / span;
  }
  TBSetHotspotRedraw(1, CREDITS_WINDOW, 0);
}

void Credits::DrawWindow(TBHotspot* hotspot) {
  Credits* credits = TheScreens.credits;
  if (credits == nullptr || credits->sheet == nullptr || hotspot->buffer == nullptr) return;
  for (int32_t i = 0; i < credits->tiles.count; ++i) {
    const CreditTile& t = credits->tiles[i];
    const TBRect source{t.currentX, t.currentY, t.rect.w, t.rect.h};
    const TBRect target{credits->window.x + t.rect.x, credits->window.y + t.rect.y, t.rect.w, t.rect.h};
    credits->sheet->CopyTo(source, hotspot->buffer, target);
  }
}

uint32_t Credits::WindowEvent(TBHotspot* hotspot, uint32_t event) {
  if (Credits* credits = TheScreens.credits) credits->Step();
  return hotspot->HandleEvent(event);
}

uint32_t Credits::OnButton(uint32_t id, uint32_t event) {
  if (id == CREDITS_WINDOW) Close(0);
  return event;
}

void Credits::Close(int32_t result) {
  TheScreens.savedResult = TheScreens.modalResult;
  ProgInterface::Close(result);
}

void RunCredits() {
  TBMountVolume("Credits.tbv", 0, 0);
  if (!TBFileExists("Credits.tbi", false)) return;
  Credits credits;
}
