// Fuzz target over the ".tbf" loader: any bytes as the file, its glyphs measured and drawn into a
// buffer of every format.
#include "loader_fuzz.h"
#include "seeds.h"
#include "tools/fontbuild/fontbuild.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbpalette.h"

// Three small fonts: 1-bit masks, coverage maps and 8 x 8-oversampled masks, in every version
// each can be written in.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string folder = FuzzCorpusFolder(*argc, *argv);
  for (uint32_t flags : {0u, uint32_t{TBFONT_ALPHA}, uint32_t{TBFONT_OVERSAMPLED}}) {
    TBFont font;
    std::snprintf(font.name, sizeof font.name, "seed");
    font.flags = flags;
    font.dataSize = 64;
    font.data = static_cast<uint8_t*>(std::malloc(font.dataSize));
    for (uint32_t i = 0; i < font.dataSize; ++i) font.data[i] = static_cast<uint8_t>(i * 29 + 3);
    for (int c = 0; c < 256; ++c) font.glyphs[c] = TBGlyph{0, 0, 1, 0, 0, 5, 9};
    font.glyphs[65] = TBGlyph{0, 1, 2, 7, 4, 8, 9};
    font.glyphs[66] = TBGlyph{flags == TBFONT_ALPHA ? 32u : 4u, -1, 0, 8, 3, 7, 9};
    for (uint16_t version : {1000, 1001, 1002}) {
      const std::string name = "seed" + std::to_string(flags) + "_" + std::to_string(version) + ".tbf";
      std::string error;
      if (FontbuildWrite(font, name, version, error)) FuzzSeedFromFile(folder, name);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TBBuffer targets[] = {{24, 16, TBPF_8, true},   {24, 16, TBPF_555, true}, {24, 16, TBPF_565, true},
                               {24, 16, TBPF_4444, true}, {24, 16, TBPF_8888, true}};
  TBFile file;
  if (!OpenInput(file, data, size)) return 0;
  TBFont* font = TBFont::Read(file);
  if (font == nullptr) return 0;
  char text[256];
  for (int i = 0; i < 255; ++i) text[i] = static_cast<char>(i + 1);
  text[255] = 0;
  font->GetTextWidth(text, -1, true);
  font->GetTextHeight(text, -1);
  for (TBBuffer& b : targets) {
    b.SetFlags(TBBUF_ALPHA_BLEND);
    font->Draw(&b, text, -5, 2, -1);
    b.ClearFlags(TBBUF_ALPHA_BLEND);
    font->Draw(&b, text + 64, 1, -3, 40);
  }
  delete font;
  return 0;
}
