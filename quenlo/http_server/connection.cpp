#include "http_server/connection.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <ctime>
#include <optional>

#include "http_protocol/body_decoder.hpp"
#include "http_protocol/request_head.hpp"
#include "http_protocol/response_framing.hpp"
#include "http_server/draining_read_buffer.hpp"
#include "http_server/exchange.hpp"

namespace quenlo::http {
namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// The same outcome from an operation that a coroutine awaits directly.
constexpr auto kDeferredTuple = asio::as_tuple(asio::deferred);
// After a reply that closes the connection, unread input is drained this long, so that closing
// does not reset the connection under the reply.
constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr std::size_t kMaxLingerBytes = std::size_t{256} * 1024;
// The buffers that requests are read into and replies composed in are kept for the next request
// up to these sizes.
constexpr std::size_t kKeptInputBytes = std::size_t{16} * 1024;
constexpr std::size_t kKeptWireBytes = std::size_t{16} * 1024;

std::string formatAddress(const tcp::endpoint& ep) {
  auto address = ep.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  if (address.is_v6()) {
    return "[" + address.to_string() + "]:" + std::to_string(ep.port());
  }
  return address.to_string() + ":" + std::to_string(ep.port());
}

// The time limits are seconds long: the kernel's tick (a few ms) is fine enough for them, and
// reading it costs less than reading the clock itself.
Connection::Clock::time_point coarseNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return Connection::Clock::time_point(std::chrono::seconds(ts.tv_sec) +
                                       std::chrono::nanoseconds(ts.tv_nsec));
}

// During a shutdown, a connection that has not sent a whole request head this long after its
// acceptance is closed.
constexpr auto kNewConnectionGrace = std::chrono::seconds(5);

}  // namespace

Connection::Connection(std::shared_ptr<ServerState> server, tcp::socket socket,
                       const tcp::endpoint& peer)
    : server_(std::move(server)),
      socket_(std::move(socket)),
      watchdog_(socket_.get_executor()),
      peer_(peer) {}

std::string Connection::Describe(const tcp::endpoint& peer) {
  return peer.address().is_unspecified() && peer.port() == 0 ? std::string("unknown")
                                                             : formatAddress(peer);
}

const std::string& Connection::Remote() const {
  if (remote_.empty()) {
    remote_ = Describe(peer_);
  }
  return remote_;
}

asio::awaitable<void> Connection::Serve(std::shared_ptr<Connection> self) {
  // Not a coroutine itself: the cycle's frame is the only one a connection keeps.
  auto& connection = *self;
  return connection.Cycle(std::move(self));
}

const ServerOptions& Connection::Options() const { return server_->Options; }

bool Connection::ShuttingDown() const { return server_->ShuttingDown.load(); }

void Connection::StepShutdown(Clock::time_point now) {
  auto current = state_.load();
  auto executor = socket_.get_executor();
  if (current == ConnectionState::kIdle) {
    if (state_.compare_exchange_strong(current, ConnectionState::kClosing)) {
      asio::post(executor, [c = shared_from_this()] { c->CloseForShutdown(false); });
    }
  } else if (current == ConnectionState::kNew && now - accepted_ > kNewConnectionGrace) {
    if (state_.compare_exchange_strong(current, ConnectionState::kClosing)) {
      asio::post(executor, [c = shared_from_this()] { c->CloseForShutdown(true); });
    }
  } else if (current == ConnectionState::kActive) {
    // Streams end on shutdown; everything else in flight runs on.
    asio::post(executor, [c = shared_from_this()] { c->EndStreamForShutdown(); });
  }
}

void Connection::CloseForShutdown(bool wasNew) {
  if (state_.load() != ConnectionState::kClosing) {
    return;  // a request began meanwhile; it is answered, then the connection closes
  }
  // Bytes of a request already sent to an idle connection are read and answered, not lost.
  error_code ec;
  if (!wasNew && (input_.size() > 0 || socket_.available(ec) > 0)) {
    return;
  }
  Close();
}

