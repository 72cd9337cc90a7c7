// A small TrueType font written from nothing, for the outline font fuzz target's seeds: the tables
// FreeType and fontconfig read (head, hhea, maxp, OS/2, hmtx, cmap, loca, glyf, name, post) and
// five glyphs: the missing-glyph box, the space, "A" (a triangle with a few instructions), "B"
// (a square with a square hole) and "C" (a composite of "A" and "B").
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace truetype_seed {

// Each field goes out big-endian, and only the low 16 bits of v are kept, so a negative value cast
// to uint16_t lands as its two's-complement word; for example, -200 is written as FF 38.
inline void U16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
// The high word goes out before the low word, so 0x00010000 becomes 00 01 00 00.
inline void U32(std::vector<uint8_t>& out, uint32_t v) {
  U16(out, v >> 16);
  U16(out, v & 0xFFFF);
}

struct Contour {
  std::vector<std::pair<int, int>> points;  // on the curve
};

// The bounding box spans the points of every contour, and each end index is the running index of a
// contour's last point; contours of 4 and 4 points give ends 3 and 7. With no contours, the box
// stays at zero and end stays at -1, so no point flags or coordinates follow.
inline std::vector<uint8_t> SimpleGlyph(const std::vector<Contour>& contours, const std::vector<uint8_t>& code) {
  std::vector<uint8_t> g;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool first = true;
  for (const Contour& c : contours) {
    for (const auto& [x, y] : c.points) {
      xMin = first ? x : std::min(xMin, x);
      yMin = first ? y : std::min(yMin, y);
      xMax = first ? x : std::max(xMax, x);
      yMax = first ? y : std::max(yMax, y);
      first = false;
    }
  }
  U16(g, static_cast<uint32_t>(contours.size()));
  for (int v : {xMin, yMin, xMax, yMax}) U16(g, static_cast<uint16_t>(v));
  int end = -1;
  for (const Contour& c : contours) {
    end += static_cast<int>(c.points.size());
    U16(g, static_cast<uint32_t>(end));
  }
  U16(g, static_cast<uint32_t>(code.size()));
  g.insert(g.end(), code.begin(), code.end());
  const size_t points = static_cast<size_t>(end + 1);
  // A flag of 0x01 alone marks the point as on the curve with neither the short nor the same bit
  // set, so every coordinate below is a signed 16-bit delta.
  g.insert(g.end(), points, 0x01);  // on the curve; coordinates as 16-bit deltas
  // All x deltas come before all y deltas, and each axis starts again from 0. The triangle's x
  // values 50, 300 and 550 are written as 50, 250 and 250.
  for (int axis = 0; axis < 2; ++axis) {
    int at = 0;
    for (const Contour& c : contours) {
      for (const auto& p : c.points) {
        const int v = axis == 0 ? p.first : p.second;
        U16(g, static_cast<uint16_t>(v - at));
        at = v;
      }
    }
  }
  // The glyph is padded to an even length because short loca stores offset / 2 and could not
  // address an odd start.
  if (g.size() % 2 != 0) g.push_back(0);
  return g;
}

// "C": "A" and "B" side by side.
inline std::vector<uint8_t> CompositeGlyph() {
  std::vector<uint8_t> g;
  U16(g, 0xFFFF);  // -1 contours: a composite
  for (int v : {50, 0, 1250, 700}) U16(g, static_cast<uint16_t>(v));
  // This flag word marks word-sized arguments that are x/y offsets and says another component
  // follows; here glyph 2 is placed at 0,0.
  U16(g, 0x0001 | 0x0002 | 0x0020);  // words, x and y offsets, more components
  U16(g, 2);
  U16(g, 0);
  U16(g, 0);
  // The more-components bit is left out here, so this record for glyph 3, moved 600 units right,
  // ends the list.
  U16(g, 0x0001 | 0x0002);
  U16(g, 3);
  U16(g, 600);
  U16(g, 0);
  return g;
}

inline std::vector<uint8_t> Utf16(const std::string& text) {
  std::vector<uint8_t> out;
  // Each byte of text becomes one big-endian 16-bit unit with a zero high byte, so "Regular" takes
  // 14 bytes.
  for (char c : text) U16(out, static_cast<uint8_t>(c));
  return out;
}

// The whole font; `longOffsets` writes loca with 32-bit offsets.
inline std::vector<uint8_t> Font(const std::string& family, bool longOffsets) {
  // PUSHB[1] 0, POP; then SVTCA[x], a no-op for the interpreter to walk through.
  const std::vector<uint8_t> code = {0xB0, 0x00, 0x21, 0x01};
  // The position in this list is the glyph id: 0 is the box, 1 is the empty space, and 2 to 4 are
  // A, B and C. The cmap deltas, the hmtx advances and the composite's references all depend on
  // this order.
  const std::vector<std::vector<uint8_t>> glyphs = {
      SimpleGlyph({{{{100, 0}, {100, 700}, {500, 700}, {500, 0}}}, {{{150, 50}, {450, 50}, {450, 650}, {150, 650}}}},
                  {}),
      {},
      SimpleGlyph({{{{50, 0}, {300, 700}, {550, 0}}}}, code),
      SimpleGlyph({{{{100, 0}, {100, 700}, {600, 700}, {600, 0}}}, {{{200, 100}, {500, 100}, {500, 600}, {200, 600}}}},
                  {}),
      CompositeGlyph(),
  };
  const uint32_t count = static_cast<uint32_t>(glyphs.size());

  std::vector<uint8_t> glyf, loca;
  // loca takes one offset per glyph here plus one closing offset, six in all. The empty space
  // shows up as two equal neighbouring offsets.
  for (const auto& g : glyphs) {
    longOffsets ? U32(loca, static_cast<uint32_t>(glyf.size())) : U16(loca, static_cast<uint32_t>(glyf.size() / 2));
    glyf.insert(glyf.end(), g.begin(), g.end());
  }
  longOffsets ? U32(loca, static_cast<uint32_t>(glyf.size())) : U16(loca, static_cast<uint32_t>(glyf.size() / 2));

  std::vector<uint8_t> head;
  U32(head, 0x00010000);
  U32(head, 0x00010000);
  U32(head, 0);
  U32(head, 0x5F0F3CF5);
  U16(head, 0x000B);
  // Units per em is 1000, which is the scale for every coordinate and metric here.
  U16(head, 1000);
  for (int i = 0; i < 4; ++i) U32(head, 0);  // created, modified
  for (int v : {0, -200, 1250, 800}) U16(head, static_cast<uint16_t>(v));
  U16(head, 0);
  U16(head, 8);
  U16(head, 2);
  // indexToLocFormat has to agree with the loca form written above: 1 means 32-bit offsets.
  U16(head, longOffsets ? 1 : 0);
  U16(head, 0);

  std::vector<uint8_t> hhea;
  U32(hhea, 0x00010000);
  for (int v : {800, -200, 90, 1300, 0, 0, 1250, 1, 0, 0, 0, 0, 0, 0, 0}) U16(hhea, static_cast<uint16_t>(v));
  // numberOfHMetrics equals the glyph count, so hmtx must hold a full advance and bearing pair for
  // each of the five glyphs.
  U16(hhea, count);

  std::vector<uint8_t> maxp;
  U32(maxp, 0x00010000);
  for (uint32_t v : {count, 8u, 2u, 8u, 3u, 2u, 0u, 0u, 0u, 0u, 16u, 16u, 2u, 1u}) U16(maxp, v);

  std::vector<uint8_t> os2;
  U16(os2, 1);
  for (int v : {600, 400, 5, 0, 650, 600, 0, 75, 650, 600, 0, 350, 50, 250, 0}) U16(os2, static_cast<uint16_t>(v));
  os2.insert(os2.end(), 10, 0);  // panose
  U32(os2, 1);
  U32(os2, 0);
  U32(os2, 0);
  U32(os2, 0);
  for (char c : std::string("TIDE")) os2.push_back(static_cast<uint8_t>(c));
  for (int v : {0x40, 0x20, 0x43, 800, -200, 90, 800, 200}) U16(os2, static_cast<uint16_t>(v));
  U32(os2, 1);
  U32(os2, 0);

  std::vector<uint8_t> hmtx;
  for (int advance : {600, 300, 600, 700, 1300}) {
    U16(hmtx, static_cast<uint32_t>(advance));
    U16(hmtx, 50);
  }

  // Format 4: the space to glyph 1, "A" to "C" to glyphs 2 to 4, and the closing segment.
  std::vector<uint8_t> cmap;
  // The cmap header has one encoding record (platform 3, encoding 1), whose subtable starts at 12:
  // a 4-byte header plus one 8-byte record.
  U16(cmap, 0);
  U16(cmap, 1);
  U16(cmap, 3);
  U16(cmap, 1);
  U32(cmap, 12);
  const uint16_t ends[] = {0x20, 0x43, 0xFFFF}, starts[] = {0x20, 0x41, 0xFFFF};
  // Deltas are added modulo 65536. For 'A' (0x41), 0x41 + (2 - 0x41) gives glyph 2, and 'C' gives
  // 4. On the closing segment, 0xFFFF + 1 wraps to glyph 0.
  const uint16_t deltas[] = {static_cast<uint16_t>(1 - 0x20), static_cast<uint16_t>(2 - 0x41), 1};
  U16(cmap, 4);
  // The subtable length is 16 fixed bytes plus 8 per segment, so 40 bytes for three segments. The
  // fields that follow are segCountX2 6, searchRange 4, entrySelector 1 and rangeShift 2.
  U16(cmap, 16 + 8 * 3);
  U16(cmap, 0);
  U16(cmap, 6);
  U16(cmap, 4);
  U16(cmap, 1);
  U16(cmap, 2);
  for (uint16_t v : ends) U16(cmap, v);
  U16(cmap, 0);
  for (uint16_t v : starts) U16(cmap, v);
  for (uint16_t v : deltas) U16(cmap, v);
  // Every idRangeOffset is zero, so the deltas alone map each code and no glyph id array follows.
  for (int i = 0; i < 3; ++i) U16(cmap, 0);

  const std::pair<int, std::string> names[] = {{1, family}, {2, "Regular"}, {4, family + " Regular"},
                                               {6, "TidewakeFuzz-Regular"}};
  std::vector<uint8_t> name, strings;
  U16(name, 0);
  U16(name, 4);
  // String storage begins after the 6-byte header and four 12-byte records, at offset 54.
  U16(name, 6 + 12 * 4);
  for (const auto& [id, text] : names) {
    const std::vector<uint8_t> s = Utf16(text);
    for (uint32_t v : {3u, 1u, 0x409u, static_cast<uint32_t>(id), static_cast<uint32_t>(s.size()),
                       static_cast<uint32_t>(strings.size())})
      U16(name, v);
    strings.insert(strings.end(), s.begin(), s.end());
  }
  name.insert(name.end(), strings.begin(), strings.end());

  std::vector<uint8_t> post;
  U32(post, 0x00030000);
  U32(post, 0);
  U16(post, static_cast<uint16_t>(-100));
  U16(post, 50);
  for (int i = 0; i < 5; ++i) U32(post, 0);

  // The tags are in ascending byte order ('O' sorts before the lowercase tags), which is the order
  // the directory's search fields assume.
  const std::pair<const char*, const std::vector<uint8_t>*> tables[] = {
      {"OS/2", &os2}, {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
      {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp}, {"name", &name}, {"post", &post}};
  const uint32_t n = sizeof tables / sizeof tables[0];
  std::vector<uint8_t> font;
  U32(font, 0x00010000);
  U16(font, n);
  U16(font, 128);  // 16 x the largest power of two up to n (8)
  U16(font, 3);
  // rangeShift is 10 * 16 - 128 = 32.
  U16(font, n * 16 - 128);
  // Table data begins after the 12-byte header and ten 16-byte records, at offset 172.
  uint32_t offset = 12 + 16 * n;
  std::vector<uint8_t> body;
  for (const auto& [tag, bytes] : tables) {
    // Each table is padded to four bytes so the next one stays aligned. The checksum adds
    // big-endian words over the padded bytes and wraps modulo 2^32, while the record keeps the
    // unpadded length.
    std::vector<uint8_t> padded = *bytes;
    padded.resize((padded.size() + 3) / 4 * 4, 0);
    uint32_t sum = 0;
    for (size_t i = 0; i < padded.size(); i += 4)
      sum += static_cast<uint32_t>(padded[i] << 24 | padded[i + 1] << 16 | padded[i + 2] << 8 | padded[i + 3]);
    for (int i = 0; i < 4; ++i) font.push_back(static_cast<uint8_t>(tag[i]));
    U32(font, sum);
    U32(font, offset + static_cast<uint32_t>(body.size()));
    U32(font, static_cast<uint32_t>(bytes->size()));
    body.insert(body.end(), padded.begin(), padded.end());
  }
  font.insert(font.end(), body.begin(), body.end());
  return font;
}

}  // namespace truetype_seed
