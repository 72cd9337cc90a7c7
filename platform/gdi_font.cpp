// Outline fonts over FreeType, face names matched by fontconfig in a configuration of our own.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/gdi.h"
#include "platform/gdi_internal.h"

namespace {

// One created font: the request as asked, the FreeType face opened for it and the pixel metrics
// SizeFace derived once at creation, so the metric and glyph queries never re-derive them.
struct Font {
  LOGFONTA logical{};
  std::string family;  // of the face found
  FT_Face face = nullptr;
  LONG ascent = 0, descent = 0;  // pixels
  UINT emSquare = 0;
  int underscoreSize = 0, underscorePosition = 0;
};

// Process-wide font state; every read or change of it happens under `lock`. `live` maps each
// handle CreateFontA returned to its Font until PlatformDeleteFont removes it.
struct Fonts {
  std::mutex lock;
  FT_Library library = nullptr;
  FcConfig* faces = nullptr;  // the configuration names resolve through
  // Set on the first CreateFontA, whether or not FreeType and the configuration came up, so a
  // failed start is not retried and later creations return null.
  bool tried = false;
  uintptr_t serial = 0;
  std::unordered_map<uintptr_t, Font*> live;
};

// Never destroyed, like the contexts: handles may be released from exit handlers.
Fonts& fonts() {
  static Fonts* const f = new Fonts();
  return *f;
}

// Only its address matters: it is the default-font handle. It is never in `live`, so GetObjectA
// returns 0 for it, PlatformDeleteFont refuses it, and a context holding it has no font for the
// metric and glyph queries.
char g_defaultFont;

// Handles count up and never repeat; the low nibble 0xF keeps them apart from heap addresses.
uintptr_t NextHandle(Fonts& f) { return (++f.serial << 4) | 0xF; }

// Null for any handle not in `live`, including one already deleted.
Font* FindFont(Fonts& f, HGDIOBJ object) {
  auto it = f.live.find(reinterpret_cast<uintptr_t>(object));
  return it != f.live.end() ? it->second : nullptr;
}

// Unicode code point of a Windows-1252 byte; 0 for the five codes it leaves undefined.
FT_ULong FromCodePage(UINT c) {
  static const uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                   0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // Only the low byte counts; codes below 0x80 and from 0xA0 up map to the same value, so 0x41
  // stays 0x41.
  c &= 0xFF;
  return c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c;
}

// The faces the project installs (tools/packages.txt: fonts-dejavu-core and fonts-dejavu-extra)
// are the only ones names resolve to. They stand in for the Windows faces the game names and for
// the generic families. The user's own fontconfig configuration, and whatever else the machine
// holds, take no part: the same names give the same faces, and the same text, everywhere.
constexpr char kFaceFolder[] = "/usr/share/fonts/truetype/dejavu/";
// Each file present adds its face; a missing one is skipped without failing the others.
constexpr const char* kFaceFiles[] = {
    "DejaVuSans.ttf",          "DejaVuSans-Bold.ttf",          "DejaVuSans-Oblique.ttf",
    "DejaVuSans-BoldOblique.ttf", "DejaVuSansMono.ttf",        "DejaVuSansMono-Bold.ttf",
    "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf", "DejaVuSerif.ttf",
    "DejaVuSerif-Bold.ttf",    "DejaVuSerif-Italic.ttf",       "DejaVuSerif-BoldItalic.ttf",
};
// Each alias binds a requested family to one face family, so the family names asked for and the
// generic names resolve the same way.
constexpr char kSubstitutions[] = R"(<?xml version="1.0"?>
<fontconfig>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <alias binding="same"><family>Arial</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Times New Roman</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>Courier New</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
)";

// Our configuration: the substitutions and the installed faces; null when none of the faces is
// there.
FcConfig* MakeFaceConfig() {
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return nullptr;
  int added = 0;
  // If the substitutions fail to parse, no face is added and the whole configuration is dropped
  // below.
  if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kSubstitutions), FcTrue)) {
    for (const char* name : kFaceFiles) {
      const std::string path = std::string(kFaceFolder) + name;
      if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) ++added;
    }
  }
  if (added == 0) {
    FcConfigDestroy(config);
    return nullptr;
  }
  return config;
}

