// Test helper: makes a logger writing to a temporary file the process-wide default.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "log/logger.hpp"

namespace quenlo::testing {

class CapturedLog {
 public:
  CapturedLog();
  ~CapturedLog();
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Every line logged so far, without line feeds.
  std::vector<std::string> Lines();
  // Lines with the leading "time=... " cut off.
  std::vector<std::string> Records();
  // Records, once there are at least `count` of them or 10 s have passed. A handler may still
  // be writing its last records when its reply has arrived.
  std::vector<std::string> AwaitRecords(std::size_t count);

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // Declared first, so it is closed after the logger's writer thread has ended.
  std::unique_ptr<std::FILE, FileCloser> file_;
  log::Logger logger_;
};

}  // namespace quenlo::testing
