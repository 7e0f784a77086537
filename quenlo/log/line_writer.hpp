// Hands whole log lines to one writer thread through a queue bounded in bytes, so that no
// caller ever waits on standard output.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace quenlo::log {

class LineWriter {
 public:
  // Makes the line that reports `dropped` lost lines; it is queued before the next line once
  // the queue has room again.
  using DropNotice = std::function<std::string(std::uint64_t dropped)>;

  // Writes to `fd`, which stays the caller's. At most `capacity` bytes wait in the queue; one
  // batch more may be in the writer's hands.
  LineWriter(int fd, std::size_t capacity, DropNotice dropNotice);
  // Writes what is queued, then stops the writer. Waits as long as the output takes.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues `line`, which ends in a line feed. Returns false, and counts the line as dropped,
  // when the queue is full or has been dropping since it last filled up.
  bool Push(std::string_view line);

  // Waits until every line pushed before the call has been written (or dropped because the
  // output is closed), at most `limit`. Returns false when the limit passed first.
  bool Flush(std::chrono::steady_clock::duration limit);

  // Every line dropped so far.
  [[nodiscard]] std::uint64_t Dropped() const {
    return droppedTotal_.load(std::memory_order_relaxed);
  }

 private:
  void Run();
  void WriteBatch(const std::string& batch);

  const int fd_;
  const std::size_t capacity_;
  DropNotice dropNotice_;

  std::mutex mutex_;
  std::condition_variable wake_;     // the writer: lines are queued, or the writer must stop
  std::condition_variable written_;  // flushers: a batch is out
  std::string queued_;
  std::uint64_t dropped_ = 0;                   // since the last drop notice
  std::atomic<std::uint64_t> droppedTotal_{0};  // written under mutex_, read without it
  std::uint64_t pushedBytes_ = 0;               // every byte ever queued
  std::uint64_t writtenBytes_ = 0;              // every byte ever taken out and finished with
  std::uint64_t noticeEnd_ = 0;                 // pushedBytes_ just after the latest drop notice
  bool writerWaiting_ = false;
  bool stopping_ = false;

  bool outputClosed_ = false;  // only the writer thread touches it
  std::thread writer_;
};

}  // namespace quenlo::log
