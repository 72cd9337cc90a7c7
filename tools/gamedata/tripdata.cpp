#include "tools/gamedata/tripdata.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "toolbox/tbbitmaploader.h"
#include "toolbox/tbbitmaptable.h"
#include "tools/gamedata/lakebuilder.h"
#include "tools/gamedata/layoutsource.h"

namespace {

namespace fs = std::filesystem;

// Names season indexes 0 to 3; TripSeasonListText skips any other value.
constexpr const char* kSeasonNames[4] = {"Spring", "Summer", "Fall", "Winter"};

bool WriteText(const std::string& file, const std::string& text, std::string& error) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) {
    error = "cannot write " + file;
    return false;
  }
  return true;
}

// Little-endian, low byte first: 0x1234 is appended as 0x34 then 0x12.
void PutU16(std::string& to, uint32_t v) {
  to += static_cast<char>(v & 0xFF);
  to += static_cast<char>((v >> 8) & 0xFF);
}

void PutU32(std::string& to, uint32_t v) {
  PutU16(to, v & 0xFFFF);
  PutU16(to, v >> 16);
}

// A 24-bit bottom-up BMP of the pixels (RGB, rows top first).
std::string BmpBytes(int32_t width, int32_t height, const std::vector<uint8_t>& rgb) {
  // Each row is padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded up to 16.
  const uint32_t pitch = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t bytes = pitch * static_cast<uint32_t>(height);
  std::string b = "BM";
  // The file size is the 54-byte header (14 file bytes and 40 info bytes) plus the padded rows.
  PutU32(b, 54 + bytes);
  PutU32(b, 0);
  PutU32(b, 54);
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(width));
  PutU32(b, static_cast<uint32_t>(height));
  PutU16(b, 1);
  PutU16(b, 24);
  // The six zero fields are compression (none), image size, both resolutions, colours used and
  // important colours.
  for (int i = 0; i < 6; ++i) PutU32(b, 0);
  // A positive height means the rows are stored bottom-up, so the last input row is written first.
  for (int32_t y = height - 1; y >= 0; --y) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // BMP pixels are stored blue, green, red, the reverse of the input order.
      row += static_cast<char>(p[2]);
      row += static_cast<char>(p[1]);
      row += static_cast<char>(p[0]);
    }
    // Pads the row to the pitch with zero bytes.
    row.resize(pitch, 0);
    b += row;
  }
  return b;
}

// An 8-bit bottom-up BMP of the indexes with the given palette (RGB, at most 256 colours).
std::string PalettedBmpBytes(int32_t width, int32_t height, const std::vector<uint8_t>& index,
                             const std::vector<uint32_t>& palette) {
  // One byte per pixel, rounded up to four: a width of 5 gives 8.
  const uint32_t pitch = (static_cast<uint32_t>(width) + 3) & ~3u;
  const uint32_t bytes = pitch * static_cast<uint32_t>(height);
  // The header always holds a full 256-entry palette, so pixels start at 54 + 1024 = 1078 however
  // few colours are used.
  const uint32_t header = 54 + 256 * 4;
  std::string b = "BM";
  PutU32(b, header + bytes);
  PutU32(b, 0);
  PutU32(b, header);
  PutU32(b, 40);
  PutU32(b, static_cast<uint32_t>(width));
  PutU32(b, static_cast<uint32_t>(height));
  PutU16(b, 1);
  PutU16(b, 8);
  PutU32(b, 0);
  PutU32(b, bytes);
  PutU32(b, 0);
  PutU32(b, 0);
  // Declares all 256 palette entries as used; the unused ones are written as zero.
  PutU32(b, 256);
  PutU32(b, 0);
  // Entries blue, green, red, 0: the little-endian bytes of 0x00RRGGBB.
  for (uint32_t i = 0; i < 256; ++i) PutU32(b, i < palette.size() ? palette[i] : 0);
  for (int32_t y = height - 1; y >= 0; --y) {
    // Copies the row of indexes directly, so index must hold width * height bytes; the public
    // writers check the sizes they are given.
    std::string row(reinterpret_cast<const char*>(&index[static_cast<size_t>(y) * width]), static_cast<size_t>(width));
    row.resize(pitch, 0);
    b += row;
  }
  return b;
}

std::string GreyBmpBytes(int32_t width, int32_t height, const std::vector<uint8_t>& index) {
  std::vector<uint32_t> grey(256);
  // Entry i is (i, i, i), so each pixel's index is its brightness.
  for (uint32_t i = 0; i < 256; ++i) grey[i] = i | (i << 8) | (i << 16);
  return PalettedBmpBytes(width, height, index, grey);
}

}  // namespace

std::string LakeListText(const std::vector<TripLake>& lakes) {
  std::string text;
  // Three lines per lake: short name, description, then title.
  for (const TripLake& lake : lakes) text += lake.shortName + "\n" + lake.description + "\n" + lake.name + "\n";
  return text;
}

std::string TripLakeListText(const std::vector<TripLake>& lakes) {
  std::string text;
  for (const TripLake& lake : lakes) text += lake.name + "\n";
  return text;
}

std::string TripSeasonListText(const std::vector<TripLake>& lakes) {
  std::string text;
  for (const TripLake& lake : lakes) {
    // Each lake opens a "#shortName" section of "index,Name" lines; seasons {1, 2} give "1,Summer"
    // and "2,Fall".
    text += "#" + lake.shortName + "\n";
    for (int32_t season : lake.seasons)
      if (season >= 0 && season < 4) text += std::to_string(season) + "," + kSeasonNames[season] + "\n";
  }
  return text;
}

