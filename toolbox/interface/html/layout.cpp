/*
 * Reads the HTMLControl settings and runs the column engine. Heights are kept in runs_, sorted by
 * start with the first at column 0. RunAt finds a run by binary search, StartRunAt splits one so
 * that a range begins on a run boundary, and Merge joins equal neighbours after every change.
 * Place raises the runs a piece spans and moves the cursor. LineBreak and Paragraph raise the
 * columns from a start column so the next line lies below, and RoomLeft measures the free stretch
 * from the cursor.
 */
#include "toolbox/interface/html/layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "toolbox/tbregistry.h"
#include "toolbox/tbstring.h"

namespace {

// Pairs a key name with the HTMLSettings member it fills; a null name marks a member that is
// copied rather than read.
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
  // With no list, every key is asked of the store.
  if (names == nullptr) return true;
  for (const char* n = names; *n != 0; n += std::strlen(n) + 1)
    if (TBStrICmp(n, name) == 0) return true;
  return false;
}

}  // namespace

void HTMLSettings::Read(TBRegistry& store) {
  // A default-built instance supplies each member's fallback, whatever *this held before.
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
  // The count is clamped to 0..65536; a positive count starts as one run of height 0 at column 0,
  // and a count of 0 leaves no runs.
  count_ = std::clamp(columnCount, 0, 1 << 16);
  runs_.assign(count_ > 0 ? 1 : 0, Run{0, 0});
  cursor = 0;
  pageHeight = 0;
}

size_t HTMLLayout::RunAt(int32_t c) const {
  // upper_bound finds the first run starting after c, and the run before it holds c; e.g. starts
  // 0, 10, 25 and c = 12 give 2 - 1 = 1.
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), c, [](int32_t at, const Run& r) { return at < r.start; });
  return static_cast<size_t>(after - runs_.begin()) - 1;
}

size_t HTMLLayout::StartRunAt(int32_t c) {
  // A column at or past the count names the end, so a range ending at the count needs no split.
  if (c >= count_) return runs_.size();
  const size_t i = RunAt(c);
  if (runs_[i].start == c) return i;
  // Both halves keep the height, e.g. {10, h} split at 15 gives {10, h} and {15, h}. Place splits
  // at from before to, and since to lies after from, the first index stays valid.
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, Run{c, runs_[i].height});
  return i + 1;
}

void HTMLLayout::Merge() {
  size_t kept = 0;
  for (size_t i = 1; i < runs_.size(); ++i) {
    // kept is the last run retained; a run of the same height is dropped, so its columns fall to
    // that run.
    if (runs_[i].height == runs_[kept].height) continue;
    runs_[++kept] = runs_[i];
  }
  // min keeps an empty vector empty.
  runs_.resize(std::min(kept + 1, runs_.size()));
}

int32_t HTMLLayout::Column(int32_t c) const { return runs_[RunAt(c)].height; }

std::vector<int32_t> HTMLLayout::Columns() const {
  std::vector<int32_t> heights;
  heights.reserve(static_cast<size_t>(count_));
  for (size_t i = 0; i < runs_.size(); ++i) {
    // A run ends where the next begins, and the last at count_; e.g. runs {0, 5} and {3, 9} with
    // count 5 give 5, 5, 5, 9, 9.
    const int32_t end = i + 1 < runs_.size() ? runs_[i + 1].start : count_;
    heights.insert(heights.end(), static_cast<size_t>(end - runs_[i].start), runs_[i].height);
  }
  return heights;
}

int32_t HTMLLayout::FirstAbove(int32_t from, int32_t level) const {
  if (from >= count_) return count_;
  for (size_t i = RunAt(from); i < runs_.size(); ++i)
    if (std::abs(runs_[i].height) > level) return std::max(runs_[i].start, from);
  return count_;
}

int32_t HTMLLayout::RunStart(int32_t to, int32_t level) const {
  if (to <= 0) return 0;
  // Walks back from the run holding to - 1. The first taller run ends the stretch, which then
  // begins at the next run's start, capped at to.
  for (size_t i = RunAt(to - 1) + 1; i-- > 0;)
    if (std::abs(runs_[i].height) > level) return i + 1 < runs_.size() ? std::min(runs_[i + 1].start, to) : to;
  return 0;
}

