// The server's counters, kept per thread so that counting costs the request path no lock and no
// cache line shared with another thread; a scrape adds the threads' counts up.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlo::metrics {

// What a request is counted under: the route it took, or "other" for every path without one,
// unclean paths included, so that a label never holds a caller's text.
enum class Endpoint : std::uint8_t { kHealth, kSubmit, kMcp, kSse, kMetrics, kOther };
inline constexpr std::size_t kEndpoints = 6;
inline constexpr std::array<std::string_view, kEndpoints> kEndpointNames = {
    "health", "submit", "mcp", "sse", "metrics", "other"};

// Operations are counted by their place in the table of operations, which names them.
inline constexpr std::size_t kOperations = 16;

// Upper bounds of the request duration buckets, in nanoseconds, so that counting needs no
// floating point: a /health or submit answer takes tens of microseconds here, a slow client's
// up to the 10 s write limit.
inline constexpr std::array<std::int64_t, 16> kDurationBuckets = {
    50000,    100000,   250000,    500000,    1000000,   2500000,    5000000,    10000000,
    25000000, 50000000, 100000000, 250000000, 500000000, 1000000000, 2500000000, 10000000000};

// Statuses 100-599 are counted each; anything else (none is sent) as 599.
inline constexpr int kFirstStatus = 100;
inline constexpr std::size_t kStatuses = 500;

// A counter written by one thread and read by the scrape: a plain load and store, no
// read-modify-write. Release and acquire (free on x86) let a scrape that sees a close see the
// open that came before it on the same thread.
class Count {
 public:
  void Add(std::uint64_t n = 1) {
    value_.store(value_.load(std::memory_order_relaxed) + n, std::memory_order_release);
  }
  [[nodiscard]] std::uint64_t Get() const { return value_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

// One thread's counts. Gauges are kept as what was opened and what was closed, each on the
// thread that did it; their difference, over all threads, is what is open.
struct alignas(64) Shard {
  std::array<std::array<Count, kStatuses>, kEndpoints> Responses;
  std::array<std::array<Count, kDurationBuckets.size() + 1>, kEndpoints> DurationBuckets;
  std::array<Count, kEndpoints> DurationNanos;
  std::array<Count, kEndpoints> Timed;
  std::array<std::array<Count, 2>, kOperations> Operations;  // [success, failure]
  Count ConnectionsOpened;
  Count ConnectionsClosed;
  Count StreamsOpened;
  Count StreamsClosed;
  Count StreamEvents;
  Count AcceptRetries;
};

// The calling thread's shard. A thread that ends hands its shard, counts and all, to the next
// thread that starts counting, so shards never outnumber the threads alive at once.
[[nodiscard]] Shard& local();

// Counting a finished response: its status and, unless it was a stream, its duration.
void countResponse(Endpoint endpoint, int status,
                   std::optional<std::chrono::nanoseconds> took = std::nullopt);
void countOperation(std::size_t operation, bool success);

// Every thread's counts added up.
struct Totals {
  std::array<std::array<std::uint64_t, kStatuses>, kEndpoints> Responses{};
  std::array<std::array<std::uint64_t, kDurationBuckets.size() + 1>, kEndpoints> DurationBuckets{};
  std::array<std::uint64_t, kEndpoints> DurationNanos{};
  std::array<std::uint64_t, kEndpoints> Timed{};
  std::array<std::array<std::uint64_t, 2>, kOperations> Operations{};
  std::int64_t ConnectionsOpen = 0;
  std::int64_t StreamsOpen = 0;
  std::uint64_t StreamEvents = 0;
  std::uint64_t AcceptRetries = 0;
};
[[nodiscard]] Totals collect();

}  // namespace quenlo::metrics
