#include "tools/layoutbuild/layoutbuild.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/tbfile.h"

namespace {

// The button record every widget starts with.
const std::vector<int> kButtonRecord = {4, 4, -2, -2, -2, 2, 2, 2, 2, -2, -2, -2, -2, -2, -2, -2};

bool ParseNumber(const std::string& word, int64_t& value) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const bool negative = word[0] == '-';
  const std::string digits = negative ? word.substr(1) : word;
  const long long v = std::strtoll(digits.c_str(), &end, digits.rfind("0x", 0) == 0 ? 16 : 10);
  if (errno != 0 || end == digits.c_str() || *end != 0 || digits.empty() || digits[0] == '-' || digits[0] == '+') return false;
  value = negative ? -v : v;
  return true;
}

bool InRange(int64_t v, int width) {
  const int bytes = width < 0 ? -width : width;
  const int64_t span = int64_t{1} << (bytes * 8);
  return width < 0 ? v >= -span / 2 && v < span / 2 : v >= 0 && v < span;
}

// The words of a line; a word starting with a quote runs to the closing quote, spaces and all.
struct Word {
  std::string text;
  bool quoted = false;
};

bool SplitWords(const std::string& line, std::vector<Word>& words, std::string& why) {
  for (size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    Word w;
    if (line[i] != '"') {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w.text += line[i++];
      words.push_back(w);
      continue;
    }
    w.quoted = true;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
      char c = line[i];
      if (c == '"') {
        closed = true;
        ++i;
        break;
      }
      if (c == '\\' && i + 1 < line.size()) {
        c = line[++i];
        if (c == 'n') c = '\n';
        else if (c == 't') c = '\t';
      }
      w.text += c;
    }
    if (!closed) {
      why = "a text has no closing quote";
      return false;
    }
    words.push_back(w);
  }
  return true;
}

void Put(std::vector<uint8_t>& out, int64_t v, int width) {
  const int bytes = width < 0 ? -width : width;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& text, bool counted) {
  if (counted) Put(out, static_cast<int64_t>(text.size()), 4);
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

std::vector<int> ListFields() {
  std::vector<int> list = kButtonRecord;
  list.insert(list.end(), {4, 4, 4, -4, LAYOUTBUILD_COLUMNS});  // version, style, row height, order, columns
  return list;
}

}  // namespace

std::vector<int> LayoutbuildRecordFields(uint32_t type) {
  switch (type) {
    case TBITYPE_USER: return kButtonRecord;
    case TBITYPE_PUSH: {
      std::vector<int> push = kButtonRecord;
      push.insert(push.end(), {4, 4});  // record version, style
      return push;
    }
    case TBITYPE_SCROLL_BAR: {
      std::vector<int> bar = kButtonRecord;
      bar.insert(bar.end(), {4, 4, 4, -2, -2, 4, 4, 4, 4});  // version, flags, buddy, repeat, step, part tags
      return bar;
    }
    case TBITYPE_EDIT:
    case TBITYPE_TEXT_BOX: {
      std::vector<int> edit = kButtonRecord;
      edit.insert(edit.end(), {4, 4, 4, -4, -2, -2, -2, -2, 1});  // version, word, style, maximum, margins, mask
      edit.insert(edit.end(), 30, 1);                             // six colour entries
      edit.insert(edit.end(), {LAYOUTBUILD_TEXT, LAYOUTBUILD_NAME});
      return edit;
    }
    case TBITYPE_LIST: return ListFields();
    case TBITYPE_STRING_LIST: {
      std::vector<int> strings = ListFields();
      strings.insert(strings.end(), {4, 4});  // version, font flags
      strings.insert(strings.end(), 50, 1);   // ten colour entries
      strings.insert(strings.end(), {4, LAYOUTBUILD_NAME});
      return strings;
    }
    default: return {};
  }
}

