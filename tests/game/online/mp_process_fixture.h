// mp_peer processes for the tests across processes (tests/game/online/mp_peer.cpp): each runs one
// online session on loopback, takes commands and prints what its session handles and calls.
#pragma once

#include "helper_process.h"

#ifndef TIDEWAKE_MP_PEER
#error "TIDEWAKE_MP_PEER names the mp_peer program"
#endif

class MpPeer : public HelperProcess {
 public:
  MpPeer(uint16_t discoveryPort, uint32_t application)
      : HelperProcess(TIDEWAKE_MP_PEER, LoopbackArgs(discoveryPort, application)) {}
};
