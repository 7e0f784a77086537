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
  explicit ChildProcess(const std::string& path);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int sig) const;
  // The exit status once the process has ended within `timeout`; -1 when a signal ended it.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  std::string Stdout() const { return FileText(out_); }
  std::string Stderr() const { return FileText(err_); }
  // Waits until standard output holds `text`.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;

 private:
  pid_t pid_ = -1;
  std::FILE* out_;
  std::FILE* err_;
  bool exited_ = false;
};

}  // namespace quenlo::testing
