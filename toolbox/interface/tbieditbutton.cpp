/*
 * Implements an editable text field whose text, caret and selection anchor are byte indices into
 * one std::string, measured and drawn through the font's text control. The constructor reads the
 * record fields in the order Save writes them. Edits pass through ReplaceSelection and
 * DeleteSelection, which keep the maximum length and then scroll the caret into view. Multi-line
 * positions come from LineStarts, which lays out the whole text each time it is called.
 * HandleEvent holds the global capture, turns pointer presses into anchor and caret moves, and
 * passes keys to HandleKeyInput; the blink and auto-scroll timers are single statics shared by
 * every field.
 */
#include "toolbox/interface/tbieditbutton.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbclipboard.h"
#include "toolbox/tbcursor.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfilefields.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbtextcontrol.h"
#include "toolbox/tbtimer.h"

namespace {

// HandleEvent tests the left button's state against these bits, so a single or a double press both
// start editing.
constexpr uint32_t kEditPress = TBBUTTON_PRESSED | TBBUTTON_DOUBLE;

// Shared by every field: the caret blink and the auto-scroll of a mouse selection.
TBCountDownTimer& BlinkTimer() {
  static TBCountDownTimer timer(TBEDIT_BLINK_MS, true);
  return timer;
}

// AutoScroll reads this timer's elapsed time and stores back what is left, so steps keep pace
// across events.
TBTimer& ScrollTimer() {
  static TBTimer timer;
  return timer;
}

// One entry per colour slot, copied into each new field before a record may overwrite them.
constexpr TBIColour kDefaultColours[6] = {
    {0, 0, 0, 0, 255}, {0, 255, 255, 255, 255}, {0, 0, 0, 0, 255}, {0, 0, 0, 255, 255}, {0, 0, 0, 0, 255}, {0, 0, 0, 0, 0},
};

// Any byte above 32 counts, including bytes 128-255 through the unsigned cast; space, tab, line
// feed and other control bytes separate words.
bool IsWordChar(char c) { return static_cast<unsigned char>(c) > 32; }

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A word starts at i: a character above 32 after one of 32 or below (or at the text's start).
bool WordStart(const std::string& s, int32_t i) { return i <= 0 || (IsWordChar(s[i]) && !IsWordChar(s[i - 1])); }

// Reads up to the zero byte, not up to size. A backslash before n gives a line feed, before t a
// tab, before r nothing, and before any other character that character. Example: the characters a,
// backslash, r, b, backslash, n give "ab" and a line feed. A null source reads as empty.
std::string Unescape(const char* source, int32_t size) {
  std::string out;
  for (const char* p = source != nullptr ? source : ""; *p != 0; ++p) {
    if (*p != '\\') {
      out += *p;
      continue;
    }
    const char next = p[1];
    // A lone backslash at the very end is dropped.
    if (next == 0) break;
    ++p;
    if (next == 'n') out += '\n';
    else if (next == 't') out += '\t';
    else if (next != 'r') out += next;
  }
  // The limit counts characters after escapes are resolved: the characters a, backslash, n, b, c
  // with size 2 give "a" and a line feed.
  if (size > 0 && out.size() > static_cast<size_t>(size)) out.resize(static_cast<size_t>(size));
  return out;
}

}  // namespace

// Defaults are set first, so a missing or short record leaves a working field. word, margins and
// colours are stored as they are read. A failed read returns early and keeps what was stored so
// far.
TBIEditButton::TBIEditButton(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIButton(owner_, type_, file) {
  std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), colours);
  flags |= TBHS_ALWAYS;
  // No record, or the file is already at its end: a field made in code keeps the defaults.
  if (file == nullptr || (file->flags & TBFILE_END)) return;
  uint32_t version = 0, storedStyle = 0, storedMax = 0, length = 0;
  uint8_t storedMask = 0;
  if (!(TBReadU32(*file, version) && TBReadU32(*file, word) && TBReadU32(*file, storedStyle) && TBReadU32(*file, storedMax)))
    return;
  for (int16_t& m : margins)
    if (!TBReadI16(*file, m)) return;
  if (!TBReadU8(*file, storedMask)) return;
  for (TBIColour& c : colours)
    if (!c.Read(*file)) return;
  if (!TBReadU32(*file, length)) return;
  // The text and its zero byte must lie inside the record.
  if (length >= TBBytesLeft(*file)) {
    TBRefuseRecord(*file);
    return;
  }
  std::string stored(length, '\0');
  uint8_t zero = 0;
  if ((length > 0 && file->Read(stored.data(), length) != length) || !TBReadU8(*file, zero)) return;
  // Cuts the text at its first zero byte, so text never holds one.
  stored.resize(std::strlen(stored.c_str()));
  char name[TBWIDGET_NAME_BYTES];
  if (!TBReadRecordName(*file, name, sizeof name)) return;
  // From here on the values are applied only when every read succeeded. A stored 0xFFFFFFFF
  // becomes -1, which means no limit.
  maxLength = static_cast<int32_t>(storedMax);
  // A zero mask byte keeps the current mask.
  if (storedMask != 0) mask = static_cast<char>(storedMask);
  text = std::move(stored);
  // An empty name keeps the current font. SetStyle then maps the stored style onto whichever
  // control is in place.
  if (name[0] != 0) SetFont(name);
  SetStyle(storedStyle);
}

// Both the bar's buddy link and the global capture are cleared so that neither keeps pointing at
// this field.
TBIEditButton::~TBIEditButton() {
  if (bar != nullptr) bar->AttachBuddy(nullptr);
  if (TBEvents.captureHolder == this) TBEvents.captureHolder = nullptr;
}

