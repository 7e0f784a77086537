#include "streams/tick_wheel.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <vector>

namespace quenlo {

namespace asio = boost::asio;

TickWheel::TickWheel(asio::execution_context& context)
    : asio::execution_context::service(context), timer_(static_cast<asio::io_context&>(context)) {}

TickWheel::Clock::time_point TickWheel::SlotOf(Clock::time_point when) {
  auto grid = std::chrono::duration_cast<Clock::duration>(kGrid).count();
  auto ticks = when.time_since_epoch().count();
  if (ticks > Clock::time_point::max().time_since_epoch().count() - grid) {
    return Clock::time_point::max();
  }
  auto rounded = ticks >= 0 ? (ticks + grid - 1) / grid * grid : ticks / grid * grid;
  return Clock::time_point(Clock::duration(rounded));
}

void TickWheel::Entry::File(Clock::time_point when) {
  Unfile();
  auto& wheel = wheel_;
  if (wheel.shut_) {
    return;
  }
  slot_ = SlotOf(when);
  auto& first = wheel.slots_[slot_];
  next_ = first;
  previous_ = nullptr;
  if (first != nullptr) {
    first->previous_ = this;
  }
  first = this;
  filed_ = true;
  ++wheel.filed_;
  if (slot_ < wheel.armedFor_) {
    wheel.Arm();
  }
}

// The waiter resumes from the io_context's queue, never inside the caller, which may be in the
// middle of ending the request the waiter belongs to.
void TickWheel::Entry::Wake() {
  Unfile();
  if (waiting_) {
    boost::asio::post(wheel_.timer_.get_executor(),
                      [resume = std::move(*waiting_)]() mutable { std::move(resume)(); });
    waiting_.reset();
  }
}

void TickWheel::Entry::Unfile() {
  if (!filed_) {
    return;
  }
  filed_ = false;
  auto& wheel = wheel_;
  --wheel.filed_;
  if (next_ != nullptr) {
    next_->previous_ = previous_;
  }
  if (previous_ != nullptr) {
    previous_->next_ = next_;
  } else if (next_ != nullptr) {
    wheel.slots_[slot_] = next_;
  } else {
    wheel.slots_.erase(slot_);  // the wheel's timer, if armed for it, finds the slot gone
  }
  previous_ = next_ = nullptr;
}

void TickWheel::Arm() {
  if (slots_.empty() || shut_) {
    return;
  }
  armedFor_ = slots_.begin()->first;
  timer_.expires_at(armedFor_);  // cancels the wait for a later slot; its handler sees that
  timer_.async_wait([this, armed = armedFor_](boost::system::error_code ec) {
    if (!ec && armed == armedFor_) {
      OnTimer();
    }
  });
}

// Wakes every slot that is due.
void TickWheel::OnTimer() {
  armedFor_ = Clock::time_point::max();
  auto now = Clock::now();
  // Each waiter resumes right here, the wheel's handler being a handler of its own: it runs
  // until it waits again, in a later slot, or ends. The first entry is looked up afresh each
  // time, since a resumed stream changes the wheel.
  while (!slots_.empty() && slots_.begin()->first <= now) {
    Entry* entry = slots_.begin()->second;
    entry->Unfile();
    if (entry->waiting_) {
      auto resume = std::move(*entry->waiting_);
      entry->waiting_.reset();
      std::move(resume)();
    }
  }
  Arm();
}

// Waits that never resumed are destroyed here, which may destroy the entries that held them:
// take them all out first.
void TickWheel::shutdown() {
  shut_ = true;
  std::vector<std::optional<boost::asio::any_completion_handler<void()>>> abandoned;
  for (auto& [slot, first] : slots_) {
    for (Entry* entry = first; entry != nullptr; entry = entry->next_) {
      entry->filed_ = false;
      abandoned.push_back(std::move(entry->waiting_));
      entry->waiting_.reset();
    }
  }
  slots_.clear();
  filed_ = 0;
  timer_.cancel();
  abandoned.clear();
}

}  // namespace quenlo
