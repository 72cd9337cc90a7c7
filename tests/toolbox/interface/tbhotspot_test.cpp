/*
 * Tests the global hotspot list and the passes built on it. The list keeps groups in descending
 * order and ids in descending order within a group. It assigns free ids and refuses duplicates,
 * and it supports removal as chains, group moves and flag setters. The event pass is covered for
 * modal groups, cursor requests, pending and notify delivery, capture, and handlers that change
 * the list while it runs. The draw pass, focus moves, directional and ordered navigation, and key
 * routing are covered as well. HotspotTest adds ProbeHotspots that the test owns, so a removed
 * probe stays readable, and every probe writes to one shared log.
 */
#include "toolbox/interface/tbhotspot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolbox/interface/interface_fixture.h"
#include "toolbox/tbkeybinding.h"

namespace {

class HotspotTest : public InterfaceTest {
 public:
  // A probe owned by the test, added to the list.
  ProbeHotspot* Add(int x, int y, int w, int h, uint32_t id, uint32_t group, uint32_t flags = 0) {
    probes.push_back(std::make_unique<ProbeHotspot>(x, y, w, h, id, group, flags));
    ProbeHotspot* p = probes.back().get();
    p->log = &log;
    // Each call expects exactly one hotspot added, so a refused id fails at the call site.
    EXPECT_EQ(TBAddHotspot(p), 1);
    return p;
  }
  std::vector<uint32_t> Ids() {
    std::vector<uint32_t> ids;
    for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next) ids.push_back(h->id);
    return ids;
  }
  void Press(int x, int y) {
    PointAt(x, y, screen);
    // The press only becomes current at the next Update or Frame.
    input.buttons[0] = TBBUTTON_DOWN | TBBUTTON_PRESSED;
  }
  std::vector<std::unique_ptr<ProbeHotspot>> probes;
  std::vector<std::string> log;
};

TEST_F(HotspotTest, IdsAreMaxPlusOneAndNewerIdsGoFirstInTheirGroup) {
  // The first two adds pass id 0: a gets 1, and b gets 2, one more than the largest id so far.
  ProbeHotspot* a = Add(0, 0, 10, 10, 0, 5);
  EXPECT_EQ(a->id, 1u);
  ProbeHotspot* b = Add(0, 0, 10, 10, 0, 5);
  EXPECT_EQ(b->id, 2u);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(a->buffer, screen);  // the current buffer
  EXPECT_TRUE(a->flags & TBHS_NEW);

  // Groups descending, then ids descending; ids continue from the largest anywhere.
  Add(0, 0, 1, 1, 9, 3);
  // Asking for id 0 after id 9 gives 10, even though 9 is in a different group.
  ProbeHotspot* high = Add(0, 0, 1, 1, 0, 7);
  EXPECT_EQ(high->id, 10u);
  Add(0, 0, 1, 1, 4, 5);
  // Group 7 holds 10. Group 5 holds 4, 2 and 1 in descending id order. Group 3 holds 9.
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{10, 4, 2, 1, 9}));
  EXPECT_EQ(TBFirstHotspot()->prev, nullptr);
  EXPECT_EQ(TBLastHotspot()->id, 9u);
  EXPECT_EQ(TBLastHotspot()->prev->id, 1u);
}

TEST_F(HotspotTest, AnIdAlreadyListedIsRefusedAndAChainAddsTheRest) {
  Add(0, 0, 10, 10, 4, 1);
  ProbeHotspot twin(5, 5, 1, 1, 4, 9);
  EXPECT_EQ(TBAddHotspot(&twin), 0);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{4}));
  EXPECT_FALSE(twin.flags & TBHS_NEW);
  EXPECT_EQ(twin.buffer, nullptr);
  EXPECT_EQ(TBAddHotspot(nullptr), 0);

  // The chain offers ids 7, 4 and 8. The 4 is already listed, so only 7 and 8 are added and the
  // answer is 2.
  ProbeHotspot c1(0, 0, 1, 1, 7, 1), c2(0, 0, 1, 1, 4, 1), c3(0, 0, 1, 1, 8, 1);
  c1.next = &c2;
  c2.next = &c3;
  EXPECT_EQ(TBAddHotspot(&c1), 2);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{8, 7, 4}));
  // The hotspot with id 4 that is found is the earlier one, still last in the list.
  EXPECT_EQ(TBFindHotspot(4, 0)->next, nullptr);
  EXPECT_EQ(c2.next, nullptr);  // the refused member left the chain
  // c1 and c3 are stack objects that are destroyed when the test ends, so they must leave the list
  // first.
  TBRemoveHotspots(0, 1);
}

// A page adds its pieces one after another with rising ids in one group: each goes in beside the
// one before it, so adding a piece costs the same however many the list holds.
TEST_F(HotspotTest, HotspotsAddedInListOrderTakeTheirPlaceWithoutASearch) {
  Add(0, 0, 1, 1, 900, 9);
  Add(0, 0, 1, 1, 950, 2);
  Add(0, 0, 1, 1, 5, 5);  // a screen's own widget in the page's group
  const uint64_t before = TBHotspotPlaceSearches();
  std::vector<uint32_t> expected = {900};
  // Each new id is larger than the one added just before it in group 5, so each goes in
  // immediately ahead of it, right after group 9's entry.
  for (uint32_t id = 1000; id < 1300; ++id) Add(0, 0, 1, 1, id, 5);
  for (uint32_t id = 1299; id >= 1000; --id) expected.push_back(id);
  expected.insert(expected.end(), {5, 950});
  EXPECT_LE(TBHotspotPlaceSearches() - before, 1u) << "searches for 300 pieces added in list order";
  EXPECT_EQ(Ids(), expected);
  EXPECT_EQ(TBLastHotspot()->id, 950u);
  EXPECT_EQ(TBFirstHotspot()->next->id, 1299u);
}

