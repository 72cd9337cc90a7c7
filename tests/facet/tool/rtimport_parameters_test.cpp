/*
 * Tests the import toolkit's shared parameter block, its progress callback, its user-data
 * callbacks and its box lists. The parameters live in one block the toolkit owns:
 * rtimport_ParametersInit rewrites the defaults in place and returns that block,
 * rtimport_ParametersSet copies a caller's block into it, and rtimport_ParametersGet hands it out.
 * rtimport_Progress passes each message to the callback and turns a zero answer into the toolkit's
 * abort flag. Box lists grow by the count asked while keeping their boxes, and the out-of-memory
 * fixture makes allocations fail on demand so a failed grow can be checked.
 */
#include <cfloat>
#include <cstring>

#include "facet/tool/import_fixture.h"

namespace {

using ImportParametersTest = ImportTest;

// Fields written just before Init, such as keepCreases and numTexCoordSets, must come back as
// defaults, while the user box's corners survive and only its flag is reset to 0.
TEST_F(ImportParametersTest, InitWritesEveryDefaultAndLeavesTheUserBox) {
  WorldImportParameters* p = rtimport_ParametersGet();
  p->userBBox = Box({-1, -2, -3}, {4, 5, 6});
  p->keepCreases = 7;
  p->numTexCoordSets = 5;
  ASSERT_EQ(rtimport_ParametersInit(), p);
  EXPECT_EQ(p->maxSectorExtent, FLT_MAX);
  EXPECT_EQ(p->maxPolygonsPerSector, 1024);
  EXPECT_EQ(p->overlapFraction, 0.25f);
  EXPECT_EQ(p->weldThreshold, 1.0f / 256);
  uint32_t bits;
  // The angular default is checked by its exact bit pattern, copied out with memcpy, rather than
  // by a float literal.
  std::memcpy(&bits, &p->angularThreshold, 4);
  EXPECT_EQ(bits, 0x3F5DB3D7u);
  EXPECT_EQ(p->calcNormals, 1);
  EXPECT_EQ(p->conditionGeometry, 1);
  EXPECT_EQ(p->userBBoxFlag, 0);
  EXPECT_EQ(p->userBBox.inf.y, -2.0f);
  EXPECT_EQ(p->userBBox.sup.z, 6.0f);
  EXPECT_EQ(p->uvLimit, 16.0f);
  EXPECT_EQ(p->keepCreases, 0);
  EXPECT_EQ(p->repairTJunctions, 1);
  EXPECT_EQ(p->mergePolygons, 1);
  EXPECT_EQ(p->worldFlags, 0x3Cu);
  EXPECT_EQ(p->textureAddressMode, 1);
  EXPECT_EQ(p->sortPolygons, 0);
  EXPECT_EQ(p->cullZeroAreaPolygons, 0);
  EXPECT_EQ(p->numTexCoordSets, 0);
  EXPECT_EQ(p->checkLimits, 1);
}

TEST_F(ImportParametersTest, SetCopiesTheCallersBlock) {
  WorldImportParameters mine = *rtimport_ParametersInit();
  mine.maxPolygonsPerSector = 1;
  mine.overlapFraction = 0.0f;
  mine.userBBox = Box({1, 2, 3}, {7, 8, 9});
  rtimport_ParametersSet(&mine);
  // memcmp compares every byte of the block, padding included, so the copy must be byte for byte.
  EXPECT_EQ(std::memcmp(rtimport_ParametersGet(), &mine, sizeof(mine)), 0);
  mine.maxPolygonsPerSector = 9;
  EXPECT_EQ(rtimport_ParametersGet()->maxPolygonsPerSector, 1) << "a copy, not the caller's block";
  // A null block is refused and records error code 0x80000016.
  rtimport_ParametersSet(nullptr);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000016));
}

// File-level state shared by the callback and the test: progressAnswer chooses the reply and
// progressSeen records each call.
int32_t progressAnswer = 1;
std::vector<std::pair<int32_t, float>> progressSeen;
int32_t recordParameterProgress(int32_t message, float value) {
  progressSeen.emplace_back(message, value);
  return progressAnswer;
}

TEST_F(ImportParametersTest, ProgressCallsTheCallbackAndAZeroAnswerSetsTheAbortFlag) {
  progressSeen.clear();
  // No callback has been set yet, so this call must not be recorded and must leave the abort flag
  // at 0.
  rtimport_Progress(1, 50.0f);  // nothing set: nothing happens
  EXPECT_EQ(nhs_Toolkit().abortFlag, 0);
  rtimport_SetProgressCallBack(recordParameterProgress);
  progressAnswer = 1;
  rtimport_Progress(1, 25.0f);
  EXPECT_EQ(nhs_Toolkit().abortFlag, 0);
  progressAnswer = 0;
  rtimport_Progress(4, 75.0f);
  EXPECT_EQ(nhs_Toolkit().abortFlag, 1);
  // Two records prove the call made before a callback was set never reached it.
  ASSERT_EQ(progressSeen.size(), 2u);
  EXPECT_EQ(progressSeen[1], std::make_pair(4, 75.0f));
}

