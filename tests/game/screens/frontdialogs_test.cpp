// The options, help, credits, cut-line and fade dialogs and the intro movies through the screen
// harness, on the data set's layouts; movies from the movie generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/screens/credits.h"
#include "game/screens/cutline.h"
#include "game/screens/frontend_fixture.h"
#include "game/screens/gkpushbutton.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/globals.h"
#include "game/screens/help.h"
#include "game/screens/options.h"
#include "game/world/gamesound.h"
#include "game/world/player.h"
#include "game/world/scene.h"
#include "toolbox/interface/html.h"
#include "platform/debugoutput.h"
#include "platform/mci.h"
#include "platform/video.h"
#include "toolbox/interface/html/view.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbiscrollbar.h"
#include "toolbox/tbsound.h"
#include "toolbox/tbsystem.h"
#include "tools/avigen/avigen.h"
#include "tools/gamedata/gamelayout.h"
#include "tools/gamedata/layoutsource.h"

namespace {

// The key code these tests send to close a dialog without pressing one of its buttons.
constexpr int32_t kDialogEscape = 255;

class FrontDialogTest : public FrontEndTest {
 protected:
  // The recording sound device for the effects group. It can be null, so each test asserts on it
  // before reading its volumes and stopped lists.
  TBSoundDeviceRecord* Recorder() { return TBSoundDeviceRecord::Find(SOUND_GROUP_EFFECTS); }
};

// ---- options -----------------------------------------------------------------------------------

class OptionsTest : public FrontDialogTest {
 protected:
  void SetUp() override {
    FrontDialogTest::SetUp();
    WriteMember("Options.tbi");
    WriteMember("Options.txt");
  }
};

// Cases in step order: step 3 gives 40, step 0 gives 0 and also stops the effects group, step 9
// gives 100 and step 1 gives 20. The recorded lists are cleared per case so each case sees only
// its own calls.
TEST_F(OptionsTest, SoundStepsSetTheEffectsVolumeAtOnce) {
  TBSoundDeviceRecord* sound = Recorder();
  ASSERT_NE(sound, nullptr);
  struct Case {
    int32_t step;
    int volume;
    bool stopped;
  };
  for (const Case& c : {Case{3, 40, false}, Case{0, 0, true}, Case{9, 100, false}, Case{1, 20, false}}) {
    sound->volumes.clear();
    sound->stopped.clear();
    uint32_t answered = 0;
    When("Options.tbi", [&] {
      SelectSelectorValue(OPTIONS_SOUND, c.step);
      // OnButton is called directly so its return value, which should equal the volume just
      // applied, can be checked.
      answered = InnermostScreen()->OnButton(OPTIONS_SOUND, 0);
    });
    ClickWhen("Options.tbi", OPTIONS_CANCEL);
    RunOptions();
    EXPECT_EQ(OptionsVolume(c.step), c.volume);
    EXPECT_EQ(answered, static_cast<uint32_t>(c.volume)) << "the volume is the event";
    ASSERT_FALSE(sound->volumes.empty()) << c.step;
    EXPECT_EQ(sound->volumes.back(), std::make_pair(static_cast<int>(SOUND_GROUP_EFFECTS), c.volume));
    EXPECT_EQ(std::count(sound->stopped.begin(), sound->stopped.end(), SOUND_GROUP_EFFECTS) > 0, c.stopped) << c.step;
  }
}

// Cancel keeps the new volume in effect and the profile on disk as it was; OK writes the dump and
// saves the profile.
TEST_F(OptionsTest, CancelKeepsTheDiskProfileAndOkDumpsAndSaves) {
  // A saved angler is selected and their Player.sav bytes are kept. After Cancel, the volume of 40
  // is in effect while soundVolume stays 9 and the file is unchanged.
  const std::string folder = SaveAngler("Ann");
  ProfileEntry ann{};
  std::snprintf(ann.folder, sizeof ann.folder, "%s", folder.c_str());
  ASSERT_TRUE(ThePlayer.Select(ann));
  const std::vector<uint8_t> before = Bytes(folder + "/Player.sav");
  TBSoundDeviceRecord* sound = Recorder();
  ASSERT_NE(sound, nullptr);
  sound->volumes.clear();
  When("Options.tbi", [] { StepSelector(OPTIONS_SOUND, -6); });  // 9 -> 3
  ClickWhen("Options.tbi", OPTIONS_CANCEL);
  RunOptions();
  ASSERT_FALSE(sound->volumes.empty());
  EXPECT_EQ(sound->volumes.back().second, 40);
  EXPECT_EQ(Bytes(folder + "/Player.sav"), before);
  EXPECT_EQ(ThePlayer.soundVolume, 9) << "not stored";

  // Debug output is only recorded between these two calls. Cancel stored nothing, so the same -6
  // step again goes from 9 to 3. The +1 lure-view step turns Small on, stored as 1.
  PlatformRecordDebugOutput(true);
  When("Options.tbi", [] {
    StepSelector(OPTIONS_SOUND, -6);
    StepSelector(OPTIONS_LUREVIEW, 1);
  });
  ClickWhen("Options.tbi", OPTIONS_OK);
  RunOptions();
  const std::vector<std::string> dump = PlatformTakeDebugOutput();
  PlatformRecordDebugOutput(false);
  const std::vector<std::string> want = {"\n---Options Settings---\n", "   Sound:      3\n", "   AudioHelp:  On\n",
                                         "   Music:      9\n",        "   Graphics:   0\n", "   JoyStick:   Mouse\n",
                                         "   LureView:   Small\n"};
  EXPECT_EQ(dump, want);
  EXPECT_EQ(ThePlayer.soundVolume, 3);
  EXPECT_EQ(ThePlayer.lureView, 1);
  EXPECT_NE(Bytes(folder + "/Player.sav"), before);
  // Reset followed by Select reloads the profile from disk, so the 3 read back proves OK saved it.
  ThePlayer.Reset();
  ASSERT_TRUE(ThePlayer.Select(ann));
  EXPECT_EQ(ThePlayer.soundVolume, 3) << "saved";
  EXPECT_EQ(Layers(), 0);
}

TEST_F(OptionsTest, FewerThanTwoGamePadsDisableTheChoice) {
  uint32_t flags = 0;
  When("Options.tbi", [&] { flags = WidgetFlags(OPTIONS_JOYSTICK); });
  // Escape closes the dialog without OK or Cancel once the flags have been read.
  KeyWhen("Options.tbi", kDialogEscape);
  RunOptions();
  EXPECT_TRUE(flags & TBHS_DISABLED);
}

// ---- help --------------------------------------------------------------------------------------

class HelpTest : public FrontDialogTest {
 protected:
  void SetUp() override {
    FrontDialogTest::SetUp();
    WriteMember("Help.tbi");
  }
};

// Calling RunHelp while help is already showing leaves the depth at 1, so no second help screen
// opens. After Close, the help pointer, every screen and layer, and the HELP_MARK hotspot are
// gone.
TEST_F(HelpTest, HelpWhileHelpShowsDoesNothingAndClosesBackToNoLayer) {
  int depthInside = 0, depthAgain = 0;
  When("Help.tbi", [&] {
    depthInside = Depth();
    RunHelp();
    depthAgain = Depth();
  });
  ClickWhen("Help.tbi", HELP_CLOSE);
  RunHelp();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(depthAgain, 1);
  EXPECT_EQ(TheScreens.help, nullptr);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(Layers(), 0);
  EXPECT_EQ(TBFindHotspot(HELP_MARK, 0), nullptr);
}

// The bar is set to range 0–100 at value 20. One wheel notch up over the page lowers the value by
// six, from 20 to 14.
TEST_F(HelpTest, AWheelNotchScrollsTheBarBySixUp) {
  float after = 0.0f;
  When("Help.tbi", [] {
    auto* bar = dynamic_cast<TBIScrollBar*>(TBFindButton(HELP_SCROLLBAR));
    ASSERT_NE(bar, nullptr);
    bar->SetRange(0, 100);
    bar->SetValue(20.0f);
  });
  WheelWhen("Help.tbi", 1, HELP_PAGE);
  When("Help.tbi", [&] { after = dynamic_cast<TBIScrollBar*>(TBFindButton(HELP_SCROLLBAR))->value; });
  ClickWhen("Help.tbi", HELP_CLOSE);
  RunHelp();
  EXPECT_EQ(after, 14.0f);
}

// The page the view shows while help runs, written beside the layout: the help page when it is
// there, else the view's fallback.
class HelpPageTest : public HelpTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The stream is opened in binary mode so the page bytes are written without newline translation.
  // The temporary stream is flushed and closed at the end of the statement.
  static void WritePage(const std::string& path, const char* text) {
    std::ofstream(path, std::ios::binary) << "<html><body>" << text << "</body></html>";
  }
};

