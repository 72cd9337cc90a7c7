// The model writer's effect models read over a table of inputs (whole, cut short, with hostile
// chunk lengths) through memory, file and caller streams, compared with digests recorded from
// the readers as first written.
#include <gtest/gtest.h>

#include <vector>

#include "facet/chunk_reads_table.h"
#include "facet/plugin/rpmatfx_fixture.h"
#include "tools/modelwriter/modelwriter.h"

namespace {

TEST_F(MatFXTest, EffectModelsReadAsRecorded) {
  struct Case {
    const char* what;
    Clump* (*make)();
    uint64_t digest;  // recorded
  };
  const Case cases[] = {
      {"sheen", ModelwriterSheen, 0x1b2bf0d7f8f211d6},
      {"dual", ModelwriterDual, 0xe644b37fdda48dd5},
      {"bump", ModelwriterBump, 0xa3c999f5a082d3fd},
      {"bump under the environment map", ModelwriterBumpEnv, 0x8e1592f59205eed0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = owned(c.make());
    ASSERT_NE(model, nullptr);
    const std::vector<uint8_t> bytes = ModelwriterClumpBytes(model.get());
    model.reset();
    const uint64_t got = chunkreads::SweepReads(bytes, chunkreads::ReadClumpBack, 20, true);
    EXPECT_EQ(got, c.digest) << std::hex << "expected 0x" << c.digest << ", got 0x" << got;
  }
}

}  // namespace
