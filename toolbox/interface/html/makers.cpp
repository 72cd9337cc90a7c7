#include "toolbox/interface/html/makers.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <utility>

#include "toolbox/interface/html/buttons.h"
#include "toolbox/interface/html/view.h"
#include "toolbox/tbtextcontrol.h"

namespace {

// The page the widgets go to; makers make nothing without one, since nothing would own them.
TBInterface* Page() { return HTMLTheView().page.get(); }

int32_t TextWidth(const std::string& text, const HTMLFontState& state) {
  TBFontTextControl control(text.c_str(), HTML_TEXT_STYLE, HTMLThe.resources.FontFor(state));
  return control.GetTextWidth(text.c_str(), -1, false);
}

void BreakWhenWider(int32_t width) {
  if (width > HTMLThe.layout.RoomLeft()) HTMLThe.layout.LineBreak(HTMLThe.settings);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the run is written against the text piece before it: neither has a blank between them.
bool AgainstBefore(const std::string& run) {
  return !HTMLThe.join.endedInBlank && !run.empty() && !IsBlank(run.front());
}

// Places a text piece. The layout leaves its gap after every piece, which stands for the blank
// between two runs; a piece written against the one before it on its row ("(<b>T</b>,") is drawn
// against that one's letters instead, and the pieces after it on the row move with it.
void PlaceText(HTMLTextButton* piece, const HTMLAttributes& attributes, bool against) {
  if (piece == nullptr) return;
  auto& join = HTMLThe.join;
  const bool follows = HTMLThe.layout.cursor == join.cursor;
  HTMLPlace(piece, attributes);
  if (!follows || piece->y != join.y) {
    join.shift = 0;
  } else if (against) {
    join.shift += join.gap;
  }
  piece->x -= join.shift;
  join.cursor = HTMLThe.layout.cursor;
  join.y = piece->y;
  join.gap = piece->width - TextWidth(piece->text, piece->state) + HTMLThe.settings.widthBetween;
}

// What the next run is written against: a run that ends in a blank, or holds nothing but blanks,
// leaves one.
void EndRun(const std::string& run) { HTMLThe.join.endedInBlank = run.empty() || IsBlank(run.back()); }

}  // namespace

std::string HTMLWithoutEndBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

namespace {

bool NamesImage(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* extension : {".tbb", ".bmp", ".gif", ".jpg"})
    if (lower.find(extension) != std::string::npos) return true;
  return false;
}

}  // namespace

void HTMLPlace(HTMLButton* piece, const HTMLAttributes& attributes) {
  if (piece == nullptr) return;
  if (piece->AsBackground() == nullptr) {
    const HTMLPlacement at =
        HTMLThe.layout.Place(piece->width, piece->height, GetAttribute(attributes, "align", HTML_LEFT), HTMLThe.settings);
    piece->x = at.x;
    piece->y = at.y;
  }
  if (HTMLThe.previous == nullptr) HTMLThe.first = piece;
  HTMLThe.previous = piece;
}

bool TBTitleButtonMaker::Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
                              const std::string&) {
  if (Page() == nullptr) return true;
  HTMLThe.nextId = HTML_FIRST_ID;
  HTMLThe.previous = nullptr;
  HTMLThe.layout.pageHeight = 0;
  HTMLPlace(new (std::nothrow) HTMLBGButton(Page(), state, text), attributes);
  HTMLFontState small;
  small.size = 2;
  return TBParaButtonMaker().Make({}, small, {}, {});
}