bool WriteTripFiles(const std::string& folder, const std::vector<TripLake>& lakes, std::string& error) {
  const fs::path at(folder);
  // The fixed lists come first, and the && chain below stops at the first file that fails.
  for (const char* name : {kTripSkillList, kTripSkyList, kTripClarityList, kTripLightList})
    if (!WriteListFromSource(name, (at / name).string(), error)) return false;
  return WriteText((at / kTripLakeList).string(), TripLakeListText(lakes), error) &&
         WriteText((at / kTripSeasonList).string(), TripSeasonListText(lakes), error) &&
         WriteLayoutFromSource("FishingTrip.tbi", (at / "FishingTrip.tbi").string(), error);
}

bool WriteLoadingFiles(const std::string& folder, std::string& error) {
  return WriteLayoutFromSource("Loading.tbi", (fs::path(folder) / "Loading.tbi").string(), error);
}

bool WriteSmallLakeMap(const std::string& file, const LakeBuildParams& params, int32_t size, std::string& error) {
  // Allows sizes from 1 to 1024 pixels per side, so the RGB buffer is never empty.
  if (size < 1 || size > 1024) {
    error = "a small map of " + std::to_string(size) + " pixels";
    return false;
  }
  const float width = static_cast<float>(params.blocksAcross * params.cells) * params.cellSize;
  const float depth = static_cast<float>(params.blocksDown * params.cells) * params.cellSize;
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      // Samples at pixel centres: with size 64 and width 256, pixel 0 samples gx = 2.
      const float gx = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * width;
      const float gz = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * depth;
      // A positive value means the ground lies below the water level, and it gives the depth.
      const float below = params.waterLevel - LakeGroundHeight(params, gx, gz);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * size + x) * 3];
      if (below > 0.0f) {
        // Deeper water is darker.
        const float shade = below > 10.0f ? 1.0f : below / 10.0f;
        p[0] = 30;
        p[1] = static_cast<uint8_t>(120.0f - 70.0f * shade);
        p[2] = static_cast<uint8_t>(220.0f - 80.0f * shade);
      } else {
        p[0] = 70;
        p[1] = 140;
        p[2] = 50;
      }
    }
  if (WriteRgbBitmapTable(file, size, size, rgb, error)) return true;
  // Prefixes the table writer's reason so the message names the small map.
  error = "the small map: " + error;
  return false;
}

bool WriteRgbBitmapTable(const std::string& file, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                         std::string& error) {
  if (width < 1 || height < 1 || rgb.size() != static_cast<size_t>(width) * height * 3) {
    error = "no pixels for " + file;
    return false;
  }
  return WriteBmpAsTable(file, BmpBytes(width, height, rgb), error);
}

bool WriteGreyBitmapTable(const std::string& file, int32_t width, int32_t height, const std::vector<uint8_t>& grey,
                          std::string& error) {
  if (width < 1 || height < 1 || grey.size() != static_cast<size_t>(width) * height) {
    error = "no pixels for " + file;
    return false;
  }
  return WriteBmpAsTable(file, GreyBmpBytes(width, height, grey), error);
}

bool WritePalettedBitmapTable(const std::string& file, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                              std::string& error) {
  if (width < 1 || height < 1 || rgb.size() != static_cast<size_t>(width) * height * 3) {
    error = "no pixels for " + file;
    return false;
  }
  // The colours in the order they first appear; past 256 the frame keeps three bytes a pixel.
  std::vector<uint32_t> palette;
  std::vector<uint8_t> index(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < index.size(); ++i) {
    // Packs the pixel as 0x00RRGGBB, the same form the palette entries are written in.
    const uint32_t colour = (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
    auto at = std::find(palette.begin(), palette.end(), colour);
    if (at == palette.end()) {
      // At the 257th distinct colour the whole image is written as 24-bit instead, and the indexes
      // gathered so far are dropped.
      if (palette.size() == 256) return WriteRgbBitmapTable(file, width, height, rgb, error);
      at = palette.insert(palette.end(), colour);
    }
    // The position fits in a byte because the palette never holds more than 256 colours.
    index[i] = static_cast<uint8_t>(at - palette.begin());
  }
  return WriteBmpAsTable(file, PalettedBmpBytes(width, height, index, palette), error);
}

bool WriteBmpAsTable(const std::string& file, const std::string& bytes, std::string& error) {
  const std::string bmp = file + ".bmp";
  if (!WriteText(bmp, bytes, error)) return false;
  // The loaders are installed before each open.
  TBInstallBitmapLoaders();
  TBBitmapTable* table = TBBitmapTable::Open(bmp.c_str(), TBTABLE_LOAD_ALL);
  // The table is saved only when it opened, and Remove releases it either way.
  const bool saved = table != nullptr && table->Save(file.c_str());
  if (table != nullptr) table->Remove();
  std::error_code ignored;
  // The scratch BMP is removed whether or not the save worked; a failed removal is ignored.
  fs::remove(bmp, ignored);
  // A failure to write the scratch file has already returned with its own reason, so this message
  // covers only the open or save of the table.
  if (!saved) error = "cannot write " + file;
  return saved;
}
