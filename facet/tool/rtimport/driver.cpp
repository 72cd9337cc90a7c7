// Least stand-ins for the sector building: every build gives null until it arrives.
#include "facet/tool/rtimport/nhsbuild.h"

World* nhssplit_BuildWorldFromImport(WorldImport*, int32_t* abortFlag, const WorldImportUserDataCallBacks*) {
  *abortFlag = 0;
  return nullptr;
}

BuildSector* nhssplit_BuildSectorFromImport(WorldImport*, MaterialList*, const WorldImportUserDataCallBacks*) {
  return nullptr;
}
