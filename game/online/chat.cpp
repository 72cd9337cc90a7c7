/*
 * Runs the on-screen chat. One global Chat holds the session, a display area and a ChatEntry, and
 * keeps recent lines in a ring that fades and drops them by age. Keys reach the entry through
 * Chat::TakeKey. Submitting filters the typed line through the entry's word list, then sends it
 * over the session or, without a transport, shows it locally. Lines arrive through AddChatLine,
 * which Create installs as the session's chat sink and Destroy removes. The text area's hooks age
 * the lines each frame and draw them with the newest at the bottom.
 */
#include "game/online/chat.h"

#include "game/online/quickmessage.h"
#include "game/online/session.h"
#include "game/screens/messagebox.h"
#include "platform/clock.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/widgettext.h"
#include "toolbox/tbbuffer.h"
#include "toolbox/tbevent.h"
#include "toolbox/tbtextcontrol.h"
#include "toolbox/tbvolume.h"

// Set by Create and cleared by Destroy; every static entry point and hook checks it for null
// first.
Chat* TheChat = nullptr;

namespace {

constexpr uint32_t kClosedFlags = TBHS_HIDDEN | TBHS_DISABLED;

TBIEditButton* Field(uint32_t id) { return dynamic_cast<TBIEditButton*>(TBFindButton(id)); }

// The display's update: the lines age every frame.
uint32_t AgeLines(TBHotspot*, uint32_t event) {
  if (TheChat != nullptr) TheChat->Age(timeGetTime());
  return event;
}

void DrawLines(TBHotspot*) {
  if (TheChat != nullptr) TheChat->Draw();
}

}  // namespace

// ---- the entry -----------------------------------------------------------------------------------

ChatEntry::ChatEntry() {
  TBMountVolume("ChatEntry.tbv", 0, 0);
  // A failed load skips both the length limit and the closing of the field.
  if (!LoadInterface("ChatEntry.tbi", SHOW_PRIVATE_BUFFER)) return;
  if (TBIEditButton* field = Field(CHAT_EDIT_FIELD)) {
    field->SetMaxLength(CHAT_ENTRY_CHARS);
  }
  // The load drew the field; closed, it shows nothing.
  ShowField(false);
}

void ChatEntry::ShowField(bool shown) {
  TBIEditButton* field = Field(CHAT_EDIT_FIELD);
  if (field == nullptr) return;
  if (shown) {
    field->flags &= ~kClosedFlags;
    field->redraw = 1;
    return;
  }
  // Hidden and out of the input passes: a closed entry neither shows nor takes a press.
  field->flags |= kClosedFlags;
  // Clearing its rectangle also removes what was last drawn there.
  if (field->buffer != nullptr) TBClearToNothing(*field->buffer, TBRect{field->x, field->y, field->width, field->height});
}

bool ChatEntry::TakeKey() {
  TBEventBlock& input = TBEvents.current;
  const int32_t key = input.keyCode, character = input.character;
  // A closed entry takes only the opening key; every other key is left for the game.
  if (!open && key != CHAT_OPEN_CODE) return false;
  // Taken before the entry acts: the field that gains the focus must not type the opening space,
  // and no taken key is a game key or reaches the field a second time in the hotspot pass.
  input.keyCode = 0;
  input.character = 0;
  if (!open) {
    Open();
  } else if (key == CHAT_CLOSE_CODE) {
    Submit();
    Close();
  } else if (TBIEditButton* field = Field(CHAT_EDIT_FIELD); field != nullptr && (key != 0 || character != 0)) {
    field->HandleKeyInput(key, character, input.modifiers);
  }
  return true;
}

uint32_t ChatEntry::OnButton(uint32_t id, uint32_t event) {
  if (id == CHAT_EDIT_FIELD && open) Submit();
  return event;
}

void ChatEntry::Open() {
  open = true;
  ShowField(true);
  if (TBIEditButton* field = Field(CHAT_EDIT_FIELD)) field->SetText("", CHAT_ENTRY_CHARS);
  TBSetFocus(CHAT_EDIT_FIELD);
}

void ChatEntry::Close() {
  open = false;
  TBHotspot* capture = TBGetCapture();
  // Focus is dropped only when the edit field holds it, so a capture held by another hotspot is
  // kept.
  if (capture != nullptr && capture->id == CHAT_EDIT_FIELD) TBSetFocus(0);
  ShowField(false);
}

void ChatEntry::Submit() {
  TBIEditButton* field = Field(CHAT_EDIT_FIELD);
  if (field == nullptr || field->text.empty()) return;
  // Filtering a copy leaves the field's own text unchanged until it is cleared below.
  std::string line = field->text;
  words.Filter(line.data());
  OnlineSession* session = TheChat != nullptr ? TheChat->session : nullptr;
  if (session != nullptr && session->HasTransport())
    session->SendChat(0, CHAT_LINE, line.c_str());
  else
    AddChatLine("You", line.c_str());
  field->SetText("", CHAT_ENTRY_CHARS);
}

// ---- the chat ------------------------------------------------------------------------------------

Chat* Chat::Create(OnlineSession* session) {
  if (session == nullptr) {
    RunGenericDialog("Chat::Create() -- pMultiplayer is NULL!!!", "OK", nullptr, nullptr);
    return nullptr;
  }
  // A second Create returns the existing chat and ignores the new session.
  if (TheChat != nullptr) return TheChat;
  auto* chat = new Chat;
  // TheChat is set before the display and entry are built, so calls made while they load already
  // find this chat.
  TheChat = chat;
  chat->session = session;
  chat->display = std::make_unique<ChatDisplay>();
  TBMountVolume("Chat.tbv", 0, 0);
  if (chat->display->LoadInterface("Chat.tbi", SHOW_PRIVATE_BUFFER)) {
    if (TBHotspot* area = TBFindHotspot(CHAT_TEXT_AREA, 0)) {
      area->flags |= TBHS_ALWAYS;
      area->eventHook = AgeLines;
      area->drawHook = DrawLines;
    }
  }
  chat->entry = std::make_unique<ChatEntry>();
  session->chatSink = AddChatLine;
  return chat;
}

