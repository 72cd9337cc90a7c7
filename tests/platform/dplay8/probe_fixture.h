// dp8probe processes for the multi-process tests: each runs one peer, takes commands on its
// standard input and prints its handler's messages (tests/platform/dplay8/dp8probe.cpp).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dplay8/loopback_fixture.h"

class ProbeProcess {
 public:
  // Starts dp8probe on loopback with the discovery port and application of the test.
  ProbeProcess(uint16_t discoveryPort, uint32_t application, const std::vector<std::string>& extra = {});
  ~ProbeProcess();
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  void Send(const std::string& command);
  // The first line from `from` on (an index into Lines()) that starts with `prefix`, waiting up
  // to `timeout`; -1 when none came.
  int WaitFor(const std::string& prefix, std::chrono::milliseconds timeout, int from = 0);
  // Lines starting with `prefix`, until `count` of them have come or `timeout` passed.
  std::vector<std::string> Collect(const std::string& prefix, size_t count, std::chrono::milliseconds timeout);
  // Sends "sync WORD" and waits for its answer: every line printed before it is in.
  bool Sync(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<std::string> Lines();
  std::string Transcript();
  void Kill();
  bool alive() const { return pid_ > 0; }

 private:
  void Read();

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable grew_;
  std::vector<std::string> lines_;
  bool ended_ = false;
  int syncs_ = 0;
};
