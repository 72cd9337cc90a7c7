// What the script harness reads of the game as the shipped program wires it: the rod's states.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/shell/fishing.h"
#include "game/sim/fish.h"
#include "game/sim/pole.h"
#include "game/world/player.h"

namespace {

class ScriptStateTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = ThePlayer.pole; }
  void TearDown() override { ThePlayer.pole = saved_; }
  Pole* saved_ = nullptr;
};

TEST_F(ScriptStateTest, TheStrainIsTheLinesStrainInWholeUnitsWhileAFishIsOnAndTheHookedFlagApart) {
  Pole pole(kPoleModels[0]);
  Fish fish;
  ThePlayer.pole = &pole;
  const struct {
    bool on;
    float strain;
    int32_t hooked, reads;
  } cases[] = {{true, 23.7f, 1, 23}, {true, 0.4f, 1, 0}, {true, 39.0f, 1, 39}, {false, 23.7f, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.on) + " " + std::to_string(c.strain));
    pole.hookedFish = c.on ? &fish : nullptr;
    pole.strain = c.strain;
    int32_t value = -1;
    ASSERT_TRUE(ScriptGameState("strain", &value));
    EXPECT_EQ(value, c.reads);
    ASSERT_TRUE(ScriptGameState("hooked", &value));
    EXPECT_EQ(value, c.hooked);
  }
  pole.hookedFish = nullptr;
  // Without a rod the game has neither state.
  ThePlayer.pole = nullptr;
  int32_t value = -1;
  EXPECT_FALSE(ScriptGameState("strain", &value));
  EXPECT_FALSE(ScriptGameState("hooked", &value));
}

}  // namespace
