/*
 * Holds all import state in one static ImportToolkit: parameters, progress and user-data
 * callbacks, partition callbacks, the abort flag, the guide tree and the quantile scratch. Every
 * function here reads or writes that toolkit, and other files reach it through nhs_Toolkit.
 * rtimport_ResetToolkit frees what the toolkit owns and then clears all of it.
 */
#include <cfloat>
#include <cstring>

#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"

namespace {

ImportToolkit toolkit;

}  // namespace

ImportToolkit& nhs_Toolkit() { return toolkit; }

void nhs_RecordError(int32_t code) { baerr_Record(PLUGIN_ID_WORLDIMPORT, code); }

// A zero size is raised to one byte, so a successful call never returns null. A failure records
// BAERR_NOMEM.
void* nhs_Malloc(size_t size) {
  void* block = bamemory_Malloc(size != 0 ? size : 1);
  if (block == nullptr) nhs_RecordError(BAERR_NOMEM);
  return block;
}

// Writes the defaults into the toolkit's own parameters and returns a pointer to them. A caller
// can edit that struct in place and pass the same pointer to rtimport_ParametersSet.
WorldImportParameters* rtimport_ParametersInit() {
  WorldImportParameters& p = toolkit.parameters;
  p.maxSectorExtent = FLT_MAX;
  p.maxPolygonsPerSector = 1024;
  p.overlapFraction = 0.25f;
  p.weldThreshold = 0.00390625f;
  p.angularThreshold = 0.8660254f;
  p.calcNormals = 1;
  p.conditionGeometry = 1;
  p.userBBoxFlag = 0;
  p.uvLimit = 16.0f;
  p.keepCreases = 0;
  p.repairTJunctions = 1;
  p.mergePolygons = 1;
  p.worldFlags = 0x3C;
  p.textureAddressMode = 1;
  p.sortPolygons = 0;
  p.cullZeroAreaPolygons = 0;
  p.numTexCoordSets = 0;
  p.checkLimits = 1;
  return &p;
}

void rtimport_ParametersSet(const WorldImportParameters* parameters) {
  if (parameters == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return;
  }
  // The copy is skipped when the caller passes back the toolkit's own struct, as returned by the
  // Get or Init call.
  if (parameters != &toolkit.parameters) toolkit.parameters = *parameters;
}

WorldImportParameters* rtimport_ParametersGet() { return &toolkit.parameters; }

void rtimport_SetProgressCallBack(WorldImportProgressCallBack callback) { toolkit.progress = callback; }

void rtimport_Progress(int32_t message, float value) {
  // A progress callback that returns false sets abortFlag. The conversion checks that flag before
  // each leaf and then stops.
  if (toolkit.progress != nullptr && !toolkit.progress(message, value)) toolkit.abortFlag = 1;
}

void rtimport_SetUserDataCallBacks(WorldImportVertexDestroyCallBack destroyVertex,
                                   WorldImportVertexCloneCallBack cloneVertex,
                                   WorldImportVertexInterpolateCallBack interpVertex,
                                   WorldImportSectorSetVertexCallBack sectorSetVertex,
                                   WorldImportPolygonDestroyCallBack destroyPolygon,
                                   WorldImportPolygonSplitCallBack splitPolygon,
                                   WorldImportSectorSetPolygonCallBack sectorSetPolygon) {
  // Arguments are stored in the struct's field order, which is not the parameter order: both
  // sector setters come last.
  toolkit.userData = {destroyVertex, cloneVertex,  interpVertex,    destroyPolygon,
                      splitPolygon,  sectorSetVertex, sectorSetPolygon};
}

void rtimport_SetPartitionCallBacks(WorldImportPartitionSelector selector, WorldImportPartitionTerminator terminator) {
  toolkit.selector = selector;
  toolkit.terminator = terminator;
}

void rtimport_SetPartitionCallBackData(void* selectorData, void* terminatorData) {
  toolkit.selectorData = selectorData;
  toolkit.terminatorData = terminatorData;
}

void nhsutil_SetWeldThreshold(float threshold) { toolkit.defaultSelectorData.weldThreshold = threshold; }
float nhsutil_GetWeldThreshold() { return toolkit.defaultSelectorData.weldThreshold; }
void nhsutil_SetAngularThreshold(float threshold) { toolkit.defaultSelectorData.angularThreshold = threshold; }
float nhsutil_GetAngularThreshold() { return toolkit.defaultSelectorData.angularThreshold; }

void* nhsscheme_DefaultSelectorData() { return &toolkit.defaultSelectorData; }

void rtimport_ResetToolkit() {
  nhssplit_ReleaseSchemeState();
  nullkd_DestroyNodeList(&toolkit.guideTree.walk);
  nullkd_DestroyGuideKDTree(toolkit.guideTree.tree);
  if (toolkit.enumeratorList != nullptr) rtimport_BoxListDestroy(toolkit.enumeratorList);
  // Quantile keys that point into quantileRoom sit inside the toolkit itself and are not freed.
  if (toolkit.quantile.keys != reinterpret_cast<QuantileKey*>(toolkit.quantileRoom)) bamemory_Free(toolkit.quantile.keys);
  // Replaces every field, parameters and callbacks included. The frees above must come first,
  // because this drops their pointers.
  toolkit = ImportToolkit{};
}
