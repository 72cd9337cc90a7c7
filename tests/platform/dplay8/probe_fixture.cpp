/*
 * Runs a dp8probe program as a child process for a test. The constructor forks and execs it with
 * pipes on its standard input and output, and a reader thread splits its output into lines. The
 * lines live in a list guarded by lock_; each new batch wakes grew_, on which WaitFor and Collect
 * wait against a deadline, and the end of output sets ended_ so waiters stop early. Send writes
 * one command a line, and Sync pairs a numbered sync command with its echoed SYNC line. The
 * destructor asks the probe to quit, waits a while, kills it if still running, then joins the
 * reader.
 */
#include "platform/dplay8/probe_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#ifndef TIDEWAKE_DP8PROBE
#error "TIDEWAKE_DP8PROBE names the dp8probe program"
#endif

ProbeProcess::ProbeProcess(uint16_t discoveryPort, uint32_t application, const std::vector<std::string>& extra) {
  // A probe that died must not take the test with it when the test writes to it.
  signal(SIGPIPE, SIG_IGN);
  int toChild[2], fromChild[2];
  // If either pipe fails, no probe is started and no reader thread runs.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) return;
  std::vector<std::string> args = {TIDEWAKE_DP8PROBE, "--loopback", "--discovery", std::to_string(discoveryPort),
                                   "--app", std::to_string(application)};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  // In the child, the pipe ends become standard input and output; O_CLOEXEC closes the originals
  // at exec. If exec fails, the child ends with status 97 rather than running on as a copy of the
  // test.
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    execv(argv[0], argv.data());
    _exit(97);
  }
  // The parent closes the child's ends. This lets the reader see end of file once the probe exits,
  // and lets the probe see end of input once in_ closes.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  reader_ = std::thread([this] { Read(); });
}

ProbeProcess::~ProbeProcess() {
  if (in_ >= 0) {
    Send("quit");
    close(in_);
  }
  if (pid_ > 0) {
    // A probe gets a few seconds to close its peer and end.
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      usleep(50000);
    }
    if (pid_ > 0) Kill();
  }
  // Joined only after the probe is gone, since the reader blocks in read until the probe's output
  // closes.
  if (reader_.joinable()) reader_.join();
  if (out_ >= 0) close(out_);
}

void ProbeProcess::Send(const std::string& command) {
  if (in_ < 0) return;
  const std::string line = command + "\n";
  [[maybe_unused]] const ssize_t written = write(in_, line.data(), line.size());
}

void ProbeProcess::Read() {
  std::string partial;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(out_, buffer, sizeof buffer);
    // End of file or an error ends the reader; setting ended_ below wakes any waiter.
    if (got <= 0) break;
    partial.append(buffer, static_cast<size_t>(got));
    size_t end;
    std::lock_guard<std::mutex> held(lock_);
    // Only whole lines are kept. A tail without its newline waits in partial for the next read.
    while ((end = partial.find('\n')) != std::string::npos) {
      lines_.push_back(partial.substr(0, end));
      partial.erase(0, end + 1);
    }
    grew_.notify_all();
  }
  std::lock_guard<std::mutex> held(lock_);
  ended_ = true;
  grew_.notify_all();
}

int ProbeProcess::WaitFor(const std::string& prefix, std::chrono::milliseconds timeout, int from) {
  std::unique_lock<std::mutex> held(lock_);
  // from lets a caller skip lines already seen; a negative value counts as 0.
  size_t checked = static_cast<size_t>(std::max(from, 0));
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (; checked < lines_.size(); ++checked)
      if (lines_[checked].rfind(prefix, 0) == 0) return static_cast<int>(checked);
    // After a timeout or the end of output, the lines are scanned once more, because a line may
    // have arrived just as the wait ended.
    if (ended_ || grew_.wait_until(held, until) == std::cv_status::timeout) {
      for (; checked < lines_.size(); ++checked)
        if (lines_[checked].rfind(prefix, 0) == 0) return static_cast<int>(checked);
      return -1;
    }
  }
}

std::vector<std::string> ProbeProcess::Collect(const std::string& prefix, size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> held(lock_);
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> found;
  for (;;) {
    found.clear();
    for (const std::string& line : lines_)
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    // Each pass collects again from the first line, so found holds every matching line so far. It
    // returns as soon as count is reached, or with fewer on timeout or end of output.
    if (found.size() >= count || ended_ || grew_.wait_until(held, until) == std::cv_status::timeout) return found;
  }
}

bool ProbeProcess::Sync(std::chrono::milliseconds timeout) {
  // Each sync gets a new number, so an echo of an earlier sync cannot answer this one.
  const std::string word = "SYNC " + std::to_string(++syncs_);
  Send("sync " + std::to_string(syncs_));
  return WaitFor(word, timeout) >= 0;
}

std::vector<std::string> ProbeProcess::Lines() {
  std::lock_guard<std::mutex> held(lock_);
  return lines_;
}

std::string ProbeProcess::Transcript() {
  std::string all;
  for (const std::string& line : Lines()) all += "  " + line + "\n";
  return all;
}

void ProbeProcess::Kill() {
  // Killed before its input closes: a probe that saw the end of its input would leave politely.
  if (pid_ > 0) {
    // SIGKILL then a blocking waitpid reaps the child, so pid_ can be cleared.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (in_ >= 0) close(in_);
  in_ = -1;
}
