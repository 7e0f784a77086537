// One timer per io_context for every waiting stream: a stream is filed under its next wake-up on
// a 5 ms grid, and the wheel's one timer calls each due slot's streams in turn, instead of
// keeping thousands of timers in Asio's timer heap. The wheel also holds the streams themselves:
// a stream between its events is an entry here, not a coroutine.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace quenlo {

class TickWheel : public boost::asio::execution_context::service {
 public:
  class Entry;
  // A slot's entries, in the order they were filed: each slot is called in that order, so a
  // stream keeps its place among the streams of its slot from one tick to the next.
  struct Slot {
    Entry* First = nullptr;
    Entry* Last = nullptr;
  };

  using Clock = std::chrono::steady_clock;
  static constexpr auto kGrid = std::chrono::milliseconds(5);
  static inline boost::asio::execution_context::id id;

  // The wheel of `context`, which must be an io_context; used from its one thread only.
  explicit TickWheel(boost::asio::execution_context& context);
  // The wheel of the io_context that `executor` runs on.
  [[nodiscard]] static TickWheel& Of(const boost::asio::any_io_executor& executor);
  TickWheel(const TickWheel&) = delete;
  TickWheel& operator=(const TickWheel&) = delete;

  // Something that waits in the wheel: its place in its slot, and what it does when due.
  class Entry {
   public:
    explicit Entry(TickWheel& wheel) : wheel_(wheel) {}
    virtual ~Entry() { Unfile(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Files the entry under the slot of `when` (rounded up to the grid), replacing where it was
    // filed; Due() runs once that slot is due. Does nothing once the wheel has shut down.
    void File(Clock::time_point when);
    void Unfile();
    [[nodiscard]] bool Filed() const { return filed_; }
    [[nodiscard]] TickWheel& Wheel() const { return wheel_; }

   protected:
    // The slot has come; the entry is no longer filed. Runs on the wheel's thread, from the
    // wheel's own handler.
    virtual void Due() = 0;

   private:
    friend class TickWheel;
    TickWheel& wheel_;
    Entry* previous_ = nullptr;
    Entry* next_ = nullptr;
    std::map<Clock::time_point, Slot>::iterator slot_;  // valid while filed
    bool filed_ = false;
  };

  // The wheel keeps `entry` alive until Release, or until its io_context goes, which destroys
  // what is still held.
  void Hold(std::shared_ptr<Entry> entry);
  void Release(const Entry& entry);

  // The time of the pass that calls the due entries, inside one; the clock's outside. Entries
  // of one pass share it instead of each reading the clock.
  [[nodiscard]] Clock::time_point Now() const { return inPass_ ? passTime_ : Clock::now(); }

  // Calls what is due now, ahead of the wheel's timer, whose handler may wait behind other work
  // of the thread.
  void RunDue();

  // The slot a wake-up at `when` falls into: the grid point at or after it.
  [[nodiscard]] static Clock::time_point SlotOf(Clock::time_point when);
  // Entries filed and held now; for tests.
  [[nodiscard]] std::size_t Filed() const { return filed_; }
  [[nodiscard]] std::size_t Held() const { return held_.size(); }
  // Entries held by the wheels of every io_context of the process; for tests.
  [[nodiscard]] static std::size_t HeldInAllWheels();

 private:
  void shutdown() override;
  void Arm();
  void OnTimer();

  boost::asio::steady_timer timer_;
  Clock::time_point armedFor_ = Clock::time_point::max();
  std::map<Clock::time_point, Slot> slots_;
  std::optional<std::map<Clock::time_point, Slot>::iterator> lastFiled_;  // while that slot is
  Clock::time_point passTime_;
  bool inPass_ = false;
  std::unordered_map<const Entry*, std::shared_ptr<Entry>> held_;
  std::size_t filed_ = 0;
  bool shut_ = false;
};

}  // namespace quenlo
