// The tacklebox through the screen harness on the data set's layout and list file: the slots,
// the rod words, the custom colour's status and OK.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/screens/frontend_fixture.h"
#include "game/screens/gkselectorbutton.h"
#include "game/screens/depthsounder.h"
#include "game/screens/globals.h"
#include "game/screens/simcontrols.h"
#include "game/screens/tacklebox.h"
#include "game/screens/widgethooks.h"
#include "game/sim/lure.h"
#include "game/sim/pole.h"
#include "game/world/player.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/tbfont.h"
#include "toolbox/tbevent.h"
#include "tools/gamedata/catchlayouts.h"
#include "tools/gamedata/controlslayouts.h"

namespace {

// The custom colours: variant 3 of every lure has no file; the stock ones need none.
int32_t TackleMissingThird(int32_t, int32_t variant) {
  return variant == 3 ? LURE_CUSTOM_MISSING : LURE_CUSTOM_STOCK;
}

bool SameTackle(const TackleSetting& a, const TackleSetting& b) {
  return a.lureType == b.lureType && a.lureColour == b.lureColour && a.rod.model == b.rod.model &&
         a.rod.variant == b.rod.variant && a.rod.lineTest == b.rod.lineTest && a.rod.lineType == b.rod.lineType &&
         a.rod.reelSpeed == b.rod.reelSpeed;
}

class TackleboxTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    for (const char* name : {"Tacklebox.tbi", "Tacklebox.txt"}) {
      std::string error;
      ASSERT_TRUE(WriteCatchMember(name, Posix(name), error)) << error;
    }
    TackleboxCustomTexture = TackleMissingThird;
  }
  void TearDown() override {
    TackleboxCustomTexture = Lure::LoadCustomTexture;
    delete ThePlayer.pole;
    ThePlayer.pole = nullptr;
    delete ThePlayer.lure;
    ThePlayer.lure = nullptr;
    FrontEndTest::TearDown();
  }
  TackleSetting InUse() {
    TackleSetting t{};
    t.lureType = ThePlayer.chosenLureType;
    t.lureColour = ThePlayer.chosenLureColour;
    t.rod = ThePlayer.currentRod;
    return t;
  }
  bool OkEnabled() { return (WidgetFlags(TACKLEBOX_OK) & TBHS_DISABLED) == 0; }
};

TEST_F(TackleboxTest, StatusTexts) {
  const struct {
    int32_t status;
    const char* text;
  } cases[] = {{LURE_CUSTOM_NONE, ""},
               {LURE_CUSTOM_STOCK, ""},
               {LURE_CUSTOM_PAINTED, ""},
               {LURE_CUSTOM_MISSING, "No Texture in Player Folder."},
               {LURE_CUSTOM_UNREADABLE, "Warning: Image file is invalid or corrupt!"},
               {LURE_CUSTOM_WRONG_SIZE, "Warning: Image size is incorrect!"},
               {LURE_CUSTOM_UNPAINTED, "Texture not Customized."},
               {9, "Warning: Image file is invalid or corrupt!"}};
  for (const auto& c : cases) EXPECT_STREQ(TackleboxStatusText(c.status), c.text) << c.status;
}

TEST_F(TackleboxTest, AnotherSlotFirstKeepsTheTackleInUseInTheSlotLeft) {
  ThePlayer.currentTackleSlot = 0;
  ThePlayer.chosenLureType = 5;
  ThePlayer.chosenLureColour = 2;
  ThePlayer.currentRod.lineTest = 17;
  const TackleSetting left = InUse();
  const TackleSetting next = ThePlayer.tackleSlots[2];
  TackleboxChooseSlot(2);
  EXPECT_TRUE(SameTackle(ThePlayer.tackleSlots[0], left));
  EXPECT_EQ(ThePlayer.currentTackleSlot, 2);
  // The slot's lure as the catalogue takes it (row mod 26, variant mod 7), its rod whole.
  EXPECT_EQ(ThePlayer.chosenLureType, next.lureType % LURE_COUNT);
  EXPECT_EQ(ThePlayer.chosenLureColour, next.lureColour % LURE_VARIANTS);
  EXPECT_TRUE(SameTackle(TackleSetting{next.lureColour, next.lureType, ThePlayer.currentRod}, next));
  // Outside 0..4 the nearest slot is taken.
  TackleboxChooseSlot(7);
  EXPECT_EQ(ThePlayer.currentTackleSlot, 4);
  TackleboxChooseSlot(-3);
  EXPECT_EQ(ThePlayer.currentTackleSlot, 0);
}