TBITextBox::TBITextBox(TBInterface* owner_, uint32_t type_, TBFile* file) : TBIEditButton(owner_, type_, file) {
  // Only a field made without a record gets these bits; a record's stored style stands otherwise.
  if (file == nullptr) SetStyle(TBEDIT_READONLY | TBEDIT_MULTILINE);
}

// Writes the fields in the order the constructor reads them. The ok chain stops writing at the
// first failure, and the result reports it.
bool TBIEditButton::Save(TBFile* file) {
  bool ok = TBIButton::Save(file) && TBWriteU32(*file, TBEDIT_RECORD_VERSION) && TBWriteU32(*file, word) &&
            TBWriteU32(*file, style) && TBWriteU32(*file, static_cast<uint32_t>(maxLength));
  // Each int16 is written as the same 16 bits, and the reader takes them back as int16.
  for (int16_t m : margins) ok = ok && TBWriteU16(*file, static_cast<uint16_t>(m));
  ok = ok && TBWriteU8(*file, static_cast<uint8_t>(mask));
  for (const TBIColour& c : colours) ok = ok && c.Write(*file);
  const uint32_t length = static_cast<uint32_t>(text.size());
  // The zero byte always follows the text, which keeps the reader's rule that the length stays
  // below the bytes left.
  ok = ok && TBWriteU32(*file, length) && (length == 0 || file->Write(text.data(), length) == length) && TBWriteU8(*file, 0);
  return ok && TBWriteRecordName(*file, font.name);
}

// ---- Settings ----

uint32_t TBIEditButton::SetStyle(uint32_t newStyle) {
  // Replaces the control's flags entirely with flags built from the edit style, and returns the
  // old style. Without a control only the style is stored. A redraw is asked for only when the
  // style changed.
  const uint32_t old = style;
  style = newStyle;
  if (TBTextControl* c = font.control) {
    // TBEDIT_RIGHT wins when it is set together with TBEDIT_CENTRE.
    uint32_t f = (style & TBEDIT_RIGHT) ? TBTEXT_RIGHT : (style & TBEDIT_CENTRE) ? TBTEXT_CENTER : TBWIDGET_LEFT;
    if (style & TBEDIT_MULTILINE) f |= TBTEXT_MULTILINE;
    // The NO_ bits are inverted here, so a style of 0 gives both overhang and word breaking.
    if (!(style & TBEDIT_NO_OVERHANG)) f |= TBTEXT_OVERHANG;
    if (!(style & TBEDIT_NO_WORD_BREAK)) f |= TBTEXT_BREAK_WORDS;
    if (style & TBEDIT_CENTRE_BLOCK) f |= TBTEXT_CENTER_BLOCK;
    if (style & TBEDIT_VCENTRE) f |= TBTEXT_VCENTER;
    c->flags = f;
  }
  if (old != newStyle) redraw = 1;
  return old;
}

// Goes through SetStyle, so the control's flags and the redraw follow, and the previous style is
// returned.
uint32_t TBIEditButton::ModifyStyle(uint32_t bits, int32_t mode) { return SetStyle(TBModifyBits(style, bits, mode)); }

// Values are cut to int16, as the record stores them.
void TBIEditButton::SetMargins(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  margins[0] = static_cast<int16_t>(left);
  margins[1] = static_cast<int16_t>(right);
  margins[2] = static_cast<int16_t>(top);
  margins[3] = static_cast<int16_t>(bottom);
  redraw = 1;
}

// Null pointers are skipped.
void TBIEditButton::GetMargins(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom) const {
  if (left != nullptr) *left = margins[0];
  if (right != nullptr) *right = margins[1];
  if (top != nullptr) *top = margins[2];
  if (bottom != nullptr) *bottom = margins[3];
}

// font.Set may replace the control, so SetStyle puts the flags onto the new one.
void TBIEditButton::SetFont(const char* fileName) {
  font.Set(nullptr, fileName);
  SetStyle(style);
  redraw = 1;
}

// Insets the widget by its margins. Example: x 10, width 100, left margin 4 and right margin 6
// give x 14 and width 90. Negative margins enlarge the area.
TBRect TBIEditButton::GetTextRect() const {
  return TBRect{x + margins[0], y + margins[2], width - margins[0] - margins[1], height - margins[2] - margins[3]};
}

char TBIEditButton::SetMaskChar(char newMask) {
  const char old = mask;
  if (newMask != 0 && newMask != old) {
    mask = newMask;
    redraw = 1;
  }
  return old;
}

// Returns the previous flag.
bool TBIEditButton::SetModified(bool now) { return std::exchange(modified, now); }

// -1 means no limit. Lowering the limit does not cut the existing text; ReplaceSelection then
// inserts nothing until the text is shorter than the limit.
int32_t TBIEditButton::SetMaxLength(int32_t length) { return std::exchange(maxLength, length); }

// ---- Text ----

void TBIEditButton::SetText(const char* newText, int32_t size) {
  // The caret is kept, the text emptied, and the new text goes through ReplaceSelection, so the
  // maximum length also cuts it.
  const int32_t kept = caret;
  anchor = -1;
  text.clear();
  caret = 0;
  // The anchor was cleared above, so nothing is deleted before the insertion.
  ReplaceSelection(Unescape(newText, size).c_str());
  scrollX = firstLine = 0;
  // ReplaceSelection marks the field modified; loading new text does not count as a change.
  modified = false;
  // A caret of -1 (no caret) stays -1. Example: caret 12 and a new text of 5 characters give caret
  // 5.
  caret = kept < 0 ? kept : std::min(kept, GetLength());
  // The column kept for vertical moves no longer fits the new text.
  rememberedLine = rememberedX = -1;
  redraw = 1;
}