HTMLPlacement HTMLLayout::Place(int32_t width, int32_t height, int32_t align, const HTMLSettings& settings) {
  HTMLPlacement at;
  const int32_t count = count_;
  // The width plus the gap after it, at least 1, in 64 bits so the sum cannot overflow.
  const int64_t span = std::max<int64_t>(int64_t{width} + settings.widthBetween, 1);
  if (count > 0) {
    int32_t from = cursor;
    if (align == HTML_RIGHT) {
      // Right-aligned pieces end at the last column; e.g. count 640 and span 104 give from = 536.
      from = static_cast<int32_t>(std::max<int64_t>(count - span, 0));
    } else if (align == HTML_CENTRE) {
      // Centred in the page's width on the current line, unless the line is filled past that.
      const int64_t page = std::clamp<int64_t>(settings.width, 0, count);
      // E.g. page 640 and span 104 give (640 - 104) / 2 = 268, unless the cursor is already past
      // it.
      from = std::max(cursor, static_cast<int32_t>(std::max<int64_t>((page - span) / 2, 0)));
    }
    // The piece always keeps at least one column, and to is cut at the count.
    from = std::min(from, count - 1);
    const int32_t to = static_cast<int32_t>(std::min<int64_t>(from + span, count));
    at.x = from;
    // y is the height of the first column only, not the tallest one covered.
    at.y = std::abs(Column(from));
    // Columns under a right-aligned piece are kept negative.
    const int32_t between = settings.heightBetween;
    const size_t first = StartRunAt(from);
    const size_t end = StartRunAt(to);
    for (size_t i = first; i < end; ++i) {
      // Grows from the magnitude, so a right-aligned column covered by a left piece turns
      // positive: -20 with gap 4 and height 16 gives 40.
      const int32_t grown = std::abs(runs_[i].height) + between + height;
      runs_[i].height = align == HTML_RIGHT ? -grown : grown;
    }
    Merge();
    if (align != HTML_RIGHT) {
      cursor = to;
      if (cursor >= count) LineBreak(settings);
    }
  }
  // The indent is added to the returned x only; columns stay unindented.
  at.x += settings.initialX;
  pageHeight = std::max(pageHeight, at.y + height + settings.bottomMargin);
  return at;
}

void HTMLLayout::RaiseFrom(int32_t from, int32_t m) {
  for (size_t i = StartRunAt(std::max(from, 0)); i < runs_.size(); ++i) {
    int32_t& h = runs_[i].height;
    // Only magnitudes below m are raised, and they become positive m; e.g. with m 30, -12 gives
    // 30, while 40 and -30 stay as they are.
    h = h < m && h > -m ? m : h;
  }
  Merge();
}

void HTMLLayout::LineBreak(const HTMLSettings& settings) {
  if (cursor < settings.initialX || count_ == 0) return;
  // The column looked at is the cursor less initialX, capped at the last column; its magnitude is
  // the line's height.
  const int32_t at = std::min(cursor - settings.initialX, count_ - 1);
  const int32_t m = std::abs(Column(at));
  const int32_t c = RunStart(at, m);
  cursor = c;
  RaiseFrom(c, m);
}

void HTMLLayout::Paragraph(const HTMLSettings& settings) {
  int32_t highest = 0;
  for (const Run& r : runs_) highest = std::max(highest, std::abs(r.height));
  // m is two gaps above the tallest column, and is only no higher when heightBetween is not
  // positive.
  const int32_t m = highest + 2 * settings.heightBetween;
  if (m > highest) {
    // Every column is lower than m: all of them become m, right-aligned ones too.
    runs_.assign(count_ > 0 ? 1 : 0, Run{0, m});
  } else {
    RaiseFrom(0, m);
  }
  cursor = 0;
}

int32_t HTMLLayout::RoomLeft() const {
  if (cursor >= count_) return -1;
  // E.g. cursor 100 with the first taller column at 300 gives 199.
  return FirstAbove(cursor, std::abs(Column(cursor))) - cursor - 1;
}