// Each stub is its own function, so each pointer can only match the one slot it was passed for.
void noDestroyVertex(void**) {}
void noCloneVertex(void**, void**) {}
void noInterpVertex(void**, void**, void**, float) {}
void noDestroyPolygon(void**) {}
void noSplitPolygon(void**, void**) {}
void noVertexToSector(void**, WorldSector*, int32_t) {}
void noPolygonToSector(void**, WorldSector*, int32_t) {}

TEST_F(ImportParametersTest, UserDataCallBacksLandInTheBlocksOwnOrder) {
  // The arguments come in the order vertex destroy, clone, interpolate, vertex-to-sector, then
  // polygon destroy, split, polygon-to-sector, which differs from the field order checked below.
  rtimport_SetUserDataCallBacks(noDestroyVertex, noCloneVertex, noInterpVertex, noVertexToSector, noDestroyPolygon,
                                noSplitPolygon, noPolygonToSector);
  const WorldImportUserDataCallBacks& b = nhs_Toolkit().userData;
  EXPECT_EQ(b.destroyVertexUserData, noDestroyVertex);
  EXPECT_EQ(b.cloneVertexUserData, noCloneVertex);
  EXPECT_EQ(b.interpVertexUserData, noInterpVertex);
  EXPECT_EQ(b.destroyPolygonUserData, noDestroyPolygon);
  EXPECT_EQ(b.splitPolygonUserData, noSplitPolygon);
  EXPECT_EQ(b.sectorSetVertexUserData, noVertexToSector);
  EXPECT_EQ(b.sectorSetPolygonUserData, noPolygonToSector);
}

TEST_F(ImportParametersTest, BoxListsGrowByTheCountAsked) {
  ImportBoxList* list = rtimport_BoxListCreate();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->boxes, nullptr);
  // Growing by 0 still returns the list and allocates nothing, leaving the box pointer null and
  // the count 0.
  EXPECT_EQ(rtimport_BoxListGrow(list, 0), list);
  EXPECT_EQ(list->numBoxes, 0);
  ASSERT_EQ(rtimport_BoxListGrow(list, 2), list);
  list->boxes[1] = Box({1, 2, 3}, {4, 5, 6});
  // Growing adds to the count rather than setting it: 2 and then 3 give 5.
  ASSERT_EQ(rtimport_BoxListGrow(list, 3), list);
  EXPECT_EQ(list->numBoxes, 5);
  EXPECT_EQ(list->boxes[1].sup.y, 5.0f) << "growing keeps the boxes";
  rtimport_SetCurrentBoxList(list);
  EXPECT_EQ(rtimport_GetCurrentBoxList(), list);
  EXPECT_EQ(rtimport_BoxListDestroy(list), 1);
  // After the list is destroyed, setting a null current list is refused with code 0x80000016, and
  // the current list then reads as null.
  rtimport_SetCurrentBoxList(nullptr);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000016));
  EXPECT_EQ(rtimport_GetCurrentBoxList(), nullptr);
  EXPECT_EQ(rtimport_BoxListDestroy(nullptr), 0);
  EXPECT_EQ(takeError().errorCode, static_cast<int32_t>(0x80000016));
}

using ImportParametersMemoryTest = OutOfMemoryImportTest;

TEST_F(ImportParametersMemoryTest, AFailedGrowKeepsTheBoxesAndReportsIt) {
  auto list = owned(rtimport_BoxListCreate());
  ASSERT_EQ(rtimport_BoxListGrow(list.get(), 1), list.get());
  list->boxes[0] = Box({1, 1, 1}, {2, 2, 2});
  // FailAllocationAfter(0) makes the next allocation fail, so the grow by 4 cannot get memory.
  FailAllocationAfter(0);
  EXPECT_EQ(rtimport_BoxListGrow(list.get(), 4), nullptr);
  const ErrorRecord e = takeError();
  EXPECT_EQ(e.errorCode, static_cast<int32_t>(0x80000013));
  ASSERT_EQ(list->numBoxes, 1);
  ASSERT_NE(list->boxes, nullptr);
  EXPECT_EQ(list->boxes[0].sup.x, 2.0f);
  // Adding INT32_MAX to the one box already held passes the int32 range, so the grow is refused
  // and the count stays 1.
  EXPECT_EQ(rtimport_BoxListGrow(list.get(), INT32_MAX), nullptr) << "a count past what an int holds";
  EXPECT_EQ(list->numBoxes, 1);
}

}  // namespace
