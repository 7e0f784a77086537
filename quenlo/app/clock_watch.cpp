#include "app/clock_watch.hpp"

#include <charconv>
#include <string>
#include <string_view>

#include "log/logger.hpp"

namespace quenlo {
namespace {

constexpr std::string_view kUnsynchronized = "系统时钟未同步";

std::string seconds(double value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, end};
}

}  // namespace

ClockWatch::ClockWatch(Reader read, std::chrono::steady_clock::duration period)
    : read_(std::move(read)), period_(period) {
  Look();
  thread_ = std::thread([this] { Run(); });
}

ClockWatch::~ClockWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ClockWatch::Look() {
  auto clock = read_();
  if (!clock) {
    return;
  }
  if (synchronized_ && !clock->Synchronized) {
    log::defaultLogger().Warn(
        kUnsynchronized,
        {log::text("max_error_seconds", seconds(clock->MaxErrorSeconds)),
         log::text("estimated_error_seconds", seconds(clock->EstimatedErrorSeconds))});
  }
  synchronized_ = clock->Synchronized;
}

void ClockWatch::Run() {
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
    lock.unlock();
    Look();
    lock.lock();
  }
}

}  // namespace quenlo
