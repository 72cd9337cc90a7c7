// The button makers of a help page: the builder hands each finished piece to one of them, and it
// makes the widget and places it through the page layout.
#pragma once

#include "toolbox/interface/html/parser.h"

class HTMLButton;

class HTMLButtonMaker : public TBButtonMaker {};

// Resets the ids and the layout, makes the page background with the title, then a paragraph.
class TBTitleButtonMaker : public HTMLButtonMaker {
 public:
  bool Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
            const std::string& link) override;
};
// Cuts the text into pieces that fit the line, a line break after each piece that was cut.
class TBTextButtonMaker : public HTMLButtonMaker {
 public:
  bool Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
            const std::string& link) override;
};
// A link, or an image link when the text names an image.
class TBLinkButtonMaker : public HTMLButtonMaker {
 public:
  bool Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
            const std::string& link) override;
};
class TBParaButtonMaker : public HTMLButtonMaker {
 public:
  bool Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
            const std::string& link) override;
};
class TBImgButtonMaker : public HTMLButtonMaker {
 public:
  bool Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
            const std::string& link) override;
};
// Colours the page background from "bgcolor".
class TBBodyButtonMaker : public HTMLButtonMaker {
 public:
  bool Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
            const std::string& link) override;
};
class TBClickButtonMaker : public HTMLButtonMaker {
 public:
  bool Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
            const std::string& link) override;
};

class HTMLButtonMakerFactory : public TBButtonMakerFactory {
 public:
  TBButtonMaker* MakeTitle() override;
  TBButtonMaker* MakeText() override;
  TBButtonMaker* MakeLink() override;
  TBButtonMaker* MakePara() override;
  TBButtonMaker* MakeImg() override;
  TBButtonMaker* MakeBody() override;
  void Blank() override;
};

// The text without the blanks at its ends.
std::string HTMLWithoutEndBlanks(const std::string& text);

// Puts a made widget on the page with the alignment of its attributes (the page background stays
// where it is, under everything) and makes it the previous piece.
void HTMLPlace(HTMLButton* piece, const HTMLAttributes& attributes);
