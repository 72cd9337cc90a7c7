/*
 * Checks a built data set's layouts against what the game's screen code reads from them. MakeTable
 * lists each layout, the volume it is read from and the widget ids the code uses, each with the
 * kind of widget it must be, its frames, its start frames or its selector's values. LintDataSet
 * mounts the common volume once, then runs one ScreenLint per layout: it mounts that layout's
 * volume and any list volume, loads the layout into a FishingInterface, records each hotspot's id
 * and type, checks the glyphs of shown text and checks the listed widgets. CheckTogether then
 * looks for ids shared by layouts that are open at once, and every problem becomes a LintFinding.
 */
#include "tools/gamedata/datalint.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "game/online/mpscreens.h"
#include "game/screens/careerscreens.h"
#include "game/screens/credits.h"
#include "game/screens/cutline.h"
#include "game/screens/depthsounder.h"
#include "game/screens/fightmeter.h"
#include "game/screens/fishcaught.h"
#include "game/screens/fishinginterface.h"
#include "game/screens/fishingtrip.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/help.h"
#include "game/screens/intro.h"
#include "game/screens/lakeinfo.h"
#include "game/screens/lakemap.h"
#include "game/screens/livewell.h"
#include "game/screens/loading.h"
#include "game/screens/mainmenu.h"
#include "game/screens/messagebox.h"
#include "game/screens/options.h"
#include "game/screens/playerinfo.h"
#include "game/screens/recordbook.h"
#include "game/screens/savescreens.h"
#include "game/screens/simcontrols.h"
#include "game/screens/snapshot.h"
#include "game/screens/systemmenu.h"
#include "game/screens/tacklebox.h"
#include "game/screens/tourscreens.h"
#include "game/screens/toursetup.h"
#include "platform/files.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbibutton.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/tbistringlistbox.h"
#include "toolbox/tbanim.h"
#include "toolbox/tbfile.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbtextcontrol.h"
#include "toolbox/tbvolume.h"

