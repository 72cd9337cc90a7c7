/*
 * Runs the mp_peer program as a child process linked by two pipes: commands go to its standard
 * input, and a reader thread splits its standard output into lines kept under a mutex. WaitFor,
 * Ask, Lines and Count search or measure that line list from a given index, and a condition
 * variable wakes waiters as lines arrive or the output ends. The destructor asks the child to
 * quit, reaps it within about five seconds, and kills it otherwise.
 */
#include "game/online/mp_process_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#ifndef TIDEWAKE_MP_PEER
#error "TIDEWAKE_MP_PEER names the mp_peer program"
#endif

MpPeer::MpPeer(uint16_t discoveryPort, uint32_t application) {
  // With SIGPIPE ignored, a write to a child that has exited fails with an error instead of ending
  // the test process.
  signal(SIGPIPE, SIG_IGN);
  int toChild[2], fromChild[2];
  // O_CLOEXEC closes these ends in the child at execv; the two it needs survive because dup2 gives
  // descriptors 0 and 1 without that flag.
  if (pipe2(toChild, O_CLOEXEC) != 0) return;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  std::vector<std::string> args = {TIDEWAKE_MP_PEER, "--loopback", "--discovery", std::to_string(discoveryPort),
                                   "--app", std::to_string(application)};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive until execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit leaves the parent's copied state alone.
    _exit(97);
  }
  // Closing the parent's copy of the child's write end lets read return 0 once the child exits.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  reader_ = std::thread([this] { Read(); });
}

MpPeer::~MpPeer() {
  if (in_ >= 0) Send("quit");
  if (pid_ > 0) {
    // Up to 100 polls at 50 ms each, about five seconds.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_)
        pid_ = -1;
      else
        usleep(50000);
    }
  }
  Kill();
  // Joined after Kill, so the child is gone and the blocking read has seen the end of output.
  if (reader_.joinable()) reader_.join();
  if (out_ >= 0) close(out_);
}

void MpPeer::Send(const std::string& command) {
  if (in_ < 0) return;
  const std::string line = command + "\n";
  [[maybe_unused]] const ssize_t written = write(in_, line.data(), line.size());
}

void MpPeer::Read() {
  std::string partial;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(out_, buffer, sizeof buffer);
    // A last fragment without a newline is never stored.
    if (got <= 0) break;
    partial.append(buffer, static_cast<size_t>(got));
    std::lock_guard<std::mutex> held(lock_);
    // For "a\nb", "a" is stored and "b" stays in partial.
    for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
      lines_.push_back(partial.substr(0, end));
      partial.erase(0, end + 1);
    }
    grew_.notify_all();
  }
  std::lock_guard<std::mutex> held(lock_);
  ended_ = true;
  grew_.notify_all();
}

int MpPeer::WaitFor(const std::string& prefix, std::chrono::milliseconds timeout, int from) {
  std::unique_lock<std::mutex> held(lock_);
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (size_t checked = static_cast<size_t>(std::max(from, 0));;) {
    for (; checked < lines_.size(); ++checked)
      if (lines_[checked].rfind(prefix, 0) == 0) return static_cast<int>(checked);
    // After a timeout or the end of output, lines that arrived meanwhile are checked once more
    // before returning -1.
    if (ended_ || grew_.wait_until(held, until) == std::cv_status::timeout) {
      for (; checked < lines_.size(); ++checked)
        if (lines_[checked].rfind(prefix, 0) == 0) return static_cast<int>(checked);
      return -1;
    }
  }
}

std::string MpPeer::Ask(const std::string& command, const std::string& answer, std::chrono::milliseconds timeout) {
  // Counting before sending keeps an earlier command's answer from matching.
  const int from = Count();
  Send(command);
  const int at = WaitFor(answer, timeout, from);
  std::lock_guard<std::mutex> held(lock_);
  return at < 0 ? "" : lines_[static_cast<size_t>(at)];
}

std::vector<std::string> MpPeer::Lines(const std::string& prefix, int from) {
  std::lock_guard<std::mutex> held(lock_);
  std::vector<std::string> found;
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines_.size(); ++i)
    if (lines_[i].rfind(prefix, 0) == 0) found.push_back(lines_[i]);
  return found;
}

int MpPeer::Count() {
  std::lock_guard<std::mutex> held(lock_);
  return static_cast<int>(lines_.size());
}

std::string MpPeer::Transcript() {
  std::lock_guard<std::mutex> held(lock_);
  std::string all;
  for (const std::string& line : lines_) all += "  " + line + "\n";
  return all;
}

void MpPeer::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (in_ >= 0) close(in_);
  in_ = -1;
}
