// Test helper: runs a program with its standard output and error captured in files.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "testing/file_text.hpp"

namespace quenlo::testing {

class ChildProcess {
 public:
  // Standard output goes to a file that can be read at any time, or to a pipe that nobody
  // reads until ReadStdoutPipe, like a log reader that stalls.
  enum class Output { kFile, kPipe };

  // `openFileLimit`, when not negative, becomes the child's soft and hard limit of open files,
  // as `ulimit -n` sets them.
  explicit ChildProcess(const std::string& path, Output output = Output::kFile,
                        long openFileLimit = -1);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] pid_t Pid() const { return pid_; }
  void Signal(int sig) const;
  // The exit status once the process has ended within `timeout`; -1 when a signal ended it.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  std::string Stdout() const { return fileText(out_); }
  std::string Stderr() const { return fileText(err_); }
  // Waits until standard output holds `text`.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;
  // With Output::kPipe: the read end of standard output.
  int StdoutPipe() const { return pipeReadEnd_; }

 private:
  pid_t pid_ = -1;
  std::FILE* out_;
  std::FILE* err_;
  int pipeReadEnd_ = -1;
  bool exited_ = false;
};

}  // namespace quenlo::testing