// The file and face index our configuration picks for the request; false when it finds none.
bool MatchFace(FcConfig* config, const LOGFONTA& lf, std::string& file, int& index) {
  // The pattern lists the asked face name first and the generic family after it, so fontconfig
  // prefers the name and falls back to the family.
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  if (lf.lfFaceName[0] != 0) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(lf.lfFaceName));
  const DWORD family = lf.lfPitchAndFamily & 0xF0;
  // Only FF_ROMAN and FF_MODERN pick serif and monospace; FF_SWISS, FF_DONTCARE and any other
  // value give sans-serif.
  const char* generic = family == FF_ROMAN ? "serif" : family == FF_MODERN ? "monospace" : "sans-serif";
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  // GDI weights use the OpenType scale, so 700 converts to fontconfig's bold; a weight of 0 adds
  // nothing and leaves the weight to the default substitution.
  if (lf.lfWeight > 0) FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp<int>(lf.lfWeight, 1, 1000)));
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The language would otherwise come from the locale.
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("en"));
  // Config substitution, then default substitution, must both run before FcFontMatch; this applies
  // the aliases and fills unset properties.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8* path = nullptr;
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
  if (ok) file = reinterpret_cast<const char*>(path);
  // A match without an index means the first face in the file.
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  FcPatternDestroy(match);
  return ok;
}

// Sizes the face as GDI does: a positive height is the cell (the Windows ascent and descent of the
// face together), a negative one the em.
bool SizeFace(Font& font) {
  FT_Face face = font.face;
  // Heights are derived from font units, so a face that is not scalable, or has no em size, cannot
  // be sized.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return false;
  double up = face->ascender, down = -static_cast<double>(face->descender);
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    // The Windows ascent and descent from the OS/2 table replace the face's typographic ones when
    // they are set, matching how GDI measures a cell.
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      up = os2->usWinAscent;
      down = os2->usWinDescent;
    }
  }
  if (up + down <= 0) return false;
  const LONG h = font.logical.lfHeight;
  double em = 0;
  // Worked through with an em of 1000 units, up 900 and down 300: a height of 12 gives an em of 10
  // pixels, ascent lround(12*900/1200) = 9 and descent 3; a height of -10 gives the same em and,
  // scaled by 0.01, the same 9 and 3.
  if (h > 0) {
    em = h * static_cast<double>(face->units_per_EM) / (up + down);
    font.ascent = static_cast<LONG>(std::lround(h * up / (up + down)));
    // Taking the descent as the remainder keeps ascent plus descent exactly equal to the asked
    // cell height.
    font.descent = h - font.ascent;
  } else {
    // A height of 0 uses an em of 16 pixels.
    em = h < 0 ? -static_cast<double>(h) : 16.0;
    const double scale = em / face->units_per_EM;
    font.ascent = static_cast<LONG>(std::lround(up * scale));
    font.descent = static_cast<LONG>(std::lround(down * scale));
  }
  if (em < 1.0 || em > 4096.0) return false;
  font.emSquare = face->units_per_EM;
  const double scale = em / face->units_per_EM;
  font.underscoreSize = std::max(1, static_cast<int>(std::lround(face->underline_thickness * scale)));
  font.underscorePosition = static_cast<int>(std::lround(face->underline_position * scale));
  // At 72 dpi one point is one pixel, so the em in pixels goes in directly as a 26.6 fixed-point
  // size.
  return FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0)), 72, 72) == 0;
}

Font* SelectedFont(Fonts& f, HDC dc) { return FindFont(f, PlatformSelectedFont(dc)); }

}  // namespace

bool PlatformIsFont(HGDIOBJ object) {
  if (object == &g_defaultFont) return true;
  Fonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  return FindFont(f, object) != nullptr;
}

HGDIOBJ PlatformDefaultFont() { return &g_defaultFont; }

