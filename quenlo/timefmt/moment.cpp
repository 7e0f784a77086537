#include "timefmt/moment.hpp"

#include "zones/zone_database.hpp"

namespace quenlo::timefmt {

namespace {
constexpr std::int64_t kNanosPerSecond = 1000000000;
}  // namespace

std::int64_t Moment::ClockNanos() const { return Seconds * kNanosPerSecond + Nanos; }

Moment Moment::Before(std::chrono::nanoseconds earlier) const {
  auto count = earlier.count();
  Moment m = *this;
  m.Seconds -= count / kNanosPerSecond;
  auto nanos = static_cast<std::int64_t>(Nanos) - count % kNanosPerSecond;
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    --m.Seconds;
  }
  m.Nanos = static_cast<std::int32_t>(nanos);
  return m;
}

Moment Moment::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Moment{.Seconds = static_cast<std::int64_t>(ts.tv_sec),
                .Nanos = static_cast<std::int32_t>(ts.tv_nsec)};
}

const std::tm& localCalendar(std::int64_t unixSeconds) {
  thread_local std::int64_t cachedSecond = INT64_MIN;
  thread_local std::tm cached{};
  if (cachedSecond != unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    localtime_r(&t, &cached);
    cachedSecond = unixSeconds;
  }
  return cached;
}

const std::tm& calendarOf(const Moment& t) {
  if (t.Zone == nullptr) {
    return localCalendar(t.UnixSeconds());
  }
  // As for the local zone, one conversion per thread, zone and second.
  thread_local const zones::NamedZone* cachedZone = nullptr;
  thread_local std::int64_t cachedSecond = INT64_MIN;
  thread_local std::tm zoned{};
  auto second = t.UnixSeconds();
  if (cachedZone != t.Zone || cachedSecond != second) {
    zoned = t.Zone->Calendar(second);
    cachedZone = t.Zone;
    cachedSecond = second;
  }
  return zoned;
}

}  // namespace quenlo::timefmt
