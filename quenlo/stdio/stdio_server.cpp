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
#include "stdio/line_splitter.hpp"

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

// Records the message, writes its answer on one line (none for a notification), records its
// completion.
LineOutcome answerWith(const std::string& requestID, const mcp::Answer& answer) {
  mcp::recordFailure(requestID, answer);
  if (!answer.Body.empty() && !writeAll(answer.Body + "\n")) {
    return LineOutcome::kOutputGone;
  }
  mcp::recordCompletion(requestID, answer);
  return LineOutcome::kAnswered;
}

// One message, or a line too long to be one when `line` is null.
LineOutcome answerLine(const std::string_view* line) {
  std::string_view text = line != nullptr ? *line : std::string_view();
  if (!text.empty() && text.back() == '\r') {
    text.remove_suffix(1);
  }
  if (line != nullptr && text.find_first_not_of(" \t") == std::string_view::npos) {
    return LineOutcome::kAnswered;
  }
  auto& logger = log::defaultLogger();
  auto requestID = newRequestId();
  if (!requestID) {
    logger.Error("MCP请求处理失败", {log::text("error", requestID.error().message())});
    return LineOutcome::kNoRandomSource;
  }
  logger.Info("处理MCP请求", {log::text("request_id", *requestID)});
  if (line == nullptr || text.size() > mcp::kMaxMessageBytes) {
    return answerWith(*requestID, mcp::tooLargeAnswer());
  }
  return answerWith(*requestID,
                    mcp::answerMessage(text, mcp::Transport{.Tools = {.Streams = false}}));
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

  // Room for a line's carriage return beyond the longest message.
  LineSplitter lines(mcp::kMaxMessageBytes + 1);
  char buffer[65536];
  auto outcome = LineOutcome::kAnswered;
  auto onPiece = [&outcome](const LineSplitter::Piece& piece) {
    outcome = answerLine(piece.Kind == LineSplitter::Piece::Kind::kLine ? &piece.Line : nullptr);
    return outcome == LineOutcome::kAnswered;
  };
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
      auto rest = lines.Rest();
      return exitStatus(answerLine(&rest));
    }
    if (!lines.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), onPiece)) {
      return exitStatus(outcome);
    }
  }
}

}  // namespace quenlo