// The entry added last is forgotten with its hotspot; additions out of list order search, and
// every one lands where the order puts it.
TEST_F(HotspotTest, AdditionsBesideARemovedOrForeignPlaceStillKeepTheListOrder) {
  Add(0, 0, 1, 1, 10, 5);
  Add(0, 0, 1, 1, 11, 5);
  ProbeHotspot* last = Add(0, 0, 1, 1, 12, 5);
  // The hotspot removed here was the one added last, so the next add cannot rely on it.
  EXPECT_EQ(TBRemoveHotspots(last->id, 0), last);
  Add(0, 0, 1, 1, 13, 5);
  Add(0, 0, 1, 1, 3, 5);   // below the last one's id: after it
  Add(0, 0, 1, 1, 20, 7);  // a higher group: first
  Add(0, 0, 1, 1, 14, 5);  // after the higher group's
  Add(0, 0, 1, 1, 30, 1);  // a lower group: last
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{20, 14, 13, 11, 10, 3, 30}));
  TBHotspot* back = TBLastHotspot();
  // This walks back from the tail to check that every prev link matches the forward order.
  for (uint32_t id : {3u, 10u, 11u, 13u, 14u, 20u}) {
    back = back->prev;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->id, id);
  }
  EXPECT_EQ(back->prev, nullptr);
}

TEST_F(HotspotTest, RemovingAGroupReturnsItAsAChainAndLeavesTheRest) {
  Add(0, 0, 1, 1, 1, 1);
  Add(0, 0, 1, 1, 2, 2);
  Add(0, 0, 1, 1, 3, 2);
  Add(0, 0, 1, 1, 4, 3);
  // Group 2 holds 3 then 2 in list order. The chain keeps that order, linked both ways, with open
  // ends.
  TBHotspot* chain = TBRemoveHotspots(0, 2);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->id, 3u);
  EXPECT_EQ(chain->prev, nullptr);
  ASSERT_NE(chain->next, nullptr);
  EXPECT_EQ(chain->next->id, 2u);
  EXPECT_EQ(chain->next->prev, chain);
  EXPECT_EQ(chain->next->next, nullptr);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{4, 1}));
  // Once group 2 is empty, removing it again gives nullptr, and so does an id that is not listed.
  EXPECT_EQ(TBRemoveHotspots(0, 2), nullptr);
  EXPECT_EQ(TBRemoveHotspots(99, 0), nullptr);

  // Moved to another group, the chain comes back in its new place.
  EXPECT_EQ(TBAddHotspot(chain), 2);
  // Group 9 is the highest group, so both moved hotspots go to the front.
  EXPECT_EQ(TBSetHotspotGroup(0, 2, 9), 2);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 2, 4, 1}));
  EXPECT_EQ(TBSetHotspotGroup(0, 2, 9), 0);
  // A move into group 0 answers 0 and leaves hotspot 1 in group 1.
  EXPECT_EQ(TBSetHotspotGroup(1, 0, 0), 0);
  EXPECT_EQ(TBFindHotspot(1, 0)->group, 1u);
}

TEST_F(HotspotTest, FlagSettersSkipTheNewFlagAndAnswerTheFirstOnesOldValue) {
  ProbeHotspot* a = Add(0, 0, 1, 1, 1, 4, TBHS_FOCUSABLE);
  ProbeHotspot* b = Add(0, 0, 1, 1, 2, 4);
  ProbeHotspot* other = Add(0, 0, 1, 1, 3, 5);
  // After this pass, no probe has TBHS_NEW left.
  TBProcessHotspots(0);  // clears TBHS_NEW
  EXPECT_EQ(TBSetHotspotFlags(TBHS_NEW | TBHS_DISABLED, 0, 4), 0u);  // b comes first
  EXPECT_EQ(a->flags, TBHS_FOCUSABLE | TBHS_DISABLED);
  EXPECT_EQ(b->flags, TBHS_DISABLED);
  EXPECT_EQ(other->flags, 0u);
  // Clearing by id 1 returns a's previous flags, and a keeps TBHS_FOCUSABLE.
  EXPECT_EQ(TBClearHotspotFlags(TBHS_DISABLED | TBHS_NEW, 1, 0), TBHS_FOCUSABLE | TBHS_DISABLED);
  EXPECT_EQ(a->flags, TBHS_FOCUSABLE);
  Add(0, 0, 1, 1, 7, 4);
  // Hotspot 7 heads group 4, so its old flags are what comes back. The setter skipped TBHS_NEW, so
  // 7 keeps it.
  EXPECT_EQ(TBClearHotspotFlags(TBHS_NEW, 0, 4), TBHS_NEW);
  EXPECT_TRUE(TBFindHotspot(7, 0)->flags & TBHS_NEW);
  // The value returned is 7's old redraw count, 0. Hotspot a is still set to 3.
  EXPECT_EQ(TBSetHotspotRedraw(3, 0, 4), 0u);
  EXPECT_EQ(a->redraw, 3u);
  EXPECT_EQ(TBSetHotspotRedraw(1, 1, 0), 3u);
  EXPECT_EQ(TBSetHotspotFlags(TBHS_HIDDEN, 99, 0), 0u);

  TBHotspot* last = nullptr;
  // Hotspot 7 has neither flag and is skipped. b, with TBHS_DISABLED, and a, with TBHS_FOCUSABLE,
  // are linked through collect in list order.
  TBHotspot* first = TBCollectHotspots(nullptr, 4, TBHS_FOCUSABLE | TBHS_DISABLED, &last);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 2u);
  EXPECT_EQ(first->collect, a);
  EXPECT_EQ(last, a);
  EXPECT_EQ(a->collect, nullptr);
}

