// Quick messages: short texts shown over the lake view for a few seconds without stopping play
// (catches and losses of the others, chat lines while the chat is closed, online errors). They
// queue up and show one after another; each is a popup of "QuickMessage.tbi":
//   44000 the message area (every frame it watches the time), 44001 the text box.
// A shown message takes ids of its own (44000 + 10 x its slot, from 1), so two on screen at once
// never share ids, nor with the next message's load, and draws 5 priority steps above the last one in use (44005 when none is),
// and at least 5 above every screen on show, so that a screen placed while a message showed (100
// above it) does not hide the next one.
// A message lasts its duration, then 250 ms more with its content hidden; then it closes, the
// first message still queued shows, and it deletes itself.
#pragma once

#include <cstdint>
#include <string>

#include "game/screens/proginterface.h"
#include "toolbox/tbarray.h"
#include "toolbox/tbtimer.h"

enum : uint32_t {
  QUICK_AREA = 44000,
  QUICK_TEXT = 44001,
  QUICK_ID_STEP = 10,
  QUICK_SLOTS = 100,
};
constexpr int32_t QUICK_FIRST_PRIORITY = 44005;
constexpr int32_t QUICK_PRIORITY_STEP = 5;
constexpr uint32_t QUICK_CLOSING_MS = 250;
// Messages waiting behind the shown ones; a newer one pushes the oldest waiting out, so that the
// queue (each message shows for seconds) never holds more than a glance's worth of news.
constexpr int32_t QUICK_WAITING_LIMIT = 8;

enum QuickPhase : int32_t { QUICK_QUEUED = 0, QUICK_SHOWN = 1, QUICK_CLOSING = 2 };

class QuickMessage : public PopupInterface {
 public:
  // Copies the text and joins the queue; shows at once when `now` is set or it is alone.
  QuickMessage(const char* text, uint32_t milliseconds, bool now);
  // Leaves the queue and gives its priority back.
  ~QuickMessage() override;

  // Phase 0 to 1: loads and shows the layout; false (reported) when it does not load.
  bool Present();
  // The area's close request: phase 1 hides the content for 250 ms, phase 2 ends the message.
  uint32_t OnButton(uint32_t id, uint32_t event) override;
  // The popup's buffer is made for the text: every line lies on the panel.
  void Show(uint32_t flags) override;
  uint32_t AreaId() const { return baseId; }

  std::string text;
  TBTimer timer;
  uint32_t duration;
  int32_t priority = 0;
  QuickPhase phase = QUICK_QUEUED;
  uint32_t baseId = 0;  // the area's id while shown

 private:
  // The text box takes the text and its height follows the text's lines, the panel's and the
  // bounds' with it.
  void FitToText();
};

// The queue in arrival order and the drawing priorities in use.
struct QuickMessageState {
  TBArray<QuickMessage*> queue{0, 5};
  TBArray<int32_t> priorities{0, 5};
};
extern QuickMessageState TheQuickMessages;

// Queues a message while a scene with its camera exists; otherwise nothing happens. With
// QUICK_WAITING_LIMIT messages waiting, the oldest of them is dropped (reported).
void ShowQuickMessage(const char* text, uint32_t milliseconds, bool now);
// Deletes every message, shown or queued.
void ClearQuickMessages();
// The modal loop's step: the first shown message's area gets its event, so that its time runs.
void PumpQuickMessages();
void StepQuickMessages();
