/*
 * Runs the queue of quick messages. Constructing a QuickMessage appends it to
 * TheQuickMessages.queue, and a message that is first in line or asked to show now calls Present.
 * Present loads its layout, moves its widgets to a free slot's ids and takes a drawing priority
 * above those in use and above every other buffer. Each modal step, PumpQuickMessages sends an
 * event to the first shown message's area. The area's hook turns that event into a click once the
 * duration passes, and OnButton then moves the message from shown to closing and later deletes it
 * and presents the next one. The destructor removes the message from the queue and returns its
 * priority, so deletion keeps both lists in step.
 */
#include "game/online/quickmessage.h"

#include <algorithm>

#include "game/world/camera.h"
#include "game/world/facetbuffer.h"
#include "game/world/scene.h"
#include "toolbox/interface/tbhotspot.h"
#include "toolbox/interface/tbieditbutton.h"
#include "toolbox/interface/widgettext.h"
#include "toolbox/tbassert.h"
#include "toolbox/tbtextcontrol.h"
#include "toolbox/tbvolume.h"

QuickMessageState TheQuickMessages;

namespace {

// The measuring height: FitToText lets the control lay out in a box this tall, so the measured
// height follows the lines and not the box.
constexpr int32_t kTallest = 99999;

// The area's every-frame check: a close request once the time is up.
uint32_t AreaEvent(TBHotspot* area, uint32_t event) {
  // The hotspot id is the message's renumbered area id, so the interface found here is the message
  // owning this area. Once its timer passes its duration (the full time while shown,
  // QUICK_CLOSING_MS while closing), the event gains TBEV_CLICKED and reaches OnButton through
  // DispatchButton.
  auto* message = dynamic_cast<QuickMessage*>(TBGetHotspotInterface(area->id, 0));
  if (message != nullptr && message->timer.Elapsed(0) > message->duration) return event | TBEV_CLICKED;
  return event;
}

// A slot no shown message holds. The layout's own ids stay free for the next load.
uint32_t FreeBase() {
  // Slots start at 1, so the bases run from 44010 to 45000 and never equal the layout's own 44000.
  // A queued message's baseId is 0 and never matches. Example: with messages on 44010 and 44030
  // the result is 44020; 0 means all 100 slots are taken.
  for (uint32_t slot = 1; slot <= QUICK_SLOTS; ++slot) {
    const uint32_t base = QUICK_AREA + QUICK_ID_STEP * slot;
    bool taken = false;
    for (int32_t i = 0; i < TheQuickMessages.queue.count; ++i)
      taken = taken || TheQuickMessages.queue.data[i]->baseId == base;
    if (!taken) return base;
  }
  return 0;
}

// Gives the layout's widget (at the layout's id) the message's own id.
TBIButton* Renumber(QuickMessage& m, uint32_t layoutId, uint32_t id) {
  // Only a widget this message owns is moved; a widget of that id from another load gives null.
  TBIButton* w = TBFindButton(layoutId);
  if (w == nullptr || w->owner != &m) return nullptr;
  if (layoutId == id) return w;
  // The hotspot leaves the lookup under its old id and loses its links before it is added again
  // under the new id, which frees the layout id for the next message's load.
  TBRemoveHotspots(w->id, 0);
  w->next = nullptr;
  w->prev = nullptr;
  w->id = id;
  TBAddHotspot(w);
  return w;
}

// Drops the oldest waiting messages until fewer than the limit wait.
void MakeRoomToWait() {
  TBArray<QuickMessage*>& queue = TheQuickMessages.queue;
  int32_t waiting = 0;
  for (int32_t i = 0; i < queue.count; ++i) waiting += queue.data[i]->phase == QUICK_QUEUED ? 1 : 0;
  // i advances only past messages that are not queued, because deleting a queued one removes it
  // from the queue in its destructor and the next message slides into index i. Example: with 8
  // waiting and a limit of 8, the first queued one is deleted and 7 wait, which leaves room for
  // the newcomer.
  for (int32_t i = 0; i < queue.count && waiting >= QUICK_WAITING_LIMIT;) {
    QuickMessage* oldest = queue.data[i];
    if (oldest->phase != QUICK_QUEUED) {
      ++i;
      continue;
    }
    TBErrorMessage("ShowQuickMessage() -- %d messages wait: \"%s\" dropped", waiting, oldest->text.c_str());
    delete oldest;
    --waiting;
  }
}

// The highest priority of the buffers on screen other than the messages' own (0 with none): a
// screen placed while a message showed went 100 above it, and a message must not lie under it.
int32_t TopScreenPriority() {
  // Buffers are matched against each message's buffer, so only buffers of other screens raise the
  // result.
  const TBArray<FacetBuffer*>& buffers = FacetBuffer::List();
  int32_t top = 0;
  for (int32_t i = 0; i < buffers.count; ++i) {
    bool message = false;
    for (int32_t m = 0; m < TheQuickMessages.queue.count && !message; ++m)
      message = TheQuickMessages.queue.data[m]->buffer == buffers[i];
    if (!message) top = std::max(top, buffers[i]->priority);
  }
  return top;
}

}  // namespace