namespace {

namespace fs = std::filesystem;

// Volume groups of the lint's mounts, above those the game uses.
constexpr uint32_t kLintCommonGroup = 7701;
// Each screen's volumes are mounted in this group and unmounted after its run, so the next screen
// does not see them; the common group is a different one and stays mounted throughout.
constexpr uint32_t kLintScreenGroup = 7702;

// A widget that only has to exist with the given kind; it has no frame count, start frames or
// values to check.
LintWidget Use(uint32_t id, LintUse use) { return LintWidget{id, use, 0, {}, {}}; }
// A widget of any type whose button sequence must hold at least this many frames, such as a
// two-frame lamp.
LintWidget Frames(uint32_t id, uint32_t frames) { return LintWidget{id, LintUse::Present, frames, {}, {}}; }
// A selector whose list must give these values; they are compared after sorting, so order does not
// matter but duplicates do.
LintWidget Values(uint32_t id, std::vector<int32_t> values) {
  return LintWidget{id, LintUse::Selector, 0, {}, std::move(values)};
}

// Short names that keep the table's rows compact; each one maps to the kind that Suits and UseName
// test.
constexpr LintUse kText = LintUse::Text;
constexpr LintUse kSelector = LintUse::Selector;
constexpr LintUse kList = LintUse::StringList;
constexpr LintUse kBar = LintUse::ScrollBar;
constexpr LintUse kAny = LintUse::Present;

// A lobby's widgets: the host chooses the settings on selectors, a joiner is shown them as text; a
// tournament's lobby adds the species and the day's length.
std::vector<LintWidget> MPLobbyWidgets(bool host, bool tournament) {
  // Each of the four lobbies has these nine widgets.
  std::vector<LintWidget> widgets = {
      Use(MPLOBBY_PLAYER_AREA, kAny), Use(MPLOBBY_PLAYERS, kList), Use(MPLOBBY_TEXT, kText),
      Use(MPLOBBY_CHAT, kText),       Use(MPLOBBY_GAME_NAME, kText), Use(MPLOBBY_HOST_ADDRESS, kText),
      Use(MPLOBBY_MAP, kAny),         Use(MPLOBBY_READY, kAny),      Use(MPLOBBY_LEAVE, kAny)};
  if (host) {
    // The host picks the skill from the values 1 to 3, and picks the lake and season on selectors.
    widgets.insert(widgets.end(), {Values(MPLOBBY_SKILL, {1, 2, 3}), Use(MPLOBBY_LAKE, kSelector),
                                   Use(MPLOBBY_SEASON, kSelector), Use(MPLOBBY_START, kAny)});
    // A tournament lobby's host also picks the species and the day's length in minutes from the
    // six values listed.
    if (tournament)
      widgets.insert(widgets.end(),
                     {Use(MPLOBBY_SPECIES, kSelector), Values(MPLOBBY_MINUTES, {15, 30, 45, 60, 90, 120})});
  } else {
    // A joiner gets the same settings as text fields, so the ids match the host's but the expected
    // kinds differ.
    widgets.insert(widgets.end(), {Use(MPLOBBY_SKILL, kText), Use(MPLOBBY_LAKE, kText), Use(MPLOBBY_SEASON, kText)});
    if (tournament) widgets.insert(widgets.end(), {Use(MPLOBBY_SPECIES, kText), Use(MPLOBBY_MINUTES, kText)});
  }
  // For example, (true, true) gives 9 + 4 + 2 = 15 widgets, and (false, false) gives 9 + 3 = 12.
  return widgets;
}

// Builds the table of expected widgets that DataSetLintTable keeps.
LintTable MakeTable() {
  LintTable t;
  // Each row is a layout, its volume and its widgets. LintDataSet keys the results by layout name,
  // so a layout listed twice keeps only its last result. The clock's row on SimUpper.tbi gives two
  // start frames, which are checked against the bitmap set's whole frame count.
  t.screens = {
      // The front end.
      {"Background.tbi", "Background.tbv", {}},
      {"Brackwen.tbi", "Brackwen.tbv", {Use(INTRO_SCREEN, kAny)}},
      {"MainMenu.tbi",
       "MainMenu.tbv",
       {Use(MAINMENU_ANGLERS, kSelector), Use(MAINMENU_EDIT_ANGLER, kAny), Use(MAINMENU_NEW_ANGLER, kAny),
        Use(MAINMENU_FISHING_TRIP, kAny), Use(MAINMENU_TOURNAMENT, kAny), Use(MAINMENU_CAREER, kAny),
        Use(MAINMENU_MULTIPLAYER, kAny), Use(MAINMENU_OPTIONS, kAny), Use(MAINMENU_RECORD_BOOK, kAny),
        Use(MAINMENU_QUIT, kAny), Use(MAINMENU_HELP, kAny)}},
      {"PlayerInfo.tbi",
       "PlayerInfo.tbv",
       {Use(PLAYERINFO_NAME, kText), Use(PLAYERINFO_TOWN, kText), Use(PLAYERINFO_STATE, kText),
        Values(PLAYERINFO_FIGURE, {0, 1}), Use(PLAYERINFO_OK, kAny), Use(PLAYERINFO_CANCEL, kAny)}},
      {"PlayerInfoE.tbi",
       "PlayerInfo.tbv",
       {Use(PLAYERINFO_NAME, kText), Use(PLAYERINFO_TOWN, kText), Use(PLAYERINFO_STATE, kText),
        Values(PLAYERINFO_FIGURE, {0, 1}), Use(PLAYERINFO_OK, kAny), Use(PLAYERINFO_CANCEL, kAny),
        Use(PLAYERINFO_DELETE, kAny)}},
      {"Options.tbi",
       "Options.tbv",
       {Use(OPTIONS_SOUND, kSelector), Use(OPTIONS_MUSIC, kSelector), Use(OPTIONS_GRAPHICS, kSelector),
        Use(OPTIONS_JOYSTICK, kSelector), Use(OPTIONS_LUREVIEW, kSelector), Values(OPTIONS_AUDIOHELP, {0, 1}),
        Use(OPTIONS_OK, kAny), Use(OPTIONS_CANCEL, kAny)}},
      {"Help.tbi",
       "Help.tbv",
       {Use(HELP_CLOSE, kAny), Use(HELP_SCROLLBAR, kBar), Use(HELP_PAGE, kAny)}},
      {"Credits.tbi", "Credits.tbv", {Use(CREDITS_WINDOW, kAny)}},
      {"CutLine.tbi", "CutLine.tbv", {Use(CUTLINE_YES, kAny), Use(CUTLINE_NO, kAny), Use(CUTLINE_DONT_ASK, kAny)}},
      {"Fading.tbi", "Common.tbv", {Use(FADE_CAPTION, kText)}},
      {"Generic.tbi",
       "Generic.tbv",
       {Use(GENERIC_LAYOUT_ID + GENERIC_FRAME, kAny), Use(GENERIC_LAYOUT_ID + GENERIC_MESSAGE, kText),
        Use(GENERIC_LAYOUT_ID + GENERIC_FIRST, kText), Use(GENERIC_LAYOUT_ID + GENERIC_THIRD, kText),
        Use(GENERIC_LAYOUT_ID + GENERIC_SECOND, kText)}},
      {"RecordBook.tbi",
       "RecordBook.tbv",
       {Values(RECORDBOOK_PAGES, {0, 1, 2}), Use(RECORDBOOK_CLOSE, kAny), Use(RECORDBOOK_CATCHES, kList),
        Use(RECORDBOOK_TOURNAMENTS, kList), Use(RECORDBOOK_CAREERS, kList), Use(RECORDBOOK_SCROLL, kBar)}},
      {"FishingTrip.tbi",
       "FishingTrip.tbv",
       {Values(TRIP_SKILL, {1, 2, 3}), Use(TRIP_LAKE, kSelector), Use(TRIP_SEASON, kSelector),
        Values(TRIP_SKY, {0, 1, 2, 3}), Values(TRIP_CLARITY, {0, 1, 2, 3, 4, 5}),
        Values(TRIP_LIGHT, {0, 1, 2, 3, 4, 5}), Use(TRIP_START, kAny), Use(TRIP_CANCEL, kAny)}},
      {"TourSetup.tbi",
       "TourSetup.tbv",
       {Values(TOURSETUP_SKILL, {1, 2, 3}), Use(TOURSETUP_LAKE, kSelector), Use(TOURSETUP_SEASON, kSelector),
        Values(TOURSETUP_DAYS, {0, 1, 2, 3}), Use(TOURSETUP_SPECIES, kSelector), Use(TOURSETUP_START, kAny),
        Use(TOURSETUP_CANCEL, kAny)}},
      {"CareerSetup.tbi",
       "CareerSetup.tbv",
       {Use(CAREERSETUP_SKILL, kSelector), Use(CAREERSETUP_START, kAny), Use(CAREERSETUP_CANCEL, kAny)}},
      {"Loading.tbi", "Loading.tbv", {Use(LOADING_TITLE, kText), Use(LOADING_PROGRESS, kText)}},
      // Play: the bars, the sounder, the fight meter and the dialogs over them.
      {"SimLower.tbi",
       "SimControls.tbv",
       {Use(SIM_MOTOR, kAny), Frames(SIM_MOTOR_LAMP, 2), Use(SIM_SOUNDER, kAny), Use(SIM_SYSTEM_MENU, kAny),
        Use(SIM_DEPTH, kText), Use(SIM_TEMPERATURE, kText), Frames(SIM_FISH_ALARM, 2), Frames(SIM_RETRIEVE, 3),
        Frames(SIM_RETRIEVE_DOWN, 2), Frames(SIM_RETRIEVE_UP, 2), Use(SIM_RETRIEVE_TEXT, kText),
        Frames(SIM_LEVEL, 3), Frames(SIM_LEVEL_DOWN, 2), Frames(SIM_LEVEL_UP, 2), Frames(SIM_LEVEL_FRAME, 5),
        Use(SIM_LEVEL_TEXT, kText), Use(SIM_LIVEWELL, kAny), Frames(SIM_LIVEWELL_FRAME, 6), Use(SIM_POUNDS, kText),
        Use(SIM_OUNCES, kText), Use(SIM_TACKLEBOX, kAny), Use(SIM_LURE_VIEW, kAny)}},
      {"SimUpper.tbi",
       "SimControls.tbv",
       {Use(SIM_COMPASS, kAny), Use(SIM_LAKE_MAP, kAny),
        LintWidget{SIM_CLOCK, kAny, 0, {SIM_CLOCK_FRAME, SIM_CLOCK_BLINK_FRAME}, {}}, Use(SIM_CLOCK_TEXT, kText)}},
      {"DepthSounder.tbi",
       "DepthSounder.tbv",
       {Use(SOUNDER_BUTTON, kAny), Frames(SOUNDER_LAMP, 2), Use(SOUNDER_PICTURE, kAny), Use(SOUNDER_SCALE, kAny)}},
      {"FightMeter.tbi",
       "FightMeter.tbv",
       {Use(FIGHT_MARKER, kAny), Use(FIGHT_PULL, kAny), Use(FIGHT_BAR, kAny), Frames(FIGHT_DRAG, 2),
        Use(FIGHT_FRAME, kAny)}},
      {"Livewell.tbi",
       "Livewell.tbv",
       {Use(LIVEWELL_TOTAL, kText), Use(LIVEWELL_PREVIEW, kAny), Use(LIVEWELL_LIST, kList),
        Use(LIVEWELL_CLOSE, kAny), Use(LIVEWELL_RELEASE, kAny)}},
      {"FishCaught.tbi",
       "FishCaught.tbv",
       {Use(FISHCAUGHT_VIEW, kAny), Use(FISHCAUGHT_KEEP, kAny), Use(FISHCAUGHT_RELEASE, kAny),
        Use(FISHCAUGHT_CAPTION, kText), Use(FISHCAUGHT_CLOSE, kAny)}},
      {"Tacklebox.tbi",
       "Tacklebox.tbv",
       {Use(TACKLEBOX_SLOT, kSelector), Use(TACKLEBOX_ROD_TYPE, kSelector), Use(TACKLEBOX_ROD_ACTION, kSelector),
        Use(TACKLEBOX_LINE_TEST, kSelector), Use(TACKLEBOX_CATEGORY, kSelector), Use(TACKLEBOX_MODEL, kSelector),
        Use(TACKLEBOX_COLOUR, kSelector), Use(TACKLEBOX_OK, kAny), Use(TACKLEBOX_PREVIEW, kAny),
        Use(TACKLEBOX_STATUS, kText)}},
      {"LakeMap.tbi", "LakeMap.tbv", {Use(LAKEMAP_MAP, kAny), Use(LAKEMAP_CLOSE, kAny)}},
      {"LakeInfo.tbi", "LakeInfo.tbv", {Use(LAKEINFO_CLOSE, kAny), Use(LAKEINFO_LIST, kList)}},
      {"LakeInfoT.tbi",
       "LakeInfo.tbv",
       {Use(LAKEINFO_CLOSE, kAny), Use(LAKEINFO_LIST, kList), Use(LAKEINFO_WEIGH_IN, kAny)}},
      {"SystemMenu.tbi",
       "SystemMenu.tbv",
       {Use(SYSMENU_OPTIONS, kAny), Use(SYSMENU_LOAD, kAny), Use(SYSMENU_SAVE, kAny), Use(SYSMENU_HELP, kAny),
        Use(SYSMENU_QUIT, kAny), Use(SYSMENU_RESUME, kAny)}},
      {"SystemMenuT.tbi",
       "SystemMenu.tbv",
       {Use(SYSMENU_OPTIONS, kAny), Use(SYSMENU_HELP, kAny), Use(SYSMENU_QUIT, kAny), Use(SYSMENU_RESUME, kAny),
        Use(SYSMENU_WEIGH_IN, kAny)}},
      {"GameLoad.tbi",
       "GameLoad.tbv",
       {Use(GAMELOAD_TITLE, kText), Use(GAMELOAD_LIST, kList), Use(GAMELOAD_LOAD, kAny), Use(GAMELOAD_CANCEL, kAny),
        Use(GAMELOAD_DELETE, kAny)}},
      {"GameSave.tbi",
       "GameSave.tbv",
       {Use(GAMESAVE_TITLE, kText), Use(GAMESAVE_LIST, kList), Use(GAMESAVE_SAVE, kAny), Use(GAMESAVE_CANCEL, kAny),
        Use(GAMESAVE_DESCRIPTION, kText)}},
      {"LocationSnapShot.tbi",
       "LocationSnapShot.tbv",
       {Use(SNAPSHOT_DESCRIPTION, kText), Use(SNAPSHOT_DETAILS, kAny), Use(SNAPSHOT_PREVIOUS, kAny),
        Use(SNAPSHOT_NEXT, kAny), Use(SNAPSHOT_CLOSE, kAny)}},
      {"TourStatus.tbi",
       "Tournament.tbv",
       {Use(TOURSTATUS_WELCOME, kText), Use(TOURSTATUS_WATER_TEMP, kText), Use(TOURSTATUS_SKY, kText),
        Use(TOURSTATUS_CLARITY, kText), Use(TOURSTATUS_RANK, kText), Use(TOURSTATUS_CLOSE, kAny)}},
      {"TourCheat.tbi", "Tournament.tbv", {Use(TOURCHEAT_OK, kAny), Use(TOURCHEAT_VALUE, kAny)}},
      {"CareerSchedule.tbi", "Tournament.tbv", {Use(CAREERSCHEDULE_LIST, kList), Use(CAREERSCHEDULE_CLOSE, kAny)}},
      {"TourStandings.tbi",
       "TourStandings.tbv",
       {Use(TOURSTANDINGS_TITLE, kText), Use(TOURSTANDINGS_HEADER, kList), Use(TOURSTANDINGS_LIST, kList),
        Use(TOURSTANDINGS_SCROLL, kBar), Use(TOURSTANDINGS_CLOSE, kAny)}},
      {"TourFinal.tbi",
       "TourFinal.tbv",
       {Use(TOURFINAL_TITLE, kText), Use(TOURFINAL_MESSAGE, kText), Use(TOURFINAL_CLOSE, kAny)}},
      {"CareerAwards.tbi", "CareerAwards.tbv", {Use(CAREERAWARDS_NEXT, kAny)}},
      {"CareerOver.tbi", "CareerOver.tbv", {Use(CAREEROVER_TEXT, kText), Use(CAREEROVER_CLOSE, kAny)}},
      // Online: the set-up, the game list and the dialogs over it, the lobbies, the waits.
      {"MPSetup.tbi",
       MP_VOLUME,
       {Use(MPSETUP_NAME, kText), Values(MPSETUP_KIND, {1, 2}), Use(MPSETUP_OK, kAny), Use(MPSETUP_CANCEL, kAny)}},
      {"MPLanSelect.tbi",
       MP_VOLUME,
       {Use(MPLAN_AREA, kAny), Use(MPLAN_STATE, kAny), Use(MPLAN_LIST, kList), Use(MPLAN_HOST, kAny),
        Use(MPLAN_JOIN, kAny), Use(MPLAN_BACK, kAny), Use(MPLAN_ADDRESS, kText), Use(MPLAN_SEARCH, kAny),
        Use(MPLAN_OWN_ADDRESS, kText)}},
      {"MPLanHost.tbi",
       MP_VOLUME,
       {Values(MPHOST_KIND, {0, 1}), Use(MPHOST_NAME, kText), Use(MPHOST_PASSWORD, kText),
        Values(MPHOST_MAX, {2, 3, 4, 5, 6, 7, 8}), Use(MPHOST_CREATE, kAny), Use(MPHOST_BACK, kAny)}},
      {"MPPassword.tbi",
       MP_VOLUME,
       {Use(MPPASSWORD_FIELD, kText), Use(MPPASSWORD_OK, kAny), Use(MPPASSWORD_CANCEL, kAny)}},
      {"MPLobbyHostTour.tbi", MP_VOLUME, MPLobbyWidgets(true, true)},
      {"MPLobbyHostTrip.tbi", MP_VOLUME, MPLobbyWidgets(true, false)},
      {"MPLobbyJoinTour.tbi", MP_VOLUME, MPLobbyWidgets(false, true)},
      {"MPLobbyJoinTrip.tbi", MP_VOLUME, MPLobbyWidgets(false, false)},
      {"MPRemoteWait.tbi", MP_VOLUME, {Use(MPREMOTE_CONTINUE, kAny), Use(MPREMOTE_BACK, kAny)}},
      {"MPWaiting.tbi",
       MP_VOLUME,
       {Use(MPWAIT_TITLE, kText), Use(MPWAIT_AREA, kAny), Use(MPWAIT_PLAYERS, kList), Use(MPWAIT_START, kAny),
        Use(MPWAIT_READY, kAny)}},
      {"Multiplayer.tbi",
       MP_VOLUME,
       {Use(ONLINEUI_AREA, kAny), Use(ONLINEUI_LINE1, kText), Use(ONLINEUI_LINE2, kText), Use(ONLINEUI_LINE3, kText),
        Use(ONLINEUI_CONNECT, kAny), Use(ONLINEUI_LEAVE, kAny)}},
  };
  // The host's lobby takes its lakes and seasons from the fishing trip's lists.
  t.listVolumes = {{"MPLobbyHostTour.tbi", "FishingTrip.tbv"}, {"MPLobbyHostTrip.tbi", "FishingTrip.tbv"}};
  // Each group has a name, the screens shown throughout (always) and the dialogs that open one at
  // a time over them. CheckTogether pairs these screens to find ids the screen code could confuse.
  t.together = {
      {"front end",
       {"Background.tbi", "MainMenu.tbi", "Generic.tbi"},
       {"PlayerInfo.tbi", "PlayerInfoE.tbi", "Options.tbi", "Help.tbi", "Credits.tbi", "CutLine.tbi",
        "RecordBook.tbi", "FishingTrip.tbi", "TourSetup.tbi", "CareerSetup.tbi"}},
      {"play",
       {"SimLower.tbi", "SimUpper.tbi", "DepthSounder.tbi", "FightMeter.tbi", "Generic.tbi", "Help.tbi"},
       {"Livewell.tbi", "FishCaught.tbi", "Tacklebox.tbi", "LakeMap.tbi", "LakeInfo.tbi", "LakeInfoT.tbi",
        "SystemMenu.tbi", "SystemMenuT.tbi", "GameLoad.tbi", "GameSave.tbi", "LocationSnapShot.tbi",
        "Options.tbi", "TourStatus.tbi", "TourCheat.tbi", "MPWaiting.tbi"}},
      {"online",
       {"Background.tbi", "MainMenu.tbi", "Generic.tbi"},
       {"MPSetup.tbi", "MPLanSelect.tbi", "MPRemoteWait.tbi", "MPLobbyHostTour.tbi", "MPLobbyHostTrip.tbi",
        "MPLobbyJoinTour.tbi", "MPLobbyJoinTrip.tbi"}},
      {"game list",
       {"Background.tbi", "MainMenu.tbi", "Generic.tbi", "MPLanSelect.tbi"},
       {"MPLanHost.tbi", "MPPassword.tbi"}},
  };
  // The table is returned by value and then kept as a static by DataSetLintTable.
  return t;
}

// Gives the wording used in findings; the type numbers it names are the same ones that Suits
// accepts.
const char* UseName(LintUse use) {
  switch (use) {
    case LintUse::Text: return "a text field (type 11, 13, 66 or 68)";
    case LintUse::Selector: return "a selector (type 67)";
    case LintUse::StringList: return "a string list (type 9)";
    case LintUse::ScrollBar: return "a scroll bar (type 10 or 69)";
    case LintUse::Present: break;
  }
  return "any widget";
}

// Tells whether a hotspot type can serve the use. Present accepts every type, Text accepts 11, 13,
// 66 or 68, and a scroll bar accepts 10 or 69.
bool Suits(LintUse use, uint32_t type) {
  switch (use) {
    case LintUse::Text: return type == 11 || type == 13 || type == 66 || type == 68;
    case LintUse::Selector: return type == 67;
    case LintUse::StringList: return type == 9;
    case LintUse::ScrollBar: return type == 10 || type == 69;
    case LintUse::Present: break;
  }
  return true;
}

// What one loaded layout holds, kept after it is cleared.
struct LoadedScreen {
  // False when the volume could not be mounted or the layout did not load; CheckTogether skips
  // such screens.
  bool loaded = false;
  // If a layout repeats an id, the later hotspot's type replaces the earlier one here.
  std::map<uint32_t, uint32_t> types;  // id -> type
};

// The font of a widget's text control; null when it has none.
TBFont* ControlFont(const TBWidgetFont& font) {
  // Only a TBFontTextControl yields a font; any other kind of control gives null, which CheckText
  // reports as a font that is not there.
  auto* control = dynamic_cast<TBFontTextControl*>(font.control);
  return control != nullptr ? control->font : nullptr;
}

// A byte without a glyph: no advance and no ink.
bool HasGlyph(const TBFont& font, uint8_t byte) {
  // A glyph counts as present if it advances or has ink, so a space with only an advance passes.
  const TBGlyph& glyph = font.glyphs[byte];
  return glyph.advance != 0 || glyph.width != 0;
}

// A linear search of the set's tags. In SimControls.tba a sequence's tag is its first frame plus
// one.
bool HasSequence(const TBAnim& set, uint32_t tag) {
  for (uint32_t i = 0; i < set.tagCount; ++i)
    if (set.tags[i].tag == tag) return true;
  return false;
}

// Lints one layout. Findings are appended to a vector owned by the caller, and the screen row is
// held by reference, so the row must outlive the object.
class ScreenLint {
 public:
  ScreenLint(const LintScreen& screen, std::string listVolume, std::vector<LintFinding>& findings)
      : screen_(screen), listVolume_(std::move(listVolume)), findings_(findings) {}

