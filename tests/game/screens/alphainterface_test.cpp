/*
 * Checks the dimming layer's stack: pushes move one shared layer to each new priority and count a
 * level, pops restore the previous priority, and the last pop deletes the layer. PushAlphaUnder
 * places the layer below a screen's buffer in the draw list, so it is drawn first. TearDown pops
 * every level and resets TheScreens, so no layer carries into the next test.
 */
#include "game/screens/alphainterface.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/screens/globals.h"
#include "game/screens/proginterface.h"
#include "game/world/facetbuffer.h"
#include "toolbox/tbpixel.h"

namespace {

class AlphaInterfaceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (TheScreens.alphaLayer != nullptr) PopAlphaInterface();
    TheScreens = ScreenState{};
  }
  // -1 means no layer, as after the last pop.
  static int32_t Priority() { return TheScreens.alphaLayer != nullptr ? TheScreens.alphaLayer->priority : -1; }
};

TEST_F(AlphaInterfaceTest, PushesMoveOneLayerUpAndPopsMoveItBackUntilTheLastDeletesIt) {
  PushAlphaInterface(450);
  AlphaInterface* layer = TheScreens.alphaLayer;
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->image.width, 804);
  EXPECT_EQ(layer->image.height, 604);
  EXPECT_EQ(layer->fillColour.a, 128);
  EXPECT_EQ(layer->fillColour.r + layer->fillColour.g + layer->fillColour.b, 0);
  PushAlphaInterface(550);
  EXPECT_EQ(TheScreens.alphaLayer, layer) << "the same layer moves";
  EXPECT_EQ(Priority(), 550);
  EXPECT_EQ(AlphaLevels(), 2);
  // Expected priority and level count after each pop: 450 and 1 restore the first push; then none,
  // twice.
  const struct {
    int32_t priority;
    int32_t levels;
  } pops[] = {{450, 1}, {-1, 0}, {-1, 0}};  // the third pop finds no layer
  for (const auto& p : pops) {
    PopAlphaInterface();
    EXPECT_EQ(Priority(), p.priority);
    EXPECT_EQ(AlphaLevels(), p.levels);
  }
}

TEST_F(AlphaInterfaceTest, TheLayerLiesInTheDrawListBelowTheBufferItDims) {
  auto owned = std::make_unique<FacetBuffer>(40, 30, TBPF_8888, true);
  FacetBuffer* dialog = owned.get();
  dialog->SetPriority(600, true);
  ProgInterface screen;
  screen.buffer = dialog;
  PushAlphaUnder(&screen);
  // The dialog's priority of 600 puts the layer at 550 here.
  EXPECT_EQ(Priority(), 550);
  const TBArray<FacetBuffer*>& list = FacetBuffer::List();
  int layerAt = -1, dialogAt = -1;
  for (int i = 0; i < list.count; ++i) {
    if (list.data[i] == TheScreens.alphaLayer) layerAt = i;
    if (list.data[i] == dialog) dialogAt = i;
  }
  EXPECT_LT(layerAt, dialogAt) << "drawn before, so under";
  screen.buffer = nullptr;
  PushAlphaUnder(&screen);
  EXPECT_EQ(AlphaLevels(), 1) << "a screen without a buffer pushes nothing";
}

}  // namespace
