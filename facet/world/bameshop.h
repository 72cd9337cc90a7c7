// Mesh building: a mesh builder's triangles become a mesh header of triangle
// lists (one mesh per material) or of strips (one joined strip per material),
// materials with alpha last. The strip generator is replaceable.
#pragma once

#include <cstdint>

#include "facet/world/bamesh.h"

// (builder, data) -> header, or null when it could not be built.
using MeshStripCallBack = MeshHeader* (*)(MeshBuilder* builder, void* data);

// Null builder: null. No triangles: the shared empty header. On success the
// builder is destroyed; on failure it stays the caller's.
MeshHeader* bameshop_BuildMeshHeader(MeshBuilder* builder, int32_t strips);
// Null installs the default generator with data null.
int32_t bameshop_SetStripCallBack(MeshStripCallBack callback, void* data);
int32_t bameshop_GetStripCallBack(MeshStripCallBack* callback, void** data);

MeshHeader* bameshop_BuildTriangleList(MeshBuilder* builder);
// Orders a triangle list's triangles in passes that share no vertex.
void bameshop_OrderIndependentTriangles(Mesh* mesh);

// The strip generators; the data word is ignored. Each returns null when memory runs out.
MeshHeader* bameshop_DefaultStripBuild(MeshBuilder* builder, void* data);
MeshHeader* bameshop_StripBuildNoParity(MeshBuilder* builder, void* data);
MeshHeader* bameshop_StripBuildLookAhead(MeshBuilder* builder, void* data);
MeshHeader* bameshop_StripBuildLookAheadNoParity(MeshBuilder* builder, void* data);
MeshHeader* bameshop_StripBuildBestStart(MeshBuilder* builder, void* data);
MeshHeader* bameshop_StripBuildBestStartNoParity(MeshBuilder* builder, void* data);
MeshHeader* bameshop_BuildStrips(MeshBuilder* builder, int32_t lookAhead, int32_t keepParity);
MeshHeader* bameshop_BuildStripsBestStart(MeshBuilder* builder, int32_t keepParity);
// One three-index strip per triangle in builder order, unsorted.
MeshHeader* bameshop_BuildOneStripPerTriangle(MeshBuilder* builder);

// Material order of the sorts: opaque first, then by raster, pipeline,
// texture and material identity. Negative, 0 or positive.
int32_t bameshop_CompareMaterials(const Material* a, const Material* b);
