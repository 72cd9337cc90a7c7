/*
 * Draws pixels: fills, lines and block copies, each built at compile time for a pixel size and a
 * rule, and reached through 32-entry tables indexed by mode & 31. RuleFor reduces each of a
 * family's 32 modes to a rule made of key, remap, only-where-zero and checker bits, or -1 where
 * the family has no routine. CopyRoutine and FillRoutine turn that rule into a function pointer or
 * null, and the Make*Table helpers expand all 32 modes at compile time. The dispatchers choose a
 * table by pixel size or by source/target key, and return false on a null entry. Otherwise they
 * call the routine, whose fill and copy skips are added after each row's walk.
 */
#include "toolbox/tbpixelops.h"

#include <cstddef>
#include <cstring>
#include <utility>

// Each TB_ROWS(n) expands to the 32 values n through n + 31, so entry i holds i.
const uint8_t TBByteRemap[256] = {
#define TB_ROW(n) n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7
#define TB_ROWS(n) TB_ROW(n), TB_ROW(n + 8), TB_ROW(n + 16), TB_ROW(n + 24)
    TB_ROWS(0), TB_ROWS(32), TB_ROWS(64), TB_ROWS(96), TB_ROWS(128), TB_ROWS(160), TB_ROWS(192), TB_ROWS(224)
#undef TB_ROWS
#undef TB_ROW
};

