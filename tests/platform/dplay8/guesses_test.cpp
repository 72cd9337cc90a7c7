// The pause wrong passwords earn: free guesses, then a doubling pause up to its cap, for the
// guessing address alone, forgotten on a right password or after long quiet.
#include <gtest/gtest.h>

#include "platform/dplay8/guesses.h"

namespace {

using dp8::PasswordGuard;

constexpr uint32_t kGuesser = 0x7F000001;
constexpr uint32_t kOther = 0x7F000002;

TEST(PasswordGuard, PauseStartsAfterTheFreeGuessesDoublesAndStopsAtItsCap) {
  struct Case {
    uint32_t wrong;
    uint64_t pause;
  };
  // Each case gives a count of wrong guesses, all made at the same instant, and the pause expected
  // after them, with a cap of 1500 ms. Three guesses are free, the fourth brings 250 ms, then it
  // doubles to 500 and 1000, and a seventh would give 2000 but is held to 1500.
  const Case cases[] = {{1, 0}, {3, 0}, {4, 250}, {5, 500}, {6, 1000}, {7, 1500}, {40, 1500}};
  for (const Case& c : cases) {
    PasswordGuard guard;
    const uint64_t now = 10000;
    for (uint32_t i = 0; i < c.wrong; ++i) guard.Wrong(kGuesser, now, 1500);
    // CheckableAt answers 0 for an address that may try at once. Otherwise it answers the time it
    // may try again, which here is now plus the pause, since every guess fell at now.
    EXPECT_EQ(guard.CheckableAt(kGuesser), c.pause == 0 ? 0 : now + c.pause) << c.wrong << " wrong guesses";
  }
}

TEST(PasswordGuard, AnotherAddressIsNeverPaused) {
  PasswordGuard guard;
  for (int i = 0; i < 10; ++i) guard.Wrong(kGuesser, 5000, 1000);
  EXPECT_GT(guard.CheckableAt(kGuesser), 5000u);
  EXPECT_EQ(guard.CheckableAt(kOther), 0u);
}

TEST(PasswordGuard, ARightPasswordOrAnHourOfQuietForgetsTheAddress) {
  PasswordGuard guard;
  for (int i = 0; i < 6; ++i) guard.Wrong(kGuesser, 5000, 1000);
  guard.Right(kGuesser);
  EXPECT_EQ(guard.CheckableAt(kGuesser), 0u);

  for (int i = 0; i < 6; ++i) guard.Wrong(kGuesser, 5000, 1000);
  // A guess from another address, made kForgetMs after the guesser's last one, must leave the
  // quiet guesser forgotten, so only kOther stays remembered.
  guard.Wrong(kOther, 5000 + PasswordGuard::kForgetMs, 1000);
  EXPECT_EQ(guard.CheckableAt(kGuesser), 0u);
  EXPECT_EQ(guard.remembered(), 1u);
}

TEST(PasswordGuard, RemembersABoundedNumberOfAddresses) {
  PasswordGuard guard;
  // Three times as many distinct addresses as the limit, each guessing once at a later time. The
  // count kept must still stay within kAddresses.
  for (uint32_t ip = 0; ip < 3 * PasswordGuard::kAddresses; ++ip) guard.Wrong(0x0A000000 + ip, 1000 + ip, 1000);
  EXPECT_LE(guard.remembered(), PasswordGuard::kAddresses);
}

}  // namespace
