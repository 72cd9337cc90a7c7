/*
 * Builds and shows help pages in one global view. HTMLTheView makes the single HTMLView on first
 * use, and the free functions at the end set its buffer, group, scroll bar and settings store
 * before HTMLOpenPage opens a page. Build reads the settings, loads the shared fonts and bitmaps
 * into HTMLThe.resources, tokenizes the named file and records it in the history. HTMLBuilder then
 * places the widgets of a new HTMLPageInterface, while HTMLThe.images collects the image tables
 * the page opens. Back, Forward and links go through OpenLater, which swaps in "Missing.htm" for a
 * file that does not exist, and HTMLClose drops the page, its images and the shared resources.
 */
#include "toolbox/interface/html/view.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "toolbox/interface/html.h"
#include "toolbox/interface/html/buttons.h"
#include "toolbox/interface/html/infile.h"
#include "toolbox/interface/html/makers.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbregistry.h"

HTMLState HTMLThe;

namespace {

HTMLView* gView = nullptr;

// Fills the pattern with the number, e.g. "HTML%db.tbf" with 3 gives "HTML3b.tbf"; snprintf
// truncates anything past 31 characters.
TBFont* LoadFont(const char* format, int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return TBFont::Load(name);
}

}  // namespace

bool HTMLResources::Load(const HTMLSettings& settings) {
  if (bitmaps == nullptr) bitmaps = TBBitmapTable::Open("Generic.tbb", TBTABLE_SET_UP);
  for (int32_t size = 1; size <= 6; ++size) {
    // A nonzero useFontNum makes all six sizes load the same file, e.g. 2 puts "HTML2.tbf" in
    // every slot; otherwise slot i loads size i + 1.
    const int32_t number = settings.useFontNum != 0 ? settings.useFontNum : size;
    // Only empty slots load, so a later useFontNum takes effect only after Release has emptied
    // them.
    if (fonts[size - 1] == nullptr) fonts[size - 1] = LoadFont("HTML%d.tbf", number);
    if (boldFonts[size - 1] == nullptr) boldFonts[size - 1] = LoadFont("HTML%db.tbf", number);
  }
  // A texts file that fails to open leaves textsLoaded false, so the next Load tries again, and it
  // does not make Load fail.
  if (!textsLoaded) {
    TBFile file;
    if (file.Open("Generic.tbt", "rt")) {
      texts.ReadText(&file);
      textsLoaded = true;
    }
  }
  // Only the bitmaps and the size 1 fonts are required, because FontFor falls back to smaller
  // sizes.
  if (bitmaps == nullptr) TBErrorMessage("Couldn't load html bitmap files!");
  if (fonts[0] == nullptr) TBErrorMessage("Couldn't load or create html font!");
  if (boldFonts[0] == nullptr) TBErrorMessage("Couldn't load or create html bold font!");
  return bitmaps != nullptr && fonts[0] != nullptr && boldFonts[0] != nullptr;
}

void HTMLResources::Release() {
  if (bitmaps != nullptr) bitmaps->Remove();
  // Every pointer is cleared after Remove so that the next Load opens them again.
  bitmaps = nullptr;
  for (TBFont** set : {fonts, boldFonts})
    for (int i = 0; i < 6; ++i) {
      if (set[i] != nullptr) set[i]->Remove();
      set[i] = nullptr;
    }
  texts.Clear();
  textsLoaded = false;
}

TBFont* HTMLResources::FontFor(const HTMLFontState& state) const {
  // Example: bold size 9 clamps to 6 and searches boldFonts[5] down to [0]; size 4 with slot 3
  // empty gets the size 3 font. Null comes back only when the whole set is empty.
  TBFont* const* set = state.bold != 0 ? boldFonts : fonts;
  for (int32_t i = std::clamp(state.size, 1, 6) - 1; i >= 0; --i)
    if (set[i] != nullptr) return set[i];
  return nullptr;
}

void HTMLHistory::Record(const std::string& name) {
  // Recording the current page again, as a reload does, changes nothing.
  if (position_ >= 0 && names_[static_cast<size_t>(position_)] == name) return;
  // Example: A, B, C at position 0, then Record("D") keeps A and appends D at position 1. From
  // empty (position -1) it resizes to 0 first.
  names_.resize(static_cast<size_t>(position_ + 1));
  names_.push_back(name);
  position_ = static_cast<int32_t>(names_.size()) - 1;
}