BOOL PlatformDeleteFont(HGDIOBJ object) {
  Fonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  Font* font = FindFont(f, object);
  if (font == nullptr) return FALSE;
  f.live.erase(reinterpret_cast<uintptr_t>(object));
  FT_Done_Face(font->face);
  delete font;
  return TRUE;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
  auto* font = new Font();
  LOGFONTA& lf = font->logical;
  // The request is recorded before matching, so GetObjectA returns it as asked rather than as
  // found.
  lf = LOGFONTA{height, width, escapement, orientation, weight,
                static_cast<BYTE>(italic), static_cast<BYTE>(underline), static_cast<BYTE>(strikeOut),
                static_cast<BYTE>(charSet), static_cast<BYTE>(outPrecision), static_cast<BYTE>(clipPrecision),
                static_cast<BYTE>(quality), static_cast<BYTE>(pitchAndFamily), {}};
  // snprintf truncates a longer name to 31 characters and always terminates it.
  if (face != nullptr) std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);

  std::string file;
  int index = 0;
  Fonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  if (!f.tried) {
    f.tried = true;
    if (FT_Init_FreeType(&f.library) != 0) f.library = nullptr;
    f.faces = MakeFaceConfig();
  }
  // The handle counter is only advanced after every step succeeds, so a failed creation consumes
  // no handle.
  if (f.library == nullptr || f.faces == nullptr || !MatchFace(f.faces, lf, file, index) ||
      FT_New_Face(f.library, file.c_str(), index, &font->face) != 0) {
    delete font;
    return nullptr;
  }
  if (!SizeFace(*font)) {
    FT_Done_Face(font->face);
    delete font;
    return nullptr;
  }
  // The face's own family name is reported where it has one, otherwise the name asked for.
  font->family = font->face->family_name != nullptr ? font->face->family_name : lf.lfFaceName;
  const uintptr_t handle = NextHandle(f);
  f.live.emplace(handle, font);
  return reinterpret_cast<HFONT>(handle);
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  Fonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  Font* font = FindFont(f, object);
  // Only font handles are answered, and only into a buffer of at least one whole LOGFONTA.
  if (font == nullptr || out == nullptr || size < static_cast<int>(sizeof(LOGFONTA))) return 0;
  std::memcpy(out, &font->logical, sizeof(LOGFONTA));
  return static_cast<int>(sizeof(LOGFONTA));
}

UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics) {
  Fonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  Font* font = SelectedFont(f, dc);
  if (font == nullptr) return 0;
  const size_t name = font->family.size() + 1;
  // The family name is written twice, as family and as face name. For an 11-character family,
  // `name` is 12 and the record needs sizeof(OUTLINETEXTMETRICA) + 24 bytes.
  const UINT needed = static_cast<UINT>(sizeof(OUTLINETEXTMETRICA) + 2 * name);
  if (metrics == nullptr || size == 0) return needed;
  if (size < needed) return 0;
  OUTLINETEXTMETRICA m{};
  m.otmSize = needed;
  TEXTMETRICA& tm = m.otmTextMetrics;
  tm.tmAscent = font->ascent;
  tm.tmDescent = font->descent;
  tm.tmHeight = font->ascent + font->descent;
  const FT_Size_Metrics& sm = font->face->size->metrics;
  // The leading is whatever the cell holds above the em in pixels, never negative.
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - static_cast<LONG>(sm.y_ppem));
  // The largest advance is 26.6 fixed point, rounded up to whole pixels.
  tm.tmMaxCharWidth = static_cast<LONG>((sm.max_advance + 63) >> 6);
  // The average width is estimated as half the em width, at least 1.
  tm.tmAveCharWidth = std::max<LONG>(1, static_cast<LONG>(sm.x_ppem) / 2);
  tm.tmWeight = font->logical.lfWeight > 0 ? font->logical.lfWeight : FW_NORMAL;
  tm.tmItalic = font->logical.lfItalic;
  tm.tmUnderlined = font->logical.lfUnderline;
  tm.tmPitchAndFamily = font->logical.lfPitchAndFamily;
  tm.tmCharSet = font->logical.lfCharSet;
  m.otmEMSquare = font->emSquare;
  m.otmAscent = font->ascent;
  // The descent is given as a negative distance below the baseline.
  m.otmDescent = -font->descent;
  m.otmsUnderscoreSize = font->underscoreSize;
  m.otmsUnderscorePosition = font->underscorePosition;
  // These hold offsets, not addresses: the family text starts right after the record and the face
  // text `name` bytes later.
  m.otmpFamilyName = reinterpret_cast<char*>(sizeof(OUTLINETEXTMETRICA));
  m.otmpFaceName = reinterpret_cast<char*>(sizeof(OUTLINETEXTMETRICA) + name);
  std::memcpy(metrics, &m, sizeof m);
  char* text = reinterpret_cast<char*>(metrics) + sizeof(OUTLINETEXTMETRICA);
  std::memcpy(text, font->family.c_str(), name);
  std::memcpy(text + name, font->family.c_str(), name);
  return needed;
}