namespace {

// Pixels may sit at any address (bitmap frames, odd pitches), so every access goes through memcpy.
template <int N>
inline uint32_t Load(const uint8_t* p) {
  // Returns the pixel zero-extended to 32 bits; the routines here load only sizes 1, 2 and 4.
  if constexpr (N == 1) {
    return *p;
  } else if constexpr (N == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  } else {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
}

// Store<3> writes the low three bytes one at a time, so a 24-bit pixel never touches the byte
// after it.
template <int N>
inline void Store(uint8_t* p, uint32_t v) {
  if constexpr (N == 1) {
    *p = static_cast<uint8_t>(v);
  } else if constexpr (N == 2) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else if constexpr (N == 3) {
    // Bits 0-7 first: the byte order of an 888 pixel in memory (red, green, blue).
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  } else {
    std::memcpy(p, &v, 4);
  }
}

// A routine's rule is a canonical mode 0 to 15: which of key (1), remap (2), only-where-zero (4)
// and checkerboard (8) it applies. Each table maps its 32 modes onto rules, -1 for no routine.
constexpr int kKey = 1, kRemap = 2, kZero = 4, kChecker = 8;

enum Family { kFill4, kFill3, kFill2, kFill1, kCopy11, kCopy22, kCopy44, kBlend44, kCopy12, kCopy12M,
              kCopy14, kCopy14M, kCopy24, kCopy24M };

// For the copy families with a remap form, modes 16 to 31 reuse the low four bits and add the key:
// mode 20 gives 4 | 1 = 5. For kCopy22 and kCopy44 any mode with the remap bit has no routine, 20
// and 21 reduce to kZero, which CopyRows treats as keyed too, and 28 to 31 become plain copies.
constexpr int RuleFor(int family, int m) {
  switch (family) {
    case kFill4:
    case kFill3:
    case kFill2: return 0;                             // every mode stores the value
    // Mode 1 becomes 0 and mode 13 becomes 12, so keyed and unkeyed modes share a routine.
    case kFill1: return m < 16 ? (m & ~kKey) : -1;     // the key means nothing to a fill
    case kCopy11:
    case kCopy12:
    case kCopy12M:
    case kCopy14:
    case kCopy14M: return m < 16 ? m : ((m - 16) | kKey);
    case kCopy22:
    case kCopy44:
      if (m < 16) return (m & kRemap) ? -1 : m;
      if (m == 20 || m == 21) return kZero;
      return m >= 28 ? 0 : -1;
    case kCopy24:
    case kCopy24M:
      switch (m) {
        case 0: return 0;
        case 1: case 16: case 17: return kKey;
        case 4: case 5: case 20: case 21: return kZero | kKey;
        case 8: return kChecker;
        case 9: case 24: case 25: return kChecker | kKey;
        case 12: case 13: case 28: case 29: return kChecker | kZero | kKey;
        default: return -1;
      }
    case kBlend44:
      switch (m) {
        case 0: case 28: case 29: case 30: case 31: return 0;
        case 1: return kKey;
        case 4: case 5: case 20: case 21: return kZero | kKey;
        case 8: return kChecker;
        case 9: return kChecker | kKey;
        case 12: case 13: return kChecker | kZero | kKey;
        default: return -1;
      }
    default: return -1;
  }
}

// ---- copies ----

enum Conversion { kSame, kTable16, kTable32 };

// SB and TB are source and target bytes per pixel. ss and ts are added after each row's walk, so
// with Mirror the source has already moved back w × SB bytes when ss is applied. extra is a table
// address, read only when Conv is not kSame.
template <int SB, int TB, int Conv, int Rule, bool Mirror>
void CopyRows(uint8_t* t, const uint8_t* s, int32_t w, int32_t h, int32_t ss, int32_t ts, uintptr_t extra,
              int32_t phase) {
  // A zero-only rule also skips source values of 0, because kZero switches the key on.
  constexpr bool key = (Rule & (kKey | kZero)) != 0, remap = (Rule & kRemap) != 0;
  constexpr bool zero = (Rule & kZero) != 0, checker = (Rule & kChecker) != 0;
  constexpr int step = Mirror ? -SB : SB;
  // Only an unconverted, unmirrored rule-0 copy takes the row memcpy; the skip is added to the
  // full row length, e.g. w = 10, SB = 2, ts = 12 moves the target 32 bytes per row.
  if constexpr (Conv == kSame && Rule == 0 && !Mirror) {
    // The rows' steps are signed: a source read bottom up steps back by more than a row.
    const size_t n = static_cast<size_t>(w) * SB;
    const ptrdiff_t tRow = static_cast<ptrdiff_t>(n) + ts, sRow = static_cast<ptrdiff_t>(n) + ss;
    for (int32_t y = 0; y < h; ++y, t += tRow, s += sRow) std::memcpy(t, s, n);
    return;
  }
  const uint8_t* table = reinterpret_cast<const uint8_t*>(extra);
  // With phase 1 a row writes x = 0, 2, 4 and the next row x = 1, 3, 5, alternating from row to
  // row.
  int32_t rowPhase = phase & 1;
  for (int32_t y = 0; y < h; ++y, s += ss, t += ts, rowPhase ^= 1) {
    uint32_t on = static_cast<uint32_t>(rowPhase);
    // Skipped pixels are written back unchanged: without branches the loops vectorise.
    for (int32_t x = 0; x < w; ++x, s += step, t += TB) {
      uint32_t v = Load<SB>(s);
      if constexpr (remap) v = TBByteRemap[v];
      const uint32_t old = Load<TB>(t);
      bool write = true;
      if constexpr (checker) {
        write = on != 0;
        on ^= 1;
      }
      // The key tests the source value after remap and before the table lookup; the zero test
      // reads the target's current value.
      if constexpr (key) write = write && v != 0;
      if constexpr (zero) write = write && old == 0;
      // A 1-byte source indexes 256 entries; a 2-byte source indexes 65,536 four-byte entries.
      if constexpr (Conv == kTable16) v = Load<2>(table + 2 * static_cast<size_t>(v));
      if constexpr (Conv == kTable32) v = Load<4>(table + 4 * static_cast<size_t>(v));
      Store<TB>(t, write ? v : old);
    }
  }
}

template <int B, int Rule>
void CopySame(uint8_t* t, const uint8_t* s, int32_t w, int32_t h, int32_t ss, int32_t ts, uintptr_t mirror,
              int32_t phase) {
  // Any nonzero extra word selects the mirrored walk.
  if (mirror != 0)
    CopyRows<B, B, kSame, Rule, true>(t, s, w, h, ss, ts, 0, phase);
  else
    CopyRows<B, B, kSame, Rule, false>(t, s, w, h, ss, ts, 0, phase);
}

// v / 255, exact for every product of two bytes, in shifts that vectorise.
inline uint32_t Div255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

// Blending by the source alpha; a source of alpha 0 never changes the target.
template <int Rule, bool Mirror>
void BlendRows(uint8_t* t, const uint8_t* s, int32_t w, int32_t h, int32_t ss, int32_t ts, int32_t phase) {
  // Channels are bits 0 to 23 and the source alpha bits 24 to 31; each channel becomes t × (255 −
  // a) / 255 + s × a / 255, each term rounded by Div255. With a = 255 the first term is 0 and
  // Div255(s × 255) is s exactly.
  constexpr bool key = (Rule & kKey) != 0, zero = (Rule & kZero) != 0, checker = (Rule & kChecker) != 0;
  constexpr int step = Mirror ? -4 : 4;
  int32_t rowPhase = phase & 1;
  for (int32_t y = 0; y < h; ++y, s += ss, t += ts, rowPhase ^= 1) {
    uint32_t on = static_cast<uint32_t>(rowPhase);
#if !defined(__clang__)
#pragma GCC ivdep
#endif
    for (int32_t x = 0; x < w; ++x, s += step, t += 4) {
      const uint32_t sv = Load<4>(s), tv = Load<4>(t);
      const uint32_t a = sv >> 24, rest = 255 - a;
      bool write = a != 0;
      if constexpr (checker) {
        write = write && on != 0;
        on ^= 1;
      }
      uint32_t c[3];
      for (int i = 0; i < 3; ++i) {
        const uint32_t sc = (sv >> (8 * i)) & 255, tc = (tv >> (8 * i)) & 255;
        // Under the zero rule a write happens only on a target of 0, so only the source term is
        // kept.
        c[i] = zero ? Div255(sc * a) : Div255(tc * rest) + Div255(sc * a);
      }
      // Alpha stays 255 for keyed and zero rules; for rules 0 and 8 a pixel whose blended colour
      // is black gets alpha 0.
      uint32_t alpha = 255;
      if constexpr (zero) {
        // The zero test compares the whole target word, alpha included.
        write = write && tv == 0;
      } else if constexpr (!key) {
        alpha = (c[0] | c[1] | c[2]) != 0 ? 255 : 0;
      }
      const uint32_t out = c[0] | (c[1] << 8) | (c[2] << 16) | (alpha << 24);
      Store<4>(t, write ? out : tv);
    }
  }
}

template <int Rule>
void Blend(uint8_t* t, const uint8_t* s, int32_t w, int32_t h, int32_t ss, int32_t ts, uintptr_t mirror,
           int32_t phase) {
  if (mirror != 0)
    BlendRows<Rule, true>(t, s, w, h, ss, ts, phase);
  else
    BlendRows<Rule, false>(t, s, w, h, ss, ts, phase);
}

// The 3-byte copies have no modes beyond the key of 3-to-4. A mirrored source walks leftwards.
template <bool Mirror>
void Copy33Rows(uint8_t* t, const uint8_t* s, int32_t w, int32_t h, int32_t ss, int32_t ts) {
  // The plain walk copies each row with one memcpy and leaves s at the row's end; the mirrored
  // walk reads 3-byte pixels leftwards from s. Either way ts is added after the n-byte row and ss
  // after the walk.
  const size_t n = static_cast<size_t>(w) * 3;
  for (int32_t y = 0; y < h; ++y) {
    if constexpr (!Mirror) {
      std::memcpy(t, s, n);
      s += n;
    } else {
      for (int32_t x = 0; x < w; ++x, s -= 3) std::memcpy(t + 3 * static_cast<size_t>(x), s, 3);
    }
    t += static_cast<ptrdiff_t>(n) + ts;
    s += ss;
  }
}

template <bool Mirror, bool Key>
void Copy34Rows(uint8_t* t, const uint8_t* s, int32_t w, int32_t h, int32_t ss, int32_t ts) {
  constexpr int step = Mirror ? -3 : 3;
  for (int32_t y = 0; y < h; ++y, s += ss, t += ts) {
    for (int32_t x = 0; x < w; ++x, s += step, t += 4) {
      // A keyed pixel whose three source bytes are all zero leaves the target untouched; every
      // written pixel gets alpha 255.
      if (Key && (s[0] | s[1] | s[2]) == 0) continue;
      t[0] = s[0];
      t[1] = s[1];
      t[2] = s[2];
      t[3] = 255;
    }
  }
}

template <int F, int Rule>
constexpr TBCopyRoutine CopyRoutine() {
  // A rule of -1 leaves a null entry, which the dispatcher reports as false.
  if constexpr (Rule < 0) {
    return nullptr;
  } else if constexpr (F == kCopy11) {
    return &CopySame<1, Rule>;
  } else if constexpr (F == kCopy22) {
    return &CopySame<2, Rule>;
  } else if constexpr (F == kCopy44) {
    return &CopySame<4, Rule>;
  } else if constexpr (F == kBlend44) {
    return &Blend<Rule>;
  } else if constexpr (F == kCopy12 || F == kCopy12M) {
    return &CopyRows<1, 2, kTable16, Rule, F == kCopy12M>;
  } else if constexpr (F == kCopy14 || F == kCopy14M) {
    return &CopyRows<1, 4, kTable32, Rule, F == kCopy14M>;
  } else {
    return &CopyRows<2, 4, kTable32, Rule, F == kCopy24M>;
  }
}

template <int F, size_t... M>
constexpr TBCopyTable MakeCopyTable(std::index_sequence<M...>) {
  // Modes that reduce to the same rule share one instantiation.
  return TBCopyTable{{CopyRoutine<F, RuleFor(F, M)>()...}};
}

template <int F>
constexpr TBCopyTable CopyTable() {
  return MakeCopyTable<F>(std::make_index_sequence<32>());
}

// ---- fills ----

template <int B>
void FillAll(uint8_t* p, int32_t skip, int32_t w, int32_t h, uint32_t v, int32_t) {
  // 0x1234 becomes 0x12341234; an odd last pixel in a row goes through Store<2>, which keeps the
  // low half.
  if constexpr (B == 2) v = (v & 0xFFFF) | (v << 16);  // pairs of pixels go out as one word
  for (int32_t y = 0; y < h; ++y, p += skip) {
    int32_t x = 0;
    if constexpr (B == 2) {
      for (; x + 1 < w; x += 2, p += 4) Store<4>(p, v);
    }
    for (; x < w; ++x, p += B) Store<B>(p, v);
  }
}

template <int Rule>
void Fill1(uint8_t* p, int32_t skip, int32_t w, int32_t h, uint32_t v, int32_t phase) {
  constexpr bool remap = (Rule & kRemap) != 0, zero = (Rule & kZero) != 0, checker = (Rule & kChecker) != 0;
  // The value is remapped once, not per pixel.
  const uint8_t byte = remap ? TBByteRemap[v & 0xFF] : static_cast<uint8_t>(v);
  int32_t rowPhase = phase & 1;
  for (int32_t y = 0; y < h; ++y, p += skip, rowPhase ^= 1) {
    // Without zero or checker each row is one memset; p then moves past the row and then by the
    // skip.
    if constexpr (!zero && !checker) {
      std::memset(p, byte, static_cast<size_t>(w));
      p += w;
      continue;
    }
    int32_t on = rowPhase;
    for (int32_t x = 0; x < w; ++x, ++p) {
      if constexpr (checker) {
        const int32_t now = on;
        on ^= 1;
        if (!now) continue;
      }
      if (zero && *p != 0) continue;
      *p = byte;
    }
  }
}

template <int F, int Rule>
constexpr TBFillRoutine FillRoutine() {
  if constexpr (Rule < 0) {
    return nullptr;
  } else if constexpr (F == kFill4) {
    return &FillAll<4>;
  } else if constexpr (F == kFill3) {
    return &FillAll<3>;
  } else if constexpr (F == kFill2) {
    return &FillAll<2>;
  } else {
    return &Fill1<Rule>;
  }
}

template <int F, size_t... M>
constexpr TBFillTable MakeFillTable(std::index_sequence<M...>) {
  return TBFillTable{{FillRoutine<F, RuleFor(F, M)>()...}};
}

// ---- lines ----

// Bresenham with the error term and step count in 16 bits; the mode has no effect on a line.
template <int B>
void Line(uint8_t* pixels, int32_t pitch, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t v, int32_t) {
  // Traced for (0,0) to (4,2): major 4, minor 2 and d starting at 0 give steps to (1,1), (2,1),
  // (3,2) and (4,2), so both ends are drawn.
  const int16_t dx = static_cast<int16_t>(x2 - x1), dy = static_cast<int16_t>(y2 - y1);
  const int16_t adx = static_cast<int16_t>(dx < 0 ? -dx : dx), ady = static_cast<int16_t>(dy < 0 ? -dy : dy);
  if (adx == 0 && ady == 0) return;  // a single point is not a line
  // side is 1 when dx and dy share a sign, so the minor coordinate rises with the major one.
  const int32_t side = (dx >= 0) == (dy >= 0) ? 1 : -1;
  // Walk the major axis from the end with the smaller coordinate on it; the minor axis steps
  // down (steep: right) when dx and dy share a sign.
  const bool steep = ady > adx;
  const bool fromFirst = steep ? y1 < y2 : x1 < x2;
  const int16_t major = steep ? ady : adx, minor = steep ? adx : ady;
  const ptrdiff_t majorStep = steep ? pitch : B, minorStep = steep ? side * B : side * static_cast<ptrdiff_t>(pitch);
  uint8_t* p = pixels + static_cast<ptrdiff_t>(fromFirst ? y1 : y2) * pitch +
               static_cast<ptrdiff_t>(fromFirst ? x1 : x2) * B;
  int16_t d = static_cast<int16_t>(2 * minor - major);
  Store<B>(p, v);
  for (int16_t n = major; n > 0; n = static_cast<int16_t>(n - 1)) {
    p += majorStep;
    if (d >= 0) p += minorStep;
    Store<B>(p, v);
    d = static_cast<int16_t>(d < 0 ? d + 2 * minor : d + 2 * (minor - major));
  }
}

template <int B, size_t... M>
constexpr TBLineTable MakeLineTable(std::index_sequence<M...>) {
  // Modes 0 to 15 share Line<B>; modes 16 to 31 get no routine, so TBLineDispatch returns false
  // for them.
  return TBLineTable{{(M < 16 ? &Line<B> : nullptr)...}};
}

}  // namespace

// Index 4 − bytes: entry 0 serves 4-byte pixels and entry 3 serves 1-byte pixels.
const std::array<TBFillTable, 4> TBFillTables = {
    MakeFillTable<kFill4>(std::make_index_sequence<32>()), MakeFillTable<kFill3>(std::make_index_sequence<32>()),
    MakeFillTable<kFill2>(std::make_index_sequence<32>()), MakeFillTable<kFill1>(std::make_index_sequence<32>())};
const std::array<TBLineTable, 4> TBLineTables = {
    MakeLineTable<4>(std::make_index_sequence<32>()), MakeLineTable<3>(std::make_index_sequence<32>()),
    MakeLineTable<2>(std::make_index_sequence<32>()), MakeLineTable<1>(std::make_index_sequence<32>())};

const TBCopyTable TBCopy11 = CopyTable<kCopy11>();
const TBCopyTable TBCopy22 = CopyTable<kCopy22>();
const TBCopyTable TBCopy44 = CopyTable<kCopy44>();
const TBCopyTable TBCopy44Blend = CopyTable<kBlend44>();
const TBCopyTable TBCopy12 = CopyTable<kCopy12>();
const TBCopyTable TBCopy12Mirror = CopyTable<kCopy12M>();
const TBCopyTable TBCopy14 = CopyTable<kCopy14>();
const TBCopyTable TBCopy14Mirror = CopyTable<kCopy14M>();
const TBCopyTable TBCopy24 = CopyTable<kCopy24>();
const TBCopyTable TBCopy24Mirror = CopyTable<kCopy24M>();

bool TBFillDispatch(int32_t mode, uint8_t* address, int32_t bytes, int32_t pitch, int32_t width, int32_t height,
                    uint32_t value, int32_t phase) {
  if (bytes < 1 || bytes > 4) return false;
  const TBFillRoutine routine = TBFillTables[4 - bytes][mode & 31];
  if (routine == nullptr) return false;
  // The skip is the bytes left in each row after the drawn ones: pitch 640, 2 bytes and width 100
  // give 440.
  routine(address, pitch - bytes * width, width, height, value, phase);
  return true;
}

bool TBLineDispatch(int32_t mode, uint8_t* pixels, int32_t bytes, int32_t pitch, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, uint32_t value, int32_t phase) {
  if (bytes < 1 || bytes > 4) return false;
  const TBLineRoutine routine = TBLineTables[4 - bytes][mode & 31];
  if (routine == nullptr) return false;
  routine(pixels, pitch, x1, y1, x2, y2, value, phase);
  return true;
}

bool TBCopyDispatch(int32_t key, bool blend, int32_t mode, uint8_t* target, const uint8_t* source, int32_t width,
                    int32_t height, int32_t sourceSkip, int32_t targetSkip, const void* extra, int32_t mirror,
                    int32_t phase) {
  const TBCopyTable* table = nullptr;
  // For same-depth keys this word is the mirror flag. For converting keys the flag picks the
  // table, and the word is then replaced by the table address.
  uintptr_t word = mirror != 0 ? 1 : 0;
  switch (key) {
    case 0x11: table = &TBCopy11; break;
    case 0x22: table = &TBCopy22; break;
    case 0x44: table = blend ? &TBCopy44Blend : &TBCopy44; break;
    case 0x12: table = word ? &TBCopy12Mirror : &TBCopy12; break;
    case 0x14: table = word ? &TBCopy14Mirror : &TBCopy14; break;
    case 0x24: table = word ? &TBCopy24Mirror : &TBCopy24; break;
    // The 3-to-3 and 3-to-4 copies bypass the tables and ignore phase; 0x33 ignores the mode and
    // 0x34 reads only its key bit.
    case 0x33:
      if (word)
        Copy33Rows<true>(target, source, width, height, sourceSkip, targetSkip);
      else
        Copy33Rows<false>(target, source, width, height, sourceSkip, targetSkip);
      return true;
    case 0x34: {
      const bool keyed = (mode & TBMODE_KEY) != 0;
      if (word)
        keyed ? Copy34Rows<true, true>(target, source, width, height, sourceSkip, targetSkip)
              : Copy34Rows<true, false>(target, source, width, height, sourceSkip, targetSkip);
      else
        keyed ? Copy34Rows<false, true>(target, source, width, height, sourceSkip, targetSkip)
              : Copy34Rows<false, false>(target, source, width, height, sourceSkip, targetSkip);
      return true;
    }
    default: return false;
  }
  if (key == 0x12 || key == 0x14 || key == 0x24) {
    // A converting copy without a table draws nothing and returns false.
    if (extra == nullptr) return false;
    word = reinterpret_cast<uintptr_t>(extra);
  }
  // mode & 31 keeps the low five mode bits, TBMODE_BIT16 included, as the table index.
  const TBCopyRoutine routine = (*table)[mode & 31];
  if (routine == nullptr) return false;
  routine(target, source, width, height, sourceSkip, targetSkip, word, phase);
  return true;
}
