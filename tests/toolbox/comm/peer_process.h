// comm_peer processes for the tests across processes: each runs one game transport, takes
// commands on its standard input and prints the records it queues (tests/toolbox/comm/comm_peer.cpp).
#pragma once

#include "helper_process.h"

#ifndef TIDEWAKE_COMM_PEER
#error "TIDEWAKE_COMM_PEER names the comm_peer program"
#endif

class PeerProcess : public HelperProcess {
 public:
  PeerProcess(uint16_t discoveryPort, uint32_t application)
      : HelperProcess(TIDEWAKE_COMM_PEER, LoopbackArgs(discoveryPort, application)) {}
};