std::string TBIEditButton::GetDisplayText() const {
  // Unlike ScrolledText, a password shows one mask character for every character, whatever scrollX
  // is.
  if (style & TBEDIT_PASSWORD) return std::string(text.size(), mask);
  return ScrolledText();
}

std::string TBIEditButton::ScrolledText() const {
  // scrollX is clamped into 0..size; with 5 characters and scrollX 8 the result is empty.
  const size_t from = std::min(static_cast<size_t>(std::max(scrollX, 0)), text.size());
  if (style & TBEDIT_PASSWORD) return std::string(text.size() - from, mask);
  return text.substr(from);
}

// anchor equal to caret is an empty selection and returns false; both values are still reported.
bool TBIEditButton::GetSelection(int32_t* anchorOut, int32_t* caretOut) const {
  if (anchorOut != nullptr) *anchorOut = anchor;
  if (caretOut != nullptr) *caretOut = caret;
  return anchor != -1 && anchor != caret;
}

// Example with 10 characters: start -3 and end -1 give anchor 0 and caret 10, which selects
// everything.
void TBIEditButton::SetSelection(int32_t start, int32_t end) {
  const int32_t length = GetLength();
  if (end < 0) end = length;
  anchor = std::clamp(start, 0, length);
  caret = std::clamp(end, 0, length);
  redraw = 1;
  ScrollCaretIntoView();
}

// Moves the caret to the low end of the erased range. The anchor is cleared even when nothing was
// selected. The modified flag and the redraw are left to callers.
void TBIEditButton::DeleteSelection() {
  if (GetSelection(nullptr, nullptr)) {
    const int32_t low = std::min(anchor, caret), high = std::max(anchor, caret);
    text.erase(static_cast<size_t>(low), static_cast<size_t>(high - low));
    caret = low;
  }
  anchor = -1;
}

// A caret out of range is moved to the text's end first, so the insertion index is always valid.
int32_t TBIEditButton::ReplaceSelection(const char* insert) {
  if (caret < 0 || caret > GetLength()) caret = GetLength();
  DeleteSelection();
  int32_t n = static_cast<int32_t>(TBStrLen(insert));
  // Counted after the deletion, so selected characters make room. Example: limit 10, text of 8
  // characters with 3 selected: 5 remain, and of "abcdefgh" only "abcde" goes in; the result is 5.
  if (maxLength >= 0) n = std::min(n, std::max(maxLength - GetLength(), 0));
  if (n > 0) text.insert(static_cast<size_t>(caret), insert, static_cast<size_t>(n));
  caret += n;
  modified = true;
  redraw = 1;
  // The cached layout refers to the old text.
  TBTextLayoutForget();
  ScrollCaretIntoView();
  return n;
}

// The same id returns true with no change. modified, word and the remembered column are not
// copied. The style goes through SetStyle last, so the control's flags match the copied style.
bool TBIEditButton::CopySettings(uint32_t otherId) {
  TBIEditButton* o = TBFindEditButton(otherId);
  if (o == nullptr) return false;
  if (o == this) return true;
  TakeLooks(*o);
  text = o->text;
  scrollX = o->scrollX;
  firstLine = o->firstLine;
  anchor = o->anchor;
  caret = o->caret;
  maxLength = o->maxLength;
  mask = o->mask;
  std::copy(o->margins, o->margins + 4, margins);
  std::copy(o->colours, o->colours + 6, colours);
  SetStyle(o->style);
  redraw = 1;
  return true;
}

// ---- Layout ----

TBTextControl* TBIEditButton::Prepare(std::string& display, bool wholeText) {
  // The control is pointed at display's buffer, so display must outlive every use of the control.
  // Whole-text mode lays out the full text at the origin, with a height that cuts no line.
  // Otherwise it lays out the scrolled text in the text area and skips firstLine lines when the
  // field is multi-line.
  TBTextControl* c = font.control;
  if (c == nullptr) return nullptr;
  display = wholeText ? ((style & TBEDIT_PASSWORD) ? std::string(text.size(), mask) : text) : ScrolledText();
  const TBRect r = GetTextRect();
  c->text = display.c_str();
  c->x = wholeText ? 0 : r.x;
  c->y = wholeText ? 0 : r.y;
  c->width = r.w;
  c->height = wholeText ? INT32_MAX / 2 : r.h;
  c->skipLines = wholeText || !(style & TBEDIT_MULTILINE) ? 0 : static_cast<uint32_t>(std::max(firstLine, 0));
  // The same address may hold another text than at the last layout.
  TBTextLayoutForget();
  return c;
}

// A one-line field, or a field with no control, has the single start 0. Otherwise each line
// pointer in the layout table becomes an index into the whole text.
std::vector<int32_t> TBIEditButton::LineStarts() {
  std::vector<int32_t> starts{0};
  if (!(style & TBEDIT_MULTILINE) || font.control == nullptr) return starts;
  std::string whole;
  TBControlState keep(*font.control);
  TBTextControl* c = Prepare(whole, true);
  TBTextLayout layout(c, true);
  const char* const* table = TBTextLines();
  // Pointer difference from whole's buffer gives the index. The loop stops at the first null
  // entry.
  for (uint32_t i = 1; i < layout.lines && table[i] != nullptr; ++i) starts.push_back(static_cast<int32_t>(table[i] - whole.c_str()));
  // A final line feed opens an empty last line at the text's end, so a caret after it has its own
  // line. Example: "ab" plus a line feed gives the starts {0, 3}.
  if (!whole.empty() && whole.back() == '\n') starts.push_back(static_cast<int32_t>(whole.size()));
  TBTextLayoutForget();
  return starts;
}

