/*
 * Keeps the day's catch as five owned fish pointers, heaviest first with no gaps: AddToLivewell
 * slides an offered fish down the slots, RemoveFromLivewell shifts later fish up, and readers stop
 * at the first empty slot. Saving writes a count byte and one catch record per fish; loading reads
 * and checks the whole block before ClearLivewell and the refill, so a refused block leaves the
 * livewell untouched. The modal screen registers itself in OpenLivewell, where its static preview
 * hooks and CloseLivewellScreen find it, and each list row's value is its fish's slot.
 */
#include "game/screens/livewell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/online/session.h"
#include "game/screens/messagebox.h"
#include "game/screens/modelpreview.h"
#include "game/screens/proginterface.h"
#include "game/screens/screensound.h"
#include "game/screens/simcontrols.h"
#include "game/screens/uses_lake.h"
#include "game/screens/uses_sim.h"
#include "game/screens/uses_toolbox.h"
#include "game/sim/species.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbtimer.h"

// Closes the open livewell screen with result 0.
void CloseLivewellScreen();

namespace {

struct LivewellSlotTable {
  // Slot 0 holds the heaviest fish; the first null slot ends the fish held.
  LivewellFish* slots[LIVEWELL_SLOTS] = {};
};

LivewellSlotTable LivewellHeld;

bool LivewellInOnlineGame() { return TheOnlineSession != nullptr; }

// A record a saved game may hold: a species of the table and a weight a fish can have.
bool LivewellRecordIsCatch(const CatchRecord& record) {
  // isfinite turns away infinities, which would pass the test weight > 0.
  return record.species >= 0 && record.species < SPECIES_COUNT && std::isfinite(record.weight) && record.weight > 0.0f;
}

}  // namespace

LivewellFish::LivewellFish(const Fish& fish)
    : position(fish.position), model(CreateSpeciesShape(fish.species)), weight(fish.weight), species(fish.species) {}

LivewellFish::LivewellFish(const CatchRecord& record)
    : position(record.vector), model(CreateSpeciesShape(record.species)), weight(record.weight), species(record.species) {}

LivewellFish::LivewellFish(const LivewellFish& other)
    : position(other.position), model(CreateSpeciesShape(other.species)), weight(other.weight), species(other.species) {}

LivewellFish::~LivewellFish() { delete model; }

bool AddToLivewell(LivewellFish* fish) {
  if (fish == nullptr) return false;
  LivewellFish* carried = fish;
  for (LivewellFish*& slot : LivewellHeld.slots) {
    // The carried fish takes any empty or lighter slot, and the fish it displaces travels on. With
    // 5, 4, 3, 2 and 1 lb held and 3.5 offered, 3.5 takes slot 2, 3 moves to slot 3, 2 moves to
    // slot 4, and the 1 lb fish is left over and deleted.
    if (slot == nullptr || slot->weight < carried->weight) std::swap(slot, carried);
    // Landing in an empty slot leaves nothing carried: the fish was taken.
    if (carried == nullptr) return false;
  }
  // Nothing was swapped when the fish weighs no more than every held fish. Online the caller keeps
  // it; offline it is deleted.
  if (carried == fish && LivewellInOnlineGame()) return true;
  delete carried;
  return false;
}

void RemoveFromLivewell(int32_t slot) {
  if (slot < 0 || slot >= LIVEWELL_SLOTS || LivewellHeld.slots[slot] == nullptr) return;
  delete LivewellHeld.slots[slot];
  // Later fish move up, so no gap remains.
  for (int32_t i = slot; i + 1 < LIVEWELL_SLOTS; ++i) LivewellHeld.slots[i] = LivewellHeld.slots[i + 1];
  LivewellHeld.slots[LIVEWELL_SLOTS - 1] = nullptr;
}

void ClearLivewell() {
  CloseLivewellScreen();
  for (LivewellFish*& slot : LivewellHeld.slots) {
    delete slot;
    slot = nullptr;
  }
}

