// The Chinese calendar's per-request cost beside convert_time's: each operation with its records,
// once the years it reads are computed (the first request of a year computes its tables, about
// 16 ms a year, once per process).
#include <absl/time/civil_time.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "chinese_calendar/chinese_calendar.hpp"
#include "log/logger.hpp"
#include "operations/chinese_date.hpp"
#include "operations/solar_terms.hpp"
#include "operations/time_conversion.hpp"

namespace {

using namespace quenlo;

template <typename Handler>
void withRecords(benchmark::State& state, const json::Value& request, Handler handler) {
  int fd = open("/dev/null", O_WRONLY);
  {
    log::Logger logger(fd);
    log::setDefaultLogger(&logger);
    benchmark::DoNotOptimize(handler(request));  // computes the year's tables
    for (auto _ : state) {
      benchmark::DoNotOptimize(handler(request));
    }
    log::setDefaultLogger(nullptr);
  }
  close(fd);
}

void convertTimeOperation(benchmark::State& state) {
  json::Value request(json::Object{{"source_timezone", "Asia/Shanghai"},
                                   {"time", "2027-01-04 12:00"},
                                   {"target_timezone", "Europe/London"}});
  withRecords(state, request, handleConvertTimeRequest);
}
BENCHMARK(convertTimeOperation);

void chineseDateOperation(benchmark::State& state) {
  json::Value request(json::Object{{"date", "2027-01-04"}});
  withRecords(state, request, handleChineseDateRequest);
}
BENCHMARK(chineseDateOperation);

void chineseDateOfATime(benchmark::State& state) {
  json::Value request(
      json::Object{{"time", "2027-01-04T23:30:00-08:00"}, {"timezone", "Asia/Shanghai"}});
  withRecords(state, request, handleChineseDateRequest);
}
BENCHMARK(chineseDateOfATime);

void chineseDateOfALunarDate(benchmark::State& state) {
  json::Value request(json::Object{
      {"lunar",
       json::Object{{"year", 2023.0}, {"month", 2.0}, {"day", 1.0}, {"leap_month", true}}}});
  withRecords(state, request, handleChineseDateRequest);
}
BENCHMARK(chineseDateOfALunarDate);

void solarTermsOperation(benchmark::State& state) {
  json::Value request(json::Object{{"year", 2027.0}});
  withRecords(state, request, handleSolarTermsRequest);
}
BENCHMARK(solarTermsOperation);

void lunarDateOfADay(benchmark::State& state) {
  benchmark::DoNotOptimize(chinese::lunarDateOf(absl::CivilDay(2027, 1, 4)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(chinese::lunarDateOf(absl::CivilDay(2027, 1, 4)));
  }
}
BENCHMARK(lunarDateOfADay);

}  // namespace

BENCHMARK_MAIN();
