#include "streams/tick_wheel.hpp"

#include <atomic>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>

namespace quenlo {

namespace asio = boost::asio;

namespace {
std::atomic<std::size_t> heldEverywhere{0};
}  // namespace

std::size_t TickWheel::HeldInAllWheels() { return heldEverywhere.load(); }

TickWheel::TickWheel(asio::execution_context& context)
    : asio::execution_context::service(context), timer_(static_cast<asio::io_context&>(context)) {}

TickWheel& TickWheel::Of(const asio::any_io_executor& executor) {
  return asio::use_service<TickWheel>(asio::query(executor, asio::execution::context));
}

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
  auto at = SlotOf(when);
  // The streams of one slot file themselves again one after another, mostly all under the same
  // later slot: the slot filed last is found without a search.
  if (!wheel.lastFiled_ || (*wheel.lastFiled_)->first != at) {
    wheel.lastFiled_ = wheel.slots_.try_emplace(at).first;
  }
  slot_ = *wheel.lastFiled_;
  auto& slot = slot_->second;
  previous_ = slot.Last;
  next_ = nullptr;
  if (slot.Last != nullptr) {
    slot.Last->next_ = this;
  } else {
    slot.First = this;
  }
  slot.Last = this;
  filed_ = true;
  ++wheel.filed_;
  if (at < wheel.armedFor_ && !wheel.inPass_) {  // a pass arms the timer once, at its end
    wheel.Arm();
  }
}

void TickWheel::Entry::Unfile() {
  if (!filed_) {
    return;
  }
  filed_ = false;
  auto& wheel = wheel_;
  --wheel.filed_;
  auto& slot = slot_->second;
  if (previous_ != nullptr) {
    previous_->next_ = next_;
  } else {
    slot.First = next_;
  }
  if (next_ != nullptr) {
    next_->previous_ = previous_;
  } else {
    slot.Last = previous_;
  }
  if (slot.First == nullptr) {
    if (wheel.lastFiled_ == slot_) {
      wheel.lastFiled_.reset();
    }
    wheel.slots_.erase(slot_);  // the wheel's timer, if armed for it, finds the slot gone
  }
  previous_ = next_ = nullptr;
}

void TickWheel::Hold(std::shared_ptr<Entry> entry) {
  if (!shut_) {
    const auto* held = entry.get();
    if (held_.emplace(held, std::move(entry)).second) {
      heldEverywhere.fetch_add(1);
    }
  }
}

// The entry may be the one running now: it goes once the running handler is done.
void TickWheel::Release(const Entry& entry) {
  if (shut_) {
    return;
  }
  auto found = held_.find(&entry);
  if (found != held_.end()) {
    asio::post(timer_.get_executor(), [gone = std::move(found->second)] {});
    held_.erase(found);
    heldEverywhere.fetch_sub(1);
  }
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

// Calls every entry of every slot that is due, each slot's in order. The first entry is looked
// up afresh each time, since an entry that runs changes the wheel: it files itself again, or
// takes another out.
void TickWheel::OnTimer() {
  armedFor_ = Clock::time_point::max();
  passTime_ = Clock::now();
  inPass_ = true;
  while (!slots_.empty() && slots_.begin()->first <= passTime_) {
    Entry* entry = slots_.begin()->second.First;
    entry->Unfile();
    entry->Due();
  }
  inPass_ = false;
  Arm();
}

void TickWheel::RunDue() {
  if (!inPass_ && !slots_.empty() && slots_.begin()->first <= Clock::now()) {
    OnTimer();
  }
}

// What is still held is destroyed with the io_context, none of it called again.
void TickWheel::shutdown() {
  shut_ = true;
  for (auto& [at, slot] : slots_) {
    for (Entry* entry = slot.First; entry != nullptr; entry = entry->next_) {
      entry->filed_ = false;
    }
  }
  slots_.clear();
  lastFiled_.reset();
  filed_ = 0;
  timer_.cancel();
  auto held = std::move(held_);
  held_.clear();
  heldEverywhere.fetch_sub(held.size());
  held.clear();
}

}  // namespace quenlo
