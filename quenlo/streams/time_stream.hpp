// An open event stream once its welcome has gone out: what it sends next, when, and the
// connection it sends on. Not a coroutine: the tick wheel of its thread holds it and calls it when
// its tick, its keep-alive or its write limit is due, its socket's readiness when the peer moves
// or a write can go on, and its queue's waker when a message arrives.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "http_server/detached_response.hpp"
#include "streams/sse_manager.hpp"
#include "streams/stream_events.hpp"
#include "streams/tick_wheel.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {

// A stream on which nothing has been written this long gets a comment line, which every
// EventSource ignores and every proxy counts as traffic, so that no read timeout cuts it.
inline constexpr std::chrono::seconds kStreamKeepAlive{15};

// The stream's units of time: an `interval` counts tick units (seconds, but tests tick faster).
struct StreamTiming {
  std::chrono::steady_clock::duration TickUnit = std::chrono::seconds(1);
  std::chrono::steady_clock::duration KeepAlive = kStreamKeepAlive;
};

// A stream's end in the registry: "SSE连接已关闭" once, the client removed (its queue closed),
// the stream counted as closed.
void closeStreamClient(SSEManager& manager, const SSEClient& client);

class TimeStream final : public TickWheel::Entry, public std::enable_shared_from_this<TimeStream> {
 public:
  using Clock = std::chrono::steady_clock;

  struct Settings {
    const zones::NamedZone* Zone = nullptr;  // nullptr: the server's own
    SharedLayout Layout;
    std::int64_t Interval = 1;
    StreamTiming Timing;
    Clock::time_point Welcomed;  // the first tick is one period after
  };

  // Runs the stream on its socket's thread from now on, held by that thread's wheel; it ends
  // when the peer goes, a write fails or outlasts its limit, or a shutdown ends it.
  static void Start(std::unique_ptr<http::DetachedResponse> response,
                    std::shared_ptr<SSEManager> manager, std::shared_ptr<SSEClient> client,
                    Settings settings);

  TimeStream(TickWheel& wheel, std::unique_ptr<http::DetachedResponse> response,
             std::shared_ptr<SSEManager> manager, std::shared_ptr<SSEClient> client,
             Settings settings);
  ~TimeStream() override;
  TimeStream(const TimeStream&) = delete;
  TimeStream& operator=(const TimeStream&) = delete;

 protected:
  void Due() override;

 private:
  // Sends what is due at `now`, then files the stream under its next wake-up.
  void Step(Clock::time_point now);
  // Sends a time_update for the tick that fell due `late` before `now`, or a message from the
  // queue.
  bool SendTick(Clock::time_point now, Clock::duration late);
  bool SendMessage();
  // Writes what the socket takes now; true when all of it went. The rest waits for the socket,
  // within the write limit, and the bytes must live until then.
  bool Send(std::string_view bytes);
  // What of `bytes` the socket takes now; nullopt when the connection failed.
  std::optional<std::size_t> WriteSome(std::string_view bytes) const;
  void WaitWritable();
  void OnWritable(boost::system::error_code ec);
  void WriteDone();
  void WatchPeer();
  void OnReadable(boost::system::error_code ec);
  void Wake();
  // Ends after the write in progress, if any; `complete` sends the body's end.
  void EndWhenWritten(bool complete);
  void End(bool complete);

  std::unique_ptr<http::DetachedResponse> response_;
  // What every tick asks of the response, kept here so that a tick touches only this object.
  int fd_;
  bool chunked_;
  bool sendsBody_;
  // Set by each message's wake-up, cleared once the queue is seen empty: a tick looks at the
  // queue only when a message may be there.
  bool messagesMaybe_ = true;
  std::shared_ptr<SSEManager> manager_;
  std::shared_ptr<SSEClient> client_;
  Settings settings_;
  Clock::duration period_;
  Clock::time_point nextTick_;
  Clock::time_point lastWrite_;
  std::minstd_rand random_;

  // The write in progress: what is left of it, and what holds those bytes.
  std::string_view unsent_;
  SharedEvent event_;
  std::string message_;
  Clock::time_point writeDeadline_;
  bool writing_ = false;
  bool writingTimeUpdate_ = false;
  bool endAfterWrite_ = false;
  bool endComplete_ = false;
  bool ended_ = false;
};

}  // namespace quenlo