bool LayoutbuildParse(const std::string& text, LayoutbuildLayout& layout, std::string& error) {
  layout = LayoutbuildLayout{};
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    std::vector<Word> words;
    std::string why;
    if (!SplitWords(line, words, why)) return fail(why);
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
      if (words.size() < 2 || words[1].quoted || !ParseNumber(words[1].text, type)) return fail("widget needs a type");
      const std::vector<int> fields = type >= 0 && type <= 0xFFFF ? LayoutbuildRecordFields(static_cast<uint32_t>(type)) : std::vector<int>{};
      if (fields.empty()) return fail("unknown widget type " + std::to_string(type));
      widget.type = static_cast<uint32_t>(type);
      const bool variable = std::find(fields.begin(), fields.end(), LAYOUTBUILD_COLUMNS) != fields.end();
      const bool texts = std::find(fields.begin(), fields.end(), LAYOUTBUILD_NAME) != fields.end();
      const std::string takes = "widget type " + std::to_string(type) + " takes " + std::to_string(fields.size()) +
                                (texts ? " numbers and texts" : " numbers") + (variable ? " and its columns" : "");
      size_t at = 2, field = 0;
      auto numberAt = [&](int64_t& v) {
        if (at >= words.size()) return fail(takes);
        if (words[at].quoted || !ParseNumber(words[at].text, v)) return fail("\"" + words[at].text + "\" is no number");
        ++at;
        return true;
      };
      for (int f : fields) {
        ++field;
        if (f == LAYOUTBUILD_TEXT || f == LAYOUTBUILD_NAME) {
          if (at >= words.size()) return fail(takes);
          if (!words[at].quoted) return fail("field " + std::to_string(field) + " is a quoted text");
          if (f == LAYOUTBUILD_NAME && words[at].text.size() >= 300) return fail("a name is longer than 299 characters");
          widget.texts.push_back(words[at++].text);
          continue;
        }
        int64_t v = 0;
        if (!numberAt(v)) return false;
        if (f == LAYOUTBUILD_COLUMNS) {
          if (!InRange(v, -2) || v < 0) return fail("field " + std::to_string(field) + " is out of range");
          widget.fields.push_back(v);
          for (int64_t k = 0; k < 2 * v; ++k) {
            int64_t c = 0;
            if (!numberAt(c)) return false;
            if (!InRange(c, 4)) return fail("a column field is out of range");
            widget.fields.push_back(c);
          }
          continue;
        }
        if (!InRange(v, f)) return fail("field " + std::to_string(field) + " is out of range");
        widget.fields.push_back(v);
      }
      if (at != words.size()) return fail(takes);
      layout.widgets.push_back(widget);
      continue;
    }
    std::vector<int64_t> numbers;
    for (const std::string& w : rest) {
      int64_t v = 0;
      if (!ParseNumber(w, v)) return fail("\"" + w + "\" is no number");
      numbers.push_back(v);
    }
    if (statement == "sounds") {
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
  if (layout.widgets.empty()) {
    error = "the layout has no widgets";
    return false;
  }
  TBInterface built;
  built.SetBitmapSet(layout.bitmaps.c_str());
  for (int i = 0; i < 4; ++i) built.defaultSounds[i] = layout.sounds[i];
  TBInterfaceGroupCounter += 100;
  built.group = TBInterfaceGroupCounter;
  bool ok = true;
  for (const LayoutbuildWidget& w : layout.widgets) {
    const std::vector<int> fields = LayoutbuildRecordFields(w.type);
    std::vector<uint8_t> record;
    size_t next = 0, text = 0;
    for (int f : fields) {
      if (f == LAYOUTBUILD_TEXT || f == LAYOUTBUILD_NAME) {
        PutText(record, w.texts.at(text++), f == LAYOUTBUILD_TEXT);
      } else if (f == LAYOUTBUILD_COLUMNS) {
        const int64_t n = w.fields.at(next++);
        Put(record, n, -2);
        for (int64_t k = 0; k < 2 * n; ++k) Put(record, w.fields.at(next++), 4);
      } else {
        Put(record, w.fields.at(next++), f);
      }
    }
    const int64_t id = w.fields[0];
    if (id == 0 || id == TBFOCUS_DEFAULT || id == TBFOCUS_CANCEL) {
      error = "line " + std::to_string(w.line) + ": id " + std::to_string(id) + " is reserved";
      ok = false;
      break;
    }
    TBFile recordFile;
    recordFile.OpenMemory(record.data(), static_cast<uint32_t>(record.size()), "rb");
    TBIButton* widget = built.CreateButton(w.type, &recordFile);
    if (widget == nullptr) {
      error = "line " + std::to_string(w.line) + ": the widget cannot be made";
      ok = false;
      break;
    }
    widget->group = built.group;
    if (TBAddHotspot(widget) == 0) {
      delete widget;
      error = "line " + std::to_string(w.line) + ": id " + std::to_string(id) + " is used twice";
      ok = false;
      break;
    }
  }
  if (ok) {
    TBFile out;
    ok = out.Open(fileName.c_str(), "wb") && built.Save(&out);
    ok = out.Close() == 0 && ok;
    if (!ok) error = "cannot write " + fileName;
  }
  built.Clear();
  return ok;
}
