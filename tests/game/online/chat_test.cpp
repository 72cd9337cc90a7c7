// The chat on the test clock, through the screen harness, on layouts made by the game-layout
// writer: its ring of ten lines, their ageing and fading, submitting and the quick-message
// fallback.
#include "game/online/chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/online/quickmessage.h"
#include "game/online/scripted_transport_fixture.h"
#include "game/online/session.h"
#include "game/screens/screen_fixture.h"
#include "game/world/lakescene.h"
#include "platform/clock.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/tbbuffer.h"
#include "tools/gamedata/gamelayout.h"
#include "tools/gamedata/layoutsource.h"

namespace {

class ChatTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    WriteAllArt();
    for (const char* name : {"Chat.tbi", "ChatEntry.tbi", "QuickMessage.tbi"}) BuildGame(LayoutSource(name), name);
  }
  void TearDown() override {
    Chat::Destroy();
    delete session_;
    session_ = nullptr;
    ClearQuickMessages();
    if (scene_ != nullptr) {
      scene_->camera = nullptr;
      delete scene_;
      scene_ = nullptr;
    }
    ScreenTest::TearDown();
  }
  // A chat over a session; connected over a scripted transport (client 2 of host 1) when online.
  Chat& Make(bool online) {
    TBComm* (*maker)(const OnlineConnectInfo&) = [](const OnlineConnectInfo&) -> TBComm* { return new ScriptedTransport(2); };
    session_ = new OnlineSession(RecordingHooks(online ? maker : nullptr));
    if (online) {
      EXPECT_EQ(session_->Connect(1), CONNECT_OK);
      auto* t = static_cast<ScriptedTransport*>(session_->Transport());
      t->AddPlayer(2, "Me", false);
      session_->RefreshPlayers();
    }
    Chat* chat = Chat::Create(session_);
    EXPECT_NE(chat, nullptr);
    return *chat;
  }
  std::vector<std::string> Lines(Chat& chat) {
    std::vector<std::string> shown;
    for (int32_t n = 0; n < CHAT_LINES && chat.newest >= 0; ++n)
      if (const ChatLine* line = chat.lines[(chat.newest - n + CHAT_LINES) % CHAT_LINES].get()) shown.push_back(line->text);
    return shown;
  }
  void Type(const std::string& text) {
    auto* field = dynamic_cast<TBIEditButton*>(TBFindButton(CHAT_EDIT_FIELD));
    ASSERT_NE(field, nullptr);
    field->SetText(text.c_str(), 0);
  }

  OnlineSession* session_ = nullptr;
  LakeScene* scene_ = nullptr;
  int cameraStandIn_ = 0;
};

TEST_F(ChatTest, AnEleventhLineReplacesTheOldest) {
  Chat& chat = Make(false);
  for (int i = 1; i <= 11; ++i) AddChatLine("B", ("line " + std::to_string(i)).c_str());
  const std::vector<std::string> shown = Lines(chat);
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_EQ(shown.front(), "B: line 11");
  EXPECT_EQ(shown.back(), "B: line 2");
}

TEST_F(ChatTest, ALineIsWholeForFiveSecondsFadesInTheSixthAndIsGoneAfterIt) {
  Chat& chat = Make(false);
  AddChatLine("B", "hello");
  const uint32_t start = chat.lines[chat.newest]->created;
  const struct {
    uint32_t at;
    int32_t alpha;  // -2: gone
  } cases[] = {{0, -1}, {5000, -1}, {5500, 127}, {5900, 25}, {6000, 0}, {6001, -2}};
  for (const auto& c : cases) {
    chat.Age(start + c.at);
    if (c.alpha == -2) {
      EXPECT_EQ(chat.newest, -1) << c.at;
      EXPECT_TRUE(Lines(chat).empty()) << c.at;
    } else {
      ASSERT_GE(chat.newest, 0) << c.at;
      EXPECT_EQ(chat.lines[chat.newest]->alpha, c.alpha) << "at " << c.at << " ms";
    }
  }
}

