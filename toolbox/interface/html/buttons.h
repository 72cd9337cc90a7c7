// The widgets of a help page: push buttons drawn and activated by slots of their own. Text runs,
// the title with the page background, click texts, links, images, image links and the page's own
// scroll bar. Each takes the next page id in the view's group and joins the hotspot list at once.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/interface/html/parser.h"
#include "toolbox/interface/tbipushbutton.h"
#include "toolbox/interface/tbiscrollbar.h"

class TBBitmapTable;
struct TBColor;

// The colours of links and click texts (0xRRGGBB): normal and highlighted text and fill.
constexpr uint32_t HTML_LINK_TEXT = 0x0000CC;
constexpr uint32_t HTML_LINK_HIGHLIGHT_TEXT = 0xFFFFFF;
constexpr uint32_t HTML_LINK_HIGHLIGHT_FILL = 0x0000CC;

class HTMLBGButton;

class HTMLButton : public TBIPushButton {
 public:
  explicit HTMLButton(TBInterface* owner);
  // The push button's pass; a change of highlight redraws the button.
  uint32_t HandleEvent(uint32_t event) override;
  virtual void DrawContent() {}
  virtual void Activate() {}
  // The page's background, which is placed nowhere on the page; null for any other piece.
  virtual HTMLBGButton* AsBackground() { return nullptr; }
  // Hovered or held: links draw in their second pair of colours.
  bool Highlighted() const { return startAtEnd != 0 || hoverMode == TBPUSH_HOVERING; }
};

class HTMLTextButton : public HTMLButton {
 public:
  // Measured in the state's font at the width of the room left on the line, plus the fudge.
  HTMLTextButton(TBInterface* owner, const HTMLFontState& state, const std::string& text);
  // Of a text already measured on one line (its widest and its height), plus the fudge.
  HTMLTextButton(TBInterface* owner, const HTMLFontState& state, std::string text, int32_t measuredWidth,
                 int32_t measuredHeight);
  void DrawContent() override;

  HTMLFontState state;
  std::string text;

 protected:
  // The text in the state's font, in the colour, within the rectangle.
  void DrawTextIn(uint32_t rgb);
};

class HTMLBGButton : public HTMLTextButton {
 public:
  HTMLBGButton(TBInterface* owner, const HTMLFontState& state, const std::string& title);
  // Fills the whole page in its colour.
  void DrawContent() override;
  HTMLBGButton* AsBackground() override { return this; }
  virtual uint32_t GetColor() const { return colour; }
  virtual void SetColor(uint32_t rgb);

  uint32_t colour = 0xFFFFFF;
};

// "<<" goes back, ">>" forward, "Exit" closes the view.
class HTMLClickButton : public HTMLTextButton {
 public:
  HTMLClickButton(TBInterface* owner, const HTMLFontState& state, const std::string& text);
  // Filled, the text and a line under it, in the link colours.
  void DrawContent() override;
  void Activate() override;
};

class HTMLLinkButton : public HTMLClickButton {
 public:
  HTMLLinkButton(TBInterface* owner, const HTMLFontState& state, const std::string& text, const std::string& target);
  // Opens the target page.
  void Activate() override;

  std::string target;
};

class HTMLImgButton : public HTMLButton {
 public:
  // The size of the first image; 0 x 0 when the image cannot be loaded.
  HTMLImgButton(TBInterface* owner, const std::string& image);
  ~HTMLImgButton() override;
  void DrawContent() override;

  TBBitmapTable* table = nullptr;
  std::string loadedName;  // the name the table came from
};

class HTMLImgLinkButton : public HTMLImgButton {
 public:
  HTMLImgLinkButton(TBInterface* owner, const std::string& image, const std::string& target);
  // The image in a frame of the link colour.
  void DrawContent() override;
  void Activate() override;

  std::string target;
};

// The page's own scroll bar: at the right edge of the page, range 0 to 100.
class HTMLScrollButton : public TBIScrollBar {
 public:
  explicit HTMLScrollButton(TBInterface* owner);
};

// The bitmap table an image name of a page stands for (".gif" and ".jpg" read as ".tbb"; a ".bmp"
// that cannot be read, as ".tbb"); null when none can be loaded. The name loaded goes to `loaded`.
TBBitmapTable* HTMLLoadImage(const std::string& image, std::string* loaded);