void Connection::EndStreamForShutdown() {
  if (current_ != nullptr && current_->EndsOnShutdown()) {
    current_->FireCancellation();
  }
}

void Connection::WatchPeer(Exchange& watcher) {
  watcher_ = &watcher;
  // A handler that waits may wait long (an event stream): the watch holds no read buffer
  // beyond what has arrived, and no coroutine, only a readiness wait.
  input_.shrink_to_fit();
  socket_.async_wait(asio::socket_base::wait_read,
                     [c = shared_from_this()](error_code ec) { c->OnPeerReadable(ec); });
}

void Connection::StopWatchingPeer() {
  error_code ignored;
  socket_.cancel(ignored);
}

void Connection::ForgetWatcher(const Exchange& watcher) {
  if (watcher_ == &watcher) {
    watcher_ = nullptr;
  }
}

std::unique_ptr<DetachedResponse> Connection::HandOver(DetachedResponse::Framing framing) {
  // Bytes the peer sent after the request belong to nothing now: a stream's peer only closes.
  input_ = boost::beast::flat_buffer();
  std::string().swap(wire_);
  watchdog_.cancel();
  deadline_ = Clock::time_point::max();
  handedOver_ = true;
  closed_ = true;
  return std::make_unique<DetachedResponse>(server_, std::move(socket_), std::move(framing));
}

// One read with no time limit while the handler runs. A failed read means the peer went away,
// and an ended one that it is done sending.
void Connection::OnPeerReadable(error_code ec) {
  if (!ec) {
    auto n = socket_.read_some(input_.prepare(512), ec);  // non-blocking
    input_.commit(n);
    if (ec == asio::error::would_block && !closed_) {
      // Readiness without data: wait again.
      socket_.async_wait(asio::socket_base::wait_read,
                         [c = shared_from_this()](error_code again) { c->OnPeerReadable(again); });
      return;
    }
  }
  if (ec == asio::error::eof) {
    peerDone_ = true;
  }
  if (watcher_ != nullptr) {
    watcher_->PeerWatchEnded(ec && ec != asio::error::operation_aborted);
  }
}

void Connection::SetDeadline(Clock::time_point when) {
  deadline_ = when;
  if (watchdogWaiting_ && watchdog_.expiry() <= when) {
    return;
  }
  watchdog_.expires_at(when);  // cancels an earlier wait, whose handler then does nothing
  watchdogWaiting_ = true;
  watchdog_.async_wait([self = shared_from_this(), when](error_code ec) {
    if (ec == asio::error::operation_aborted || self->watchdog_.expiry() != when) {
      return;
    }
    self->watchdogWaiting_ = false;
    self->OnWatchdog();
  });
}

void Connection::OnWatchdog() {
  if (closed_ || deadline_ == Clock::time_point::max()) {
    return;
  }
  if (Clock::now() >= deadline_) {
    timedOut_ = true;
    Close();
    return;
  }
  SetDeadline(deadline_);
}

void Connection::Close() {
  if (!closed_) {  // a connection that handed its socket over is closed already
    closed_ = true;
    error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    watchdog_.cancel();
  }
}

auto Connection::ReadSome(Clock::time_point until, std::size_t hint) {
  SetDeadline(until);
  // After a read that drained the socket, the next waits for readiness instead of trying it.
  return socket_.async_read_some(DrainingReadBuffer(input_.prepare(hint)), kDeferredTuple);
}

error_code Connection::ReadDone(error_code ec, std::size_t n) {
  deadline_ = Clock::time_point::max();
  input_.commit(n);
  if (ec == asio::error::eof) {
    peerDone_ = true;
  }
  return timedOut_ ? asio::error::timed_out : ec;
}

asio::awaitable<error_code> Connection::ReadMore(Clock::time_point until, std::size_t hint) {
  if (closed_) {
    co_return asio::error::not_connected;
  }
  auto [ec, n] = co_await ReadSome(until, hint);
  co_return ReadDone(ec, n);
}

