#include "tools/layoutbuild/layoutbuild.h"

#include <cerrno>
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

void Put(std::vector<uint8_t>& out, int64_t v, int width) {
  const int bytes = width < 0 ? -width : width;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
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
    default: return {};
  }
}

bool LayoutbuildParse(const std::string& text, LayoutbuildLayout& layout, std::string& error) {
  layout = LayoutbuildLayout{};
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string statement;
    if (!(words >> statement)) continue;
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (statement == "bitmaps") {
      if (rest.size() != 1) return fail("bitmaps takes one name");
      if (rest[0].size() >= 300) return fail("the bitmap set's name is longer than 299 characters");
      layout.bitmaps = rest[0];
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
    } else if (statement == "widget") {
      if (numbers.empty()) return fail("widget needs a type");
      LayoutbuildWidget widget;
      widget.type = static_cast<uint32_t>(numbers[0]);
      widget.line = number;
      const std::vector<int> fields = numbers[0] >= 0 && numbers[0] <= 0xFFFF ? LayoutbuildRecordFields(widget.type) : std::vector<int>{};
      if (fields.empty()) return fail("unknown widget type " + std::to_string(numbers[0]));
      if (numbers.size() - 1 != fields.size())
        return fail("widget type " + std::to_string(numbers[0]) + " takes " + std::to_string(fields.size()) + " numbers");
      for (size_t i = 0; i < fields.size(); ++i)
        if (!InRange(numbers[i + 1], fields[i])) return fail("field " + std::to_string(i + 1) + " is out of range");
      widget.fields.assign(numbers.begin() + 1, numbers.end());
      layout.widgets.push_back(widget);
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
    for (size_t i = 0; i < fields.size(); ++i) Put(record, w.fields[i], fields[i]);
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