TEST_F(TackleboxTest, TheSlotSelectorSwapsTheTackleAndOkStoresIt) {
  ThePlayer.chosenLureType = 3;
  ThePlayer.chosenLureColour = 1;
  const TackleSetting left = InUse();
  bool seen = false;
  When("Tacklebox.tbi", [&] {
    EXPECT_EQ(GetSelectorValue(TACKLEBOX_SLOT), 0);
    EXPECT_EQ(GetSelectorValue(TACKLEBOX_MODEL), 3);
    EXPECT_EQ(GetSelectorValue(TACKLEBOX_CATEGORY), LureClassOf(3));
    EXPECT_EQ(GetSelectorButton(TACKLEBOX_COLOUR)->selection, 1);
    StepSelector(TACKLEBOX_SLOT, 1);
  });
  When("Tacklebox.tbi", [&] {
    seen = true;
    EXPECT_EQ(ThePlayer.currentTackleSlot, 1);
    EXPECT_TRUE(SameTackle(ThePlayer.tackleSlots[0], left));
    EXPECT_EQ(GetSelectorValue(TACKLEBOX_MODEL), ThePlayer.chosenLureType);
    EXPECT_EQ(GetSelectorValue(TACKLEBOX_LINE_TEST), ThePlayer.currentRod.lineTest);
    StepSelector(TACKLEBOX_MODEL, 1);
  });
  ClickWhen("Tacklebox.tbi", TACKLEBOX_OK);
  RunTacklebox();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(Depth(), 0);
  EXPECT_TRUE(SameTackle(ThePlayer.tackleSlots[1], InUse()));
}

// The framed pictures draw their picture under their frame, OK draws dimmed while it is refused,
// and the preview area paints the preview.
TEST_F(TackleboxTest, ThePicturesOkAndThePreviewTakeTheirDrawHooks) {
  When("Tacklebox.tbi", [&] {
    for (uint32_t id : {TACKLEBOX_PICTURE1, TACKLEBOX_PICTURE2}) {
      const TBHotspot* picture = TBFindHotspot(id, 0);
      ASSERT_NE(picture, nullptr) << id;
      EXPECT_EQ(picture->drawHook, &DrawFramedPicture) << id;
    }
    const TBHotspot* ok = TBFindHotspot(TACKLEBOX_OK, 0);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->drawHook, &DrawDimmedWhenDisabled);
    const TBHotspot* preview = TBFindHotspot(TACKLEBOX_PREVIEW, 0);
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(preview->drawHook, nullptr);
    EXPECT_NE(preview->flags & TBHS_TIMED, 0u) << "the preview turns on every frame";
  });
  ClickWhen("Tacklebox.tbi", TACKLEBOX_OK);
  RunTacklebox();
  EXPECT_TRUE(ScriptDone());
}

TEST_F(TackleboxTest, AMissingCustomColourHoldsOkUntilAnotherColour) {
  When("Tacklebox.tbi", [&] {
    SetSelectorIndex(TACKLEBOX_COLOUR, 2);
    StepSelector(TACKLEBOX_COLOUR, 1);  // variant 3
  });
  When("Tacklebox.tbi", [&] {
    EXPECT_EQ(WidgetText(TACKLEBOX_STATUS), "No Texture in Player Folder.");
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(ThePlayer.chosenLureColour, 3);
  });
  ClickWhen("Tacklebox.tbi", TACKLEBOX_OK);  // refused: the box stays open
  When("Tacklebox.tbi", [&] {
    EXPECT_EQ(Depth(), 1);
    StepSelector(TACKLEBOX_COLOUR, 1);  // variant 4
  });
  When("Tacklebox.tbi", [&] {
    EXPECT_EQ(WidgetText(TACKLEBOX_STATUS), "");
    EXPECT_TRUE(OkEnabled());
  });
  ClickWhen("Tacklebox.tbi", TACKLEBOX_OK);
  RunTacklebox();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(Depth(), 0);
  EXPECT_EQ(ThePlayer.tackleSlots[0].lureColour, 4);
}

