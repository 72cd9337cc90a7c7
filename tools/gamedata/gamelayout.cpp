/*
 * Describes the game's widget types (65 to 69) to the layout builder and reads and writes game
 * layouts through it. Each type starts from a Toolbox record's fields, takes its fallbacks from
 * the game class's default look, and adds its game fields after the Toolbox ones. Parsing removes
 * the "text" and "textfile" statements and hands every other line to the builder. Writing fills a
 * FishingInterface's text table, gives each push button a caption id and puts its caption into
 * that table, then lets the builder construct and save the widgets.
 */
#include "tools/gamedata/gamelayout.h"

#include <algorithm>
#include <initializer_list>
#include <sstream>

#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/gkeditbutton.h"
#include "game/screens/gkpushbutton.h"
#include "game/screens/gkscrollbar.h"
#include "game/screens/gkselectorbutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbinterface.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbstring.h"

namespace {

// The largest caption id; ids are checked against it when parsed and when a free id is chosen.
constexpr uint32_t kLongestId = 0xFFFF;   // caption ids are 16 bits
constexpr size_t kLongestText = 511;       // what the text table writes
constexpr size_t kLongestName = 299;

// The fallback defaults to 0 unless given.
LayoutbuildField Field(int kind, const char* name, int64_t fallback = 0) {
  LayoutbuildField f;
  f.kind = kind;
  f.name = name;
  f.fallback = fallback;
  return f;
}

// Fallbacks of the named field and those that continue it.
void Fallbacks(std::vector<LayoutbuildField>& fields, const char* name, std::initializer_list<int64_t> values) {
  // The values fill the named field and the fields that follow it in record order; "margins" with
  // four values sets margins and the next three fields. at() throws std::out_of_range if the
  // values run past the end of the record.
  const int at = LayoutbuildFieldIndex(fields, name);
  size_t i = static_cast<size_t>(at);
  for (int64_t v : values) fields.at(i++).fallback = v;
}

// A colour takes five consecutive fields, starting at the named one: set, r, g, b and a.
void Colour(std::vector<LayoutbuildField>& fields, const char* name, const TBIColour& c) {
  Fallbacks(fields, name, {c.set, c.r, c.g, c.b, c.a});
}

// Every game field is pushed after the Toolbox record's own fields, so those keep their positions.
LayoutbuildTypes MakeTypes() {
  LayoutbuildTypes types;

  std::vector<LayoutbuildField> user = LayoutbuildRecordFields(TBITYPE_USER);
  user.push_back(Field(2, "border"));
  types.push_back({GKTYPE_USER, user});

  // A push button made without a record, its caption in the text box's text.
  std::vector<LayoutbuildField> push = LayoutbuildRecordFields(TBITYPE_TEXT_BOX);
  // A push button made without a record uses look 0, so its fallbacks are taken from that look.
  const GKTextLook& pushLook = GKPushButton::looks[0];
  Fallbacks(push, "width", {pushLook.width});
  Fallbacks(push, "height", {pushLook.height});
  Fallbacks(push, "style", {TBEDIT_READONLY | TBEDIT_MULTILINE | TBEDIT_VCENTRE | TBEDIT_CENTRE_BLOCK});
  Colour(push, "ink", pushLook.colours[0]);
  Colour(push, "caret", pushLook.colours[1]);
  Colour(push, "markink", pushLook.colours[2]);
  LayoutbuildSetFallback(push, "font", std::string(pushLook.font));
  // The text field is renamed, so descriptions write caption="…" and GameLayoutWrite finds it by
  // that name.
  push[static_cast<size_t>(LayoutbuildFieldIndex(push, "text"))].name = "caption";
  push.push_back(Field(2, "look"));
  push.push_back(Field(4, "push", GKPUSH_DEFAULT_STYLE));
  push.push_back(Field(-2, "captionid"));
  types.push_back({GKTYPE_PUSH, push});

  std::vector<LayoutbuildField> selector = LayoutbuildRecordFields(TBITYPE_STRING_LIST);
  // Look 1 is used here to match the fallback of 1 given to the "look" field below.
  const GKSelectorLook& selectorLook = GKSelectorButton::looks[1];
  Fallbacks(selector, "width", {selectorLook.width});
  Fallbacks(selector, "height", {selectorLook.height});
  Fallbacks(selector, "fontflags", {3});  // a font control the selector owns
  Colour(selector, "normal", selectorLook.colours[0]);
  LayoutbuildSetFallback(selector, "font", std::string(selectorLook.font));
  selector.push_back(Field(2, "look", 1));
  selector.push_back(Field(-1, "section", -1));
  // The fallback holds the character code of '#'.
  selector.push_back(Field(1, "separator", '#'));
  // As a name field, it is counted among the widget's texts by TextIndex and skipped by
  // NumberIndex.
  LayoutbuildField list = Field(LAYOUTBUILD_NAME, "list");
  selector.push_back(list);
  types.push_back({GKTYPE_SELECTOR, selector});

  std::vector<LayoutbuildField> edit = LayoutbuildRecordFields(TBITYPE_EDIT);
  const GKTextLook& editLook = GKEditButton::looks[0];
  Fallbacks(edit, "width", {editLook.width});
  Fallbacks(edit, "height", {editLook.height});
  Fallbacks(edit, "margins", {editLook.margins[0], editLook.margins[1], editLook.margins[2], editLook.margins[3]});
  Colour(edit, "ink", editLook.colours[0]);
  Colour(edit, "caret", editLook.colours[1]);
  Colour(edit, "mark", editLook.colours[2]);
  Colour(edit, "markink", editLook.colours[3]);
  LayoutbuildSetFallback(edit, "font", std::string(editLook.font));
  edit.push_back(Field(1, "look"));
  types.push_back({GKTYPE_EDIT, edit});

  std::vector<LayoutbuildField> bar = LayoutbuildRecordFields(TBITYPE_SCROLL_BAR);
  Fallbacks(bar, "width", {GKSCROLLBAR_WIDTH});
  Fallbacks(bar, "height", {GKSCROLLBAR_HEIGHT});
  Fallbacks(bar, "parts", {GKBAR_TAG_DECREASE, GKBAR_TAG_INCREASE, GKBAR_TAG_THUMB, GKBAR_TAG_TRACK});
  types.push_back({GKTYPE_SCROLL_BAR, bar});
  return types;
}

// Where a numbered field lies among a widget's numbers (texts are kept apart; a column table
// counts as one here, as no game record has one before its own fields).
size_t NumberIndex(const std::vector<LayoutbuildField>& fields, const char* name) {
  size_t n = 0;
  for (const LayoutbuildField& f : fields) {
    if (f.name != nullptr && std::string(f.name) == name) return n;
    if (f.kind != LAYOUTBUILD_TEXT && f.kind != LAYOUTBUILD_NAME) ++n;
  }
  return n;
}

// The counterpart among text and name fields. With x, caption and list, list is at 1. A name that
// is not found gives the count of all texts.
size_t TextIndex(const std::vector<LayoutbuildField>& fields, const char* name) {
  size_t n = 0;
  for (const LayoutbuildField& f : fields) {
    if (f.kind != LAYOUTBUILD_TEXT && f.kind != LAYOUTBUILD_NAME) continue;
    if (f.name != nullptr && std::string(f.name) == name) return n;
    ++n;
  }
  return n;
}

const char* TextOf(const TBTextTable& texts, uint32_t id) { return texts.GetText(id); }

}  // namespace

