#include "streams/time_stream.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <functional>

#include "log/logger.hpp"
#include "metrics/counters.hpp"

namespace quenlo {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// `interval` tick units; intervals beyond what the clock holds tick at its longest duration (about
// 292 years when the unit is a second).
Clock::duration period(std::int64_t interval, Clock::duration unit) {
  if (interval >= Clock::duration::max() / unit) {
    return Clock::duration::max();
  }
  return unit * interval;
}

Clock::time_point saturatingAdd(Clock::time_point t, Clock::duration d) {
  if (t.time_since_epoch().count() >
      Clock::time_point::max().time_since_epoch().count() - d.count()) {
    return Clock::time_point::max();
  }
  return t + d;
}

constexpr std::string_view kKeepAliveComment = ":\n\n";
constexpr std::string_view kKeepAliveChunk = "3\r\n:\n\n\r\n";

// A peer that sends while its stream runs has nothing to say to it: what arrives is read in
// pieces of this size and dropped, at most this much at each readiness.
constexpr std::size_t kDiscardPiece = 512;
constexpr std::size_t kDiscardPerWake = std::size_t{64} * 1024;

// The wall clock at `now`, read once for all the streams that a pass of the wheel calls.
timefmt::Moment wallClockAt(Clock::time_point now) {
  thread_local Clock::time_point readAt;
  thread_local timefmt::Moment wall;
  if (now != readAt) {
    readAt = now;
    wall = timefmt::Moment::Now();
  }
  return wall;
}

}  // namespace

void closeStreamClient(SSEManager& manager, const SSEClient& client) {
  log::defaultLogger().Info("SSE连接已关闭", {log::text("client_id", client.ID)});
  manager.RemoveClient(client.ID);
  metrics::local().StreamsClosed.Add();
}

void TimeStream::Start(std::unique_ptr<http::DetachedResponse> response,
                       std::shared_ptr<SSEManager> manager, std::shared_ptr<SSEClient> client,
                       Settings settings) {
  auto executor = response->Socket().get_executor();
  auto& wheel = TickWheel::Of(executor);
  auto stream = std::make_shared<TimeStream>(wheel, std::move(response), std::move(manager),
                                             std::move(client), std::move(settings));
  wheel.Hold(stream);
  // Messages come from other threads: the wake-up is posted to the stream's own, and only there
  // is the stream looked at.
  stream->client_->Channel.SetWaker([weak = std::weak_ptr<TimeStream>(stream), executor] {
    asio::post(executor, [weak] {
      if (auto s = weak.lock()) {
        s->Wake();
      }
    });
  });
  // Called only while the response is registered, so while the stream that owns it lives.
  stream->response_->OnShutdown([raw = stream.get()] { raw->EndWhenWritten(true); });
  stream->WatchPeer();
  stream->Step(Clock::now());
}

TimeStream::TimeStream(TickWheel& wheel, std::unique_ptr<http::DetachedResponse> response,
                       std::shared_ptr<SSEManager> manager, std::shared_ptr<SSEClient> client,
                       Settings settings)
    : TickWheel::Entry(wheel),
      response_(std::move(response)),
      fd_(response_->Socket().native_handle()),
      chunked_(response_->Chunked()),
      sendsBody_(response_->SendsBody()),
      manager_(std::move(manager)),
      client_(std::move(client)),
      settings_(std::move(settings)),
      period_(period(settings_.Interval, settings_.Timing.TickUnit)),
      nextTick_(saturatingAdd(settings_.Welcomed, period_)),
      lastWrite_(settings_.Welcomed),
      // The client ID is drawn from the random source already: it seeds the stream's choices,
      // where a random_device of its own would cost the start of every stream a system call.
      random_(static_cast<std::uint_fast32_t>(std::hash<std::string>{}(client_->ID))) {}

// A stream that never ended goes with its io_context: it still leaves the registry.
TimeStream::~TimeStream() {
  if (!ended_) {
    manager_->RemoveClient(client_->ID);
    metrics::local().StreamsClosed.Add();
  }
}

void TimeStream::Due() {
  if (ended_) {
    return;
  }
  if (writing_) {
    if (Clock::now() >= writeDeadline_) {
      End(false);  // the write limit: the peer has not taken the event in time
    } else {
      File(writeDeadline_);
    }
    return;
  }
  Step(Wheel().Now());
}

void TimeStream::Wake() {
  messagesMaybe_ = true;
  if (!ended_ && !writing_) {
    Unfile();
    Step(Clock::now());
  }
}

void TimeStream::Step(Clock::time_point now) {
  while (!ended_ && !writing_) {
    bool tick = now >= nextTick_;
    bool message = messagesMaybe_ && !client_->Channel.Empty();
    messagesMaybe_ = message;
    auto keepAliveDue = saturatingAdd(lastWrite_, settings_.Timing.KeepAlive);
    if (!tick && !message) {
      if (now < keepAliveDue) {
        File(std::min(nextTick_, keepAliveDue));
        return;
      }
      lastWrite_ = now;
      writingTimeUpdate_ = false;
      if (!Send(chunked_ ? kKeepAliveChunk : kKeepAliveComment)) {
        return;
      }
      continue;
    }
    lastWrite_ = now;
    // When both are ready, each is equally likely to go first.
    bool sent =
        tick && (!message || random_() % 2 == 0) ? SendTick(now, now - nextTick_) : SendMessage();
    if (!sent) {
      return;
    }
  }
}