// The fallback page is always written, and the help page only when the parameter is true. The
// view's page name shows which of the two was loaded.
TEST_P(HelpPageTest, AMissingHelpPageShowsTheFallbackPage) {
  const bool pagePresent = GetParam();
  WritePage(Posix("Missing.htm"), "No such page");
  if (pagePresent) WritePage(Posix(HELP_PAGE_NAME), "Casting");
  std::string shown;
  When("Help.tbi", [&] { shown = HTMLTheView().name; });
  ClickWhen("Help.tbi", HELP_CLOSE);
  RunHelp();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(shown, pagePresent ? HELP_PAGE_NAME : "Missing.htm");
  EXPECT_EQ(Layers(), 0);
}

INSTANTIATE_TEST_SUITE_P(PagePresentOrNot, HelpPageTest, ::testing::Bool());

// A page shorter than the view gives the bar a range below zero (the page's height less the
// view's): the wheel keeps the page at its top rather than pushing it down by the difference.
TEST_F(HelpTest, AShortPageStaysAtItsTopUnderTheWheel) {
  float value = 0.0f;
  int32_t position = -1;
  // The bar is set to range 0 to -40, and three notches down are sent. The bar still reads -40,
  // but the page's scroll position stays 0.
  When("Help.tbi", [] { dynamic_cast<TBIScrollBar*>(TBFindButton(HELP_SCROLLBAR))->SetRange(0, -40); });
  WheelWhen("Help.tbi", -3, HELP_PAGE);
  When("Help.tbi", [&] {
    value = dynamic_cast<TBIScrollBar*>(TBFindButton(HELP_SCROLLBAR))->value;
    position = HTMLGetScrollPos();
  });
  ClickWhen("Help.tbi", HELP_CLOSE);
  RunHelp();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(value, -40.0f) << "the bar as its range puts it";
  EXPECT_EQ(position, 0);
}