TEST_F(HotspotTest, AModalGroupAloneTakesThePressAndAsksForTheCursor) {
  ProbeHotspot* low = Add(0, 0, 50, 50, 1, 100);
  ProbeHotspot* mid = Add(0, 0, 50, 50, 2, 200);
  ProbeHotspot* top = Add(0, 0, 50, 50, 3, 300);
  // A negative cursor value is simply a value the recording cursor can report back.
  for (ProbeHotspot* p : {low, mid, top}) p->cursor = -7;
  Press(10, 10);
  // With a minimum group of 300, only group 300 is served. It takes the press and is the only
  // group to ask for its cursor.
  Frame(300);
  EXPECT_EQ(top->events, (std::vector<uint32_t>{TBEV_INSIDE}));
  EXPECT_EQ(top->clicks, 1);
  EXPECT_TRUE(mid->events.empty());
  EXPECT_TRUE(low->events.empty());
  EXPECT_EQ(cursor.requests, (std::vector<std::pair<int, uint32_t>>{{-7, 300}}));

  // Without the modal group every group is served (none handles the press) and each asks.
  cursor.requests.clear();
  // The top group answers 0 for the press, so the pass carries on into groups 200 and 100.
  Frame(0);
  EXPECT_EQ(mid->events.size(), 1u);
  EXPECT_EQ(low->events.size(), 1u);
  EXPECT_EQ(cursor.requests.size(), 3u);
}

TEST_F(HotspotTest, OneCursorRequestPerGroupAndNoneForDisabledOrOutside) {
  ProbeHotspot* a = Add(0, 0, 50, 50, 5, 100);
  ProbeHotspot* b = Add(0, 0, 50, 50, 4, 100);
  ProbeHotspot* c = Add(60, 0, 50, 50, 3, 100);
  ProbeHotspot* d = Add(0, 0, 50, 50, 2, 50, TBHS_DISABLED);
  a->cursor = -8;
  b->cursor = -9;
  c->cursor = -10;
  d->cursor = -11;
  // This probe's cursor is TBCURSOR_QUERY, and it makes no request here.
  ProbeHotspot* none = Add(0, 0, 50, 50, 1, 40);
  none->cursor = TBCURSOR_QUERY;
  PointAt(10, 10, screen);
  Frame(0);
  // In group 100, a comes before b (id 5 is above 4), and only the group's first hotspot under the
  // pointer asks. c lies outside the pointer, and d is disabled.
  EXPECT_EQ(cursor.requests, (std::vector<std::pair<int, uint32_t>>{{-8, 100}}));
  // Nothing pressed, nothing flagged: nobody got an event.
  for (ProbeHotspot* p : {a, b, c, d, none}) EXPECT_TRUE(p->events.empty());
}

TEST_F(HotspotTest, HotspotsAddedByAClickWaitForTheNextPass) {
  ProbeHotspot* opener = Add(0, 0, 50, 50, 1, 150);
  ProbeHotspot* behind = Add(0, 0, 50, 50, 0, 100);
  // Loading under the pointer while the pass runs: the new one lies further down the walk.
  static ProbeHotspot* added;
  static HotspotTest* self;
  self = this;
  added = nullptr;
  opener->onEvent = [](ProbeHotspot*) {
    // Id 90 in group 100 is listed ahead of behind, whose id is 2.
    if (added == nullptr) added = self->Add(0, 0, 50, 50, 90, 100);
  };
  // This pass clears TBHS_NEW on the two probes that already exist, so only the one added during
  // the frame carries it.
  TBProcessHotspots(0);
  Press(5, 5);
  Frame(0);
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->flags & TBHS_NEW);
  EXPECT_EQ(opener->events.size(), 1u);
  EXPECT_TRUE(added->events.empty());
  EXPECT_TRUE(behind->events.empty());  // the pass stopped at the new one
  Frame(0);
  EXPECT_FALSE(added->flags & TBHS_NEW);
  EXPECT_EQ(added->events.size(), 1u);
  EXPECT_EQ(behind->events.size(), 1u);
}

TEST_F(HotspotTest, AHandlerThatRemovesItsOwnHotspotLosesItsClickAndThePassGoesOn) {
  ProbeHotspot* first = Add(0, 0, 50, 50, 3, 1, TBHS_ALWAYS);
  ProbeHotspot* self = Add(0, 0, 50, 50, 2, 1, TBHS_ALWAYS);
  ProbeHotspot* last = Add(0, 0, 50, 50, 1, 1, TBHS_ALWAYS);
  // The hotspot removes itself while handling its own event.
  self->onEvent = [](ProbeHotspot* p) { TBRemoveHotspots(p->id, 0); };
  Press(5, 5);
  Frame(0);
  EXPECT_EQ(self->events.size(), 1u);
  EXPECT_EQ(self->clicks, 0);
  EXPECT_EQ(first->clicks, 1);
  EXPECT_EQ(last->clicks, 1);
  // The log shows that 2 got its event but no click, and that the pass went on to 1.
  EXPECT_EQ(log, (std::vector<std::string>{"event 3", "click 3", "event 2", "event 1", "click 1"}));
  // The dispatch depth is back to 0 once the pass has ended.
  EXPECT_EQ(TBHotspotDispatchDepth(), 0);
}

