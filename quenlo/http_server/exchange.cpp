#include "http_server/exchange.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "http_protocol/response_framing.hpp"
#include "http_server/connection.hpp"
#include "http_server/detached_response.hpp"

namespace quenlo::http {
namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// Body left unread after a handler is discarded when it is already buffered and no longer than
// this; otherwise the connection closes after the reply.
constexpr std::size_t kMaxDrainBytes = std::size_t{256} * 1024;

}  // namespace

Exchange::Exchange(Connection& connection, ExchangeBuffers buffers, Clock::time_point readDeadline,
                   Clock::time_point writeDeadline)
    : connection_(connection),
      head_(buffers.Head),
      body_(buffers.Body),
      wire_(buffers.Wire),
      readDeadline_(readDeadline),
      writeDeadline_(writeDeadline) {}

Exchange::~Exchange() { connection_.ForgetWatcher(*this); }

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
  endsOnShutdown_ = true;
  if (connection_.ShuttingDown()) {
    cancellation_.Fire();
  }
}

void Exchange::StartWatch() {
  if (watch_ != PeerWatch::kNotStarted || connection_.Closed() || !body_.Done()) {
    return;
  }
  watch_ = PeerWatch::kWatching;
  connection_.WatchPeer(*this);
}

void Exchange::HandlerReturned() {
  if (watch_ == PeerWatch::kNotStarted) {
    watch_ = PeerWatch::kNever;
  }
}

void Exchange::PeerWatchEnded(bool peerGone) {
  if (peerGone) {
    cancellation_.Fire();
  }
  watchEnded_.Fire();
}

