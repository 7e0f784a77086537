#include "handlers/metrics_handler.hpp"

#include <array>
#include <atomic>

#include "log/logger.hpp"
#include "metrics/clock_quality.hpp"
#include "metrics/counters.hpp"
#include "metrics/exposition.hpp"
#include "metrics/process_stats.hpp"
#include "operations/operation_table.hpp"

#ifndef QUENLO_VERSION
#define QUENLO_VERSION "0.0.0"
#endif

namespace quenlo {
namespace {

std::atomic<std::size_t> servingThreads{0};

// The buckets' bounds in seconds, as the format writes them.
const std::array<double, metrics::kDurationBuckets.size()>& bucketSeconds() {
  static const auto kSeconds = [] {
    std::array<double, metrics::kDurationBuckets.size()> seconds{};
    for (std::size_t i = 0; i < seconds.size(); ++i) {
      seconds[i] = static_cast<double>(metrics::kDurationBuckets[i]) / 1e9;
    }
    return seconds;
  }();
  return kSeconds;
}

void appendRequests(metrics::Exposition& out, const metrics::Totals& totals) {
  out.Family("quenlo_http_requests_total", "counter",
             "HTTP responses finished, by endpoint and status code; a stream counts when it "
             "ends.");
  for (std::size_t e = 0; e < metrics::kEndpoints; ++e) {
    for (std::size_t i = 0; i < metrics::kStatuses; ++i) {
      if (auto n = totals.Responses[e][i]; n > 0) {
        auto code = std::to_string(metrics::kFirstStatus + static_cast<int>(i));
        out.Sample("quenlo_http_requests_total",
                   {{"endpoint", metrics::kEndpointNames[e]}, {"code", code}}, n);
      }
    }
  }
  out.Family("quenlo_http_request_duration_seconds", "histogram",
             "Time from a request's head to the last byte of its response; streams left out.");
  for (std::size_t e = 0; e < metrics::kEndpoints; ++e) {
    out.Histogram("quenlo_http_request_duration_seconds",
                  {{"endpoint", metrics::kEndpointNames[e]}}, bucketSeconds(),
                  totals.DurationBuckets[e], static_cast<double>(totals.DurationNanos[e]) / 1e9);
  }
}

// Read at each scrape: the kernel's error bound grows while no time source disciplines it.
void appendClock(metrics::Exposition& out) {
  auto clock = metrics::readClockQuality();
  if (!clock) {
    return;
  }
  out.Family("quenlo_clock_synchronized", "gauge",
             "1 when the kernel's clock is disciplined by a time source, 0 otherwise.");
  out.Sample("quenlo_clock_synchronized", {}, std::uint64_t{clock->Synchronized ? 1U : 0U});
  out.Family("quenlo_clock_max_error_seconds", "gauge",
             "The kernel's bound on the clock's error, in seconds (16 when unsynchronized).");
  out.Sample("quenlo_clock_max_error_seconds", {}, clock->MaxErrorSeconds);
  out.Family("quenlo_clock_estimated_error_seconds", "gauge",
             "The kernel's estimate of the clock's error, in seconds.");
  out.Sample("quenlo_clock_estimated_error_seconds", {}, clock->EstimatedErrorSeconds);
}

void appendProcess(metrics::Exposition& out) {
  auto stats = metrics::readProcessStats();
  if (!stats) {
    return;
  }
  out.Family("process_cpu_seconds_total", "counter", "User and system CPU time spent in seconds.");
  out.Sample("process_cpu_seconds_total", {}, stats->CpuSeconds);
  out.Family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
  out.Sample("process_resident_memory_bytes", {}, stats->ResidentBytes);
  out.Family("process_open_fds", "gauge", "Number of open file descriptors.");
  out.Sample("process_open_fds", {}, stats->OpenFds);
  out.Family("process_max_fds", "gauge", "Maximum number of open file descriptors.");
  out.Sample("process_max_fds", {}, stats->MaxFds);
  out.Family("process_start_time_seconds", "gauge",
             "Start time of the process since unix epoch in seconds.");
  out.Sample("process_start_time_seconds", {}, stats->StartTimeSeconds);
}

}  // namespace

void setServingThreads(std::size_t threads) { servingThreads.store(threads); }

std::string renderMetrics() {
  auto totals = metrics::collect();
  metrics::Exposition out;
  out.Family("quenlo_build_info", "gauge", "Always 1; the version of the running server.");
  out.Sample("quenlo_build_info", {{"version", QUENLO_VERSION}}, std::uint64_t{1});
  appendRequests(out, totals);
  out.Family("quenlo_http_connections_open", "gauge",
             "TCP connections open: new, serving a request, or kept alive between requests.");
  out.Sample("quenlo_http_connections_open", {}, totals.ConnectionsOpen);
  out.Family("quenlo_http_accept_retries_total", "counter",
             "Times accepting failed for the moment (descriptors or memory short, or a new "
             "connection's own network error) and was retried.");
  out.Sample("quenlo_http_accept_retries_total", {}, totals.AcceptRetries);
  out.Family("quenlo_io_threads", "gauge",
             "I/O threads serving; fewer than the cores when descriptors were short at start.");
  out.Sample("quenlo_io_threads", {}, static_cast<std::uint64_t>(servingThreads.load()));
  out.Family("quenlo_streams_open", "gauge", "Event streams open on /sse.");
  out.Sample("quenlo_streams_open", {}, totals.StreamsOpen);
  out.Family("quenlo_stream_events_total", "counter", "time_update events sent on streams.");
  out.Sample("quenlo_stream_events_total", {}, totals.StreamEvents);
  out.Family("quenlo_operations_total", "counter",
             "Time operations run, through the submit endpoint or MCP, by outcome.");
  auto operations = operationTable();
  for (std::size_t o = 0; o < operations.size(); ++o) {
    out.Sample("quenlo_operations_total",
               {{"operation", operations[o].Name}, {"outcome", "success"}},
               totals.Operations[o][0]);
    out.Sample("quenlo_operations_total",
               {{"operation", operations[o].Name}, {"outcome", "failure"}},
               totals.Operations[o][1]);
  }
  out.Family("quenlo_log_records_dropped_total", "counter",
             "Log records lost because standard output fell behind.");
  out.Sample("quenlo_log_records_dropped_total", {}, log::defaultLogger().DroppedRecords());
  appendClock(out);
  appendProcess(out);
  return out.Text();
}

boost::asio::awaitable<void> handleMetrics(http::ResponseWriter& w, http::Request& r) {
  if (r.Method() != "GET" && r.Method() != "HEAD") {
    w.Header().Set("Allow", "GET, HEAD");
    http::replyError(w, 405, "405 method not allowed");
    co_return;
  }
  w.Header().Set("Content-Type", metrics::kExpositionContentType);
  w.Header().Set("Cache-Control", "no-store");
  w.Write(renderMetrics());
  co_return;
}

}  // namespace quenlo
