#include "streams/sse_handler.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <random>
#include <vector>

#include "json/writer.hpp"
#include "log/logger.hpp"
#include "metrics/counters.hpp"
#include "operations/stream_interval.hpp"
#include "streams/tick_wheel.hpp"
#include "timefmt/prepared_layout.hpp"
#include "timefmt/time_format.hpp"
#include "timefmt/zone_database.hpp"
#include "url/encoding.hpp"
#include "util/errors.hpp"
#include "util/uuid.hpp"

namespace quenlo {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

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

std::string welcomeEvent(const std::string& clientID) {
  return "event: welcome\ndata: {\"message\": \"SSE连接已建立\", \"client_id\": \"" + clientID +
         "\"}\n\n";
}

using SharedLayout = std::shared_ptr<timefmt::PreparedLayout>;

// Two streams' layouts render every moment alike.
bool sameLayout(const SharedLayout& a, const SharedLayout& b) {
  return a == b || (a->AlwaysDefault() && b->AlwaysDefault()) ||
         (a->Hash() == b->Hash() && a->Text() == b->Text());
}

std::string timeUpdateEvent(const timefmt::Moment& moment, timefmt::PreparedLayout& layout,
                            std::int64_t interval, std::string& rendering) {
  layout.Render(moment, rendering);
  std::string event = "event: time_update\ndata: {\"current_time\":";
  json::appendString(event, rendering);
  event += ",\"interval\":";
  json::appendInt(event, interval);
  event += ",\"timestamp\":";
  json::appendInt(event, moment.UnixSeconds());
  event += "}\n\n";
  return event;
}

// Renderings have a resolution of one second, so streams of the same layout, zone and interval
// that tick in the same second send the same event: each thread renders it once per second.
class EventsOfTheSecond {
 public:
  struct Event {
    const timefmt::NamedZone* Zone;
    std::int64_t Interval;
    SharedLayout Layout;
    std::string Rendering;
    std::string Text;
  };

  const Event& Get(const timefmt::Moment& moment, const SharedLayout& layout,
                   std::int64_t interval) {
    auto second = moment.UnixSeconds();
    if (second != second_) {
      if (second < second_) {  // a tick late into the next second: not worth keeping
        return Render(scratch_, moment, layout, interval);
      }
      second_ = second;
      events_.clear();
    }
    for (auto& event : events_) {
      if (event.Zone == moment.Zone && event.Interval == interval &&
          sameLayout(event.Layout, layout)) {
        return event;
      }
    }
    if (events_.size() == kMaxKinds) {
      return Render(scratch_, moment, layout, interval);
    }
    return Render(events_.emplace_back(), moment, layout, interval);
  }

 private:
  static constexpr std::size_t kMaxKinds = 64;

  static const Event& Render(Event& event, const timefmt::Moment& moment,
                             const SharedLayout& layout, std::int64_t interval) {
    event.Zone = moment.Zone;
    event.Interval = interval;
    event.Layout = layout;
    event.Text = timeUpdateEvent(moment, *layout, interval, event.Rendering);
    return event;
  }

  std::int64_t second_ = INT64_MIN;
  std::vector<Event> events_;
  Event scratch_;
};

// A zone is asked for by name (none: the server's own); an unknown one is refused before the
// stream begins.
boost::system::result<const timefmt::NamedZone*> requestedZone(std::string_view rawQuery) {
  auto name = url::formValue(rawQuery, "timezone");
  if (name.empty()) {
    return nullptr;
  }
  const auto* zone = timefmt::findZone(name);
  if (zone == nullptr) {
    return make_error_code(Errc::kUnknownTimeZone);
  }
  return zone;
}

void setStreamFields(http::Headers& h) {
  h.Set("Content-Type", "text/event-stream");
  h.Set("Cache-Control", "no-cache");
  h.Set("Connection", "keep-alive");
  h.Set("Access-Control-Allow-Origin", "*");
  // Proxies that buffer responses (nginx does by default) pass this stream on at once.
  h.Set("X-Accel-Buffering", "no");
}

// A stream waits in its io_context's tick wheel until its next tick or keep-alive is due; a
// message or the request's cancellation wakes it early.
struct Waiter {
  explicit Waiter(const asio::any_io_executor& ex)
      : Entry(asio::use_service<TickWheel>(asio::query(ex, asio::execution::context))) {}
  TickWheel::Entry Entry;
};

// An open stream between its events: what it sends next and when. The coroutine that sends keeps
// only this across its waits, and there are as many of them as there are open streams.
class TimeStream {
 public:
  enum class Step { kWait, kWrite, kEnd };

