// Help pages: plain text in a small tag set of their own, cut into tokens line by line (text runs,
// lower-cased tags, "&name" references) and walked with a stack of font states; every finished
// piece goes to a button maker of the factory, which turns it into a widget of the page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class InFile;

using HTMLTokens = std::vector<std::string>;
// Attributes as written in the tag: name=value, quotes kept.
using HTMLAttributes = std::vector<std::string>;

struct HTMLFontState {
  int32_t size = 4;  // 1 to 9
  int32_t bold = 0;
  int32_t red = 0, green = 0, blue = 0;
};

// Opens the file by name and cuts it into tokens; null when it cannot be opened.
std::unique_ptr<HTMLTokens> Tokenize(InFile* file, const char* name);
// Whether the last "<P>" line is still waiting for the empty line it turns into a paragraph; it
// carries over from page to page.
extern bool HTMLParagraphPending;

// The value of the first attribute holding `name` and an "=": a decimal number, a hexadecimal one
// after a quote and "#", or 2, 1, 0 for a word beginning with "r", "c", "l"; else the default.
int32_t GetAttribute(const HTMLAttributes& attributes, const char* name, int32_t defaultValue);

class TBButtonMaker {
 public:
  virtual ~TBButtonMaker() = default;
  virtual bool Make(const HTMLAttributes& attributes, const HTMLFontState& state, const std::string& text,
                    const std::string& link) = 0;

  HTMLAttributes attributes;
  std::string text;
  std::string link;
};

// One maker per slot: title, text, link, paragraph, image, body.
class TBButtonMakerFactory {
 public:
  virtual ~TBButtonMakerFactory() = default;
  virtual TBButtonMaker* MakeTitle() = 0;
  virtual TBButtonMaker* MakeText() = 0;
  virtual TBButtonMaker* MakeLink() = 0;
  virtual TBButtonMaker* MakePara() = 0;
  virtual TBButtonMaker* MakeImg() = 0;
  virtual TBButtonMaker* MakeBody() = 0;
  // Blanks alone between two tags: they make nothing, but the next piece is not written against
  // the one before.
  virtual void Blank() {}
};

class HTMLBuilder {
 public:
  HTMLBuilder() { stack_.push_back(HTMLFontState{}); }
  virtual ~HTMLBuilder() = default;
  // Hands every finished piece of the tokens to its maker; true.
  virtual bool Build(TBButtonMakerFactory* factory, const HTMLTokens& tokens);
  // The maker current after the token (null: none); finished when it is complete.
  TBButtonMaker* ParseToken(TBButtonMakerFactory* factory, const std::string& token, TBButtonMaker* current,
                            bool* finished);
  const HTMLFontState& Top() const { return stack_.back(); }
  size_t Depth() const { return stack_.size(); }

 private:
  void Push(const HTMLFontState& state) { stack_.push_back(state); }
  // The page's first state stays.
  void Pop() {
    if (stack_.size() > 1) stack_.pop_back();
  }

  std::vector<HTMLFontState> stack_;
};
