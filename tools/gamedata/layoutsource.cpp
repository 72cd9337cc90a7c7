/*
 * Turns the text descriptions of the screens' layouts into layout files, and copies the fixed list
 * files unchanged. A description is read whole from FOLDER/NAME.txt and parsed by the game-layout
 * writer. It is then checked for names over 31 characters, bitmap sets or fonts the data set does
 * not make, and reserved or repeated widget ids, and only then written by GameLayoutWrite. The
 * folder is one static string that starts as the build's TIDEWAKE_LAYOUT_SOURCES;
 * SetLayoutSourceFolder replaces it for every later read. Refusals come back as "FILE:LINE:
 * reason".
 */
#include "tools/gamedata/layoutsource.h"

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "tools/gamedata/gameart.h"
#include "tools/gamedata/gamelayout.h"

#ifndef TIDEWAKE_LAYOUT_SOURCES
#error "the build names the folder of the layout descriptions"
#endif
#ifndef TIDEWAKE_LIST_SOURCES
#error "the build names the folder of the list files"
#endif

namespace {

// A function-local static, so the build's folder is in place on first use and a later
// SetLayoutSourceFolder changes what every other function here reads.
std::string& FolderSetting() {
  static std::string folder = TIDEWAKE_LAYOUT_SOURCES;
  return folder;
}

// "line N: why" of the writers becomes "FILE:N: why"; any other message is prefixed with the file.
std::string AtFile(const std::string& file, const std::string& message) {
  const std::string prefix = "line ";
  if (message.compare(0, prefix.size(), prefix) == 0) {
    const size_t colon = message.find(':');
    if (colon != std::string::npos) return file + ":" + message.substr(prefix.size(), colon - prefix.size()) + message.substr(colon);
  }
  return file + ": " + message;
}

std::string At(const std::string& file, int line, const std::string& why) {
  return file + ":" + std::to_string(line) + ": " + why;
}

// The line of the first statement of that kind, 0 when there is none.
int StatementLine(const std::string& text, const char* statement) {
  std::istringstream lines(text);
  std::string line;
  // Lines count from 1. A line the splitter refuses is skipped, and a quoted first word does not
  // count, so a text that reads like the statement is not taken for it.
  for (int number = 1; std::getline(lines, line); ++number) {
    std::vector<LayoutbuildWord> words;
    std::string why;
    if (LayoutbuildSplitLine(line, words, why) && !words.empty() && !words[0].quoted && words[0].text == statement)
      return number;
  }
  return 0;
}

bool CheckName(const std::string& file, int line, const char* what, const std::string& name, std::string& error) {
  if (name.size() <= kLayoutLongestName) return true;
  error = At(file, line, std::string("the ") + what + " \"" + name + "\" is longer than 31 characters");
  return false;
}

bool CheckArt(const std::string& file, int line, const char* what, const std::string& name, std::string& error) {
  if (name.empty() || GameArtMakes(name)) return true;
  error = At(file, line, std::string("the ") + what + " \"" + name + "\" is not made by the data set");
  return false;
}

// Ids used twice or reserved, and the names each widget gives.
bool CheckWidgets(const std::string& file, const GameLayout& layout, std::string& error) {
  std::set<int64_t> ids;
  for (const LayoutbuildWidget& w : layout.layout.widgets) {
    const int64_t id = w.fields.at(0);
    // Reserved ids are refused before repeats, so a reserved id used twice reports as reserved.
    if (id == 0 || id == 16 || id == 32) {
      error = At(file, w.line, "id " + std::to_string(id) + " is reserved");
      return false;
    }
    if (!ids.insert(id).second) {
      error = At(file, w.line, "id " + std::to_string(id) + " is used twice");
      return false;
    }
    // w.texts holds one value per text or name field, in the record's field order, so the index
    // advances for both kinds while only names are checked; a field without a name is reported as
    // "name".
    size_t text = 0;
    for (const LayoutbuildField& f : LayoutbuildRecordFields(w.type, GameLayoutTypes())) {
      if (f.kind != LAYOUTBUILD_TEXT && f.kind != LAYOUTBUILD_NAME) continue;
      const std::string& value = w.texts.at(text++);
      if (f.kind != LAYOUTBUILD_NAME) continue;
      const std::string field = f.name != nullptr ? f.name : "name";
      if (!CheckName(file, w.line, field.c_str(), value, error)) return false;
      // Only a field called "font" is checked against the data set's art; other names are checked
      // only for length.
      if (field == "font" && !CheckArt(file, w.line, "font", value, error)) return false;
    }
  }
  return true;
}

}  // namespace

std::string LayoutSourceFolder() { return FolderSetting(); }

void SetLayoutSourceFolder(const std::string& folder) { FolderSetting() = folder; }

std::string LayoutSourceFile(const std::string& name) { return FolderSetting() + "/" + name + ".txt"; }

std::string ListSourceFile(const std::string& name) { return std::string(TIDEWAKE_LIST_SOURCES) + "/" + name; }

namespace {

// The whole of a source file; false with a reason.
bool ReadSourceFile(const std::string& file, std::string& text, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A file that cannot be opened leaves `in` failed; an empty file reads as empty text.
  if (!in) {
    error = "cannot read " + file;
    return false;
  }
  text = bytes.str();
  return true;
}

}  // namespace

bool WriteListFromSource(const std::string& name, const std::string& path, std::string& error) {
  std::string text;
  if (!ReadSourceFile(ListSourceFile(name), text, error)) return false;
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing first flushes the text, so a failed write shows in the stream's state.
  out.close();
  if (!out) {
    error = name + ": cannot write " + path;
    return false;
  }
  return true;
}

bool ReadLayoutSource(const std::string& name, std::string& text, std::string& error) {
  return ReadSourceFile(LayoutSourceFile(name), text, error);
}

std::string LayoutSource(const std::string& name) {
  std::string text, error;
  return ReadLayoutSource(name, text, error) ? text : std::string();
}

bool ParseLayoutSource(const std::string& file, const std::string& text, GameLayout& layout, std::string& error) {
  if (!GameLayoutParse(text, layout, error)) {
    // The writer's "line N: why" is rewritten against this file, so its refusals match the form of
    // the checks below.
    error = AtFile(file, error);
    return false;
  }
  // The bitmap set is checked only when the layout names one; its line is that of the first
  // "bitmaps" statement, or 0.
  if (!layout.layout.bitmaps.empty()) {
    const int line = StatementLine(text, "bitmaps");
    if (!CheckName(file, line, "bitmap set", layout.layout.bitmaps, error) ||
        !CheckArt(file, line, "bitmap set", layout.layout.bitmaps, error))
      return false;
  }
  // The text file is checked for length only, so an empty name passes.
  if (!CheckName(file, StatementLine(text, "textfile"), "text file", layout.textFile, error)) return false;
  return CheckWidgets(file, layout, error);
}

bool WriteLayoutFromSource(const std::string& name, const std::string& path, std::string& error) {
  std::string text;
  GameLayout layout;
  // The parse runs only when the read succeeded, and both leave their own reason in `error`.
  if (!ReadLayoutSource(name, text, error) || !ParseLayoutSource(LayoutSourceFile(name), text, layout, error))
    return false;
  if (!GameLayoutWrite(layout, path, error)) {
    error = AtFile(LayoutSourceFile(name), error);
    return false;
  }
  return true;
}
