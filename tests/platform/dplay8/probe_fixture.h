// dp8probe processes for the multi-process tests: each runs one peer, takes commands on its
// standard input and prints its handler's messages (tests/platform/dplay8/dp8probe.cpp).
#pragma once

#include "helper_process.h"
#include "platform/dplay8/loopback_fixture.h"

#ifndef TIDEWAKE_DP8PROBE
#error "TIDEWAKE_DP8PROBE names the dp8probe program"
#endif

class ProbeProcess : public HelperProcess {
 public:
  // Starts dp8probe on loopback with the discovery port and application of the test.
  ProbeProcess(uint16_t discoveryPort, uint32_t application, const std::vector<std::string>& extra = {})
      : HelperProcess(TIDEWAKE_DP8PROBE, WithExtra(LoopbackArgs(discoveryPort, application), extra)) {}

 private:
  static std::vector<std::string> WithExtra(std::vector<std::string> args, const std::vector<std::string>& extra) {
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};
