// What a handler sees of a request and of its response, and the handler type itself.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "http_protocol/headers.hpp"

namespace quenlo::http {

class DetachedResponse;

struct BodyPiece {
  std::string Data;  // decoded body bytes; empty at the end
  bool End = false;  // the body has been read to its end
};

class Request {
 public:
  virtual ~Request() = default;

  [[nodiscard]] virtual std::string_view Method() const = 0;
  // The target as sent, its percent-decoded path and its raw query (without "?").
  [[nodiscard]] virtual std::string_view Target() const = 0;
  [[nodiscard]] virtual std::string_view Path() const = 0;
  [[nodiscard]] virtual std::string_view RawQuery() const = 0;
  [[nodiscard]] virtual bool HasQuery() const = 0;
  // 10 for HTTP/1.0, 11 for HTTP/1.1.
  [[nodiscard]] virtual int Version() const = 0;
  // The request's header fields. The fields, the target and the query are the handler's until
  // its response's head goes out with a Flush: a response that streams keeps nothing of them,
  // and a handler that streams reads what it needs of them first.
  [[nodiscard]] virtual const Headers& Fields() const = 0;
  [[nodiscard]] virtual std::string_view RemoteAddress() const = 0;

  // The next piece of the body, or why it cannot be read (time limit, broken connection). Sends
  // the interim 100 Continue when the client asked for it.
  virtual boost::asio::awaitable<boost::system::result<BodyPiece>> ReadBody() = 0;

  // The request's cancellation: fires once, when the peer goes away, a read of the body or a
  // write fails, or the handler returns. Waiting on a fired cancellation returns at once. The
  // first look starts watching the connection for the peer going away.
  [[nodiscard]] virtual bool Cancelled() = 0;
  virtual boost::asio::awaitable<void> WaitCancelled() = 0;
  // Runs `callback` on the connection's thread when the cancellation fires (at once when it
  // already has). Callbacks must not outlive what they capture by reference.
  virtual void OnCancelled(std::function<void()> callback) = 0;

  // Marks a long-lived response (an event stream) whose cancellation a graceful shutdown fires.
  virtual void EndOnShutdown() = 0;
};

class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;

  // The response's header fields, to be set before anything is sent.
  virtual Headers& Header() = 0;
  // Sets the status; has effect only before anything has been sent.
  virtual void WriteHeader(int status) = 0;
  // Buffers body bytes. What the handler has written when it returns is sent then, as a whole
  // response; a send that fails shows in the next Flush or Finish.
  virtual void Write(std::string_view data) = 0;
  // Sends the header, if not yet sent, and what has been written so far; the response stays
  // open for more. An error once the connection has failed; nothing more can be sent then.
  [[nodiscard]] virtual boost::asio::awaitable<boost::system::error_code> Flush() = 0;
  // Sends the whole response now, framed as complete (a length, or the last chunk after a
  // flush); later writes are dropped. An error when the send failed.
  [[nodiscard]] virtual boost::asio::awaitable<boost::system::error_code> Finish() = 0;
  // Takes the response out of the connection once its head has gone out with a Flush and
  // everything written since has been flushed, and when no watch of the peer is out (the handler
  // has not looked at the cancellation): the connection is the caller's from then on, and its
  // task ends with the handler. An error otherwise; the response is then unchanged.
  [[nodiscard]] virtual boost::system::result<std::unique_ptr<DetachedResponse>> Detach() = 0;
};

// A handler runs on its connection's task; it returns when the response is complete.
using Handler = std::function<boost::asio::awaitable<void>(ResponseWriter&, Request&)>;
// A handler that never waits: it is called in place, with no coroutine of its own, and the
// response is complete when it returns.
using ImmediateHandler = std::function<void(ResponseWriter&, Request&)>;
// Chooses the handler of a request, or answers the request itself at once and gives nullptr.
using Dispatcher = std::function<const Handler*(ResponseWriter&, Request&)>;
// The dispatcher that gives every request to `handler`.
[[nodiscard]] Dispatcher dispatchAllTo(Handler handler);

// Thrown by a handler to abort its request: the connection is closed where the reply stands.
class RequestAbort : public std::runtime_error {
 public:
  explicit RequestAbort(const std::string& reason);
  // The stack at the throw, at most 64 KiB of text.
  [[nodiscard]] const std::string& StackTrace() const { return stack_; }

 private:
  std::string stack_;
};

// The value of a step a request cannot do without, or the request aborted with its failure.
template <class T>
[[nodiscard]] T valueOrAbort(boost::system::result<T> result) {
  if (!result) {
    throw RequestAbort(result.error().message());
  }
  return std::move(*result);
}

// The plain-text error reply: drops Content-Length, sets the plain text type and nosniff, sends
// `status` and writes `message` plus one line feed.
void replyError(ResponseWriter& w, int status, std::string_view message);

}  // namespace quenlo::http
