// A one-shot signal on a single-threaded executor, with callbacks and an awaitable wait.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <optional>
#include <vector>

namespace quenlo::http {

// Touched only from its executor's thread. Waiting after it fired returns at once; the timer
// behind a wait exists only once somebody waits.
class Latch {
 public:
  explicit Latch(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  void Fire();
  // Runs `callback` when the latch fires, or at once when it already has.
  void OnFire(std::function<void()> callback);
  [[nodiscard]] bool Fired() const { return fired_; }
  boost::asio::awaitable<void> Wait();

 private:
  boost::asio::any_io_executor executor_;
  std::optional<boost::asio::steady_timer> timer_;
  bool fired_ = false;
  std::vector<std::function<void()>> callbacks_;
};

}  // namespace quenlo::http
