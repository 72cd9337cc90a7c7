/*
 * Turns a text layout into a Toolbox interface file. Each widget type has an ordered list of
 * fields: a byte width (negative when signed), a text, a name or a column list. LayoutbuildParse
 * splits each line into words and reads each widget against that list, either by position or as
 * NAME=VALUE pairs, keeping its numbers and texts in two flat lists in field order.
 * LayoutbuildWrite walks the same list again to pack each widget into a little-endian record, has
 * the TBInterface make the widget from that record, and saves the interface; both calls therefore
 * need the same further types.
 */
#include "tools/layoutbuild/layoutbuild.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>

#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/tbipushbutton.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/tbfile.h"

namespace {

// kind is the byte width, negative when signed (4 four bytes unsigned, -2 two bytes signed), or
// one of the LAYOUTBUILD_ kinds. A null name marks a slot that continues the named field before
// it; an empty name is never found by lookup, so in named form that field keeps its fallback.
LayoutbuildField Field(int kind, const char* name, int64_t fallback = 0) {
  LayoutbuildField f;
  f.kind = kind;
  f.name = name;
  f.fallback = fallback;
  return f;
}

LayoutbuildField TextField(int kind, const char* name) { return Field(kind, name); }

void Append(std::vector<LayoutbuildField>& to, std::initializer_list<LayoutbuildField> more) {
  to.insert(to.end(), more.begin(), more.end());
}

// A colour entry: in use, red, green, blue, alpha.
void AppendColour(std::vector<LayoutbuildField>& to, const char* name, std::initializer_list<int64_t> values) {
  // values needs five entries. The first slot carries the name and the other four are nameless
  // one-byte slots, so ink=0,0,0,0,255 sets the whole entry.
  const int64_t* v = values.begin();
  to.push_back(Field(1, name, v[0]));
  for (int i = 1; i < 5; ++i) to.push_back(Field(1, nullptr, v[i]));
}

// The button record every widget starts with.
std::vector<LayoutbuildField> ButtonFields() {
  // 16 slots; sounds is followed by three nameless slots, so it takes up to four numbers. In
  // positional form every slot, named or not, takes a word of its own.
  return {Field(4, "id"),     Field(4, "flags"),  Field(-2, "cursor"), Field(-2, "x"),      Field(-2, "y"),
          Field(2, "width"),  Field(2, "height"), Field(2, "nav"),     Field(2, "tag"),     Field(-2, "imagex"),
          Field(-2, "imagey"), Field(-2, "end"),  Field(-2, "sounds"), Field(-2, nullptr),  Field(-2, nullptr),
          Field(-2, nullptr)};
}

// The version written into each part of a record; those fields have empty names, so a named layout
// cannot change it.
constexpr int64_t kRecordVersion = 1000;

std::vector<LayoutbuildField> EditFields(int64_t style) {
  std::vector<LayoutbuildField> edit = ButtonFields();
  // maxlength defaults to -1 and mask to the '*' character; margins takes up to four numbers.
  Append(edit, {Field(4, "", kRecordVersion), Field(4, "word"), Field(4, "style", style), Field(-4, "maxlength", -1),
                Field(-2, "margins"), Field(-2, nullptr), Field(-2, nullptr), Field(-2, nullptr), Field(1, "mask", '*')});
  // The colour entries a field has when made without a record.
  AppendColour(edit, "ink", {0, 0, 0, 0, 255});
  AppendColour(edit, "back", {0, 255, 255, 255, 255});
  AppendColour(edit, "caret", {0, 0, 0, 0, 255});
  AppendColour(edit, "mark", {0, 0, 0, 255, 255});
  AppendColour(edit, "markink", {0, 0, 0, 0, 255});
  AppendColour(edit, "spare", {0, 0, 0, 0, 0});
  // The text is written with its length in front; the font is not.
  Append(edit, {TextField(LAYOUTBUILD_TEXT, "text"), TextField(LAYOUTBUILD_NAME, "font")});
  return edit;
}

std::vector<LayoutbuildField> ListFields() {
  std::vector<LayoutbuildField> list = ButtonFields();
  // columns is the one field of varying size: a count, then a width and flags for each column.
  Append(list, {Field(4, "", kRecordVersion), Field(4, "style"), Field(4, "rowheight"), Field(-4, "sort"),
                Field(LAYOUTBUILD_COLUMNS, "columns")});
  return list;
}

std::vector<LayoutbuildField> StringListFields() {
  std::vector<LayoutbuildField> strings = ListFields();
  // A string list repeats a version after the list's own fields.
  Append(strings, {Field(4, "", kRecordVersion), Field(4, "fontflags")});
  // The colour pairs a string list has when made without a record.
  AppendColour(strings, "normal", {1, 0, 0, 0, 255});
  AppendColour(strings, "normalback", {0, 0, 0, 0, 0});
  AppendColour(strings, "selected", {1, 164, 0, 0, 255});
  AppendColour(strings, "selectedback", {0, 0, 0, 0, 0});
  AppendColour(strings, "hot", {1, 164, 164, 164, 255});
  AppendColour(strings, "hotback", {0, 0, 0, 0, 0});
  AppendColour(strings, "selectedhot", {1, 255, 0, 0, 255});
  AppendColour(strings, "selectedhotback", {0, 0, 0, 0, 0});
  AppendColour(strings, "pressed", {1, 255, 255, 255, 255});
  AppendColour(strings, "pressedback", {0, 0, 0, 0, 0});
  Append(strings, {Field(4, "controlflags"), TextField(LAYOUTBUILD_NAME, "font")});
  return strings;
}

bool IsText(int kind) { return kind == LAYOUTBUILD_TEXT || kind == LAYOUTBUILD_NAME; }

// Accepts decimal or 0x hex with an optional leading '-'. It rejects an empty word, a lone '-', a
// '+' or a second sign, trailing characters, and values strtoll cannot hold. Example: -0x10 gives
// -16.
bool ParseNumber(const std::string& word, int64_t& value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const bool negative = word[0] == '-';
  const std::string digits = negative ? word.substr(1) : word;
  // The base is chosen from the digits after the sign, so the -0x form works.
  const long long v = std::strtoll(digits.c_str(), &end, digits.rfind("0x", 0) == 0 ? 16 : 10);
  if (errno != 0 || end == digits.c_str() || *end != 0 || digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
  value = negative ? -v : v;
  return true;
}

// n bytes hold 0 to 2^(8n) - 1, or -2^(8n-1) to 2^(8n-1) - 1 when the width is negative. Example:
// -2 allows -32768 to 32767, and 4 allows 0 to 4294967295.
bool InRange(int64_t v, int width) {
  const int bytes = width < 0 ? -width : width;
  const int64_t span = int64_t{1} << (bytes * 8);
  return width < 0 ? v >= -span / 2 && v < span / 2 : v >= 0 && v < span;
}

// The words of a line; a word starting with a quote runs to the closing quote, spaces and all,
// and so does the value of NAME="...".
using Word = LayoutbuildWord;

// i starts at the opening quote and on success ends one past the closing quote. A backslash keeps
// the next character, turning n and t into newline and tab, so a backslash before a quote puts a
// quote in the text.
bool ReadQuoted(const std::string& line, size_t& i, std::string& out, std::string& why) {
  for (++i; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      ++i;
      return true;
    }
    if (c == '\\' && i + 1 < line.size()) {
      c = line[++i];
      if (c == 'n') c = '\n';
      else if (c == 't') c = '\t';
    }
    out += c;
  }
  why = "a text has no closing quote";
  return false;
}

// Blanks are space, tab and carriage return. In a word of the form NAME="..." the quoted part is
// read without its quotes and the word ends at the closing quote, so font="a b" becomes the one
// quoted word font=a b. A quote anywhere else inside an unquoted word is kept as a character.
bool SplitWords(const std::string& line, std::vector<Word>& words, std::string& why) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  for (size_t i = 0; i < line.size();) {
    if (blank(line[i])) {
      ++i;
      continue;
    }
    Word w;
    if (line[i] == '"') {
      w.quoted = true;
      if (!ReadQuoted(line, i, w.text, why)) return false;
    } else {
      while (i < line.size() && !blank(line[i])) {
        if (line[i] == '"' && !w.text.empty() && w.text.back() == '=') {
          w.quoted = true;
          if (!ReadQuoted(line, i, w.text, why)) return false;
          break;
        }
        w.text += line[i++];
      }
    }
    words.push_back(w);
  }
  return true;
}