TEST_F(HotspotTest, TheHeadRemovingItselfResumesAtTheNewHead) {
  ProbeHotspot* head = Add(0, 0, 5, 5, 2, 1, TBHS_ALWAYS);
  ProbeHotspot* next = Add(0, 0, 5, 5, 1, 1, TBHS_ALWAYS);
  head->onEvent = [](ProbeHotspot* p) { TBRemoveHotspots(p->id, 0); };
  // No press is needed, because TBHS_ALWAYS hotspots get an event on every pass.
  Frame(0);
  EXPECT_EQ(head->events.size(), 1u);
  EXPECT_EQ(next->events.size(), 1u);
}

TEST_F(HotspotTest, HandledInputNotifiesTheRestOfTheGroupThenThePendingOnes) {
  ProbeHotspot* before = Add(0, 0, 5, 5, 9, 2, TBHS_NOTIFY);
  ProbeHotspot* handler = Add(0, 0, 50, 50, 8, 2);
  // mate comes after the handler in group 2 and has TBHS_NOTIFY, so it is notified. before comes
  // ahead of the handler, and quiet has no TBHS_NOTIFY, so neither is.
  ProbeHotspot* mate = Add(100, 0, 5, 5, 7, 2, TBHS_NOTIFY);
  ProbeHotspot* quiet = Add(100, 0, 5, 5, 6, 2);
  ProbeHotspot* pendingLow = Add(100, 0, 5, 5, 5, 1, TBHS_PENDING | TBHS_NOTIFY);
  handler->answer = TBEV_HANDLED;
  TBProcessHotspots(0);
  Press(10, 10);
  Frame(0);
  EXPECT_TRUE(before->events.empty());
  EXPECT_EQ(handler->events, (std::vector<uint32_t>{TBEV_INSIDE}));
  EXPECT_EQ(mate->events, (std::vector<uint32_t>{TBEV_NOTIFY}));
  EXPECT_TRUE(quiet->events.empty());
  EXPECT_EQ(pendingLow->events, (std::vector<uint32_t>{TBEV_NOTIFY}));  // pending, not notified as a group mate
  EXPECT_FALSE(pendingLow->flags & TBHS_PENDING);

  // The handled one last in its group: neither notification runs.
  pendingLow->flags |= TBHS_PENDING;
  handler->x = 100;
  mate->x = quiet->x = 0;
  // After these removals, the handler is the last hotspot of group 2.
  TBRemoveHotspots(7, 0);
  TBRemoveHotspots(6, 0);
  pendingLow->events.clear();
  Press(110, 2);
  Frame(0);
  EXPECT_EQ(handler->events.size(), 2u);
  EXPECT_TRUE(pendingLow->events.empty());
}

TEST_F(HotspotTest, ACaptureHolderIsServedAloneWithItsOwnCursor) {
  ProbeHotspot* other = Add(0, 0, 50, 50, 2, 1, TBHS_ALWAYS);
  ProbeHotspot* holder = Add(100, 100, 10, 10, 1, 1);
  ProbeHotspot* mate = Add(0, 0, 1, 1, 3, 1, TBHS_NOTIFY);
  ProbeHotspot* pending = Add(0, 0, 1, 1, 4, 0, TBHS_PENDING);
  holder->answer = TBEV_HANDLED;
  TBEvents.captureHolder = holder;
  Press(10, 10);
  Frame(0);
  // Only holder gets an event; other, which is TBHS_ALWAYS, gets nothing.
  EXPECT_EQ(holder->events, (std::vector<uint32_t>{TBEV_NOTIFY}));  // the pointer is outside it
  EXPECT_TRUE(other->events.empty());
  EXPECT_EQ(mate->events, (std::vector<uint32_t>{TBEV_NOTIFY}));
  EXPECT_EQ(pending->events, (std::vector<uint32_t>{TBEV_NOTIFY}));
  // holder's cursor was never set here. The request carries TBCURSOR_ARROW together with the
  // holder's group, 1.
  EXPECT_EQ(cursor.requests, (std::vector<std::pair<int, uint32_t>>{{TBCURSOR_ARROW, 1}}));

  // Removing the capture holder releases the capture; the pass then serves the others.
  TBRemoveHotspots(1, 0);
  EXPECT_EQ(TBGetCapture(), nullptr);
  Frame(0);
  EXPECT_EQ(other->events.size(), 1u);
}

