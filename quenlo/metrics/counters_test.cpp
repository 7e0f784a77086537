#include "metrics/counters.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quenlo::metrics {
namespace {

// Counts made on 16 threads at once add up exactly, and stay counted when the threads end.
TEST(Counters, ThreadsCountApartAndAddUpWhenCollected) {
  auto before = collect();
  constexpr int kThreads = 16;
  constexpr int kEach = 5000;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kEach; ++i) {
        countResponse(Endpoint::kHealth, 200);
        countOperation(2, i % 2 == 0);
        local().ConnectionsOpened.Add();
        local().ConnectionsClosed.Add();
      }
      countResponse(Endpoint::kOther, 404);
      local().StreamsOpened.Add();
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  auto after = collect();
  EXPECT_EQ(after.Responses[0][100] - before.Responses[0][100], kThreads * kEach);
  EXPECT_EQ(after.Responses[5][304] - before.Responses[5][304], kThreads);
  EXPECT_EQ(after.Operations[2][0] - before.Operations[2][0], kThreads * kEach / 2);
  EXPECT_EQ(after.Operations[2][1] - before.Operations[2][1], kThreads * kEach / 2);
  EXPECT_EQ(after.ConnectionsOpen, before.ConnectionsOpen);
  EXPECT_EQ(after.StreamsOpen - before.StreamsOpen, kThreads);
}

TEST(Counters, StatusesOutOfRangeAreCountedAs599) {
  auto before = collect();
  for (int status : {0, 99, 600, 1000}) {
    countResponse(Endpoint::kOther, status);
  }
  countResponse(Endpoint::kOther, 599);
  EXPECT_EQ(collect().Responses[5][499] - before.Responses[5][499], 5u);
}

// A duration on a bucket's bound is counted in that bucket, as "le" says.
TEST(Counters, DurationsFallInTheFirstBucketWhoseBoundHoldsThem) {
  struct Row {
    std::chrono::nanoseconds Took;
    std::size_t Bucket;
  };
  const Row rows[] = {
      {std::chrono::nanoseconds(0), 0},     {std::chrono::microseconds(50), 0},
      {std::chrono::nanoseconds(50001), 1}, {std::chrono::milliseconds(1), 4},
      {std::chrono::seconds(10), 15},       {std::chrono::seconds(11), 16},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Took.count());
    auto before = collect();
    countResponse(Endpoint::kSubmit, 200, row.Took);
    auto after = collect();
    for (std::size_t b = 0; b <= kDurationBuckets.size(); ++b) {
      EXPECT_EQ(after.DurationBuckets[1][b] - before.DurationBuckets[1][b],
                b == row.Bucket ? 1u : 0u)
          << b;
    }
    EXPECT_EQ(after.DurationNanos[1] - before.DurationNanos[1],
              static_cast<std::uint64_t>(row.Took.count()));
    EXPECT_EQ(after.Timed[1] - before.Timed[1], 1u);
  }
}

}  // namespace
}  // namespace quenlo::metrics
