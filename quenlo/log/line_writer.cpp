#include "log/line_writer.hpp"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quenlo::log {

LineWriter::LineWriter(int fd, std::size_t capacity, DropNotice dropNotice)
    : fd_(fd), capacity_(capacity), dropNotice_(std::move(dropNotice)) {
  writer_ = std::thread([this] { Run(); });
}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

bool LineWriter::Push(std::string_view line) {
  std::unique_lock lock(mutex_);
  // Once a line has been dropped, later ones are dropped too until the writer makes room, so
  // that the drop notice stands exactly where lines went missing.
  bool taken = dropped_ == 0 && queued_.size() + line.size() <= capacity_;
  if (taken) {
    queued_.append(line);
    pushedBytes_ += line.size();
  } else {
    ++dropped_;
    droppedTotal_.store(droppedTotal_.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
  }
  if (writerWaiting_) {
    writerWaiting_ = false;
    lock.unlock();
    wake_.notify_one();
  }
  return taken;
}

bool LineWriter::Flush(std::chrono::steady_clock::duration limit) {
  std::unique_lock lock(mutex_);
  auto target = pushedBytes_;
  // Lines dropped before the call count too: their notice has to be out as well.
  return written_.wait_for(
      lock, limit, [&] { return dropped_ == 0 && writtenBytes_ >= std::max(target, noticeEnd_); });
}

void LineWriter::Run() {
  // A woken writer does not preempt the thread that woke it: that thread goes on with its work
  // (the other records of a request), and the writer takes them all in one batch when the CPU is
  // next free. Nothing waits on a timer, and the writer is never starved.
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
  std::string batch;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queued_.empty() && dropped_ == 0) {
      if (stopping_) {
        return;
      }
      writerWaiting_ = true;
      wake_.wait(lock, [&] { return !writerWaiting_ || stopping_; });
      writerWaiting_ = false;
      continue;
    }
    batch.clear();
    batch.swap(queued_);
    if (dropped_ > 0) {
      // The queue has room again: the notice goes first, before any later line.
      auto notice = dropNotice_(dropped_);
      dropped_ = 0;
      queued_.append(notice);
      pushedBytes_ += notice.size();
      noticeEnd_ = pushedBytes_;
    }
    lock.unlock();
    WriteBatch(batch);
    lock.lock();
    writtenBytes_ += batch.size();
    written_.notify_all();
  }
}

void LineWriter::WriteBatch(const std::string& batch) {
  std::string_view rest = batch;
  while (!rest.empty() && !outputClosed_) {
    auto n = ::write(fd_, rest.data(), rest.size());
    if (n >= 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) {
      continue;
    }
    if (errno == EAGAIN) {
      // An output left non-blocking by whoever started us: wait for room instead of spinning.
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    // A closed reader (EPIPE) or a broken output: what follows is dropped without a word.
    outputClosed_ = true;
  }
}

}  // namespace quenlo::log