const LayoutbuildTypes& GameLayoutTypes() {
  // Built on the first call and shared afterwards; both Parse and Write pass it to the builder.
  static const LayoutbuildTypes types = MakeTypes();
  return types;
}

bool GameLayoutParse(const std::string& description, GameLayout& out, std::string& error) {
  // The output is reset first, so a failed parse leaves only what was read before the failing
  // line.
  out = GameLayout{};
  // The game's statements are taken out here; the builder reads the rest with its line numbers.
  std::istringstream lines(description);
  std::string line, rest;
  // Numbering starts at 1, so a failure names the same line a reader of the description counts.
  for (int number = 1; std::getline(lines, line); ++number) {
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    std::vector<LayoutbuildWord> words;
    std::string why;
    if (!LayoutbuildSplitLine(line, words, why)) return fail(why);
    // A line whose first word is quoted, or that has no words at all, is no statement here and
    // goes to the builder.
    const std::string statement = words.empty() || words[0].quoted ? std::string() : words[0].text;
    if (statement == "text") {
      int64_t id = 0;
      if (words.size() != 3 || words[1].quoted || !words[2].quoted || !LayoutbuildNumber(words[1].text, id))
        return fail("text takes an id and a quoted text");
      if (id < 1 || id > kLongestId) return fail("a text id runs from 1 to 65535");
      if (words[2].text.size() > kLongestText) return fail("a text is longer than 511 characters");
      // Texts are kept in the order they were given; a repeated id is appended again, not
      // replaced.
      out.texts.emplace_back(static_cast<uint32_t>(id), words[2].text);
      // An empty line stands in for a removed statement, so the builder's line numbers still match
      // the description's.
      rest += '\n';
      continue;
    }
    if (statement == "textfile") {
      if (words.size() != 2) return fail("textfile takes one name");
      if (words[1].text.size() > kLongestName) return fail("the text file's name is longer than 299 characters");
      out.textFile = words[1].text;
      rest += '\n';
      continue;
    }
    rest += line + '\n';
  }
  // The builder sees only its own statements, checked against the game types.
  return LayoutbuildParse(rest, out.layout, error, GameLayoutTypes());
}