// With the layout deleted, RunHelp returns without pushing a screen or setting the help pointer.
TEST_F(HelpTest, AMissingLayoutRunsNothing) {
  std::remove(Posix("Help.tbi").c_str());
  RunHelp();
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(TheScreens.help, nullptr);
}

// ---- intro movies ------------------------------------------------------------------------------

class IntroMoviesTest : public FrontDialogTest {
 protected:
  // Video runs without a window. Taking the MCI log empties it, so Opened later sees only this
  // test's commands.
  void SetUp() override {
    FrontDialogTest::SetUp();
    PlatformAviVideoUseHeadless(true);
    PlatformMciTakeLog();
  }
  void TearDown() override {
    PlatformAviVideoUseHeadless(false);
    FrontDialogTest::TearDown();
  }
  // Ten 32×24 pattern frames, each differing by its frame number.
  void WriteMovie(const char* name) {
    AvigenMovie m;
    m.width = 32;
    m.height = 24;
    for (int f = 0; f < 10; ++f) m.frames.push_back(AvigenPatternFrame(32, 24, f));
    std::string error;
    ASSERT_TRUE(AvigenWriteFile(m, Posix(name), error)) << error;
  }
  // The movies the MCI device opened, by file name.
  std::vector<std::string> Opened() {
    std::vector<std::string> names;
    for (const std::string& line : PlatformMciTakeLog()) {
      // Only lines beginning with `open "` are kept. The path runs from offset 6, just past that
      // prefix, to the next quote.
      if (line.rfind("open \"", 0) != 0) continue;
      const size_t end = line.find('"', 6);
      const std::string path = line.substr(6, end - 6);
      // Folders are cut at either slash kind. With no slash, find_last_of returns npos, and npos +
      // 1 wraps to 0, which keeps the whole path.
      names.push_back(path.substr(path.find_last_of("/\\") + 1));
    }
    return names;
  }
};

