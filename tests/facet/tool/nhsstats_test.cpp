#include "facet/tool/import_fixture.h"

namespace {

using PartitionStatisticsTest = ImportTest;

struct StatsCase {
  const char* name;
  float overlapFraction;
  std::vector<V3d> triangle;  // against the plane y = 0
  int32_t cut, left, right, overlapCut, overlapLeft, overlapRight;
  float leftOverlap, rightOverlap;
};

const StatsCase statsCases[] = {
    {"touching from below, 0.0005 above", 0, {{0, -1, 0}, {1, -1, 0}, {0, 0.0005f, 1}}, 0, 1, 0, 1, 0, 0, 0, 0},
    {"touching from below, on the plane", 0, {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}, 0, 1, 0, 0, 1, 0, 0, 0},
    {"lying in the plane", 0, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 0, 0, 1, 0, 0, 1, 0, 0},
    {"within a thousandth of the plane", 0, {{0, 0, 0}, {1, 0.0009f, 0}, {0, -0.0009f, 1}}, 0, 0, 1, 1, 0, 0, 0, 0},
    {"2 above and 5 below", 0, {{0, 2, 0}, {1, -5, 0}, {0, -5, 1}}, 1, 1, 0, 1, 0, 0, 2, 0},
    {"5 above and 2 below", 0, {{0, 5, 0}, {1, -2, 0}, {0, 5, 1}}, 1, 0, 1, 1, 0, 0, 0, 2},
    {"equal depths count left", 0, {{0, 3, 0}, {1, -3, 0}, {0, 0, 1}}, 1, 1, 0, 1, 0, 0, 3, 0},
    {"reaching within the allowance", 0.25f, {{0, 0.5f, 0}, {1, -3, 0}, {0, -3, 1}}, 1, 1, 0, 0, 1, 0, 0.5f, 0},
    {"reaching past the allowance", 0.25f, {{0, 1.5f, 0}, {1, -3, 0}, {0, -3, 1}}, 1, 1, 0, 1, 0, 0, 1.5f, 0},
    {"above the plane", 0.25f, {{0, 1, 0}, {1, 2, 0}, {0, 3, 1}}, 0, 0, 1, 0, 0, 1, 0, 0},
};

TEST_F(PartitionStatisticsTest, CountsOneTriangleAgainstAPlane) {
  const BoundingBox box = Box({-4, -4, -4}, {4, 4, 4});
  for (const StatsCase& c : statsCases) {
    SCOPED_TRACE(c.name);
    rtimport_ParametersGet()->overlapFraction = c.overlapFraction;
    auto s = owned(MakeSector(c.triangle, {{{0, 1, 2}}}, 1, &box));
    Partition p = {};
    p.type = 4;
    p.value = 0.0f;
    ASSERT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &p), 1);
    EXPECT_EQ(p.maxLeftValue, 4 * c.overlapFraction);
    EXPECT_EQ(p.minRightValue, -4 * c.overlapFraction);
    EXPECT_EQ(p.cutCount, c.cut);
    EXPECT_EQ(p.leftCount, c.left);
    EXPECT_EQ(p.rightCount, c.right);
    EXPECT_EQ(p.overlapCutCount, c.overlapCut);
    EXPECT_EQ(p.overlapLeftCount, c.overlapLeft);
    EXPECT_EQ(p.overlapRightCount, c.overlapRight);
    EXPECT_EQ(p.leftOverlap, c.leftOverlap);
    EXPECT_EQ(p.rightOverlap, c.rightOverlap);
  }
}

TEST_F(PartitionStatisticsTest, VertexFlagsMarkSidesWithinAThousandth) {
  rtimport_ParametersGet()->overlapFraction = 0.5f;
  const BoundingBox box = Box({-4, -4, -4}, {4, 4, 4});
  auto s = owned(MakeSector({{-0.002f, 0, 0}, {-0.0009f, 0, 0}, {0.0009f, 0, 0}, {0.002f, 0, 0}, {3, 0, 0}, {-3, 0, 0}},
                              {}, 1, &box));
  Partition p = Plane(0, 0.0f);
  ASSERT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &p), 1);
  const int32_t side[] = {1, 3, 3, 2, 2, 1};
  const int32_t overlap[] = {3, 3, 3, 3, 2, 1};  // allowance 2 on each side
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s->vertices[i].scratch0, side[i]) << "vertex " << i;
    EXPECT_EQ(s->vertices[i].scratch1, overlap[i]) << "vertex " << i;
  }
}

TEST_F(PartitionStatisticsTest, CountsMaterialsPerSide) {
  rtimport_ParametersGet()->overlapFraction = 0.0f;
  const std::vector<V3d> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  auto s = owned(MakeSector(v, {{{0, 1, 2}, 3}, {{3, 4, 5}, 3}}, 4));
  Partition clear = Plane(8, 10.0f);
  ASSERT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &clear), 1);
  EXPECT_EQ(clear.materialCount, 1);
  EXPECT_EQ(clear.leftMaterialCount, 1);
  EXPECT_EQ(clear.rightMaterialCount, 0);
  EXPECT_EQ(clear.sharedMaterialCount, 0);
  s.reset();

  auto mixed = owned(MakeSector(v, {{{0, 1, 2}, 0}, {{3, 4, 5}, 2}, {{0, 1, 5}, 1}}, 4));
  Partition middle = Plane(8, 2.5f);
  ASSERT_EQ(nhsstats_ComputePartitionStatistics(mixed.get(), &middle), 1);
  EXPECT_EQ(middle.materialCount, 3);
  EXPECT_EQ(middle.leftMaterialCount, 2) << "0, and 1 which straddles";
  EXPECT_EQ(middle.rightMaterialCount, 2) << "2, and 1 which straddles";
  EXPECT_EQ(middle.sharedMaterialCount, 1);
  EXPECT_EQ(middle.cutCount, 1);
}

using PartitionStatisticsMemoryTest = OutOfMemoryImportTest;

TEST_F(PartitionStatisticsMemoryTest, TablesThatCannotBeHadFailWithTheToolkitsError) {
  // More materials than the tables' room on the stack.
  auto s = owned(MakeSector({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, 64}}, 65));
  Partition p = Plane(0, 0.5f);
  FailAllocationAfter(0);
  EXPECT_EQ(nhsstats_ComputePartitionStatistics(s.get(), &p), 0);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.errorCode, static_cast<int32_t>(0x80000013));
}

}  // namespace
