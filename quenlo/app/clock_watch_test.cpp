#include "app/clock_watch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "testing/captured_log.hpp"

namespace quenlo {
namespace {

using namespace std::chrono_literals;

// A clock that goes through the states it is given, one a look, then stays in the last.
class ScriptedClock {
 public:
  explicit ScriptedClock(std::vector<bool> synchronized) : states_(std::move(synchronized)) {}
  std::optional<metrics::ClockQuality> Read() {
    std::lock_guard lock(mutex_);
    auto i = std::min(looks_++, states_.size() - 1);
    return metrics::ClockQuality{.Synchronized = states_[i],
                                 .MaxErrorSeconds = states_[i] ? 0.25 : 16,
                                 .EstimatedErrorSeconds = states_[i] ? 0.001 : 16};
  }
  std::size_t Looks() {
    std::lock_guard lock(mutex_);
    return looks_;
  }

 private:
  std::mutex mutex_;
  std::vector<bool> states_;
  std::size_t looks_ = 0;
};

// One warning at start when the clock is not synchronized, none while it stays so, another each
// time it turns unsynchronized again.
TEST(ClockWatch, WarnsAtStartAndEachTimeTheClockTurnsUnsynchronized) {
  testing::CapturedLog log;
  ScriptedClock clock({false, false, true, true, false, false, true, false, false});
  {
    ClockWatch watch([&] { return clock.Read(); }, 1ms);
    while (clock.Looks() < 9) {
      std::this_thread::sleep_for(1ms);
    }
  }
  const std::string warning =
      "level=WARN msg=系统时钟未同步 max_error_seconds=16 estimated_error_seconds=16";
  EXPECT_EQ(log.Records(), (std::vector<std::string>{warning, warning, warning}));
}

TEST(ClockWatch, StaysQuietWhileTheClockIsSynchronizedAndStopsAtOnce) {
  testing::CapturedLog log;
  ScriptedClock clock({true});
  {
    ClockWatch watch([&] { return clock.Read(); }, std::chrono::hours(1));
    EXPECT_EQ(clock.Looks(), 1u);  // the look at start is made before the watch returns
  }
  EXPECT_TRUE(log.Records().empty());
}

}  // namespace
}  // namespace quenlo
