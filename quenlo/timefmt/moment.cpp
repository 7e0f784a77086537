#include "timefmt/moment.hpp"

#include "timefmt/zone_database.hpp"

namespace quenlo::timefmt {

std::int64_t Moment::UnixSeconds() const {
  auto q = unixNanos / 1000000000;
  return (unixNanos % 1000000000 < 0) ? q - 1 : q;
}

Moment Moment::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Moment{static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec};
}

const std::tm& LocalCalendar(std::int64_t unixSeconds) {
  thread_local std::int64_t cachedSecond = INT64_MIN;
  thread_local std::tm cached{};
  if (cachedSecond != unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    localtime_r(&t, &cached);
    cachedSecond = unixSeconds;
  }
  return cached;
}

const std::tm& CalendarOf(const Moment& t) {
  if (t.zone == nullptr) {
    return LocalCalendar(t.UnixSeconds());
  }
  // As for the local zone, one conversion per thread, zone and second.
  thread_local const NamedZone* cachedZone = nullptr;
  thread_local std::int64_t cachedSecond = INT64_MIN;
  thread_local std::tm zoned{};
  auto second = t.UnixSeconds();
  if (cachedZone != t.zone || cachedSecond != second) {
    zoned = t.zone->Calendar(second);
    cachedZone = t.zone;
    cachedSecond = second;
  }
  return zoned;
}

}  // namespace quenlo::timefmt
