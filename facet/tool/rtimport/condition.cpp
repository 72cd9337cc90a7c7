// Input conditioning: until its steps arrive the sector is left as it came.
#include "facet/tool/rtimport/nhsbuild.h"

int32_t nhscond_ConditionGeometry(WorldImport*, BuildSector* sector, MaterialList*) {
  return sector != nullptr ? 1 : 0;
}