// The lines lie over the lake: around their letters the text area is clear (pixel value 0, which
// the scene shows through), and a line gone leaves nothing behind.
TEST_F(ChatTest, TheLinesAreDrawnOnAClearGroundThatLetsTheSceneThrough) {
  Chat& chat = Make(false);
  const TBHotspot* area = TBFindHotspot(CHAT_TEXT_AREA, 0);
  ASSERT_NE(area, nullptr);
  TBBuffer* into = area->buffer;
  ASSERT_NE(into, nullptr);
  ASSERT_EQ(into->image.bytesPerPixel, 4);
  auto box = [&] { return HotspotBoxPixels(*into, *area); };
  into->Clear(0x80402010);  // what lay there before: the ground must not keep it either
  AddChatLine("B", "a line over the lake");
  chat.Draw();
  const std::vector<uint32_t> shown = box();
  ASSERT_FALSE(shown.empty());
  const auto clear = std::count(shown.begin(), shown.end(), 0u);
  const auto inked = std::count_if(shown.begin(), shown.end(), [](uint32_t p) { return (p >> 24) != 0 && (p & 0xFFFFFF) != 0; });
  EXPECT_GT(inked, 20) << "the line's letters";
  EXPECT_GT(static_cast<size_t>(clear), shown.size() / 2) << "clear pixels around the letters";
  EXPECT_EQ(static_cast<size_t>(clear + inked), shown.size()) << "pixels neither clear nor ink: an opaque ground";

  chat.Age(chat.lines[chat.newest]->created + 6001);
  chat.Draw();
  const std::vector<uint32_t> gone = box();
  EXPECT_EQ(static_cast<size_t>(std::count(gone.begin(), gone.end(), 0u)), gone.size()) << "the old line left pixels";
}

TEST_F(ChatTest, TheNewestMovesOnWhenItGoesFirst) {
  Chat& chat = Make(false);
  AddChatLine("A", "old");
  chat.lines[chat.newest]->created += 3000;  // younger than the line after it
  AddChatLine("B", "new");
  chat.lines[chat.newest]->created -= 3000;
  chat.Age(chat.lines[0]->created + 4000);
  EXPECT_EQ(Lines(chat), std::vector<std::string>{"A: old"});
}

TEST_F(ChatTest, SubmittingSendsOnlineShowsYouOfflineAndAnEmptyTextDoesNothing) {
  {
    Chat& chat = Make(false);
    Type("");
    chat.entry->Submit();
    EXPECT_TRUE(Lines(chat).empty());
    Type("hi there");
    chat.entry->Submit();
    EXPECT_EQ(Lines(chat), std::vector<std::string>{"You: hi there"});
    Chat::Destroy();
    delete session_;
    session_ = nullptr;
  }
  Chat& chat = Make(true);
  auto* t = static_cast<ScriptedTransport*>(session_->Transport());
  Type("   ");
  chat.entry->Submit();
  EXPECT_TRUE(t->sent.empty());
  Type("hello");
  chat.entry->Submit();
  ASSERT_EQ(t->sent.size(), 1u);
  EXPECT_EQ(t->sent[0].type, MSG_CHAT);
  EXPECT_EQ(Lines(chat), std::vector<std::string>{"Me: hello"}) << "the session echoes the line under the own name";
}

// A frame's input as the main loop takes it on the lake: the update, the key step (the chat's
// entry first), then the screen layer's routing and hotspot pass. The key code the lake's own keys
// would read after the chat's take.
int32_t LakeInputFrame(WidgetInput& widgets, int32_t key, int32_t character) {
  widgets.script.keyCode = key;
  widgets.script.character = character;
  widgets.Update();
  Chat::TakeKey();
  const int32_t left = TBEvents.current.keyCode;
  TBProcessEvent(TBRouteEvent(), 0x1000);
  TBProcessHotspots(0);
  return left;
}