  // The common volume stays mounted throughout: a layout kept in it is read from there.
  LoadedScreen Run(const fs::path& folder, const std::string& common) {
    // result.loaded remains false on every early exit, which keeps this screen out of
    // CheckTogether.
    LoadedScreen result;
    // The volume path is made absolute and passed through PlatformWindowsPath before it is
    // mounted.
    const std::string volume = PlatformWindowsPath(fs::absolute(folder / screen_.volume).string().c_str());
    // A layout kept in the common volume is not mounted again, because that volume is already
    // mounted in the common group.
    if (screen_.volume != common && !TBMountVolume(volume.c_str(), kLintScreenGroup, 0)) {
      // Id 0 marks a finding about the screen as a whole, and LintFindingText prints no id for it.
      Add(0, "its volume " + screen_.volume + " cannot be mounted");
      return result;
    }
    // This path is only used when the screen has a list volume.
    const std::string lists = PlatformWindowsPath(fs::absolute(folder / listVolume_).string().c_str());
    // A list volume that fails to mount is recorded and the lint goes on; the selectors that need
    // it may then report empty lists.
    if (!listVolume_.empty() && !TBMountVolume(lists.c_str(), kLintScreenGroup, 0))
      Add(0, "its lists' volume " + listVolume_ + " cannot be mounted");
    // The layout file is opened by name through whatever volumes are mounted now, and Load
    // returning nonzero counts as loaded.
    FishingInterface layout;
    TBFile file;
    if (file.Open(screen_.layout.c_str(), "rb")) {
      result.loaded = layout.Load(&file, 0) != 0;
      file.Close();
    }
    if (!result.loaded) {
      Add(0, "does not load from " + screen_.volume);
    } else {
      // The loop starts at the first hotspot of the layout's group and stops at the first hotspot
      // of another group, so only that unbroken run is read.
      for (TBHotspot* h = TBFindHotspot(0, layout.group); h != nullptr && h->group == layout.group; h = h->next) {
        result.types[h->id] = h->type;
        CheckGlyphs(*h);
      }
      // Widgets are checked only after every type has been recorded, because CheckWidget looks ids
      // up in result.types.
      for (const LintWidget& widget : screen_.widgets) CheckWidget(widget, layout, result);
    }
    // Clearing the layout and unmounting the screen group happen whether or not it loaded, so the
    // next screen starts with only the common volume mounted.
    layout.Clear();
    TBUnmountVolumes(kLintScreenGroup);
    return result;
  }

