// The HTTP/1.0 and HTTP/1.1 server: its threads, the listener, the registry of connections and
// the graceful shutdown.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http_server/handler.hpp"

namespace quenlo::http {

using namespace std::chrono_literals;

// Points where a test steps into a connection's cycle; empty outside tests.
struct ServerTestHooks {
  // Awaited once an idle connection's next request has begun, before it counts as active.
  std::function<boost::asio::awaitable<void>()> BeforeIdleToActive;
  // Called just before a response's head is framed; may throw.
  std::function<void()> BeforeFraming;
  // Called for each accepted connection: an error it returns stands for what accept reported
  // instead, and the connection is dropped.
  std::function<boost::system::error_code()> AcceptFault;
};

// What the layer reports as it serves, for metrics; empty members are not called. Each is called
// on the connection's own thread (AcceptRetried on the accepting thread) and must not block.
struct ServerObserver {
  std::function<void()> ConnectionOpened;
  std::function<void()> ConnectionClosed;
  // A response is done (sent, or cut off by a failed write): its request's percent-decoded path
  // (empty when the head was refused), its status, the time from the end of the request's head
  // to the last byte, and whether it was a stream (a response that a shutdown ends).
  std::function<void(std::string_view path, int status, std::chrono::steady_clock::duration took,
                     bool stream)>
      ResponseDone;
  std::function<void()> AcceptRetried;
};

struct ServerOptions {
  // "::" listens on every local interface, IPv4 and IPv6, through one dual-stack socket.
  std::string Address = "::";
  unsigned short Port = 8080;  // 0 picks an ephemeral port (tests)
  std::chrono::steady_clock::duration ReadTimeout = 10s;
  std::chrono::steady_clock::duration WriteTimeout = 10s;
  std::chrono::steady_clock::duration IdleTimeout = 120s;
  // Request line and header fields together.
  std::size_t MaxHeaderBytes = 1048576 + 4096;
  // I/O threads, each with an io_context of its own; 0 means one per core.
  unsigned Threads = 0;
  // Receives the layer's own diagnostics, one line each.
  std::function<void(std::string_view)> Diagnostics;
  ServerObserver Observer;
  ServerTestHooks TestHooks;
};

class Server {
 public:
  Server(ServerOptions options, Handler handler);
  // Requests that the dispatcher answers at once never start a coroutine.
  Server(ServerOptions options, Dispatcher dispatcher);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the listening socket and serves until a shutdown begins (kServerClosed) or accepting
  // fails for good (that failure). Blocks the calling thread.
  boost::system::error_code Serve();

  // Blocks until Serve is listening; the bound port, or nullopt when listening failed.
  std::optional<unsigned short> WaitListening();

  // Accepts what waits in the listen backlog, stops listening, closes idle connections as they
  // become idle, and returns once none is left open, or kDeadlineExceeded at `deadline`. Event
  // streams are cancelled; other requests in flight run to completion, and a request that has
  // begun to arrive on a connection is answered, with Connection: close.
  boost::system::error_code Shutdown(std::chrono::steady_clock::time_point deadline);

  // Open connections (new, active or idle); for tests.
  [[nodiscard]] std::size_t OpenConnections() const;
  // The I/O threads serving, fewer than asked when descriptors were short.
  [[nodiscard]] std::size_t IoThreads() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// Raises the soft limit of open files to the hard limit.
void raiseOpenFileLimit();

}  // namespace quenlo::http
