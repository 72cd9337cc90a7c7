// The colours an angler paints on a lure: the custom images of variants 3-6, checked against their
// templates, and the two colour codes the fish read, taken from the paint's dominant colours.
//
// The palette runs from the colours fish take in bright light to those that only work in dim light
// (see lurecatalogue.cpp): a fish counts a code in the lure's favour while it lies between 0 and the
// day's activity level (0-5 on the brightest days, up to 29 on the darkest).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "facet/core/baimage.h"
#include "game/sim/lure.h"
#include "game/world/shape.h"
#include "toolbox/tbfile.h"

const uint8_t LurePalette[LURE_PALETTE_SIZE][3] = {
    // 0-5: naturals, good on every day.
    {200, 200, 210},  // 0 silver
    {245, 245, 240},  // 1 white
    {140, 145, 150},  // 2 shad grey
    {100, 120, 70},   // 3 watermelon
    {85, 95, 45},     // 4 green pumpkin
    {170, 110, 50},   // 5 pumpkin
    // 6-17: loud colours for a grey day.
    {110, 70, 40},    // 6 brown
    {200, 230, 40},   // 7 chartreuse
    {240, 220, 40},   // 8 yellow
    {240, 120, 30},   // 9 firetiger orange
    {150, 60, 30},    // 10 crawfish
    {200, 30, 30},    // 11 red
    {240, 130, 170},  // 12 pink
    {210, 170, 60},   // 13 gold
    {180, 100, 60},   // 14 copper
    {110, 110, 40},   // 15 olive
    {120, 200, 60},   // 16 lime
    {30, 80, 30},     // 17 dark green
    // 18-29: dark colours for the dimmest days.
    {90, 160, 220},   // 18 sky blue
    {30, 60, 180},    // 19 blue
    {20, 30, 90},     // 20 navy
    {140, 70, 180},   // 21 violet
    {90, 30, 110},    // 22 purple
    {90, 30, 60},     // 23 plum
    {60, 20, 70},     // 24 junebug
    {60, 60, 60},     // 25 dark grey
    {50, 10, 10},     // 26 black and red
    {15, 20, 45},     // 27 black and blue
    {30, 30, 30},     // 28 charcoal
    {5, 5, 5},        // 29 black
};

