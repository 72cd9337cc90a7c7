#include "tools/gamedata/layoutcheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "game/screens/career.h"
#include "game/screens/fishinginterface.h"
#include "game/screens/gamewidgets.h"
#include "game/screens/loading.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/lakeinfo.h"
#include "game/screens/mainmenu.h"
#include "game/screens/recordbook.h"
#include "game/screens/savescreens.h"
#include "game/screens/tacklebox.h"
#include "game/screens/tourscreens.h"
#include "game/screens/tournament.h"
#include "game/sim/lure.h"
#include "game/sim/species.h"
#include "game/world/player.h"
#include "game/world/tripconditions.h"
#include "platform/files.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbdetmath.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbtextcontrol.h"
#include "toolbox/tbvolume.h"
#include "tools/gamedata/invitenames.h"
#include "tools/gamedata/lakerecipe.h"

namespace {

namespace fs = std::filesystem;

// Volume groups of the check's mounts, above those the game and the lint use.
constexpr uint32_t kCheckCommonGroup = 7711;
constexpr uint32_t kCheckScreenGroup = 7712;
// The widest letter, for fields of a few characters (a state's code).
constexpr char kWidestLetter = 'W';
constexpr int32_t kShortField = 4;

// ---- the fill table ------------------------------------------------------------------------

// The longest entry of a list of names (by characters).
std::string Longest(const std::vector<std::string>& names) {
  std::string longest;
  for (const std::string& name : names)
    if (name.size() > longest.size()) longest = name;
  return longest;
}

std::string LongestLakeTitle() {
  std::vector<std::string> titles;
  for (const LakeRecipe& recipe : DefaultLakeRecipes()) titles.push_back(recipe.title);
  return Longest(titles);
}

std::string LongestSpeciesName() {
  std::vector<std::string> names;
  for (int32_t species = 0; species < SPECIES_COUNT; ++species)
    if (const char* name = GetSpeciesName(species)) names.push_back(name);
  return Longest(names);
}

std::string LongestRivalName() {
  return Longest(InviteNames(InviteTable::FirstNames)) + " " + Longest(InviteNames(InviteTable::LastNames));
}

}  // namespace

