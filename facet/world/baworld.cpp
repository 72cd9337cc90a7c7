#include "facet/world/world.h"

int32_t baworld_NodeBody(PipelineNode* self, const PipelineExecuteParams*) {
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) packet = p2core_PacketCreate(self);
  p2core_PacketDestroy(packet);
  return 1;
}

int32_t baworld_PipelineNodeInit(PipelineNode*) { return 1; }

namespace {

constexpr NodeDefinition standIn(const char* name, PipelineNodeInitFn init, uint32_t privateSize) {
  return {name, baworld_NodeBody, nullptr, nullptr, init, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
          privateSize, 0, 0};
}

}  // namespace

NodeDefinition nodeD3D8AtomicAllInOne = standIn("nodeD3D8AtomicAllInOne.csl", baworld_PipelineNodeInit, 16);
NodeDefinition nodeD3D8WorldSectorAllInOne = standIn("nodeD3D8WorldSectorAllInOne.csl", baworld_PipelineNodeInit, 16);
