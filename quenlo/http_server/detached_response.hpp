// A streaming response that its handler took out of the connection's cycle once the head went
// out: the socket, how the body is framed, and what the layer still owes the response's end (the
// last chunk, the counts, the shutdown's reach). No coroutine and no buffer stay with it: its
// owner writes to the socket directly, without blocking, on the socket's own thread.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quenlo::http {

struct ServerState;

class DetachedResponse {
 public:
  using Clock = std::chrono::steady_clock;

  struct Framing {
    bool Chunked = false;   // each piece of the body goes out as one chunk
    bool SendsBody = true;  // false for a HEAD request: nothing of the body goes out
    int Status = 200;
    std::string Path;  // the request's, for the count of responses
    Clock::time_point HeadRead;
  };

  // Registered with the server until End: a graceful shutdown reaches it and waits for it.
  DetachedResponse(std::shared_ptr<ServerState> server, boost::asio::ip::tcp::socket socket,
                   Framing framing);
  // Ends it as broken when its owner has not.
  ~DetachedResponse();
  DetachedResponse(const DetachedResponse&) = delete;
  DetachedResponse& operator=(const DetachedResponse&) = delete;

  [[nodiscard]] boost::asio::ip::tcp::socket& Socket() { return socket_; }
  [[nodiscard]] bool Chunked() const { return framing_.Chunked; }
  [[nodiscard]] bool SendsBody() const { return framing_.SendsBody; }
  // Each write must be done this long after it began, or the connection fails.
  [[nodiscard]] Clock::duration WriteTimeout() const;
  // Appends `data` as the body goes out: one chunk, or as it is.
  void AppendBodyPiece(std::string& out, std::string_view data) const;

  // `end` runs on the socket's thread when a graceful shutdown ends streams, once; posted at
  // once when one has begun already. Never after End.
  void OnShutdown(std::function<void()> end);
  // Run by the shutdown, on the socket's thread, for a response still registered.
  void EndForShutdown();

  // Ends the response: `complete` sends the body's end (the last chunk) when the socket takes
  // it now; then closes the connection, counts the response and the close, and lets a shutdown
  // stop waiting for it. Once.
  void End(bool complete);
  [[nodiscard]] bool Ended() const { return ended_; }

 private:
  std::shared_ptr<ServerState> server_;
  boost::asio::ip::tcp::socket socket_;
  Framing framing_;
  std::function<void()> onShutdown_;
  bool ended_ = false;
};

}  // namespace quenlo::http