TEST_F(TackleboxTest, ANewRodTypeRebuildsTheRodAndTheSameOneTakesItsWords) {
  ThePlayer.currentRod = RodSettings{};  // 1, 1, 14
  ThePlayer.pole = new Pole(kPoleModels[0]);
  Pole* first = ThePlayer.pole;
  // Line out on the rod in hand: a rebuilt rod starts with none. (A new rod may take the old one's
  // address, so the address alone does not tell them apart.)
  first->lineOut = 12.5f;
  When("Tacklebox.tbi", [&] {
    SelectSelectorValue(TACKLEBOX_ROD_ACTION, 2);
    InnermostScreen()->OnButton(TACKLEBOX_ROD_ACTION, 0);
  });
  When("Tacklebox.tbi", [&] {
    EXPECT_EQ(ThePlayer.pole, first);
    EXPECT_EQ(first->lineOut, 12.5f) << "the same rod";
    EXPECT_EQ(first->variant, 2);
    EXPECT_EQ(first->lineTest, 14);  // the heavy action has the same test: kept
    EXPECT_EQ(GetSelectorText(TACKLEBOX_LINE_TEST), std::string("14 lb Test"));
    SelectSelectorValue(TACKLEBOX_ROD_TYPE, 0);
    InnermostScreen()->OnButton(TACKLEBOX_ROD_TYPE, 0);
  });
  When("Tacklebox.tbi", [&] {
    ASSERT_NE(ThePlayer.pole, nullptr);
    EXPECT_EQ(ThePlayer.pole->lineOut, 0.0f) << "a new rod";
    EXPECT_EQ(ThePlayer.pole->model, 0);
    EXPECT_EQ(ThePlayer.pole->variant, 2);
    SelectSelectorValue(TACKLEBOX_ROD_ACTION, 0);  // light: no 14 lb test, the first one
    InnermostScreen()->OnButton(TACKLEBOX_ROD_ACTION, 0);
    EXPECT_EQ(ThePlayer.currentRod.lineTest, 4);
  });
  ClickWhen("Tacklebox.tbi", TACKLEBOX_OK);
  RunTacklebox();
  EXPECT_TRUE(ScriptDone());
  EXPECT_EQ(ThePlayer.tackleSlots[0].rod.model, 0);
  EXPECT_EQ(ThePlayer.tackleSlots[0].rod.lineTest, 4);
}

// Door 50401 and 'T' open the tacklebox while fishing only.
TEST_F(TackleboxTest, TheDoorAndItsKeyOpenItOnlyWhileFishing) {
  std::string error;
  for (const char* member : {"SimLower.tbi", "SimUpper.tbi", "DepthSounder.tbi", "FightMeter.tbi"})
    ASSERT_TRUE(WriteControlsMember(member, Posix(member), error)) << error;
  ASSERT_TRUE(WriteControlsFrames(Posix("SimControls.tba"), error)) << error;
  ShowSimControls();
  ASSERT_TRUE(IsSimControlsOpen());
  const struct {
    void (*set)();
    bool opens;
  } modes[] = {{SetSimControlsFightMode, false}, {SetSimControlsDrivingMode, false}, {SetSimControlsFishingMode, true}};
  for (const auto& m : modes) {
    m.set();
    int shown = 0;
    if (m.opens) {
      for (int i = 0; i < 2; ++i) {
        When("Tacklebox.tbi", [&] { ++shown; });
        ClickWhen("Tacklebox.tbi", TACKLEBOX_OK);
      }
    }
    TheSimControls.lower->OnButton(SIM_TACKLEBOX, TBEV_CLICKED);
    TBEvents.current.keyCode = 'T';
    HandleSimKeys();
    TBEvents.current.keyCode = 0;
    EXPECT_EQ(shown, m.opens ? 2 : 0) << "mode " << GetSimControlsMode();
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(Depth(), 0);
  }
  CloseSimControls();
  CloseDepthSounder();
}