std::optional<error_code> Connection::TryWrite(std::string_view& data, Clock::time_point until) {
  if (closed_) {
    return asio::error::not_connected;
  }
  if (coarseNow() >= until) {
    return asio::error::timed_out;
  }
  // Most writes fit in the socket's send buffer: hand them over at once, and involve the reactor
  // and the watchdog only for what the kernel does not take.
  error_code sent;
  auto taken = socket_.write_some(asio::buffer(data), sent);
  if (sent && sent != asio::error::would_block) {
    return sent;
  }
  data.remove_prefix(taken);
  if (data.empty()) {
    return error_code{};
  }
  return std::nullopt;
}

asio::awaitable<error_code> Connection::WriteRest(std::string_view data, Clock::time_point until) {
  SetDeadline(until);
  auto [ec, n] = co_await asio::async_write(socket_, asio::buffer(data), kUseTuple);
  deadline_ = Clock::time_point::max();
  (void)n;
  if (timedOut_) {
    co_return asio::error::timed_out;
  }
  co_return ec;
}

asio::awaitable<error_code> Connection::WriteAll(std::string_view data, Clock::time_point until) {
  if (auto done = TryWrite(data, until)) {
    co_return *done;
  }
  co_return co_await WriteRest(data, until);
}

// Half-closes, then drains what the peer still sends for a short while before closing, so that
// the reply is not lost to a reset.
asio::awaitable<void> Connection::LingerAndClose() {
  if (closed_) {
    co_return;
  }
  error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  auto until = Clock::now() + kLingerTime;
  std::size_t drained = 0;
  while (!ec && drained < kMaxLingerBytes) {
    input_.consume(input_.size());
    ec = co_await ReadMore(until);
    drained += input_.size();
  }
  Close();
}

// Kept out of the cycle's coroutine, whose frame holds every local of its body for the whole life
// of the connection.
std::optional<HeadRefusal> Connection::RefusalFor(const HeadReader& reader, RequestHead& head) {
  return reader.GetStatus() == HeadReader::Status::kRefused
             ? std::optional<HeadRefusal>(reader.Refusal())
             : validateHead(head);
}

void Connection::ReportAbort(const std::exception_ptr& aborted) {
  std::string reason;
  try {
    std::rethrow_exception(aborted);
  } catch (const RequestAbort& abort) {
    reason = std::string(abort.what()) + "\n" + abort.StackTrace();
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "an exception of unknown type";
  }
  server_->Diagnostic("http: request from " + Remote() + " aborted: " + reason);
}

void Connection::BecomeActive(ConnectionState from) {
  if (!state_.compare_exchange_strong(from, ConnectionState::kActive)) {
    // The shutdown counted this connection idle (or new), but a request had already begun: it is
    // answered like any other, and the connection closes after it.
    state_.store(ConnectionState::kActive);
  }
}

