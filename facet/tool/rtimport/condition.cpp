// The input conditioning of a build's root sector.
#include "facet/tool/rtimport/cond_internal.h"

int32_t nhscond_ConditionGeometry(WorldImport*, BuildSector* sector, MaterialList* materials) {
  const WorldImportParameters* p = rtimport_ParametersGet();
  // Shifting texture coordinates by a limit of 0 or less would never end.
  if (sector == nullptr || materials == nullptr || !(p->uvLimit > 0)) {
    nhs_RecordError(BAERR_INVALIDPARAM);
    return 0;
  }
  if (p->cullZeroAreaPolygons && !nhscond_CullZeroAreaPolygons(sector)) return 0;
  if (!nhscond_RemoveUnusedVertices(sector)) return 0;
  if (!nhscond_SplitVerticesByMaterial(sector)) return 0;
  if (!nhscond_SortVerticesByMaterial(sector, materials)) return 0;
  if (!nhscond_LimitTexCoords(sector, p->uvLimit) || !nhscond_LimitTexCoords2(sector, p->uvLimit)) return 0;
  if (p->sortPolygons && !nhscond_SortPolygons(sector)) return 0;
  if (!nhscond_WeldVertices(sector, p, materials)) return 0;
  if (p->mergePolygons) {
    // Until a pass no longer lowers the polygon count.
    for (int32_t pass = 0;; ++pass) {
      const int32_t before = sector->numPolygons;
      nhscond_RemoveDegeneratePolygons(sector);
      if (!nhswing_MergePolygons(sector, p, pass)) return 0;
      if (sector->numPolygons >= before) break;
    }
  }
  nhscond_RemoveDegeneratePolygons(sector);
  if (!nhscond_WeldVertices(sector, p, materials)) return 0;
  if (p->cullZeroAreaPolygons && !nhscond_CullZeroAreaPolygons(sector)) return 0;
  return 1;
}
