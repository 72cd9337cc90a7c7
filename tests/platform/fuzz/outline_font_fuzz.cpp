// Fuzz target over outline fonts asked for by name: fontconfig is given one font folder in the
// scratch folder, where it finds a sound face ("Tidewake Fuzz") when the target starts; each
// input then takes the place of that face's file, as a font damaged after it was indexed, and is
// handed to FreeType by CreateFontA of the name at a few sizes, weights and slants. Its metrics
// and its glyphs (mono and grey bitmaps, plain and under a rotating and a shearing matrix) are
// asked for, every size first, then into buffers of exactly that size. Seeds: small TrueType
// fonts written from nothing.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_seeds.h"
#include "platform/gdi.h"
#include "truetype_seed.h"

namespace {

constexpr char kFamily[] = "Tidewake Fuzz";
constexpr char kFontFile[] = "fonts/Fuzz.ttf";

void Check(bool condition) {
  if (!condition) std::abort();
}

void AskGlyphs(HDC dc) {
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const MAT2 rotated{{0xB505, 0}, {0xB505, 0}, {0x4AFB, -1}, {0xB505, 0}};  // 45 degrees
  const MAT2 sheared{{0, 1}, {0, 0}, {0x8000, 0}, {0, 2}};
  for (const UINT c : {0x20u, 0x41u, 0x42u, 0x43u, 0x5Au, 0x80u, 0xFFu}) {
    for (const MAT2* matrix : {&identity, &rotated, &sheared}) {
      for (const UINT format : {GGO_METRICS, GGO_BITMAP, GGO_GRAY8_BITMAP}) {
        GLYPHMETRICS metrics{};
        const DWORD needed = GetGlyphOutlineA(dc, c, format, &metrics, 0, nullptr, matrix);
        if (needed == GDI_ERROR || needed == 0 || format == GGO_METRICS) continue;
        if (needed > (1u << 24)) continue;
        std::vector<uint8_t> buffer(needed);
        Check(GetGlyphOutlineA(dc, c, format, &metrics, needed, buffer.data(), matrix) == needed);
      }
    }
  }
}

void UseFont(int height, int weight, bool italic) {
  HFONT font = CreateFontA(height, 0, 0, 0, weight, italic, 0, 0, 0, 0, 0, 0, 0, kFamily);
  if (font == nullptr) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const UINT needed = GetOutlineTextMetricsA(dc, 0, nullptr);
  if (needed > 0) {
    std::vector<uint8_t> metrics(needed);
    Check(GetOutlineTextMetricsA(dc, needed, reinterpret_cast<OUTLINETEXTMETRICA*>(metrics.data())) == needed);
  }
  AskGlyphs(dc);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
}

void WriteFontconfigSetup() {
  const std::string& folder = FuzzScratchFolder();
  const std::string config = "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" + folder + "/fonts</dir>\n  <cachedir>" +
                             folder + "/cache</cachedir>\n</fontconfig>\n";
  FuzzWriteFile("fonts.conf", config.data(), config.size());
  setenv("FONTCONFIG_FILE", (folder + "/fonts.conf").c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzScratchFolder();
  if (mkdir("fonts", 0700) != 0) std::abort();
  WriteFontconfigSetup();
  const std::vector<uint8_t> font = truetype_seed::Font(kFamily, false);
  FuzzWriteFile(kFontFile, font.data(), font.size());
  // fontconfig reads its folders once, at the first font asked for: the face is found.
  HFONT found = CreateFontA(-16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kFamily);
  if (found == nullptr) std::abort();
  DeleteObject(found);
  const std::string corpus = FuzzCorpusFolder(*argc, *argv);
  FuzzWriteSeed(corpus, "short.ttf", font);
  FuzzWriteSeed(corpus, "long.ttf", truetype_seed::Font(kFamily, true));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile(kFontFile, data, size);
  UseFont(-16, 0, false);
  UseFont(24, FW_BOLD, true);
  UseFont(-3, 100, false);
  return 0;
}
