// What the partition schemes share among their files.
#pragma once

#include "facet/tool/rtimport/nhsbuild.h"

// 1 when the guide check with no weight lets a plane at `value` pass.
int32_t nhs_GuideAllows(BuildSector* sector, int32_t* depth, int32_t type, float value);
// Fills the partition's plane and statistics and answers `cost` (FLT_MAX when the
// statistics cannot be had).
float nhs_TakeCandidate(BuildSector* sector, Partition* partition, int32_t axis, float value, float cost);
// The default selector's steps: the free-space finders with their two weights, the
// quantile search under the balance cost, and the centre of the longest axis.
float nhs_GapSearch(BuildSector* sector, int32_t* depth, Partition* partition, float emptyWeight, float gapWeight);
float nhs_QuantileSearch(BuildSector* sector, int32_t* depth, Partition* partition, void* data);
float nhs_CentreSearch(BuildSector* sector, int32_t* depth, Partition* partition);
// The centre search's plane alone (type and value; nothing measured): the centre of the longest
// axis the guide allows, the first of equals. Its cost, -extent, or FLT_MAX for none.
float nhs_CentrePlane(BuildSector* sector, int32_t* depth, Partition* partition);