QuickMessage::QuickMessage(const char* text_, uint32_t milliseconds, bool now)
    : text(text_ != nullptr ? text_ : ""), duration(milliseconds) {
  // Appending first lets FreeBase and the priority list see this message. A message alone in the
  // queue has nothing on screen to wait behind.
  TheQuickMessages.queue.Append(this);
  if (now || TheQuickMessages.queue.count == 1) Present();
}

QuickMessage::~QuickMessage() {
  TBArray<QuickMessage*>& queue = TheQuickMessages.queue;
  for (int32_t i = 0; i < queue.count; ++i)
    if (queue.data[i] == this) {
      queue.Remove(i);
      break;
    }
  // Only a message that was presented holds an entry in the priority list; a queued one never took
  // any.
  if (phase != QUICK_QUEUED) {
    TBArray<int32_t>& used = TheQuickMessages.priorities;
    for (int32_t i = 0; i < used.count; ++i)
      if (used.data[i] == priority) {
        used.Remove(i);
        break;
      }
  }
  Teardown();
}

bool QuickMessage::Present() {
  // The slot is picked before the load so the fresh widgets can move off the layout's ids at once.
  const uint32_t base = FreeBase();
  TBMountVolume("QuickMessage.tbv", 0, 0);
  // With no free slot or no layout the message stays in phase QUICK_QUEUED, and both
  // ShowQuickMessage and OnButton read that phase as a failure and delete it.
  if (base == 0 || !LoadInterface("QuickMessage.tbi", SHOW_PRIVATE_BUFFER)) {
    TBErrorMessage("QuickMessage::Present() -- no layout for \"%s\"", text.c_str());
    return false;
  }
  baseId = base;
  // The text box keeps its offset from the area: base 44020 gives the box 44021.
  TBIButton* area = Renumber(*this, QUICK_AREA, base);
  Renumber(*this, QUICK_TEXT, base + (QUICK_TEXT - QUICK_AREA));
  if (area != nullptr) {
    // The area is kept receiving events so AreaEvent can watch the time, and its clicks go to
    // DispatchButton and on to OnButton.
    area->flags |= TBHS_ALWAYS;
    area->eventHook = AreaEvent;
    area->clickHook = DispatchButton;
  }
  TBArray<int32_t>& used = TheQuickMessages.priorities;
  // Each new message goes 5 above the newest priority in use (44005 for the first) and at least 5
  // above every other buffer. Example: with {44005} in use and a screen at 44110, the result is
  // max(44010, 44115) = 44115.
  priority = used.count > 0 ? used.data[used.count - 1] + QUICK_PRIORITY_STEP : QUICK_FIRST_PRIORITY;
  priority = std::max(priority, TopScreenPriority() + QUICK_PRIORITY_STEP);
  used.Append(priority);
  if (auto* facet = dynamic_cast<FacetBuffer*>(buffer)) facet->SetPriority(priority, false);
  TBDrawHotspots(0, group);
  // The timer restarts so the duration counts from the moment the message shows.
  timer.SetElapsed(0);
  phase = QUICK_SHOWN;
  return true;
}

