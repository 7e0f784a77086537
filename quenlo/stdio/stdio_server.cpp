#include "stdio/stdio_server.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "log/logger.hpp"
#include "log/request_id.hpp"
#include "mcp/message_answer.hpp"
#include "mcp/records.hpp"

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

enum class LineOutcome { kAnswered, kOutputGone, kNoRandomSource };

// One line, one message: its answer on one line, none for a notification.
LineOutcome answerLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  if (line.find_first_not_of(" \t") == std::string_view::npos) {
    return LineOutcome::kAnswered;
  }
  auto& logger = log::defaultLogger();
  auto requestID = newRequestId();
  if (!requestID) {
    logger.Error("MCP请求处理失败", {log::text("error", requestID.error().message())});
    return LineOutcome::kNoRandomSource;
  }
  logger.Info("处理MCP请求", {log::text("request_id", *requestID)});
  auto answer =
      mcp::answerMessage(line, mcp::Transport{.Http = false, .Tools = {.Streams = false}});
  mcp::recordFailure(*requestID, answer);
  if (!answer.Body.empty() && !writeAll(answer.Body + "\n")) {
    return LineOutcome::kOutputGone;
  }
  mcp::recordCompletion(*requestID, answer);
  return LineOutcome::kAnswered;
}

// The exit status for a line that ended the session.
int exitStatus(LineOutcome outcome) { return outcome == LineOutcome::kNoRandomSource ? 1 : 0; }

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
      return exitStatus(answerLine(pending));
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
      auto outcome = answerLine(std::string_view(pending).substr(start, end - start));
      if (outcome != LineOutcome::kAnswered) {
        return exitStatus(outcome);
      }
      start = end + 1;
    }
    pending.erase(0, start);
  }
}

}  // namespace quenlo
