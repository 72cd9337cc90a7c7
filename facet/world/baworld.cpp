/*
 * A pipeline node body that fetches a packet, else creates one, and destroys it at once.
 */
#include "facet/world/world.h"

int32_t baworld_NodeBody(PipelineNode* self, const PipelineExecuteParams*) {
  Packet* packet = p2core_PacketFetch();
  if (packet == nullptr) packet = p2core_PacketCreate(self);
  p2core_PacketDestroy(packet);
  return 1;
}

int32_t baworld_PipelineNodeInit(PipelineNode*) { return 1; }
