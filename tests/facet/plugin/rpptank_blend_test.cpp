// The tank's blended render callback: a tank that blends by vertex alpha draws through the
// atomic's default render between its own blend functions; any other tank is passed straight
// through, the render state untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "facet/core/badevice.h"
#include "facet/driver/d3d8/d3d8rendst.h"
#include "facet/plugin/rpptank.h"
#include "facet/plugin/rpptank_fixture.h"

namespace {

struct Blends {
  uintptr_t src, dst;
};
std::vector<Blends> gDrawn;

Atomic* recordingRender(Atomic* atomic) {
  Blends b{};
  baimmedi_RenderStateGet(ENGINESTATE_SRCBLEND, &b.src);
  baimmedi_RenderStateGet(ENGINESTATE_DESTBLEND, &b.dst);
  gDrawn.push_back(b);
  return atomic;
}

Blends current() {
  Blends b{};
  baimmedi_RenderStateGet(ENGINESTATE_SRCBLEND, &b.src);
  baimmedi_RenderStateGet(ENGINESTATE_DESTBLEND, &b.dst);
  return b;
}

TEST_F(PTankTest, OnlyATankBlendingByVertexAlphaDrawsBetweenItsBlends) {
  struct Case {
    int32_t vertexAlphaBlend;
    int32_t answer;       // 0: drawn here, 1: passed through
    size_t drawn;
  } cases[] = {{1, 0, 1}, {0, 1, 0}};
  Atomic* atomic = Tank(4, PTANK_POSITION);
  ASSERT_NE(atomic, nullptr);
  PTankAtomicData* tank = rpptank_AtomicGetTankData(atomic);
  ASSERT_NE(tank, nullptr);
  tank->defaultRenderCallBack = recordingRender;
  BeginFrame();  // the render state is the camera update's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertexAlphaBlend ? "blending by vertex alpha" : "not blending");
    gDrawn.clear();
    d3d8rendst_SetSrcBlend(D3DBLEND_ONE);
    d3d8rendst_SetDestBlend(D3DBLEND_ZERO);
    const Blends before = current();
    PTankData data = tank->publicData;
    data.srcBlend = D3DBLEND_SRCALPHA;
    data.dstBlend = D3DBLEND_INVSRCALPHA;
    data.vertexAlphaBlend = c.vertexAlphaBlend;
    EXPECT_EQ(ptank_RenderWithBlend(atomic, &data), c.answer);
    ASSERT_EQ(gDrawn.size(), c.drawn) << "expected the default render called " << c.drawn << " time(s)";
    if (c.drawn != 0) {
      EXPECT_EQ(gDrawn[0].src, uintptr_t{D3DBLEND_SRCALPHA}) << "the tank's source blend while drawing";
      EXPECT_EQ(gDrawn[0].dst, uintptr_t{D3DBLEND_INVSRCALPHA}) << "the tank's destination blend while drawing";
    }
    const Blends after = current();
    EXPECT_EQ(after.src, before.src) << "the source blend given back";
    EXPECT_EQ(after.dst, before.dst) << "the destination blend given back";
  }
  EndFrame();
  tank->defaultRenderCallBack = baclump_AtomicDefaultRender;
}

}  // namespace