// Only Facet.avi exists, so the other movie is skipped and Facet plays. Ten frames at 15 a second
// take about 667 ms, which the 600 ms bound allows for.
TEST_F(IntroMoviesTest, AMissingMovieIsPassedOverAndTheNextPlays) {
  WriteMovie("Facet.avi");
  const uint32_t start = TBSystem::GetTime();
  PlayIntroMovies();
  EXPECT_EQ(Opened(), std::vector<std::string>{"Facet.avi"});
  EXPECT_GE(TBSystem::GetTime() - start, 600u) << "played to its end (10 frames at 15 a second)";
}

// The key is set before the run. It stops the first movie, and the second is never opened.
TEST_F(IntroMoviesTest, AKeyDuringTheFirstSkipsBoth) {
  WriteMovie("Brackwen.avi");
  WriteMovie("Facet.avi");
  input.keyCode = 'A';
  PlayIntroMovies();
  EXPECT_EQ(Opened(), std::vector<std::string>{"Brackwen.avi"});
}

TEST_F(IntroMoviesTest, NoMoviesPlayNothing) {
  PlayIntroMovies();
  EXPECT_TRUE(Opened().empty());
}

// ---- cut line ------------------------------------------------------------------------------------

class CutLineTest : public FrontDialogTest {
 protected:
  void SetUp() override {
    FrontDialogTest::SetUp();
    WriteMember("CutLine.tbi");
  }
};

// A stored answer is returned without pushing the question. Nothing was queued, so ScriptDone
// holds and the depth stays 0.
TEST_F(CutLineTest, AStoredAnswerReturnsWithoutTheQuestion) {
  for (const bool yes : {true, false}) {
    ThePlayer.AnswerCutLine(yes);
    EXPECT_EQ(RunCutLine(), yes);
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(Depth(), 0);
  }
}

// Ticking the box and then clicking Yes stores CUT_LINE_YES. In the second half the answer is
// reset to unanswered and only No is clicked, so the answer stays unanswered.
TEST_F(CutLineTest, TickingTheBoxAndYesStoresTheAnswer) {
  ClickWhen("CutLine.tbi", CUTLINE_DONT_ASK);
  ClickWhen("CutLine.tbi", CUTLINE_YES);
  EXPECT_TRUE(RunCutLine());
  EXPECT_EQ(ThePlayer.cutLineAnswer, CUT_LINE_YES);
  EXPECT_EQ(Layers(), 0);
  // Without the box the answer is not kept.
  ThePlayer.cutLineAnswer = CUT_LINE_UNANSWERED;
  ClickWhen("CutLine.tbi", CUTLINE_NO);
  EXPECT_FALSE(RunCutLine());
  EXPECT_EQ(ThePlayer.cutLineAnswer, CUT_LINE_UNANSWERED);
  EXPECT_EQ(Layers(), 0);
}

// ---- the fade ------------------------------------------------------------------------------------

TEST(FadingBuffer, TheSameAlphaRebuildsNothing) {
  // The buffer starts at kFirstAlpha. Setting the same alpha again does not rebuild it, a new
  // alpha rebuilds it once and sets the fill colour's alpha, and the constructor argument becomes
  // its priority.
  FadingBuffer fading(10);
  EXPECT_EQ(fading.alpha, FadingBuffer::kFirstAlpha);
  fading.SetAlpha(FadingBuffer::kFirstAlpha);
  EXPECT_EQ(fading.rebuilds, 0);
  fading.SetAlpha(128);
  EXPECT_EQ(fading.rebuilds, 1);
  EXPECT_EQ(fading.fillColour.a, 128);
  fading.SetAlpha(128);
  EXPECT_EQ(fading.rebuilds, 1);
  EXPECT_EQ(fading.priority, 10);
}

class FadeTest : public FrontDialogTest {
 protected:
  void SetUp() override {
    FrontDialogTest::SetUp();
    WriteMember("Fading.tbi");
  }
};

