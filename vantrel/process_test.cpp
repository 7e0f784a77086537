// The real client against the real server on port 8080, and against no server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

namespace {

struct Run {
  std::string Out;
  std::string Err;
  // Stays -1 unless the client exited by itself, so death by a signal cannot pass for exit code 0.
  int Status = -1;
};

// Runs the client as a child process and collects both output streams. Temporary files, unlike
// pipes, cannot fill up and block the child, so the parent can wait first and read afterwards.
Run runClient() {
  Run run;
  auto* out = std::tmpfile();
  auto* err = std::tmpfile();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    execl(VANTREL_BINARY, VANTREL_BINARY, static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers inherited
    // from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (auto [file, text] : {std::pair{out, &run.Out}, std::pair{err, &run.Err}}) {
    // The child wrote through the same open file, so the shared offset stands at the end of its
    // output.
    std::rewind(file);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) {
      text->append(buf, n);
    }
    std::fclose(file);
  }
  return run;
}

// Tries up to 500 times, 10 ms apart, so it sleeps about 5 seconds at most. It returns without a
// verdict; a server that never came up shows in the report checks.
void waitForPort8080() {
  for (int i = 0; i < 500; ++i) {
    // A new socket for each try, since one whose connect failed cannot be portably reused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8080);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (up) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The newline that ends the text adds no empty entry: "a\nb\n" gives "a" and "b".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

TEST(Vantrel, PrintsTheTwelveLineReportAgainstTheServer) {
  pid_t server = fork();
  if (server == 0) {
    // Keeps the server's standard output out of the test's own.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
      _exit(126);
    }
    execl(QUENLO_BINARY, QUENLO_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  waitForPort8080();
  auto run = runClient();
  // Stopped and reaped before the assertions, so a failed one cannot leave the server holding port
  // 8080, which the test without a server needs free.
  kill(server, SIGTERM);
  int status = 0;
  waitpid(server, &status, 0);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  auto lines = linesOf(run.Out);
  // Must be an ASSERT, because the loop below indexes `lines` by the 12 expected entries.
  ASSERT_EQ(lines.size(), 12u) << run.Out;
  const std::string zone = R"((Z|[+-]\d\d:\d\d))";
  // Regular expressions that must match whole lines, so literal parentheses, ? and + are escaped.
  // In the SSE URL the layout is query-encoded: % becomes %25, the space + and the colon %3A.
  const std::vector<std::string> expected = {
      "✅ 健康检查成功: 服务器正常运行",
      R"(✅ 获取当前时间成功 \(格式: \):)",
      R"(   时间: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)" + zone,
      R"(   时间戳: \d{10})",
      R"(✅ 获取当前时间成功 \(格式: %Y-%m-%d %H:%M:%S\):)",
      R"(   时间: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)",
      R"(   时间戳: \d{10})",
      "✅ 订阅时间流成功:",
      R"(   流ID: time-stream-\d{8}-\d{6})",
      R"(   SSE URL: http://localhost:8080/sse\?interval=2&format=%25Y-%25m-%25d\+%25H%3A%25M%3A%25S)",
      "   更新间隔: 2秒",
      "   提示: 可以使用curl或浏览器访问SSE URL来接收实时时间更新",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
  }
}

TEST(Vantrel, PrintsFourFailureLinesWithoutAServer) {
  auto run = runClient();
  // The client exits with 0 even when each step fails; only the printed lines tell.
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  auto lines = linesOf(run.Out);
  // One line for the health check, two for the time requests and one for the subscription.
  ASSERT_EQ(lines.size(), 4u) << run.Out;
  EXPECT_EQ(lines[0].rfind("健康检查请求失败: Get \"http://localhost:8080/health\": ", 0), 0u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(lines[i].rfind("发送请求失败: Post \"http://localhost:8080/mcp/v1/submit\": ", 0), 0u)
        << lines[i];
  }
}

}  // namespace
