#include <algorithm>
#include <cmath>
#include <vector>

#include "facet/tool/import_fixture.h"

namespace {

using PolygonMergeTest = ImportTest;

struct Corner {
  V3d position;
  V2d uv;
};

BuildSector* MakeMapped(const std::vector<Corner>& corners, const std::vector<PolygonSpec>& polygons) {
  std::vector<V3d> positions;
  for (const Corner& c : corners) positions.push_back(c.position);
  BuildSector* s = MakeSector(positions, polygons);
  for (size_t i = 0; i < corners.size(); ++i) s->vertices[i].texCoords[0] = corners[i].uv;
  return s;
}

// Doubled area of every triangle along the normal (0, 1, 0) (winding (p1 - p0) x (p2 - p0)).
std::vector<double> areasAlongY(const BuildSector* s) {
  std::vector<double> areas;
  for (const PolygonSpec& p : PolygonsOf(s)) {
    const V3d& a = s->vertices[p.corners[0]].position;
    const V3d& b = s->vertices[p.corners[1]].position;
    const V3d& c = s->vertices[p.corners[2]].position;
    areas.push_back(double{b.z - a.z} * (c.x - a.x) - double{b.x - a.x} * (c.z - a.z));
  }
  return areas;
}

double total(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum;
}

// Corners on the plane y = 0 mapped by u = x, v = z; winding up +y.
Corner flat(float x, float z) { return {{x, 0, z}, {x, z}}; }

TEST_F(PolygonMergeTest, TriangleBasisGivesWeightsAndTheDistanceFromThePlane) {
  const V3d p[3] = {{1, 2, 3}, {4, 2, 3}, {1, 2, 7}};
  double basis[4][4];
  double area;
  ASSERT_EQ(nhsbary_TriangleBasis(basis, &area, &p[0], &p[1], &p[2]), 1);
  EXPECT_DOUBLE_EQ(area, 12.0);
  for (int corner = 0; corner < 3; ++corner) {
    for (int row = 0; row < 3; ++row) {
      const double w = basis[row][0] * p[corner].x + basis[row][1] * p[corner].y + basis[row][2] * p[corner].z +
                       basis[row][3];
      EXPECT_NEAR(w, row == corner ? 1.0 : 0.0, 1e-12) << "row " << row << " at corner " << corner;
    }
  }
  // The normal (p2 - p0) x (p1 - p2) is +y here; a point 0.5 above the plane lies at +0.5.
  EXPECT_NEAR(basis[3][0] * 2 + basis[3][1] * 2.5 + basis[3][2] * 4 + basis[3][3], 0.5, 1e-12);
  EXPECT_NEAR(basis[3][1], 1.0, 1e-12);
  const V3d sliver[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1.0f / 128}};
  EXPECT_EQ(nhsbary_TriangleBasis(basis, &area, &sliver[0], &sliver[1], &sliver[2]), 0);
  EXPECT_EQ(basis[3][3], 0.0);
  EXPECT_EQ(basis[0][0], 0.0);
}

TEST_F(PolygonMergeTest, ASquareMergesAndComesOutAsTwoTriangles) {
  auto s = owned(MakeMapped({flat(0, 0), flat(0, 1), flat(1, 1), flat(1, 0)}, {{{0, 1, 2}, 2}, {{0, 2, 3}, 2}}));
  nhswing_MergePolygons(s.get(), rtimport_ParametersGet(), 0);
  ASSERT_EQ(s->numPolygons, 2);
  EXPECT_EQ(s->numBoundaries, 8);
  const std::vector<double> areas = areasAlongY(s.get());
  for (double a : areas) EXPECT_GT(a, 0.0) << "the winding is kept";
  EXPECT_NEAR(total(areas), 2.0, 1e-6) << "the square is covered";
  for (const PolygonSpec& p : PolygonsOf(s.get())) EXPECT_EQ(p.material, 2);
  nhswing_MergePolygons(s.get(), rtimport_ParametersGet(), 1);
  EXPECT_EQ(s->numPolygons, 2) << "another pass changes nothing: the conditioning loop stops";
}

// A strip of three along the straight edge 0-1-2, top corners 3 and 4: merged whole it
// leaves out corner 1 and comes out as two triangles.
const std::vector<PolygonSpec> strip = {{{0, 3, 1}}, {{1, 3, 4}}, {{1, 4, 2}}};

struct UnmergedCase {
  const char* name;
  Corner third;  // corner 2
};

