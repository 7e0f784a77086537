#include "streams/tick_wheel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <memory>
#include <vector>

namespace quenlo {
namespace {

namespace asio = boost::asio;
using Clock = TickWheel::Clock;
using namespace std::chrono_literals;

// Something that waits in the wheel and notes when it resumes.
struct Sleeper {
  Sleeper(asio::io_context& io, int name, std::vector<int>& woken)
      : Entry(asio::use_service<TickWheel>(io)), Name(name), Woken(woken) {}
  void Wait(Clock::time_point when) {
    Entry.Wait(when, [this] { Woken.push_back(Name); });
  }
  TickWheel::Entry Entry;
  int Name;
  std::vector<int>& Woken;
};

TEST(TickWheel, SlotsAreGridPointsAtOrAfterTheWakeUp) {
  auto base = Clock::time_point(Clock::duration(0));
  EXPECT_EQ(TickWheel::SlotOf(base), base);
  EXPECT_EQ(TickWheel::SlotOf(base + 1ns), base + 5ms);
  EXPECT_EQ(TickWheel::SlotOf(base + 5ms), base + 5ms);
  EXPECT_EQ(TickWheel::SlotOf(base + 5ms + 1ns), base + 10ms);
  EXPECT_EQ(TickWheel::SlotOf(Clock::time_point::max()), Clock::time_point::max());
}

// Waits resume in the order of their slots, one slot's together, and a wait woken early
// resumes at once and is not resumed again by its slot.
TEST(TickWheel, WakesEachSlotInOrderAndSkipsEntriesTakenOut) {
  asio::io_context io;
  std::vector<int> woken;
  std::vector<std::unique_ptr<Sleeper>> sleepers;
  sleepers.reserve(6);
  for (int i = 0; i < 6; ++i) {
    sleepers.push_back(std::make_unique<Sleeper>(io, i, woken));
  }
  auto start = Clock::now();
  sleepers[0]->Wait(start + 60ms);
  sleepers[1]->Wait(start + 20ms);
  sleepers[2]->Wait(start + 20ms);  // same slot as 1
  sleepers[3]->Wait(start + 40ms);
  sleepers[4]->Wait(start + 30ms);
  sleepers[5]->Wait(start + 90ms);
  EXPECT_EQ(asio::use_service<TickWheel>(io).Filed(), 6u);
  sleepers[4]->Entry.Wake();  // woken early, before anything runs

  io.run();
  ASSERT_EQ(woken.size(), 6u);
  EXPECT_EQ(woken[0], 4);
  // The two of one slot together, in either order.
  EXPECT_EQ(std::min(woken[1], woken[2]), 1);
  EXPECT_EQ(std::max(woken[1], woken[2]), 2);
  EXPECT_EQ(std::vector<int>(woken.begin() + 3, woken.end()), (std::vector<int>{3, 0, 5}));
  EXPECT_GE(Clock::now() - start, 90ms);
  EXPECT_EQ(asio::use_service<TickWheel>(io).Filed(), 0u);
  for (const auto& s : sleepers) {
    EXPECT_FALSE(s->Entry.Filed());
  }
}

// A slot filed earlier than the one the wheel's timer waits for is still woken first.
TEST(TickWheel, AnEarlierSlotFiledLaterIsWokenFirst) {
  asio::io_context io;
  std::vector<int> woken;
  Sleeper late(io, 1, woken);
  Sleeper early(io, 2, woken);
  auto start = Clock::now();
  late.Wait(start + 300ms);
  early.Wait(start + 10ms);
  io.run();
  ASSERT_EQ(woken, (std::vector<int>{2, 1}));
}

// Waits still pending when the io_context goes away are dropped with it, not resumed.
TEST(TickWheel, PendingWaitsAreDroppedWithTheContext) {
  std::vector<int> woken;
  auto alive = std::make_shared<int>(0);
  {
    asio::io_context io;
    TickWheel::Entry entry(asio::use_service<TickWheel>(io));
    entry.Wait(Clock::now() + 1h, [alive, &woken] { woken.push_back(1); });
    io.run_for(10ms);
    EXPECT_TRUE(entry.Filed());
    EXPECT_EQ(alive.use_count(), 2);
  }
  EXPECT_TRUE(woken.empty());
  EXPECT_EQ(alive.use_count(), 1) << "the pending handler was not destroyed";
}

}  // namespace
}  // namespace quenlo