  TimeStream(http::ResponseWriter& w, http::Request& r, std::shared_ptr<SSEManager> manager,
             const timefmt::NamedZone* zone, const asio::any_io_executor& ex, StreamTiming timing);
  ~TimeStream() {
    // The ticker stops with the waiter, then the client is removed.
    waiter_->Entry.Wake();
    manager_->RemoveClient(client_->ID);
    metrics::local().StreamsClosed.Add();
  }
  TimeStream(const TimeStream&) = delete;
  TimeStream& operator=(const TimeStream&) = delete;

  // What to do now. kWrite leaves the bytes in Pending; kWait, the wake-up time for Wait.
  Step Next(bool cancelled);
  [[nodiscard]] std::string_view Pending() const { return pending_; }
  // Drops what Pending held once it has been written.
  void Written() { message_.clear(); }
  // Pending is a time_update event.
  [[nodiscard]] bool PendingIsTimeUpdate() const { return pendingIsTimeUpdate_; }
  auto Wait() { return waiter_->Entry.Wait(wakeAt_, asio::use_awaitable); }

 private:
  const timefmt::NamedZone* zone_;
  std::shared_ptr<SSEManager> manager_;
  std::shared_ptr<SSEClient> client_;
  std::shared_ptr<Waiter> waiter_;
  // Read once: a tick costs what it writes.
  SharedLayout layout_;
  std::int64_t interval_;
  Clock::duration period_;
  Clock::duration keepAlive_;
  Clock::time_point nextTick_;
  Clock::time_point lastWrite_;
  Clock::time_point wakeAt_;
  std::minstd_rand random_;
  std::string message_;       // a broadcast event being written
  std::string_view pending_;  // the bytes to write next
  bool pendingIsTimeUpdate_ = false;
};

TimeStream::TimeStream(http::ResponseWriter& w, http::Request& r,
                       std::shared_ptr<SSEManager> manager, const timefmt::NamedZone* zone,
                       const asio::any_io_executor& ex, StreamTiming timing)
    : zone_(zone),
      manager_(std::move(manager)),
      waiter_(std::make_shared<Waiter>(ex)),
      layout_(std::make_shared<timefmt::PreparedLayout>(url::formValue(r.RawQuery(), "format"),
                                                        zone != nullptr)),
      interval_(streamInterval(url::formValue(r.RawQuery(), "interval"))),
      period_(period(interval_, timing.TickUnit)),
      keepAlive_(timing.KeepAlive),
      lastWrite_(Clock::now()),
      random_(std::random_device{}()) {
  nextTick_ = saturatingAdd(lastWrite_, period_);

  client_ = manager_->AddClient(http::valueOrAbort(newUuid()));

  // A shutdown ends the stream like a departing client does.
  r.EndOnShutdown();
  r.OnCancelled([client = client_] {
    log::defaultLogger().Info("SSE连接已关闭", {log::text("client_id", client->ID)});
  });
  r.OnCancelled([waiter = waiter_] { waiter->Entry.Wake(); });
  // Messages come from other threads: the wake-up is posted to the stream's own, and only there
  // is the waiter looked at, so that it never ends its life on another thread.
  client_->Channel.SetWaker([weak = std::weak_ptr<Waiter>(waiter_), ex] {
    asio::post(ex, [weak] {
      if (auto waiter = weak.lock()) {
        waiter->Entry.Wake();
      }
    });
  });
  w.Write(welcomeEvent(client_->ID));
  metrics::local().StreamsOpened.Add();
}

TimeStream::Step TimeStream::Next(bool cancelled) {
  auto now = Clock::now();
  bool tick = now >= nextTick_;
  bool message = !client_->Channel.Empty();
  int ready = int{cancelled} + int{tick} + int{message};
  auto keepAliveDue = saturatingAdd(lastWrite_, keepAlive_);
  pendingIsTimeUpdate_ = false;
  if (ready == 0 && now >= keepAliveDue) {
    pending_ = kKeepAliveComment;
    lastWrite_ = now;
    return Step::kWrite;
  }
  if (ready == 0) {
    wakeAt_ = std::min(nextTick_, keepAliveDue);
    return Step::kWait;
  }
  // Among the sources that are ready, each is equally likely to be taken.
  auto pick = static_cast<int>(random_() % static_cast<unsigned>(ready));
  if (cancelled && pick-- == 0) {
    return Step::kEnd;
  }
  if (tick && pick-- == 0) {
    // The tick carries the wall-clock moment it fell due; ticks missed meanwhile are dropped.
    auto late = now - nextTick_;
    auto moment =
        timefmt::Moment::Now().Before(std::chrono::duration_cast<std::chrono::nanoseconds>(late));
    moment.Zone = zone_;
    auto missed = late / period_;
    nextTick_ = saturatingAdd(nextTick_, period_ * (missed + 1));
    thread_local EventsOfTheSecond events;
    const auto& event = events.Get(moment, layout_, interval_);
    pending_ = event.Text;
    pendingIsTimeUpdate_ = true;
    lastWrite_ = now;
    if (auto& logger = log::defaultLogger(); logger.Enabled(log::Level::kDebug)) {
      logger.Debug("发送SSE时间更新",
                   {log::text("client_id", client_->ID), log::text("time", event.Rendering)});
    }
    return Step::kWrite;
  }
  auto queued = client_->Channel.TryReceive();
  if (!queued) {  // taken by nothing else, so only when the queue was closed meanwhile
    return Step::kEnd;
  }
  message_ = broadcastEvent(*queued);
  pending_ = message_;
  lastWrite_ = now;
  return Step::kWrite;
}

}  // namespace