TEST_F(FadeTest, FiveTimedStatesFadeInAndOutThenClose) {
  struct Seen {
    uint32_t t;
    int32_t state;
    int32_t alpha;
  };
  std::vector<Seen> seen;
  uint32_t start = 0;
  std::string text1, text2;
  // look queues itself again on every call, so it samples each frame the fade layout shows.
  // Samples are skipped while no fade screen exists, and the clock starts at the first sample
  // taken.
  std::function<void()> look = [&] {
    FadeScreen* fade = TheScreens.fadeScreen;
    if (fade == nullptr) return;
    if (seen.empty()) start = TBSystem::GetTime();
    seen.push_back({TBSystem::GetTime() - start, fade->state, fade->fading != nullptr ? fade->fading->alpha : -1});
    // The caption is read on the second sample, once the first state's text is in place.
    if (seen.size() == 2) text1 = WidgetText(FADE_CAPTION);
    if (fade->state == FADE_SECOND && text2.empty()) text2 = WidgetText(FADE_CAPTION);
    When("Fading.tbi", look);
  };
  When("Fading.tbi", look);
  // modalResult is set to 5 first so the check for 0 afterwards shows the fade reset it.
  TheScreens.modalResult = 5;
  RunFadeScreen();
  ASSERT_GT(seen.size(), 10u);
  EXPECT_EQ(TheScreens.modalResult, 0);
  EXPECT_EQ(TheScreens.fadeScreen, nullptr);
  EXPECT_EQ(Layers(), 0);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(text1, "The day is over and it is time to camp for the night.");
  EXPECT_EQ(text2, "You will be back soon.");
  // The time each state was first seen, and the highest alpha.
  uint32_t first[5] = {0, 0, 0, 0, 0};
  bool found[5] = {};
  int32_t highest = 0;
  for (const Seen& s : seen) {
    // Only the first sighting of each state is timed. An alpha of -1, meaning no fading buffer,
    // cannot raise the highest value.
    if (s.state >= 0 && s.state < 5 && !found[s.state]) {
      found[s.state] = true;
      first[s.state] = s.t;
    }
    highest = std::max(highest, s.alpha);
  }
  for (int s = 1; s <= 3; ++s) ASSERT_TRUE(found[s]) << s;
  // Each state change waits for its time; a frame is 8 ms.
  EXPECT_GT(first[1], 1000u);
  // Allowing 16 ms covers two 8 ms frames of lateness. The last bound allows 24 ms, three frames.
  EXPECT_LE(first[1], 1000u + 16);
  EXPECT_GT(first[2] - first[1], 250u);
  EXPECT_LE(first[2] - first[1], 250u + 16);
  EXPECT_GT(first[3] - first[2], 375u);
  EXPECT_LE(first[3] - first[2], 375u + 16);
  EXPECT_EQ(highest, 255);
  EXPECT_EQ(seen.back().alpha, 0);
  EXPECT_GE(seen.back().t - first[3], 1000u);
  EXPECT_LE(seen.back().t - first[3], 1000u + 24);
}

// ---- credits -------------------------------------------------------------------------------------

class CreditsTest : public FrontDialogTest {
 protected:
  void SetUp() override {
    FrontDialogTest::SetUp();
    WriteMember("Credits.tbi");
  }
};

// With the layout deleted nothing runs. No steps were queued, so ScriptDone holds.
TEST_F(CreditsTest, AMissingLayoutRunsNothing) {
  std::remove(Posix("Credits.tbi").c_str());
  RunCredits();
  EXPECT_EQ(Depth(), 0);
  EXPECT_TRUE(ScriptDone());
}

// Every page lies on an opaque ground over the whole window: once faded in, the credits show their
// page alone, not the title screen under them between its letters and pictures.
TEST_F(CreditsTest, EveryPageHidesTheScreenUnderTheWindow) {
  int32_t pages = 0, seeThrough = -1, drawn = 0;
  When("Credits.tbi", [&] {
    // The check waits until the credits have built their sheet. The sheet stacks the pages
    // vertically: each page is one window high and one window wide, at 4 bytes a pixel.
    Credits* credits = OpenCredits();
    if (credits == nullptr || credits->sheet == nullptr) return;
    pages = credits->pages;
    const TBImageRecord& sheet = credits->sheet->image;
    ASSERT_EQ(sheet.bytesPerPixel, 4);
    ASSERT_EQ(sheet.width, credits->window.w);
    ASSERT_EQ(sheet.height, credits->window.h * pages);
    seeThrough = 0;
    for (int32_t y = 0; y < sheet.height; ++y) {
      // Rows are found by pitch, not by width times 4. The size_t cast keeps y times pitch from
      // overflowing as int.
      const auto* row = reinterpret_cast<const uint32_t*>(sheet.pixels + static_cast<size_t>(y) * sheet.pitch);
      for (int32_t x = 0; x < sheet.width; ++x) {
        // A top byte other than 0xFF counts as see-through. Non-zero low 24 bits count as drawn.
        seeThrough += (row[x] >> 24) != 0xFF ? 1 : 0;
        drawn += (row[x] & 0xFFFFFF) != 0 ? 1 : 0;
      }
    }
  });
  ClickWhen("Credits.tbi", CREDITS_WINDOW);
  RunCredits();
  EXPECT_GE(pages, 2);
  EXPECT_EQ(seeThrough, 0) << "pixels of the pages that let the screen under the credits through";
  EXPECT_GT(drawn, 0) << "the pages hold nothing but their ground";
}

