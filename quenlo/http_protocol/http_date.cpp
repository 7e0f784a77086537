#include "http_protocol/http_date.hpp"

#include <cstdio>
#include <ctime>

namespace quenlo::http {

std::string_view httpDate() {
  thread_local std::time_t cachedSecond = -1;
  thread_local char text[32];
  thread_local int length = 0;
  auto now = std::time(nullptr);
  if (now != cachedSecond) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&now, &tm);
    length = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                           kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900,
                           tm.tm_hour, tm.tm_min, tm.tm_sec);
    cachedSecond = now;
  }
  return {text, static_cast<std::size_t>(length)};
}

}  // namespace quenlo::http
