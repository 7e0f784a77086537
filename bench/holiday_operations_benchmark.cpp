// The holiday and working-day operations, each whole with its records, beside convert_time: a
// working-day count over all of 0001-9999 must cost what a short one does (whole weeks and the
// days the arrangements name, never a walk over the days).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "log/logger.hpp"
#include "operations/chinese_holidays.hpp"
#include "operations/time_conversion.hpp"
#include "operations/workdays.hpp"

namespace quenlo {
namespace {

// Runs `handle` on `data` with the records going to /dev/null.
template <typename Handler>
void runOperation(benchmark::State& state, Handler handle, json::Object data) {
  int fd = open("/dev/null", O_WRONLY);
  {
    log::Logger logger(fd);
    log::setDefaultLogger(&logger);
    json::Value request(std::move(data));
    for (auto _ : state) {
      benchmark::DoNotOptimize(handle(request));
    }
    log::setDefaultLogger(nullptr);
  }
  close(fd);
}

void convertTime(benchmark::State& state) {
  runOperation(state, handleConvertTimeRequest,
               {{"source_timezone", json::Value("Asia/Shanghai")},
                {"time", json::Value("2027-02-14 09:00")},
                {"target_timezone", json::Value("America/New_York")}});
}
BENCHMARK(convertTime);

void isWorkday(benchmark::State& state) {
  runOperation(state, handleIsWorkdayRequest, {{"date", json::Value("2027-02-14")}});
}
BENCHMARK(isWorkday);

// 10 working days, and the most a request may ask (3,700,000, from 0001 onwards).
void addWorkdays(benchmark::State& state) {
  bool far = state.range(0) == 1;
  runOperation(state, handleAddWorkdaysRequest,
               {{"date", json::Value(far ? "0001-01-01" : "2027-02-04")},
                {"days", json::Value(std::int64_t{far ? 2'600'000 : 10})}});
}
BENCHMARK(addWorkdays)->ArgName("far")->Arg(0)->Arg(1);

// A month, and 0001-01-01 to 9999-12-31.
void countWorkdays(benchmark::State& state) {
  bool far = state.range(0) == 1;
  runOperation(state, handleCountWorkdaysRequest,
               {{"start", json::Value(far ? "0001-01-01" : "2027-02-01")},
                {"end", json::Value(far ? "9999-12-31" : "2027-03-01")}});
}
BENCHMARK(countWorkdays)->ArgName("far")->Arg(0)->Arg(1);

void chineseHolidays(benchmark::State& state) {
  runOperation(state, handleChineseHolidaysRequest, {{"year", json::Value(2027)}});
}
BENCHMARK(chineseHolidays);

}  // namespace
}  // namespace quenlo

BENCHMARK_MAIN();
