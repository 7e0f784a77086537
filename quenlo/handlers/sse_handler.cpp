#include "handlers/sse_handler.hpp"

#include <boost/asio/this_coro.hpp>

#include "metrics/counters.hpp"
#include "operations/stream_interval.hpp"
#include "operations/zone_argument.hpp"
#include "url/encoding.hpp"
#include "util/errors.hpp"
#include "util/uuid.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

namespace asio = boost::asio;

std::string welcomeEvent(const std::string& clientID) {
  return "event: welcome\ndata: {\"message\": \"SSE连接已建立\", \"client_id\": \"" + clientID +
         "\"}\n\n";
}

// A zone is asked for by name (none: the server's own); an unknown one is refused before the
// stream begins.
boost::system::result<const zones::NamedZone*> requestedZone(std::string_view rawQuery) {
  auto name = url::formValue(rawQuery, "timezone");
  if (name.empty()) {
    return nullptr;
  }
  const auto* zone = resolveZoneName(name);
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

}  // namespace

asio::awaitable<void> handleSSE(http::ResponseWriter& w, http::Request& r,
                                std::shared_ptr<SSEManager> manager, StreamTiming timing) {
  // The open streams' ticks that are due go before a new stream's start, which can wait.
  TickWheel::Of(co_await asio::this_coro::executor).RunDue();
  auto zone = requestedZone(r.RawQuery());
  if (!zone) {
    http::replyError(w, 400, zone.error().message());
    co_return;
  }
  setStreamFields(w.Header());
  // Read before the head goes out, which releases the request's.
  TimeStream::Settings settings{
      .Zone = *zone,
      .Layout = prepareStreamLayout(url::formValue(r.RawQuery(), "format"), *zone != nullptr),
      .Interval = streamInterval(url::formValue(r.RawQuery(), "interval")),
      .Timing = timing,
      .Welcomed = std::chrono::steady_clock::now()};

  auto client = manager->AddClient(http::valueOrAbort(newUuid()));
  // A shutdown ends the stream like a departing client does.
  r.EndOnShutdown();
  w.Write(welcomeEvent(client->ID));
  metrics::local().StreamsOpened.Add();
  auto sent = co_await w.Flush();
  auto detached =
      sent ? boost::system::result<std::unique_ptr<http::DetachedResponse>>(sent) : w.Detach();
  if (!detached) {  // the peer is gone before the stream began
    closeStreamClient(*manager, *client);
    co_return;
  }
  TimeStream::Start(std::move(*detached), std::move(manager), std::move(client),
                    std::move(settings));
}

}  // namespace quenlo