std::vector<LayoutFill> LayoutFillTable() {
  const std::string lake = LongestLakeTitle();
  const std::string species = LongestSpeciesName();
  const std::string rival = LongestRivalName();
  const std::string town = Longest(InviteNames(InviteTable::CityNames));
  // The heaviest weights and the largest sums the screens print.
  constexpr float kHeavy = 99.9375f;
  constexpr int32_t kRichest = 9999999;

  std::vector<LayoutFill> fills;
  LayoutFill welcome{"TourStatus.tbi", TOURSTATUS_WELCOME, {}, {}};
  for (int32_t rule = 0; rule < TOUR_SPECIES_RULES; ++rule)
    welcome.texts.push_back(TourWelcomeText(4, 4, lake.c_str(), 1245, rule));
  fills.push_back(welcome);

  // The final results, outside a career at each band of comments and in each of a career's states.
  const std::string shortLake = TourLakeName(lake.c_str());
  fills.push_back({"TourFinal.tbi", TOURFINAL_TITLE, {TourFinalTitle(lake.c_str(), false), TourFinalTitle("", true)}, {}});
  LayoutFill final{"TourFinal.tbi", TOURFINAL_MESSAGE, {}, {}};
  for (int32_t place : {0, 7, 43, 73, TOUR_ANGLERS - 1}) final.texts.push_back(TourFinalText(place, 9999, kHeavy, kRichest));
  for (const uint32_t state : {CAREER_QUALIFIED, CAREER_NOT_QUALIFIED, CAREER_EVENT_RUNS}) {
    TourCareerFinal career{state, TOUR_ANGLERS - 1, shortLake, shortLake, 12, 28, 2026, 9999, kRichest};
    final.texts.push_back(TourCareerFinalText(career));
  }
  fills.push_back(final);

  LayoutFill header{"TourStandings.tbi", TOURSTANDINGS_HEADER, {}, {}};
  LayoutFill standings{"TourStandings.tbi", TOURSTANDINGS_LIST, {}, {}};
  standings.headingList = TOURSTANDINGS_HEADER;
  for (int32_t kind : {TOURSTANDINGS_DAY, TOURSTANDINGS_FINAL, TOURSTANDINGS_CAREER}) {
    header.texts.push_back(TourStandingsHeader(kind));
    standings.headings.push_back(TourStandingsHeader(kind));
    standings.texts.push_back(
        TourStandingsRow(kind, TOUR_ANGLERS, rival.c_str(), town.c_str(), 20, kHeavy, 9999, kRichest));
  }
  fills.push_back(header);
  fills.push_back(standings);

  LayoutFill catches{"RecordBook.tbi", RECORDBOOK_CATCHES, {}, {}};
  LayoutFill tournaments{"RecordBook.tbi", RECORDBOOK_TOURNAMENTS, {RecordTournamentHeader()}, {}};
  tournaments.headingList = RECORDBOOK_TOURNAMENTS;
  tournaments.headings = {RecordTournamentHeader()};
  for (int32_t group = 0; group < TOUR_SPECIES_RULES; ++group) {
    catches.texts.push_back(RecordGroupName(group));
    tournaments.texts.push_back(RecordTournamentRow(group, kRichest, kHeavy, lake.c_str()));
  }
  catches.texts.push_back(RecordCatchRow(species.c_str(), kHeavy, lake.c_str()));
  fills.push_back(catches);
  fills.push_back(tournaments);

  // Every lure of the catalogue, as the tacklebox's model selector offers them by kind.
  LayoutFill lures{"Tacklebox.tbi", TACKLEBOX_MODEL, {}, {}};
  for (int32_t row = 0; row < LURE_COUNT; ++row) lures.texts.push_back(GetLureRecord(row).name);
  fills.push_back(lures);

  // The fight's ends, as the quick message shows them.
  LayoutFill lost{"QuickMessage.tbi", 44001, {}, {}};
  for (const char* format : {"The fish took all your line! You lost a %d lb %s!", "The fish broke loose! You lost a %d lb %s!",
                             "You didn't set the hook! You lost a %d lb %s!"}) {
    char text[160];
    std::snprintf(text, sizeof text, format, 99, species.c_str());
    lost.texts.push_back(text);
  }
  fills.push_back(lost);

  fills.push_back(LayoutFill{"Loading.tbi", LOADING_PROGRESS, {"--- 100% ---"}, {LOADING_BAR_BACK, LOADING_BAR_FILL}});

  // The anglers in the main menu's selector as long as the name field takes them, in the widest
  // letter: the selector cuts a name to fit between its arrows.
  const std::string name(sizeof(ProfileEntry{}.name) - 1, kWidestLetter);
  LayoutFill anglers{"MainMenu.tbi", MAINMENU_ANGLERS, {name, PLAYER_NEW_NAME}, {}};
  anglers.cutToFit = true;
  fills.push_back(anglers);

  // The lake information's rows for every sky and clarity and the widest temperatures, in the
  // list's overrun style that the screen sets.
  LayoutFill weather{"LakeInfo.tbi", LAKEINFO_LIST, {}, {}};
  weather.listStyle = TBLIST_OVERRUN;
  const TripConditions kept = TheTripConditions;
  for (int32_t sky = 0; sky < 3; ++sky)
    for (int32_t clarity = 0; clarity < 5; ++clarity)
      for (int32_t air : {-40, 120}) {
        TheTripConditions.weather = sky;
        TheTripConditions.waterClarity = clarity;
        TheTripConditions.airTemperature = air;
        for (std::string& line : LakeInfoLines()) weather.texts.push_back(std::move(line));
      }
  TheTripConditions = kept;
  fills.push_back(weather);
  // In a tournament or career the same list goes on with the tournament's rows (every species
  // rule, the widest day, weigh-in time and rank) and the career's rank.
  weather.layout = "LakeInfoT.tbi";
  for (int32_t rule = 0; rule < TOUR_SPECIES_RULES; ++rule)
    for (std::string& line : LakeInfoTournamentLines(rule, 5, 4, 1259, TOUR_ANGLERS - 1))
      weather.texts.push_back(std::move(line));
  for (std::string& line : LakeInfoCareerLines(TOUR_ANGLERS - 1)) weather.texts.push_back(std::move(line));
  fills.push_back(weather);

  // The saves' descriptions at their longest, in the widest letter: both lists cut a description
  // to fit its row.
  const std::string description(SAVEGAME_DESCRIPTION_CHARS, kWidestLetter);
  for (const auto& [layout, id] : {std::pair{"GameLoad.tbi", GAMELOAD_LIST}, std::pair{"GameSave.tbi", GAMESAVE_LIST}}) {
    LayoutFill saves{layout, id, {description}, {}};
    saves.cutToFit = true;
    fills.push_back(saves);
  }
  return fills;
}