namespace {

constexpr int32_t kCustomRows = LURE_COUNT + LURE_COMPANION_COUNT - 1;
constexpr int32_t kCustomVariants = LURE_VARIANTS - LURE_STOCK_VARIANTS;
constexpr int32_t kSmallImage = 32;        // images this small skip the unpainted test
constexpr double kUnpaintedShare = 0.95;   // more of the pixels equal than this: unpainted

// The names written into the catalogue, one per row, custom variant and texture; they live as
// long as the program.
std::string& LureNameSlot(int32_t row, int32_t variant, int32_t texture) {
  static std::string names[kCustomRows][kCustomVariants][LURE_MAX_TEXTURES];
  return names[row][variant - LURE_STOCK_VARIANTS][texture];
}

int32_t LureRowOf(const LureRecord* record) { return static_cast<int32_t>(record - LureTable()); }

bool LurePaintable(const LureRecord& record, int32_t texture) { return (record.customMask >> texture) & 1; }

int32_t LurePaintableCount(const LureRecord& record) {
  int32_t count = 0;
  for (int32_t t = 0; t < record.textureCount && t < LURE_MAX_TEXTURES; ++t) count += LurePaintable(record, t) ? 1 : 0;
  return count;
}

// The image's bits a pixel from its file header; 0 when it is not a bitmap file that can be read.
int32_t LureBitmapBits(const char* name) {
  TBFile file;
  if (!file.Open(name, "rb")) return 0;
  uint8_t header[30];
  if (file.Read(header, sizeof header) != sizeof header || header[0] != 'B' || header[1] != 'M') return 0;
  return header[28] | (header[29] << 8);
}

// Read with an empty search path: the name as given.
Image* ReadLureImage(const char* name) {
  const std::string path = baimage_GetPath() != nullptr ? baimage_GetPath() : "";
  baimage_SetPath("");
  Image* image = baimage_Read(name);
  baimage_SetPath(path.c_str());
  return image;
}

struct OwnedLureImage {
  Image* image = nullptr;
  ~OwnedLureImage() {
    if (image != nullptr) baimage_Destroy(image);
  }
};

bool SameLureColour(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Whether more than the unpainted share of the pixels are the template's.
bool LureUnpainted(const Image& painted, const Image& original) {
  int64_t equal = 0;
  for (int32_t y = 0; y < painted.height; ++y) {
    const uint8_t* a = painted.pixels + static_cast<size_t>(y) * static_cast<size_t>(painted.stride);
    const uint8_t* b = original.pixels + static_cast<size_t>(y) * static_cast<size_t>(original.stride);
    for (int32_t x = 0; x < painted.width; ++x) equal += SameLureColour(a + 4 * x, b + 4 * x) ? 1 : 0;
  }
  return static_cast<double>(equal) > kUnpaintedShare * painted.width * painted.height;
}

}  // namespace

int32_t NearestPaletteColor(uint8_t red, uint8_t green, uint8_t blue) {
  int32_t best = 0;
  int32_t bestDistance = INT32_MAX;
  for (int32_t i = 0; i < LURE_PALETTE_SIZE; ++i) {
    const int32_t dr = red - LurePalette[i][0], dg = green - LurePalette[i][1], db = blue - LurePalette[i][2];
    const int32_t distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

void FindDominantPaletteColors(const Image* image, int32_t* first, int32_t* second) {
  *first = *second = 0;
  if (image == nullptr || image->depth != 32 || image->pixels == nullptr || image->width <= 0 || image->height <= 0) return;
  const uint8_t* background = image->pixels;
  int32_t counts[LURE_PALETTE_SIZE] = {};
  int64_t counted = 0;
  for (int32_t y = 0; y < image->height; ++y) {
    const uint8_t* row = image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->stride);
    for (int32_t x = 0; x < image->width; ++x) {
      const uint8_t* p = row + 4 * x;
      if (SameLureColour(p, background)) continue;
      ++counts[NearestPaletteColor(p[0], p[1], p[2])];
      ++counted;
    }
  }
  if (counted == 0) {
    // One colour all over: that colour both times.
    *first = *second = NearestPaletteColor(background[0], background[1], background[2]);
    return;
  }
  int32_t a = 0;
  for (int32_t i = 1; i < LURE_PALETTE_SIZE; ++i) {
    if (counts[i] > counts[a]) a = i;
  }
  int32_t b = a == 0 ? 1 : 0;
  for (int32_t i = 0; i < LURE_PALETTE_SIZE; ++i) {
    if (i != a && counts[i] > counts[b]) b = i;
  }
  // A paint of one colour gives that colour both times.
  *first = a;
  *second = counts[b] > 0 ? b : a;
}

int32_t Lure::LoadCustomTexture(int32_t lure, int32_t variant) {
  variant = ((variant % LURE_VARIANTS) + LURE_VARIANTS) % LURE_VARIANTS;
  LureRecord* record = &GetLureRecord(lure);
  if (record->companion != 0) {
    LureRecord* companion = GetCompanionRecord(record->companion);
    if (companion == nullptr) return LURE_CUSTOM_NONE;
    record = companion;
  }
  if (record->customMask == 0 || record->customName == nullptr) return LURE_CUSTOM_NONE;
  if (variant < LURE_STOCK_VARIANTS) return LURE_CUSTOM_STOCK;

  const int32_t row = LureRowOf(record);
  const int32_t textures = std::min(record->textureCount, LURE_MAX_TEXTURES);
  const bool lettered = LurePaintableCount(*record) > 1;
  char letters[LURE_MAX_TEXTURES][2] = {};
  for (int32_t t = 0; t < textures; ++t) {
    letters[t][0] = lettered ? static_cast<char>('a' + t) : '\0';
    if (!LurePaintable(*record, t)) {
      record->files[variant][t] = record->files[0][t];
      continue;
    }
    char name[160];
    std::snprintf(name, sizeof name, "%s Custom %d%s.bmp", record->customName, variant - 2, letters[t]);
    std::string& slot = LureNameSlot(row, variant, t);
    slot = name;
    record->files[variant][t] = slot.c_str();
  }

  int32_t result = LURE_CUSTOM_PAINTED;
  for (int32_t t = 0; t < textures && result == LURE_CUSTOM_PAINTED; ++t) {
    if (!LurePaintable(*record, t)) continue;
    const char* custom = record->files[variant][t];
    if (!TBFileExists(custom, false)) {
      result = LURE_CUSTOM_MISSING;
      break;
    }
    if (LureBitmapBits(custom) < 24) {
      result = LURE_CUSTOM_UNREADABLE;
      break;
    }
    OwnedLureImage painted{ReadLureImage(custom)};
    if (painted.image == nullptr || painted.image->depth != 32) {
      result = LURE_CUSTOM_UNREADABLE;
      break;
    }
    char templateName[160];
    std::snprintf(templateName, sizeof templateName, "%s%s.bmp", record->customName, letters[t]);
    if (!TBFileExists(templateName, false)) {
      std::snprintf(templateName, sizeof templateName, "%s.png", record->textureNames[t]);
    }
    OwnedLureImage original{ReadLureImage(templateName)};
    // Without a template to measure against, the paint cannot be taken to fit the texture.
    if (original.image == nullptr || original.image->depth != 32 || original.image->width != painted.image->width ||
        original.image->height != painted.image->height) {
      result = LURE_CUSTOM_WRONG_SIZE;
      break;
    }
    if ((painted.image->width > kSmallImage || painted.image->height > kSmallImage) &&
        LureUnpainted(*painted.image, *original.image)) {
      result = LURE_CUSTOM_UNPAINTED;
      break;
    }
    FindDominantPaletteColors(painted.image, &record->colourA[variant], &record->colourB[variant]);
  }
  if (result == LURE_CUSTOM_PAINTED) return result;

  // Every paintable texture shows its unpainted template.
  for (int32_t t = 0; t < textures; ++t) {
    if (!LurePaintable(*record, t)) continue;
    char name[160];
    std::snprintf(name, sizeof name, "%s%s.bmp", record->customName, letters[t]);
    std::string& slot = LureNameSlot(row, variant, t);
    slot = name;
    record->files[variant][t] = slot.c_str();
  }
  return result;
}

void Lure::ApplyColourTextures(int32_t lure, int32_t variant) {
  variant = ((variant % LURE_VARIANTS) + LURE_VARIANTS) % LURE_VARIANTS;
  const LureRecord* record = &GetLureRecord(lure);
  Shape* target = shape;
  if (companionLure != nullptr && record->companion != 0) {
    record = GetCompanionRecord(record->companion);
    target = companionLure->shape;
  }
  if (record == nullptr || target == nullptr) return;
  const int32_t textures = std::min(record->textureCount, LURE_MAX_TEXTURES);
  for (int32_t t = 0; t < textures; ++t) {
    const char* name = record->textureNames[t];
    const char* stock = record->files[variant < LURE_STOCK_VARIANTS ? variant : 0][t];
    const char* own = record->files[variant][t] != nullptr ? record->files[variant][t] : stock;
    if (name == nullptr || stock == nullptr) continue;
    target->ReplaceTexture(stock, name);
    if (own == stock) continue;
    // The stock texture goes by its file's name without the extension.
    std::string stockName(stock);
    const size_t dot = stockName.rfind('.');
    if (dot != std::string::npos) stockName.resize(dot);
    target->LoadTextureImage(own, stockName.c_str());
  }
}
