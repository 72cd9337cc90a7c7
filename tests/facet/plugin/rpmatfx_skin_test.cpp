// The skin's pipeline choice with the material-effects plugin itself attached (in the game's
// order: effects before animation and skin): the rights sub-chunk's type 2 and the effects switch
// read by the skin's always callback give the skin's effect pipeline; without the plugin the
// plain one.
#include <gtest/gtest.h>

#include <vector>

#include "facet/plugin/plugins.h"
#include "facet/plugin/rpmatfx.h"
#include "facet/plugin/rpskin_fixture.h"

namespace {

class SkinAndEffectsTest : public SkinTest {
 protected:
  void beforeOpen() override {
    ClumpTest::beforeOpen();
    ASSERT_EQ(rpmatfx_PluginAttach(), 1);
    ASSERT_EQ(rphanim_PluginAttach(), 1);
    ASSERT_EQ(rpskin_PluginAttach(), 1);
  }
};

Clump* skinnedClump() {
  Geometry* geometry = skinnableGeometry(3, true);
  rpskin_GeometrySetSkin(geometry, rpskin_SkinCreate(3, 1, nullptr, nullptr, nullptr));
  Clump* clump = clumpWith(geometry);
  rpskin_AtomicSetType(atomicsOf(clump)[0], SKIN_TYPE_PLAIN);
  return clump;
}

TEST_F(SkinAndEffectsTest, TheAlwaysCallBackGivesTypeTwoToASkinnedAtomicWithEffectsOn) {
  for (bool effects : {false, true}) {
    auto clump = owned(skinnedClump());
    Atomic* atomic = atomicsOf(clump.get())[0];
    if (effects) {
      ASSERT_EQ(rpmatfx_AtomicEnableEffects(atomic), atomic);
      EXPECT_EQ(atomic->pipeline, effectPipesD3D8_GetPipeline(1));
    }
    EXPECT_EQ(rpskin_AtomicStreamAlways(atomic, 0, 0), atomic);
    EXPECT_EQ(rpskin_AtomicGetType(atomic), effects ? SKIN_TYPE_MATFX : SKIN_TYPE_PLAIN) << effects;
    ASSERT_NE(atomic->pipeline, nullptr);
    EXPECT_EQ(atomic->pipeline->pluginId, PLUGIN_ID_SKIN);

    // Written and read back: the effects switch streams with the atomic and the reader's always
    // callbacks put the atomic on the same pipeline.
    auto back = owned(readClump(clumpBytes(clump.get())));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rpskin_AtomicGetType(atomicsOf(back.get())[0]), effects ? SKIN_TYPE_MATFX : SKIN_TYPE_PLAIN) << effects;
  }
}

TEST_F(SkinAndEffectsTest, RightsOfTypeTwoGiveTheSkinsEffectPipeline) {
  auto clump = owned(skinnedClump());
  Atomic* atomic = atomicsOf(clump.get())[0];
  EXPECT_EQ(rpskin_AtomicStreamRights(atomic, 0, 0, SKIN_TYPE_MATFX), atomic);
  EXPECT_EQ(rpskin_AtomicGetType(atomic), SKIN_TYPE_MATFX);
}

TEST_F(SkinTest, RightsOfTypeTwoWithoutTheEffectsPluginGiveThePlainPipeline) {
  auto clump = owned(skinnedClump());
  Atomic* atomic = atomicsOf(clump.get())[0];
  EXPECT_EQ(rpskin_AtomicStreamRights(atomic, 0, 0, SKIN_TYPE_MATFX), atomic);
  EXPECT_EQ(rpskin_AtomicGetType(atomic), SKIN_TYPE_PLAIN);
}

}  // namespace