// The strip lies at x from -1 to 1 so that the edge 1-4 passes through the origin and a
// fold about it keeps both planes there. Corner 2 lies 1/sqrt(2) from that edge; lifting it
// by that times tan 30 folds the last triangle by 30 degrees (normals' dot 0.866).
const UnmergedCase unmergedCases[] = {
    {"a fold of 30 degrees", {{1, 0.40824829f, 0}, {1, 0}}},
    {"a texture jump of 0.1", {{1, 0, 0}, {1.1f, 0}}},
};

TEST_F(PolygonMergeTest, TrianglesThatDisagreeStayAsTheyWere) {
  for (const UnmergedCase& c : unmergedCases) {
    SCOPED_TRACE(c.name);
    auto s = owned(MakeMapped({flat(-1, 0), flat(0, 0), c.third, flat(-1, 1), flat(1, 1)}, strip));
    nhswing_MergePolygons(s.get(), rtimport_ParametersGet(), 0);
    ASSERT_EQ(s->numPolygons, 3) << "the first two merge, the third stays";
    const std::vector<PolygonSpec> got = PolygonsOf(s.get());
    EXPECT_EQ(got[2].corners, strip[2].corners);
  }
}

TEST_F(PolygonMergeTest, ATriangleCutAroundAnInnerPointMergesBackIntoOne) {
  // Merging the third piece leaves a dangling spike to the inner point, which goes.
  auto s = owned(MakeMapped({flat(0, 0), flat(0, 3), flat(3, 0), flat(1, 1)}, {{{0, 1, 3}}, {{1, 2, 3}}, {{2, 0, 3}}}));
  nhswing_MergePolygons(s.get(), rtimport_ParametersGet(), 0);
  ASSERT_EQ(s->numPolygons, 1);
  std::vector<int> corners = PolygonsOf(s.get())[0].corners;
  while (corners[0] != 0) std::rotate(corners.begin(), corners.begin() + 1, corners.end());
  EXPECT_EQ(corners, (std::vector<int>{0, 1, 2}));
}

TEST_F(PolygonMergeTest, AStripAlongAStraightEdgeLeavesOutItsStraightCorner) {
  // Bottom 0, 1, 2 on one line; top 3, 4.
  auto s = owned(MakeMapped({flat(0, 0), flat(1, 0), flat(2, 0), flat(0, 1), flat(2, 1)}, strip));
  nhswing_MergePolygons(s.get(), rtimport_ParametersGet(), 0);
  EXPECT_EQ(s->numPolygons, 2);
  const std::vector<double> areas = areasAlongY(s.get());
  for (double a : areas) EXPECT_GT(a, 0.0) << "the winding is kept";
  EXPECT_NEAR(total(areas), 4.0, 1e-6);
  for (const PolygonSpec& p : PolygonsOf(s.get())) {
    for (int c : p.corners) EXPECT_NE(c, 1) << "the straight corner is left out";
  }
}

TEST_F(PolygonMergeTest, AConcaveOutlineIsClippedWithoutLeavingIt) {
  // An L of three unit squares: (0..2, 0..1) and (0..1, 1..2), two triangles each.
  std::vector<Corner> c = {flat(0, 0), flat(1, 0), flat(2, 0), flat(0, 1), flat(1, 1), flat(2, 1), flat(0, 2), flat(1, 2)};
  auto s = owned(MakeMapped(
      c, {{{0, 3, 4}}, {{0, 4, 1}}, {{1, 4, 5}}, {{1, 5, 2}}, {{3, 6, 7}}, {{3, 7, 4}}}));
  nhswing_MergePolygons(s.get(), rtimport_ParametersGet(), 0);
  EXPECT_LT(s->numPolygons, 6);
  const std::vector<double> areas = areasAlongY(s.get());
  EXPECT_EQ(s->numPolygons, 4) << "one outline of six corners";
  for (double a : areas) EXPECT_GT(a, 0.0) << "no triangle turns over";
  EXPECT_NEAR(total(areas), 6.0, 1e-6) << "three squares, each covered once";
}

// Whether (x, z) lies inside the triangle's closed area.
bool inside(const V3d& p, const V3d& a, const V3d& b, const V3d& c) {
  auto side = [&](const V3d& u, const V3d& v) { return double{v.z - u.z} * (p.x - u.x) - double{v.x - u.x} * (p.z - u.z); };
  const double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
  return (s0 > 1e-9 && s1 > 1e-9 && s2 > 1e-9) || (s0 < -1e-9 && s1 < -1e-9 && s2 < -1e-9);
}

