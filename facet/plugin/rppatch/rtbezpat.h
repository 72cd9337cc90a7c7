// Cubic Bezier patch refinement: one quad patch (bicubic, 4 x 4 control points) or triangle patch
// (cubic, 10 control points) into the vertices and triangle-strip indices of a regular grid at
// level r >= 1. Positions, normals and prelit colours are evaluated on the patch by forward
// differencing (one 4 x 4 difference table per patch, then additions only); texture coordinates
// are interpolated linearly from the patch corners. The patch pipelines call these for every
// patch of an atomic whenever its level or its control points change.
//
// Grid order (h = 1 / r): quad rows j = 0..r (t = j h), in each i = 0..r (s = i h), vertex
// j (r + 1) + i; triangle rows j = 0..r of r + 1 - j vertices, row j starting at vertex
// j (r + 1) - j (j - 1) / 2. Each routine writes its own field of each vertex, stepping by the
// caller's vertex stride in bytes. A level below 1 is refused (FALSE, error recorded, nothing
// written).
#pragma once

#include <cstdint>

#include "facet/world/bageomet.h"

// A control point or table entry: x, y, z and a fourth component (ignored for positions and
// normals; colours hold B, G, R, A).
struct BezierPoint {
  float x, y, z, w;
};

// A control net. at[4 b + a] is G[a][b]: a is the inner (s) direction, b the outer (t). For a
// quad patch this is the control points in their stored order (cpIndices[4m + n] is G[n][m]);
// a triangle patch keeps its ten points at the places of bezpatTriNetPlace and zero elsewhere.
struct BezierNet {
  BezierPoint at[16];
};

// Where the k-th control point of a triangle patch sits in its net: G[a][b] with a + b <= 3, in
// the order (0,0) (1,0) (2,0) (3,0) (0,1) (1,1) (2,1) (0,2) (1,2) (0,3).
inline constexpr int32_t bezpatTriNetPlace[10] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 12};

// Power-basis coefficients: the coefficient of s^i t^j at c[3 - i][3 - j].
struct BezierCoefficients {
  BezierPoint c[4][4];
};

// Forward differences: d[q][p] = (delta t)^q (delta s)^p P(s0, t0).
struct BezierDifferences {
  BezierPoint d[4][4];
};

// Vertex and index counts of one patch at level r (r >= 1).
constexpr int32_t bezpatQuadVertices(int32_t r) { return (r + 1) * (r + 1); }
constexpr int32_t bezpatTriVertices(int32_t r) { return (r + 1) * (r + 2) / 2; }
constexpr int32_t bezpatQuadIndices(int32_t r) { return (2 * r + 2) * r; }
constexpr int32_t bezpatTriIndices(int32_t r) { return r * (r + 2) + (r & 1); }

// Building blocks. The three-component forms convert x, y and z and leave w zero.
// The bicubic net whose surface equals the triangle patch's over s, t >= 0, s + t <= 1.
void rtbezpat_TriToQuadNet(BezierNet* out, const BezierNet* tri);
void bezquad_BezierToPower(BezierCoefficients* out, const BezierNet* net);
void bezquad_BezierToPower4(BezierCoefficients* out, const BezierNet* net);
// The difference table of the grid from (0, 0) with steps hs along s and ht along t.
void bezquad_DifferenceTable(BezierDifferences* out, const BezierCoefficients* coefficients, float hs, float ht);
void bezquad_DifferenceTable4(BezierDifferences* out, const BezierCoefficients* coefficients, float hs, float ht);
// The same for a grid that starts at (s0, t0).
void bezquad_DifferenceTableAt(BezierDifferences* out, const BezierCoefficients* coefficients, float s0, float t0,
                               float hs, float ht);
void bezquad_DifferenceTableAt4(BezierDifferences* out, const BezierCoefficients* coefficients, float s0, float t0,
                                float hs, float ht);
// The bicubic net of the directional derivative cos(theta) dP/ds + sin(theta) dP/dt; returns net.
const BezierNet* bezquad_TangentNet(BezierNet* out, float theta, const BezierNet* net);
// The tangent nets for theta and for theta + pi/2.
void bezquad_TangentNetPair(BezierNet* out1, BezierNet* out2, float theta, const BezierNet* net);

// Positions or normals (not renormalised): 3 f32 per vertex.
bool patchexpander_QuadPatchVectors(void* out, int32_t stride, const BezierNet* net, int32_t r);
bool patchexpander_TriPatchVectors(void* out, int32_t stride, const BezierNet* net, int32_t r);
// Prelit colours from a net of B, G, R, A floats: each component truncated toward zero, its low
// 8 bits stored in the same order (4 bytes per vertex). No clamping.
bool patchexpander_QuadPatchColours(void* out, int32_t stride, const BezierNet* net, int32_t r);
bool patchexpander_TriPatchColours(void* out, int32_t stride, const BezierNet* net, int32_t r);
// Texture coordinates, linear between the corners: quad points 0, 3, 12, 15; triangle points
// 0, 9, 3 (in that order). 2 f32 per vertex.
bool patchexpander_QuadPatchTexCoords(void* out, int32_t stride, const TexCoords corners[4], int32_t r);
bool patchexpander_TriPatchTexCoords(void* out, int32_t stride, const TexCoords corners[3], int32_t r);
// The patch's triangle strip over vertex numbers from first: bezpatQuadIndices(r) or
// bezpatTriIndices(r) indices (odd triangle levels repeat the last one).
bool patchexpander_QuadPatchIndices(uint16_t* out, int32_t first, int32_t r);
bool patchexpander_TriPatchIndices(uint16_t* out, int32_t first, int32_t r);