TEST_F(HotspotTest, DeliveryClearsPendingRunsHooksAndPassesThrough) {
  ProbeHotspot* p = Add(0, 0, 5, 5, 1, 1, TBHS_PENDING);
  static int hookClicks;
  hookClicks = 0;
  // The event hook takes the place of HandleEvent, so the probe records no events. Because it adds
  // TBEV_CLICKED, the click hook runs with id 1 and adds 0x8000.
  p->eventHook = [](TBHotspot*, uint32_t event) { return event | TBEV_CLICKED | 0x40u; };
  p->clickHook = [](uint32_t id, uint32_t result) {
    hookClicks += static_cast<int>(id);
    return result | 0x8000u;
  };
  EXPECT_EQ(TBSendHotspotEvent(1, TBEV_GAIN), TBEV_GAIN | TBEV_CLICKED | 0x40u | 0x8000u);
  EXPECT_EQ(hookClicks, 1);
  EXPECT_TRUE(p->events.empty());
  EXPECT_FALSE(p->flags & TBHS_PENDING);
  p->flags |= TBHS_PASSTHROUGH;
  // With TBHS_PASSTHROUGH set, the event comes back unchanged and neither hook runs.
  EXPECT_EQ(TBSendHotspotEvent(1, TBEV_LOSE), TBEV_LOSE);
  EXPECT_EQ(hookClicks, 1);
  EXPECT_EQ(TBSendHotspotEvent(42, TBEV_LOSE), 0u);

  // The base slot clicks while the left button is pressed.
  ProbeHotspot* q = Add(0, 0, 5, 5, 2, 1);
  Press(50, 50);
  // Update makes the scripted press current. TBEV_CLICKED then comes back even though the pointer
  // at (50, 50) is outside q.
  Update();
  EXPECT_EQ(TBSendHotspotEvent(2, TBEV_NOTIFY), TBEV_CLICKED);
  EXPECT_EQ(q->clicks, 1);
}

TEST_F(HotspotTest, TheDrawPassPaintsFromTheTailAndRestoresTheCurrentBuffer) {
  TBBuffer* other = MakeBuffer(8, 8);
  ProbeHotspot* newest = Add(0, 0, 5, 5, 1, 20);
  ProbeHotspot* timed = Add(0, 0, 5, 5, 2, 10, TBHS_TIMED);
  ProbeHotspot* oldest = Add(0, 0, 5, 5, 3, 10);
  ProbeHotspot* idle = Add(0, 0, 5, 5, 4, 5);
  // newest is drawn on two passes, and oldest on one.
  newest->redraw = 2;
  oldest->redraw = 1;
  oldest->buffer = other;
  static TBBuffer* seen;
  // The hook takes the place of Draw, which is why the log shows "hook 3" rather than "draw 3".
  oldest->drawHook = [](TBHotspot* h) {
    seen = TBBuffer::Current();
    static_cast<ProbeHotspot*>(h)->log->push_back("hook " + std::to_string(h->id));
  };
  // The idle hotspot has no redraw count and no TBHS_TIMED, so it is skipped. The other three are
  // drawn, starting from the tail.
  EXPECT_EQ(TBDrawHotspots(0, 0), 3);
  EXPECT_EQ(log, (std::vector<std::string>{"draw 2", "hook 3", "draw 1"}));  // ids descend in a group
  // During oldest's hook, its own buffer is current. The screen is current again once the pass
  // ends.
  EXPECT_EQ(seen, other);
  EXPECT_EQ(TBBuffer::Current(), screen);
  EXPECT_EQ(newest->redraw, 1u);
  EXPECT_EQ(oldest->redraw, 0u);
  EXPECT_EQ(TBDrawHotspots(0, 0), 2);  // the timed one and the newest once more
  EXPECT_EQ(TBDrawHotspots(0, 0), 1);  // the timed one alone
  EXPECT_EQ(timed->draws, 3);
  EXPECT_EQ(idle->draws, 0);
  // By id and by group, whatever their counts.
  EXPECT_EQ(TBDrawHotspots(4, 0), 1);
  EXPECT_EQ(idle->draws, 1);
  // Group 10 holds timed and oldest, so 2 are drawn.
  EXPECT_EQ(TBDrawHotspots(0, 10), 2);
  EXPECT_EQ(TBDrawHotspots(0, 99), 0);
}

TEST_F(HotspotTest, APainterRemovingItselfHandsTheWalkToItsPredecessor) {
  ProbeHotspot* a = Add(0, 0, 5, 5, 3, 1, TBHS_TIMED);
  ProbeHotspot* b = Add(0, 0, 5, 5, 2, 1, TBHS_TIMED);
  ProbeHotspot* c = Add(0, 0, 5, 5, 1, 1, TBHS_TIMED);
  b->drawHook = [](TBHotspot* h) {
    static_cast<ProbeHotspot*>(h)->log->push_back("hook " + std::to_string(h->id));
    TBRemoveHotspots(h->id, 0);
  };
  EXPECT_EQ(TBDrawHotspots(0, 0), 3);
  // The walk goes from the tail: 1, then 2, which removes itself, then 3, which is reached through
  // 2's old predecessor.
  EXPECT_EQ(log, (std::vector<std::string>{"draw 1", "hook 2", "draw 3"}));
  EXPECT_EQ(a->draws + c->draws, 2);
}

TEST_F(HotspotTest, CaptureMovesOnlyWhenTheHolderLetsGo) {
  ProbeHotspot* a = Add(0, 0, 5, 5, 1, 1);
  ProbeHotspot* b = Add(0, 0, 5, 5, 2, 1);
  // A hotspot takes the capture when it gains it and lets go when it loses it.
  auto take = [](ProbeHotspot* p) {
    // The last event decides the action. A gain takes the capture. A loss gives it up only when
    // the probe's answer is 0.
    const uint32_t last = p->events.back();
    if (last == TBEV_GAIN) TBEvents.captureHolder = p;
    if (last == TBEV_LOSE && p->answer == 0) TBEvents.captureHolder = nullptr;
  };
  a->onEvent = take;
  b->onEvent = take;
  EXPECT_TRUE(TBSetFocus(1));
  EXPECT_EQ(TBGetCapture(), a);
  EXPECT_TRUE(TBSetFocus(2));
  EXPECT_EQ(a->events, (std::vector<uint32_t>{TBEV_GAIN, TBEV_LOSE}));
  EXPECT_EQ(TBGetCapture(), b);
  b->answer = 0x10;  // keeps it
  // With its answer at 0x10, b keeps the capture. The focus change is refused, and a gets nothing
  // more.
  EXPECT_FALSE(TBSetFocus(1));
  EXPECT_EQ(TBGetCapture(), b);
  EXPECT_EQ(a->events.size(), 2u);
  b->answer = 0;
  // Clearing the focus answers false, but b now lets go, so the capture ends.
  EXPECT_FALSE(TBSetFocus(0));
  EXPECT_EQ(TBGetCapture(), nullptr);
}