std::string broadcastEvent(std::string_view message) {
  std::string event = "event: broadcast\n";
  for (;;) {
    auto end = message.find_first_of("\r\n");
    event += "data: ";
    event.append(message.substr(0, end));
    event.push_back('\n');
    if (end == std::string_view::npos) {
      break;
    }
    auto skip =
        (message[end] == '\r' && end + 1 < message.size() && message[end + 1] == '\n') ? 2 : 1;
    message.remove_prefix(end + skip);
  }
  event.push_back('\n');
  return event;
}

asio::awaitable<void> handleSSE(http::ResponseWriter& w, http::Request& r,
                                std::shared_ptr<SSEManager> manager, StreamTiming timing) {
  auto zone = requestedZone(r.RawQuery());
  if (!zone) {
    http::replyError(w, 400, zone.error().message());
    co_return;
  }
  setStreamFields(w.Header());
  TimeStream stream(w, r, std::move(manager), *zone, co_await asio::this_coro::executor, timing);
  if (co_await w.Flush()) {
    co_return;  // the peer is gone: the cancellation has fired and said so
  }
  for (;;) {
    switch (stream.Next(r.Cancelled())) {
      case TimeStream::Step::kEnd: co_return;
      case TimeStream::Step::kWait: co_await stream.Wait(); break;
      case TimeStream::Step::kWrite: {
        bool timeUpdate = stream.PendingIsTimeUpdate();
        w.Write(stream.Pending());
        stream.Written();
        if (co_await w.Flush()) {
          co_return;
        }
        if (timeUpdate) {
          metrics::local().StreamEvents.Add();
        }
        break;
      }
    }
  }
}

}  // namespace quenlo
