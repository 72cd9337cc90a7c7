// Reference maths for refined patches: the cubic polynomials of a control net evaluated
// directly, in double, at the grid points a patch is refined at.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "facet/plugin/rppatch/rtbezpat.h"

using BezierValue = std::array<double, 4>;

BezierValue bezierValue(const BezierPoint& p);
// P(s, t) = sum over m, n of B_m(t) B_n(s) G[n][m].
BezierValue bezierQuadAt(const BezierNet& net, double s, double t);
// T(s, t) = sum over a + b <= 3 of 3! / (a! b! (3 - a - b)!) s^a t^b (1 - s - t)^(3 - a - b) G[a][b].
BezierValue bezierTriAt(const BezierNet& net, double s, double t);
// The one or the other.
BezierValue bezierAt(bool triangle, const BezierNet& net, double s, double t);
// (s, t) of every grid vertex of a patch refined at level r, in vertex order.
std::vector<std::array<double, 2>> bezierGrid(bool triangle, int32_t r);
