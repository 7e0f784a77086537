// Test helpers: a raw TCP client for byte-level checks, and an in-process server.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http_server/server.hpp"

namespace quenlo::testing {

using namespace std::chrono_literals;

struct RawResponse {
  int Status = 0;
  std::string Head;  // status line and header fields, up to the blank line
  std::map<std::string, std::string> Headers;  // lowercase names
  std::string Body;                            // de-chunked
  bool Chunked = false;
  bool HasHeader(const std::string& lowerName) const { return Headers.count(lowerName) == 1; }
  std::string Header(const std::string& lowerName) const {
    auto it = Headers.find(lowerName);
    return it == Headers.end() ? "" : it->second;
  }
};

class RawConnection {
 public:
  explicit RawConnection(unsigned short port, const char* host = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Send(std::string_view bytes);
  // Reads one response (Content-Length, chunked, or until close when neither); nullopt on a
  // close or a timeout before a whole response.
  std::optional<RawResponse> ReadResponse(std::chrono::milliseconds timeout = 5000ms,
                                          bool headRequest = false);
  // Reads until the peer closes; what was read. `closed` tells whether the close came in time.
  std::string ReadUntilClose(std::chrono::milliseconds timeout, bool* closed = nullptr);
  // Reads until `needle` has arrived (or timeout); everything read so far.
  std::string ReadUntil(std::string_view needle, std::chrono::milliseconds timeout);
  // True when the peer has closed (or reset) the connection within `timeout`.
  bool WaitClosed(std::chrono::milliseconds timeout);
  void ShutdownWrite();
  void Close();
  int Fd() const { return fd_; }

 private:
  // Appends what arrives within `timeout` to buffer_; false on close/error/timeout.
  bool Fill(std::chrono::steady_clock::time_point until);
  int fd_ = -1;
  std::string buffer_;
  bool peerClosed_ = false;
};

// Opens `count` connections to `port` at once, each sending `request`, and reads the replies as
// they come, closing each connection once answered, so that a server short of descriptors can
// take the next. The replies in the order of the connections; nullopt for a connection closed
// without one, or unanswered at `within`.
std::vector<std::optional<RawResponse>> answerAtOnce(unsigned short port, int count,
                                                     std::string_view request,
                                                     std::chrono::milliseconds within);
// The same in two steps: connections opened (sending nothing yet), then the request sent on
// each and the replies read as they come.
std::vector<std::unique_ptr<RawConnection>> openConnections(unsigned short port, int count);
std::vector<std::optional<RawResponse>> answerAll(
    std::vector<std::unique_ptr<RawConnection>> clients, std::string_view request,
    std::chrono::milliseconds within);

// A server on an ephemeral loopback port, serving on a thread of its own.
class TestServer {
 public:
  TestServer(http::ServerOptions options, http::Handler handler);
  TestServer(http::ServerOptions options, http::Dispatcher dispatcher);
  ~TestServer();
  unsigned short Port() const { return port_; }
  http::Server& Get() { return server_; }
  boost::system::error_code Shutdown(std::chrono::milliseconds within);
  std::string Diagnostics() const;

 private:
  std::shared_ptr<std::string> diagnostics_;
  std::shared_ptr<std::mutex> diagnosticsMutex_;
  http::Server server_;
  std::thread thread_;
  unsigned short port_ = 0;
  bool shutDown_ = false;
};

// Options with short limits for tests.
http::ServerOptions shortLimits();

}  // namespace quenlo::testing
