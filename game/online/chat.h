// The chat of a multiplayer game: the last ten lines, each shown for five seconds over the lake
// view and faded out in the sixth, in the display popup ("Chat.tbi", 60000 the text area), and a
// one-line entry popup ("ChatEntry.tbi", 60010 the edit field) that the player opens with the
// space key, types into and submits. The session (game/online/session.h) hands every chat line to
// AddChatLine; without a chat, named lines show as quick messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/online/badwords.h"
#include "game/screens/proginterface.h"

class OnlineSession;

constexpr int32_t CHAT_LINES = 10;
constexpr uint32_t CHAT_SHOWN_MS = 5000;
constexpr uint32_t CHAT_GONE_MS = 6000;
constexpr uint32_t CHAT_TEXT_AREA = 60000;
constexpr uint32_t CHAT_EDIT_FIELD = 60010;
constexpr int32_t CHAT_ENTRY_CHARS = 255;
// Input codes of the entry (the frame's key code): the space opens it, the default key (Enter)
// submits and closes it.
constexpr int32_t CHAT_OPEN_CODE = 32;
constexpr int32_t CHAT_CLOSE_CODE = 252;

struct ChatLine {
  std::string text;
  uint32_t created = 0;  // timeGetTime
  int32_t alpha = -1;    // -1 until it fades, then 0 to 255
};

class ChatDisplay : public PopupInterface {};

class ChatEntry : public PopupInterface {
 public:
  ChatEntry();
  // The edit field's click: submits.
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  // A non-empty text is filtered, then sent to all (online) or shown as "You: text" (offline);
  // the field is emptied.
  void Submit();
  void Open();
  // The frame's key, read before the lake's keys: closed, the space opens the entry; open, Enter
  // submits and closes it and any other key is typed into the field. A taken key is consumed
  // (code and character 0); false when the key is not the entry's.
  bool TakeKey();
  using PopupInterface::Close;  // the screen's Close(result) stays reachable
  void Close();

  BadWordList words;
  bool open = false;

 private:
  // Shown and usable, or hidden, out of the input passes and cleared from the popup's buffer.
  void ShowField(bool shown);
};

class Chat {
 public:
  // Makes the one chat (with its popups) and installs AddChatLine as the session's sink; without
  // a session it says so in the message box. The chat, or null.
  static Chat* Create(OnlineSession* session);
  static void Destroy();
  // The chat entry's take of the frame's key (ChatEntry::TakeKey); false without a chat.
  static bool TakeKey();
  static bool IsOpen();
  static bool HasCapture();
  static bool IsMouseOver();

  // The newest slot moves on and takes the line in place of the oldest.
  void AddLine(const std::string& text);
  // Each frame: full strength up to 5 s, fading in the sixth second, gone after it.
  void Age(uint32_t now);
  // The shown lines from the newest back, with their alphas.
  void Draw();
  // The lines it shows, the oldest first, one a line.
  std::string ShownText() const;

  std::unique_ptr<ChatEntry> entry;
  std::unique_ptr<ChatDisplay> display;
  std::unique_ptr<ChatLine> lines[CHAT_LINES];
  int32_t newest = -1;
  OnlineSession* session = nullptr;
};

// The one chat, null when there is none.
extern Chat* TheChat;

// The session's chat sink: "name: text" (a null name: the text alone) into the chat; without a
// chat a named line shows as a quick message for 3000 ms and an unnamed one is dropped.
void AddChatLine(const char* name, const char* text);
