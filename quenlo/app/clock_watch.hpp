// A warning in the log while the system clock is not disciplined by a time source.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "metrics/clock_quality.hpp"

namespace quenlo {

// Looks at the clock at once, warning when it is not synchronized, then once a `period`, warning
// again each time it turns unsynchronized. Stops when destroyed.
class ClockWatch {
 public:
  using Reader = std::function<std::optional<metrics::ClockQuality>()>;

  explicit ClockWatch(Reader read = metrics::readClockQuality,
                      std::chrono::steady_clock::duration period = std::chrono::minutes(1));
  ~ClockWatch();
  ClockWatch(const ClockWatch&) = delete;
  ClockWatch& operator=(const ClockWatch&) = delete;

 private:
  void Look();
  void Run();

  Reader read_;
  std::chrono::steady_clock::duration period_;
  bool synchronized_ = true;  // as last seen; a clock never seen counts as synchronized
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quenlo
