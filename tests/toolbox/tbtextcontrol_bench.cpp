// Laying out and drawing a 40-line paragraph into an 800 x 600 8888 buffer, with alpha glyphs of
// DejaVu Sans at 14 pixels; the layout alone beside it.
#include <benchmark/benchmark.h>

#include <string>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbtextcontrol.h"

namespace {

struct Paragraph {
  Paragraph() : buffer(800, 600, TBPF_8888, true), font(TBFont::Add(1, "DejaVu Sans", 14, 400, 0, 0, 0)) {
    buffer.Clear(0xFF202020u);
    buffer.SetPixelValue(0xFFE0E0E0u);
    buffer.SetFlags(TBBUF_ALPHA_BLEND);
    control.font = font;
    control.x = 10;
    control.y = 10;
    control.width = 780;
    control.height = 580;
    static const char* words[] = {"bass", "lure", "cast", "the", "shallow", "weed", "line", "drop-off",
                                  "largemouth", "reel", "a", "spinnerbait", "morning", "cove", "of"};
    for (int i = 0; control.Measure(nullptr, nullptr) < 40; ++i) {
      text += words[(i * 7 + i / 3) % 15];
      text += ' ';
      control.text = text.c_str();
    }
    text.pop_back();
    control.text = text.c_str();
  }
  ~Paragraph() { font->Remove(); }
  TBBuffer buffer;
  TBFont* font;
  TBFontTextControl control{nullptr, TBTEXT_MULTILINE};
  std::string text;
};

void BM_TextParagraph40Lines800x600(benchmark::State& state) {
  Paragraph p;
  TBBuffer* previous = TBBuffer::MakeCurrent(&p.buffer);
  for (auto _ : state) {
    TBTextLayoutForget();
    p.control.Draw();
    benchmark::ClobberMemory();
  }
  TBBuffer::MakeCurrent(previous);
  state.counters["lines"] = p.control.Measure(nullptr, nullptr);
  state.counters["characters"] = static_cast<double>(p.text.size());
}

void BM_TextLayout40Lines(benchmark::State& state) {
  Paragraph p;
  for (auto _ : state) {
    TBTextLayout layout(&p.control, true);
    benchmark::DoNotOptimize(layout.lines);
  }
}

}  // namespace

BENCHMARK(BM_TextParagraph40Lines800x600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLayout40Lines)->Unit(benchmark::kMicrosecond);
