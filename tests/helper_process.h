// A helper program run by a test: commands go to its standard input a line at a time, and what it
// prints is collected line by line for the test to wait on. The process is killed when its owner
// goes, however the test ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HelperProcess {
 public:
  // Runs `program` with `args`.
  HelperProcess(const std::string& program, const std::vector<std::string>& args);
  // Says "quit", gives the program a few seconds to end, then kills it.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  void Send(const std::string& command);
  // The index of the first line from `from` on that starts with `prefix`, or -1 after `timeout`
  // (or once the program has ended without printing it).
  int WaitFor(const std::string& prefix, std::chrono::milliseconds timeout, int from = 0);
  // Sends the command and waits for the line of its answer; the line, or "" after the timeout.
  std::string Ask(const std::string& command, const std::string& answer, std::chrono::milliseconds timeout);
  // The lines that start with `prefix`, once `count` have come or `timeout` passed.
  std::vector<std::string> Collect(const std::string& prefix, size_t count, std::chrono::milliseconds timeout);
  // "sync N" and its answer "SYNC N": everything printed before it is in.
  bool Sync(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::vector<std::string> Lines();
  // Every line from `from` on that starts with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix, int from = 0);
  int Count();
  std::string Transcript();
  // Ends the process at once, as a crash or a pulled cable would.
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

// The arguments every networked helper takes: loopback only, the test's discovery port and
// application.
inline std::vector<std::string> LoopbackArgs(uint16_t discoveryPort, uint32_t application) {
  return {"--loopback", "--discovery", std::to_string(discoveryPort), "--app", std::to_string(application)};
}