asio::awaitable<void> Exchange::StopWatch() {
  connection_.StopWatchingPeer();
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
  for (;;) {
    if (body_.Done()) {
      piece.End = true;
      co_return piece;
    }
    if (!connection_.BufferedInput().empty()) {
      auto used = body_.Decode(connection_.BufferedInput(), piece.Data);
      // Data first; a failure or the end is reported by the next call. A reader that needs
      // no more than the data before a broken chunk never sees the break. After a failure the
      // input is never read again.
      if (!used && piece.Data.empty()) {
        co_return FailBody(used.error());
      }
      if (used) {
        connection_.ConsumeInput(*used);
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
        phase_ = ResponsePhase::kFailed;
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
  std::string discard;
  std::size_t total = 0;
  while (!body_.Done() && !connection_.BufferedInput().empty() && total <= kMaxDrainBytes) {
    auto used = body_.Decode(connection_.BufferedInput(), discard);
    if (!used || *used == 0) {
      return false;
    }
    connection_.ConsumeInput(*used);
    total += *used;
    discard.clear();
  }
  return body_.Done();
}

void Exchange::AnswerDirectly(int status, bool close) {
  status_ = status;
  if (status == 200) {
    responseFields_.Set("Content-Length", "0");
  }
  closeRequested_ = close;
}

void Exchange::WriteHeader(int status) {
  if (!status_) {
    status_ = status;
  }
}

void Exchange::Write(std::string_view data) {
  if (phase_ == ResponsePhase::kFailed || phase_ == ResponsePhase::kFinished ||
      phase_ == ResponsePhase::kDetached) {
    return;
  }
  status_ = Status();
  if (!head_.IsHead() && bodyAllowed(*status_)) {
    out_.append(data);
  } else if (phase_ == ResponsePhase::kBuffering) {
    unsentBodyLength_ += data.size();
  }
}

void Exchange::AppendHead(std::string& out, bool complete) {
  if (const auto& hook = connection_.Options().TestHooks.BeforeFraming) {
    hook();
  }
  status_ = Status();
  framing_ = appendResponseHead(out, ResponseHeadInput{.Request = head_,
                                                       .Status = *status_,
                                                       .Fields = responseFields_,
                                                       .Complete = complete,
                                                       .Body = out_,
                                                       .UnsentBodyLength = unsentBodyLength_,
                                                       .ShuttingDown = connection_.ShuttingDown(),
                                                       .CloseRequested = closeRequested_});
}

// After the first flush, each write has a time limit of its own, so a stream lives as long as
// its client keeps reading.
Exchange::Clock::time_point Exchange::NextWriteDeadline() const {
  return phase_ == ResponsePhase::kBuffering ? writeDeadline_
                                             : Clock::now() + connection_.Options().WriteTimeout;
}

void Exchange::NoteSent(error_code ec) {
  if (ec) {
    phase_ = ResponsePhase::kFailed;
    cancellation_.Fire();
  }
}

asio::awaitable<error_code> Exchange::Flush() {
  if (phase_ == ResponsePhase::kFailed || phase_ == ResponsePhase::kDetached) {
    co_return asio::error::broken_pipe;
  }
  if (phase_ == ResponsePhase::kFinished) {
    co_return error_code{};
  }
  // A flushed response may stay open for long (an event stream): between flushes it keeps no
  // buffers of its own.
  wire_.clear();
  if (phase_ == ResponsePhase::kBuffering) {
    AppendHead(wire_, false);
  }
  if (!head_.IsHead()) {
    appendBodyPiece(wire_, out_, framing_.Chunked);
  }
  std::string().swap(out_);
  if (wire_.empty()) {
    co_return error_code{};
  }
  auto deadline = NextWriteDeadline();
  if (phase_ == ResponsePhase::kBuffering) {
    phase_ = ResponsePhase::kStreaming;
    responseFields_ = Headers();  // sent; changes would have no effect now
    // A streaming response may last long: it keeps nothing of its request's head.
    releaseHead(head_);
  }
  auto ec = co_await connection_.WriteAll(wire_, deadline);
  NoteSent(ec);
  std::string().swap(wire_);
  co_return ec;
}

asio::awaitable<error_code> Exchange::Finish() {
  if (phase_ == ResponsePhase::kFailed || phase_ == ResponsePhase::kDetached) {
    co_return asio::error::broken_pipe;
  }
  if (phase_ == ResponsePhase::kFinished) {
    co_return error_code{};
  }
  // The connection is kept only when nothing of the request is left unread: the head that goes
  // out now must already say whether it closes.
  if (!FinishBodyFromBuffer()) {
    RequestClose();
  }
  // The same bytes and time limit as when the connection sends a reply after the handler
  // returns; the lent buffer keeps its capacity for the next request.
  FinalBytes();
  auto deadline = NextWriteDeadline();
  phase_ = ResponsePhase::kFinished;
  if (wire_.empty()) {
    co_return error_code{};
  }
  auto ec = co_await connection_.WriteAll(wire_, deadline);
  NoteSent(ec);
  co_return ec;
}

boost::system::result<std::unique_ptr<DetachedResponse>> Exchange::Detach() {
  if (phase_ != ResponsePhase::kStreaming || !out_.empty() || WatchOutstanding() ||
      connection_.Closed()) {
    return make_error_code(boost::system::errc::operation_not_permitted);
  }
  phase_ = ResponsePhase::kDetached;
  return connection_.HandOver({.Chunked = framing_.Chunked,
                               .SendsBody = !head_.IsHead(),
                               .Status = Status(),
                               .Path = std::string(head_.Path),
                               // the write deadline is a write limit after the head was read
                               .HeadRead = writeDeadline_ - connection_.Options().WriteTimeout});
}

bool Exchange::FinalBytes() {
  if (phase_ == ResponsePhase::kFailed || phase_ == ResponsePhase::kFinished ||
      phase_ == ResponsePhase::kDetached) {
    return false;
  }
  wire_.clear();
  if (phase_ == ResponsePhase::kBuffering) {
    AppendHead(wire_, true);
    if (!head_.IsHead()) {
      wire_ += out_;
    }
  } else if (!head_.IsHead()) {
    appendBodyPiece(wire_, out_, framing_.Chunked);
    if (framing_.Chunked) {
      wire_ += kLastChunk;
    }
  }
  out_.clear();
  return !wire_.empty();
}

}  // namespace quenlo::http
