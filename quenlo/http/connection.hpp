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

#include "http/request_head.hpp"
#include "http/server_state.hpp"

namespace quenlo::http {

class Exchange;

// kNew: accepted, no whole request head yet; kActive: a request is read or served; kIdle: kept
// open between requests; kClosing: the shutdown is closing it. The shutdown moves idle (and old
// new) connections to kClosing; the connection moves itself between the others.
enum class ConnectionState { kNew, kActive, kIdle, kClosing };

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  Connection(std::shared_ptr<ServerState> server, boost::asio::ip::tcp::socket socket);

  // The whole life of the connection, on its own thread; it leaves the registry on every way out.
  static boost::asio::awaitable<void> Serve(std::shared_ptr<Connection> self);

  // Run on the connection's thread by the shutdown, which has moved it to kClosing: closes it
  // unless a request has begun to arrive meanwhile. `wasNew` marks one that never sent a head.
  void CloseForShutdown(bool wasNew);
  // Run on the connection's thread by the shutdown: ends an event stream in flight.
  void EndStreamForShutdown();

  std::atomic<ConnectionState> State{ConnectionState::kNew};
  const Clock::time_point Accepted = Clock::now();

  // --- For the exchange in flight.
  [[nodiscard]] ServerState& Server() { return *server_; }
  [[nodiscard]] const std::string& Remote() const { return remote_; }
  [[nodiscard]] boost::beast::flat_buffer& Input() { return input_; }
  // The bytes read and not yet consumed.
  [[nodiscard]] std::string_view BufferedInput() const {
    auto data = input_.data();
    return {static_cast<const char*>(data.data()), data.size()};
  }
  [[nodiscard]] boost::asio::ip::tcp::socket& Socket() { return socket_; }
  [[nodiscard]] bool Closed() const { return closed_; }
  // The peer has sent its end: the connection closes after the response in flight.
  void NotePeerDone() { peerDone_ = true; }
  // The exchange whose peer-watching read may still be out; cleared when it goes away.
  Exchange* Watcher = nullptr;
  // Reads more input before `until`; an error when the connection failed, ended or timed out.
  boost::asio::awaitable<boost::system::error_code> ReadMore(Clock::time_point until,
                                                             std::size_t hint = 4096);
  // Writes all of `data` unless `until` has passed; a late write sends nothing.
  boost::asio::awaitable<boost::system::error_code> WriteAll(std::string_view data,
                                                             Clock::time_point until);
  // The bytes of the write in progress, reused across responses.
  std::string Wire;
  void Close();

 private:
  // Every request of the connection, one after another. The steps of one request stay in this
  // one coroutine: each nested coroutine would cost a frame per request. `self` keeps the
  // connection alive and registered until the cycle ends.
  boost::asio::awaitable<void> Cycle(std::shared_ptr<Connection> self);
  // A whole head has arrived: the connection counts as active, even where the shutdown had
  // already marked it closing, since its request is answered.
  void BecomeActive(ConnectionState from);
  // Why the head must not reach a handler, which the layer answers itself; nullopt otherwise.
  static std::optional<HeadRefusal> RefusalFor(const HeadReader& reader, RequestHead& head);
  void ReportAbort(const std::exception_ptr& aborted);
  boost::asio::awaitable<void> LingerAndClose();
  void SetDeadline(Clock::time_point when);
  void OnWatchdog();

  std::shared_ptr<ServerState> server_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer watchdog_;
  std::string remote_;
  boost::beast::flat_buffer input_;
  Exchange* current_ = nullptr;  // the request in flight, for the shutdown's end of streams
  bool closed_ = false;
  bool timedOut_ = false;
  bool peerDone_ = false;
  // Deadline of the operation in progress; the watchdog closes the socket when it passes.
  Clock::time_point deadline_ = Clock::time_point::max();
  bool watchdogWaiting_ = false;
};

}  // namespace quenlo::http
