/*
 * Builds the help volume from page sources found in a compile-time folder, along with fonts, a
 * layout, one picture and a text table. WriteHelp reads every page and checks its links and
 * pictures against the member list. Only if that check passes does it hand the sorted member names
 * to WriteStagedVolume, with WriteHelpMember as the writer for each one. WriteHelpMember chooses
 * the output by name: fonts by the "HTML" pattern, the layout through the front-end writer, a
 * banner drawn in code, a four-entry text table, and pages copied byte for byte.
 */
#include "tools/gamedata/helppages.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/files.h"
#include "toolbox/tbdetmath.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbtexttable.h"
#include "tools/fontbuild/fontbuild.h"
#include "tools/gamedata/controlsart.h"
#include "tools/gamedata/frontlayouts.h"

#ifndef TIDEWAKE_HELP_SOURCES
#error "TIDEWAKE_HELP_SOURCES names the folder of the help pages"
#endif

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kHelpFontVersion = 1002;
constexpr const char* kHelpLayout = "Help.tbi";
constexpr const char* kHelpPictures = "Generic.tbb";
constexpr const char* kHelpTexts = "Generic.tbt";

// Case-sensitive, so "Boat.HTM" does not end in ".htm".
bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Only ASCII letters are changed; other bytes pass through.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The help font of a member name "HTML<n>.tbf" or "HTML<n>b.tbf": its size (1 to 6) and weight;
// false for any other name.
bool HelpFontOf(const std::string& name, int32_t& size, bool& bold) {
  // "HTML3b.tbf" gives size 3, bold; "HTML3.tbf" gives size 3, regular. "HTML7.tbf" and
  // "HTML3x.tbf" are refused. The length check ensures that the character at index 4 exists.
  if (name.size() < 9 || name.compare(0, 4, "HTML") != 0 || name[4] < '1' || name[4] > '6') return false;
  size = name[4] - '0';
  const std::string rest = name.substr(5);
  bold = rest == "b.tbf";
  return bold || rest == ".tbf";
}

// What the tags of one kind hold between their first '="' and the next '"'.
std::vector<std::string> Quoted(const std::string& text, const char* opening) {
  std::vector<std::string> found;
  const std::string lower = Lower(text);
  for (size_t at = lower.find(opening); at != std::string::npos; at = lower.find(opening, at + 1)) {
    const size_t close = lower.find('>', at);
    // Lower keeps the length, so positions found in the copy are valid in the original. A tag with
    // no closing '>' runs to the end of the text.
    const std::string tag = text.substr(at, close == std::string::npos ? std::string::npos : close - at);
    const size_t open = tag.find("=\"");
    if (open == std::string::npos) continue;
    const size_t end = tag.find('"', open + 2);
    if (end != std::string::npos) found.push_back(tag.substr(open + 2, end - open - 2));
  }
  return found;
}

// ---- the contents' banner ---------------------------------------------------------------------

struct Rgb {
  uint8_t r, g, b;
};

