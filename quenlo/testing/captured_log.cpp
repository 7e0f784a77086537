/*
 * Collects log output for a test by making its own logger the default for as long as the object
 * lives. Each read flushes that logger and then rereads the whole file, so results start from the
 * first record every time. The destructor sets the default to null, not to the logger it replaced.
 */
#include "testing/captured_log.hpp"

#include <chrono>
#include <thread>

#include "testing/file_text.hpp"

namespace quenlo::testing {

CapturedLog::CapturedLog() : file_(std::tmpfile()), logger_(fileno(file_.get())) {
  log::setDefaultLogger(&logger_);
}

CapturedLog::~CapturedLog() { log::setDefaultLogger(nullptr); }

std::vector<std::string> CapturedLog::Lines() {
  logger_.Flush(std::chrono::seconds(10));
  std::string all = fileText(file_.get());
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < all.size()) {
    auto end = all.find('\n', pos);
    lines.push_back(all.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::vector<std::string> CapturedLog::Records() {
  auto lines = Lines();
  for (auto& line : lines) {
    auto space = line.find(' ');
    // Cuts through the first space. Without one, npos + 1 wraps to 0 and the line stays whole.
    line.erase(0, space + 1);
  }
  return lines;
}

std::vector<std::string> CapturedLog::AwaitRecords(std::size_t count) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto records = Records();
  while (records.size() < count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    records = Records();
  }
  return records;
}

}  // namespace quenlo::testing