std::string HTMLHistory::Back() {
  if (position_ < 0) return {};
  // At the first entry Back stays there and returns its name again, so HTMLBack rebuilds the
  // current page; Forward does the same at the last entry.
  position_ = std::max(position_ - 1, 0);
  return names_[static_cast<size_t>(position_)];
}

std::string HTMLHistory::Forward() {
  if (position_ < 0) return {};
  position_ = std::min(position_ + 1, static_cast<int32_t>(names_.size()) - 1);
  return names_[static_cast<size_t>(position_)];
}

void HTMLHistory::Clear() {
  names_.clear();
  position_ = -1;
}

std::vector<TBIButton*> HTMLPageInterface::Own() const {
  std::vector<TBIButton*> own;
  // The whole hotspot list is walked, and only widgets in the page's group that this page owns are
  // taken, so other widgets of that group stay.
  for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next) {
    TBIButton* b = h->group == group ? TBAsButton(h) : nullptr;
    if (b != nullptr && b->owner == this) own.push_back(b);
  }
  return own;
}

void HTMLPageInterface::Clear() {
  // The list is taken before removal starts, so unlinking does not disturb the walk. Each widget
  // is unlinked by its id and then deleted.
  for (TBIButton* widget : Own()) delete TBAsButton(TBRemoveHotspots(widget->id, group));
  // The group is zeroed before the base Clear and the counter is put back after it, so clearing
  // the page leaves both the shared group and the counter as they were.
  const uint32_t counter = TBInterfaceGroupCounter;
  group = 0;
  TBInterface::Clear();
  TBInterfaceGroupCounter = counter;
}

void HTMLPageInterface::Move(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  for (TBIButton* widget : Own()) widget->Move(dx, dy, true);
}

void HTMLPageInterface::SetBuffer(TBBuffer* newBuffer) {
  buffer = newBuffer;
  // Each widget keeps its own buffer pointer, so every one must be updated.
  for (TBIButton* widget : Own()) widget->buffer = newBuffer;
}

void HTMLView::DestroyPage() {
  page.reset();
  // These builder pointers are cleared so that the next page starts a new layout.
  HTMLThe.previous = nullptr;
  HTMLThe.first = nullptr;
  HTMLThe.join = {};
}

void HTMLView::ReleaseImages() {
  for (const auto& entry : images) entry.second->Remove();
  images.clear();
}

void HTMLView::Open(const std::string& requested) {
  // Only the first call skips the existence check and builds from the name as given.
  if (!firstCall) {
    OpenLater(requested);
    return;
  }
  firstCall = false;
  name = requested;
  Build();
}

void HTMLView::OpenLater(const std::string& requested) {
  name = requested;
  // The substitution happens before Build, so the history records "Missing.htm", not the missing
  // name.
  if (!TBFileExists(name.c_str(), false)) name = "Missing.htm";
  Build();
}

void HTMLView::OpenLink(const std::string& target) {
  if (HTMLNameIsSafe(target)) {
    OpenLater(target);
    return;
  }
  TBErrorMessage("HTMLOpenPage()\nThe link \"%s\" leads outside the help pages.", target.c_str());
  OpenLater("Missing.htm");
}

void HTMLView::Build() {
  // The old page goes first, so every early return below leaves no page.
  DestroyPage();
  HTMLSettings& settings = HTMLThe.settings;
  settings.Read(HTMLThe.store != nullptr ? *HTMLThe.store : *TBSystemRegistry);
  if (!HTMLThe.resources.Load(settings)) return;
  HTMLThe.layout.Reset(settings.columns);
  // An empty name, such as HTMLOpenPage(nullptr), loads the resources and resets the layout but
  // builds no page.
  if (name.empty()) return;
  if (buffer == nullptr) {
    TBErrorMessage("HTMLOpenPage()\nThe help view has no buffer to show \"%s\" in.", name.c_str());
    return;
  }
  InFileMem file;
  std::unique_ptr<HTMLTokens> tokens = Tokenize(&file, name.c_str());
  // The name is recorded even when tokenizing fails.
  history.Record(name);
  if (tokens == nullptr) return;
  scroll = 0;
  page = std::make_unique<HTMLPageInterface>();
  page->group = group;
  page->buffer = buffer;
  settings.width = buffer->image.width - settings.rightMargin;
  settings.height = buffer->image.height;
  HTMLButtonMakerFactory factory;
  std::map<std::string, TBBitmapTable*> opened;
  // The builder adds tables to this local map through HTMLThe.images, and the pointer is cleared
  // right after the build.
  HTMLThe.images = &opened;
  HTMLBuilder().Build(&factory, *tokens);
  HTMLThe.images = nullptr;
  // The last page's tables go only now: those this page shows too were found open.
  ReleaseImages();
  // After ReleaseImages the view's map is empty, so this swap hands it this page's tables.
  images.swap(opened);
  tokens.reset();
  // The page is as tall as the layout reached during the build.
  page->bounds = {0, 0, settings.width, HTMLThe.layout.pageHeight};
  page->SetBuffer(buffer);
  CoupleScrollBar();
}