bool TBTextButtonMaker::Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& run,
                             const std::string&) {
  // The layout leaves a gap after every piece: it stands for the blank between a run and the bold
  // word or link beside it, which drawn as well would widen the space twice over.
  const std::string text = HTMLWithoutEndBlanks(run);
  if (Page() == nullptr) return true;
  if (text.empty()) {
    EndRun(run);
    return true;
  }
  bool against = AgainstBefore(run);
  BreakWhenWider(TextWidth(text.substr(0, text.find(' ')), state));
  TBFont* font = HTMLThe.resources.FontFor(state);
  for (size_t at = 0; at < text.size();) {
    const char* rest = text.c_str() + at;
    // Only the first line is laid out: the table then holds where the second starts (null when
    // all of it fits). The piece is that line, which lies on one line in the room it is measured
    // in too (5 more), so the line's size is the piece's.
    TBFontTextControl control(rest, HTML_TEXT_STYLE & ~TBTEXT_MULTILINE, font);
    control.width = std::max(HTMLThe.layout.RoomLeft() - 5, 0);
    control.height = 0x55555555;  // unbounded
    const TBTextLayout line(&control, true);
    const char* second = TBTextLines()[1];
    const bool cut = second != nullptr && second > rest;
    const size_t length = cut ? static_cast<size_t>(second - rest) : text.size() - at;
    std::string piece = text.substr(at, length);
    HTMLTextButton* button =
        cut || second == nullptr
            ? new (std::nothrow) HTMLTextButton(Page(), state, std::move(piece), static_cast<int32_t>(line.width),
                                                static_cast<int32_t>(line.height))
            : new (std::nothrow) HTMLTextButton(Page(), state, piece);
    PlaceText(button, attributes, against);
    against = false;
    if (cut) HTMLThe.layout.LineBreak(HTMLThe.settings);
    at += length;
  }
  EndRun(run);
  return true;
}

bool TBLinkButtonMaker::Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
                             const std::string& link) {
  if (Page() == nullptr) return true;
  if (NamesImage(text)) {
    HTMLPlace(new (std::nothrow) HTMLImgLinkButton(Page(), text, link), attributes);
    return true;
  }
  BreakWhenWider(TextWidth(text, state));
  PlaceText(new (std::nothrow) HTMLLinkButton(Page(), state, text, link), attributes, AgainstBefore(text));
  EndRun(text);
  return true;
}

bool TBParaButtonMaker::Make(const HTMLAttributes&, const HTMLFontState&, const std::string&, const std::string&) {
  HTMLThe.layout.Paragraph(HTMLThe.settings);
  return true;
}

bool TBImgButtonMaker::Make(const HTMLAttributes& attributes, const HTMLFontState&, const std::string& text,
                            const std::string&) {
  if (Page() != nullptr) HTMLPlace(new (std::nothrow) HTMLImgButton(Page(), text), attributes);
  return true;
}

bool TBBodyButtonMaker::Make(const HTMLAttributes& attributes, const HTMLFontState&, const std::string&,
                             const std::string&) {
  if (HTMLBGButton* background = HTMLThe.first != nullptr ? HTMLThe.first->AsBackground() : nullptr)
    background->SetColor(static_cast<uint32_t>(GetAttribute(attributes, "bgcolor", static_cast<int32_t>(background->GetColor()))));
  return true;
}

bool TBClickButtonMaker::Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
                              const std::string&) {
  if (Page() != nullptr) HTMLPlace(new (std::nothrow) HTMLClickButton(Page(), state, text), attributes);
  return true;
}

TBButtonMaker* HTMLButtonMakerFactory::MakeTitle() { return new (std::nothrow) TBTitleButtonMaker(); }
TBButtonMaker* HTMLButtonMakerFactory::MakeText() { return new (std::nothrow) TBTextButtonMaker(); }
TBButtonMaker* HTMLButtonMakerFactory::MakeLink() { return new (std::nothrow) TBLinkButtonMaker(); }
TBButtonMaker* HTMLButtonMakerFactory::MakePara() { return new (std::nothrow) TBParaButtonMaker(); }
TBButtonMaker* HTMLButtonMakerFactory::MakeImg() { return new (std::nothrow) TBImgButtonMaker(); }
TBButtonMaker* HTMLButtonMakerFactory::MakeBody() { return new (std::nothrow) TBBodyButtonMaker(); }
void HTMLButtonMakerFactory::Blank() { EndRun(" "); }