bool GameLayoutWrite(const GameLayout& layout, const std::string& fileName, std::string& error) {
  FishingInterface built;
  TBStrNCpy(built.textFile, layout.textFile.c_str(), FISHINGINTERFACE_NAME_BYTES - 1);
  for (const auto& [id, text] : layout.texts) built.texts.Add(id, text.c_str());
  // Each push button's caption goes into the table under its caption id before the button is
  // built, so that the button takes it from there as it does from a loaded layout.
  LayoutbuildLayout widgets = layout.layout;
  const std::vector<LayoutbuildField>& pushFields = LayoutbuildRecordFields(GKTYPE_PUSH, GameLayoutTypes());
  const size_t idAt = NumberIndex(pushFields, "captionid"), captionAt = TextIndex(pushFields, "caption");
  for (LayoutbuildWidget& w : widgets.widgets) {
    if (w.type != GKTYPE_PUSH) continue;
    const std::string& caption = w.texts.at(captionAt);
    // The field is read through uint16_t so that ids above 32767, which are stored as negative
    // 16-bit values at the assignment below, come back whole: 40000 is stored as -25536 and read
    // back as 40000.
    uint32_t id = static_cast<uint16_t>(w.fields.at(idAt));
    if (id == 0) {
      // The next free id is one above the largest id held. With texts 7 and 12 it is 13. Captions
      // added for earlier buttons in this loop count too, so two buttons with captionid 0 get 13
      // and 14.
      for (int i = 0; i < built.texts.entries.count; ++i) id = std::max(id, built.texts.entries.data[i].id);
      if (++id > kLongestId) {
        error = "line " + std::to_string(w.line) + ": no caption id is free";
        // The table is emptied before returning on either failure.
        built.texts.Clear();
        return false;
      }
      w.fields.at(idAt) = static_cast<int16_t>(static_cast<uint16_t>(id));
    }
    // If nothing is held under the id, the caption is added, even an empty one. If text is held
    // and the caption is empty, the button uses the held text, as with captionid=7. A different
    // caption is refused.
    const char* held = TextOf(built.texts, id);
    if (held == nullptr) {
      built.texts.Add(id, caption.c_str());
    } else if (!caption.empty() && caption != held) {
      error = "line " + std::to_string(w.line) + ": caption id " + std::to_string(id) + " holds another text";
      built.texts.Clear();
      return false;
    }
  }
  // The copy, with its filled-in caption ids, is what gets built and written.
  return LayoutbuildWrite(widgets, built, fileName, error, GameLayoutTypes());
}