// A '#' outside a quoted text starts a comment.
void StripComment(std::string& line) {
  // Tracks whether it is inside a quoted text so a '#' there stays. Inside, a backslash skips the
  // next character, so an escaped quote does not end the text.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (quoted && line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && line[i] == '#') {
      line.erase(i);
      return;
    }
  }
}

// Little-endian, |width| bytes. Negative values go out in two's complement, so -1 at width -2
// gives FF FF.
void Put(std::vector<uint8_t>& out, int64_t v, int width) {
  const int bytes = width < 0 ? -width : width;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

// A counted text gets a four-byte length, without the terminator, in front, and every text ends
// with a zero byte. Example: OK counted gives 02 00 00 00, then 'O' and 'K', then 00.
void PutText(std::vector<uint8_t>& out, const std::string& text, bool counted) {
  if (counted) Put(out, static_cast<int64_t>(text.size()), 4);
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

// Further types are searched first, so they can replace a built-in type's fields. An unknown type
// gives an empty list, which LayoutbuildParse reports as an unknown widget type.
std::vector<LayoutbuildField> LayoutbuildRecordFields(uint32_t type, const LayoutbuildTypes& further) {
  for (const LayoutbuildType& t : further)
    if (t.type == type) return t.fields;
  switch (type) {
    case TBITYPE_USER: return ButtonFields();
    case TBITYPE_PUSH: {
      std::vector<LayoutbuildField> push = ButtonFields();
      Append(push, {Field(4, "", kRecordVersion), Field(4, "style", TBPUSH_DEFAULT_STYLE)});
      return push;
    }
    case TBITYPE_SCROLL_BAR: {
      std::vector<LayoutbuildField> bar = ButtonFields();
      // parts takes four numbers: the named slot and its three nameless ones.
      Append(bar, {Field(4, "", kRecordVersion), Field(4, "barflags", TBBAR_FLOAT | TBBAR_SNAP_BACK), Field(4, "buddy"),
                   Field(-2, "repeat", 4), Field(-2, "step", 1), Field(4, "parts"), Field(4, nullptr), Field(4, nullptr),
                   Field(4, nullptr)});
      return bar;
    }
    case TBITYPE_EDIT: return EditFields(0);
    case TBITYPE_TEXT_BOX: return EditFields(TBEDIT_READONLY | TBEDIT_MULTILINE);
    case TBITYPE_LIST: return ListFields();
    case TBITYPE_STRING_LIST: return StringListFields();
    default: return {};
  }
}

// A null or empty name finds nothing, so nameless slots and the version fields never match; the
// first field with that name wins.
int LayoutbuildFieldIndex(const std::vector<LayoutbuildField>& fields, const char* name) {
  if (name == nullptr || name[0] == 0) return -1;
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name != nullptr && std::strcmp(fields[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

// False when the name is unknown or names a text field.
bool LayoutbuildSetFallback(std::vector<LayoutbuildField>& fields, const char* name, int64_t value) {
  const int i = LayoutbuildFieldIndex(fields, name);
  if (i < 0 || IsText(fields[static_cast<size_t>(i)].kind)) return false;
  fields[static_cast<size_t>(i)].fallback = value;
  return true;
}

// The text fallback goes into the field's text, which ParseNamed uses for text fields the line
// does not name.
bool LayoutbuildSetFallback(std::vector<LayoutbuildField>& fields, const char* name, const std::string& text) {
  const int i = LayoutbuildFieldIndex(fields, name);
  if (i < 0 || !IsText(fields[static_cast<size_t>(i)].kind)) return false;
  fields[static_cast<size_t>(i)].text = text;
  return true;
}

namespace {

// The widget's fields from words[at] on, in the record's order.
bool ParsePositional(const std::vector<Word>& words, size_t at, const std::vector<LayoutbuildField>& fields,
                     uint32_t type, LayoutbuildWidget& widget, std::string& why) {
  // variable and texts only shape the error message.
  const bool variable = std::any_of(fields.begin(), fields.end(), [](const LayoutbuildField& f) { return f.kind == LAYOUTBUILD_COLUMNS; });
  const bool texts = std::any_of(fields.begin(), fields.end(), [](const LayoutbuildField& f) { return IsText(f.kind); });
  const std::string takes = "widget type " + std::to_string(type) + " takes " + std::to_string(fields.size()) +
                            (texts ? " numbers and texts" : " numbers") + (variable ? " and its columns" : "");
  // Reads the next word as an unquoted number and moves past it; a missing word gets the message
  // saying how many fields the type takes.
  auto numberAt = [&](int64_t& v) {
    if (at >= words.size()) {
      why = takes;
      return false;
    }
    if (words[at].quoted || !ParseNumber(words[at].text, v)) {
      why = "\"" + words[at].text + "\" is no number";
      return false;
    }
    ++at;
    return true;
  };
  size_t field = 0;
  for (const LayoutbuildField& f : fields) {
    ++field;
    if (IsText(f.kind)) {
      if (at >= words.size()) {
        why = takes;
        return false;
      }
      if (!words[at].quoted) {
        why = "field " + std::to_string(field) + " is a quoted text";
        return false;
      }
      // Names must be under 300 characters; texts have no limit.
      if (f.kind == LAYOUTBUILD_NAME && words[at].text.size() >= 300) {
        why = "a name is longer than 299 characters";
        return false;
      }
      widget.texts.push_back(words[at++].text);
      continue;
    }
    int64_t v = 0;
    if (!numberAt(v)) return false;
    if (f.kind == LAYOUTBUILD_COLUMNS) {
      // A column count runs from 0 to 32767. It is stored in fields, followed by its 2 x count
      // column numbers, each four bytes unsigned.
      if (!InRange(v, -2) || v < 0) {
        why = "field " + std::to_string(field) + " is out of range";
        return false;
      }
      widget.fields.push_back(v);
      for (int64_t k = 0; k < 2 * v; ++k) {
        int64_t c = 0;
        if (!numberAt(c)) return false;
        if (!InRange(c, 4)) {
          why = "a column field is out of range";
          return false;
        }
        widget.fields.push_back(c);
      }
      continue;
    }
    if (!InRange(v, f.kind)) {
      why = "field " + std::to_string(field) + " is out of range";
      return false;
    }
    widget.fields.push_back(v);
  }
  // Words left over mean the line gave too many values.
  if (at != words.size()) {
    why = takes;
    return false;
  }
  return true;
}

// NAME=VALUE words from words[at] on; every field not named takes its fallback.
bool ParseNamed(const std::vector<Word>& words, size_t at, const std::vector<LayoutbuildField>& fields, uint32_t type,
                LayoutbuildWidget& widget, std::string& why) {
  // Every field starts at its fallback, and text fields start at their text fallback.
  std::vector<int64_t> values;
  std::vector<std::string> texts;
  std::vector<std::vector<int64_t>> columns(fields.size());
  std::vector<bool> named(fields.size(), false);
  for (const LayoutbuildField& f : fields) {
    values.push_back(f.fallback);
    texts.push_back(f.text);
  }
  for (; at < words.size(); ++at) {
    const Word& w = words[at];
    const size_t equals = w.text.find('=');
    // A word without '=', or starting with it, is rejected, so a named line cannot carry
    // positional values.
    if (equals == std::string::npos || equals == 0) {
      why = "\"" + w.text + "\" is no NAME=VALUE";
      return false;
    }
    const std::string name = w.text.substr(0, equals), value = w.text.substr(equals + 1);
    const int found = LayoutbuildFieldIndex(fields, name.c_str());
    if (found < 0) {
      why = "widget type " + std::to_string(type) + " has no field \"" + name + "\"";
      return false;
    }
    const size_t i = static_cast<size_t>(found);
    // A field named twice is an error, even when both values agree.
    if (named[i]) {
      why = "\"" + name + "\" is named twice";
      return false;
    }
    named[i] = true;
    const int kind = fields[i].kind;
    if (IsText(kind)) {
      if (!w.quoted) {
        why = "\"" + name + "\" is a quoted text";
        return false;
      }
      if (kind == LAYOUTBUILD_NAME && value.size() >= 300) {
        why = "a name is longer than 299 characters";
        return false;
      }
      texts[i] = value;
      continue;
    }
    if (w.quoted) {
      why = "\"" + name + "\" takes numbers";
      return false;
    }
    // Values are separated by commas. getline drops an empty last piece, so the check after the
    // loop catches a trailing comma; an empty piece in the middle fails ParseNumber.
    std::vector<int64_t> numbers;
    std::istringstream list(value);
    for (std::string one; std::getline(list, one, ',');) {
      int64_t v = 0;
      if (!ParseNumber(one, v)) {
        why = "\"" + one + "\" is no number";
        return false;
      }
      numbers.push_back(v);
    }
    if (numbers.empty() || value.back() == ',') {
      why = "\"" + name + "\" has no value";
      return false;
    }
    if (kind == LAYOUTBUILD_COLUMNS) {
      // The list must be exactly a count and 2 x count numbers. Example: columns=2,80,0,120,1 is
      // count 2 with two pairs of width and flags.
      if (!InRange(numbers[0], -2) || numbers[0] < 0 || numbers.size() != static_cast<size_t>(1 + 2 * numbers[0])) {
        why = "\"" + name + "\" takes a count, then a width and flags per column";
        return false;
      }
      for (size_t k = 1; k < numbers.size(); ++k)
        if (!InRange(numbers[k], 4)) {
          why = "a column field is out of range";
          return false;
        }
      columns[i] = numbers;
      continue;
    }
    // room counts this field and the nameless slots after it. Example: sounds=1,2 fills sounds and
    // the first of its three nameless slots, leaving the other two at their fallbacks, while
    // sounds=1,2,3,4,5 is rejected.
    size_t room = 1;
    while (i + room < fields.size() && fields[i + room].name == nullptr) ++room;
    if (numbers.size() > room) {
      why = "\"" + name + "\" takes at most " + std::to_string(room) + " numbers";
      return false;
    }
    for (size_t k = 0; k < numbers.size(); ++k) {
      // Each number is checked against the width of its own slot.
      if (!InRange(numbers[k], fields[i + k].kind)) {
        why = "\"" + name + "\" is out of range";
        return false;
      }
      values[i + k] = numbers[k];
    }
  }
  // Values go out in field order, as in ParsePositional, so LayoutbuildWrite reads both forms
  // alike; a columns field the line does not name becomes a count of 0.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (IsText(fields[i].kind)) {
      widget.texts.push_back(texts[i]);
    } else if (fields[i].kind == LAYOUTBUILD_COLUMNS) {
      if (columns[i].empty()) widget.fields.push_back(0);
      widget.fields.insert(widget.fields.end(), columns[i].begin(), columns[i].end());
    } else {
      widget.fields.push_back(values[i]);
    }
  }
  return true;
}

}  // namespace

bool LayoutbuildSplitLine(const std::string& line, std::vector<LayoutbuildWord>& words, std::string& why) {
  // Comments are stripped before splitting, and words is emptied first.
  std::string text = line;
  StripComment(text);
  words.clear();
  return SplitWords(text, words, why);
}

bool LayoutbuildNumber(const std::string& word, int64_t& value) { return ParseNumber(word, value); }

// layout is reset first, and each error is prefixed with its line number counted from 1. Blank and
// comment-only lines are skipped; a later bitmaps or sounds line replaces an earlier one.
bool LayoutbuildParse(const std::string& text, LayoutbuildLayout& layout, std::string& error, const LayoutbuildTypes& further) {
  layout = LayoutbuildLayout{};
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    std::vector<Word> words;
    std::string why;
    if (!LayoutbuildSplitLine(line, words, why)) return fail(why);
    if (words.empty()) continue;
    const std::string statement = words[0].text;
    std::vector<std::string> rest;
    for (size_t i = 1; i < words.size(); ++i) rest.push_back(words[i].text);
    if (statement == "bitmaps") {
      if (rest.size() != 1) return fail("bitmaps takes one name");
      if (rest[0].size() >= 300) return fail("the bitmap set's name is longer than 299 characters");
      layout.bitmaps = rest[0];
      continue;
    }
    if (statement == "widget") {
      LayoutbuildWidget widget;
      widget.line = number;
      int64_t type = -1;
      // The type must be an unquoted number. Types outside 0 to 0xFFFF and types with no field
      // list are both reported as unknown.
      if (words.size() < 2 || words[1].quoted || !ParseNumber(words[1].text, type)) return fail("widget needs a type");
      const std::vector<LayoutbuildField> fields =
          type >= 0 && type <= 0xFFFF ? LayoutbuildRecordFields(static_cast<uint32_t>(type), further) : std::vector<LayoutbuildField>{};
      if (fields.empty()) return fail("unknown widget type " + std::to_string(type));
      widget.type = static_cast<uint32_t>(type);
      // The third word alone picks the form: an '=' in it means named.
      const bool named = words.size() > 2 && words[2].text.find('=') != std::string::npos;
      if (!(named ? ParseNamed(words, 2, fields, widget.type, widget, why)
                  : ParsePositional(words, 2, fields, widget.type, widget, why)))
        return fail(why);
      layout.widgets.push_back(widget);
      continue;
    }
    // Any other statement takes only numbers, and they are checked before the statement's name.
    std::vector<int64_t> numbers;
    for (const std::string& w : rest) {
      int64_t v = 0;
      if (!ParseNumber(w, v)) return fail("\"" + w + "\" is no number");
      numbers.push_back(v);
    }
    if (statement == "sounds") {
      // Four signed two-byte ids, stored in layout.sounds in order.
      if (numbers.size() != 4) return fail("sounds takes four numbers");
      for (int i = 0; i < 4; ++i) {
        if (!InRange(numbers[i], -2)) return fail("a sound id is out of range");
        layout.sounds[i] = static_cast<int32_t>(numbers[i]);
      }
    } else {
      return fail("unknown statement \"" + statement + "\"");
    }
  }
  return true;
}

bool LayoutbuildWrite(const LayoutbuildLayout& layout, const std::string& fileName, std::string& error) {
  // Builds into a fresh interface with no further types.
  TBInterface plain;
  return LayoutbuildWrite(layout, plain, fileName, error);
}

bool LayoutbuildWrite(const LayoutbuildLayout& layout, TBInterface& built, const std::string& fileName, std::string& error,
                      const LayoutbuildTypes& further) {
  if (layout.widgets.empty()) {
    error = "the layout has no widgets";
    return false;
  }
  // A nonzero group marks an interface that has already been built into.
  if (built.group != 0) {
    error = "the layout to build into is not empty";
    return false;
  }
  built.SetBitmapSet(layout.bitmaps.c_str());
  for (int i = 0; i < 4; ++i) built.defaultSounds[i] = layout.sounds[i];
  // Each build takes a new group number 100 past the last one from the shared counter, and every
  // widget made here gets it.
  TBInterfaceGroupCounter += 100;
  built.group = TBInterfaceGroupCounter;
  bool ok = true;
  for (const LayoutbuildWidget& w : layout.widgets) {
    // The fields come from the type again, so further must match what LayoutbuildParse was given;
    // if the list differs, the at() calls throw std::out_of_range once the stored values run
    // short.
    const std::vector<LayoutbuildField> fields = LayoutbuildRecordFields(w.type, further);
    std::vector<uint8_t> record;
    size_t next = 0, text = 0;
    for (const LayoutbuildField& f : fields) {
      if (IsText(f.kind)) {
        // Text fields take widget.texts in order and the others widget.fields. A columns field
        // reads its count, written in two bytes, and then 2 x count numbers of four bytes each.
        PutText(record, w.texts.at(text++), f.kind == LAYOUTBUILD_TEXT);
      } else if (f.kind == LAYOUTBUILD_COLUMNS) {
        const int64_t n = w.fields.at(next++);
        Put(record, n, -2);
        for (int64_t k = 0; k < 2 * n; ++k) Put(record, w.fields.at(next++), 4);
      } else {
        Put(record, w.fields.at(next++), f.kind);
      }
    }
    // The id is the first stored number, which is the first field of every built-in type; 0 and
    // the two TBFOCUS ids are refused.
    const int64_t id = w.fields.at(0);
    if (id == 0 || id == TBFOCUS_DEFAULT || id == TBFOCUS_CANCEL) {
      error = "line " + std::to_string(w.line) + ": id " + std::to_string(id) + " is reserved";
      ok = false;
      break;
    }
    TBFile recordFile;
    // The widget is made by reading back, from memory, the record just packed.
    recordFile.OpenMemory(record.data(), static_cast<uint32_t>(record.size()), "rb");
    TBIButton* widget = built.CreateButton(w.type, &recordFile);
    if (widget == nullptr) {
      error = "line " + std::to_string(w.line) + ": the widget cannot be made";
      ok = false;
      break;
    }
    widget->group = built.group;
    widget->owner = &built;
    // A return of 0 means the id is already in use; the widget is not kept, so it is deleted here.
    if (TBAddHotspot(widget) == 0) {
      delete widget;
      error = "line " + std::to_string(w.line) + ": id " + std::to_string(id) + " is used twice";
      ok = false;
      break;
    }
  }
  // After any widget error the loop has stopped, and no file is written.
  if (ok) {
    TBFile out;
    ok = out.Open(fileName.c_str(), "wb") && built.Save(&out);
    // Close is called whatever Open and Save returned, and ok needs all three to succeed.
    ok = out.Close() == 0 && ok;
    if (!ok) error = "cannot write " + fileName;
  }
  // Clear is called after every attempt that gets past the two opening checks, whether the write
  // succeeded or not.
  built.Clear();
  return ok;
}
