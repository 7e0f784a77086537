#include "metrics/counters.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace quenlo::metrics {
namespace {

struct Shards {
  std::mutex Mutex;  // taken when a thread starts or stops counting, and by a scrape
  std::vector<std::unique_ptr<Shard>> All;
  std::vector<Shard*> Free;
};

Shards& shards() {
  static auto* kShards = new Shards;  // never destroyed: threads may count until the very end
  return *kShards;
}

// Holds the thread's shard and gives it back when the thread ends.
struct Lease {
  Shard* Held = nullptr;
  ~Lease() {
    if (Held != nullptr) {
      std::lock_guard lock(shards().Mutex);
      shards().Free.push_back(Held);
    }
  }
};

}  // namespace

Shard& local() {
  thread_local Lease lease;
  if (lease.Held == nullptr) {
    auto& s = shards();
    std::lock_guard lock(s.Mutex);
    if (!s.Free.empty()) {
      lease.Held = s.Free.back();
      s.Free.pop_back();
    } else {
      s.All.push_back(std::make_unique<Shard>());
      lease.Held = s.All.back().get();
    }
  }
  return *lease.Held;
}

void countResponse(Endpoint endpoint, int status, std::optional<std::chrono::nanoseconds> took) {
  auto e = static_cast<std::size_t>(endpoint);
  auto index = status < kFirstStatus || status >= kFirstStatus + static_cast<int>(kStatuses)
                   ? kStatuses - 1
                   : static_cast<std::size_t>(status - kFirstStatus);
  auto& shard = local();
  shard.Responses[e][index].Add();
  if (!took) {
    return;
  }
  auto bucket = static_cast<std::size_t>(
      std::lower_bound(kDurationBuckets.begin(), kDurationBuckets.end(), took->count()) -
      kDurationBuckets.begin());
  shard.DurationBuckets[e][bucket].Add();
  shard.DurationNanos[e].Add(static_cast<std::uint64_t>(std::max<std::int64_t>(took->count(), 0)));
  shard.Timed[e].Add();
}

void countOperation(std::size_t operation, bool success) {
  local().Operations[operation][success ? 0 : 1].Add();
}

Totals collect() {
  Totals t;
  auto& s = shards();
  std::lock_guard lock(s.Mutex);
  for (const auto& shard : s.All) {
    for (std::size_t e = 0; e < kEndpoints; ++e) {
      for (std::size_t i = 0; i < kStatuses; ++i) {
        t.Responses[e][i] += shard->Responses[e][i].Get();
      }
      for (std::size_t b = 0; b <= kDurationBuckets.size(); ++b) {
        t.DurationBuckets[e][b] += shard->DurationBuckets[e][b].Get();
      }
      t.DurationNanos[e] += shard->DurationNanos[e].Get();
      t.Timed[e] += shard->Timed[e].Get();
    }
    for (std::size_t o = 0; o < kOperations; ++o) {
      t.Operations[o][0] += shard->Operations[o][0].Get();
      t.Operations[o][1] += shard->Operations[o][1].Get();
    }
    // Closes first: every close seen has its open seen too, so no gauge goes below zero.
    auto connectionsClosed = shard->ConnectionsClosed.Get();
    t.ConnectionsOpen +=
        static_cast<std::int64_t>(shard->ConnectionsOpened.Get() - connectionsClosed);
    auto streamsClosed = shard->StreamsClosed.Get();
    t.StreamsOpen += static_cast<std::int64_t>(shard->StreamsOpened.Get() - streamsClosed);
    t.StreamEvents += shard->StreamEvents.Get();
    t.AcceptRetries += shard->AcceptRetries.Get();
  }
  return t;
}

}  // namespace quenlo::metrics