asio::awaitable<void> Connection::Cycle(std::shared_ptr<Connection> self) {
  // Removes the connection from the registry on every way out of its cycle.
  struct Unregistering {
    std::shared_ptr<Connection> Leaving;
    ~Unregistering() {
      Leaving->Close();
      Leaving->server_->Unregister(Leaving);
      // A detached response counts its connection's close itself, when it ends.
      if (const auto& closed = Leaving->server_->Options.Observer.ConnectionClosed;
          closed && !Leaving->handedOver_) {
        closed();
      }
    }
  } guard{std::move(self)};
  const auto& options = server_->Options;
  HeadReader reader(options.MaxHeaderBytes);
  RequestHead head;
  BodyDecoder body;
  auto readStart = accepted_;
  for (bool first = true;; first = false) {
    // Idle: the next request's time limit starts with its first four bytes.
    if (!first) {
      // An idle connection keeps nothing of the size of the request before.
      releaseHead(head);
      if (input_.capacity() > kKeptInputBytes) {
        input_.shrink_to_fit();
      }
      if (wire_.capacity() > kKeptWireBytes) {
        std::string().swap(wire_);
      }
      state_.store(ConnectionState::kIdle);
      auto idleUntil = coarseNow() + options.IdleTimeout;
      while (input_.size() < 4) {
        if (closed_) {
          co_return;
        }
        auto [ec, n] = co_await ReadSome(idleUntil);
        if (ReadDone(ec, n)) {
          co_return;
        }
      }
      if (const auto& hook = options.TestHooks.BeforeIdleToActive) {
        co_await hook();
      }
      BecomeActive(ConnectionState::kIdle);
      readStart = coarseNow();
    }

    // The head, within the read limit.
    auto readDeadline = readStart + options.ReadTimeout;
    reader.Start(head);
    for (;;) {
      if (input_.size() > 0) {
        input_.consume(reader.Feed(BufferedInput()));
      }
      if (reader.GetStatus() != HeadReader::Status::kNeedMore) {
        break;
      }
      if (closed_) {
        co_return;
      }
      auto [ec, n] = co_await ReadSome(readDeadline);
      if (ReadDone(ec, n)) {
        co_return;  // a timeout or a close before a whole head: no reply
      }
    }
    if (first) {
      BecomeActive(ConnectionState::kNew);
    }
    auto headRead = Clock::now();
    auto writeDeadline = headRead + options.WriteTimeout;
    const auto& responseDone = options.Observer.ResponseDone;
    if (auto refusal = RefusalFor(reader, head)) {
      wire_ = refusalReply(refusal->Status, refusal->Detail);
      co_await WriteAll(wire_, writeDeadline);
      if (responseDone) {
        responseDone("", refusal->Status, Clock::now() - headRead, false);
      }
      co_await LingerAndClose();
      co_return;
    }

    // Dispatch: the handler, or the layer's own answer to "*".
    body.Start(head.Framing, head.ContentLength);
    Exchange x(*this, {.Head = head, .Body = body, .Wire = wire_}, readDeadline, writeDeadline);
    if (head.IsAsterisk()) {
      bool isOptions = head.Method == "OPTIONS";
      x.AnswerDirectly(isOptions ? 200 : 400, !isOptions);
    } else {
      current_ = &x;
      std::exception_ptr aborted;
      try {
        if (const auto* handler = server_->Dispatch(x, x)) {
          co_await (*handler)(x, x);
        }
      } catch (...) {
        aborted = std::current_exception();
      }
      current_ = nullptr;
      if (x.Detached() && !aborted) {
        co_return;  // the connection lives on in the response the handler took
      }
      x.HandlerReturned();
      if (aborted) {
        x.FireCancellation();
      }
      if (x.WatchOutstanding()) {
        co_await x.StopWatch();
      }
      if (aborted) {
        ReportAbort(aborted);
        co_return;
      }
    }

    // Finishing: the last bytes, then keep the connection or close it.
    x.FireCancellation();
    if (!x.FinishBodyFromBuffer()) {
      x.RequestClose();
    }
    // Written at once, without a coroutine of its own, whenever the kernel takes it all.
    if (x.FinalBytes()) {
      auto deadline = x.NextWriteDeadline();
      std::string_view rest = wire_;
      auto sent = TryWrite(rest, deadline);
      if (!sent) {  // not in a conditional expression: GCC 12 would evaluate its co_await anyway
        sent = co_await WriteRest(rest, deadline);
      }
      x.NoteSent(*sent);
    }
    if (responseDone) {
      responseDone(head.Path, x.Status(), Clock::now() - headRead, x.EndsOnShutdown());
    }
    if (x.WriteFailed() || closed_) {
      co_return;
    }
    if (x.CloseAfter() || peerDone_) {
      co_await LingerAndClose();
      co_return;
    }
  }
}

}  // namespace quenlo::http