void Chat::Destroy() {
  Chat* chat = TheChat;
  if (chat == nullptr) return;
  // The sink is cleared only if it still points here, so a sink set since then is left alone.
  if (chat->session != nullptr && chat->session->chatSink == AddChatLine) chat->session->chatSink = nullptr;
  TheChat = nullptr;
  delete chat;
}

bool Chat::TakeKey() { return TheChat != nullptr && TheChat->entry != nullptr && TheChat->entry->TakeKey(); }

bool Chat::IsOpen() { return TheChat != nullptr && TheChat->entry != nullptr && TheChat->entry->open; }

bool Chat::HasCapture() {
  if (!IsOpen()) return false;
  const TBHotspot* capture = TBGetCapture();
  return capture != nullptr && capture->id == CHAT_EDIT_FIELD;
}

bool Chat::IsMouseOver() {
  if (!HasCapture()) return false;
  const TBHotspot* field = TBFindHotspot(CHAT_EDIT_FIELD, 0);
  return field != nullptr && TBPointerInHotspot(field);
}

void Chat::AddLine(const std::string& text) {
  // The ring advances before writing, so once all slots are used the oldest line is overwritten;
  // from -1 the next line lands in slot 0.
  newest = (newest + 1) % CHAT_LINES;
  // Alpha -1 marks a line that is not fading yet.
  lines[newest] = std::make_unique<ChatLine>(ChatLine{text, timeGetTime(), -1});
  TBSetHotspotRedraw(1, CHAT_TEXT_AREA, 0);
}

void Chat::Age(uint32_t now) {
  for (int32_t slot = 0; slot < CHAT_LINES; ++slot) {
    ChatLine* line = lines[slot].get();
    if (line == nullptr) continue;
    // Unsigned subtraction keeps the age correct across a wrap of the millisecond clock.
    const uint32_t age = now - line->created;
    if (age > CHAT_GONE_MS) {
      lines[slot].reset();
      TBSetHotspotRedraw(1, CHAT_TEXT_AREA, 0);
      if (slot != newest) continue;
      // The newest index moves on to the next line still there, going forwards.
      newest = -1;
      for (int32_t step = 1; step < CHAT_LINES; ++step) {
        // Slots are searched forwards from the removed one. If none is left, newest stays -1,
        // which Draw and ShownText treat as empty.
        const int32_t next = (slot + step) % CHAT_LINES;
        if (lines[next] != nullptr) {
          newest = next;
          break;
        }
      }
    } else if (age > CHAT_SHOWN_MS) {
      // Fades over the second after CHAT_SHOWN_MS: 500 ms past it gives (1 - 0.5) * 255, truncated
      // to 127.
      line->alpha = static_cast<int32_t>((1.0 - (age - CHAT_SHOWN_MS) * 0.001) * 255);
      TBSetHotspotRedraw(1, CHAT_TEXT_AREA, 0);
    }
  }
}

void Chat::Draw() {
  auto* area = Field(CHAT_TEXT_AREA);
  if (area == nullptr || area->buffer == nullptr || area->font.control == nullptr) return;
  // The previously current buffer is restored at the end.
  TBBuffer* previous = TBBuffer::MakeCurrent(area->buffer);
  const TBRect box{area->x, area->y, area->width, area->height};
  // Cleared to nothing: the lines lie over the lake, not on a black box.
  TBClearToNothing(*area->buffer, box);
  TBTextControl* control = area->font.control;
  TBControlState keep(*control);
  // Lines are stacked upwards from the area's bottom, newest lowest, each raised by its own text
  // height.
  int32_t bottom = area->y + area->height;
  for (int32_t n = 0; n < CHAT_LINES && newest >= 0; ++n) {
    const ChatLine* line = lines[(newest - n + CHAT_LINES) % CHAT_LINES].get();
    if (line == nullptr) continue;
    // A line not yet fading (-1) draws fully opaque.
    const uint8_t alpha = static_cast<uint8_t>(line->alpha < 0 ? 255 : line->alpha);
    area->buffer->SetColor(TBColor{255, 255, 255, alpha});
    bottom -= control->GetTextHeight(line->text.c_str(), -1);
    control->DrawText(line->text.c_str(), area->x, bottom, -1);
  }
  TBBuffer::MakeCurrent(previous);
}

std::string Chat::ShownText() const {
  std::string shown;
  // Oldest first, each followed by a newline: the reverse of Draw's order.
  for (int32_t n = CHAT_LINES - 1; n >= 0 && newest >= 0; --n)
    if (const ChatLine* line = lines[(newest - n + CHAT_LINES) % CHAT_LINES].get()) shown += line->text + "\n";
  return shown;
}

void AddChatLine(const char* name, const char* text) {
  if (text == nullptr) return;
  const std::string line = name != nullptr ? std::string(name) + ": " + text : std::string(text);
  if (TheChat != nullptr) {
    TheChat->AddLine(line);
  } else if (name != nullptr) {
    ShowQuickMessage(line.c_str(), ONLINE_QUICK_MESSAGE_MS, false);
  }
}
