#include "toolbox/interface/html/layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "toolbox/tbregistry.h"
#include "toolbox/tbstring.h"

namespace {

struct SettingKey {
  const char* name;
  int32_t HTMLSettings::*field;
};

// In the order they are read; "columns" copies "Width" as read, after "InitialY".
constexpr SettingKey kKeys[] = {
    {"TextId", &HTMLSettings::textId},           {"Width", &HTMLSettings::width},
    {"Height", &HTMLSettings::height},           {"WidthFudge", &HTMLSettings::widthFudge},
    {"WidthBetween", &HTMLSettings::widthBetween}, {"HeightBetween", &HTMLSettings::heightBetween},
    {"InitialX", &HTMLSettings::initialX},       {"InitialY", &HTMLSettings::initialY},
    {nullptr, &HTMLSettings::columns},           {"InitialH", &HTMLSettings::initialH},
    {"aviWidth", &HTMLSettings::aviWidth},       {"aviHeight", &HTMLSettings::aviHeight},
    {"scrollWidth", &HTMLSettings::scrollWidth}, {"useFontNum", &HTMLSettings::useFontNum},
    {"rightMargin", &HTMLSettings::rightMargin}, {"bottomMargin", &HTMLSettings::bottomMargin},
    {"DefaultBGR", &HTMLSettings::defaultBGR},   {"DefaultBGB", &HTMLSettings::defaultBGB},
    {"DefaultBGG", &HTMLSettings::defaultBGG},
};

// The section's key names as one list, or null when the store cannot list them whole (the
// list fills the store's result buffer): then every key is asked for.
char* StoredNames(TBRegistry& store) {
  constexpr size_t kWhole = 3800;
  char* names = store.ReadString("HTMLControl", nullptr, nullptr);
  size_t used = 0;
  while (names != nullptr && names[used] != 0 && used < kWhole) used += std::strlen(names + used) + 1;
  if (used < kWhole) return names;
  std::free(names);
  return nullptr;
}

bool Listed(const char* names, const char* name) {
  if (names == nullptr) return true;
  for (const char* n = names; *n != 0; n += std::strlen(n) + 1)
    if (TBStrICmp(n, name) == 0) return true;
  return false;
}

}  // namespace

void HTMLSettings::Read(TBRegistry& store) {
  const HTMLSettings defaults;
  // A key the section does not hold keeps its default without a read of the store.
  char* names = StoredNames(store);
  for (const SettingKey& key : kKeys) {
    if (key.name == nullptr)
      this->*key.field = width;
    else if (Listed(names, key.name))
      this->*key.field = store.ReadInt("HTMLControl", key.name, defaults.*key.field);
    else
      this->*key.field = defaults.*key.field;
  }
  std::free(names);
}

void HTMLLayout::Reset(int32_t columnCount) {
  columns.assign(static_cast<size_t>(std::clamp(columnCount, 0, 1 << 16)), 0);
  tallest_.assign((columns.size() + kBlock - 1) / kBlock, 0);
  cursor = 0;
  pageHeight = 0;
}

void HTMLLayout::Retally(int32_t from, int32_t to) {
  const int32_t count = Count();
  const int32_t* heights = columns.data();
  for (int32_t b = std::max(from, 0) / kBlock; b * kBlock < to; ++b) {
    // Bounds fixed before the loop, so that it runs over the block in vectors.
    const int32_t end = std::min((b + 1) * kBlock, count);
    int32_t most = 0;
    for (int32_t c = b * kBlock; c < end; ++c) {
      const int32_t h = heights[c] < 0 ? -heights[c] : heights[c];
      most = h > most ? h : most;
    }
    tallest_[static_cast<size_t>(b)] = most;
  }
}

void HTMLLayout::Grew(int32_t from, int32_t to, int64_t added) {
  if (added < 0 || added > INT32_MAX) {
    Retally(from, to);
    return;
  }
  const int32_t count = Count();
  for (int32_t b = from / kBlock; b * kBlock < to; ++b) {
    const int32_t start = b * kBlock;
    const int32_t end = std::min(start + kBlock, count);
    // Every column of a block inside the range grew by `added`: so did its tallest. In a block
    // the range only enters, the others stayed as they were: the tallest is the old one or one
    // of those that grew.
    int32_t& most = tallest_[static_cast<size_t>(b)];
    if (start >= from && end <= to) {
      most += static_cast<int32_t>(added);
      continue;
    }
    for (int32_t c = std::max(start, from); c < std::min(end, to); ++c) most = std::max(most, std::abs(columns[c]));
  }
}