 private:
  void Add(uint32_t id, std::string reason) { findings_.push_back(LintFinding{screen_.layout, id, std::move(reason)}); }

  // A missing id or a wrong type stops the checks for that widget. The frame, start-frame and list
  // checks can each add their own finding.
  void CheckWidget(const LintWidget& widget, const FishingInterface& layout, const LoadedScreen& loaded) {
    const auto found = loaded.types.find(widget.id);
    if (found == loaded.types.end()) {
      Add(widget.id, std::string("missing: the code needs ") + UseName(widget.use));
      return;
    }
    if (!Suits(widget.use, found->second)) {
      Add(widget.id, "type " + std::to_string(found->second) + " where the code needs " + UseName(widget.use));
      return;
    }
    // The button is null for a hotspot that is not a button. The frame check reports that, and the
    // selector check then skips it.
    TBIButton* button = TBAsButton(TBFindHotspot(widget.id, layout.group));
    // The button's sequence tag must exist in the layout's bitmap set, and the button's own frame
    // count must reach the count the code steps through. For example, a count of 2 fails against a
    // frameCount of 1.
    if (widget.frames != 0) {
      if (button == nullptr || layout.bitmapSet == nullptr) {
        Add(widget.id, "no bitmap set to show its " + std::to_string(widget.frames) + " frames");
      } else if (!HasSequence(*layout.bitmapSet, button->sequenceTag)) {
        Add(widget.id, "its frame sequence " + std::to_string(button->sequenceTag) + " is not in the bitmap set " +
                           layout.bitmapSetName);
      } else if (button->frameCount < widget.frames) {
        Add(widget.id, "its sequence " + std::to_string(button->sequenceTag) + " holds " +
                           std::to_string(button->frameCount) + " frames of the " + std::to_string(widget.frames) +
                           " the code steps through");
      }
    }
    // Start frames are absolute indices into the bitmap set. With 104 frames, frame 77 passes and
    // 104 is reported.
    for (uint32_t frame : widget.startFrames) {
      // With no bitmap set the bound is 0, so every start frame is reported.
      const uint32_t frames = layout.bitmapSet != nullptr ? layout.bitmapSet->frameCount : 0;
      if (frame >= frames)
        Add(widget.id, "frame " + std::to_string(frame) + " that the code starts it at is not in the bitmap set (" +
                           std::to_string(frames) + " frames)");
    }
    // A selector hotspot that is not a GKSelectorButton gives null, and CheckList then checks
    // nothing.
    if (widget.use == LintUse::Selector) CheckList(widget, dynamic_cast<GKSelectorButton*>(button));
  }