// Linear blend, rounded, from a at t = 0 to b at t = 1; x = 100, y = 200 and t = 0.25 give 125.
Rgb Mix(Rgb a, Rgb b, float t) {
  const auto m = [t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(static_cast<float>(x) + (static_cast<float>(y) - x) * t));
  };
  return Rgb{m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Points outside the frame are dropped. The pixels are row-major, three bytes each, in r, g, b
// order.
void Put(ArtFrame& f, int32_t x, int32_t y, Rgb c) {
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return;
  uint8_t* p = &f.rgb[(static_cast<size_t>(y) * f.width + x) * 3];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

// A sky over water, a low sun, rows of swells and a bass leaping clear, in flat shapes.
ArtFrame HelpBanner() {
  ArtFrame f;
  f.width = 560;
  f.height = 64;
  // 560 × 64 × 3 = 107520 bytes, all zero until painted.
  f.rgb.assign(static_cast<size_t>(f.width) * f.height * 3, 0);
  const Rgb skyTop{0x9C, 0xC8, 0xE0}, skyLow{0xE8, 0xF1, 0xF4}, waterTop{0x3A, 0x7C, 0xA5},
      waterLow{0x1F, 0x4E, 0x79}, sun{0xF2, 0xC1, 0x4E}, crest{0xD8, 0xEA, 0xF2}, fish{0x2F, 0x4F, 0x2F},
      brass{0xB0, 0x8D, 0x57};
  constexpr int32_t horizon = 34;
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const bool water = y >= horizon;
      // Each band runs its own gradient. The water's last row, 63, gets t = 29/30, so it never
      // quite reaches waterLow.
      const float t = water ? static_cast<float>(y - horizon) / (f.height - horizon)
                            : static_cast<float>(y) / horizon;
      Put(f, x, y, water ? Mix(waterTop, waterLow, t) : Mix(skyTop, skyLow, t));
    }
  // The sun, half set.
  for (int32_t y = 0; y < horizon; ++y)
    for (int32_t x = 430; x < 490; ++x) {
      // The centre sits on the horizon at x 460 with a radius of 22, and only rows above the
      // horizon are drawn, so half the disc shows.
      const float dx = static_cast<float>(x) - 460.0f, dy = static_cast<float>(y) - horizon;
      if (dx * dx + dy * dy < 22.0f * 22.0f) Put(f, x, y, sun);
    }
  // Swells: light crests along sine lines.
  for (int32_t row = 0; row < 4; ++row) {
    // Rows lie at y 39, 46, 53 and 60. The sine shifts each crest by at most two pixels after
    // rounding. The fmod keeps 34 of every 60 columns, so the crests are dashes, and each row is
    // mixed a further 0.2 toward waterTop.
    const int32_t base = horizon + 5 + row * 7;
    for (int32_t x = 0; x < f.width; ++x) {
      const float wave = detmath::SinF((static_cast<float>(x) + row * 23.0f) * 0.09f) * 1.5f;
      if (std::fmod(static_cast<float>(x) + row * 37.0f, 60.0f) < 34.0f)
        Put(f, x, base + static_cast<int32_t>(std::lround(wave)), Mix(crest, waterTop, row * 0.2f));
    }
  }
  // The leaping bass: a body leaning up, a tail fork and a splash ring under it.
  constexpr float cx = 110.0f, cy = 28.0f;
  for (int32_t y = 8; y < 50; ++y)
    for (int32_t x = 70; x < 160; ++x) {
      const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
      // The coordinates are rotated so that u runs along the body and v across it. The body is an
      // ellipse with half-lengths 26 and 9. The tail spans u from -36 to -22 and widens away from
      // the body, and the small crest patch near the front is painted over the body.
      const float u = dx * 0.94f + dy * 0.34f, v = -dx * 0.34f + dy * 0.94f;
      const bool body = (u * u) / (26.0f * 26.0f) + (v * v) / (9.0f * 9.0f) < 1.0f;
      const bool tail = u < -22.0f && u > -36.0f && std::fabs(v) < (-22.0f - u) * 0.8f;
      if (body || tail) Put(f, x, y, fish);
      if (body && u > 14.0f && u < 17.0f && v > -5.0f && v < -2.0f) Put(f, x, y, crest);
    }
  for (int32_t x = 80; x < 150; ++x) {
    const float dx = (static_cast<float>(x) - 115.0f) / 35.0f;
    // A parabola from y 40 at x 115 down to y 43 at x 80 and x 149, drawn under the fish.
    const int32_t y = horizon + 6 + static_cast<int32_t>(std::lround(3.0f * dx * dx));
    Put(f, x, y, crest);
  }
  // A brass rule along the foot.
  for (int32_t x = 0; x < f.width; ++x) {
    // The last two rows, 62 and 63, are overwritten in brass.
    Put(f, x, f.height - 2, brass);
    Put(f, x, f.height - 1, brass);
  }
  return f;
}

bool WriteHelpTexts(const std::string& path, std::string& error) {
  TBTextTable texts;
  texts.allowDuplicates = true;
  texts.Add(1, "Back");
  texts.Add(2, "Forward");
  texts.Add(3, "Exit");
  texts.Add(4, "Contents");
  TBFile file;
  // The path is made absolute and converted before TBFile opens it.
  const std::string windows = PlatformWindowsPath(fs::absolute(path).string().c_str());
  if (!file.Open(windows.c_str(), "wt")) {
    error = std::string("cannot write ") + kHelpTexts;
    return false;
  }
  const uint32_t written = texts.WriteText(&file);
  file.Close();
  // Anything but four entries reported as written counts as a failed write; the file is closed
  // first either way.
  if (written != 4) {
    error = std::string("cannot write ") + kHelpTexts;
    return false;
  }
  return true;
}

bool CopyHelpPage(const std::string& name, const std::string& path, std::string& error) {
  std::string text;
  if (!ReadHelpPage(name, text, error)) return false;
  // Binary on both the read and the write, so the page's bytes, line ends included, are copied
  // unchanged.
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  // The stream is checked after close, so a failure while flushing also counts.
  if (!out) error = name + ": cannot write " + path;
  return static_cast<bool>(out);
}

}  // namespace