TEST_F(HotspotTest, FocusButtonWithNotifyMovesThePointerAndSendsGain) {
  TBBuffer* shifted = MakeBuffer(100, 100);
  shifted->presentX = 3;
  shifted->presentY = 4;
  mouse.frame = shifted;
  ProbeHotspot* a = Add(10, 20, 30, 40, 1, 1);
  a->buffer = shifted;
  ProbeHotspot* b = Add(0, 0, 8, 8, 2, 1);
  // The answer is the previous focus id, 0. Without notify, the pointer stays and no event is
  // sent.
  EXPECT_EQ(TBSetFocusButton(1, false), 0u);
  EXPECT_EQ(TBGetFocusId(), 1u);
  EXPECT_TRUE(a->events.empty());
  EXPECT_TRUE(mouse.moves.empty());
  // Both id 0 and an id that is not listed leave the focus on 1.
  EXPECT_EQ(TBSetFocusButton(0, true), 1u);
  EXPECT_EQ(TBSetFocusButton(77, true), 1u);  // no such hotspot: nothing changes
  EXPECT_EQ(TBGetFocusId(), 1u);

  // Refocusing the id that already has the focus still moves the pointer and sends TBEV_GAIN,
  // because notify is true.
  EXPECT_EQ(TBSetFocusButton(1, true), 1u);
  // The centre (25, 40) less the buffer's offset; no window to convert through.
  EXPECT_EQ(mouse.moves, (std::vector<std::pair<int, int>>{{22, 36}}));
  EXPECT_EQ(TBEvents.current.pointerX, 22);
  EXPECT_EQ(TBEvents.current.pointerBuffer, shifted);
  EXPECT_EQ(a->events, (std::vector<uint32_t>{TBEV_GAIN}));

  // A key hook that takes the gain keeps the pointer where it is.
  b->keyHook = [](TBHotspot*, int32_t code) { return code == static_cast<int32_t>(TBEV_GAIN) ? 1 : 0; };
  EXPECT_EQ(TBSetFocusButton(2, true), 1u);
  EXPECT_EQ(mouse.moves.size(), 1u);
  EXPECT_TRUE(b->events.empty());
  EXPECT_EQ(TBGetFocusId(), 2u);

  TBMovePointerToHotspot(1, 2, TBHS_CENTRE);
  // The x is a's left edge 10 plus 2, less the offset 3. The y is a's centre 40, less 4.
  EXPECT_EQ(mouse.moves.back(), (std::pair<int, int>{9, 36}));
}

TEST_F(HotspotTest, DefaultAndCancelIdsPreferTheFocusedGroup) {
  Add(0, 0, 5, 5, 1, 9, TBHS_DEFAULT);
  Add(0, 0, 5, 5, 2, 5, TBHS_FOCUSABLE);
  Add(0, 0, 5, 5, 3, 5, TBHS_DEFAULT | TBHS_CANCEL);
  // The answer is the previous focus, 0. With no focus yet, the first TBHS_DEFAULT in the list is
  // chosen, which is 1, because group 9 comes first.
  EXPECT_EQ(TBSetFocusButton(TBFOCUS_DEFAULT, false), 0u);
  EXPECT_EQ(TBGetFocusId(), 1u);  // no focus yet: the first in the list
  TBSetFocusButton(2, false);
  // With the focus in group 5, that group's default, 3, wins over 1.
  TBSetFocusButton(TBFOCUS_DEFAULT, false);
  EXPECT_EQ(TBGetFocusId(), 3u);
  TBRemoveHotspots(3, 0);
  TBSetFocusButton(2, false);
  // No hotspot is marked TBHS_CANCEL any more, so the focus stays on 2 and that id is answered.
  EXPECT_EQ(TBSetFocusButton(TBFOCUS_CANCEL, false), 2u);
  EXPECT_EQ(TBGetFocusId(), 2u);  // no cancel button anywhere
}

TEST_F(HotspotTest, CancelWithoutACancelButtonChoosesNothing) {
  Add(0, 0, 5, 5, 1, 1, TBHS_FOCUSABLE);
  Add(10, 0, 5, 5, 2, 1, TBHS_FOCUSABLE | TBHS_DEFAULT);
  TBSetFocusButton(1, false);
  EXPECT_EQ(TBNavigateFocus(255, 0), 0u);
  EXPECT_EQ(TBGetFocusId(), 1u);
  // Code 252, which is Return in a later test, goes to the default button, because nothing
  // focusable is under the pointer.
  EXPECT_EQ(TBNavigateFocus(252, 0), 2u);  // no pointer candidate: the default button
  EXPECT_EQ(TBGetFocusId(), 2u);
  EXPECT_EQ(TBNavigateFocus(1, 0), 2u);
  EXPECT_EQ(TBNavigateFocus(65, 0), 0u);
  EXPECT_EQ(TBGetFocusId(), 2u);
}