  // A list file that gives no items is reported, and the value comparison is skipped for it.
  void CheckList(const LintWidget& widget, const GKSelectorButton* selector) {
    if (selector == nullptr) return;
    if (!selector->listFile.empty() && selector->items.count == 0) {
      Add(widget.id, "its list file " + selector->listFile + " gives no items");
      return;
    }
    // Selectors listed without values are only checked for an empty list file.
    if (widget.values.empty()) return;
    std::vector<int32_t> values;
    for (int32_t i = 0; i < selector->items.count; ++i) values.push_back(static_cast<int32_t>(selector->items[i].value));
    std::vector<int32_t> expected = widget.values;
    // Both sides are sorted before comparing, so a list giving 3, 1, 2 matches {1, 2, 3}, while 1,
    // 2, 2, 3 does not.
    std::sort(values.begin(), values.end());
    std::sort(expected.begin(), expected.end());
    if (values != expected) {
      // Joins the values with commas, so {1, 2, 3} prints as 1,2,3.
      const auto joined = [](const std::vector<int32_t>& list) {
        std::string text;
        for (int32_t v : list) {
          if (!text.empty()) text += ',';
          text += std::to_string(v);
        }
        return text;
      };
      Add(widget.id, "its list " + selector->listFile + " gives the values {" + joined(values) +
                         "} where the code reads {" + joined(expected) + "}");
    }
  }

