// One request and its response as the handler sees them: body reading, 100-continue, the
// cancellation and the read that notices the peer going away, and the buffered response.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "http_protocol/body_decoder.hpp"
#include "http_protocol/request_head.hpp"
#include "http_protocol/response_framing.hpp"
#include "http_server/handler.hpp"
#include "http_server/latch.hpp"

namespace quenlo::http {

class Connection;

// What the connection lends the exchange for one request: the head, the body's decoder and the
// buffer that responses are composed in, which keeps its capacity for the next request.
struct ExchangeBuffers {
  RequestHead& Head;
  BodyDecoder& Body;
  std::string& Wire;
};

// Where the response stands. A failed send ends it in kFailed from any phase.
enum class ResponsePhase {
  kBuffering,  // nothing sent: the handler's writes are kept
  kStreaming,  // the head went out with a flush; each flush sends what was written since
  kFinished,   // sent whole; later writes are dropped
  kFailed,     // a send failed; nothing more goes out
  kDetached,   // the handler took the connection over; nothing more goes out from here
};

// Where the read that notices the peer going away stands.
enum class PeerWatch {
  kNotStarted,  // starts once the body is read and the handler looks at the cancellation
  kWatching,    // started; its end fires watchEnded_
  kNever,       // the handler returned before it started
};

class Exchange final : public Request, public ResponseWriter {
 public:
  using Clock = std::chrono::steady_clock;

  Exchange(Connection& connection, ExchangeBuffers buffers, Clock::time_point readDeadline,
           Clock::time_point writeDeadline);
  ~Exchange() override;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // --- Request
  std::string_view Method() const override { return head_.Method; }
  std::string_view Target() const override { return head_.Target; }
  std::string_view Path() const override { return head_.Path; }
  std::string_view RawQuery() const override { return head_.RawQuery; }
  bool HasQuery() const override { return !head_.RawQuery.empty(); }
  int Version() const override { return head_.Version; }
  const Headers& Fields() const override { return head_.Fields; }
  std::string_view RemoteAddress() const override;
  boost::asio::awaitable<boost::system::result<BodyPiece>> ReadBody() override;
  bool Cancelled() override;
  boost::asio::awaitable<void> WaitCancelled() override;
  void OnCancelled(std::function<void()> callback) override;
  void EndOnShutdown() override;

  // --- ResponseWriter
  Headers& Header() override { return responseFields_; }
  void WriteHeader(int status) override;
  void Write(std::string_view data) override;
  boost::asio::awaitable<boost::system::error_code> Flush() override;
  boost::asio::awaitable<boost::system::error_code> Finish() override;
  boost::system::result<std::unique_ptr<DetachedResponse>> Detach() override;

  // --- For the connection
  void FireCancellation() { cancellation_.Fire(); }
  [[nodiscard]] bool EndsOnShutdown() const { return endsOnShutdown_; }
  // The status sent, or to be sent: 200 unless the handler or the layer chose another.
  [[nodiscard]] int Status() const { return status_.value_or(200); }
  // The handler has returned: no peer watch starts any more. One still out (WatchOutstanding) is
  // stopped by StopWatch, which keeps what it read.
  void HandlerReturned();
  [[nodiscard]] bool WatchOutstanding() const {
    return watch_ == PeerWatch::kWatching && !watchEnded_.Fired();
  }
  boost::asio::awaitable<void> StopWatch();
  // How the peer watch ended: `peerGone` when the peer went away, which cancels the request.
  void PeerWatchEnded(bool peerGone);
  // Consumes what is left of the body when it is already buffered and small; false otherwise.
  bool FinishBodyFromBuffer();
  // The layer answers by itself (a request for "*"); `close` closes after the reply.
  void AnswerDirectly(int status, bool close);
  void RequestClose() { closeRequested_ = true; }
  // Composes the last bytes of the response after the handler returned into the lent wire
  // buffer; false when there is nothing (more) to send. The connection sends them and reports
  // with NoteSent.
  bool FinalBytes();
  void NoteSent(boost::system::error_code ec);
  [[nodiscard]] Clock::time_point NextWriteDeadline() const;
  [[nodiscard]] bool WriteFailed() const { return phase_ == ResponsePhase::kFailed; }
  [[nodiscard]] bool Detached() const { return phase_ == ResponsePhase::kDetached; }
  [[nodiscard]] bool CloseAfter() const { return framing_.CloseAfter || closeRequested_; }

 private:
  void StartWatch();
  boost::system::error_code FailBody(boost::system::error_code ec);
  void AppendHead(std::string& out, bool complete);

  Connection& connection_;
  RequestHead& head_;
  BodyDecoder& body_;
  std::string& wire_;
  Clock::time_point readDeadline_;
  Clock::time_point writeDeadline_;

  bool continueSent_ = false;
  bool bodyFailed_ = false;
  boost::system::error_code pendingError_;  // found after body data that went out first

  Latch cancellation_;
  Latch watchEnded_;
  PeerWatch watch_ = PeerWatch::kNotStarted;
  bool endsOnShutdown_ = false;

  ResponsePhase phase_ = ResponsePhase::kBuffering;
  // Fixed by the handler's first WriteHeader or Write, or by framing the head.
  std::optional<int> status_;
  Headers responseFields_;
  std::string out_;                   // body bytes not yet sent
  std::size_t unsentBodyLength_ = 0;  // written to a reply that carries no body
  ResponseFraming framing_;           // as the head that went out says
  bool closeRequested_ = false;
};

}  // namespace quenlo::http
