// The merging pass's records: winged edges in a hash, and faces with their rings.
#pragma once

#include "facet/tool/rtimport/nhsbuild.h"

struct WingEdge;
struct WingFace;

// One side of an edge: the ring of the face on that side runs through it.
struct EdgeRef {
  WingEdge* edge;
  int32_t side;
};

// Side 0 starts at the vertex of lower address, side 1 at the other.
struct WingEdge {
  WorldImportVertex* start[2];
  EdgeRef next[2];
  EdgeRef prev[2];
  WingFace* face[2];
  WingEdge* child[4];
};

struct WingFace {
  int32_t valid;
  double basis[4][4];
  double doubledArea;
  // The triangle the face was made from.
  WorldImportVertex* corner[3];
  double edgeVector[3][3];
  float texDiff[3][4];
  EdgeRef start;
  int32_t numCorners;
  BoundaryEntry terminator;
  int32_t polygon;
  int32_t triangles;  // written by the output
};

inline EdgeRef& nhswing_Next(EdgeRef r) { return r.edge->next[r.side]; }
inline EdgeRef& nhswing_Prev(EdgeRef r) { return r.edge->prev[r.side]; }
inline bool nhswing_Same(EdgeRef a, EdgeRef b) { return a.edge == b.edge && a.side == b.side; }
// The vertex a side starts at and the one it ends at.
inline WorldImportVertex* nhswing_From(EdgeRef r) { return r.edge->start[r.side]; }
inline WorldImportVertex* nhswing_To(EdgeRef r) { return r.edge->start[1 - r.side]; }
// The face across an edge from the side's own.
inline WingFace* nhswing_Across(EdgeRef r) { return r.edge->face[1 - r.side]; }

// Walks the face's ring from its start edge for as many edges as it has corners;
// null as soon as the callback answers null.
WingFace* nhswing_ForAllFaceEdges(WingFace* face, EdgeRef* (*callback)(EdgeRef* edge, void* data), void* data);
WingFace* nhswing_ForAllFaceVertices(WingFace* face, WorldImportVertex* (*callback)(WorldImportVertex* vertex, void* data),
                                     void* data);

// Writes the face's triangles (three vertex entries and its terminator each) from
// `out` on; answers how many, or -1 when memory runs out. Corners where the outline
// runs straight on are left out.
int32_t nhssmplx_TriangulateFace(const WingFace* face, BoundaryEntry* out, int32_t room);