float GetLivewellWeight() {
  float total = 0.0f;
  for (const LivewellFish* fish : LivewellHeld.slots)
    if (fish != nullptr) total += fish->weight;
  return total;
}

int32_t CountLivewellFish() {
  int32_t count = 0;
  for (const LivewellFish* fish : LivewellHeld.slots)
    if (fish != nullptr) ++count;
  return count;
}

const LivewellFish* GetLivewellFish(int32_t slot) {
  return slot >= 0 && slot < LIVEWELL_SLOTS ? LivewellHeld.slots[slot] : nullptr;
}

bool SaveLivewell(TBFile& file) {
  if (file.stream == nullptr || file.Eof()) return true;
  bool written = TBWriteU8(file, static_cast<uint8_t>(CountLivewellFish()));
  for (const LivewellFish* fish : LivewellHeld.slots) {
    // The first empty slot ends the fish.
    if (fish == nullptr) break;
    CatchRecord record{};
    record.Assign(fish->position, fish->weight, fish->species);
    // After a failed write, the short-circuit skips the later records.
    written = written && record.Write(file);
  }
  if (!written) TBErrorMessage("SaveLivewell: couldn't write the livewell");
  return written;
}

namespace {

// The records after the count byte.
bool ReadLivewellBody(TBFile& file, uint8_t countByte, std::vector<CatchRecord>& records) {
  // The byte reads as signed: 200 becomes -56 and is refused like any count above 5.
  const int32_t count = static_cast<int8_t>(countByte);
  if (count < 0 || count > LIVEWELL_SLOTS) {
    TBErrorMessage("LoadLivewell: %d fish is not a livewell", count);
    return false;
  }
  // Records are read into a local vector and moved out only when every one passed, so the caller's
  // vector stays as it was on refusal.
  std::vector<CatchRecord> read(static_cast<size_t>(count));
  for (CatchRecord& record : read) {
    if (!record.Read(file)) {
      TBErrorMessage("LoadLivewell: the livewell block is cut short");
      return false;
    }
    if (!LivewellRecordIsCatch(record)) {
      TBErrorMessage("LoadLivewell: a fish of species %d weighing %g lb is not a catch", record.species, record.weight);
      return false;
    }
  }
  records = std::move(read);
  return true;
}

}  // namespace

bool ReadLivewellRecords(TBFile& file, std::vector<CatchRecord>& records) {
  uint8_t countByte = 0;
  // Unlike LoadLivewell, a missing count byte is an error here.
  if (!TBReadU8(file, countByte)) {
    TBErrorMessage("LoadLivewell: the livewell block is cut short");
    return false;
  }
  return ReadLivewellBody(file, countByte, records);
}

void RefillLivewell(const std::vector<CatchRecord>& records) {
  ClearLivewell();
  for (const CatchRecord& record : records) {
    auto* fish = new LivewellFish(record);
    // True means the livewell did not take the fish and the caller still owns it. That happens
    // only online, once five fish at least as heavy are held.
    if (AddToLivewell(fish)) delete fish;
  }
}

bool LoadLivewell(TBFile& file) {
  if (file.stream == nullptr || file.Eof()) return true;
  // A file that ends where the block would start holds none.
  uint8_t countByte = 0;
  if (!TBReadU8(file, countByte)) return true;
  std::vector<CatchRecord> records;
  if (!ReadLivewellBody(file, countByte, records)) return false;
  // The livewell is replaced only after every record passed.
  RefillLivewell(records);
  return true;
}

PoundsOunces SplitWeight(float pounds) {
  if (!std::isfinite(pounds) || pounds < 0.0f) return {0, 0};
  const auto whole = static_cast<int32_t>(pounds);
  // Worked: 3.55 lb gives 3 lb and 0.55 × 16 = 8.8, cut to 8 oz. NaN, infinite or negative weights
  // give 0 lb 0 oz.
  return {whole, static_cast<int32_t>((pounds - static_cast<float>(whole)) * 16.0f)};
}

