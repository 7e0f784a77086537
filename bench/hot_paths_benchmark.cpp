// The per-request work of the submit endpoint, piece by piece.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "envelope/envelope_reader.hpp"
#include "envelope/mcp_response.hpp"
#include "log/logger.hpp"
#include "operations/time_operations.hpp"
#include "operations/timezone_list.hpp"
#include "timefmt/time_format.hpp"
#include "zones/zone_database.hpp"

namespace {

using namespace quenlo;

// Each benchmark thread runs this whole function, so with Threads(2) both have a descriptor and a
// logger of their own and share neither. Writing to /dev/null leaves out the cost of a disk or
// terminal.
void loggerLine(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  log::Logger logger(fd);
  for (auto _ : state) {
    logger.Info("处理MCP提交请求", {log::text("request_id", "req-1797320326980278732-a50a9789")});
  }
  close(fd);
}
BENCHMARK(loggerLine)->Threads(1)->Threads(2);

void readingAnEnvelope(benchmark::State& state) {
  const std::string body =
      R"({"data":{"format":"%Y-%m-%d %H:%M:%S"},"timestamp":1797320326,"type":"get_current_time"})";
  for (auto _ : state) {
    benchmark::DoNotOptimize(readEnvelope(body));
  }
}
BENCHMARK(readingAnEnvelope);

void responseEnvelope(benchmark::State& state) {
  json::Object data{{"current_time", json::Value("2026-12-15 07:38:46")},
                    {"timestamp", json::Value(std::int64_t{1797320326})}};
  MCPResponse response{
      true,   "获取当前时间成功", json::Value(data), "req-1797320326980278732-a50a9789", 1797320326,
      nullptr};
  for (auto _ : state) {
    benchmark::DoNotOptimize(writeResponseLine(response));
  }
}
BENCHMARK(responseEnvelope);

// In the local zone (argument 0) or a named one, looked up by name each time as a request does.
void formatTime(benchmark::State& state) {
  auto now = timefmt::Moment::Now();
  if (state.range(0) == 1) {
    for (auto _ : state) {
      now.Zone = zones::findZone("America/New_York");
      benchmark::DoNotOptimize(timefmt::formatTime(now, "%Y-%m-%d %H:%M:%S"));
    }
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(timefmt::formatTime(now, "%Y-%m-%d %H:%M:%S"));
  }
}
BENCHMARK(formatTime)->ArgName("zone")->Arg(0)->Arg(1)->Threads(1)->Threads(2);

// The whole operation with its records; with a named zone (argument 1) or in the local zone.
void getCurrentTimeOperation(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  {
    // The inner scope ends before close(fd), so the logger is gone while its descriptor is still
    // open.
    log::Logger logger(fd);
    log::setDefaultLogger(&logger);
    json::Object data{{"format", json::Value("%Y-%m-%d %H:%M:%S")}};
    if (state.range(0) == 1) {
      data.emplace("timezone", json::Value("America/New_York"));
    }
    json::Value request(std::move(data));
    for (auto _ : state) {
      benchmark::DoNotOptimize(handleGetCurrentTimeRequest(request));
    }
    // The default logger is a pointer to a local, so it is cleared before the logger goes out of
    // scope; otherwise it would be left pointing at a destroyed object.
    log::setDefaultLogger(nullptr);
  }
  close(fd);
}
BENCHMARK(getCurrentTimeOperation)->ArgName("zone")->Arg(0)->Arg(1);

// Every zone with what it says now (argument 0), or the names that hold a query (argument 1).
void listTimezonesOperation(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  {
    log::Logger logger(fd);
    log::setDefaultLogger(&logger);
    json::Object data;
    if (state.range(0) == 1) {
      data.emplace("query", json::Value("america"));
    }
    json::Value request(std::move(data));
    for (auto _ : state) {
      benchmark::DoNotOptimize(handleListTimezonesRequest(request));
    }
    log::setDefaultLogger(nullptr);
  }
  close(fd);
}
BENCHMARK(listTimezonesOperation)->ArgName("query")->Arg(0)->Arg(1);

// The whole list as the submit endpoint answers it: the operation, then its reply written.
void listTimezonesReply(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  {
    log::Logger logger(fd);
    log::setDefaultLogger(&logger);
    json::Value request(json::Object{});
    for (auto _ : state) {
      auto outcome = handleListTimezonesRequest(request);
      MCPResponse response{outcome.Success,
                           std::move(outcome.Message),
                           std::move(outcome.Result),
                           "req-1797320326980278732-a50a9789",
                           1797320326,
                           nullptr};
      benchmark::DoNotOptimize(writeResponseLine(response));
    }
    log::setDefaultLogger(nullptr);
  }
  close(fd);
}
BENCHMARK(listTimezonesReply);

}  // namespace

BENCHMARK_MAIN();