// The pixels of the sounder's pale label ink in a box of its buffer (its bytes red, green, blue; the
// water, the bottom and the speckle are all darker or bluer).
int32_t ScaleInk(const DepthSounder& s, int32_t left, int32_t top, int32_t width, int32_t rows) {
  const TBImageRecord& im = s.buffer->image;
  int32_t n = 0;
  for (int32_t y = std::max(top, 0); y < std::min(top + rows, im.height); ++y)
    for (int32_t x = std::max(left, 0); x < std::min(left + width, im.width); ++x) {
      const uint8_t* p = im.pixels + static_cast<size_t>(y) * im.pitch + static_cast<size_t>(x) * 4;
      n += p[0] > 160 && p[1] > 140 && p[2] < 180;
    }
  return n;
}

// The sounder's labels stand still over the scrolling sonar, through the tacklebox's open and close
// over the bars and the columns that follow: each label is there, and none smears to the left.
TEST_F(TackleboxTest, TheSounderKeepsItsScaleAfterTheTackleboxCloses) {
  std::string error;
  for (const char* member : {"SimLower.tbi", "SimUpper.tbi", "DepthSounder.tbi", "FightMeter.tbi", SOUNDER_FONT})
    ASSERT_TRUE(WriteControlsMember(member, Posix(member), error)) << error;
  ASSERT_TRUE(WriteControlsFrames(Posix("SimControls.tba"), error)) << error;
  ShowSimControls();
  DepthSounder* s = TheDepthSounder;
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->scaleFont, nullptr);
  ASSERT_NE(s->buffer, nullptr);
  const int32_t step = (s->graph.h - s->scaleFont->GetMaxHeight()) / 5;
  const int32_t right = s->graph.x + s->graph.w;
  auto frames = [](int n) {
    for (int i = 0; i < n; ++i) {
      PlatformAdvanceTestClock(SOUNDER_COLUMN_MS + 5);
      TBProcessHotspots(0);
      TBDrawHotspots(0, 0);
    }
  };
  auto scaleShown = [&](const char* when) {
    ASSERT_EQ(TheDepthSounder, s) << when;
    for (int32_t i = 0; i <= 5; ++i)
      EXPECT_GT(ScaleInk(*s, right - 30, s->graph.y - 3 + step * i, 30, step), 4) << when << ": label " << i;
    EXPECT_EQ(ScaleInk(*s, s->graph.x, s->graph.y, s->graph.w - 40, s->graph.h), 0) << when << ": ink left behind";
  };
  frames(10);
  scaleShown("before the tacklebox");
  ClickWhen("Tacklebox.tbi", TACKLEBOX_OK);
  RunTacklebox();
  EXPECT_TRUE(ScriptDone());
  frames(1);
  scaleShown("as the tacklebox closes");
  // More columns than the graph is wide: a label drawn once would have scrolled out.
  frames(s->graph.w + 20);
  EXPECT_GT(s->column, s->graph.w);
  scaleShown("after the columns that follow");
  // Under the labels the sonar moves on: the newest column shows a new bottom at its row.
  s->DrawColumn(5.0f);
  const TBImageRecord& im = s->buffer->image;
  const int32_t x = right - SOUNDER_MARGIN - 1;
  int32_t water = 0;
  for (int32_t y = s->graph.y + SOUNDER_MARGIN; y < SounderBottomRow(s->graph, s->range, 5.0f); ++y) {
    const uint8_t* p = im.pixels + static_cast<size_t>(y) * im.pitch + static_cast<size_t>(x) * 4;
    water += p[0] == 0 && p[1] == 0 && p[2] == 40;
  }
  EXPECT_GT(water, 20) << "the newest column's water";
  scaleShown("after a column at a new depth");
  CloseSimControls();
}

}  // namespace
