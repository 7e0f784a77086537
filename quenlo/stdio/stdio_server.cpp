#include "stdio/stdio_server.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "log/logger.hpp"
#include "mcp/records.hpp"
#include "mcp/server.hpp"
#include "service/request_id.hpp"

namespace quenlo {
namespace {

// Writes all of `bytes`; false once standard output is gone.
bool writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One line, one message: its answer on one line, none for a notification.
bool answerLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (line.find_first_not_of(" \t") == std::string_view::npos) {
    return true;
  }
  auto requestID = newRequestId();
  log::defaultLogger().Info("处理MCP请求", {log::text("request_id", requestID)});
  auto answer =
      mcp::answerMessage(line, mcp::Transport{.Http = false, .Tools = {.Streams = false}});
  mcp::recordFailure(requestID, answer);
  if (!answer.Body.empty() && !writeAll(answer.Body + "\n")) {
    return false;
  }
  mcp::recordCompletion(requestID, answer);
  return true;
}

}  // namespace

int serveStdio() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  int signals = signalfd(-1, &stops, SFD_CLOEXEC);

  std::string pending;
  char buffer[65536];
  for (;;) {
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
    if (poll(ready, signals >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return 0;
    }
    if (signals >= 0 && (ready[1].revents & POLLIN) != 0) {
      return 0;
    }
    auto n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (n <= 0) {
      // The end of input: a last line without its line feed is still a message.
      (void)answerLine(pending);
      return 0;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
      if (!answerLine(std::string_view(pending).substr(start, end - start))) {
        return 0;
      }
      start = end + 1;
    }
    pending.erase(0, start);
  }
}

}  // namespace quenlo