void QuickMessage::Show(uint32_t flags) {
  // The text box is sized before the popup shows, so the buffer made from the bounds already fits
  // every line.
  FitToText();
  PopupInterface::Show(flags);
}

void QuickMessage::FitToText() {
  auto* box = dynamic_cast<TBIEditButton*>(TBFindButton(QUICK_TEXT));
  TBIButton* area = TBFindButton(QUICK_AREA);
  if (box == nullptr || box->owner != this) return;
  box->SetText(text.c_str(), 0);
  TBTextControl* control = box->font.control;
  if (control == nullptr) return;
  // The lines as the box draws them: in its text rectangle, inside its margins.
  const TBRect inside = box->GetTextRect();
  TBControlState keep(*control);
  control->text = box->text.c_str();
  control->flags = TBTEXT_MULTILINE | TBTEXT_CENTER_BLOCK;
  control->x = 0;
  control->y = 0;
  control->width = inside.w;
  control->height = kTallest;
  int32_t width = 0, height = 0;
  control->Measure(&width, &height);
  if (height <= 0) return;
  // The box, the panel under it and the popup's bounds (its buffer's size) follow the lines.
  const int32_t grow = height - inside.h;
  // Example: lines measuring 60 in a text rectangle 40 high grow the box, the panel and the bounds
  // by 20. A shorter text gives a negative grow and shrinks them.
  static_cast<TBIButton*>(box)->Resize(0, grow);
  if (area != nullptr && area->owner == this) area->Resize(0, grow);
  bounds.height += grow;
}

uint32_t QuickMessage::OnButton(uint32_t id, uint32_t event) {
  // Only this message's area closes it; every other id passes through untouched.
  if (id != baseId) return event;
  // The first click starts closing: the buffer is hidden, and the duration becomes
  // QUICK_CLOSING_MS so the next click comes after that pause.
  if (phase == QUICK_SHOWN) {
    phase = QUICK_CLOSING;
    timer.SetElapsed(0);
    if (auto* facet = dynamic_cast<FacetBuffer*>(buffer)) facet->SetVisible(false);
    duration = QUICK_CLOSING_MS;
    return event;
  }
  if (phase != QUICK_CLOSING) return event;
  // After the delete only the global queue is used. The first message still queued is presented,
  // and one that fails is deleted so it does not block the rest; only one is tried.
  delete this;
  TBArray<QuickMessage*>& queue = TheQuickMessages.queue;
  for (int32_t i = 0; i < queue.count; ++i) {
    QuickMessage* next = queue.data[i];
    if (next->phase != QUICK_QUEUED) continue;
    if (!next->Present()) delete next;
    break;
  }
  return event;
}

void ShowQuickMessage(const char* text, uint32_t milliseconds, bool now) {
  // Without a scene and its camera nothing is queued or allocated.
  if (CurrentScene == nullptr || CurrentScene->camera == nullptr) return;
  MakeRoomToWait();
  auto* message = new QuickMessage(text, milliseconds, now);
  // A message that was due to show but is still queued failed to present and is deleted here.
  // Otherwise the queue holds it until OnButton or ClearQuickMessages deletes it.
  if ((now || TheQuickMessages.queue.count == 1) && message->phase == QUICK_QUEUED) delete message;
}

// Each delete removes index 0 in the destructor, so the loop ends once the queue is empty.
void ClearQuickMessages() {
  while (TheQuickMessages.queue.count > 0) delete TheQuickMessages.queue.data[0];
}

void PumpQuickMessages() {
  TBArray<QuickMessage*>& queue = TheQuickMessages.queue;
  for (int32_t i = 0; i < queue.count; ++i)
    if (queue.data[i]->phase != QUICK_QUEUED) {
      // Only the first message that is shown or closing gets the event, sent to its current area
      // id.
      TBSendHotspotEvent(queue.data[i]->baseId, 0);
      return;
    }
}

void StepQuickMessages() { PumpQuickMessages(); }