// ---- measuring -----------------------------------------------------------------------------

double ContrastRatio(const TBColor& a, const TBColor& b) {
  const auto luminance = [](const TBColor& c) {
    const auto channel = [](uint8_t v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : detmath::Pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<std::string> VolumeMemberNames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::string> names;
  if (bytes.size() < TBVOLUME_HEADER_SIZE) return names;
  const auto u32 = [&](size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
  };
  const uint32_t count = bytes[11] | (bytes[12] << 8);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t entry = TBVOLUME_HEADER_SIZE + size_t{i} * 8 + 4;
    if (entry + 4 > bytes.size()) break;
    const uint32_t offset = u32(entry);
    if (size_t{offset} + TBVOLUME_NAME_SIZE > bytes.size()) break;
    const char* name = reinterpret_cast<const char*>(bytes.data() + offset);
    names.emplace_back(name, strnlen(name, TBVOLUME_NAME_SIZE));
  }
  return names;
}

namespace {

std::string Quoted(const std::string& text) {
  std::string shown = text;
  std::replace(shown.begin(), shown.end(), '\t', '|');
  return "\"" + shown + "\"";
}

// A list row's fields, split at its tabs.
std::vector<std::string> RowFields(const std::string& row) {
  std::vector<std::string> fields;
  for (size_t at = 0;;) {
    const size_t tab = row.find('\t', at);
    fields.push_back(row.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  return fields;
}

bool Blank(const std::string& field) { return field.find_first_not_of(' ') == std::string::npos; }

// Where a list of the given style (with what the screen adds to it) draws a field of a row in its
// column (TBIStringListBox::DrawColumns): the edge of the text that the column aligns, in pixels.
struct DrawnField {
  bool blank = true;
  int32_t edge = 0;
};

std::vector<DrawnField> DrawnFields(TBIStringListBox& list, uint32_t style, const std::string& row) {
  const std::vector<std::string> fields = RowFields(row);
  const auto& columns = list.GetColumns();
  const int32_t gap = (style & TBLIST_SEPARATORS) ? 8 : 0;
  std::vector<DrawnField> drawn;
  int32_t columnX = list.x;
  for (int32_t i = 0; i < columns.count; ++i) {
    const TBListColumn column = columns[i];
    DrawnField field;
    if (static_cast<size_t>(i) < fields.size() && !Blank(fields[static_cast<size_t>(i)])) {
      const int32_t usable = column.width - gap;
      field.blank = false;
      field.edge = columnX;
      if (column.flags & TBCOLUMN_CENTRE) field.edge = columnX + usable / 2;
      else if (column.flags & TBCOLUMN_RIGHT) field.edge = columnX + usable;
    }
    drawn.push_back(field);
    columnX += column.width;
  }
  return drawn;
}

bool Separator(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\\'; }

// Lays the text out in the control as the widget would and says why it does not fit; empty when
// it does.
std::string WhyNotFit(TBTextControl& control, const std::string& text, const TBRect& box, uint32_t flags) {
  TBControlState keep(control);
  control.text = text.c_str();
  control.x = box.x;
  control.y = box.y;
  control.width = box.w;
  control.height = box.h;
  control.flags = flags;
  control.skipLines = 0;
  TBTextLayoutForget();
  const TBTextLayout layout(&control, true);
  const char* const* lines = TBTextLines();
  std::string why;
  if (lines[layout.lines] != nullptr) {
    why = "only " + Quoted(std::string(text.c_str(), lines[layout.lines])) + " of it fits its " +
          std::to_string(box.w) + " x " + std::to_string(box.h) + " box";
  } else if (static_cast<int32_t>(layout.width) > box.w) {
    why = "is " + std::to_string(layout.width) + " pixels wide in a box of " + std::to_string(box.w);
  } else if (static_cast<int32_t>(layout.height) > box.h + ((flags & TBTEXT_OVERHANG) ? control.GetTextHeight(" ", -1) : 0)) {
    why = "is " + std::to_string(layout.height) + " pixels high in a box of " + std::to_string(box.h);
  } else {
    for (uint32_t i = 1; i < layout.lines && lines[i] != nullptr; ++i) {
      const char* start = lines[i];
      if (start > text.c_str() && !Separator(start[-1]) && !Separator(start[0])) {
        why = "breaks inside a word before " + Quoted(std::string(start)) + " in a box " + std::to_string(box.w) +
              " wide";
        break;
      }
    }
  }
  TBTextLayoutForget();
  return why.empty() ? why : Quoted(text) + " " + why;
}

// The mean colour drawn under a rectangle (pixels with any alpha), or false where nothing is.
bool MeanColour(const TBBuffer& canvas, const TBRect& box, TBColor& mean) {
  uint64_t sum[3] = {}, n = 0;
  const int32_t x0 = std::max(box.x, 0), y0 = std::max(box.y, 0);
  const int32_t x1 = std::min(box.x + box.w, canvas.image.width), y1 = std::min(box.y + box.h, canvas.image.height);
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      const uint8_t* p = canvas.image.pixels + y * canvas.image.pitch + x * 4;
      if (p[3] == 0) continue;
      sum[0] += p[0], sum[1] += p[1], sum[2] += p[2], ++n;
    }
  if (n == 0) return false;
  mean = TBColor{static_cast<uint8_t>(sum[0] / n), static_cast<uint8_t>(sum[1] / n), static_cast<uint8_t>(sum[2] / n),
                 255};
  return true;
}

// The text rectangle a selector draws its item in: between its arrows.
TBRect SelectorTextRect(GKSelectorButton& selector) {
  selector.LayoutArrows();
  return TBRect{selector.x + selector.leftArrow.w, selector.y, selector.width - selector.leftArrow.w - selector.rightArrow.w,
                selector.height};
}

class LayoutTextCheck {
 public:
  LayoutTextCheck(const std::string& layout, const std::vector<LayoutFill>& fills, std::vector<LintFinding>& findings)
      : layout_(layout), fills_(fills), findings_(findings) {}

  void Run() {
    FishingInterface loaded;
    TBFile file;
    if (!file.Open(layout_.c_str(), "rb")) return;
    // A canvas as large as any screen: what the widgets draw under their texts.
    TBBuffer canvas(800, 600, TBPF_8888, true);
    canvas.Clear(0);
    TBBuffer* previous = TBBuffer::MakeCurrent(&canvas);
    const bool ok = loaded.Load(&file, 0) != 0;
    file.Close();
    group_ = loaded.group;
    if (ok) {
      DrawWithoutTexts(loaded.group);
      for (TBHotspot* h = TBFindHotspot(0, loaded.group); h != nullptr && h->group == loaded.group; h = h->next)
        CheckWidget(*h, canvas);
    } else {
      Add(0, "does not load");
    }
    loaded.Clear();
    TBBuffer::MakeCurrent(previous);
  }

 private:
  void Add(uint32_t id, std::string reason) { findings_.push_back(LintFinding{layout_, id, std::move(reason)}); }

  // Every widget shown and enabled, with no text control, so that only what lies under the texts
  // is drawn.
  static void DrawWithoutTexts(uint32_t group) {
    std::vector<std::pair<TBWidgetFont*, TBTextControl*>> taken;
    for (TBHotspot* h = TBFindHotspot(0, group); h != nullptr && h->group == group; h = h->next) {
      h->flags &= ~(TBHS_HIDDEN | TBHS_DISABLED);
      TBIButton* button = TBAsButton(h);
      TBWidgetFont* font = nullptr;
      if (auto* edit = dynamic_cast<TBIEditButton*>(button)) font = &edit->font;
      if (auto* list = dynamic_cast<TBIStringListBox*>(button)) font = &list->font;
      if (font == nullptr) continue;
      taken.emplace_back(font, font->control);
      font->control = nullptr;
    }
    TBDrawHotspots(0, group);
    for (auto& [font, control] : taken) font->control = control;
  }

  // The fill texts of the widget; only those the widget cuts to fit, or only the others.
  std::vector<std::string> FillsOf(uint32_t id, bool cut = false) const {
    std::vector<std::string> texts;
    for (const LayoutFill& fill : fills_)
      if (fill.layout == layout_ && fill.id == id && fill.cutToFit == cut)
        texts.insert(texts.end(), fill.texts.begin(), fill.texts.end());
    return texts;
  }

  // The list styles the code sets on the widget before it fills it.
  uint32_t StyleOf(uint32_t id) const {
    uint32_t style = 0;
    for (const LayoutFill& fill : fills_)
      if (fill.layout == layout_ && fill.id == id) style |= fill.listStyle;
    return style;
  }
  // The style the list draws with on screen: its layout's and the code's.
  uint32_t DrawnStyle(TBIStringListBox& list) const { return list.GetStyle() | StyleOf(list.id); }

  std::vector<TBColor> BackgroundsOf(uint32_t id) const {
    std::vector<TBColor> colours;
    for (const LayoutFill& fill : fills_)
      if (fill.layout == layout_ && fill.id == id) colours.insert(colours.end(), fill.backgrounds.begin(), fill.backgrounds.end());
    return colours;
  }

  void CheckWidget(TBHotspot& hotspot, const TBBuffer& canvas) {
    TBIButton* button = TBAsButton(&hotspot);
    if (auto* edit = dynamic_cast<TBIEditButton*>(button)) CheckEdit(*edit, canvas);
    if (auto* selector = dynamic_cast<GKSelectorButton*>(button)) {
      CheckSelector(*selector, canvas);
    } else if (auto* list = dynamic_cast<TBIStringListBox*>(button)) {
      CheckList(*list, canvas);
    }
  }

  void CheckEdit(TBIEditButton& edit, const TBBuffer& canvas) {
    TBTextControl* control = edit.font.control;
    if (control == nullptr) return;
    const TBRect box = edit.GetTextRect();
    std::vector<std::string> texts = FillsOf(edit.id);
    texts.emplace_back(edit.GetText());
    const bool oneLine = !(edit.GetStyle() & TBEDIT_MULTILINE);
    const bool writable = !(edit.GetStyle() & TBEDIT_READONLY);
    if (writable && oneLine && edit.maxLength > 0 && edit.maxLength <= kShortField)
      texts.emplace_back(static_cast<size_t>(edit.maxLength), kWidestLetter);
    if (writable && oneLine && edit.maxLength > kShortField) texts.push_back(ShownAtLimit(edit));
    bool shows = false;
    for (const std::string& text : texts) {
      if (text.find_first_not_of(" ") == std::string::npos) continue;
      shows = true;
      if (std::string why = WhyNotFit(*control, text, box, control->flags); !why.empty()) Add(edit.id, why);
    }
    const std::vector<TBColor> drawnUnder = BackgroundsOf(edit.id);
    for (const TBColor& back : drawnUnder) CheckContrastWith(edit.id, edit.colours[TBEDIT_INK].Color(), back);
    if (drawnUnder.empty() && (shows || !FillsOf(edit.id).empty() || !(edit.GetStyle() & TBEDIT_READONLY)))
      CheckContrast(edit.id, edit.colours[TBEDIT_INK].Color(), canvas, box);
  }

  // What a one-line field shows filled to its limit in the widest letter, the caret at the end as
  // typing leaves it: the field scrolls so that the caret stays in its box.
  static std::string ShownAtLimit(TBIEditButton& edit) {
    const std::string kept = edit.GetText();
    edit.SetText(std::string(static_cast<size_t>(edit.maxLength), kWidestLetter).c_str(), 0);
    edit.SetSelection(edit.maxLength, edit.maxLength);
    std::string shown = edit.GetDisplayText();
    edit.SetText("", 0);
    edit.text = kept;
    return shown;
  }

  void CheckSelector(GKSelectorButton& selector, const TBBuffer& canvas) {
    TBTextControl* control = selector.font.control;
    if (control == nullptr) return;
    const TBRect box = SelectorTextRect(selector);
    std::vector<std::string> texts = FillsOf(selector.id, false);
    // Added as the code adds them: cut to fit between the arrows.
    for (const std::string& text : FillsOf(selector.id, true)) selector.AddOneLine(text.c_str(), 0);
    for (int32_t i = 0; i < selector.GetCount(); ++i)
      if (const char* text = selector.GetItemText(i)) texts.emplace_back(text);
    // As the selector draws: one line, centred.
    const uint32_t flags = TBTEXT_CENTER | TBTEXT_VCENTER | TBTEXT_CENTER_BLOCK;
    for (const std::string& text : texts)
      if (std::string why = WhyNotFit(*control, text, box, flags); !why.empty()) Add(selector.id, why);
    if (!texts.empty())
      CheckContrast(selector.id, selector.colours[TBISTRING_NORMAL + TBISTRING_TEXT].Color(), canvas, box);
  }

  void CheckList(TBIStringListBox& list, const TBBuffer& canvas) {
    TBTextControl* control = list.font.control;
    if (control == nullptr) return;
    std::vector<std::string> rows = FillsOf(list.id);
    // Added as the code adds them: one row each, cut to fit.
    for (const std::string& text : FillsOf(list.id, true)) list.AddOneLine(text.c_str(), 0);
    for (int32_t i = 0; i < list.GetCount(); ++i)
      if (const char* text = list.GetItemText(i)) rows.emplace_back(text);
    for (const std::string& row : rows) CheckRow(list, *control, row);
    CheckHeadings(list);
    const TBRect box{list.x, list.y, list.width, list.height};
    for (int32_t pair : {TBISTRING_NORMAL, TBISTRING_SELECTED, TBISTRING_HOT, TBISTRING_SELECTED_HOT, TBISTRING_PRESSED}) {
      const TBIColour& ink = list.colours[pair + TBISTRING_TEXT];
      if (pair != TBISTRING_NORMAL && !ink.set) continue;
      const TBIColour& back = list.colours[pair + TBISTRING_BACK];
      if (back.set) {
        CheckContrastWith(list.id, ink.Color(), back.Color());
      } else {
        CheckContrast(list.id, ink.Color(), canvas, box);
      }
      if (!ink.set) Add(list.id, "its rows' text colour is not in use: nothing is drawn");
    }
  }

  // Each heading stands over its rows: a field of the heading over each field of the row, at the
  // same aligned edge.
  void CheckHeadings(TBIStringListBox& rows) {
    for (const LayoutFill& fill : fills_) {
      if (fill.layout != layout_ || fill.id != rows.id || fill.headings.empty()) continue;
      auto* heading = dynamic_cast<TBIStringListBox*>(TBAsButton(TBFindHotspot(fill.headingList, group_)));
      if (heading == nullptr) {
        Add(rows.id, "its heading list " + std::to_string(fill.headingList) + " is not a list of the layout");
        continue;
      }
      for (size_t i = 0; i < fill.texts.size(); ++i)
        CheckUnder(rows, fill.texts[i], *heading, fill.headings[fill.headings.size() == 1 ? 0 : i]);
    }
  }

  void CheckUnder(TBIStringListBox& rows, const std::string& row, TBIStringListBox& heading, const std::string& title) {
    const std::vector<DrawnField> under = DrawnFields(rows, DrawnStyle(rows), row);
    const std::vector<DrawnField> over = DrawnFields(heading, DrawnStyle(heading), title);
    const std::vector<std::string> titles = RowFields(title);
    const std::vector<std::string> fields = RowFields(row);
    for (size_t i = 0; i < std::max(under.size(), over.size()); ++i) {
      const DrawnField a = i < over.size() ? over[i] : DrawnField{};
      const DrawnField b = i < under.size() ? under[i] : DrawnField{};
      if (a.blank && b.blank) continue;
      const std::string what = "column " + std::to_string(i) + " of " + Quoted(row) + " under " + Quoted(title);
      if (a.blank) {
        Add(rows.id, what + ": " + Quoted(fields[i]) + " has no heading over it");
      } else if (b.blank) {
        Add(rows.id, what + ": the heading " + Quoted(titles[i]) + " has nothing under it");
      } else if (a.edge != b.edge) {
        Add(rows.id, what + ": the heading " + Quoted(titles[i]) + " is aligned at x " + std::to_string(a.edge) +
                         ", its field " + Quoted(fields[i]) + " at x " + std::to_string(b.edge));
      }
    }
  }

  // A row's fields, each in its column as the list draws it.
  void CheckRow(TBIStringListBox& list, TBTextControl& control, const std::string& row) {
    const std::vector<std::string> fields = RowFields(row);
    const auto& columns = list.GetColumns();
    const uint32_t style = DrawnStyle(list);
    const int32_t gap = (style & TBLIST_SEPARATORS) ? 8 : 0;
    if (columns.count == 0) {
      const int32_t w = control.GetTextWidth(row.c_str(), -1, false);
      if (w > list.width) Add(list.id, Quoted(row) + " is " + std::to_string(w) + " pixels wide in a list of " + std::to_string(list.width));
      return;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      if (Blank(fields[i])) continue;
      if (i >= static_cast<size_t>(columns.count)) {
        Add(list.id, Quoted(row) + ": the field " + Quoted(fields[i]) + " has no column");
        continue;
      }
      int32_t usable = columns[static_cast<int32_t>(i)].width - gap;
      // With the overrun style a field runs on over the following columns that hold nothing.
      if (style & TBLIST_OVERRUN)
        for (size_t j = i + 1; j < static_cast<size_t>(columns.count) && (j >= fields.size() || fields[j].empty()); ++j)
          usable += columns[static_cast<int32_t>(j)].width;
      const int32_t w = control.GetTextWidth(fields[i].c_str(), -1, false);
      if (w > usable)
        Add(list.id, Quoted(row) + ": " + Quoted(fields[i]) + " is " + std::to_string(w) + " pixels wide in its column " +
                         std::to_string(i) + " of " + std::to_string(usable));
    }
  }

  void CheckContrast(uint32_t id, const TBColor& ink, const TBBuffer& canvas, const TBRect& box) {
    TBColor back{};
    if (MeanColour(canvas, box, back)) CheckContrastWith(id, ink, back);
  }

  void CheckContrastWith(uint32_t id, const TBColor& ink, const TBColor& back) {
    const double ratio = ContrastRatio(ink, back);
    if (ratio >= kLayoutLeastContrast) return;
    char text[160];
    std::snprintf(text, sizeof text, "text of (%d, %d, %d) on (%d, %d, %d): a contrast of %.2f, under %.1f", ink.r, ink.g,
                  ink.b, back.r, back.g, back.b, ratio, kLayoutLeastContrast);
    Add(id, text);
  }

  const std::string& layout_;
  uint32_t group_ = 0;
  const std::vector<LayoutFill>& fills_;
  std::vector<LintFinding>& findings_;
};

}  // namespace

std::vector<LintFinding> CheckLayoutTexts(const std::string& folder, const std::vector<LayoutFill>& fills) {
  std::vector<LintFinding> findings;
  const fs::path root(folder);
  const auto windows = [](const fs::path& path) { return PlatformWindowsPath(fs::absolute(path).string().c_str()); };
  if (!TBMountVolume(windows(root / "Common.tbv").c_str(), kCheckCommonGroup, 0))
    findings.push_back(LintFinding{"Common.tbv", 0, "cannot be mounted"});
  // The widgets' skins open afresh from this data set, and are let go before it is unmounted.
  ReleaseGameWidgetArt();
  std::vector<fs::path> volumes;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".tbv") volumes.push_back(entry.path());
  std::sort(volumes.begin(), volumes.end());
  for (const fs::path& volume : volumes) {
    std::vector<std::string> layouts;
    for (const std::string& name : VolumeMemberNames(volume.string()))
      if (fs::path(name).extension() == ".tbi") layouts.push_back(name);
    if (layouts.empty()) continue;
    const bool common = volume.filename() == "Common.tbv";
    if (!common && !TBMountVolume(windows(volume).c_str(), kCheckScreenGroup, 0)) {
      findings.push_back(LintFinding{volume.filename().string(), 0, "cannot be mounted"});
      continue;
    }
    for (const std::string& layout : layouts) LayoutTextCheck(layout, fills, findings).Run();
    TBUnmountVolumes(kCheckScreenGroup);
  }
  ReleaseGameWidgetArt();
  TBUnmountVolumes(kCheckCommonGroup);
  return findings;
}
