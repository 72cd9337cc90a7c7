// A sorted string list filled one name at a time with 5,000 names and a 20-row page drawn, beside
// std::sort of the same names and the same 20 texts drawn with the text control alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbstring.h"
#include "toolbox/tbtextcontrol.h"

namespace {

// One page is 20 rows of 14 pixels, so the buffer is 280 pixels high.
constexpr int kNames = 5000;
constexpr int kRows = 20;
constexpr int kRowHeight = 14;

struct Setting {
  Setting() : buffer(320, kRows * kRowHeight, TBPF_8888, true) {
    TBBuffer::MakeCurrent(&buffer);
    font = TBFont::Add(1, "DejaVu Sans", 12, 400, 0, 0, 0);
    const char* first[] = {"Abe", "bo", "Cy", "dee", "Eli", "fay", "Gus", "hal", "Ivy", "jo"};
    const char* last[] = {"Reed", "marsh", "Pike", "lake", "Shore", "creek", "Banks", "ford"};
    // The fixed seed and step make the same 5,000 names in every run. The first name comes from
    // bits 8 and up, the last name from bits 16 and up, and the number is the state modulo 9973,
    // so duplicates and mixed capitals both occur.
    uint32_t seed = 12345;
    for (int i = 0; i < kNames; ++i) {
      seed = seed * 1103515245u + 12345u;
      names.push_back(std::string(first[(seed >> 8) % 10]) + " " + last[(seed >> 16) % 8] + " " + std::to_string(seed % 9973));
    }
  }
  ~Setting() {
    // The font is removed only if it was added.
    if (font != nullptr) font->Remove();
  }
  TBBuffer buffer;
  TBFont* font = nullptr;
  std::vector<std::string> names;
};

void BM_SortedStringListFill5000AndDrawAPage(benchmark::State& state) {
  Setting s;
  TBFontTextControl control(nullptr, 0, s.font);
  for (auto _ : state) {
    // The list is built fresh on every iteration, so every iteration pays for the whole
    // one-at-a-time sorted fill.
    TBIStringListBox list(nullptr, TBITYPE_STRING_LIST, nullptr);
    list.width = 320;
    list.height = kRows * kRowHeight;
    list.buffer = &s.buffer;
    list.rowHeight = kRowHeight;
    list.SetFont(&control, nullptr);
    list.sortOrder = 1;
    list.SetStyle(TBLIST_SORTED | TBLIST_WHOLE_ROWS);
    for (const std::string& name : s.names) list.AddItem(name.c_str(), 0);
    // The top index is 2500, the same 20 entries (2500 to 2519) that the std::sort benchmark
    // draws.
    list.SetTopIndex(kNames / 2);
    list.redraw = 1;
    list.Draw();
    benchmark::DoNotOptimize(list.page);
    // This detaches the control, which outlives the loop, from the list before the list leaves
    // scope.
    list.SetFont(nullptr, nullptr);
  }
}
BENCHMARK(BM_SortedStringListFill5000AndDrawAPage)->Unit(benchmark::kMillisecond);

void BM_StdSort5000AndDrawTheSameTexts(benchmark::State& state) {
  Setting s;
  TBFontTextControl control(nullptr, TBTEXT_OVERHANG, s.font);
  for (auto _ : state) {
    std::vector<std::string> sorted = s.names;
    // Using the same comparison as the list's sort keeps the two benchmarks comparable.
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) { return TBStrICmp(a.c_str(), b.c_str()) < 0; });
    for (int i = 0; i < kRows; ++i) {
      const std::string& text = sorted[static_cast<size_t>(kNames / 2 + i)];
      control.text = text.c_str();
      control.x = 0;
      control.y = i * kRowHeight;
      control.width = 320;
      control.height = kRowHeight;
      control.Draw();
    }
    // This keeps the sorted copy from being optimised away.
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_StdSort5000AndDrawTheSameTexts)->Unit(benchmark::kMillisecond);

}  // namespace
