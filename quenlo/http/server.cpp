#include "http/server.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <charconv>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>
#include <vector>

#include "http/http_date.hpp"
#include "http/url.hpp"
#include "util/errors.hpp"

namespace quenlo::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
// Body left unread after a handler is discarded when it is already buffered and no longer than
// this; otherwise the connection closes after the reply.
constexpr std::size_t kMaxDrainBytes = 256 * 1024;
// After a reply that closes the connection, unread input is drained this long, so that closing
// does not reset the connection under the reply.
constexpr auto kLingerTime = 500ms;
constexpr std::size_t kMaxLingerBytes = 256 * 1024;

std::string_view StatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Request Entity Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

// The cores this process may run on (its affinity mask), at least one.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max(1, CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

bool BodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

// A content type for a handler that declared none.
std::string_view SniffContentType(std::string_view body) {
  auto start = body.find_first_not_of("\t\n\f\r ");
  auto rest = start == std::string_view::npos ? std::string_view() : body.substr(start);
  auto startsWithIgnoreCase = [&](std::string_view prefix) {
    return rest.size() >= prefix.size() && EqualsIgnoreCase(rest.substr(0, prefix.size()), prefix);
  };
  for (auto tag : {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<BODY", "<A ", "<P>", "<BR"}) {
    if (startsWithIgnoreCase(tag)) {
      return "text/html; charset=utf-8";
    }
  }
  for (unsigned char c : body.substr(0, 512)) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

std::string FormatAddress(const tcp::endpoint& ep) {
  auto address = ep.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  if (address.is_v6()) {
    return "[" + address.to_string() + "]:" + std::to_string(ep.port());
  }
  return address.to_string() + ":" + std::to_string(ep.port());
}

// Request parser that keeps the fields itself: Beast's own field storage throws on a field
// longer than 65,533 bytes, which is a legal header here.
class RequestParser final : public beast::http::basic_parser<true> {
 public:
  std::string method;
  std::string target;
  int version = 11;
  Headers fields;
  std::string* bodySink = nullptr;

 private:
  void on_request_impl(beast::http::verb, beast::string_view methodText,
                       beast::string_view targetText, int httpVersion, error_code&) override {
    method.assign(methodText.data(), methodText.size());
    target.assign(targetText.data(), targetText.size());
    version = httpVersion;
  }
  void on_response_impl(int, beast::string_view, int, error_code& ec) override {
    ec = beast::http::error::bad_version;
  }
  void on_field_impl(beast::http::field, beast::string_view name, beast::string_view value,
                     error_code&) override {
    fields.Add(std::string_view(name.data(), name.size()),
               std::string_view(value.data(), value.size()));
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(beast::string_view body, error_code&) override {
    if (bodySink != nullptr) {
      bodySink->append(body.data(), body.size());
    }
    return body.size();
  }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code& ec) override {
    return on_body_impl(body, ec);
  }
  void on_finish_impl(error_code&) override {}
};

// A one-shot signal on a single-threaded executor: waiting after it fired returns at once. The
// timer behind the wait exists only once somebody waits.
class Latch {
 public:
  explicit Latch(asio::any_io_executor ex) : executor_(std::move(ex)) {}
  void Fire() {
    if (!fired_) {
      fired_ = true;
      if (timer_) {
        timer_->cancel();
      }
      auto callbacks = std::move(callbacks_);
      for (auto& callback : callbacks) {
        callback();
      }
    }
  }
  void OnFire(std::function<void()> callback) {
    if (fired_) {
      callback();
    } else {
      callbacks_.push_back(std::move(callback));
    }
  }
  [[nodiscard]] bool Fired() const { return fired_; }
  asio::awaitable<void> Wait() {
    if (!timer_) {
      timer_.emplace(executor_, Clock::time_point::max());
    }
    while (!fired_) {
      auto [ec] = co_await timer_->async_wait(kUseTuple);
      if (ec && !fired_) {
        co_return;  // the wait itself was cancelled
      }
    }
  }

 private:
  asio::any_io_executor executor_;
  std::optional<asio::steady_timer> timer_;
  bool fired_ = false;
  std::vector<std::function<void()>> callbacks_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
struct Session;

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  ServerOptions options;
  Handler handler;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::vector<std::thread> threads;
  std::size_t nextContext = 0;

  std::optional<tcp::acceptor> acceptor;
  std::atomic<bool> shuttingDown{false};
  std::promise<std::optional<unsigned short>> listening;
  std::shared_future<std::optional<unsigned short>> listeningFuture =
      listening.get_future().share();
  bool listeningSet = false;
  std::mutex serveMutex;
  std::promise<void> acceptEnded;
  std::shared_future<void> acceptEndedFuture = acceptEnded.get_future().share();
  bool acceptStarted = false;

  mutable std::mutex sessionsMutex;
  std::unordered_set<std::shared_ptr<Session>> sessions;

  void Diagnostic(std::string_view line) const {
    if (options.diagnostics) {
      options.diagnostics(line);
    }
  }

  // Tells WaitListening where the server listens, or that it never will; serveMutex held.
  void AnnounceListening(std::optional<unsigned short> port) {
    if (!listeningSet) {
      listeningSet = true;
      listening.set_value(port);
    }
  }

  asio::awaitable<error_code> AcceptLoop();
  void Track(const std::shared_ptr<Session>& s) {
    std::lock_guard lock(sessionsMutex);
    sessions.insert(s);
  }
  void Untrack(const std::shared_ptr<Session>& s) {
    std::lock_guard lock(sessionsMutex);
    sessions.erase(s);
  }
  bool CloseIdleConnections();
};

// ---------------------------------------------------------------------------------------------
// One connection: reads requests one at a time, runs the handler, frames the replies.
struct Session : std::enable_shared_from_this<Session> {
  enum class State { kNew, kActive, kIdle };

  Session(std::shared_ptr<Server::Impl> srv, tcp::socket socket)
      : server(std::move(srv)),
        sock(std::move(socket)),
        watchdog(sock.get_executor()),
        acceptedWall(std::time(nullptr)) {
    error_code ec;
    auto ep = sock.remote_endpoint(ec);
    remote = ec ? std::string("unknown") : FormatAddress(ep);
  }

  std::shared_ptr<Server::Impl> server;
  tcp::socket sock;
  asio::steady_timer watchdog;
  std::atomic<State> state{State::kNew};
  std::time_t acceptedWall;
  std::string remote;
  beast::flat_buffer input;
  std::string wire;  // the bytes of the write in progress, reused across responses
  bool closed = false;
  bool timedOut = false;

  // Deadline of the operation in progress; the watchdog closes the socket when it passes.
  Clock::time_point deadline = Clock::time_point::max();
  bool watchdogWaiting = false;

  // The request in flight, for the shutdown's cancellation of streams.
  struct Exchange* current = nullptr;

  asio::awaitable<void> Run();

  void SetDeadline(Clock::time_point when) {
    deadline = when;
    if (watchdogWaiting && watchdog.expiry() <= when) {
      return;
    }
    watchdog.expires_at(when);  // cancels an earlier wait, whose handler then does nothing
    watchdogWaiting = true;
    watchdog.async_wait([self = shared_from_this(), when](error_code ec) {
      if (ec == asio::error::operation_aborted || self->watchdog.expiry() != when) {
        return;
      }
      self->watchdogWaiting = false;
      self->OnWatchdog();
    });
  }
  void ClearDeadline() { deadline = Clock::time_point::max(); }

  void OnWatchdog() {
    if (closed || deadline == Clock::time_point::max()) {
      return;
    }
    if (Clock::now() >= deadline) {
      timedOut = true;
      Close();
      return;
    }
    SetDeadline(deadline);
  }

  void Close() {
    if (!closed) {
      closed = true;
      error_code ignored;
      sock.shutdown(tcp::socket::shutdown_both, ignored);
      sock.close(ignored);
      watchdog.cancel();
    }
  }

  // Reads more input under `until`; false when the connection failed or timed out.
  asio::awaitable<error_code> ReadMore(Clock::time_point until, std::size_t hint = 4096) {
    if (closed) {
      co_return asio::error::not_connected;
    }
    SetDeadline(until);
    auto [ec, n] = co_await sock.async_read_some(input.prepare(hint), kUseTuple);
    ClearDeadline();
    input.commit(n);
    if (timedOut) {
      co_return asio::error::timed_out;
    }
    co_return ec;
  }

  // Writes all of `data` unless `until` has passed; a late write sends nothing.
  asio::awaitable<error_code> WriteAll(std::string_view data, Clock::time_point until) {
    if (closed) {
      co_return asio::error::not_connected;
    }
    if (Clock::now() >= until) {
      co_return asio::error::timed_out;
    }
    // Most writes fit in the socket's send buffer: hand them over at once, and involve the
    // reactor and the watchdog only for what the kernel does not take.
    error_code sent;
    auto taken = sock.write_some(asio::buffer(data), sent);
    if (sent && sent != asio::error::would_block) {
      co_return sent;
    }
    data.remove_prefix(taken);
    if (data.empty()) {
      co_return error_code{};
    }
    SetDeadline(until);
    auto [ec, n] = co_await asio::async_write(sock, asio::buffer(data), kUseTuple);
    ClearDeadline();
    (void)n;
    if (timedOut) {
      co_return asio::error::timed_out;
    }
    co_return ec;
  }

  // Sends a bare error status and closes.
  asio::awaitable<void> RefuseRequest(int status, std::string_view detail) {
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " +
                        std::string(StatusText(status)) +
                        "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n" +
                        std::to_string(status) + " " + std::string(StatusText(status));
    if (!detail.empty()) {
      reply += ": ";
      reply += detail;
    }
    co_await WriteAll(reply, Clock::now() + server->options.writeTimeout);
    co_await LingerAndClose();
  }

  // Half-closes, then drains what the peer still sends for a short while before closing, so
  // that the reply is not lost to a reset.
  asio::awaitable<void> LingerAndClose() {
    if (closed) {
      co_return;
    }
    error_code ec;
    sock.shutdown(tcp::socket::shutdown_send, ec);
    auto until = Clock::now() + kLingerTime;
    std::size_t drained = 0;
    while (!ec && drained < kMaxLingerBytes) {
      input.consume(input.size());
      ec = co_await ReadMore(until);
      drained += input.size();
    }
    Close();
  }
};

// ---------------------------------------------------------------------------------------------
// One request and its response, as the handler sees them.
struct Exchange final : Request, ResponseWriter {
  Exchange(Session& s, RequestParser& p, Clock::time_point writeDeadline)
      : session(s),
        parser(p),
        writeDeadline(writeDeadline),
        cancellation(s.sock.get_executor()),
        watchEnded(s.sock.get_executor()) {}

  Session& session;
  RequestParser& parser;
  std::string path;
  std::string rawQuery;
  bool hasQuery = false;
  Clock::time_point readDeadline;
  Clock::time_point writeDeadline;

  // Request body
  std::string bodyBuffer;
  bool expectContinue = false;
  bool continueSent = false;
  bool bodyFailed = false;

  // Cancellation and the read that notices the peer going away.
  Latch cancellation;
  Latch watchEnded;
  bool watching = false;
  bool endsOnShutdown = false;
  bool handlerReturned = false;

  // Response
  Headers responseHeaders;
  int status = 200;
  bool statusSet = false;
  std::string out;
  std::size_t headBodyLength = 0;  // what a HEAD or bodiless reply would have carried
  bool headerSent = false;
  bool chunked = false;
  bool closeAfter = false;
  bool writeFailed = false;

  bool IsHead() const { return parser.method == "HEAD"; }

  // --- Request
  std::string_view Method() const override { return parser.method; }
  std::string_view Target() const override { return parser.target; }
  std::string_view Path() const override { return path; }
  std::string_view RawQuery() const override { return rawQuery; }
  bool HasQuery() const override { return hasQuery; }
  int Version() const override { return parser.version; }
  const Headers& Header() const override { return parser.fields; }
  std::string_view RemoteAddress() const override { return session.remote; }
  // The read that notices the peer going away only matters to a handler that looks at the
  // cancellation, so it starts then, once the body has been read.
  bool Cancelled() const override {
    const_cast<Exchange*>(this)->StartWatch();
    return cancellation.Fired();
  }
  asio::awaitable<void> WaitCancelled() override {
    StartWatch();
    co_await cancellation.Wait();
  }
  void OnCancelled(std::function<void()> callback) override {
    StartWatch();
    cancellation.OnFire(std::move(callback));
  }
  void EndOnShutdown() override {
    StartWatch();
    endsOnShutdown = true;
    if (session.server->shuttingDown.load()) {
      cancellation.Fire();
    }
  }

  void StartWatch() {
    if (watching || session.closed || !parser.is_done() || handlerReturned) {
      return;
    }
    watching = true;
    asio::co_spawn(session.sock.get_executor(), Watch(session.shared_from_this(), this),
                   asio::detached);
  }

  // One read with no time limit while the handler runs. Bytes that arrive belong to the next
  // request and are kept; a failed read means the peer went away.
  static asio::awaitable<void> Watch(std::shared_ptr<Session> s, Exchange* x) {
    // A handler that waits may wait long (an event stream): keep no idle read buffer meanwhile.
    if (s->input.size() == 0) {
      s->input.shrink_to_fit();
    }
    auto [ec, n] = co_await s->sock.async_read_some(s->input.prepare(512), kUseTuple);
    s->input.commit(n);
    if (ec && ec != asio::error::operation_aborted) {
      x->cancellation.Fire();
    }
    x->watchEnded.Fire();
  }

  asio::awaitable<void> StopWatch() {
    if (watching && !watchEnded.Fired()) {
      error_code ignored;
      session.sock.cancel(ignored);
      co_await watchEnded.Wait();
    }
  }

  asio::awaitable<BodyPiece> ReadBody() override {
    BodyPiece piece;
    if (bodyFailed) {
      piece.ec = asio::error::connection_aborted;
      co_return piece;
    }
    parser.bodySink = &bodyBuffer;
    for (;;) {
      if (!bodyBuffer.empty()) {
        piece.data = std::move(bodyBuffer);
        bodyBuffer.clear();
        co_return piece;
      }
      if (parser.is_done()) {
        piece.end = true;
        co_return piece;
      }
      if (session.input.size() > 0) {
        error_code ec;
        auto used = parser.put(session.input.data(), ec);
        session.input.consume(used);
        if (ec && ec != beast::http::error::need_more) {
          co_return Fail(ec);
        }
        if (used > 0 || !bodyBuffer.empty() || parser.is_done()) {
          continue;
        }
      }
      if (expectContinue && !continueSent) {
        continueSent = true;
        auto ec = co_await session.WriteAll("HTTP/1.1 100 Continue\r\n\r\n", writeDeadline);
        if (ec) {
          writeFailed = true;
          co_return Fail(ec);
        }
      }
      auto ec = co_await session.ReadMore(readDeadline);
      if (ec) {
        co_return Fail(ec == asio::error::eof ? beast::http::error::partial_message : ec);
      }
    }
  }

  BodyPiece Fail(error_code ec) {
    bodyFailed = true;
    cancellation.Fire();
    BodyPiece piece;
    piece.ec = ec;
    return piece;
  }

  // Consumes what is left of the body when it is already buffered and small.
  bool FinishBodyFromBuffer() {
    if (bodyFailed) {
      return false;
    }
    std::string discard;
    parser.bodySink = &discard;
    std::size_t total = 0;
    while (!parser.is_done() && session.input.size() > 0 && total <= kMaxDrainBytes) {
      error_code ec;
      auto used = parser.put(session.input.data(), ec);
      session.input.consume(used);
      total += used;
      if (ec && ec != beast::http::error::need_more) {
        return false;
      }
      if (used == 0) {
        break;
      }
    }
    return parser.is_done();
  }

  // --- ResponseWriter
  Headers& Header() override { return responseHeaders; }
  void WriteHeader(int code) override {
    if (!headerSent && !statusSet) {
      status = code;
      statusSet = true;
    }
  }
  error_code Write(std::string_view data) override {
    if (writeFailed) {
      return asio::error::broken_pipe;
    }
    statusSet = true;
    if (!IsHead() && BodyAllowed(status)) {
      out.append(data);
    } else if (!headerSent) {
      headBodyLength += data.size();
    }
    return {};
  }

  // Whether the connection must close after this response.
  bool DecideClose(bool framedByClose) const {
    if (framedByClose || session.server->shuttingDown.load()) {
      return true;
    }
    const auto* conn = parser.fields.Get("Connection");
    if (parser.version >= 11) {
      if (conn != nullptr && HasToken(*conn, "close")) {
        return true;
      }
    } else if (conn == nullptr || !HasToken(*conn, "keep-alive")) {
      return true;
    }
    const auto* own = responseHeaders.Get("Connection");
    return own != nullptr && HasToken(*own, "close");
  }

  // The status line and header block. Fields the layer derives are written after the handler's
  // own and replace any of the handler's that they contradict; the handler's map is left alone.
  void AppendHeaderBlock(std::string& head, bool finalResponse) {
    head += "HTTP/1.1 ";
    head += std::to_string(status);
    head.push_back(' ');
    head += StatusText(status);
    head += "\r\n";
    bool bodyAllowed = BodyAllowed(status);
    std::string_view contentType;
    if (bodyAllowed && responseHeaders.Get("Content-Type") == nullptr &&
        (!out.empty() || headBodyLength > 0)) {
      contentType = SniffContentType(out);
    }
    std::optional<std::size_t> contentLength;
    bool dropLength = false;
    bool framedByClose = false;
    if (finalResponse) {
      if (bodyAllowed && responseHeaders.Get("Content-Length") == nullptr &&
          responseHeaders.Get("Transfer-Encoding") == nullptr) {
        contentLength = IsHead() ? headBodyLength + out.size() : out.size();
      }
    } else if (bodyAllowed && !IsHead()) {
      dropLength = true;
      if (parser.version >= 11) {
        chunked = true;
      } else {
        framedByClose = true;
      }
    }
    closeAfter = closeAfter || DecideClose(framedByClose);
    std::string_view connection;
    bool dropConnection = closeAfter || parser.version < 11;
    if (closeAfter) {
      connection = parser.version >= 11 ? "close" : "";
    } else if (parser.version < 11) {
      connection = "keep-alive";
    }
    for (const auto& [name, value] : responseHeaders.Fields()) {
      if ((dropLength && EqualsIgnoreCase(name, "Content-Length")) ||
          (chunked && EqualsIgnoreCase(name, "Transfer-Encoding")) ||
          (dropConnection && EqualsIgnoreCase(name, "Connection"))) {
        continue;
      }
      AppendField(head, name, value);
    }
    if (!contentType.empty()) {
      AppendField(head, "Content-Type", contentType);
    }
    if (contentLength) {
      char digits[24];
      auto end = std::to_chars(digits, digits + sizeof digits, *contentLength).ptr;
      AppendField(head, "Content-Length", std::string_view(digits, end - digits));
    }
    if (chunked) {
      AppendField(head, "Transfer-Encoding", "chunked");
    }
    if (!connection.empty()) {
      AppendField(head, "Connection", connection);
    }
    head += "Date: ";
    head += HttpDate();
    head += "\r\n\r\n";
  }

  static void AppendField(std::string& head, std::string_view name, std::string_view value) {
    head += name;
    head += ": ";
    head += value;
    head += "\r\n";
  }

  void AppendChunk(std::string& wire) {
    if (out.empty()) {
      return;
    }
    if (chunked) {
      char size[20];
      int n = std::snprintf(size, sizeof size, "%zx\r\n", out.size());
      wire.append(size, static_cast<std::size_t>(n));
      wire += out;
      wire += "\r\n";
    } else {
      wire += out;
    }
    out.clear();
  }

  // After the first flush, each write has a time limit of its own, so a stream lives as long as
  // its client keeps reading.
  Clock::time_point NextWriteDeadline() const {
    return headerSent ? Clock::now() + session.server->options.writeTimeout : writeDeadline;
  }

  // Sends session.wire.
  asio::awaitable<error_code> Send() {
    if (writeFailed) {
      co_return asio::error::broken_pipe;
    }
    auto ec = co_await session.WriteAll(session.wire, NextWriteDeadline());
    if (ec) {
      writeFailed = true;
      cancellation.Fire();
    }
    co_return ec;
  }

  asio::awaitable<error_code> Flush() override {
    if (writeFailed) {
      co_return asio::error::broken_pipe;
    }
    // A flushed response may stay open for long (an event stream): between flushes it keeps no
    // buffers of its own.
    auto& wire = session.wire;
    wire.clear();
    if (!headerSent) {
      AppendHeaderBlock(wire, false);
    }
    if (!IsHead()) {
      AppendChunk(wire);
    }
    std::string().swap(out);
    if (wire.empty()) {
      co_return error_code{};
    }
    auto ec = co_await Send();
    std::string().swap(wire);
    headerSent = true;
    co_return ec;
  }

  // Completes the response after the handler returned.
  asio::awaitable<void> Finish() {
    if (writeFailed) {
      co_return;
    }
    auto& wire = session.wire;
    wire.clear();
    if (!headerSent) {
      AppendHeaderBlock(wire, true);
      if (!IsHead()) {
        wire += out;
      }
    } else if (!IsHead()) {
      AppendChunk(wire);
      if (chunked) {
        wire += "0\r\n\r\n";
      }
    }
    out.clear();
    if (!wire.empty()) {
      co_await Send();
    }
  }
};

// ---------------------------------------------------------------------------------------------
asio::awaitable<void> Session::Run() {
  auto self = shared_from_this();
  const auto& opts = server->options;
  auto readStart = Clock::now();
  bool first = true;
  for (;;) {
    if (!first) {
      state = State::kIdle;
      if (server->shuttingDown.load()) {
        break;
      }
      // The next request's time limit starts with its first four bytes.
      auto idleUntil = Clock::now() + opts.idleTimeout;
      bool gone = false;
      while (input.size() < 4) {
        if (co_await ReadMore(idleUntil)) {
          gone = true;
          break;
        }
      }
      if (gone) {
        break;
      }
      state = State::kActive;
      readStart = Clock::now();
    }
    auto readDeadline = readStart + opts.readTimeout;

    RequestParser parser;
    parser.header_limit(static_cast<std::uint32_t>(opts.maxHeaderBytes + 65536));
    parser.body_limit(boost::none);
    parser.eager(true);
    std::string earlyBody;
    parser.bodySink = &earlyBody;
    std::size_t headerBytes = 0;
    bool failed = false;
    int refuse = 0;
    std::string refuseDetail;
    while (!parser.is_header_done()) {
      if (input.size() > 0) {
        error_code ec;
        auto used = parser.put(input.data(), ec);
        input.consume(used);
        headerBytes += used;
        if (ec == beast::http::error::need_more) {
          ec = {};
        }
        if (ec) {
          refuse = ec == beast::http::error::header_limit ? 431 : 400;
          break;
        }
        if (headerBytes > opts.maxHeaderBytes) {
          refuse = 431;
          break;
        }
        if (parser.is_header_done()) {
          break;
        }
      }
      if (headerBytes + input.size() > opts.maxHeaderBytes) {
        refuse = 431;
        break;
      }
      if (co_await ReadMore(readDeadline)) {
        failed = true;
        break;
      }
    }
    if (failed) {
      break;  // timeout or closed before a whole header: no reply
    }
    if (refuse == 0 && parser.is_header_done() && headerBytes > opts.maxHeaderBytes) {
      refuse = 431;
    }
    first = false;
    state = State::kActive;
    auto writeDeadline = Clock::now() + opts.writeTimeout;

    Exchange x(*this, parser, writeDeadline);
    x.readDeadline = readDeadline;
    if (refuse == 0) {
      if (parser.version != 10 && parser.version != 11) {
        refuse = 400, refuseDetail = "unsupported protocol version";
      } else if (parser.version == 11 && parser.fields.Count("Host") != 1) {
        refuse = 400, refuseDetail = parser.fields.Count("Host") == 0
                                         ? "missing required Host header"
                                         : "too many Host headers";
      } else if (parser.fields.Get("Transfer-Encoding") != nullptr && !parser.chunked()) {
        refuse = 400, refuseDetail = "unsupported transfer encoding";
      }
    }
    if (refuse == 0 && parser.target != "*") {
      std::string_view target = parser.target;
      if (target.empty() || target.front() != '/') {
        auto scheme = target.find("://");
        if (scheme != std::string_view::npos && scheme > 0) {
          auto slash = target.find('/', scheme + 3);
          target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
        } else if (parser.method != "CONNECT") {
          refuse = 400, refuseDetail = "invalid request target";
        } else {
          target = {};
        }
      }
      auto q = target.find('?');
      x.rawQuery = q == std::string_view::npos ? "" : std::string(target.substr(q + 1));
      x.hasQuery = !x.rawQuery.empty();
      auto decoded = PercentDecode(target.substr(0, q), false);
      if (!decoded) {
        refuse = 400, refuseDetail = "invalid URL escape";
      } else {
        x.path = std::move(*decoded);
      }
    }
    if (refuse != 0) {
      co_await RefuseRequest(refuse, refuseDetail);
      break;
    }
    x.bodyBuffer = std::move(earlyBody);
    if (const auto* expect = parser.fields.Get("Expect")) {
      x.expectContinue = parser.version >= 11 && EqualsIgnoreCase(*expect, "100-continue");
    }

    if (parser.target == "*") {
      if (parser.method == "OPTIONS") {
        x.responseHeaders.Set("Content-Length", "0");
      } else {
        x.status = 400;
        x.closeAfter = true;
      }
    } else {
      current = &x;
      std::optional<std::string> aborted;
      try {
        co_await server->handler(x, x);
      } catch (const RequestAbort& abort) {
        aborted = std::string(abort.what()) + "\n" + abort.StackTrace();
      } catch (const std::exception& e) {
        aborted = e.what();
      }
      x.handlerReturned = true;
      if (aborted) {
        x.cancellation.Fire();
        current = nullptr;
        co_await x.StopWatch();
        server->Diagnostic("http: request from " + remote + " aborted: " + *aborted);
        Close();
        break;
      }
      current = nullptr;
      co_await x.StopWatch();
    }
    x.cancellation.Fire();
    if (!x.FinishBodyFromBuffer()) {
      x.closeAfter = true;
    }
    co_await x.Finish();
    if (x.writeFailed || closed) {
      Close();
      break;
    }
    if (x.closeAfter) {
      co_await LingerAndClose();
      break;
    }
  }
  Close();
  server->Untrack(self);
}

// ---------------------------------------------------------------------------------------------
asio::awaitable<error_code> Server::Impl::AcceptLoop() {
  auto self = shared_from_this();
  auto delay = 5ms;
  asio::steady_timer pause(acceptor->get_executor());
  for (;;) {
    auto [ec, socket] = co_await acceptor->async_accept(kUseTuple);
    if (ec) {
      if (shuttingDown.load()) {
        co_return make_error_code(Error::kServerClosed);
      }
      bool passing = ec == asio::error::no_descriptors || ec.value() == ENFILE ||
                     ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
                     ec == asio::error::connection_aborted;
      if (!passing) {
        co_return ec;
      }
      Diagnostic("http: Accept error: " + ec.message() + "; retrying in " +
                 std::to_string(delay.count()) + "ms");
      pause.expires_after(delay);
      co_await pause.async_wait(kUseTuple);
      delay = std::min<std::chrono::milliseconds>(delay * 2, 1000ms);
      continue;
    }
    delay = 5ms;
    // Each io_context touches only its own sockets, so the connection is handed over as a bare
    // descriptor and adopted on the thread that will serve it.
    error_code handoff;
    auto protocol = socket.local_endpoint(handoff).protocol();
    auto fd = socket.release(handoff);
    if (handoff) {
      continue;
    }
    auto& ctx = *contexts[nextContext++ % contexts.size()];
    asio::post(ctx, [self, &ctx, protocol, fd] {
      error_code adopt;
      tcp::socket adopted(ctx);
      adopted.assign(protocol, fd, adopt);
      if (adopt) {
        ::close(fd);
        return;
      }
      adopted.set_option(tcp::no_delay(true), adopt);
      adopted.non_blocking(true, adopt);  // writes are tried at once before they wait
      auto session = std::make_shared<Session>(self, std::move(adopted));
      self->Track(session);
      asio::co_spawn(ctx, session->Run(), asio::detached);
    });
  }
}

bool Server::Impl::CloseIdleConnections() {
  std::lock_guard lock(sessionsMutex);
  bool quiescent = true;
  auto now = std::time(nullptr);
  for (auto it = sessions.begin(); it != sessions.end();) {
    const auto& s = *it;
    auto st = s->state.load();
    bool oldNew = st == Session::State::kNew && s->acceptedWall < now - 5;
    if (st != Session::State::kIdle && !oldNew) {
      quiescent = false;
      // Streams end on shutdown; everything else in flight runs on.
      asio::post(s->sock.get_executor(), [s] {
        if (s->current != nullptr && s->current->endsOnShutdown) {
          s->current->cancellation.Fire();
        }
      });
      ++it;
      continue;
    }
    asio::post(s->sock.get_executor(), [s] {
      auto now2 = s->state.load();
      if (now2 == Session::State::kIdle || now2 == Session::State::kNew) {
        s->Close();
      }
    });
    it = sessions.erase(it);
  }
  return quiescent;
}

// ---------------------------------------------------------------------------------------------
Server::Server(ServerOptions options, Handler handler) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->handler = std::move(handler);
  unsigned n = impl_->options.threads;
  if (n == 0) {
    n = UsableCores();
  }
  for (unsigned i = 0; i < n; ++i) {
    // One thread per context, and no I/O object is used from another thread: the reactor needs
    // no locks. Posting from other threads (shutdown, broadcasts) stays safe.
    impl_->contexts.push_back(
        std::make_unique<asio::io_context>(BOOST_ASIO_CONCURRENCY_HINT_UNSAFE_IO));
    impl_->guards.push_back(asio::make_work_guard(*impl_->contexts.back()));
  }
  for (unsigned i = 0; i < n; ++i) {
    impl_->threads.emplace_back([ctx = impl_->contexts[i].get()] { ctx->run(); });
  }
}

Server::~Server() {
  for (auto& ctx : impl_->contexts) {
    ctx->stop();
  }
  for (auto& t : impl_->threads) {
    t.join();
  }
  impl_->guards.clear();
  {
    std::lock_guard lock(impl_->sessionsMutex);
    impl_->sessions.clear();
  }
  impl_->acceptor.reset();
  impl_->contexts.clear();
}

error_code Server::Serve() {
  auto& m = *impl_;
  error_code ec;
  {
    std::lock_guard lock(m.serveMutex);
    if (m.shuttingDown.load()) {
      m.AnnounceListening(std::nullopt);
      return make_error_code(Error::kServerClosed);
    }
    auto address = asio::ip::make_address(m.options.address, ec);
    if (ec) {
      m.AnnounceListening(std::nullopt);
      return ec;
    }
    // The acceptor belongs to the first context and is opened on its thread.
    tcp::endpoint endpoint(address, m.options.port);
    std::promise<error_code> opened;
    asio::post(*m.contexts[0], [&m, &opened, endpoint] {
      error_code openError;
      m.acceptor.emplace(*m.contexts[0]);
      auto& a = *m.acceptor;
      if (!a.open(endpoint.protocol(), openError)) {
        a.set_option(tcp::acceptor::reuse_address(true), openError);
        if (endpoint.address().is_v6()) {
          a.set_option(asio::ip::v6_only(false), openError);
        }
        openError = {};
        if (!a.bind(endpoint, openError)) {
          a.listen(asio::socket_base::max_listen_connections, openError);
        }
      }
      if (openError) {
        m.acceptor.reset();
      }
      opened.set_value(openError);
    });
    ec = opened.get_future().get();
    if (ec) {
      m.AnnounceListening(std::nullopt);
      return ec;
    }
    m.AnnounceListening(m.acceptor->local_endpoint().port());
    m.acceptStarted = true;
  }
  std::promise<error_code> result;
  auto done = result.get_future();
  asio::co_spawn(*m.contexts[0], m.AcceptLoop(),
                 [&result, impl = impl_](std::exception_ptr e, error_code ec2) {
                   if (e) {
                     ec2 = asio::error::fault;
                   }
                   impl->acceptEnded.set_value();
                   result.set_value(ec2);
                 });
  return done.get();
}

std::optional<unsigned short> Server::WaitListening() { return impl_->listeningFuture.get(); }

error_code Server::Shutdown(Clock::time_point deadline) {
  auto& m = *impl_;
  error_code closeError;
  bool acceptRunning = false;
  {
    std::lock_guard lock(m.serveMutex);
    m.shuttingDown.store(true);
    acceptRunning = m.acceptStarted;
  }
  if (acceptRunning) {
    std::promise<error_code> closed;
    auto closedFuture = closed.get_future();
    asio::post(*m.contexts[0], [&] {
      error_code ec;
      m.acceptor->close(ec);
      closed.set_value(ec);
    });
    closeError = closedFuture.get();
    m.acceptEndedFuture.wait();
  }
  std::mt19937 rng(std::random_device{}());
  auto interval = std::chrono::microseconds(1000);
  for (;;) {
    if (m.CloseIdleConnections()) {
      return closeError;
    }
    auto now = Clock::now();
    if (now >= deadline) {
      return make_error_code(Error::kDeadlineExceeded);
    }
    auto jitter = std::chrono::microseconds(rng() % (interval.count() / 10 + 1));
    auto wait = std::min<Clock::duration>(interval + jitter, deadline - now);
    std::this_thread::sleep_for(wait);
    interval = std::min<std::chrono::microseconds>(interval * 2, 500ms);
  }
}

std::size_t Server::OpenConnections() const {
  std::lock_guard lock(impl_->sessionsMutex);
  return impl_->sessions.size();
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace quenlo::http
