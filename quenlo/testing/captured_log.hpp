// Test helper: makes a logger writing to a temporary file the process-wide default.
#pragma once

#include <cstdio>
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

 private:
  std::FILE* file_;
  log::Logger logger_;
};

}  // namespace quenlo::testing