// Each item is drawn on a page of its own: a picture page (the pictures of "Credits.tba") as well
// as a text page, and no page holds another's.
TEST_F(CreditsTest, EachPageOfTheSheetHoldsItsOwnItemAlone) {
  // The .tba and .tbb members supply the pictures. Every page must have over 200 non-black pixels
  // and must differ in its pixels from every earlier page.
  WriteMember("Credits.tba");
  WriteMember("Credits.tbb");
  std::vector<int64_t> drawn;  // per page
  std::vector<std::vector<uint32_t>> pictures;
  When("Credits.tbi", [&] {
    Credits* credits = OpenCredits();
    if (credits == nullptr || credits->sheet == nullptr) return;
    const TBImageRecord& sheet = credits->sheet->image;
    for (int32_t page = 0; page < credits->pages; ++page) {
      int64_t n = 0;
      std::vector<uint32_t> pixels;
      for (int32_t y = page * credits->window.h; y < (page + 1) * credits->window.h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(sheet.pixels + static_cast<size_t>(y) * sheet.pitch);
        for (int32_t x = 0; x < sheet.width; ++x) n += (row[x] & 0xFFFFFF) != 0 ? 1 : 0;
        pixels.insert(pixels.end(), row, row + sheet.width);
      }
      drawn.push_back(n);
      pictures.push_back(std::move(pixels));
    }
  });
  ClickWhen("Credits.tbi", CREDITS_WINDOW);
  RunCredits();
  ASSERT_GE(drawn.size(), 2u);
  for (size_t page = 0; page < drawn.size(); ++page) {
    EXPECT_GT(drawn[page], 200) << "page " << page << " is empty";
    for (size_t other = 0; other < page; ++other) EXPECT_NE(pictures[page], pictures[other]) << page << " " << other;
  }
}

// The pages fill the screen: a picture page covers the whole window with its picture, a text
// page's lines reach over three tenths of its height (a few lines reach an eighth).
TEST_F(CreditsTest, EveryPageFillsTheScreen) {
  WriteMember("Credits.tba");
  WriteMember("Credits.tbb");
  struct Page {
    double covered = 0.0;  // of the window, not the ground
    double span = 0.0;     // of the window's height, from the first row that holds anything to the last
  };
  std::vector<Page> pages;
  When("Credits.tbi", [&] {
    Credits* credits = OpenCredits();
    if (credits == nullptr || credits->sheet == nullptr) return;
    const TBImageRecord& sheet = credits->sheet->image;
    const int32_t h = credits->window.h;
    for (int32_t page = 0; page < credits->pages; ++page) {
      int64_t n = 0;
      int32_t first = -1, last = -1;
      for (int32_t y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(sheet.pixels + static_cast<size_t>(page * h + y) * sheet.pitch);
        int64_t inRow = 0;
        for (int32_t x = 0; x < sheet.width; ++x) inRow += (row[x] & 0xFFFFFF) != 0 ? 1 : 0;
        if (inRow > 0 && first < 0) first = y;
        if (inRow > 0) last = y;
        n += inRow;
      }
      // covered is the share of the window that is not black. span is the share of the height from
      // the first non-black row to the last. For example, with a height of 480, rows 100 to 300
      // give 201/480, about 0.42.
      pages.push_back(Page{static_cast<double>(n) / (static_cast<double>(sheet.width) * h),
                           first < 0 ? 0.0 : static_cast<double>(last - first + 1) / h});
    }
  });
  ClickWhen("Credits.tbi", CREDITS_WINDOW);
  RunCredits();
  GameLayout layout;
  std::string error;
  ASSERT_TRUE(GameLayoutParse(LayoutSource("Credits.tbi"), layout, error)) << error;
  std::vector<bool> picture;  // per item in page order
  // Widgets whose first field is above CREDITS_WINDOW are the pages' items, taken in layout order.
  // Type 0 is read as a picture.
  for (const LayoutbuildWidget& w : layout.layout.widgets)
    if (w.fields.at(0) > CREDITS_WINDOW) picture.push_back(w.type == 0);
  ASSERT_EQ(pages.size(), picture.size());
  for (size_t n = 0; n < pages.size(); ++n) {
    SCOPED_TRACE(n);
    if (picture[n]) EXPECT_GT(pages[n].covered, 0.99) << "a picture page leaves the ground showing";
    else EXPECT_GT(pages[n].span, 0.3) << "a text page of a few lines";
  }
}

