// One accepted connection and its cycle: a head within the read limit, dispatch to the handler,
// finishing the response, the idle wait for the next request, and linger and close.
#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http_protocol/request_head.hpp"
#include "http_server/detached_response.hpp"
#include "http_server/server_state.hpp"

namespace quenlo::http {

class Exchange;

// kNew: accepted, no whole request head yet; kActive: a request is read or served; kIdle: kept
// open between requests; kClosing: the shutdown is closing it. The shutdown moves idle (and old
// new) connections to kClosing; the connection moves itself between the others.
enum class ConnectionState { kNew, kActive, kIdle, kClosing };

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  // `peer` as accept reported it.
  Connection(std::shared_ptr<ServerState> server, boost::asio::ip::tcp::socket socket,
             const boost::asio::ip::tcp::endpoint& peer);

  // The whole life of the connection, on its own thread; it leaves the registry on every way out.
  static boost::asio::awaitable<void> Serve(std::shared_ptr<Connection> self);

  // One pass of the graceful shutdown, from the shutdown's thread: an idle connection, or one
  // that has sent no whole head for longer than a grace period, is closed on its own thread;
  // an event stream in flight is ended; any other request in flight runs on.
  void StepShutdown(Clock::time_point now);

  // The peer as diagnostics name it ("127.0.0.1:43210", "[::1]:43210", "unknown"), written out
  // only when one asks: most connections never need it.
  [[nodiscard]] const std::string& Remote() const;
  [[nodiscard]] static std::string Describe(const boost::asio::ip::tcp::endpoint& peer);
  [[nodiscard]] const boost::asio::ip::tcp::endpoint& Peer() const { return peer_; }

  // --- For the exchange in flight.
  [[nodiscard]] const ServerOptions& Options() const;
  [[nodiscard]] bool ShuttingDown() const;
  [[nodiscard]] bool Closed() const { return closed_; }
  // The bytes read and not yet consumed, and their consumption.
  [[nodiscard]] std::string_view BufferedInput() const {
    auto data = input_.data();
    return {static_cast<const char*>(data.data()), data.size()};
  }
  void ConsumeInput(std::size_t n) { input_.consume(n); }
  // Reads more input before `until`; an error when the connection failed, ended or timed out.
  boost::asio::awaitable<boost::system::error_code> ReadMore(Clock::time_point until,
                                                             std::size_t hint = 4096);
  // What of `data` the socket takes now, without waiting, unless `until` has passed (a late write
  // sends nothing): the write's outcome when it is done, nullopt with `data` cut to what is left
  // otherwise.
  std::optional<boost::system::error_code> TryWrite(std::string_view& data,
                                                    Clock::time_point until);
  // Writes what TryWrite left, waiting for the socket within `until`.
  boost::asio::awaitable<boost::system::error_code> WriteRest(std::string_view data,
                                                              Clock::time_point until);
  // Both in turn: all of `data`, unless `until` has passed.
  boost::asio::awaitable<boost::system::error_code> WriteAll(std::string_view data,
                                                             Clock::time_point until);
  // Watches, with no time limit and no read buffer while nothing arrives, for the peer going
  // away while `watcher`'s handler runs; bytes that arrive belong to the next request and are
  // kept. The watcher hears how the watch ended (PeerWatchEnded) unless it has gone first
  // (ForgetWatcher).
  void WatchPeer(Exchange& watcher);
  void StopWatchingPeer();
  void ForgetWatcher(const Exchange& watcher);
  // Gives the socket to a detached response, registered with the server before the connection
  // leaves the registry; the cycle then ends without a word more on the connection.
  std::unique_ptr<DetachedResponse> HandOver(DetachedResponse::Framing framing);

 private:
  // Every request of the connection, one after another. The steps of one request stay in this
  // one coroutine: each nested coroutine would cost a frame per request. `self` keeps the
  // connection alive and registered until the cycle ends.
  boost::asio::awaitable<void> Cycle(std::shared_ptr<Connection> self);
  // A whole head has arrived: the connection counts as active, even where the shutdown had
  // already marked it closing, since its request is answered.
  void BecomeActive(ConnectionState from);
  // ReadMore's two halves, for the cycle to await the read itself: a nested coroutine would cost
  // a frame per request. ReadSome gives the read as an operation for co_await, which runs it
  // without a coroutine frame of its own, and must not be called on a closed connection.
  auto ReadSome(Clock::time_point until, std::size_t hint = 4096);
  boost::system::error_code ReadDone(boost::system::error_code ec, std::size_t n);
  // Why the head must not reach a handler, which the layer answers itself; nullopt otherwise.
  static std::optional<HeadRefusal> RefusalFor(const HeadReader& reader, RequestHead& head);
  void ReportAbort(const std::exception_ptr& aborted);
  // Run on the connection's thread once the shutdown has moved it to kClosing: closes it unless
  // a request has begun to arrive meanwhile. `wasNew` marks one that never sent a head.
  void CloseForShutdown(bool wasNew);
  void EndStreamForShutdown();
  void OnPeerReadable(boost::system::error_code ec);
  boost::asio::awaitable<void> LingerAndClose();
  void SetDeadline(Clock::time_point when);
  void OnWatchdog();
  void Close();

  std::shared_ptr<ServerState> server_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer watchdog_;
  boost::asio::ip::tcp::endpoint peer_;
  mutable std::string remote_;  // Describe(peer_), once asked for
  std::atomic<ConnectionState> state_{ConnectionState::kNew};
  const Clock::time_point accepted_ = Clock::now();
  boost::beast::flat_buffer input_;
  // The bytes of the write in progress, reused across responses.
  std::string wire_;
  Exchange* current_ = nullptr;  // the request in flight, for the shutdown's end of streams
  Exchange* watcher_ = nullptr;  // the exchange whose peer watch may still be out
  bool closed_ = false;
  bool handedOver_ = false;
  bool timedOut_ = false;
  bool peerDone_ = false;  // the peer has sent its end: close after the response in flight
  // Deadline of the operation in progress; the watchdog closes the socket when it passes.
  Clock::time_point deadline_ = Clock::time_point::max();
  bool watchdogWaiting_ = false;
};

}  // namespace quenlo::http
