#include "service/sse_handler.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <random>
#include <vector>

#include "http/url.hpp"
#include "json/writer.hpp"
#include "log/logger.hpp"
#include "service/stream_interval.hpp"
#include "timefmt/time_format.hpp"
#include "timefmt/zone_database.hpp"
#include "util/errors.hpp"
#include "util/uuid.hpp"

namespace quenlo {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// The longest period that a signed 64-bit count of nanoseconds holds; larger intervals tick at
// this period (about 292 years).
constexpr std::int64_t kMaxPeriodSeconds = INT64_MAX / 1000000000;

// Streams wake on a 5 ms grid, so that thousands of streams share wake-ups; ticks still carry
// the moment they fell due.
constexpr auto kWakeGrid = std::chrono::milliseconds(5);

Clock::time_point WakeTime(Clock::time_point due) {
  auto grid = std::chrono::duration_cast<Clock::duration>(kWakeGrid).count();
  auto ticks = due.time_since_epoch().count();
  if (ticks > Clock::time_point::max().time_since_epoch().count() - grid) {
    return Clock::time_point::max();
  }
  auto rounded = (ticks + grid - 1) / grid * grid;
  return Clock::time_point(Clock::duration(rounded));
}

Clock::time_point SaturatingAdd(Clock::time_point t, Clock::duration d) {
  if (t.time_since_epoch().count() >
      Clock::time_point::max().time_since_epoch().count() - d.count()) {
    return Clock::time_point::max();
  }
  return t + d;
}

constexpr std::string_view kKeepAliveComment = ":\n\n";

std::string WelcomeEvent(const std::string& clientID) {
  return "event: welcome\ndata: {\"message\": \"SSE连接已建立\", \"client_id\": \"" + clientID +
         "\"}\n\n";
}

std::string TimeUpdateEvent(const timefmt::Moment& moment, std::string_view format,
                            std::int64_t interval, std::string& rendering) {
  rendering.clear();
  if (!format.empty()) {
    if (auto laid = timefmt::formatTime(moment, format)) {
      rendering = std::move(*laid);
    }
  }
  if (rendering.empty()) {
    rendering = timefmt::DefaultRendering(moment);
  }
  std::string event = "event: time_update\ndata: {\"current_time\":";
  json::AppendString(event, rendering);
  event += ",\"interval\":";
  json::AppendInt(event, interval);
  event += ",\"timestamp\":";
  json::AppendInt(event, moment.UnixSeconds());
  event += "}\n\n";
  return event;
}

// Renderings have a resolution of one second, so streams of the same layout, zone and interval
// that tick in the same second send the same event: each thread renders it once per second.
class EventsOfTheSecond {
 public:
  struct Event {
    const timefmt::NamedZone* zone;
    std::int64_t interval;
    std::string format;
    std::string rendering;
    std::string text;
  };

  const Event& Get(const timefmt::Moment& moment, std::string_view format, std::int64_t interval) {
    auto second = moment.UnixSeconds();
    if (second != second_) {
      if (second < second_) {  // a tick late into the next second: not worth keeping
        return Render(scratch_, moment, format, interval);
      }
      second_ = second;
      events_.clear();
    }
    for (auto& event : events_) {
      if (event.zone == moment.zone && event.interval == interval && event.format == format) {
        return event;
      }
    }
    if (events_.size() == kMaxKinds) {
      return Render(scratch_, moment, format, interval);
    }
    return Render(events_.emplace_back(), moment, format, interval);
  }

 private:
  static constexpr std::size_t kMaxKinds = 64;

  static const Event& Render(Event& event, const timefmt::Moment& moment, std::string_view format,
                             std::int64_t interval) {
    event.zone = moment.zone;
    event.interval = interval;
    event.format.assign(format);
    event.text = TimeUpdateEvent(moment, format, interval, event.rendering);
    return event;
  }

  std::int64_t second_ = INT64_MIN;
  std::vector<Event> events_;
  Event scratch_;
};

// The one timer a stream waits on: it expires at the next tick, and a message or the request's
// cancellation cancels it to wake the stream early.
struct Waiter {
  explicit Waiter(const asio::any_io_executor& ex) : timer(ex) {}
  asio::steady_timer timer;
};

}  // namespace

