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

// Something that waits in the wheel and notes when it is due.
struct Sleeper final : TickWheel::Entry {
  Sleeper(asio::io_context& io, int name, std::vector<int>& woken)
      : TickWheel::Entry(asio::use_service<TickWheel>(io)), Name(name), Woken(woken) {}
  void Due() override { Woken.push_back(Name); }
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

// Entries are due in the order of their slots, one slot's together in the order they were filed
// (so that a stream keeps its place among the streams of its slot); one taken out is never due,
// and one filed again is due once, at its new slot.
TEST(TickWheel, WakesEachSlotInOrderAndSkipsEntriesTakenOut) {
  asio::io_context io;
  std::vector<int> woken;
  std::vector<std::unique_ptr<Sleeper>> sleepers;
  sleepers.reserve(6);
  for (int i = 0; i < 6; ++i) {
    sleepers.push_back(std::make_unique<Sleeper>(io, i, woken));
  }
  auto start = Clock::now();
  sleepers[0]->File(start + 60ms);
  sleepers[1]->File(start + 20ms);
  sleepers[2]->File(start + 20ms);  // same slot as 1
  sleepers[3]->File(start + 40ms);
  sleepers[4]->File(start + 30ms);
  sleepers[5]->File(start + 10ms);
  EXPECT_EQ(asio::use_service<TickWheel>(io).Filed(), 6u);
  sleepers[4]->Unfile();            // taken out before anything runs
  sleepers[5]->File(start + 90ms);  // filed again, later
  EXPECT_EQ(asio::use_service<TickWheel>(io).Filed(), 5u);

  io.run();
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 3, 0, 5}));
  EXPECT_GE(Clock::now() - start, 90ms);
  EXPECT_EQ(asio::use_service<TickWheel>(io).Filed(), 0u);
  for (const auto& s : sleepers) {
    EXPECT_FALSE(s->Filed());
  }
}

// A slot filed earlier than the one the wheel's timer waits for is still woken first.
TEST(TickWheel, AnEarlierSlotFiledLaterIsWokenFirst) {
  asio::io_context io;
  std::vector<int> woken;
  Sleeper late(io, 1, woken);
  Sleeper early(io, 2, woken);
  auto start = Clock::now();
  late.File(start + 300ms);
  early.File(start + 10ms);
  io.run();
  ASSERT_EQ(woken, (std::vector<int>{2, 1}));
}

// An entry that an entry due before it releases is never due; a released entry is destroyed
// once the handler that released it is done, not inside it.
TEST(TickWheel, AReleasedEntryGoesAfterTheRunningHandler) {
  asio::io_context io;
  auto& wheel = asio::use_service<TickWheel>(io);
  std::vector<int> woken;
  struct Releaser final : TickWheel::Entry {
    Releaser(TickWheel& w, std::vector<int>& woken) : TickWheel::Entry(w), Woken(woken) {}
    void Due() override {
      Woken.push_back(0);
      Other->Unfile();
      Wheel().Release(*Other);
      Wheel().Release(*this);
      Woken.push_back(Other.use_count() > 1 ? 1 : -1);  // still alive here
    }
    std::vector<int>& Woken;
    std::shared_ptr<TickWheel::Entry> Other;
  };
  auto releaser = std::make_shared<Releaser>(wheel, woken);
  auto other = std::make_shared<Sleeper>(io, 2, woken);
  releaser->Other = other;
  std::weak_ptr<TickWheel::Entry> gone = releaser;
  std::weak_ptr<TickWheel::Entry> otherGone = other;
  wheel.Hold(releaser);
  wheel.Hold(other);
  auto start = Clock::now();
  releaser->File(start + 10ms);
  other->File(start + 10ms);
  releaser.reset();
  other.reset();
  EXPECT_EQ(wheel.Held(), 2u);
  io.run();
  EXPECT_EQ(wheel.Held(), 0u);
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(otherGone.expired());
  // Whichever of the slot ran first, the Sleeper (2) never ran after the Releaser took it out.
  ASSERT_FALSE(woken.empty());
  if (woken.front() == 2) {
    EXPECT_EQ(woken, (std::vector<int>{2, 0, 1}));
  } else {
    EXPECT_EQ(woken, (std::vector<int>{0, 1}));
  }
}

// What the wheel still holds when the io_context goes away is destroyed with it, never due.
TEST(TickWheel, HeldEntriesAreDestroyedWithTheContext) {
  std::vector<int> woken;
  std::weak_ptr<TickWheel::Entry> held;
  {
    asio::io_context io;
    auto& wheel = asio::use_service<TickWheel>(io);
    auto entry = std::make_shared<Sleeper>(io, 1, woken);
    held = entry;
    wheel.Hold(entry);
    entry->File(Clock::now() + 1h);
    entry.reset();
    io.run_for(10ms);
    EXPECT_EQ(wheel.Filed(), 1u);
    EXPECT_FALSE(held.expired());
  }
  EXPECT_TRUE(woken.empty());
  EXPECT_TRUE(held.expired()) << "the held entry was not destroyed";
}

}  // namespace
}  // namespace quenlo
