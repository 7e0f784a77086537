// A one-shot signal on a single-threaded executor, with callbacks and an awaitable wait.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <vector>

namespace quenlo::http {

// Touched only from one thread. Waiting after it fired returns at once. The timer behind a wait
// exists only once somebody waits, on the waiter's executor: most latches are never waited on,
// and every open event stream holds two.
class Latch {
 public:
  void Fire();
  // Runs `callback` when the latch fires, or at once when it already has.
  void OnFire(std::function<void()> callback);
  [[nodiscard]] bool Fired() const { return fired_; }
  boost::asio::awaitable<void> Wait();

 private:
  std::unique_ptr<boost::asio::steady_timer> timer_;
  bool fired_ = false;
  std::vector<std::function<void()>> callbacks_;
};

}  // namespace quenlo::http
