// The hotspot list over a table of scripted sequences (adds of single hotspots and chains, with
// given and free ids, refusals, removals by id and by group, group moves), compared with digests
// recorded from the list as it was first written: every answer, the list's order both ways, ids,
// groups, buffers and flags after every step.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/interface/interface_fixture.h"
#include "toolbox/interface/tbhotspot.h"

namespace {

class HotspotDigest {
 public:
  void Add(uint64_t v) {
    // Each of the eight bytes of v, lowest first, is xor-ed into the value, and the value is then
    // multiplied. Both the order of the values and the order of the bytes change the result.
    for (int i = 0; i < 8; ++i) value_ = (value_ ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

// The scripts draw their steps from a seeded generator.
struct Generator {
  uint32_t state;
  uint32_t Next(uint32_t below) {
    // This is a linear congruential step. The top 24 bits of the state are scaled into [0, below).
    // For example, with state >> 8 = 0x800000 and below = 4, the result is 0x800000 * 4 >> 24 = 2.
    state = state * 1664525u + 1013904223u;
    return static_cast<uint32_t>((uint64_t{state >> 8} * below) >> 24);
  }
};

enum class Ids { kFree, kRising, kFalling, kScattered, kNearTheTop };

struct Script {
  const char* what;
  uint32_t seed;
  int steps;
  // When groups is 0, the group lambda builds one from 24 random bits and 8 more, which covers
  // nearly the whole 32-bit range.
  uint32_t groups;      // groups 1 ... groups (0: any value)
  Ids ids;
  uint32_t removeEvery;  // 0: never remove
  // Each digest is compared with Run's result for the same script.
  uint64_t digest;       // recorded
};

class HotspotTable : public InterfaceTest {
 protected:
  void TearDown() override {
    TBHotspotResetForTests();
    InterfaceTest::TearDown();
  }

  void Record(HotspotDigest& d) {
    uint64_t count = 0;
    for (TBHotspot* h = TBFirstHotspot(); h != nullptr; h = h->next, ++count) {
      // For each entry, the digest takes its id and group packed into one value, its flags,
      // whether its buffer is the screen, and its predecessor's id (all ones for the head). The
      // final count and a tail-to-head walk of ids check the back links too.
      d.Add(uint64_t{h->id} << 32 | h->group);
      d.Add(h->flags);
      d.Add(h->buffer == screen ? 1 : 0);
      d.Add(h->prev != nullptr ? h->prev->id : 0xFFFFFFFFu);
    }
    d.Add(count);
    for (TBHotspot* h = TBLastHotspot(); h != nullptr; h = h->prev) d.Add(h->id);
  }

  uint64_t Run(const Script& s) {
    Generator g{s.seed};
    HotspotDigest d;
    std::vector<std::unique_ptr<TBHotspot>> made;
    uint32_t rising = 1, falling = 0x7FFFFFF0u;
    auto group = [&]() -> uint32_t {
    if (s.groups != 0) return 1 + g.Next(s.groups);
    const uint32_t high = g.Next(0xFFFFFF);
    return high * 256 + g.Next(256);
  };
    auto id = [&]() -> uint32_t {
      switch (s.ids) {
        // One draw in eight gives an id from 1 to 40. Otherwise the id is 0, leaving the list to
        // choose one.
        case Ids::kFree: return g.Next(8) == 0 ? 1 + g.Next(40) : 0;
        case Ids::kRising: return rising += 1 + g.Next(2);
        case Ids::kFalling: return falling -= 1 + g.Next(2);
        case Ids::kScattered: return 1 + g.Next(5000);
        // A third of the time the id is 0. Otherwise it is one of the six largest 32-bit values,
        // which exercises ids near overflow.
        case Ids::kNearTheTop: return g.Next(3) == 0 ? 0 : 0xFFFFFFFFu - g.Next(6);
      }
      return 0;
    };
    for (int step = 0; step < s.steps; ++step) {
      // When removeEvery is 4, steps 3, 7, 11 and so on remove or move instead of adding.
      if (s.removeEvery != 0 && step % s.removeEvery == s.removeEvery - 1) {
        TBHotspot* listed = TBFirstHotspot();
        // The walk goes up to 63 entries in. If the list is shorter, the step ends without
        // recording anything.
        for (uint32_t k = g.Next(64); listed != nullptr && k > 0; --k) listed = listed->next;
        if (listed == nullptr) continue;
        const uint32_t how = g.Next(3);
        if (how == 0) {
          // The digest takes whether removing by id returned exactly the listed hotspot.
          d.Add(TBRemoveHotspots(listed->id, 0) == listed);
        } else if (how == 1) {
          uint32_t removed = 0;
          // Removing by group returns the removed hotspots as a chain, and its length is what gets
          // recorded.
          for (TBHotspot* h = TBRemoveHotspots(0, listed->group); h != nullptr; h = h->next) ++removed;
          d.Add(removed);
        } else {
          // Half the time the move names the listed id. Otherwise the id is 0 and the whole group
          // moves.
          const uint32_t id = g.Next(2) == 0 ? listed->id : 0;
          const uint32_t newGroup = group();
          d.Add(static_cast<uint64_t>(TBSetHotspotGroup(id, listed->group, newGroup)));
        }
        Record(d);
        continue;
      }
      // One hotspot, or a chain of two to four.
      const uint32_t members = g.Next(4) == 0 ? 2 + g.Next(3) : 1;
      TBHotspot* chain = nullptr;
      TBHotspot* last = nullptr;
      for (uint32_t m = 0; m < members; ++m) {
        // One draw after another: argument order is the compiler's.
        const uint32_t givenId = id();
        const uint32_t givenGroup = group();
        const uint32_t flags = g.Next(2) == 0 ? uint32_t{TBHS_ALWAYS} : 0u;
        made.push_back(std::make_unique<TBHotspot>(0, 0, 4, 4, givenId, givenGroup, flags));
        TBHotspot* h = made.back().get();
        // Record only compares this pointer with the screen, so any distinct address makes the
        // hotspot's buffer differ from the screen.
        if (g.Next(5) == 0) h->buffer = reinterpret_cast<TBBuffer*>(&made);  // a buffer of its own
        if (last != nullptr) last->next = h; else chain = h;
        last = h;
      }
      // TBAddHotspot's answer is part of the digest, so refused ids change it.
      d.Add(static_cast<uint64_t>(TBAddHotspot(chain)));
      Record(d);
    }
    // The hotspots in made are freed when Run returns, so the list must be emptied before they go.
    TBHotspotResetForTests();
    return d.value();
  }
};

TEST_F(HotspotTable, ListsAreTheRecordedOnes) {
  const Script scripts[] = {
      {"free ids in a few groups", 1, 400, 3, Ids::kFree, 0, 0xc34328b676c82855},
      {"rising ids in one group", 2, 600, 1, Ids::kRising, 0, 0x629fdec1afb8aa1f},
      {"falling ids in one group", 3, 600, 1, Ids::kFalling, 0, 0xc4e0e0c8f4efab24},
      {"scattered ids and groups, some refused", 4, 800, 40, Ids::kScattered, 0, 0x5392623615b18272},
      {"rising ids in many groups with removals", 5, 900, 12, Ids::kRising, 7, 0xf0cb56c30b3f33c2},
      {"free ids with removals and moves", 6, 900, 5, Ids::kFree, 4, 0xf145d4da410be98b},
      {"scattered ids with removals", 7, 700, 9, Ids::kScattered, 3, 0x56135e980e1c6ae0},
      {"ids at the top of the range", 8, 300, 2, Ids::kNearTheTop, 5, 0x69062cd83fedc4a8},
      {"groups of any value", 9, 500, 0, Ids::kScattered, 6, 0x8ac68732d05547ac},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.what);
    // Each script starts from an empty list, because Run resets the list before it returns.
    const uint64_t got = Run(s);
    EXPECT_EQ(got, s.digest) << std::hex << "expected 0x" << s.digest << ", got 0x" << got;
  }
}

}  // namespace
