/*
 * Turns a page's token list into page pieces. Build feeds each token to ParseToken, which either
 * changes the font-state stack (bold, font, headings) or starts, fills or finishes a maker from
 * the factory. Only one maker is open at a time, and a tag that makes a new one deletes the open
 * one unmade. When a maker finishes, Build makes it with its attributes, text, link and the font
 * state then on top of the stack, and deletes it. Tags are told apart by their first letter and a
 * substring test, and GetAttribute reads values from the name=value words gathered for each maker.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "toolbox/interface/html/parser.h"

namespace {

// Reads stop at the end of the text: a value that is not there reads as nothing.
bool ReadHex(const std::string& text, size_t from, uint32_t* value) {
  uint32_t v = 0;
  size_t i = from;
  for (; i < text.size() && i < from + 8 && std::isxdigit(static_cast<unsigned char>(text[i])); ++i)
    v = v << 4 | static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0'
                                                                                         : (text[i] | 0x20) - 'a' + 10);
  if (i == from) return false;
  *value = v;
  return true;
}

// Reads digits up to the first non-digit, clamped at INT32_MAX, e.g. "14px" gives 14; returns
// false when there is no digit.
bool ReadDecimal(const std::string& text, size_t from, int32_t* value) {
  int64_t v = 0;
  size_t i = from;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
  if (i == from) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The text between the first `="` and the next quote; false when either is missing.
bool Quoted(const std::string& tag, std::string* out) {
  const size_t open = tag.find("=\"");
  if (open == std::string::npos) return false;
  const size_t close = tag.find('"', open + 2);
  if (close == std::string::npos) return false;
  *out = tag.substr(open + 2, close - open - 2);
  return true;
}

// Only a color= attribute starts from the top state; otherwise the result begins as a default
// state carrying at most a size.
HTMLFontState FontTag(const std::string& tag, const HTMLFontState& top) {
  HTMLFontState state;
  if (const size_t c = tag.find("color="); c != std::string::npos) {
    state = top;
    uint32_t rgb = 0;  // no digits: black
    // Skips the eight characters of `color="#`, so `color="#336699"` reads 0x336699.
    ReadHex(tag, c + 8, &rgb);
    state.red = static_cast<int32_t>(rgb >> 16 & 0xFF);
    state.green = static_cast<int32_t>(rgb >> 8 & 0xFF);
    state.blue = static_cast<int32_t>(rgb & 0xFF);
  }
  // Skips `size=` and one character after it, such as the quote in `size="3"`; with no digits the
  // size keeps its former value.
  if (const size_t s = tag.find("size="); s != std::string::npos) ReadDecimal(tag, s + 6, &state.size);
  return state;
}

void AddAttributes(const std::string& tag, HTMLAttributes& to) {
  // Only the first 1023 characters are looked at.
  const std::string_view text = std::string_view(tag).substr(0, 1023);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '<' || text[i] == '>')) ++i;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '<' && text[end] != '>') ++end;
    const std::string_view word = text.substr(i, end - i);
    // Each word between blanks and angle brackets that holds '=' is kept, e.g. `<a href="x.htm">`
    // adds `href="x.htm"`; a quoted value containing blanks splits into several words.
    if (word.find('=') != std::string_view::npos) to.emplace_back(word);
    i = end;
  }
}

}  // namespace

// Only the first word holding both '=' and the name anywhere counts. Its first value character
// picks the reading: a digit gives a decimal, a quote gives hex digits after `"#`, r gives 2, c
// gives 1 and l gives 0.
int32_t GetAttribute(const HTMLAttributes& attributes, const char* name, int32_t defaultValue) {
  if (name == nullptr) return defaultValue;
  for (const std::string& entry : attributes) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || entry.find(name) == std::string::npos) continue;
    // An empty value gives the default.
    if (eq + 1 >= entry.size()) return defaultValue;
    const char c = entry[eq + 1];
    int32_t decimal = 0;
    uint32_t hex = 0;
    if (std::isdigit(static_cast<unsigned char>(c))) return ReadDecimal(entry, eq + 1, &decimal) ? decimal : defaultValue;
    if (c == '"') return ReadHex(entry, eq + 3, &hex) ? static_cast<int32_t>(hex) : defaultValue;
    if (c == 'r') return 2;
    if (c == 'c') return 1;
    if (c == 'l') return 0;
    return defaultValue;
  }
  return defaultValue;
}

// Returns the maker left open after the token; *finished tells Build to make it and delete it.
TBButtonMaker* HTMLBuilder::ParseToken(TBButtonMakerFactory* factory, const std::string& token, TBButtonMaker* current,
                                       bool* finished) {
  *finished = false;
  if (token.empty()) return current;
  if (token[0] != '<') {
    // Runs of blanks only go to the factory and leave the open maker as it is.
    if (std::all_of(token.begin(), token.end(), Blank)) {
      factory->Blank();
      return current;
    }
    // Text inside an open maker, such as a link's words, replaces any text it already had.
    if (current != nullptr) {
      current->text = token;
      return current;
    }
    TBButtonMaker* text = factory->MakeText();
    if (text != nullptr) {
      text->text = token;
      *finished = true;
    }
    return text;
  }

  // at points past "<" or "</"; letter and after read as 0 past the end of the token.
  const bool closing = token.size() > 1 && token[1] == '/';
  const size_t at = closing ? 2 : 1;
  const char letter = at < token.size() ? token[at] : 0;
  const char after = at + 1 < token.size() ? token[at + 1] : 0;
  auto holds = [&token](const char* word) { return token.find(word) != std::string::npos; };
  TBButtonMaker* made = nullptr;  // replaces the current maker
  bool done = false;
  std::string quoted;
  switch (letter) {
    case 'a':
      // Both <a> and </a> finish the open maker when there is one.
      if (after == '>') {
        *finished = current != nullptr;
        return current;
      }
      // A link maker is made only when the letter is followed by a blank; its target is the first
      // quoted value, left empty when there is none.
      if (Blank(after) && (made = factory->MakeLink()) != nullptr && Quoted(token, &quoted)) made->link = quoted;
      break;
    case 'b':
      if (after == '>') {
        if (closing) {
          Pop();
        } else {
          // Bold keeps only the top size; colour and the other fields start from their defaults.
          HTMLFontState bold;
          bold.size = Top().size;
          bold.bold = 1;
          Push(bold);
        }
      } else if (holds("body")) {
        made = factory->MakeBody();
        done = true;
      }
      break;
    case 'f':
      if (holds("font")) {
        // A closing font tag pops whatever state is on top.
        if (closing) Pop(); else Push(FontTag(token, Top()));
      }
      break;
    case 'h':
      if (std::isdigit(static_cast<unsigned char>(after))) {
        const int32_t level = after - '0';
        if (!closing) {
          HTMLFontState heading;
          heading.size = level;
          Push(heading);
        } else if (Top().size == level) {
          Pop();
        }
      }
      break;
    case 'i':
      if (holds("img") && Quoted(token, &quoted)) {
        // Inside an open maker, such as a link, the image name becomes that maker's text instead
        // of making an image.
        if (current != nullptr) {
          current->text = quoted;
        } else if ((made = factory->MakeImg()) != nullptr) {
          made->text = quoted;
          done = true;
        }
      }
      break;
    case 'p':
      // </p> matches as well, because after is read past the slash, so both tags make a paragraph.
      if (after == '>') {
        made = factory->MakePara();
        done = true;
      }
      break;
    case 't':
      if (holds("title")) {
        if (closing) {
          *finished = current != nullptr;
          return current;
        }
        // The title stays open until </title> so that it collects its text.
        made = factory->MakeTitle();
      }
      break;
    default:
      break;
  }
  if (made != nullptr) {
    delete current;  // replaced before it was finished: makes nothing
    current = made;
    *finished = done;
  }
  // Attributes are added after the replacement, so a new maker gets its own tag's attributes; an
  // opening tag met inside an open maker adds to that maker.
  if (!closing && current != nullptr) AddAttributes(token, current->attributes);
  return current;
}

bool HTMLBuilder::Build(TBButtonMakerFactory* factory, const HTMLTokens& tokens) {
  // Without a factory nothing is parsed.
  if (factory == nullptr) return true;
  TBButtonMaker* current = nullptr;
  for (const std::string& token : tokens) {
    bool finished = false;
    current = ParseToken(factory, token, current, &finished);
    if (finished && current != nullptr) {
      // The font state passed is the stack's top when the maker finishes, not when it opened.
      current->Make(current->attributes, Top(), current->text, current->link);
      delete current;
      current = nullptr;
    }
  }
  delete current;  // a piece left open at the end of the page makes nothing
  return true;
}