// The frame's keys reach the entry: closed, only the space opens it (and is not typed); open,
// letters are typed into the field and taken from the game, and Enter submits and closes it.
TEST_F(ChatTest, TheFramesKeysOpenTheEntryTypeIntoItAndEnterSubmitsAndClosesIt) {
  Chat& chat = Make(false);
  auto* field = dynamic_cast<TBIEditButton*>(TBFindButton(CHAT_EDIT_FIELD));
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(LakeInputFrame(widgets, 'M', 'm'), 'M') << "a closed entry leaves the game its keys";
  EXPECT_FALSE(Chat::IsOpen());
  EXPECT_EQ(LakeInputFrame(widgets, CHAT_OPEN_CODE, ' '), 0) << "the space is the entry's";
  EXPECT_TRUE(Chat::IsOpen());
  EXPECT_FALSE(field->flags & TBHS_HIDDEN);
  EXPECT_TRUE(Chat::HasCapture());
  EXPECT_EQ(std::string(field->GetText()), "") << "the opening space is not typed";
  std::vector<int32_t> gameKeys;
  for (const char c : std::string("Nice map"))
    gameKeys.push_back(LakeInputFrame(widgets, c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c, c));
  EXPECT_EQ(gameKeys, std::vector<int32_t>(8, 0)) << "typed keys are no game keys";
  EXPECT_EQ(std::string(field->GetText()), "Nice map");
  EXPECT_EQ(LakeInputFrame(widgets, CHAT_CLOSE_CODE, '\r'), 0);
  EXPECT_FALSE(Chat::IsOpen());
  EXPECT_TRUE(field->flags & TBHS_HIDDEN);
  EXPECT_FALSE(Chat::HasCapture());
  EXPECT_EQ(Lines(chat), std::vector<std::string>{"You: Nice map"});
  EXPECT_EQ(LakeInputFrame(widgets, 'M', 'm'), 'M') << "closed again, the keys are the game's";
}

// Closed, the entry's field shows nothing over the lake (its popup's pixels there are clear, from
// the first frame and again after a line) and a press on its place is not held by it.
TEST_F(ChatTest, AClosedEntryShowsNothingAndTakesNoPress) {
  Make(false);
  auto* field = dynamic_cast<TBIEditButton*>(TBFindButton(CHAT_EDIT_FIELD));
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->buffer, nullptr);
  auto clearAtField = [field] {
    const TBImageRecord& image = field->buffer->image;
    int32_t inked = 0;
    for (int32_t y = field->y; y < field->y + field->height; ++y)
      for (int32_t x = field->x; x < field->x + field->width; ++x)
        inked += image.pixels[y * image.pitch + x * 4 + 3] != 0 ? 1 : 0;
    return inked;
  };
  TBDrawHotspots(0, 0);
  EXPECT_EQ(clearAtField(), 0) << "the closed entry's place holds no pixel";
  widgets.PressAt(field->x + 20, field->y + field->height / 2, field->buffer);
  widgets.Frame();
  widgets.Release();
  widgets.Frame();
  EXPECT_EQ(TBGetCapture(), nullptr) << "a press on the closed entry's place is not held";
  LakeInputFrame(widgets, CHAT_OPEN_CODE, ' ');
  TBDrawHotspots(0, 0);
  EXPECT_GT(clearAtField(), 0) << "the open entry shows its field";
  LakeInputFrame(widgets, 'A', 'a');
  LakeInputFrame(widgets, CHAT_CLOSE_CODE, '\r');
  TBDrawHotspots(0, 0);
  EXPECT_EQ(clearAtField(), 0) << "closed again, its field is gone";
}

TEST_F(ChatTest, WithoutAChatANamedLineBecomesAQuickMessage) {
  scene_ = new LakeScene(true);
  scene_->camera = reinterpret_cast<Camera*>(&cameraStandIn_);
  AddChatLine(nullptr, "dropped");
  EXPECT_EQ(TheQuickMessages.queue.count, 0);
  AddChatLine("B", "hello");
  ASSERT_EQ(TheQuickMessages.queue.count, 1);
  EXPECT_EQ(TheQuickMessages.queue.data[0]->text, "B: hello");
  EXPECT_EQ(TheQuickMessages.queue.data[0]->duration, 3000u);
}

}  // namespace