void HTMLView::CoupleScrollBar() {
  auto* bar = scrollBarId != 0 ? dynamic_cast<TBIScrollBar*>(TBFindButton(scrollBarId)) : nullptr;
  if (bar == nullptr || buffer == nullptr) return;
  // Example: a 1200 high page in a 400 high buffer gives the range 0 to 800.
  bar->SetRange(0, HTMLThe.layout.pageHeight - buffer->image.height);
  bar->SetValue(static_cast<float>(scroll));
  bar->redraw = 1;
}

HTMLView& HTMLTheView() {
  // The view lives until HTMLResetForTests deletes it.
  if (gView == nullptr) gView = new HTMLView();
  return *gView;
}

bool HTMLNameIsSafe(const std::string& name) {
  // An empty name counts as safe.
  if (name.empty()) return true;
  if (name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  // Splits on both separators and tests each segment, including an empty one after a trailing
  // separator. Example: "a/../b" yields "a", "..", "b" and fails, while "a..b" is one segment and
  // passes.
  while (start <= name.size()) {
    const size_t end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

bool HTMLSetBuffer(TBBuffer* buffer, uint32_t group) {
  HTMLView& view = HTMLTheView();
  // Only stored; nothing is rebuilt until the next page opens.
  view.buffer = buffer;
  view.group = group;
  return true;
}

void HTMLSetScrollBar(uint32_t id) { HTMLTheView().scrollBarId = id; }

bool HTMLOpenPage(const char* name) {
  HTMLTheView().Open(name != nullptr ? name : "");
  return true;
}

void HTMLBack() {
  HTMLView& view = HTMLTheView();
  const std::string name = view.history.Back();
  // Back and Forward return an empty name only while the history is empty.
  if (!name.empty()) view.OpenLater(name);
}

void HTMLForward() {
  HTMLView& view = HTMLTheView();
  const std::string name = view.history.Forward();
  if (!name.empty()) view.OpenLater(name);
}

void HTMLScrollTo(int32_t position) {
  HTMLView& view = HTMLTheView();
  // Widgets move by the difference, e.g. scrolling from 100 to 250 moves them by 150. Then every
  // hotspot of the view's group, not only the page's, gets a redraw count of 1.
  if (view.page != nullptr) view.page->Move(0, position - view.scroll);
  view.scroll = position;
  TBSetHotspotRedraw(1, 0, view.group);
}

int32_t HTMLGetScrollPos() { return HTMLTheView().scroll; }

int32_t HTMLGetPageHeight() { return HTMLThe.layout.pageHeight; }

bool HTMLHasPage() { return HTMLTheView().page != nullptr; }

void HTMLClose() {
  // The view itself stays, keeping its buffer, group and history.
  HTMLTheView().DestroyPage();
  HTMLTheView().ReleaseImages();
  HTMLThe.resources.Release();
}

void HTMLActivateButton(uint32_t id) {
  // Ids of widgets that are not HTMLButton are ignored.
  if (auto* button = dynamic_cast<HTMLButton*>(TBFindButton(id))) button->Activate();
}

void HTMLSetSettingsStore(TBRegistry* store) { HTMLThe.store = store; }

void HTMLResetForTests() {
  // Restores the view and all shared state to their defaults.
  delete gView;
  gView = nullptr;
  HTMLThe.resources.Release();
  HTMLThe.settings = HTMLSettings{};
  HTMLThe.layout = HTMLLayout{};
  HTMLThe.nextId = HTML_FIRST_ID;
  HTMLThe.previous = HTMLThe.first = nullptr;
  HTMLThe.join = {};
  HTMLThe.store = nullptr;
  HTMLParagraphPending = false;
}