  // Null or empty text is skipped. Otherwise the font is needed, and each byte must have a glyph
  // in it.
  void CheckText(uint32_t id, const char* text, const TBWidgetFont& font) {
    if (text == nullptr || text[0] == '\0') return;
    const TBFont* face = ControlFont(font);
    // A font with no name is reported before the font lookup, so that case gets its own wording.
    if (font.name[0] == '\0') {
      Add(id, std::string("shows \"") + text + "\" but names no font");
      return;
    }
    if (face == nullptr) {
      Add(id, std::string("shows \"") + text + "\" in the font \"" + font.name + "\", which is not there");
      return;
    }
    // Only the first byte without a glyph is reported for each text, followed by a return.
    for (const char* c = text; *c != '\0'; ++c) {
      const auto byte = static_cast<uint8_t>(*c);
      if (!HasGlyph(*face, byte)) {
        char hex[8];
        // The byte is shown in hex, so 0x80 prints as "0x80"; the buffer holds that and its
        // terminating null.
        std::snprintf(hex, sizeof hex, "0x%02X", byte);
        Add(id, std::string("the byte ") + hex + " of \"" + text + "\" has no glyph in " + font.name);
        return;
      }
    }
  }

  // The text of an edit button and each item of a string list are checked. Any other hotspot has
  // no text checked here.
  void CheckGlyphs(TBHotspot& hotspot) {
    TBIButton* button = TBAsButton(&hotspot);
    if (auto* edit = dynamic_cast<TBIEditButton*>(button)) CheckText(hotspot.id, edit->GetText(), edit->font);
    if (auto* list = dynamic_cast<TBIStringListBox*>(button)) {
      for (int32_t i = 0; i < list->items.count; ++i) CheckText(hotspot.id, list->items[i].text, list->font);
    }
  }

