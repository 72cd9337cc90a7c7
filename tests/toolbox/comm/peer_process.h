// comm_peer processes for the tests across processes: each runs one game transport, takes
// commands on its standard input and prints the records it queues (tests/toolbox/comm/comm_peer.cpp).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PeerProcess {
 public:
  // Starts comm_peer on loopback with the discovery port and application of the test.
  PeerProcess(uint16_t discoveryPort, uint32_t application);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  void Send(const std::string& command);
  // The index of the first line from `from` on that starts with `prefix`, or -1 after `timeout`.
  int WaitFor(const std::string& prefix, std::chrono::milliseconds timeout, int from = 0);
  // The lines that start with `prefix`, once `count` have come or `timeout` passed.
  std::vector<std::string> Collect(const std::string& prefix, size_t count, std::chrono::milliseconds timeout);
  // "sync N" and its answer: every record queued before it has been printed.
  bool Sync(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::vector<std::string> Lines();
  std::string Transcript();
  void Kill();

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
