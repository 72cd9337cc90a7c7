/*
 * Implements the help page's widgets. Each constructor except HTMLScrollButton's goes through
 * HTMLButton, which installs the draw and click hooks and calls JoinPage; HTMLScrollButton calls
 * JoinPage itself. JoinPage gives the piece the view's group, its buffer and the next free id, and
 * lists it as a hotspot at once, before the derived constructors set flags and size. Drawing
 * arrives through DrawHook at each class's DrawContent, and a click arrives through ClickHook at
 * HTMLActivateButton. Text pieces are measured and drawn with TBFontTextControl in the font the
 * view gives for their state. Image pieces share bitmap tables through the page's map of opened
 * tables when the page keeps one.
 */
#include "toolbox/interface/html/buttons.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "toolbox/interface/html.h"
#include "toolbox/interface/html/makers.h"
#include "toolbox/interface/html/view.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbbitmaptable.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbtextcontrol.h"

namespace {

// Text takes no clicks.
constexpr uint32_t kInertFlags = TBHS_BUTTON | TBHS_DISABLED;

// Installed by page pieces alone.
void DrawHook(TBHotspot* hotspot) {
  // Hidden pieces draw nothing; the cast holds because only HTMLButton's constructor installs this
  // hook.
  if (!(hotspot->flags & TBHS_HIDDEN)) static_cast<HTMLButton*>(hotspot)->DrawContent();
}

// A piece scrolled well clear of the buffer has no pixel to draw (a glyph may reach a little past
// its piece): it is not laid out or measured.
bool ClearOf(const TBBuffer* b, const TBHotspot& piece) {
  // A margin of 64 pixels: with a 300-row buffer, a piece at y 364 is skipped and one at y 363 is
  // drawn. A missing buffer counts as clear.
  constexpr int32_t kClear = 64;
  return b == nullptr || piece.y >= b->image.height + kClear || piece.y + piece.height <= -kClear ||
         piece.x >= b->image.width + kClear || piece.x + piece.width <= -kClear;
}

uint32_t ClickHook(uint32_t id, uint32_t result) {
  // The push button's result passes through unchanged.
  HTMLActivateButton(id);
  return result;
}

// Takes the next page id; one that a hotspot holds already (a second title restarts the ids
// under pieces that keep theirs) gives way to the next free one.
void JoinPage(TBIButton& widget) {
  const HTMLView& view = HTMLTheView();
  widget.group = view.group;
  widget.buffer = view.buffer;
  widget.redraw = 1;
  widget.id = HTMLThe.nextId;
  while (TBAddHotspot(&widget) == 0) ++widget.id;
  HTMLThe.nextId = widget.id + 1;
}

TBColor Colour(uint32_t rgb) {
  // The colour is opaque, and each channel is the low byte of its shift, e.g. 0x336699 gives 0x33,
  // 0x66 and 0x99.
  return TBColor{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 255};
}

// Fills (or with `outline`, frames) the rectangle in the colour, in the current buffer.
void Paint(const TBRect& r, uint32_t rgb, bool outline) {
  TBBuffer* b = TBBuffer::Current();
  TBColor old{};
  b->SetColor(Colour(rgb), &old);
  // The flag's former state, as the call returns it, decides below whether to restore it, so the
  // buffer's fill mode is left as it was found.
  const uint32_t wasFilled = outline ? b->ClearFlags(TBBUF_FILLED) : b->SetFlags(TBBUF_FILLED);
  b->Fill(r);
  if (outline && wasFilled) b->SetFlags(TBBUF_FILLED);
  if (!outline && !wasFilled) b->ClearFlags(TBBUF_FILLED);
  b->SetColor(old);
}

uint32_t PageColour() {
  // The page's first piece is its background when it has one; otherwise the page colour is white.
  HTMLBGButton* background = HTMLThe.first != nullptr ? HTMLThe.first->AsBackground() : nullptr;
  return background != nullptr ? background->GetColor() : 0xFFFFFF;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The name with the extension found in it, and everything after, replaced by ".tbb".
bool SwapExtension(std::string& name, const char* extension) {
  // Matched without regard to case, e.g. "Pics/Logo.GIF" becomes "Pics/Logo.tbb".
  const size_t at = Lower(name).find(extension);
  if (at == std::string::npos) return false;
  name = name.substr(0, at) + ".tbb";
  return true;
}

TBBitmapTable* OpenUsable(const std::string& name) {
  // A table the page opened already is found again as Open would find it, with a reference more.
  std::map<std::string, TBBitmapTable*>* opened = HTMLThe.images;
  if (opened != nullptr) {
    if (const auto at = opened->find(name); at != opened->end()) {
      at->second->AddRef(1);
      return at->second;
    }
  }
  TBBitmapTable* table = TBBitmapTable::Open(name.c_str(), TBTABLE_SET_UP | TBTABLE_LOAD_ALL);
  // A table with no frames, or whose first frame will not load, is released and counts as missing.
  if (table != nullptr && (table->GetFrameCount() == 0 || table->LoadImages(0) == nullptr)) {
    table->Remove();
    table = nullptr;
  }
  // The page holds a reference of its own until it is built, so the entry outlives a piece's.
  if (table != nullptr && opened != nullptr) {
    table->AddRef(1);
    opened->emplace(name, table);
  }
  return table;
}

}  // namespace

HTMLButton::HTMLButton(TBInterface* owner_) : TBIPushButton(owner_, TBITYPE_PUSH, nullptr) {
  drawHook = DrawHook;
  clickHook = ClickHook;
  // The piece joins the list here, so derived constructors change the flags and size of a piece
  // that is already listed.
  JoinPage(*this);
}

uint32_t HTMLButton::HandleEvent(uint32_t event) {
  const bool lit = Highlighted();
  const uint32_t result = TBIPushButton::HandleEvent(event);
  // A redraw is requested only when the highlight changes, so hovering over a piece draws it once.
  if (Highlighted() != lit) redraw = 1;
  return result;
}

HTMLTextButton::HTMLTextButton(TBInterface* owner_, const HTMLFontState& state_, const std::string& text_)
    : HTMLButton(owner_), state(state_), text(text_) {
  // Swaps the always-processed flag for the inert pair.
  flags = (flags & ~TBHS_ALWAYS) | kInertFlags;
  TBFontTextControl control(text.c_str(), HTML_TEXT_STYLE, HTMLThe.resources.FontFor(state));
  // Measured against the room left on the line, never against a negative width.
  control.width = std::max(HTMLThe.layout.RoomLeft(), 0);
  int32_t w = 0, h = 0;
  control.Measure(&w, &h);
  const int32_t fudge = HTMLThe.settings.widthFudge;
  // A text containing a blank gets the fudge twice: with 40 measured and a fudge of 2, "to go" is
  // 44 wide and "go" is 42.
  width = w + fudge + (text.find(' ') != std::string::npos ? fudge : 0);
  height = h;
}

HTMLTextButton::HTMLTextButton(TBInterface* owner_, const HTMLFontState& state_, std::string text_,
                               int32_t measuredWidth, int32_t measuredHeight)
    : HTMLButton(owner_), state(state_), text(std::move(text_)) {
  flags = (flags & ~TBHS_ALWAYS) | kInertFlags;
  const int32_t fudge = HTMLThe.settings.widthFudge;
  width = measuredWidth + fudge + (text.find(' ') != std::string::npos ? fudge : 0);
  height = measuredHeight;
}

void HTMLTextButton::DrawTextIn(uint32_t rgb) {
  TBBuffer* b = TBBuffer::Current();
  // Nothing is drawn for a piece far outside the buffer; the buffer's colour is restored
  // afterwards.
  if (ClearOf(b, *this)) return;
  TBColor old{};
  b->SetColor(Colour(rgb), &old);
  TBFontTextControl control(text.c_str(), HTML_TEXT_STYLE, HTMLThe.resources.FontFor(state));
  control.x = x;
  control.y = y;
  control.width = width;
  control.height = height;
  control.Draw();
  b->SetColor(old);
}

void HTMLTextButton::DrawContent() {
  DrawTextIn(static_cast<uint32_t>(state.red) << 16 | static_cast<uint32_t>(state.green) << 8 |
             static_cast<uint32_t>(state.blue));
}

HTMLBGButton::HTMLBGButton(TBInterface* owner_, const HTMLFontState& state_, const std::string& title)
    : HTMLTextButton(owner_, state_, title) {
  const HTMLSettings& s = HTMLThe.settings;
  x = 0;
  y = 0;
  // Sized by the page settings rather than by the title, overwriting the base constructor's
  // measurement.
  width = s.width + s.rightMargin;
  height = s.height - s.bottomMargin;
  colour = static_cast<uint32_t>(s.defaultBGR & 0xFF) << 16 | static_cast<uint32_t>(s.defaultBGG & 0xFF) << 8 |
           static_cast<uint32_t>(s.defaultBGB & 0xFF);
}

void HTMLBGButton::SetColor(uint32_t rgb) {
  // Keeps only the low 24 bits.
  colour = rgb & 0xFFFFFF;
  redraw = 1;
}

void HTMLBGButton::DrawContent() {
  const TBBuffer* b = TBBuffer::Current();
  // Fills the whole current buffer, whatever the piece's own size.
  Paint(TBRect{0, 0, b->image.width, b->image.height}, colour, false);
}

HTMLClickButton::HTMLClickButton(TBInterface* owner_, const HTMLFontState& state_, const std::string& text_)
    : HTMLTextButton(owner_, state_, text_) {
  // Turns the inert text flags into a clickable piece: disabled is cleared, always-processed is
  // set, and the button flag stays.
  flags = (flags & ~TBHS_DISABLED) | TBHS_ALWAYS;  // always processed: the pointer's hover lights it
}

void HTMLClickButton::DrawContent() {
  if (ClearOf(TBBuffer::Current(), *this)) return;
  const bool lit = Highlighted();
  // When not highlighted, the piece is filled in the page colour so that a former highlight is
  // painted over.
  Paint(TBRect{x, y, width, height}, lit ? HTML_LINK_HIGHLIGHT_FILL : PageColour(), false);
  const uint32_t ink = lit ? HTML_LINK_HIGHLIGHT_TEXT : HTML_LINK_TEXT;
  DrawTextIn(ink);
  // Under the words only: not under the piece's fudge or a blank the text ends with.
  const std::string words = HTMLWithoutEndBlanks(text);
  TBFontTextControl control(words.c_str(), HTML_TEXT_STYLE, HTMLThe.resources.FontFor(state));
  const int32_t lead = static_cast<int32_t>(text.find_first_not_of(" \t"));
  // The line starts after any leading blanks; an all-blank text leaves from at 0.
  const int32_t from = lead > 0 ? control.GetTextWidth(text.c_str(), lead, false) : 0;
  const int32_t under = words.empty() ? 0 : control.GetTextWidth(words.c_str(), -1, false);
  // One pixel high on the piece's last row, and no wider than the piece beyond from.
  Paint(TBRect{x + from, y + height - 1, std::clamp(under, 0, std::max(width - from, 0)), 1}, ink, false);
}

void HTMLClickButton::Activate() {
  // Each of these destroys this page.
  if (text == "<<") {
    HTMLBack();
  } else if (text == ">>") {
    HTMLForward();
  } else if (text == "Exit") {
    HTMLClose();
  }
}

HTMLLinkButton::HTMLLinkButton(TBInterface* owner_, const HTMLFontState& state_, const std::string& text_,
                               const std::string& target_)
    : HTMLClickButton(owner_, state_, text_), target(target_) {}

void HTMLLinkButton::Activate() {
  const std::string page = target;  // opening the page destroys this button
  HTMLTheView().OpenLink(page);
}

TBBitmapTable* HTMLLoadImage(const std::string& image, std::string* loaded) {
  // Names outside the help pages are refused with an error message.
  if (!HTMLNameIsSafe(image)) {
    TBErrorMessage("HTMLImgButton\nThe image \"%s\" lies outside the help pages.", image.c_str());
    return nullptr;
  }
  std::string name = image;
  // A .gif name becomes .tbb; only when there is no .gif does a .jpg name become .tbb.
  if (!SwapExtension(name, ".gif")) SwapExtension(name, ".jpg");
  TBBitmapTable* table = OpenUsable(name);
  // A .bmp name is tried as given, then as .tbb: "logo.bmp" tries "logo.bmp", then "logo.tbb".
  if (table == nullptr && SwapExtension(name, ".bmp")) table = OpenUsable(name);
  // Set only when a table was loaded.
  if (table != nullptr && loaded != nullptr) *loaded = name;
  return table;
}

HTMLImgButton::HTMLImgButton(TBInterface* owner_, const std::string& image) : HTMLButton(owner_) {
  flags = (flags & ~TBHS_ALWAYS) | kInertFlags;
  table = HTMLLoadImage(image, &loadedName);
  width = height = 0;
  // Width and height stay 0 when the image did not load.
  if (table != nullptr) table->GetFrameSize(0, &width, &height);
}

HTMLImgButton::~HTMLImgButton() {
  // Releases the reference that OpenUsable took.
  if (table != nullptr) table->Remove();
}

void HTMLImgButton::DrawContent() {
  if (table == nullptr) return;
  TBBuffer::Current()->Blit(table->LoadImages(0), x, y, 0);
}

HTMLImgLinkButton::HTMLImgLinkButton(TBInterface* owner_, const std::string& image, const std::string& target_)
    : HTMLImgButton(owner_, image), target(target_) {
  flags = (flags & ~TBHS_DISABLED) | TBHS_ALWAYS;
}

void HTMLImgLinkButton::DrawContent() {
  HTMLImgButton::DrawContent();
  // Frames the image: red when highlighted, the link colour otherwise.
  Paint(TBRect{x, y, width, height}, Highlighted() ? 0xCC0000 : HTML_LINK_TEXT, true);
}

void HTMLImgLinkButton::Activate() {
  // The target is copied first, because opening the page destroys this button, as it does a text
  // link.
  const std::string page = target;
  HTMLTheView().OpenLink(page);
}

HTMLScrollButton::HTMLScrollButton(TBInterface* owner_) : TBIScrollBar(owner_, TBITYPE_SCROLL_BAR, nullptr) {
  const HTMLSettings& s = HTMLThe.settings;
  // Placed one pixel in from the page's right edge, at the full page height, before the bar joins
  // the list.
  x = s.width - s.scrollWidth - 1;
  y = 0;
  width = s.scrollWidth;
  height = s.height;
  JoinPage(*this);
  // The range is set after the bar has joined the list.
  SetRange(0, 100);
}