  // A reference to the caller's row, which is why LintDataSet uses each ScreenLint only as a
  // temporary inside its loop.
  const LintScreen& screen_;
  std::string listVolume_;  // "" for none
  std::vector<LintFinding>& findings_;
};

// Reports each id that two screens of a group share when the group can show them at once.
void CheckTogether(const LintTogether& together, const std::map<std::string, LoadedScreen>& loaded,
                   std::vector<LintFinding>& findings) {
  // Each pair of screens that can be open at once: the fixed ones with each other and with each
  // dialog. Two dialogs are never open together here.
  std::vector<std::pair<std::string, std::string>> pairs;
  // With always {A, B, C} and dialogs {D, E}, this makes AB, AC, AD, AE, BC, BD, BE, CD and CE:
  // nine pairs. A dialog is never paired with itself.
  for (size_t i = 0; i < together.always.size(); ++i) {
    for (size_t j = i + 1; j < together.always.size(); ++j) pairs.emplace_back(together.always[i], together.always[j]);
    for (const std::string& dialog : together.dialogs)
      if (dialog != together.always[i]) pairs.emplace_back(together.always[i], dialog);
  }
  // Pairs with a missing or unloaded screen are skipped, since that screen's load failure is
  // already reported.
  for (const auto& [first, second] : pairs) {
    const auto a = loaded.find(first);
    const auto b = loaded.find(second);
    if (a == loaded.end() || b == loaded.end() || !a->second.loaded || !b->second.loaded) continue;
    // Any shared id is reported whatever the two types are. The finding names both screens joined
    // by " + ".
    for (const auto& [id, type] : a->second.types) {
      if (b->second.types.count(id) != 0)
        findings.push_back(LintFinding{first + " + " + second, id,
                                       "both use the id, and the " + together.name + " opens them together"});
    }
  }
}

}  // namespace