TEST_F(PolygonMergeTest, EarsNeverCoverTheNotchOfAU) {
  // Three squares along x in [0, 3] and one above each end: the notch (1..2, 1..2) stays open.
  std::vector<Corner> c;
  for (int z = 0; z <= 2; ++z) {
    for (int x = 0; x <= 3; ++x) c.push_back(flat(static_cast<float>(x), static_cast<float>(z)));
  }
  auto at = [](int x, int z) { return 4 * z + x; };
  std::vector<PolygonSpec> polygons;
  for (auto [x, z] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}}) {
    polygons.push_back({{at(x, z), at(x, z + 1), at(x + 1, z + 1)}});
    polygons.push_back({{at(x, z), at(x + 1, z + 1), at(x + 1, z)}});
  }
  auto s = owned(MakeMapped(c, polygons));
  nhswing_MergePolygons(s.get(), rtimport_ParametersGet(), 0);
  EXPECT_EQ(s->numPolygons, 6) << "one outline of eight corners";
  const std::vector<double> areas = areasAlongY(s.get());
  EXPECT_NEAR(total(areas), 10.0, 1e-6);
  const V3d reflex[2] = {{1, 0, 1}, {2, 0, 1}};
  for (const PolygonSpec& p : PolygonsOf(s.get())) {
    const V3d& a = s->vertices[p.corners[0]].position;
    const V3d& b = s->vertices[p.corners[1]].position;
    const V3d& d = s->vertices[p.corners[2]].position;
    for (const V3d& r : reflex) EXPECT_FALSE(inside(r, a, b, d)) << "a reflex corner inside an ear";
    const float cx = (a.x + b.x + d.x) / 3, cz = (a.z + b.z + d.z) / 3;
    EXPECT_FALSE(cx > 1 && cx < 2 && cz > 1) << "a triangle over the notch";
  }
  for (double a : areas) EXPECT_GT(a, 0.0);
}

TEST_F(PolygonMergeTest, ADuplicateTriangleGetsEdgesOfItsOwn) {
  // The second and third triangles want the same sides of the same edges.
  auto s = owned(MakeMapped({flat(0, 0), flat(1, 0), flat(0.5f, 1), flat(0.5f, -1), flat(0.5f, 0.5f)},
                              {{{0, 2, 1}}, {{1, 3, 0}}, {{1, 3, 0}}}));
  nhswing_MergePolygons(s.get(), rtimport_ParametersGet(), 0);
  EXPECT_EQ(s->numPolygons, 3);
  EXPECT_NEAR(total(areasAlongY(s.get())), 3.0, 1e-6) << "the duplicate stays beside the merged pair";
}

TEST_F(PolygonMergeTest, MergedTrianglesOwnTheirUserDataOnce) {
  // Three triangles merge into one outline of four corners (one runs straight on): the
  // largest survives and the outline gives two triangles.
  rtimport_SetUserDataCallBacks(nullptr, nullptr, nullptr, nullptr, DestroyUserData, CloneUserData, nullptr);
  LiveUserData = 0;
  auto s = ownedBy<destroyWithToolkitData>(MakeMapped({flat(0, 0), flat(0, 2), flat(1, 2), flat(2, 0), flat(0.5f, 3)},
                                                      {{{0, 1, 3}, 0, NewUserData(7)},
                                                       {{1, 2, 3}, 0, NewUserData(8)},
                                                       {{2, 1, 4}, 0, NewUserData(9)}}));
  ASSERT_EQ(nhswing_MergePolygons(s.get(), rtimport_ParametersGet(), 0), 1);
  std::vector<void*> data;
  for (const PolygonSpec& p : PolygonsOf(s.get())) data.push_back(p.userData);
  ASSERT_EQ(s->numPolygons, 2);
  EXPECT_EQ(*static_cast<int*>(data[0]), 7) << "the survivor's, the triangle of the largest area";
  EXPECT_EQ(*static_cast<int*>(data[1]), 7);
  EXPECT_NE(data[0], data[1]) << "the second triangle has a copy of its own";
  EXPECT_EQ(LiveUserData, 2) << "the absorbed triangles' data went";
  s.reset();
  EXPECT_EQ(LiveUserData, 0);
}

}  // namespace