bool TimeStream::SendTick(Clock::time_point now, Clock::duration late) {
  // The tick carries the wall-clock moment it fell due; ticks missed meanwhile are dropped.
  auto moment = wallClockAt(now).Before(std::chrono::duration_cast<std::chrono::nanoseconds>(late));
  moment.Zone = settings_.Zone;
  auto missed = late / period_;
  nextTick_ = saturatingAdd(nextTick_, period_ * (missed + 1));
  thread_local EventsOfTheSecond events;
  const auto& event = events.Get(moment, settings_.Layout, settings_.Interval);
  if (auto& logger = log::defaultLogger(); logger.Enabled(log::Level::kDebug)) {
    logger.Debug("发送SSE时间更新",
                 {log::text("client_id", client_->ID), log::text("time", event->Rendering)});
  }
  writingTimeUpdate_ = true;
  if (!Send(event->Framed(chunked_))) {
    if (writing_) {
      event_ = event;  // the rest waits for the socket: these bytes must stay
    }
    return false;
  }
  metrics::local().StreamEvents.Add();
  return true;
}

bool TimeStream::SendMessage() {
  auto queued = client_->Channel.TryReceive();
  if (!queued) {  // taken by nothing else, so only when the queue was closed meanwhile
    End(true);
    return false;
  }
  message_.clear();
  response_->AppendBodyPiece(message_, broadcastEvent(*queued));
  writingTimeUpdate_ = false;
  if (!Send(message_)) {
    return false;
  }
  std::string().swap(message_);
  return true;
}

bool TimeStream::Send(std::string_view bytes) {
  if (!sendsBody_) {
    return true;  // a HEAD request's stream: its events go nowhere
  }
  auto taken = WriteSome(bytes);
  if (!taken) {
    End(false);
    return false;
  }
  if (*taken == bytes.size()) {
    return true;
  }
  unsent_ = bytes.substr(*taken);
  writing_ = true;
  writeDeadline_ = saturatingAdd(Clock::now(), response_->WriteTimeout());
  File(writeDeadline_);
  WaitWritable();
  return false;
}

// The socket is non-blocking; one send is all an event costs when the kernel takes it.
std::optional<std::size_t> TimeStream::WriteSome(std::string_view bytes) const {
  ssize_t sent = 0;
  do {
    sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return 0;
    }
    return std::nullopt;
  }
  return static_cast<std::size_t>(sent);
}

void TimeStream::WaitWritable() {
  response_->Socket().async_wait(
      asio::socket_base::wait_write,
      [self = shared_from_this()](error_code ec) { self->OnWritable(ec); });
}

void TimeStream::OnWritable(error_code ec) {
  if (ended_) {
    return;
  }
  auto taken = ec ? std::nullopt : WriteSome(unsent_);
  if (!taken) {
    End(false);
    return;
  }
  unsent_.remove_prefix(*taken);
  if (!unsent_.empty()) {
    WaitWritable();
    return;
  }
  WriteDone();
}

void TimeStream::WriteDone() {
  writing_ = false;
  Unfile();
  if (writingTimeUpdate_) {
    metrics::local().StreamEvents.Add();
  }
  event_.reset();
  std::string().swap(message_);
  if (endAfterWrite_) {
    End(endComplete_);
    return;
  }
  Step(Clock::now());
}

void TimeStream::WatchPeer() {
  response_->Socket().async_wait(
      asio::socket_base::wait_read,
      [self = shared_from_this()](error_code ec) { self->OnReadable(ec); });
}

// The peer's end (or a failed read) ends the stream; what it sends before is dropped.
void TimeStream::OnReadable(error_code ec) {
  if (ended_ || ec == asio::error::operation_aborted) {
    return;
  }
  std::size_t dropped = 0;
  while (!ec && dropped < kDiscardPerWake) {
    std::array<char, kDiscardPiece> piece{};
    dropped += response_->Socket().read_some(asio::buffer(piece), ec);
  }
  if (!ec || ec == asio::error::would_block) {
    WatchPeer();
    return;
  }
  // A peer that only stopped sending still gets the body's end; a broken one nothing more.
  if (ec == asio::error::eof) {
    EndWhenWritten(true);
  } else {
    End(false);
  }
}

void TimeStream::EndWhenWritten(bool complete) {
  if (ended_) {
    return;
  }
  if (writing_) {
    endAfterWrite_ = true;
    endComplete_ = complete;
    return;
  }
  End(complete);
}

void TimeStream::End(bool complete) {
  if (ended_) {
    return;
  }
  ended_ = true;
  writing_ = false;
  Unfile();
  closeStreamClient(*manager_, *client_);
  // Closing the socket ends the waits on it; their handlers find the stream ended.
  response_->End(complete);
  event_.reset();
  std::string().swap(message_);
  Wheel().Release(*this);
}

}  // namespace quenlo