// Built once on first use by a function-local static, then the same table is returned on every
// call.
const LintTable& DataSetLintTable() {
  static const LintTable table = MakeTable();
  return table;
}

// Lints every screen in the table, then every together group, and returns all findings in that
// order.
std::vector<LintFinding> LintDataSet(const std::string& folder, const LintTable& table) {
  std::vector<LintFinding> findings;
  const fs::path root(folder);
  const std::string common = PlatformWindowsPath(fs::absolute(root / table.commonVolume).string().c_str());
  // A common volume that fails to mount is recorded, and the screens go on; those kept in other
  // volumes can still load.
  if (!TBMountVolume(common.c_str(), kLintCommonGroup, 0))
    findings.push_back(LintFinding{table.commonVolume, 0, "cannot be mounted"});
  std::map<std::string, LoadedScreen> loaded;
  // A screen's list volume comes from table.listVolumes, or is empty when it has none.
  for (const LintScreen& screen : table.screens) {
    const auto lists = table.listVolumes.find(screen.layout);
    const std::string listVolume = lists != table.listVolumes.end() ? lists->second : std::string();
    // Each result is stored under its layout name for CheckTogether to use.
    loaded[screen.layout] = ScreenLint(screen, listVolume, findings).Run(root, table.commonVolume);
  }
  // The together checks run only after every screen's types are known.
  for (const LintTogether& together : table.together) CheckTogether(together, loaded, findings);
  // The common volume stays mounted until this point, because layouts in it are read during the
  // screen loop.
  TBUnmountVolumes(kLintCommonGroup);
  return findings;
}

// For example, screen "MainMenu.tbi", id 12 and a reason give "MainMenu.tbi 12: " followed by the
// reason; with id 0 it gives "MainMenu.tbi: " followed by the reason.
std::string LintFindingText(const LintFinding& finding) {
  std::string text = finding.screen;
  if (finding.id != 0) text.append(" ").append(std::to_string(finding.id));
  return text.append(": ").append(finding.reason);
}