std::string BroadcastEvent(std::string_view message) {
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
                                std::shared_ptr<SSEManager> manager, Clock::duration keepAlive) {
  // A zone is asked for by name; an unknown one is refused before the stream begins.
  const timefmt::NamedZone* zone = nullptr;
  if (auto name = http::FormValue(r.RawQuery(), "timezone"); !name.empty()) {
    zone = timefmt::FindZone(name);
    if (zone == nullptr) {
      http::Error(w, 400, make_error_code(Error::kUnknownTimeZone).message());
      co_return;
    }
  }
  auto& h = w.Header();
  h.Set("Content-Type", "text/event-stream");
  h.Set("Cache-Control", "no-cache");
  h.Set("Connection", "keep-alive");
  h.Set("Access-Control-Allow-Origin", "*");
  // Proxies that buffer responses (nginx does by default) pass this stream on at once.
  h.Set("X-Accel-Buffering", "no");

  auto uuid = NewUuid();
  if (!uuid) {
    throw http::RequestAbort(uuid.error().message());
  }
  const std::string clientID = std::move(*uuid);
  auto client = manager->AddClient(clientID);
  struct Unregister {
    SSEManager& manager;
    const std::string& id;
    ~Unregister() { manager.RemoveClient(id); }
  } unregister{*manager, clientID};

  // A shutdown ends the stream like a departing client does.
  r.EndOnShutdown();
  (void)w.Write(WelcomeEvent(clientID));
  (void)co_await w.Flush();

  const auto interval = StreamInterval(http::FormValue(r.RawQuery(), "interval"));
  const auto format = http::FormValue(r.RawQuery(), "format");
  const auto period = std::chrono::seconds(std::min(interval, kMaxPeriodSeconds));

  auto ex = co_await asio::this_coro::executor;
  auto waiter = std::make_shared<Waiter>(ex);
  auto nextTick = SaturatingAdd(Clock::now(), period);
  auto& logger = log::Default();
  r.OnCancelled(
      [clientID, &logger] { logger.Info("SSE连接已关闭", {log::Text("client_id", clientID)}); });
  r.OnCancelled([waiter] { waiter->timer.cancel(); });
  client->Channel.SetWaker([weak = std::weak_ptr<Waiter>(waiter), ex] {
    asio::post(ex, [weak] {
      if (auto live = weak.lock()) {
        live->timer.cancel();
      }
    });
  });

  std::minstd_rand random(std::random_device{}());
  thread_local EventsOfTheSecond events;
  auto lastWrite = Clock::now();
  for (;;) {
    auto now = Clock::now();
    bool cancelled = r.Cancelled();
    bool tick = now >= nextTick;
    bool message = !client->Channel.Empty();
    int ready = int{cancelled} + int{tick} + int{message};
    auto keepAliveDue = SaturatingAdd(lastWrite, keepAlive);
    if (ready == 0 && now >= keepAliveDue) {
      (void)w.Write(kKeepAliveComment);
      (void)co_await w.Flush();
      lastWrite = now;
      continue;
    }
    if (ready == 0) {
      waiter->timer.expires_at(WakeTime(std::min(nextTick, keepAliveDue)));
      (void)co_await waiter->timer.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    // Among the sources that are ready, each is equally likely to be taken.
    auto pick = static_cast<int>(random() % static_cast<unsigned>(ready));
    if (cancelled && pick-- == 0) {
      break;
    }
    if (tick && pick-- == 0) {
      // The tick carries the wall-clock moment it fell due; ticks missed meanwhile are dropped.
      auto late = now - nextTick;
      auto moment = timefmt::Moment::Now();
      moment.unixNanos -= std::chrono::duration_cast<std::chrono::nanoseconds>(late).count();
      moment.zone = zone;
      auto missed = late / period;
      nextTick = SaturatingAdd(nextTick, period * (missed + 1));
      const auto& event = events.Get(moment, format, interval);
      (void)w.Write(event.text);
      if (logger.Enabled(log::Level::kDebug)) {
        logger.Debug("发送SSE时间更新",
                     {log::Text("client_id", clientID), log::Text("time", event.rendering)});
      }
      (void)co_await w.Flush();
      lastWrite = now;
      continue;
    }
    if (auto queued = client->Channel.TryReceive()) {
      (void)w.Write(BroadcastEvent(*queued));
      (void)co_await w.Flush();
      lastWrite = Clock::now();
    }
  }
  // On the way out: the ticker stops with the waiter, then the client is removed.
  waiter->timer.cancel();
}

}  // namespace quenlo
