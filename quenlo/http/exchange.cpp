#include "http/exchange.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "http/connection.hpp"
#include "http/response_framing.hpp"

namespace quenlo::http {
namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// Body left unread after a handler is discarded when it is already buffered and no longer than
// this; otherwise the connection closes after the reply.
constexpr std::size_t kMaxDrainBytes = std::size_t{256} * 1024;

}  // namespace

Exchange::Exchange(Connection& connection, const RequestHead& head, BodyDecoder& body,
                   Clock::time_point readDeadline, Clock::time_point writeDeadline)
    : connection_(connection),
      head_(head),
      body_(body),
      readDeadline_(readDeadline),
      writeDeadline_(writeDeadline) {}

Exchange::~Exchange() {
  if (connection_.Watcher == this) {
    connection_.Watcher = nullptr;
  }
}

std::string_view Exchange::RemoteAddress() const { return connection_.Remote(); }

// The read that notices the peer going away only matters to a handler that looks at the
// cancellation, so it starts then, once the body has been read.
bool Exchange::Cancelled() {
  StartWatch();
  return cancellation_.Fired();
}

asio::awaitable<void> Exchange::WaitCancelled() {
  StartWatch();
  co_await cancellation_.Wait();
}

void Exchange::OnCancelled(std::function<void()> callback) {
  StartWatch();
  cancellation_.OnFire(std::move(callback));
}

void Exchange::EndOnShutdown() {
  StartWatch();
  endsOnShutdown_ = true;
  if (connection_.Server().ShuttingDown.load()) {
    cancellation_.Fire();
  }
}

void Exchange::StartWatch() {
  if (watching_ || connection_.Closed() || !body_.Done() || handlerReturned_) {
    return;
  }
  watching_ = true;
  connection_.Watcher = this;
  // A handler that waits may wait long (an event stream): while the peer sends nothing, the
  // watch holds no read buffer and no coroutine, only a readiness wait.
  auto& input = connection_.Input();
  if (input.size() == 0) {
    input.shrink_to_fit();
  }
  connection_.Socket().async_wait(
      asio::socket_base::wait_read,
      [c = connection_.shared_from_this()](error_code ec) { OnWatchReadable(*c, ec); });
}

// One read with no time limit while the handler runs. Bytes that arrive belong to the next
// request and are kept; a failed read means the peer went away, and an ended one that it is
// done sending.
void Exchange::OnWatchReadable(Connection& c, error_code ec) {
  if (!ec) {
    auto& input = c.Input();
    auto n = c.Socket().read_some(input.prepare(512), ec);  // non-blocking
    input.commit(n);
    if (ec == asio::error::would_block && !c.Closed()) {
      // Readiness without data: wait again.
      c.Socket().async_wait(
          asio::socket_base::wait_read,
          [self = c.shared_from_this()](error_code again) { OnWatchReadable(*self, again); });
      return;
    }
  }
  if (ec == asio::error::eof) {
    c.NotePeerDone();
  }
  if (auto* x = c.Watcher) {
    if (ec && ec != asio::error::operation_aborted) {
      x->cancellation_.Fire();
    }
    x->watchEnded_.Fire();
  }
}

asio::awaitable<void> Exchange::StopWatch() {
  error_code ignored;
  connection_.Socket().cancel(ignored);
  co_await watchEnded_.Wait();
}

asio::awaitable<boost::system::result<BodyPiece>> Exchange::ReadBody() {
  BodyPiece piece;
  if (bodyFailed_) {
    co_return error_code(asio::error::connection_aborted);
  }
  if (pendingError_) {
    co_return FailBody(pendingError_);
  }
  auto& input = connection_.Input();
  for (;;) {
    if (body_.Done()) {
      piece.End = true;
      co_return piece;
    }
    if (input.size() > 0) {
      auto used = body_.Decode(connection_.BufferedInput(), piece.Data);
      // Data first; a failure or the end is reported by the next call. A reader that needs
      // no more than the data before a broken chunk never sees the break. After a failure the
      // input is never read again.
      if (!used && piece.Data.empty()) {
        co_return FailBody(used.error());
      }
      if (used) {
        input.consume(*used);
      } else {
        pendingError_ = used.error();
      }
      if (!piece.Data.empty()) {
        co_return piece;
      }
      continue;
    }
    if (head_.ExpectContinue && !continueSent_) {
      continueSent_ = true;
      auto ec = co_await connection_.WriteAll("HTTP/1.1 100 Continue\r\n\r\n", writeDeadline_);
      if (ec) {
        writeFailed_ = true;
        co_return FailBody(ec);
      }
    }
    auto ec = co_await connection_.ReadMore(readDeadline_);
    if (ec) {
      co_return FailBody(ec == asio::error::eof ? make_error_code(BodyError::kPartialMessage) : ec);
    }
  }
}

