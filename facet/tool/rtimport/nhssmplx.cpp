#include <cfloat>
#include <cmath>
#include <cstring>

#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/wing_internal.h"

namespace {

// A corner of the outline being clipped; it stands for the ear (this, next, next.next).
struct Corner {
  WorldImportVertex* vertex;
  Corner* next;
  Corner* prev;
  double edge[3];  // to the next corner
  double turn;     // at the next corner; positive where the outline turns convexly
  double basis[4][4];
};

// Turns are measured against the outline's own normal, (p1 - p0) x (p2 - p1) of the
// triangle the face was made from.
struct Outline {
  double normal[3];
  int32_t count;
};

double turnOf(const double* a, const double* b, const double* n) {
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  return c[0] * n[0] + c[1] * n[1] + c[2] * n[2];
}

void edgeBetween(const WorldImportVertex* a, const WorldImportVertex* b, double* out) {
  out[0] = double{b->position.x} - a->position.x;
  out[1] = double{b->position.y} - a->position.y;
  out[2] = double{b->position.z} - a->position.z;
}

// The ear's barycentric rows scaled to unit gradient: each gives the distance to a side.
void normaliseBasis(double basis[4][4]) {
  for (int i = 0; i < 3; ++i) {
    const double g = std::sqrt(basis[i][0] * basis[i][0] + basis[i][1] * basis[i][1] + basis[i][2] * basis[i][2]);
    if (g > 0) {
      for (int k = 0; k < 4; ++k) basis[i][k] /= g;
    }
  }
}

void refresh(Corner* r, const Outline& outline) {
  edgeBetween(r->vertex, r->next->vertex, r->edge);
  double nextEdge[3];
  edgeBetween(r->next->vertex, r->next->next->vertex, nextEdge);
  r->turn = turnOf(r->edge, nextEdge, outline.normal);
  double area;
  nhsbary_TriangleBasis(r->basis, &area, &r->vertex->position, &r->next->vertex->position,
                        &r->next->next->vertex->position);
  normaliseBasis(r->basis);
}

// Above 0 when a reflex corner lies inside the ear.
double earScore(const Corner* r, const Outline& outline) {
  if (outline.count < 4) return -FLT_MAX;
  double score = -FLT_MAX;
  for (const Corner* c = r->next->next->next; c != r; c = c->next) {
    if (!(c->prev->turn < 0)) continue;
    const V3d& p = c->vertex->position;
    double inside = DBL_MAX;
    for (int i = 0; i < 3; ++i) {
      const double d = r->basis[i][0] * p.x + r->basis[i][1] * p.y + r->basis[i][2] * p.z + r->basis[i][3];
      if (d < inside) inside = d;
    }
    if (inside > score) score = inside;
  }
  return score;
}

void writeTriangle(BoundaryEntry* out, const Corner* a, const Corner* b, const Corner* c, const BoundaryEntry& end) {
  std::memset(out, 0, sizeof(BoundaryEntry) * 3);
  out[0].vertex = a->vertex;
  out[1].vertex = b->vertex;
  out[2].vertex = c->vertex;
  out[3] = end;
}

}  // namespace

int32_t nhssmplx_TriangulateFace(const WingFace* face, BoundaryEntry* out, int32_t room) {
  if (face->numCorners < 3 || room <= 0) return 0;
  auto* corners = static_cast<Corner*>(nhs_Malloc(sizeof(Corner) * static_cast<size_t>(face->numCorners)));
  if (corners == nullptr) return -1;
  Outline outline = {{-face->basis[3][0], -face->basis[3][1], -face->basis[3][2]}, 0};

  // The outline's corners, leaving out those where it runs straight on between the same neighbours.
  EdgeRef r = face->start;
  for (int32_t i = 0; i < face->numCorners; ++i, r = nhswing_Next(r)) {
    const EdgeRef before = nhswing_Prev(r);
    if (nhswing_Across(before) == nhswing_Across(r)) {
      double in[3], onward[3];
      edgeBetween(nhswing_From(before), nhswing_From(r), in);
      edgeBetween(nhswing_From(r), nhswing_To(r), onward);
      const double turn = turnOf(in, onward, outline.normal);
      if (turn > -1.0 / 1024 && turn < 1.0 / 1024) continue;

    }
    Corner& c = corners[outline.count++];
    c.vertex = nhswing_From(r);
  }
  if (outline.count < 3) {
    bamemory_Free(corners);
    return 0;
  }
  for (int32_t i = 0; i < outline.count; ++i) {
    corners[i].next = &corners[(i + 1) % outline.count];
    corners[i].prev = &corners[(i + outline.count - 1) % outline.count];
  }
  for (int32_t i = 0; i < outline.count; ++i) refresh(&corners[i], outline);

  int32_t written = 0;
  Corner* current = &corners[0];
  while (outline.count > 3 && written < room) {
    Corner* chosen = nullptr;
    double best = 0;
    Corner* c = current->next;
    for (int32_t i = 0; i < outline.count; ++i, c = c->next) {
      if (!(c->turn >= 0)) continue;
      const double score = earScore(c, outline);
      if (chosen == nullptr || score < best) chosen = c, best = score;
    }
    if (chosen == nullptr) chosen = current->next;
    // Clip the ear: its apex leaves the outline.
    Corner* apex = chosen->next;
    writeTriangle(out + 4 * written++, chosen, apex, apex->next, face->terminator);
    chosen->next = apex->next;
    apex->next->prev = chosen;
    --outline.count;
    refresh(chosen, outline);
    refresh(chosen->prev, outline);
    current = chosen->prev;
  }
  if (written < room) writeTriangle(out + 4 * written++, current, current->next, current->next->next, face->terminator);
  bamemory_Free(corners);
  return written;
}
