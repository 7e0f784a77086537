// One request and its response as the handler sees them: body reading, 100-continue, the
// cancellation and the read that notices the peer going away, and the buffered response.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "http/body_decoder.hpp"
#include "http/handler.hpp"
#include "http/latch.hpp"
#include "http/request_head.hpp"

namespace quenlo::http {

class Connection;

class Exchange final : public Request, public ResponseWriter {
 public:
  using Clock = std::chrono::steady_clock;

  Exchange(Connection& connection, const RequestHead& head, BodyDecoder& body,
           Clock::time_point readDeadline, Clock::time_point writeDeadline);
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

  // --- For the connection
  void FireCancellation() { cancellation_.Fire(); }
  [[nodiscard]] bool EndsOnShutdown() const { return endsOnShutdown_; }
  [[nodiscard]] int Status() const { return status_; }
  // The handler has returned: no peer-watching read starts any more. One still out
  // (WatchOutstanding) is stopped by StopWatch, which keeps what it read.
  void HandlerReturned() { handlerReturned_ = true; }
  [[nodiscard]] bool WatchOutstanding() const { return watching_ && !watchEnded_.Fired(); }
  boost::asio::awaitable<void> StopWatch();
  // Consumes what is left of the body when it is already buffered and small; false otherwise.
  bool FinishBodyFromBuffer();
  // The layer answers by itself (a request for "*"); `close` closes after the reply.
  void AnswerDirectly(int status, bool close);
  void RequestClose() { closeRequested_ = true; }
  // The last bytes of the response after the handler returned, into `wire`; false when there
  // is nothing (more) to send. The connection sends them and reports with NoteSent.
  bool FinalBytes(std::string& wire);
  void NoteSent(boost::system::error_code ec);
  [[nodiscard]] Clock::time_point NextWriteDeadline() const;
  [[nodiscard]] bool WriteFailed() const { return writeFailed_; }
  [[nodiscard]] bool CloseAfter() const { return closeAfter_ || closeRequested_; }

  // The peer-watching read, once the socket is readable; it reaches the exchange through the
  // connection, which forgets the exchange when it goes away.
  static void OnWatchReadable(Connection& connection, boost::system::error_code ec);

 private:
  void StartWatch();
  boost::system::error_code FailBody(boost::system::error_code ec);
  void AppendHead(std::string& out, bool complete);

  Connection& connection_;
  const RequestHead& head_;
  BodyDecoder& body_;
  Clock::time_point readDeadline_;
  Clock::time_point writeDeadline_;

  bool continueSent_ = false;
  bool bodyFailed_ = false;
  boost::system::error_code pendingError_;  // found after body data that went out first

  Latch cancellation_;
  Latch watchEnded_;
  bool watching_ = false;
  bool endsOnShutdown_ = false;
  bool handlerReturned_ = false;

  Headers responseFields_;
  int status_ = 200;
  bool statusSet_ = false;
  std::string out_;                   // body bytes not yet sent
  std::size_t unsentBodyLength_ = 0;  // written to a reply that carries no body
  bool headerSent_ = false;
  bool chunked_ = false;
  bool closeRequested_ = false;
  bool closeAfter_ = false;
  bool writeFailed_ = false;
  bool finished_ = false;  // sent whole by Finish
};

}  // namespace quenlo::http
