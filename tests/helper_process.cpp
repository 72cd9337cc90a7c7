/*
 * Runs a helper program with its standard input and output on pipes, and a reader thread splits
 * what it prints into lines kept in lines_. The waiting methods (WaitFor, Ask, Collect, Sync)
 * sleep on grew_ under lock_ until a matching line arrives, the output ends or the deadline
 * passes. The destructor asks the helper to quit, waits, kills it if needed and then joins the
 * reader.
 */
#include "helper_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

HelperProcess::HelperProcess(const std::string& program, const std::vector<std::string>& args) {
  // A helper that died must not take the test with it when the test writes to it.
  signal(SIGPIPE, SIG_IGN);
  int toChild[2], fromChild[2];
  // If a pipe cannot be made, the object stays without a process or reader thread: Send does
  // nothing, and waits run to their timeout because ended_ never becomes true.
  if (pipe2(toChild, O_CLOEXEC) != 0) return;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return;
  }
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into `all`, which stays alive until execv has copied them.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    // Descriptors made by dup2 lose O_CLOEXEC, so standard input and output survive execv while
    // the original pipe ends close.
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    execv(argv[0], argv.data());
    // Reached only if execv fails; _exit skips the parent's exit handlers and stdio flushing in
    // the copied process.
    _exit(97);
  }
  // The parent closes the child's ends so that reading out_ returns end of file once the child's
  // copy closes.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
  reader_ = std::thread([this] { Read(); });
}

HelperProcess::~HelperProcess() {
  if (in_ >= 0) {
    Send("quit");
    close(in_);
    in_ = -1;
  }
  // A helper gets a few seconds to close its session and end.
  for (int i = 0; i < 200 && pid_ > 0; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_)
      pid_ = -1;
    else
      usleep(50000);
  }
  Kill();
  // The reader ends on end of file, which the exit or kill above brings about.
  if (reader_.joinable()) reader_.join();
  if (out_ >= 0) close(out_);
}

void HelperProcess::Send(const std::string& command) {
  if (in_ < 0) return;
  const std::string line = command + "\n";
  // With SIGPIPE ignored, writing to a helper that has died fails with an error instead of ending
  // the test.
  [[maybe_unused]] const ssize_t written = write(in_, line.data(), line.size());
}

void HelperProcess::Read() {
  std::string partial;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(out_, buffer, sizeof buffer);
    if (got <= 0) break;
    partial.append(buffer, static_cast<size_t>(got));
    std::lock_guard<std::mutex> held(lock_);
    // Text after the last newline stays in partial until more arrives; a final line with no
    // newline never reaches lines_.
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

int HelperProcess::WaitFor(const std::string& prefix, std::chrono::milliseconds timeout, int from) {
  std::unique_lock<std::mutex> held(lock_);
  const auto until = std::chrono::steady_clock::now() + timeout;
  // checked carries over between wakeups, so no line is scanned twice; a negative from counts as
  // 0.
  for (size_t checked = static_cast<size_t>(std::max(from, 0));;) {
    for (; checked < lines_.size(); ++checked)
      if (lines_[checked].rfind(prefix, 0) == 0) return static_cast<int>(checked);
    // One more scan after the end or the timeout catches lines added between the last scan and the
    // wakeup.
    if (ended_ || grew_.wait_until(held, until) == std::cv_status::timeout) {
      for (; checked < lines_.size(); ++checked)
        if (lines_[checked].rfind(prefix, 0) == 0) return static_cast<int>(checked);
      return -1;
    }
  }
}

std::string HelperProcess::Ask(const std::string& command, const std::string& answer, std::chrono::milliseconds timeout) {
  // Counting first means an earlier line that happens to match is not taken as the answer.
  const int from = Count();
  Send(command);
  const int at = WaitFor(answer, timeout, from);
  std::lock_guard<std::mutex> held(lock_);
  return at < 0 ? "" : lines_[static_cast<size_t>(at)];
}

std::vector<std::string> HelperProcess::Collect(const std::string& prefix, size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> held(lock_);
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::vector<std::string> found;
  for (;;) {
    // Every wakeup rescans from the first line, so lines printed before the call also count; with
    // count 3 and only 2 matching lines, an ended helper gives those 2.
    found.clear();
    for (const std::string& line : lines_)
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    if (found.size() >= count || ended_ || grew_.wait_until(held, until) == std::cv_status::timeout) return found;
  }
}

bool HelperProcess::Sync(std::chrono::milliseconds timeout) {
  // Each call uses a new number, so the answer to an earlier sync cannot satisfy this one.
  const std::string word = std::to_string(++syncs_);
  Send("sync " + word);
  return WaitFor("SYNC " + word, timeout) >= 0;
}

std::vector<std::string> HelperProcess::Lines() {
  std::lock_guard<std::mutex> held(lock_);
  return lines_;
}

std::vector<std::string> HelperProcess::Lines(const std::string& prefix, int from) {
  std::lock_guard<std::mutex> held(lock_);
  std::vector<std::string> found;
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines_.size(); ++i)
    if (lines_[i].rfind(prefix, 0) == 0) found.push_back(lines_[i]);
  return found;
}

int HelperProcess::Count() {
  std::lock_guard<std::mutex> held(lock_);
  return static_cast<int>(lines_.size());
}

std::string HelperProcess::Transcript() {
  std::string all;
  for (const std::string& line : Lines()) all += "  " + line + "\n";
  return all;
}

void HelperProcess::Kill() {
  // Killed before its input closes: a helper that saw the end of its input would leave politely.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    // The blocking waitpid reaps the killed process before pid_ is cleared.
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (in_ >= 0) close(in_);
  in_ = -1;
}