// The tiles stand on page 0 through the fade-in and 5000 ms after it, then slide over 128 steps
// to page 1; a click on the window closes.
TEST_F(CreditsTest, TilesSlideToTheNextPageEveryFiveSeconds) {
  std::vector<std::pair<uint32_t, int32_t>> firstTileY;  // (ms from the start, source y)
  float alphaEarly = -1.0f;
  uint32_t start = 0;
  int32_t pageHeight = 0, pages = 0, tiles = 0;
  // look samples every frame until 9000 ms and then clicks the window to close. The alpha is read
  // at the first sample at or after 700 ms and is expected to lie midway through the fade-in. Each
  // sample records the first tile's source y.
  std::function<void()> look = [&] {
    Credits* credits = OpenCredits();
    if (credits == nullptr) return;
    if (firstTileY.empty()) {
      start = TBSystem::GetTime();
      pageHeight = credits->window.h;
      pages = credits->pages;
      tiles = credits->tiles.count;
    }
    const uint32_t t = TBSystem::GetTime() - start;
    if (alphaEarly < 0.0f && t >= 700) alphaEarly = credits->buffer->alpha;
    firstTileY.emplace_back(t, credits->tiles.count > 0 ? credits->tiles[0].currentY : -1);
    if (t < 9000)
      When("Credits.tbi", look);
    else
      ClickWhen("Credits.tbi", CREDITS_WINDOW);
  };
  When("Credits.tbi", look);
  RunCredits();
  EXPECT_EQ(OpenCredits(), nullptr);
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(Layers(), 0);
  // Every item of the layout from 8801 up is a page.
  GameLayout layout;
  std::string error;
  ASSERT_TRUE(GameLayoutParse(LayoutSource("Credits.tbi"), layout, error)) << error;
  const auto items = std::count_if(layout.layout.widgets.begin(), layout.layout.widgets.end(),
                                   [](const LayoutbuildWidget& w) { return w.fields.at(0) > CREDITS_WINDOW; });
  EXPECT_GE(items, 2);
  EXPECT_EQ(pages, items);
  EXPECT_EQ(tiles, Credits::kColumns * Credits::kRows);
  EXPECT_GT(alphaEarly, 0.3f);
  EXPECT_LT(alphaEarly, 0.7f);
  ASSERT_FALSE(firstTileY.empty());
  uint32_t moved = 0, arrived = 0;
  for (const auto& [t, y] : firstTileY) {
    // moved is the first time the tile leaves y 0, and arrived is the first time it reaches one
    // page height.
    if (moved == 0 && y != 0) moved = t;
    if (arrived == 0 && y == pageHeight) arrived = t;
  }
  EXPECT_GE(moved, Credits::kFadeInMs + Credits::kPageMs);
  EXPECT_LE(moved, Credits::kFadeInMs + Credits::kPageMs + 24);
  ASSERT_GT(arrived, moved);
  // The first and last of 128 steps are 127 frames apart, which at 8 ms a frame is about 1016 ms.
  EXPECT_NEAR(static_cast<double>(arrived - moved), 127.0 * 8, 16.0) << "128 steps, one a frame";
}

}  // namespace