// ---- the livewell screen ----------------------------------------------------------------------

namespace {

// The dialog is centred on this display size.
constexpr int32_t kLivewellDisplayWidth = 800;
constexpr int32_t kLivewellDisplayHeight = 600;

class Livewell : public DialogInterface {
 public:
  Livewell();
  ~Livewell() override;
  void Show(uint32_t flags) override;
  uint32_t OnButton(uint32_t id, uint32_t event) override;

  // The selected row, which equals its fish's slot; -1 for none.
  int32_t selected = -1;
  TBTimer timer;
  ModelPreview* preview = nullptr;

 private:
  void FillList();
  void ShowTotal();
  TBIStringListBox* List();
  static uint32_t StepPreview(TBHotspot* hotspot, uint32_t event);
  static void DrawPreview(TBHotspot* hotspot);
};

// The static hooks find the screen only through this. It is cleared before each close, so they
// stop at once.
Livewell* OpenLivewell = nullptr;

std::string LivewellRowText(const LivewellFish& fish) {
  const PoundsOunces w = SplitWeight(fish.weight);
  const char* name = GetSpeciesName(fish.species);
  char row[96];
  // A species without a name shows an empty name with the weight still shown.
  std::snprintf(row, sizeof row, "%s    %d lb %d oz", name != nullptr ? name : "", w.pounds, w.ounces);
  return row;
}

Livewell::Livewell() {
  OpenLivewell = this;
  TBMountVolume("Livewell.tbv", 0, 0);
  // DoModal runs the whole screen; RunLivewell's local object is destroyed when it returns.
  DoModal("Livewell.tbi", 0, false);
}

Livewell::~Livewell() {
  if (OpenLivewell == this) OpenLivewell = nullptr;
  delete preview;
  Teardown();
}

TBIStringListBox* Livewell::List() { return dynamic_cast<TBIStringListBox*>(TBFindButton(LIVEWELL_LIST)); }

void Livewell::Show(uint32_t flags) {
  OpenLivewell = this;
  selected = 0;
  DialogInterface::Show(flags);
  // The negative offsets centre the dialog: a 640 x 480 dialog gives -80 and -60.
  buffer->presentX = -((kLivewellDisplayWidth - bounds.width) / 2);
  buffer->presentY = -((kLivewellDisplayHeight - bounds.height) / 2);
  if (TBHotspot* picture = TBFindHotspot(LIVEWELL_PREVIEW, 0)) {
    picture->flags |= TBHS_ALWAYS | TBHS_TIMED;
    picture->eventHook = StepPreview;
    picture->drawHook = DrawPreview;
  }
  // One preview serves the screen's whole life; the timer restarts so the first step starts from
  // zero.
  if (preview == nullptr) preview = new ModelPreview();
  timer.SetElapsed(0);
  FillList();
  ShowTotal();
}

void Livewell::FillList() {
  TBIStringListBox* list = List();
  if (list == nullptr) return;
  while (list->GetCount() > 0) list->RemoveItem(0);
  for (int32_t slot = 0; slot < LIVEWELL_SLOTS; ++slot) {
    const LivewellFish* fish = GetLivewellFish(slot);
    if (fish == nullptr) break;
    list->AddItem(LivewellRowText(*fish).c_str(), static_cast<uint32_t>(slot));
  }
  // With no rows nothing is selected, so the preview draws nothing.
  if (list->GetCount() == 0) selected = -1;
  if (selected >= 0) list->SelectItem(selected, 1);
}

void Livewell::ShowTotal() {
  const PoundsOunces total = SplitWeight(GetLivewellWeight());
  char text[64];
  // Worked: 3.55 and 2.5 lb sum to 6.05, shown as 6 lb 0 oz because 0.05 × 16 = 0.8.
  std::snprintf(text, sizeof text, "Livewell Total:   %d lb %d oz", total.pounds, total.ounces);
  if (TBIEditButton* box = TBFindEditButton(LIVEWELL_TOTAL)) box->SetText(text, 0);
  TBSetHotspotRedraw(1, LIVEWELL_TOTAL, 0);
}

uint32_t Livewell::StepPreview(TBHotspot* hotspot, uint32_t event) {
  Livewell* screen = OpenLivewell;
  if (screen == nullptr || screen->preview == nullptr) return event;
  // The timer's milliseconds become seconds, and the widget is marked to redraw each time the hook
  // runs so the fish keeps turning.
  screen->preview->Step(static_cast<float>(screen->timer.Elapsed(1)) / 1000.0f);
  hotspot->redraw = 1;
  return event;
}

void Livewell::DrawPreview(TBHotspot* hotspot) {
  Livewell* screen = OpenLivewell;
  if (screen == nullptr || screen->preview == nullptr || hotspot->buffer == nullptr) return;
  const LivewellFish* fish = GetLivewellFish(screen->selected);
  if (fish == nullptr) return;
  const TBRect area{hotspot->x, hotspot->y, hotspot->width, hotspot->height};
  screen->preview->Render(fish->model, SpeciesPreviewPlacement(fish->species), *hotspot->buffer, area);
}

uint32_t Livewell::OnButton(uint32_t id, uint32_t event) {
  TBIStringListBox* list = List();
  switch (id) {
    case LIVEWELL_LIST:
      if (list != nullptr) selected = list->GetSelection();
      TBSetHotspotRedraw(1, LIVEWELL_PREVIEW, 0);
      break;
    case LIVEWELL_CLOSE:
      OpenLivewell = nullptr;
      Close(0);
      PlayScreenSound(LIVEWELL_SOUND_CLOSE);
      break;
    case LIVEWELL_RELEASE: {
      if (list == nullptr || selected < 0 || selected >= list->GetCount()) break;
      // The row's value names the slot; the removal shifts later fish up one slot.
      RemoveFromLivewell(list->GetItemValue(selected));
      list->RemoveItem(selected);
      // The later fish moved up a slot: the rows keep naming their slots.
      for (int32_t row = 0; row < list->GetCount(); ++row) list->SetItemValue(row, static_cast<uint32_t>(row));
      // The selection moves to the row above or stays on row 0: releasing row 2 of 4 selects row
      // 1, and releasing row 0 selects the new row 0.
      selected = list->GetCount() > 0 ? std::max(selected - 1, 0) : -1;
      if (selected >= 0) list->SelectItem(selected, 1);
      ShowTotal();
      PlayScreenSound(LIVEWELL_SOUND_RELEASE);
      // Releasing the last fish closes the screen.
      if (CountLivewellFish() == 0) {
        OpenLivewell = nullptr;
        Close(0);
      }
      break;
    }
    default:
      break;
  }
  return event;
}

// Not while a fish fights on the line.
bool LivewellBarsInFight() { return GetSimControlsMode() == SIMCONTROLS_FIGHT; }

}  // namespace

void CloseLivewellScreen() {
  if (Livewell* screen = OpenLivewell) {
    OpenLivewell = nullptr;
    screen->Close(0);
  }
}

void RunLivewell() {
  if (LivewellBarsInFight() || OpenLivewell != nullptr) return;
  // The sound plays before the empty check, so the empty message has it too.
  PlayScreenSound(LIVEWELL_SOUND_OPEN);
  if (GetLivewellFish(0) == nullptr) {
    RunGenericDialog("The livewell is empty.", "OK", nullptr, nullptr);
    return;
  }
  // The constructor runs the modal screen; the object is destroyed when it returns.
  Livewell screen;
}

int32_t GetLivewellSelection() { return OpenLivewell != nullptr ? OpenLivewell->selected : -1; }