int32_t TBIEditButton::LineCount() { return static_cast<int32_t>(LineStarts().size()); }

int32_t TBIEditButton::LineOf(int32_t index) {
  const std::vector<int32_t> starts = LineStarts();
  return static_cast<int32_t>(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
}

int32_t TBIEditButton::LineHeight() {
  // At least 1, so dividing by it is never a division by zero.
  return font.control != nullptr ? std::max(font.control->GetTextHeight(" ", -1), 1) : 1;
}

int32_t TBIEditButton::ShownLines() {
  if (!(style & TBEDIT_MULTILINE)) return 1;
  return std::max(GetTextRect().h / LineHeight(), 1);
}

int32_t TBIEditButton::GetScrollRange() {
  if (!(style & TBEDIT_MULTILINE)) return 0;
  // Example: 10 lines with 4 shown gives 6, the largest firstLine allowed.
  return std::max(LineCount() - ShownLines(), 0);
}

void TBIEditButton::SetScrollValue(float value) {
  // The float is truncated, then clamped into 0..range.
  const int32_t wanted = std::clamp(static_cast<int32_t>(value), 0, GetScrollRange());
  if (wanted != firstLine) redraw = 1;
  firstLine = wanted;
}

void TBIEditButton::ResizeForBar(int32_t dx, int32_t dy) {
  width += dx;
  height += dy;
  redraw = 1;
}

// Coordinates are in whole-text layout: y is the line times the line height, and x is the width of
// the line's characters before index. The box's width is always 0.
TBRect TBIEditButton::CharBox(int32_t index) {
  const std::vector<int32_t> starts = LineStarts();
  const int32_t line = static_cast<int32_t>(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
  TBRect box{0, line * LineHeight(), 0, LineHeight()};
  if (TBTextControl* c = font.control) {
    const std::string shown = (style & TBEDIT_PASSWORD) ? std::string(text.size(), mask) : text;
    box.x = c->GetTextWidth(shown.c_str() + starts[line], index - starts[line], false);
  }
  return box;
}

// Returns the first character whose midpoint lies right of px, so a click on a character's left
// half lands before it. Example: characters 8 wide and px 13 give midpoints 4, 12 and 20, so the
// result is 2.
int32_t TBIEditButton::IndexInLine(int32_t line, int32_t px) {
  const std::vector<int32_t> starts = LineStarts();
  line = std::clamp(line, 0, static_cast<int32_t>(starts.size()) - 1);
  const int32_t start = starts[line];
  // On a line that is not the last, the last position is one before the next line's start.
  const int32_t last = line + 1 < static_cast<int32_t>(starts.size()) ? starts[line + 1] - 1 : GetLength();
  TBTextControl* c = font.control;
  if (c == nullptr) return start;
  const std::string shown = (style & TBEDIT_PASSWORD) ? std::string(text.size(), mask) : text;
  for (int32_t i = start; i < last; ++i) {
    const int32_t left = c->GetTextWidth(shown.c_str() + start, i - start, false);
    const int32_t right = c->GetTextWidth(shown.c_str() + start, i - start + 1, false);
    if ((left + right) / 2 > px) return i;
  }
  // Past every midpoint: the line's last position.
  return std::max(last, start);
}

// Hit-tests on the scrolled text in the text area, then adds scrollX back to turn it into a text
// index. A miss, or no control, gives the text's end.
int32_t TBIEditButton::CharAt(int32_t px, int32_t py) {
  TBTextControl* c = font.control;
  if (c == nullptr) return GetLength();
  TBControlState keep(*c);
  std::string shown;
  Prepare(shown, false);
  const char* at = c->GetCharAtPoint(px, py);
  if (at == nullptr) return GetLength();
  int32_t index = static_cast<int32_t>(at - shown.c_str());
  // Nearer the right half of a character: the position after it.
  TBRect r{};
  // A line feed never advances the index, so a click right of a line's end stays before its break.
  if (index < static_cast<int32_t>(shown.size()) && shown[static_cast<size_t>(index)] != '\n' &&
      c->GetCharPosition(at, &r, false) != 0 && px >= r.x + r.w / 2 && r.w > 0)
    ++index;
  TBTextLayoutForget();
  // Example: scrollX 5 and a hit at index 3 give text index 8.
  return std::clamp(index + std::max(scrollX, 0), 0, GetLength());
}

void TBIEditButton::ScrollCaretIntoView() {
  if (caret < 0) return;
  if (style & TBEDIT_MULTILINE) {
    const int32_t line = LineOf(caret), shown = ShownLines();
    if (line < firstLine) firstLine = line;
    else if (line >= firstLine + shown) firstLine = line - shown + 1;
    return;
  }
  // A one-line field scrolls back to the caret, then forward one character at a time until the
  // width from scrollX to the caret fits the text area.
  if (caret < scrollX) scrollX = caret;
  TBTextControl* c = font.control;
  if (c == nullptr) return;
  const std::string shown = (style & TBEDIT_PASSWORD) ? std::string(text.size(), mask) : text;
  const int32_t room = GetTextRect().w;
  while (scrollX < caret && c->GetTextWidth(shown.c_str() + scrollX, caret - scrollX, false) > room) ++scrollX;
}

// ---- Keys ----

void TBIEditButton::CopyToClipboard() {
  // Without a non-empty selection nothing is copied.
  if (!GetSelection(nullptr, nullptr)) return;
  const int32_t low = std::min(anchor, caret), high = std::max(anchor, caret);
  // A password field gives its mask characters, never the text.
  const std::string part = (style & TBEDIT_PASSWORD) ? std::string(static_cast<size_t>(high - low), mask)
                                                     : text.substr(static_cast<size_t>(low), static_cast<size_t>(high - low));
  TBClipboard clip;
  // Nothing is written unless the Read call for "TEXT" with "wb" succeeds.
  if (!clip.Read("TEXT", "wb")) return;
  // The size includes the zero byte, which Paste later cuts off.
  clip.Write(part.c_str(), static_cast<uint32_t>(part.size() + 1));
  clip.Write();
}

// Reads 256-byte chunks and stops early once more than the maximum length has arrived. Example:
// limit 5 and "hello world" give "hello". ReplaceSelection may cut further: with 3 characters
// already present, only "he" goes in.
void TBIEditButton::Paste() {
  TBClipboard clip;
  if (!clip.Read("TEXT", "rb")) return;
  std::string pasted;
  char chunk[256];
  for (uint32_t n; (n = clip.Read(chunk, sizeof chunk)) > 0;) {
    pasted.append(chunk, n);
    if (maxLength >= 0 && pasted.size() > static_cast<size_t>(maxLength)) break;
  }
  // Cuts at the first zero byte, which drops the terminator that CopyToClipboard writes.
  pasted.resize(std::strlen(pasted.c_str()));
  if (maxLength >= 0 && pasted.size() > static_cast<size_t>(maxLength)) pasted.resize(static_cast<size_t>(maxLength));
  if (!pasted.empty()) ReplaceSelection(pasted.c_str());
}

// Steps back over blanks to the word before, then to that word's start; then forward over the word
// and its trailing blanks. Example: "ab  cd" at index 3 selects 0..4, "ab" with its two spaces.
// When the mask is above 32, a password field becomes one word.
void TBIEditButton::SelectWordAt(int32_t index) {
  const std::string shown = (style & TBEDIT_PASSWORD) ? std::string(text.size(), mask) : text;
  const int32_t length = GetLength();
  int32_t start = std::clamp(index, 0, length);
  // An index at the end starts from the last character.
  if (start == length && start > 0) --start;
  while (start > 0 && !IsWordChar(shown[static_cast<size_t>(start)])) --start;  // blanks belong to the word before
  while (start > 0 && IsWordChar(shown[static_cast<size_t>(start - 1)])) --start;
  int32_t next = start;
  while (next < length && IsWordChar(shown[static_cast<size_t>(next)])) ++next;
  while (next < length && !IsWordChar(shown[static_cast<size_t>(next)])) ++next;
  anchor = start;
  caret = next;
}

// A read-only field takes nothing. Typing is handled first and movement second, and one call may
// do both. Shift extends the selection from the caret's place before the call. The result is false
// when nothing changed.
bool TBIEditButton::HandleKeyInput(int32_t key, int32_t character, uint32_t modifiers) {
  if (!Writable()) return false;
  if (caret < 0 || caret > GetLength()) caret = GetLength();
  const int32_t before = caret;
  const bool ctrl = (modifiers & TBMOD_CONTROL) != 0, shift = (modifiers & TBMOD_SHIFT) != 0;
  const bool multi = (style & TBEDIT_MULTILINE) != 0;
  bool typed = false, moved = false, deleted = false, vertical = false;

  // Typing.
  const bool enter = character == 13 || (character == 0 && key == 252);
  if (enter) {
    if (style & TBEDIT_ENTER_NEWLINE) {
      ReplaceSelection("\n");
      typed = true;
    }
  } else {
    switch (character) {
      // These character codes never insert text. Any other code inserts nothing while a control,
      // alt or right-alt modifier is held.
      case 0: case 8: case 9: case 27: case 153: case 250: case 253: case 255: break;
      default: {
        if (modifiers & (TBMOD_CONTROL | TBMOD_ALT | TBMOD_RIGHTALT)) break;
        // TBEDIT_NUMBER allows any number of dots. When TBEDIT_DIGITS is also set, only digits
        // pass.
        if ((style & TBEDIT_NUMBER) && !(IsDigit(character) || character == '.')) break;
        if ((style & TBEDIT_DIGITS) && !IsDigit(character)) break;
        char c = static_cast<char>(character);
        // The lowercase step comes after the uppercase step, so with both styles letters end up
        // lowercase.
        if ((style & TBEDIT_UPPER) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((style & TBEDIT_LOWER) && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const char one[2] = {c, 0};
        ReplaceSelection(one);
        typed = true;
        break;
      }
    }
  }

  // Keys.
  const std::vector<int32_t> starts = multi ? LineStarts() : std::vector<int32_t>{0};
  // The line starts are taken after typing, so they include the character just inserted.
  const int32_t lines = static_cast<int32_t>(starts.size());
  const int32_t line = static_cast<int32_t>(std::upper_bound(starts.begin(), starts.end(), caret) - starts.begin()) - 1;
  // The last position of a line is the index before the next line's start; on the last line it is
  // the text's length.
  auto lineEnd = [&](int32_t l) { return l + 1 < lines ? starts[static_cast<size_t>(l + 1)] - 1 : GetLength(); };
  // Keeps a pixel column across consecutive vertical moves. Example: the caret at x 40 goes to a
  // short line and ends at its end; the next move still aims at x 40, because rememberedLine
  // equals the current line.
  auto moveLines = [&](int32_t by) {
    if (rememberedLine != line || rememberedX < 0) rememberedX = CharBox(caret).x;
    const int32_t target = std::clamp(line + by, 0, lines - 1);
    caret = IndexInLine(target, rememberedX);
    rememberedLine = target;
    vertical = moved = true;
  };
  const std::string shown = (style & TBEDIT_PASSWORD) ? std::string(text.size(), mask) : text;
  // The later shift check skips this case, so anchor 0 survives.
  if (ctrl && key == 'A') {
    anchor = 0;
    caret = GetLength();
    moved = true;
  } else if (ctrl && key == 'C') {
    CopyToClipboard();
  } else if (ctrl && key == 'V') {
    Paste();
    typed = true;
  } else if (ctrl && key == 'X') {
    // Cuts only when something is selected, copying before deleting.
    if (GetSelection(nullptr, nullptr)) {
      CopyToClipboard();
      DeleteSelection();
      modified = true;
      deleted = true;
    }
  } else {
    switch (key) {
      // Without ctrl a multi-line field goes to the line's start, otherwise to the text's start;
      // key 131 does the same with ends.
      case 130: caret = multi && !ctrl ? starts[static_cast<size_t>(line)] : 0; moved = true; break;
      case 131: caret = multi && !ctrl ? lineEnd(line) : GetLength(); moved = true; break;
      // Moves the caret by a page of shown lines and scrolls firstLine by the same amount, clamped
      // to 0 and to the scroll range. A one-line field ignores these keys.
      case 132: if (multi) { moveLines(-ShownLines()); firstLine = std::max(firstLine - ShownLines(), 0); } break;
      case 133: if (multi) { moveLines(ShownLines()); firstLine = std::min(firstLine + ShownLines(), GetScrollRange()); } break;
      case 136: if (multi) moveLines(-1); break;
      case 139: if (multi) moveLines(1); break;
      case 137:
        // Moves back one character; with ctrl it keeps going to the start of a word.
        if (caret > 0) {
          --caret;
          if (ctrl) while (caret > 0 && !WordStart(shown, caret)) --caret;
        }
        moved = true;
        break;
      case 138:
        if (caret < GetLength()) {
          ++caret;
          if (ctrl) while (caret < GetLength() && !WordStart(shown, caret)) ++caret;
        }
        moved = true;
        break;
      // Without a selection, one character after the caret (key 135) or before it (key 253)
      // becomes the selection. Example: key 253 with the caret at 0 gives -1 and deletes nothing.
      case 135:
      case 253:
        if (!GetSelection(nullptr, nullptr)) {
          const int32_t other = key == 135 ? caret + 1 : caret - 1;
          if (other < 0 || other > GetLength()) break;
          anchor = other;
        }
        DeleteSelection();
        modified = true;
        deleted = true;
        TBTextLayoutForget();
        break;
      default: break;
    }
  }
  // Any change that is not a vertical move forgets the remembered column.
  if (!vertical && (moved || typed || deleted)) rememberedLine = rememberedX = -1;
  // Shift keeps an anchor that is already set; otherwise the anchor becomes the caret's place
  // before the key. Without shift the selection is dropped.
  if (moved && !(ctrl && key == 'A')) {
    if (!shift) anchor = -1;
    else if (anchor == -1 || anchor == before) anchor = before;
  }
  if (!(moved || typed || deleted)) return false;
  ScrollCaretIntoView();
  redraw = 1;
  // The sound differs for typing, deleting and moving.
  PlaySound(typed ? 0 : deleted ? 3 : 1);
  return true;
}

// On gain, the pointer moves into the field near its right edge and the gain is sent on, with
// result 1. After that, only keys 136 to 139 count, and only while this field holds the capture:
// 137 and 138 give -1. Key 136 gives 0 at the top with no scroll, and key 139 gives 0 when the
// last line is reached and shown.
int32_t TBIEditButton::HandleKey(int32_t keyFlags) {
  if (keyFlags & TBEV_GAIN) {
    TBMovePointerToHotspot(id, width - 16, TBHS_CENTRE);
    TBSendHotspotEvent(id, TBEV_GAIN);
    return 1;
  }
  TBHotspot* holder = TBEvents.captureHolder;
  if (holder != nullptr && holder != this) return 0;
  const int32_t key = TBEvents.current.keyCode;
  if (key < 136 || key > 139) return 0;
  if (holder != this) return 0;
  if (key == 137 || key == 138) return -1;
  if (!(style & TBEDIT_MULTILINE) || !Writable()) return 0;
  // A caret of -1 is taken as 0.
  const int32_t lines = LineCount(), line = LineOf(std::max(caret, 0));
  if (key == 136) return line == 0 && firstLine == 0 ? 0 : -1;
  // Example: 10 lines, 4 shown and firstLine 6 give 6 + 4 >= 10, so when the caret is on the last
  // line the result is 0.
  return line >= lines - 1 && firstLine + ShownLines() >= lines ? 0 : -1;
}

// ---- Events ----

void TBIEditButton::AutoScroll(int32_t px, int32_t py) {
  // Scrolls only while a mouse selection is under way. Outside one, the timer is only touched with
  // Elapsed(1).
  TBTimer& timer = ScrollTimer();
  if (!mouseSelecting) {
    timer.Elapsed(1);
    return;
  }
  const TBRect r = GetTextRect();
  const bool multi = (style & TBEDIT_MULTILINE) != 0;
  // A one-line field scrolls by characters only with TBEDIT_SCROLL_CHARS.
  if (!multi && !(style & TBEDIT_SCROLL_CHARS)) return;
  const int32_t at = multi ? py : px;
  const int32_t low = multi ? r.y : r.x, high = low + (multi ? r.h : r.w);
  int32_t distance = 0, direction = 0;
  if (at < low) {
    distance = low - at;
    direction = -1;
  } else if (at >= high) {
    distance = at - high;
    direction = 1;
  }
  if (direction == 0) return;
  // Faster the farther out the pointer is: 40 pixels gives 1000 / 9 = 111 ms per step, and 0
  // pixels gives 250 ms.
  const uint32_t interval = 1000u / static_cast<uint32_t>(distance / 8 + 4);
  uint32_t elapsed = timer.Elapsed(0);
  while (elapsed >= interval) {
    elapsed -= interval;
    if (multi) {
      SetScrollValue(static_cast<float>(firstLine + direction));
    } else {
      scrollX = std::clamp(scrollX + direction, 0, GetLength());
      redraw = 1;
    }
  }
  // The leftover time is stored back, so part of an interval carries over to the next call.
  timer.SetElapsed(elapsed);
}

// A read-only field only passes inside events on to its bar. Losing the capture reports a click,
// hides the caret and clears the selection unless TBEDIT_KEEP_SELECTION is set.
uint32_t TBIEditButton::HandleEvent(uint32_t event) {
  const TBEventBlock& c = TBEvents.current;
  const uint32_t button = c.buttons[TBBUTTON_LEFT];
  if (!Writable()) {
    if ((event & TBEV_INSIDE) && bar != nullptr) TBSendHotspotEvent(bar->id, TBEV_INSIDE);
    return 0;
  }
  uint32_t result = event;
  if (event & TBEV_LOSE) {
    if (TBEvents.captureHolder == this) {
      TBEvents.captureHolder = nullptr;
      result |= TBEV_CLICKED;
    }
    redraw = 1;
    blinkOn = false;
    if (!(style & TBEDIT_KEEP_SELECTION)) {
      mouseSelecting = false;
      anchor = caret = -1;
    }
    return result;
  }
  const bool press = (button & kEditPress) != 0;
  if (press || (event & TBEV_GAIN)) {
    const bool insideBar = bar != nullptr && TBPointerInHotspot(bar);
    // A press outside both the field and its bar is handled as a loss of capture.
    if (press && !(event & (TBEV_GAIN | TBEV_INSIDE)) && !insideBar) return HandleEvent(TBEV_LOSE);
    TBEvents.captureHolder = this;
    result |= TBEV_CLICKED;
    redraw = 1;
    mouseSelecting = false;
    if (event & TBEV_GAIN) {
      SetSelection(0, -1);
      // Clears these two key codes so the key that brought the gain does not move the caret again
      // below.
      if (TBEvents.current.keyCode == 136 || TBEvents.current.keyCode == 139) TBEvents.current.keyCode = 0;
    } else {
      PlaySound(2);
    }
  } else if (TBEvents.captureHolder == nullptr && caret != -1) {
    // With the capture free and a caret in place, the field takes the capture again.
    TBEvents.captureHolder = this;
  }
  if (TBEvents.captureHolder == this) {
    // A double click inside selects a word. wordPress then keeps the rest of that press from
    // moving the caret, and the blink restarts visible.
    if ((button & TBBUTTON_DOUBLE) && (event & TBEV_INSIDE)) {
      SelectWordAt(CharAt(c.pointerX, c.pointerY));
      wordPress = true;
      redraw = 1;
      blinkOn = true;
      BlinkTimer().Remaining(1);
      ScrollCaretIntoView();
    } else if (wordPress && !(button & TBBUTTON_DOWN)) {
      wordPress = false;
    }
    if (!(button & TBBUTTON_HELD)) mouseSelecting = false;
    // While dragging, pointer events outside the field count as inside, so the selection follows
    // the pointer past the edges.
    if (mouseSelecting) event |= TBEV_INSIDE;
    if ((event & TBEV_INSIDE) && (button & (TBBUTTON_DOWN | TBBUTTON_PRESSED)) && !wordPress) {
      AutoScroll(c.pointerX, c.pointerY);
      const int32_t at = CharAt(c.pointerX, c.pointerY);
      const int32_t oldAnchor = anchor, oldCaret = caret;
      // A plain press puts the anchor under the pointer; with shift the existing anchor stays, or
      // the caret becomes the anchor.
      if (button & TBBUTTON_PRESSED) {
        if (!(c.modifiers & TBMOD_SHIFT)) anchor = at;
        else if (anchor == -1) anchor = caret >= 0 ? caret : at;
        blinkOn = true;
        BlinkTimer().Remaining(1);
      }
      // The caret follows the pointer while the button is down; holding it marks a drag for later
      // events.
      if (button & TBBUTTON_DOWN) {
        caret = at;
        if (button & TBBUTTON_HELD) mouseSelecting = true;
      }
      if (anchor != oldAnchor || caret != oldCaret) redraw = 1;
    } else {
      AutoScroll(c.pointerX, c.pointerY);
    }
    const int32_t key = c.keyCode, character = c.character;
    if (key != 0 || character != 0) {
      const bool taken = HandleKeyInput(key, character, c.modifiers);
      // Key 252 with none of the low eight modifier bits reports a click.
      if (key == 252 && (c.modifiers & 0xFF) == 0) result |= TBEV_CLICKED;
      if ((style & TBEDIT_CLICK_ON_KEY) && taken) result |= TBEV_CLICKED;
    }
    // When the shared timer's Remaining(-1) gives 0, the caret's visibility flips.
    if (BlinkTimer().Remaining(-1) == 0) {
      blinkOn = !blinkOn;
      redraw = 1;
    }
    if (event & TBEV_INSIDE) result |= TBEV_HANDLED;
  }
  if (event & TBEV_INSIDE) {
    if (bar != nullptr) TBSendHotspotEvent(bar->id, TBEV_INSIDE);
    // The I-beam is requested only when the field has no cursor of its own.
    if (cursor == 0 && TBTheSysCursor != nullptr) TBTheSysCursor->Request(TBCURSOR_IBEAM, group);
  }
  return result;
}

// ---- Drawing ----

void TBIEditButton::Draw() {
  // Makes the field's buffer current and restores it and the colour at the end. The order is
  // background, selection boxes, text in ink, selected characters again in mark ink, then the
  // caret.
  if (flags & TBHS_HIDDEN) return;
  if (buffer == nullptr) return;
  const TBRect box{x, y, width, height};
  TBBuffer* previous = TBBuffer::MakeCurrent(buffer);
  const TBColor old = buffer->colour;
  auto fill = [&](const TBIColour& colour, const TBRect& r) { TBFillWithColour(*buffer, colour.Color(), r); };
  DrawBackground(box);
  TBTextControl* c = font.control;
  if (c != nullptr) {
    TBControlState keep(*c);
    std::string shown;
    Prepare(shown, false);
    const TBRect savedClip = buffer->clip;
    buffer->clip = TBClipTo(savedClip, box);
    int32_t low = 0, high = 0;
    const bool selected = GetSelection(nullptr, nullptr);
    if (selected) {
      // Selection ends are shifted into shown text. Example: anchor 2, caret 7 and scrollX 4 give
      // 0..3.
      low = std::clamp(std::min(anchor, caret) - scrollX, 0, static_cast<int32_t>(shown.size()));
      high = std::clamp(std::max(anchor, caret) - scrollX, 0, static_cast<int32_t>(shown.size()));
    }
    // The selection's background, character by character, under the text.
    std::vector<TBRect> marked;
    for (int32_t i = low; i < high; ++i) {
      TBRect r{};
      // Line feeds and characters with no position get no box.
      if (shown[static_cast<size_t>(i)] == '\n' || c->GetCharPosition(shown.c_str() + i, &r, false) == 0) continue;
      marked.push_back(r);
      fill(colours[TBEDIT_MARK], r);
    }
    buffer->SetColor(colours[TBEDIT_INK].Color());
    c->Draw();
    if (!marked.empty()) {
      buffer->SetColor(colours[TBEDIT_MARK_INK].Color());
      const TBRect textClip = buffer->clip;
      size_t k = 0;
      for (int32_t i = low; i < high; ++i) {
        if (shown[static_cast<size_t>(i)] == '\n' || k >= marked.size()) continue;
        const TBRect& r = marked[k++];
        // Clipping to the box lets only that character show in mark ink over the marked
        // background.
        buffer->clip = TBClipTo(r, textClip);
        c->DrawText(shown.c_str() + i, r.x, r.y, 1);
      }
      buffer->clip = textClip;
    }
    // The caret, while its blink is on and its character lies among the lines laid out.
    const int32_t at = caret - scrollX;
    // at equal to the shown length is allowed, so a caret at the very end is still drawn.
    if (blinkOn && Writable() && caret >= 0 && at >= 0 && at <= static_cast<int32_t>(shown.size())) {
      TBTextLayout layout(c, false);
      const char* const* table = TBTextLines();
      const char* p = shown.c_str() + at;
      // The caret is drawn only when it lies within the lines laid out: at or after the first
      // line's start and before the table's entry past the last line.
      const bool afterFirst = layout.lines > 0 && table[0] != nullptr && p >= table[0];
      const char* limit = layout.lines > 0 ? table[layout.lines] : nullptr;
      TBRect r{};
      if (afterFirst && (limit == nullptr || p < limit) && c->GetCharPosition(p, &r, false) != 0) {
        buffer->SetColor(colours[TBEDIT_CARET].Color());
        // Uses at least the line height, so an empty box still gives a full-height caret.
        buffer->DrawLine(r.x, r.y, r.x, r.y + std::max(r.h, LineHeight()) - 1);
      }
    }
    buffer->clip = savedClip;
    TBTextLayoutForget();
  }
  buffer->SetColor(old);
  TBBuffer::MakeCurrent(previous);
  paintedOn = buffer;
}

void TBIEditButton::DrawBackground(const TBRect& box) {
  // Without a background colour, what lies under the field is painted again first, so the previous
  // text disappears beneath the button's image.
  if (!colours[TBEDIT_BACK].set && paintsUnder) PaintUnder(box);
  FillBackground(box);
}

void TBIEditButton::FillBackground(const TBRect& box) {
  if (colours[TBEDIT_BACK].set) TBFillWithColour(*buffer, colours[TBEDIT_BACK].Color(), box);
  else TBIButton::Draw();
}

// A button of another type gives null, and a null lookup stays null through dynamic_cast.
TBIEditButton* TBFindEditButton(uint32_t id) { return dynamic_cast<TBIEditButton*>(TBFindButton(id)); }
