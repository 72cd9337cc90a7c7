// mp_peer processes for the tests across processes (tests/game/online/mp_peer.cpp): each runs one
// online session on loopback, takes commands and prints what its session handles and calls. A
// process is killed when its owner goes, however the test ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MpPeer {
 public:
  MpPeer(uint16_t discoveryPort, uint32_t application);
  ~MpPeer();
  MpPeer(const MpPeer&) = delete;
  MpPeer& operator=(const MpPeer&) = delete;

  void Send(const std::string& command);
  // The index of the first line from `from` on that starts with `prefix`, or -1 after `timeout`.
  int WaitFor(const std::string& prefix, std::chrono::milliseconds timeout, int from = 0);
  // Sends the command and waits for the line of its answer; the line, or "" after the timeout.
  std::string Ask(const std::string& command, const std::string& answer, std::chrono::milliseconds timeout);
  // Every line from `from` on that starts with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix, int from = 0);
  int Count();
  std::string Transcript();
  // Ends the process at once, as a crash or a pulled cable would.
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
};
