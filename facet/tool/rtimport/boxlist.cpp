/*
 * Creates, grows and frees guide-box lists, and holds the current list in the process-wide toolkit
 * state, where a build can find it. A list starts with no boxes and a count of 0.
 */
#include "facet/core/baerr.h"
#include "facet/core/bamemory.h"
#include "facet/tool/rtimport/nhsbuild.h"

ImportBoxList* rtimport_BoxListCreate() {
  auto* list = static_cast<ImportBoxList*>(nhs_Malloc(sizeof(ImportBoxList)));
  if (list != nullptr) *list = {nullptr, 0};
  return list;
}

ImportBoxList* rtimport_BoxListGrow(ImportBoxList* list, int32_t n) {
  if (list == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return nullptr;
  }
  // A count below 1 adds nothing and records no error: the same list comes back.
  if (n < 1) return list;
  // The list keeps its boxes when memory runs out; the caller learns that nothing was added.
  return nhs_Grow(list->boxes, list->numBoxes, n) ? list : nullptr;
}

int32_t rtimport_BoxListDestroy(ImportBoxList* list) {
  if (list == nullptr) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return 0;
  }
  bamemory_Free(list->boxes);
  bamemory_Free(list);
  return 1;
}

void rtimport_SetCurrentBoxList(ImportBoxList* list) {
  if (list == nullptr) nhs_RecordError(BAERR_INVALIDPARAM);
  nhs_Toolkit().currentBoxList = list;
}

// This can be null, either before any list is set or after a null one was stored.
ImportBoxList* rtimport_GetCurrentBoxList() { return nhs_Toolkit().currentBoxList; }
