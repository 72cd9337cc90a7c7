#include "toolbox/interface/html/layout.h"

#include <algorithm>
#include <cstdlib>

#include "toolbox/tbregistry.h"

namespace {

struct Key {
  const char* name;
  int32_t HTMLSettings::*field;
};

// In the order they are read; "columns" copies "Width" as read, after "InitialY".
constexpr Key kKeys[] = {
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

}  // namespace

void HTMLSettings::Read(TBRegistry& store) {
  const HTMLSettings defaults;
  for (const Key& key : kKeys)
    this->*key.field = key.name != nullptr ? store.ReadInt("HTMLControl", key.name, defaults.*key.field) : width;
}

void HTMLLayout::Reset(int32_t columnCount) {
  columns.assign(static_cast<size_t>(std::clamp(columnCount, 0, 1 << 16)), 0);
  cursor = 0;
  pageHeight = 0;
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
    for (int32_t c = from; c < to; ++c) {
      const int32_t grown = std::abs(columns[c]) + settings.heightBetween + height;
      columns[c] = align == HTML_RIGHT ? -grown : grown;
    }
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
  for (int32_t c = std::max(from, 0); c < Count(); ++c) {
    if (columns[c] >= 0 ? columns[c] < m : -columns[c] < m) columns[c] = m;
  }
}

void HTMLLayout::LineBreak(const HTMLSettings& settings) {
  if (cursor < settings.initialX || Count() == 0) return;
  const int32_t at = std::min(cursor - settings.initialX, Count() - 1);
  const int32_t m = std::abs(columns[at]);
  int32_t c = at;
  while (c > 0 && std::abs(columns[c - 1]) <= m) --c;
  cursor = c;
  RaiseFrom(c, m);
}

void HTMLLayout::Paragraph(const HTMLSettings& settings) {
  int32_t highest = 0;
  for (int32_t h : columns) highest = std::max(highest, std::abs(h));
  RaiseFrom(0, highest + 2 * settings.heightBetween);
  cursor = 0;
}

int32_t HTMLLayout::RoomLeft() const {
  if (cursor >= Count()) return -1;
  const int32_t level = std::abs(columns[cursor]);
  int32_t c = cursor;
  while (c < Count() && std::abs(columns[c]) <= level) ++c;
  return c - cursor - 1;
}
