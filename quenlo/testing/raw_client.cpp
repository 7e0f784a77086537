#include "testing/raw_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <mutex>

namespace quenlo::testing {
namespace {

std::string lower(std::string s) {
  for (auto& c : s) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

}  // namespace

RawConnection::RawConnection(unsigned short port, const char* host) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, host, &addr.sin_addr);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() { Close(); }

void RawConnection::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

void RawConnection::ShutdownWrite() { shutdown(fd_, SHUT_WR); }

bool RawConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool RawConnection::Fill(std::chrono::steady_clock::time_point until) {
  if (fd_ < 0 || peerClosed_) {
    return false;
  }
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    return false;
  }
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) {
    return false;
  }
  char buf[65536];
  auto n = recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) {
    peerClosed_ = true;
    return false;
  }
  buffer_.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::optional<RawResponse> RawConnection::ReadResponse(std::chrono::milliseconds timeout,
                                                       bool headRequest) {
  auto until = std::chrono::steady_clock::now() + timeout;
  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill(until)) {
      return std::nullopt;
    }
  }
  RawResponse r;
  r.Head = buffer_.substr(0, end + 2);
  buffer_.erase(0, end + 4);
  r.Status = std::atoi(r.Head.substr(9, 3).c_str());
  std::size_t pos = r.Head.find("\r\n") + 2;
  while (pos < r.Head.size()) {
    auto eol = r.Head.find("\r\n", pos);
    auto line = r.Head.substr(pos, eol - pos);
    auto colon = line.find(':');
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') {
      value.erase(0, 1);
    }
    r.Headers[lower(line.substr(0, colon))] = value;
    pos = eol + 2;
  }
  if (headRequest || r.Status == 304 || r.Status == 204 || r.Status < 200) {
    return r;
  }
  if (r.HasHeader("content-length")) {
    auto length = static_cast<std::size_t>(std::stoull(r.Header("content-length")));
    while (buffer_.size() < length) {
      if (!Fill(until)) {
        return std::nullopt;
      }
    }
    r.Body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return r;
  }
  if (lower(r.Header("transfer-encoding")) == "chunked") {
    r.Chunked = true;
    for (;;) {
      std::size_t eol;
      while ((eol = buffer_.find("\r\n")) == std::string::npos) {
        if (!Fill(until)) {
          return std::nullopt;
        }
      }
      auto size = std::stoull(buffer_.substr(0, eol), nullptr, 16);
      while (buffer_.size() < eol + 2 + size + 2) {
        if (!Fill(until)) {
          return std::nullopt;
        }
      }
      r.Body += buffer_.substr(eol + 2, size);
      buffer_.erase(0, eol + 2 + size + 2);
      if (size == 0) {
        return r;
      }
    }
  }
  while (Fill(until)) {
  }
  r.Body = std::move(buffer_);
  buffer_.clear();
  return r;
}

std::string RawConnection::ReadUntilClose(std::chrono::milliseconds timeout, bool* closed) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (Fill(until)) {
  }
  if (closed != nullptr) {
    *closed = peerClosed_;
  }
  auto out = std::move(buffer_);
  buffer_.clear();
  return out;
}

std::string RawConnection::ReadUntil(std::string_view needle, std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  while (buffer_.find(needle) == std::string::npos && Fill(until)) {
  }
  auto out = std::move(buffer_);
  buffer_.clear();
  return out;
}

bool RawConnection::WaitClosed(std::chrono::milliseconds timeout) {
  bool closed = false;
  ReadUntilClose(timeout, &closed);
  return closed;
}

TestServer::TestServer(http::ServerOptions options, http::Handler handler)
    : TestServer(std::move(options), http::dispatchAllTo(std::move(handler))) {}

TestServer::TestServer(http::ServerOptions options, http::Dispatcher dispatcher)
    : diagnostics_(std::make_shared<std::string>()),
      diagnosticsMutex_(std::make_shared<std::mutex>()),
      server_(([&] {
                options.Address = "127.0.0.1";
                options.Port = 0;
                options.Diagnostics = [d = diagnostics_,
                                       m = diagnosticsMutex_](std::string_view line) {
                  std::lock_guard lock(*m);
                  d->append(line);
                  d->push_back('\n');
                };
                return options;
              })(),
              std::move(dispatcher)) {
  thread_ = std::thread([this] { (void)server_.Serve(); });
  port_ = server_.WaitListening().value_or(0);
}

TestServer::~TestServer() {
  if (!shutDown_) {
    (void)Shutdown(2000ms);
  }
  thread_.join();
}

boost::system::error_code TestServer::Shutdown(std::chrono::milliseconds within) {
  shutDown_ = true;
  return server_.Shutdown(std::chrono::steady_clock::now() + within);
}

std::string TestServer::Diagnostics() const {
  std::lock_guard lock(*diagnosticsMutex_);
  return *diagnostics_;
}

std::vector<std::optional<RawResponse>> answerAtOnce(unsigned short port, int count,
                                                     std::string_view request,
                                                     std::chrono::milliseconds within) {
  return answerAll(openConnections(port, count), request, within);
}

std::vector<std::unique_ptr<RawConnection>> openConnections(unsigned short port, int count) {
  std::vector<std::unique_ptr<RawConnection>> clients;
  clients.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<RawConnection>(port));
  }
  return clients;
}

std::vector<std::optional<RawResponse>> answerAll(
    std::vector<std::unique_ptr<RawConnection>> clients, std::string_view request,
    std::chrono::milliseconds within) {
  std::vector<std::optional<RawResponse>> replies(clients.size());
  for (auto& client : clients) {
    client->Send(request);
  }
  auto until = std::chrono::steady_clock::now() + within;
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (clients[i] && clients[i]->Fd() >= 0) {
        waiting.push_back({clients[i]->Fd(), POLLIN, 0});
        which.push_back(i);
      }
    }
    if (waiting.empty() || std::chrono::steady_clock::now() >= until) {
      return replies;
    }
    if (poll(waiting.data(), waiting.size(), 100) <= 0) {
      continue;
    }
    for (std::size_t k = 0; k < waiting.size(); ++k) {
      if (waiting[k].revents != 0) {
        auto i = which[k];
        replies[i] = clients[i]->ReadResponse(2000ms);
        clients[i].reset();
      }
    }
  }
}

http::ServerOptions shortLimits() {
  http::ServerOptions o;
  o.ReadTimeout = 400ms;
  o.WriteTimeout = 400ms;
  o.IdleTimeout = 400ms;
  o.Threads = 16;  // as a many-core host runs, whatever this machine has
  return o;
}

}  // namespace quenlo::testing
