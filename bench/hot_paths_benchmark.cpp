// The per-request work of the submit endpoint, piece by piece.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "json/envelope_reader.hpp"
#include "log/logger.hpp"
#include "service/submit_handler.hpp"
#include "service/time_operations.hpp"
#include "timefmt/time_format.hpp"

namespace {

using namespace quenlo;

void LoggerLine(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  log::Logger logger(fd);
  for (auto _ : state) {
    logger.Info("处理MCP提交请求", {log::Text("request_id", "req-1797320326980278732-a50a9789")});
  }
  close(fd);
}
BENCHMARK(LoggerLine)->Threads(1)->Threads(2);

void EnvelopeReader(benchmark::State& state) {
  const std::string body =
      R"({"data":{"format":"%Y-%m-%d %H:%M:%S"},"timestamp":1797320326,"type":"get_current_time"})";
  for (auto _ : state) {
    MCPRequest request;
    std::string failure;
    benchmark::DoNotOptimize(json::ReadEnvelope(body, request, failure));
  }
}
BENCHMARK(EnvelopeReader);

void ResponseEnvelope(benchmark::State& state) {
  json::Object data{{"current_time", json::Value("2026-12-15 07:38:46")},
                    {"timestamp", json::Value(std::int64_t{1797320326})}};
  MCPResponse response{true, "获取当前时间成功", json::Value(data),
                       "req-1797320326980278732-a50a9789", 1797320326};
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteResponseLine(response));
  }
}
BENCHMARK(ResponseEnvelope);

void FormatTime(benchmark::State& state) {
  auto now = timefmt::Moment::Now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(timefmt::formatTime(now, "%Y-%m-%d %H:%M:%S"));
  }
}
BENCHMARK(FormatTime)->Threads(1)->Threads(2);

void GetCurrentTimeOperation(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  log::Logger logger(fd);
  log::SetDefault(&logger);
  json::Value data(json::Object{{"format", json::Value("%Y-%m-%d %H:%M:%S")}});
  for (auto _ : state) {
    benchmark::DoNotOptimize(handleGetCurrentTimeRequest(data));
  }
  log::SetDefault(nullptr);
  close(fd);
}
BENCHMARK(GetCurrentTimeOperation);

}  // namespace

BENCHMARK_MAIN();
