/*
 * Firing sets the flag before anything is woken, so coroutines resumed by the timer's cancellation
 * and callbacks that use the latch again find it already fired.
 */
#include "http_server/latch.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace quenlo::http {

void Latch::Fire() {
  if (fired_) {
    return;
  }
  fired_ = true;
  if (timer_) {
    timer_->cancel();
  }
  // The loop runs on a local list, so whatever the callbacks captured is released when Fire
  // returns.
  auto callbacks = std::move(callbacks_);
  for (auto& callback : callbacks) {
    callback();
  }
}

void Latch::OnFire(std::function<void()> callback) {
  if (fired_) {
    callback();
  } else {
    callbacks_.push_back(std::move(callback));
  }
}

boost::asio::awaitable<void> Latch::Wait() {
  if (!timer_) {
    timer_ = std::make_unique<boost::asio::steady_timer>(
        co_await boost::asio::this_coro::executor, boost::asio::steady_timer::time_point::max());
  }
  while (!fired_) {
    auto [ec] = co_await timer_->async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec && !fired_) {
      co_return;  // the wait itself was cancelled
    }
  }
}

}  // namespace quenlo::http