std::vector<std::string> HelpPageNames() {
  std::vector<std::string> names;
  std::error_code error;
  // A missing folder sets the error_code instead of throwing, which gives an empty list.
  // Subfolders and files other than ".htm" are skipped.
  for (const fs::directory_entry& entry : fs::directory_iterator(TIDEWAKE_HELP_SOURCES, error))
    if (entry.is_regular_file() && EndsWith(entry.path().filename().string(), ".htm"))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool ReadHelpPage(const std::string& name, std::string& text, std::string& error) {
  std::ifstream in(fs::path(TIDEWAKE_HELP_SOURCES) / name, std::ios::binary);
  std::ostringstream whole;
  whole << in.rdbuf();
  // Fails when the file cannot be opened.
  if (!in) {
    error = name + ": no such help page";
    return false;
  }
  text = whole.str();
  return true;
}

// Needs "<a " with the space, so "<abbr>" is not taken as a link.
std::vector<std::string> HelpPageLinks(const std::string& text) { return Quoted(text, "<a "); }

std::vector<std::string> HelpPageImages(const std::string& text) { return Quoted(text, "<img"); }

std::string HelpPagesFault(const std::vector<std::pair<std::string, std::string>>& pages,
                           const std::vector<std::string>& members) {
  // Tags are read in lower case, the names they hold too; the volume finds names case-blind.
  const auto has = [&members](const std::string& name) {
    return std::any_of(members.begin(), members.end(),
                       [&name](const std::string& m) { return Lower(m) == Lower(name); });
  };
  // Only the first fault is reported. The two required pages are checked first, then each page in
  // the given order, with its links before its pictures.
  for (const char* needed : {kHelpContents, kHelpMissing})
    if (!has(needed)) return std::string("the help has no page \"") + needed + "\"";
  for (const auto& [name, text] : pages) {
    for (const std::string& link : HelpPageLinks(text))
      if (!has(link)) return name + ": the link \"" + link + "\" leads to no page";
    for (const std::string& image : HelpPageImages(text))
      if (!has(image)) return name + ": the picture \"" + image + "\" is not in the help";
  }
  // An empty string means the pages may ship.
  return "";
}

std::vector<std::string> HelpMembers() {
  // With N pages the volume holds N + 15 members: 3 fixed ones and 12 fonts.
  std::vector<std::string> members = HelpPageNames();
  members.push_back(kHelpLayout);
  members.push_back(kHelpPictures);
  members.push_back(kHelpTexts);
  for (int size = 1; size <= 6; ++size) {
    members.push_back("HTML" + std::to_string(size) + ".tbf");
    members.push_back("HTML" + std::to_string(size) + "b.tbf");
  }
  std::sort(members.begin(), members.end());
  return members;
}

bool WriteHelpMember(const std::string& name, const std::string& path, std::string& error) {
  int32_t size = 0;
  bool bold = false;
  if (HelpFontOf(name, size, bold)) {
    // The size indexes kHelpFontHeights from 1, so size 1 takes 28 and size 4 takes 16. Bold
    // selects weight 700, and regular 400.
    const FontbuildFace face{"DejaVu Sans", kHelpFontHeights[size - 1], bold ? 700 : 400, false, 1};
    if (FontbuildFromFace(face, path, kHelpFontVersion, error)) return true;
    error = name + ": " + error;
    return false;
  }
  // The front-end writer's errors are passed on without this name prefix.
  if (name == kHelpLayout) return WriteFrontEndMember(name, path, error);
  if (name == kHelpPictures) {
    // A single frame, so the banner is picture 0.
    if (WriteArtTable(path, {HelpBanner()}, error)) return true;
    error = name + ": " + error;
    return false;
  }
  if (name == kHelpTexts) return WriteHelpTexts(path, error);
  // Any ".htm" name is copied from the source folder; a name with no source fails in ReadHelpPage.
  if (EndsWith(name, ".htm")) return CopyHelpPage(name, path, error);
  error = name + ": no such member of " + kHelpVolume;
  return false;
}

bool WriteHelp(const std::string& folder, std::string& error) {
  const std::vector<std::string> members = HelpMembers();
  std::vector<std::pair<std::string, std::string>> pages;
  for (const std::string& name : HelpPageNames()) {
    // Every page is read before anything is written, so an unreadable page stops the build with
    // nothing staged.
    pages.emplace_back(name, "");
    if (!ReadHelpPage(name, pages.back().second, error)) return false;
  }
  error = HelpPagesFault(pages, members);
  if (!error.empty()) return false;
  std::vector<const char*> names;
  // The pointers refer into members, which outlives the call below.
  for (const std::string& m : members) names.push_back(m.c_str());
  return WriteStagedVolume(folder, kHelpVolume, names, WriteHelpMember, error);
}
