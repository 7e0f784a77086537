#include "streams/sse_manager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quenlo {
namespace {

TEST(SSEManager, AddsReplacesAndRemovesClients) {
  auto manager = NewSSEManager();
  EXPECT_EQ(manager->ClientCount(), 0u);
  auto first = manager->AddClient("a");
  EXPECT_EQ(first->ID, "a");
  auto replacement = manager->AddClient("a");
  EXPECT_EQ(manager->ClientCount(), 1u);
  EXPECT_EQ(manager->Find("a"), replacement);
  EXPECT_FALSE(first->Channel.Closed());  // the replaced client's queue stays open

  manager->RemoveClient("a");
  EXPECT_TRUE(replacement->Channel.Closed());
  EXPECT_EQ(manager->Find("a"), nullptr);
  manager->RemoveClient("a");  // a second removal does nothing
  manager->RemoveClient("never-added");

  auto fresh = manager->AddClient("a");
  EXPECT_NE(fresh, replacement);
  EXPECT_FALSE(fresh->Channel.Closed());
  EXPECT_TRUE(fresh->Channel.Empty());
}

TEST(SSEManager, BroadcastNeverWaitsAndNeverReachesAClosedQueue) {
  auto manager = NewSSEManager();
  auto a = manager->AddClient("a");
  auto b = manager->AddClient("b");
  std::atomic<int> wakes{0};
  a->Channel.SetWaker([&] { ++wakes; });
  for (int i = 0; i < 150; ++i) {
    manager->Broadcast(std::string("m").append(std::to_string(i)));
  }
  EXPECT_EQ(a->Channel.Size(), MessageQueue::kCapacity);  // the rest were dropped
  EXPECT_EQ(wakes.load(), 100);
  EXPECT_EQ(*a->Channel.TryReceive(), "m0");
  EXPECT_EQ(*a->Channel.TryReceive(), "m1");

  manager->RemoveClient("b");
  EXPECT_TRUE(b->Channel.Empty());  // closing dropped what was queued
  manager->Broadcast("late");
  EXPECT_TRUE(b->Channel.Empty());
  EXPECT_FALSE(b->Channel.TrySend("direct"));
  EXPECT_EQ(a->Channel.Size(), 99u);
}

TEST(SSEManager, ConcurrentStreamsLeaveTheTableEmpty) {
  auto manager = NewSSEManager();
  std::vector<std::thread> threads;
  std::atomic<bool> stop{false};
  std::thread broadcaster([&] {
    while (!stop) {
      manager->Broadcast("tick");
    }
  });
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        auto id = std::to_string(t) + "-" + std::to_string(i);
        auto client = manager->AddClient(id);
        (void)client->Channel.TryReceive();
        manager->RemoveClient(id);
        EXPECT_TRUE(client->Channel.Closed());
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  stop = true;
  broadcaster.join();
  EXPECT_EQ(manager->ClientCount(), 0u);
}

}  // namespace
}  // namespace quenlo