DWORD GetGlyphOutlineA(HDC dc, UINT c, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix) {
  if (format != GGO_METRICS && format != GGO_BITMAP && format != GGO_GRAY8_BITMAP) return GDI_ERROR;
  Fonts& f = fonts();
  std::lock_guard<std::mutex> guard(f.lock);
  Font* font = SelectedFont(f, dc);
  if (font == nullptr) return GDI_ERROR;
  FT_Face face = font->face;
  FT_Matrix m{0x10000, 0, 0, 0x10000};
  if (matrix != nullptr) {
    auto fixed = [](const FIXED& v) { return static_cast<FT_Fixed>(v.value) * 65536 + v.fract; };
    // GDI's MAT2 maps x' = eM11·x + eM21·y and y' = eM12·x + eM22·y, hence this order in
    // FreeType's xx, xy, yx, yy. A FIXED of value -1 and fract 0x8000 becomes -65536 + 32768,
    // which is -0.5.
    m = FT_Matrix{fixed(matrix->eM11), fixed(matrix->eM21), fixed(matrix->eM12), fixed(matrix->eM22)};
  }
  // The transform stays set on the shared face; each call here sets it afresh, so one call's
  // matrix does not carry over to the next.
  FT_Set_Transform(face, &m, nullptr);
  const bool mono = format == GGO_BITMAP;
  const FT_UInt glyph = FT_Get_Char_Index(face, FromCodePage(c));  // 0: the missing-glyph box
  const FT_Int32 load = FT_LOAD_DEFAULT | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, glyph, load) != 0) return GDI_ERROR;
  const FT_GlyphSlot slot = face->glyph;
  // An outline without contours (the space) has no bitmap; the renderer would make one pixel.
  const bool blank = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours == 0;
  if (!blank && FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return GDI_ERROR;
  const FT_Bitmap& bm = slot->bitmap;
  const bool empty = blank || bm.width == 0 || bm.rows == 0;
  GLYPHMETRICS gm{};
  gm.gmBlackBoxX = empty ? 1 : bm.width;
  gm.gmBlackBoxY = empty ? 1 : bm.rows;
  gm.gmptGlyphOrigin = POINT{empty ? 0 : slot->bitmap_left, empty ? 0 : slot->bitmap_top};
  // Advances are 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel.
  gm.gmCellIncX = static_cast<SHORT>((slot->advance.x + 32) >> 6);
  gm.gmCellIncY = static_cast<SHORT>((slot->advance.y + 32) >> 6);
  if (metrics != nullptr) *metrics = gm;
  // Metrics and empty glyphs need no bitmap, so 0 bytes are reported.
  if (format == GGO_METRICS || empty) return 0;

  // A width of 10 gives a 4-byte row for GGO_BITMAP (one DWORD) and a 12-byte row for the gray
  // format.
  const DWORD stride = mono ? (bm.width + 31) / 32 * 4 : (bm.width + 3) & ~3u;
  const DWORD needed = stride * bm.rows;
  if (buffer == nullptr || size == 0) return needed;
  if (size < needed) return GDI_ERROR;
  auto* out = static_cast<uint8_t*>(buffer);
  // Clearing the whole buffer zeroes the row padding and gives the bit ORs below a clean start.
  std::memset(out, 0, needed);
  for (unsigned y = 0; y < bm.rows; ++y) {
    // The pitch is signed in FreeType, so the offset is computed in a signed type.
    const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(bm.pitch) * y;
    uint8_t* to = out + static_cast<size_t>(stride) * y;
    // Each of the four branches converts between whichever pixel mode FreeType produced and the
    // requested format.
    if (mono && bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      std::memcpy(to, row, (bm.width + 7) / 8);
    } else if (mono) {
      // A gray pixel of 128 or more sets its bit.
      for (unsigned x = 0; x < bm.width; ++x)
        if (row[x] >= 128) to[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (unsigned x = 0; x < bm.width; ++x) to[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 64 : 0;
    } else {
      // 0 to 255 scales to 0 to 64, rounded: 255 gives 64 and 128 gives 32.
      for (unsigned x = 0; x < bm.width; ++x) to[x] = static_cast<uint8_t>((row[x] * 64 + 127) / 255);
    }
  }
  return needed;
}