TEST_F(HotspotTest, NearestInADirectionScoresByDistanceAndTiesGoToTheHead) {
  struct Case {
    const char* name;
    int code;
    std::vector<std::vector<int>> others;  // x, y, w, h; ids count down from 10 in list order
    uint32_t expected;
  };
  const Case cases[] = {
      {"right, equal scores", 138, {{60, 0, 20, 20}, {60, 0, 20, 20}}, 10},
      {"right, nearer wins", 138, {{90, 0, 20, 20}, {60, 0, 20, 20}}, 9},
      {"right, behind is refused", 138, {{-60, 0, 20, 20}}, 0},
      {"right, off-row pays the square", 138, {{60, 100, 20, 20}, {150, 0, 20, 20}}, 9},
      {"down, same column", 139, {{0, 60, 20, 20}, {60, 30, 20, 20}}, 10},
      {"up", 136, {{0, -40, 20, 20}, {0, 60, 20, 20}}, 10},
      {"left, zero score uses the cross axis", 137, {{0, -30, 20, 20}, {0, 30, 20, 20}}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is reset before probes.clear() frees the probes, so the list never holds freed
    // hotspots.
    TBHotspotResetForTests();
    probes.clear();
    Add(0, 0, 20, 20, 1, 1, TBHS_FOCUSABLE);
    uint32_t id = 10;
    for (const auto& r : c.others) Add(r[0], r[1], r[2], r[3], id--, 1, TBHS_FOCUSABLE);
    // In the right-hand cases, ids 2 and 3 lie nearer than 60 but are never chosen: 2 is disabled
    // and 3 is not focusable.
    Add(25, 0, 20, 20, 2, 1, TBHS_FOCUSABLE | TBHS_DISABLED);
    Add(25, 0, 20, 20, 3, 1);  // not focusable
    TBSetFocusButton(1, false);
    EXPECT_EQ(TBNavigateFocus(c.code, 0), c.expected);
  }
}

TEST_F(HotspotTest, NextInOrderFollowsTheNavigationOrderAndWrapsOnce) {
  ProbeHotspot* only = Add(0, 0, 5, 5, 4, 1, TBHS_FOCUSABLE);
  TBSetFocusButton(4, false);
  // When the only hotspot in the order is the focus itself, it is returned.
  EXPECT_EQ(TBNextInOrder(1, 0), 4u);  // the only one, though it holds the focus
  only->navOrder = 5;
  Add(0, 0, 5, 5, 3, 1, TBHS_FOCUSABLE)->navOrder = 1;
  Add(0, 0, 5, 5, 2, 1, TBHS_FOCUSABLE | TBHS_DISABLED)->navOrder = 3;
  Add(0, 0, 5, 5, 1, 1, TBHS_FOCUSABLE)->navOrder = 9;
  Add(0, 0, 5, 5, 7, 1);  // not focusable
  Add(0, 0, 5, 5, 8, 2, TBHS_FOCUSABLE)->navOrder = 0;
  // Order: 3 (1), 2 (3, disabled), 4 (5), 1 (9); group 2 only with TBNAV_ALL_GROUPS.
  TBSetFocusButton(3, false);
  EXPECT_EQ(TBNextInOrder(1, 0), 4u);
  TBSetFocusButton(1, false);
  // Starting from 1, the last in the order, there is no next one unless wrapping is allowed.
  EXPECT_EQ(TBNextInOrder(1, 0), 0u);
  EXPECT_EQ(TBNextInOrder(1, TBNAV_WRAP), 3u);
  EXPECT_EQ(TBNextInOrder(1, TBNAV_ALL_GROUPS), 8u);
  EXPECT_EQ(TBNextInOrder(1, TBNAV_BACKWARD), 4u);
  TBSetFocusButton(3, false);
  EXPECT_EQ(TBNextInOrder(1, TBNAV_BACKWARD), 0u);
  EXPECT_EQ(TBNextInOrder(1, TBNAV_BACKWARD | TBNAV_WRAP), 1u);
  // With TBNAV_SAME_ORDER and wrapping, the walk comes back round to the focus, and the answer is
  // 0.
  EXPECT_EQ(TBNextInOrder(1, TBNAV_SAME_ORDER | TBNAV_WRAP), 0u);  // back at the start
  // Tab through navigation, Shift-Tab back.
  TBSetFocusButton(4, false);
  EXPECT_EQ(TBNavigateFocus(250, TBNAV_WRAP), 1u);
  EXPECT_EQ(TBNavigateFocus(250, TBNAV_WRAP), 3u);
  EXPECT_EQ(TBNavigateFocus(250, TBNAV_WRAP | TBNAV_BACKWARD), 1u);
  // A focus outside the order starts from the next one of its group that is in it.
  TBSetFocusButton(7, false);
  // Hotspot 7 has no place in the order, so the walk starts from 4 and the next one is 1.
  EXPECT_EQ(TBNextInOrder(1, 0), 1u);  // starts at 4
}

TEST_F(HotspotTest, ReturnOverAFocusableButtonClicksItInTheSameFrame) {
  ProbeHotspot* a = Add(0, 0, 50, 50, 1, 1, TBHS_FOCUSABLE);
  ProbeHotspot* b = Add(100, 0, 50, 50, 2, 1, TBHS_FOCUSABLE | TBHS_DEFAULT);
  TBProcessHotspots(0);
  PointAt(10, 10, screen);
  input.keyCode = 252;
  // Return over a, which is focusable, gives a the focus and clicks it in this same frame.
  Frame(0);
  EXPECT_EQ(a->clicks, 1);
  EXPECT_EQ(a->events, (std::vector<uint32_t>{TBEV_INSIDE}));
  EXPECT_TRUE(b->events.empty());
  EXPECT_EQ(TBGetFocusId(), 1u);
  EXPECT_TRUE(mouse.moves.empty());  // the pointer stays

  // Away from every button Return goes to the default button: the pointer moves onto it and
  // it is clicked.
  mouse.frame = screen;
  PointAt(300, 150, screen);
  input.keyCode = 252;
  Update();
  const int32_t target = TBRouteEvent();
  // Routing and processing the event separately shows the answer 2, the default button's id.
  EXPECT_EQ(TBProcessEvent(target, 0x1000), 2);
  // (125, 25) is b's centre, (100 + 25, 0 + 25). The screen has no offset.
  EXPECT_EQ(mouse.moves.back(), (std::pair<int, int>{125, 25}));
  TBProcessHotspots(0);
  EXPECT_EQ(b->clicks, 1);
  // Losing the focus sends a TBEV_LOSE.
  EXPECT_EQ(a->events, (std::vector<uint32_t>{TBEV_INSIDE, TBEV_LOSE}));
  // Shift+Return chooses but does not click.
  PointAt(300, 150, screen);
  input.keyCode = 252;
  input.modifiers = TBMOD_SHIFT;
  // The modifier is set on the script, so this Frame sees Shift+Return. The default button is
  // chosen but its click count does not rise.
  Frame(0);
  EXPECT_EQ(b->clicks, 1);
}

TEST_F(HotspotTest, RoutingAsksTheCaptureTheFocusThenTheBindings) {
  ProbeHotspot* holder = Add(0, 0, 5, 5, 1, 1);
  ProbeHotspot* focus = Add(0, 0, 5, 5, 2, 7, TBHS_FOCUSABLE);
  TBSetFocusButton(2, false);
  // Nothing answers, and the answer 0 means no target.
  EXPECT_EQ(TBRouteEvent(), 0);
  static int32_t bindingAnswer;
  static int bindingCalls;
  bindingCalls = 0;
  // Bindings take plain function pointers, so the handler's state is kept in statics.
  auto handler = [](TBHotspot*, int32_t) {
    ++bindingCalls;
    return bindingAnswer;
  };
  TBAddKeyBinding({handler, 9, 0, 0});  // another group: never asked
  TBAddKeyBinding({handler, 7, 0, 0});
  bindingAnswer = 2;  // the focus itself: no target
  EXPECT_EQ(TBRouteEvent(), 0);
  EXPECT_EQ(bindingCalls, 1);
  bindingAnswer = 40;
  EXPECT_EQ(TBRouteEvent(), 40);
  bindingAnswer = -1;
  EXPECT_EQ(TBRouteEvent(), -1);
  TBRemoveKeyBindings(handler);
  // The range 2 to 3 contains the focus's id, so this binding is asked even though it names group
  // 9.
  TBAddKeyBinding({handler, 9, 2, 3});  // the focus's id in range, whatever the group
  bindingAnswer = 41;
  EXPECT_EQ(TBRouteEvent(), 41);
  focus->keyHook = [](TBHotspot*, int32_t) { return 5; };
  // A key hook on the focus answers before any binding.
  EXPECT_EQ(TBRouteEvent(), 5);
  TBEvents.captureHolder = holder;
  holder->keyHook = [](TBHotspot*, int32_t code) { return code == 1 ? 6 : 0; };
  // The capture holder is asked before the focus.
  EXPECT_EQ(TBRouteEvent(), 6);
  // One binding remains, the one added at 1149; the call at 1148 already removed the first two.
  EXPECT_EQ(TBRemoveKeyBindings(handler), 1);
}

TEST_F(HotspotTest, NavigationFlagsFocusThePointerCandidateAndPress) {
  Add(0, 0, 50, 50, 3, 1, TBHS_FOCUSABLE | TBHS_HIDDEN);
  Add(0, 0, 50, 50, 2, 1, TBHS_FOCUSABLE);
  Add(0, 0, 50, 50, 1, 1);
  PointAt(20, 30, screen);
  Update();
  // Without flags, nothing is focused, even though focusable hotspots lie under the pointer.
  EXPECT_EQ(TBNavigateFocus(0, 0), 0u);
  EXPECT_EQ(TBGetFocusId(), 0u);
  EXPECT_EQ(TBNavigateFocus(0, TBNAV_POINTER_FOCUS | TBNAV_DOUBLE), 0u);
  // Hidden 3 is passed over, and 1 is not focusable, so 2 is the pointer's candidate.
  EXPECT_EQ(TBGetFocusId(), 2u);
  // TBNAV_DOUBLE writes a pressed double click into the current event, at the pointer's position
  // and in its buffer.
  EXPECT_EQ(TBEvents.current.buttons[0], TBBUTTON_PRESSED | TBBUTTON_DOUBLE);
  EXPECT_EQ(TBEvents.current.clickX, 20);
  EXPECT_EQ(TBEvents.current.clickY, 30);
  EXPECT_EQ(TBEvents.current.clickBuffer, screen);
  EXPECT_TRUE(TBEvents.active);
}

}  // namespace
