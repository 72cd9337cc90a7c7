// Laying out and drawing a 40-line paragraph into an 800 x 600 8888 buffer, with alpha glyphs of
// DejaVu Sans at 14 pixels; the layout alone beside it, and beside a plain greedy wrap of the same
// text on the same face's advances. Long texts, scrolled to their last page, are laid out at 400
// and 4,000 lines: the time grows with the text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/tbbuffer.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbtextcontrol.h"

namespace {

const char* const kWords[] = {"bass", "lure", "cast", "the", "shallow", "weed", "line", "drop-off",
                              "largemouth", "reel", "a", "spinnerbait", "morning", "cove", "of"};

const char* Word(int i) { return kWords[(i * 7 + i / 3) % 15]; }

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
    for (int i = 0; control.Measure(nullptr, nullptr) < 40; ++i) {
      text += Word(i);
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

// The peer: the same words wrapped greedily at the same width straight from the face's glyph
// metrics, giving what the layout gives (the line starts, the widest line to its last glyph's
// ink, the block's height from the cell heights), in one plain loop.
void BM_GreedyWrap40Lines(benchmark::State& state) {
  Paragraph p;
  const TBGlyph* glyphs = p.font->glyphs;
  auto ink = [](const TBGlyph& g) -> int64_t { return g.width != 0 ? g.width + g.x : g.advance; };
  const int64_t room = p.control.width;
  const TBGlyph& blank = glyphs[static_cast<unsigned char>(' ')];
  const int64_t spaceInk = ink(blank), spaceHeight = blank.cellHeight;
  std::vector<const char*> starts;
  starts.reserve(TBTEXT_LINE_TABLE);
  int64_t widest = 0, height = 0;
  for (auto _ : state) {
    starts.clear();
    const char* s = p.text.c_str();
    starts.push_back(s);
    // The pen, the advances of the line so far, the line's height.
    int64_t x = 0, advances = 0, lineHeight = spaceHeight;
    widest = height = 0;
    while (*s != 0) {
      const char* word = s;
      int64_t w = 0, tallest = 0;  // advances, cell height
      for (; *s != 0 && *s != ' '; ++s) {
        const TBGlyph& g = glyphs[static_cast<uint8_t>(*s)];
        w += g.advance;
        tallest = tallest > g.cellHeight ? tallest : g.cellHeight;
      }
      // Advances to the last glyph's ink.
      const TBGlyph& last = glyphs[static_cast<uint8_t>(s > word ? s[-1] : ' ')];
      const int64_t wordInk = s > word ? w - last.advance + ink(last) : 0;
      if (!(x == 0 && height == 0) && x + wordInk > room) {
        starts.push_back(word);
        height += lineHeight;
        x = advances = 0;
        lineHeight = spaceHeight;
      }
      lineHeight = lineHeight > tallest ? lineHeight : tallest;
      x = advances + wordInk;
      widest = widest > x ? widest : x;
      advances += w;
      for (; *s == ' '; ++s) x += spaceInk, advances += blank.advance;
    }
    height += lineHeight;
    benchmark::DoNotOptimize(starts.data());
  }
  // The same layout as the line breaker's.
  TBTextLayout layout(&p.control, true);
  if (starts.size() != layout.lines || widest != layout.width || height != layout.height)
    state.SkipWithError(("the greedy wrap and the layout differ: " + std::to_string(starts.size()) + " " +
                         std::to_string(widest) + " " + std::to_string(height) + " against " +
                         std::to_string(layout.lines) + " " + std::to_string(layout.width) + " " +
                         std::to_string(layout.height)).c_str());
  state.counters["lines"] = static_cast<double>(starts.size());
}

// A text of `lines` lines of eight words each, laid out in the paragraph's box scrolled to its last
// page (the lines above skipped, as a scrolled box lays them out).
void BM_TextLayoutLastPage(benchmark::State& state) {
  Paragraph p;
  const auto lines = static_cast<int32_t>(state.range(0));
  std::string text;
  for (int32_t line = 0, i = 0; line < lines; ++line) {
    for (int k = 0; k < 8; ++k, ++i) {
      text += Word(i);
      text += k < 7 ? ' ' : '\n';
    }
  }
  p.control.text = text.c_str();
  p.control.skipLines = static_cast<uint32_t>(lines - 40);
  uint32_t shown = 0;
  for (auto _ : state) {
    TBTextLayout layout(&p.control, true);
    shown = layout.lines;
    benchmark::DoNotOptimize(layout.lines);
  }
  state.counters["lines shown"] = shown;
  state.counters["characters"] = static_cast<double>(text.size());
}

}  // namespace

BENCHMARK(BM_TextParagraph40Lines800x600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLayout40Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GreedyWrap40Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextLayoutLastPage)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);
