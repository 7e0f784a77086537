// One timer per io_context for every waiting stream: a waiting stream is filed under its
// wake-up time on a 5 ms grid, and the wheel's one timer resumes each grid slot's streams
// together, instead of keeping thousands of timers in Asio's timer heap.
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <map>
#include <optional>

namespace quenlo {

class TickWheel : public boost::asio::execution_context::service {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kGrid = std::chrono::milliseconds(5);
  static inline boost::asio::execution_context::id id;

  // The wheel of `context`, which must be an io_context; used from its one thread only.
  explicit TickWheel(boost::asio::execution_context& context);
  TickWheel(const TickWheel&) = delete;
  TickWheel& operator=(const TickWheel&) = delete;

  // A waiting stream's place in its slot, with the resumption of its wait.
  class Entry {
   public:
    explicit Entry(TickWheel& wheel) : wheel_(wheel) {}
    ~Entry() { Unfile(); }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Waits until the slot of `when` (rounded up to the grid) is due, or Wake().
    template <typename Token>
    auto Wait(Clock::time_point when, Token&& token) {
      return boost::asio::async_initiate<Token, void()>(
          [this, when](auto handler) {
            waiting_.emplace(std::move(handler));
            File(when);
          },
          token);
    }
    // Ends a wait early; does nothing when the entry does not wait.
    void Wake();
    [[nodiscard]] bool Filed() const { return filed_; }

   private:
    friend class TickWheel;
    void File(Clock::time_point when);
    void Unfile();

    TickWheel& wheel_;
    // Built in place and moved out only by construction: assigning one of these to another
    // recurses without end in Boost 1.81.
    std::optional<boost::asio::any_completion_handler<void()>> waiting_;
    Entry* previous_ = nullptr;
    Entry* next_ = nullptr;
    Clock::time_point slot_;
    bool filed_ = false;
  };

  // The slot a wake-up at `when` falls into: the grid point at or after it.
  [[nodiscard]] static Clock::time_point SlotOf(Clock::time_point when);
  // Entries filed now; for tests.
  [[nodiscard]] std::size_t Filed() const { return filed_; }

 private:
  void shutdown() override;
  void Arm();
  void OnTimer();

  boost::asio::steady_timer timer_;
  Clock::time_point armedFor_ = Clock::time_point::max();
  std::map<Clock::time_point, Entry*> slots_;  // each slot's first entry
  std::size_t filed_ = 0;
  bool shut_ = false;
};

}  // namespace quenlo