int32_t HTMLLayout::FirstAbove(int32_t from, int32_t level) const {
  const int32_t count = Count();
  int32_t c = from;
  for (; c < count && c % kBlock != 0; ++c)
    if (std::abs(columns[c]) > level) return c;
  // A last block shorter than the others ends the page: its tally would also count the columns
  // before `from`.
  if (c >= count) return count;
  int32_t b = c / kBlock;
  while (b * kBlock < count && tallest_[static_cast<size_t>(b)] <= level) ++b;
  for (c = b * kBlock; c < count; ++c)
    if (std::abs(columns[c]) > level) return c;
  return count;
}

int32_t HTMLLayout::RunStart(int32_t to, int32_t level) const {
  int32_t c = to;
  for (; c > 0 && c % kBlock != 0; --c)
    if (std::abs(columns[c - 1]) > level) return c;
  int32_t b = c / kBlock - 1;
  while (b >= 0 && tallest_[static_cast<size_t>(b)] <= level) --b;
  for (c = (b + 1) * kBlock; c > 0; --c)
    if (std::abs(columns[c - 1]) > level) return c;
  return 0;
}

HTMLPlacement HTMLLayout::Place(int32_t width, int32_t height, int32_t align, const HTMLSettings& settings) {
  HTMLPlacement at;
  const int32_t count = Count();
  const int64_t span = std::max<int64_t>(int64_t{width} + settings.widthBetween, 1);
  if (count > 0) {
    int32_t from = cursor;
    if (align == HTML_RIGHT) {
      from = static_cast<int32_t>(std::max<int64_t>(count - span, 0));
    } else if (align == HTML_CENTRE) {
      // Centred in the page's width on the current line, unless the line is filled past that.
      const int64_t page = std::clamp<int64_t>(settings.width, 0, count);
      from = std::max(cursor, static_cast<int32_t>(std::max<int64_t>((page - span) / 2, 0)));
    }
    from = std::min(from, count - 1);
    const int32_t to = static_cast<int32_t>(std::min<int64_t>(from + span, count));
    at.x = from;
    at.y = std::abs(columns[from]);
    // Columns under a right-aligned piece are kept negative.
    const int32_t between = settings.heightBetween;
    int32_t* heights = columns.data();
    if (align == HTML_RIGHT) {
      for (int32_t c = from; c < to; ++c) heights[c] = -((heights[c] < 0 ? -heights[c] : heights[c]) + between + height);
    } else {
      for (int32_t c = from; c < to; ++c) heights[c] = (heights[c] < 0 ? -heights[c] : heights[c]) + between + height;
    }
    Grew(from, to, int64_t{between} + height);
    if (align != HTML_RIGHT) {
      cursor = to;
      if (cursor >= count) LineBreak(settings);
    }
  }
  at.x += settings.initialX;
  pageHeight = std::max(pageHeight, at.y + height + settings.bottomMargin);
  return at;
}

void HTMLLayout::RaiseFrom(int32_t from, int32_t m) {
  from = std::max(from, 0);
  int32_t* heights = columns.data();
  for (int32_t c = from; c < Count(); ++c) heights[c] = heights[c] < m && heights[c] > -m ? m : heights[c];
  // A column's magnitude became the larger of its own and m: so did a whole block's tallest.
  const int32_t whole = (from + kBlock - 1) / kBlock;
  Retally(from, std::min(whole * kBlock, Count()));
  for (size_t b = static_cast<size_t>(whole); b < tallest_.size(); ++b) tallest_[b] = std::max(tallest_[b], m);
}

void HTMLLayout::LineBreak(const HTMLSettings& settings) {
  if (cursor < settings.initialX || Count() == 0) return;
  const int32_t at = std::min(cursor - settings.initialX, Count() - 1);
  const int32_t m = std::abs(columns[at]);
  const int32_t c = RunStart(at, m);
  cursor = c;
  RaiseFrom(c, m);
}

void HTMLLayout::Paragraph(const HTMLSettings& settings) {
  int32_t highest = 0;
  for (int32_t most : tallest_) highest = std::max(highest, most);
  const int32_t m = highest + 2 * settings.heightBetween;
  if (m > highest) {
    // Every column is lower than m: all of them become m, right-aligned ones too.
    std::fill(columns.begin(), columns.end(), m);
    std::fill(tallest_.begin(), tallest_.end(), m);
  } else {
    RaiseFrom(0, m);
  }
  cursor = 0;
}

int32_t HTMLLayout::RoomLeft() const {
  if (cursor >= Count()) return -1;
  return FirstAbove(cursor, std::abs(columns[cursor])) - cursor - 1;
}