error_code Exchange::FailBody(error_code ec) {
  bodyFailed_ = true;
  cancellation_.Fire();
  return ec;
}

bool Exchange::FinishBodyFromBuffer() {
  if (bodyFailed_ || pendingError_) {
    return false;
  }
  auto& input = connection_.Input();
  std::string discard;
  std::size_t total = 0;
  while (!body_.Done() && input.size() > 0 && total <= kMaxDrainBytes) {
    auto used = body_.Decode(connection_.BufferedInput(), discard);
    if (!used || *used == 0) {
      return false;
    }
    input.consume(*used);
    total += *used;
    discard.clear();
  }
  return body_.Done();
}

void Exchange::AnswerDirectly(int status, bool close) {
  status_ = status;
  statusSet_ = true;
  if (status == 200) {
    responseFields_.Set("Content-Length", "0");
  }
  closeRequested_ = close;
}

void Exchange::WriteHeader(int status) {
  if (!headerSent_ && !statusSet_) {
    status_ = status;
    statusSet_ = true;
  }
}

void Exchange::Write(std::string_view data) {
  if (writeFailed_ || finished_) {
    return;
  }
  statusSet_ = true;
  if (!head_.IsHead() && bodyAllowed(status_)) {
    out_.append(data);
  } else if (!headerSent_) {
    unsentBodyLength_ += data.size();
  }
}

void Exchange::AppendHead(std::string& out, bool complete) {
  if (const auto& hook = connection_.Server().Options.TestHooks.BeforeFraming) {
    hook();
  }
  auto framing = appendResponseHead(
      out, ResponseHeadInput{.Request = head_,
                             .Status = status_,
                             .Fields = responseFields_,
                             .Complete = complete,
                             .Body = out_,
                             .UnsentBodyLength = unsentBodyLength_,
                             .ShuttingDown = connection_.Server().ShuttingDown.load(),
                             .CloseRequested = closeRequested_});
  chunked_ = framing.Chunked;
  closeAfter_ = framing.CloseAfter;
}

// After the first flush, each write has a time limit of its own, so a stream lives as long as
// its client keeps reading.
Exchange::Clock::time_point Exchange::NextWriteDeadline() const {
  return headerSent_ ? Clock::now() + connection_.Server().Options.WriteTimeout : writeDeadline_;
}

void Exchange::NoteSent(error_code ec) {
  if (ec) {
    writeFailed_ = true;
    cancellation_.Fire();
  }
}

asio::awaitable<error_code> Exchange::Flush() {
  if (writeFailed_) {
    co_return asio::error::broken_pipe;
  }
  if (finished_) {
    co_return error_code{};
  }
  // A flushed response may stay open for long (an event stream): between flushes it keeps no
  // buffers of its own.
  auto& wire = connection_.Wire;
  wire.clear();
  if (!headerSent_) {
    AppendHead(wire, false);
  }
  if (!head_.IsHead()) {
    appendBodyPiece(wire, out_, chunked_);
  }
  std::string().swap(out_);
  if (wire.empty()) {
    co_return error_code{};
  }
  auto ec = co_await connection_.WriteAll(wire, NextWriteDeadline());
  NoteSent(ec);
  std::string().swap(wire);
  if (!headerSent_) {
    headerSent_ = true;
    responseFields_ = Headers();  // sent; changes would have no effect now
  }
  co_return ec;
}

asio::awaitable<error_code> Exchange::Finish() {
  if (writeFailed_) {
    co_return asio::error::broken_pipe;
  }
  if (finished_) {
    co_return error_code{};
  }
  // The connection is kept only when nothing of the request is left unread: the head that goes
  // out now must already say whether it closes.
  if (!FinishBodyFromBuffer()) {
    RequestClose();
  }
  // The same bytes and time limit as when the connection sends a reply after the handler
  // returns; the connection's buffer keeps its capacity for the next request.
  auto& wire = connection_.Wire;
  FinalBytes(wire);
  auto deadline = NextWriteDeadline();
  finished_ = true;
  headerSent_ = true;
  if (wire.empty()) {
    co_return error_code{};
  }
  auto ec = co_await connection_.WriteAll(wire, deadline);
  NoteSent(ec);
  co_return ec;
}

bool Exchange::FinalBytes(std::string& wire) {
  if (writeFailed_ || finished_) {
    return false;
  }
  wire.clear();
  if (!headerSent_) {
    AppendHead(wire, true);
    if (!head_.IsHead()) {
      wire += out_;
    }
  } else if (!head_.IsHead()) {
    appendBodyPiece(wire, out_, chunked_);
    if (chunked_) {
      wire += kLastChunk;
    }
  }
  out_.clear();
  return !wire.empty();
}

}  // namespace quenlo::http
