// Whole-process tests of the real binary on port 8080; run one at a time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/json/parse.hpp>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "metrics/clock_quality.hpp"
#include "operations/operation_table.hpp"
#include "testing/child_process.hpp"
#include "testing/raw_client.hpp"

namespace quenlo {
namespace {

using namespace quenlo::testing;

std::vector<std::string> recordsIn(const std::string& out) {
  std::vector<std::string> records;
  std::regex line(R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) (.*))");
  std::size_t pos = 0;
  while (pos < out.size()) {
    auto end = out.find('\n', pos);
    auto text = out.substr(pos, end - pos);
    std::smatch m;
    records.push_back(std::regex_match(text, m, line) ? m[2].str() : "UNPARSED " + text);
    pos = end + 1;
  }
  return records;
}

// The records with the start's warning of an unsynchronized clock taken out, after checking that
// it stands second exactly when the kernel (read here too) says the clock is unsynchronized.
std::vector<std::string> withoutClockWarning(std::vector<std::string> records) {
  auto clock = metrics::readClockQuality();
  bool warned = records.size() > 1 &&
                records[1].starts_with("level=WARN msg=系统时钟未同步 max_error_seconds=");
  EXPECT_EQ(warned, clock && !clock->Synchronized) << (records.size() > 1 ? records[1] : "");
  if (warned) {
    records.erase(records.begin() + 1);
  }
  return records;
}

// Starts the server and waits until port 8080 answers.
std::unique_ptr<ChildProcess> startServer(ChildProcess::Output output = ChildProcess::Output::kFile,
                                          long openFileLimit = -1) {
  auto child = std::make_unique<ChildProcess>(QUENLO_BINARY, output, openFileLimit);
  for (int i = 0; i < 500; ++i) {
    RawConnection probe(8080);
    if (probe.Fd() >= 0) {
      return child;
    }
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "server did not start";
  return child;
}

TEST(Process, StopsCleanlyOnSigintAndSigterm) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    auto server = startServer();
    server->Signal(sig);
    auto status = server->WaitExit(3000ms);  // a stop that waited for its 5 s deadline fails here
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(
        withoutClockWarning(recordsIn(server->Stdout())),
        (std::vector<std::string>{
            "level=INFO msg=\"Quenlo 启动\"", "level=INFO msg=\"Quenlo 启动成功\" address=:8080",
            "level=INFO msg=\"Quenlo 正在关闭...\"", "level=INFO msg=\"Quenlo 已安全关闭\""}));
    EXPECT_EQ(server->Stderr(), "");
  }
}

// A container's low limit on a many-core host: the server serves on the threads the limit
// leaves room for, and clients beyond the limit wait their turn instead of ending the process.
TEST(Process, ServesClientsBeyondALowDescriptorLimit) {
#ifdef QUENLO_SANITIZE
  // At exhaustion UndefinedBehaviorSanitizer cannot check the type of a class it has not met
  // yet (it probes memory through a pipe) and reports a false error; the in-process test meets
  // them all first, which a fresh process cannot.
  GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own at exhaustion";
#endif
  auto server = startServer(ChildProcess::Output::kFile, 48);
  auto replies = answerAtOnce(8080, 200, "GET /health HTTP/1.1\r\nHost: t\r\n\r\n", 60s);
  for (std::size_t i = 0; i < replies.size(); ++i) {
    ASSERT_TRUE(replies[i]) << "client " << i << " got no answer";
    EXPECT_EQ(replies[i]->Body, "OK");
  }
  RawConnection after(8080);
  after.Send("GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  auto reply = after.ReadResponse();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Body, "OK");
  server->Signal(SIGTERM);
  auto status = server->WaitExit(3000ms);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(server->Stderr(), "");
  EXPECT_NE(server->Stdout().find("Quenlo 已安全关闭"), std::string::npos);
}

// systemd's Type=notify: READY=1 once the port answers, STOPPING=1 when the stop begins.
TEST(Process, TellsTheServiceManagerWhenItIsReadyAndWhenItStops) {
  auto path = "/tmp/quenlo-process-notify-" + std::to_string(getpid());
  unlink(path.c_str());
  int manager = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(bind(manager, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  auto receive = [&](std::chrono::milliseconds within) {
    pollfd ready{manager, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(within.count())) != 1) {
      return std::string();
    }
    char buffer[256];
    auto n = recv(manager, buffer, sizeof buffer, 0);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
  };
  setenv("NOTIFY_SOCKET", path.c_str(), 1);  // NOLINT(concurrency-mt-unsafe): no thread yet
  ChildProcess server(QUENLO_BINARY);
  unsetenv("NOTIFY_SOCKET");  // NOLINT(concurrency-mt-unsafe): as above
  EXPECT_EQ(receive(5000ms), "READY=1");
  RawConnection probe(8080);  // no waiting: the port is open once READY=1 is sent
  ASSERT_GE(probe.Fd(), 0);
  probe.Send("GET /health HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
  auto reply = probe.ReadResponse();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Body, "OK");
  server.Signal(SIGTERM);
  EXPECT_EQ(receive(3000ms), "STOPPING=1");
  auto status = server.WaitExit(3000ms);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  close(manager);
  unlink(path.c_str());
}

// `quenlo ARGS` with its standard input, output and error on pipes; for the stdio mode.
struct PipedRun {
  pid_t Pid = -1;
  int In = -1;
  int Out = -1;
  int Err = -1;
};

PipedRun runPiped(std::vector<std::string> args) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(QUENLO_BINARY)};
    for (auto& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    execv(QUENLO_BINARY, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

int exitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// MCP over standard input and output: both eras, a line that is not JSON, standard output
// holding only JSON-RPC lines, records on standard error, and the end of input ending it with 0.
TEST(Process, SpeaksMcpOverStandardInputAndOutput) {
  auto run = runPiped({"--stdio"});
  ASSERT_GT(run.Pid, 0);
  const std::string meta =
      R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";
  std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      "this is not JSON\n"
      "\n" +
      std::string(
          R"({"jsonrpc":"2.0","id":"m","method":"tools/call","params":{"name":"convert_time","arguments":{"source_timezone":"UTC","time":"2026-01-01 00:00","target_timezone":"Asia/Tokyo"},)") +
      meta + "}}\n" + R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})" + "\r\n" +
      R"({"jsonrpc":"2.0","id":4,"method":"tools/list","params":{)" + meta + "}}";  // no line feed
  ASSERT_EQ(write(run.In, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(run.In);
  auto out = readAll(run.Out);
  auto err = readAll(run.Err);
  EXPECT_EQ(exitStatus(run.Pid), 0);

  auto lines = linesOf(out);
  ASSERT_EQ(lines.size(), 5u) << out;
  for (const auto& line : lines) {
    auto message = boost::json::parse(line).as_object();
    EXPECT_EQ(message.at("jsonrpc"), "2.0") << line;
  }
  EXPECT_EQ(boost::json::parse(lines[0]).at("result").at("protocolVersion"), "2025-11-25");
  auto parseError = boost::json::parse(lines[1]).as_object();
  EXPECT_EQ(parseError.at("error").at("code"), -32700);
  EXPECT_FALSE(parseError.contains("id"));
  auto converted = boost::json::parse(lines[2]).at("result");
  EXPECT_EQ(converted.at("resultType"), "complete");
  EXPECT_EQ(converted.at("structuredContent").at("target").at("datetime"),
            "2026-01-01T09:00:00+09:00");
  // Every operation but the stream's, which needs our HTTP server.
  EXPECT_EQ(boost::json::parse(lines[3]).at("result").at("tools").as_array().size(),
            operationTable().size() - 1);
  EXPECT_EQ(boost::json::parse(lines[4]).at("result").at("cacheScope"), "public");
  for (const auto& record : linesOf(err)) {
    EXPECT_TRUE(record.starts_with("time=")) << record;
  }
  EXPECT_NE(err.find("msg=MCP请求处理完成"), std::string::npos) << err;
}

// The peak resident memory of a running process, in KiB, from /proc.
long peakResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// The resident memory of a running process, in KiB, from /proc.
long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// A head of 1 MiB in 262,000 empty fields, for `target`.
std::string largeHead(std::string_view target) {
  std::string head = "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 262000; ++i) {
    head += "a:\r\n";
  }
  return head + "\r\n";
}

// Neither a stream nor an idle kept-alive connection keeps anything of the size of the head
// that opened it: the resident memory grows by far less than a head for each more of them.
TEST(Process, ConnectionsKeepNothingOfALargeHead) {
  auto server = startServer();
  std::vector<std::unique_ptr<RawConnection>> open;
  auto openStreams = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto& c = open.emplace_back(std::make_unique<RawConnection>(8080));
      ASSERT_TRUE(c->Send(largeHead("/sse?interval=100")));
      ASSERT_NE(c->ReadUntil("event: welcome", 10000ms).find("SSE连接已建立"), std::string::npos);
    }
  };
  auto openIdle = [&](int count) {
    for (int i = 0; i < count; ++i) {
      auto& c = open.emplace_back(std::make_unique<RawConnection>(8080));
      ASSERT_TRUE(c->Send(largeHead("/health")));
      auto reply = c->ReadResponse(10000ms);
      ASSERT_TRUE(reply);
      ASSERT_EQ(reply->Body, "OK");
    }
  };
  // What the allocator keeps once is not counted: only the growth from the first ten on.
  openStreams(10);
  auto streamsBefore = residentKiB(server->Pid());
  openStreams(20);
  auto streamsAfter = residentKiB(server->Pid());
  openIdle(10);
  auto idleBefore = residentKiB(server->Pid());
  openIdle(20);
  auto idleAfter = residentKiB(server->Pid());
  ASSERT_GT(streamsBefore, 0);
#ifndef QUENLO_SANITIZE
  // A head held whole costs 16 MiB here; the sanitizer's shadow memory and quarantine would not
  // let the bound hold.
  EXPECT_LT((streamsAfter - streamsBefore) / 20, 1024) << "KiB per stream";
  EXPECT_LT((idleAfter - idleBefore) / 20, 1024) << "KiB per idle connection";
#else
  (void)streamsAfter;
  (void)idleAfter;
  (void)idleBefore;
#endif
  // Still serving, and the streams still stream.
  RawConnection probe(8080);
  ASSERT_TRUE(probe.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto reply = probe.ReadResponse();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Body, "OK");
  open.clear();
  server->Signal(SIGTERM);
  auto status = server->WaitExit(5000ms);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

// A line longer than a message may be gets one error without an id, as an unreadable one does,
// and is skipped without being kept; the next line is answered.
TEST(Process, StdioRefusesALineOverAMebibyteWithoutKeepingIt) {
  auto run = runPiped({"--stdio"});
  ASSERT_GT(run.Pid, 0);
  constexpr std::size_t kLong = std::size_t{64} << 20;
  std::thread writer([in = run.In] {
    std::string chunk(std::size_t{1} << 20, 'x');
    for (std::size_t sent = 0; sent < kLong; sent += chunk.size()) {
      if (write(in, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
        return;
      }
    }
    std::string next =
        "\n"
        R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
        "\n";
    auto sent = write(in, next.data(), next.size());
    EXPECT_EQ(sent, static_cast<ssize_t>(next.size()));
  });
  std::string out;
  char buffer[4096];
  while (std::count(out.begin(), out.end(), '\n') < 2) {
    auto n = read(run.Out, buffer, sizeof buffer);
    ASSERT_GT(n, 0) << out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  writer.join();
  auto peak = peakResidentKiB(run.Pid);
  close(run.In);
  out += readAll(run.Out);
  auto err = readAll(run.Err);
  EXPECT_EQ(exitStatus(run.Pid), 0);

  auto lines = linesOf(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  auto refusal = boost::json::parse(lines[0]).as_object();
  EXPECT_FALSE(refusal.contains("id"));
  EXPECT_EQ(refusal.at("error").at("code"), -32600);
  EXPECT_EQ(refusal.at("error").at("message"), "Invalid Request: a message is at most 1 MiB");
  EXPECT_EQ(boost::json::parse(lines[1]).at("id"), 1);
  EXPECT_NE(err.find("msg=解析MCP消息失败"), std::string::npos) << err;
#ifndef QUENLO_SANITIZE
  // Far below the line's 64 MiB; the sanitizer's shadow memory would not be.
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 32 * 1024) << "KiB at the peak";
#else
  (void)peak;
#endif
}

TEST(Process, StdioEndsWithStatusZeroOnSigtermAndSigint) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    auto run = runPiped({"--stdio"});
    ASSERT_GT(run.Pid, 0);
    std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                       "\n";
    ASSERT_EQ(write(run.In, ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
    char reply[256];
    ASSERT_GT(read(run.Out, reply, sizeof reply), 0);  // answered, and waiting for more
    kill(run.Pid, sig);
    EXPECT_EQ(exitStatus(run.Pid), 0);
    close(run.In);
    close(run.Out);
    close(run.Err);
  }
}

TEST(Process, TakesOnlyItsOwnArguments) {
  struct Row {
    std::vector<std::string> Args;
    int Status;
    const char* Out;  // what standard output holds, in part
    bool ErrorLine;   // one line on standard error
  };
  const Row rows[] = {
      {{"--help"}, 0, "--stdio", false}, {{"--version"}, 0, "quenlo 0.5.0\n", false},
      {{"--bogus"}, 2, "", true},        {{"--stdio", "extra"}, 2, "", true},
      {{"8080"}, 2, "", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Args[0]);
    auto run = runPiped(row.Args);
    ASSERT_GT(run.Pid, 0);
    close(run.In);
    auto out = readAll(run.Out);
    auto err = readAll(run.Err);
    EXPECT_EQ(exitStatus(run.Pid), row.Status);
    EXPECT_NE(out.find(row.Out), std::string::npos) << out;
    if (row.ErrorLine) {
      EXPECT_TRUE(out.empty());
      EXPECT_EQ(linesOf(err).size(), 1u) << err;
    } else {
      EXPECT_TRUE(err.empty()) << err;
    }
  }
}

TEST(Process, ExitsWithStatusOneWhenThePortIsTaken) {
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  int no = 0;
  int yes = 1;
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_port = htons(8080);
  addr.sin6_addr = in6addr_any;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  ChildProcess server(QUENLO_BINARY);
  auto status = server.WaitExit(3000ms);
  close(fd);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 1);
  auto records = withoutClockWarning(recordsIn(server.Stdout()));
  ASSERT_EQ(records.size(), 3u) << server.Stdout();
  EXPECT_EQ(records[0], "level=INFO msg=\"Quenlo 启动\"");
  EXPECT_EQ(records[1], "level=INFO msg=\"Quenlo 启动成功\" address=:8080");
  EXPECT_EQ(records[2],
            "level=ERROR msg=服务器启动失败 error=\"listen tcp :8080: Address already in use\"");
  EXPECT_EQ(server.Stderr(), "");
}

TEST(Process, ClosesAnIdleKeptAliveConnectionOnShutdown) {
  auto server = startServer();
  RawConnection conn(8080);
  conn.Send("GET /health HTTP/1.1\r\nHost: t\r\n\r\n");
  ASSERT_TRUE(conn.ReadResponse());
  server->Signal(SIGINT);
  EXPECT_TRUE(conn.WaitClosed(2000ms));
  auto status = server->WaitExit(3000ms);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(server->Stderr(), "");
}

TEST(Process, EndsOpenStreamsOnShutdownAndExitsCleanly) {
  auto server = startServer();
  RawConnection stream(8080);
  stream.Send("GET /sse HTTP/1.1\r\nHost: t\r\n\r\n");
  ASSERT_NE(stream.ReadUntil("event: welcome", 2000ms).find("event: welcome"), std::string::npos);
  server->Signal(SIGTERM);
  bool closed = false;
  auto rest = stream.ReadUntilClose(3000ms, &closed);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(rest.ends_with("0\r\n\r\n")) << rest;  // the chunked body is properly ended
  auto status = server->WaitExit(3000ms);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  auto records = withoutClockWarning(recordsIn(server->Stdout()));
  ASSERT_EQ(records.size(), 5u) << server->Stdout();
  EXPECT_EQ(records[2], "level=INFO msg=\"Quenlo 正在关闭...\"");
  EXPECT_TRUE(records[3].starts_with("level=INFO msg=SSE连接已关闭 client_id=")) << records[3];
  EXPECT_EQ(records[4], "level=INFO msg=\"Quenlo 已安全关闭\"");
  EXPECT_EQ(server->Stderr(), "");
}

TEST(Process, AFollowedStreamAddressStreamsInItsZone) {
  auto server = startServer();
  std::string body =
      R"({"type":"subscribe_time_stream","data":{"interval":1,"timezone":"Asia/Kathmandu",)"
      R"("format":"%H:%M:%S %z"}})";
  RawConnection conn(8080);
  conn.Send("POST /mcp/v1/submit HTTP/1.1\r\nHost: localhost:8080\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
  auto reply = conn.ReadResponse();
  ASSERT_TRUE(reply);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(reply->Body, m,
                                std::regex(R"re("sse_url":"http://localhost:8080(/sse[^"]*)")re")))
      << reply->Body;
  // The JSON writer spells & as \u0026.
  auto target = std::regex_replace(m[1].str(), std::regex(R"(\\u0026)"), "&");
  EXPECT_EQ(target, "/sse?interval=1&timezone=Asia%2FKathmandu&format=%25H%3A%25M%3A%25S+%25z");
  RawConnection stream(8080);
  stream.Send("GET " + target + " HTTP/1.1\r\nHost: t\r\n\r\n");
  auto seen = stream.ReadUntil("event: time_update", 3000ms);
  seen += stream.ReadUntil("}\n\n", 3000ms);
  EXPECT_TRUE(std::regex_search(seen, std::regex(R"("current_time":"\d\d:\d\d:\d\d \+0545")")))
      << seen;
  server->Signal(SIGTERM);
  EXPECT_TRUE(server->WaitExit(8000ms));
}

TEST(Process, RequestsSentBeforeSigtermAreAnswered) {
  auto server = startServer();
  std::vector<std::unique_ptr<RawConnection>> conns;
  for (int i = 0; i < 50; ++i) {
    conns.push_back(std::make_unique<RawConnection>(8080));
    conns.back()->Send("GET /health HTTP/1.1\r\nHost: t\r\n\r\n");
    ASSERT_TRUE(conns.back()->ReadResponse());
  }
  // Kept-alive connections with a request each, and new connections with one.
  for (auto& c : conns) {
    c->Send("GET /health HTTP/1.1\r\nHost: t\r\n\r\n");
  }
  for (int i = 0; i < 50; ++i) {
    conns.push_back(std::make_unique<RawConnection>(8080));
    ASSERT_GE(conns.back()->Fd(), 0);
    conns.back()->Send("GET /health HTTP/1.1\r\nHost: t\r\n\r\n");
  }
  server->Signal(SIGTERM);
  for (std::size_t i = 0; i < conns.size(); ++i) {
    SCOPED_TRACE(i);
    auto r = conns[i]->ReadResponse();
    ASSERT_TRUE(r) << "a request sent before the signal got no answer";
    EXPECT_EQ(r->Body, "OK");
  }
  auto status = server->WaitExit(8000ms);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

// A submit whose result, and so its completion record, is a whole mebibyte.
std::string hugeRecordSubmit() {
  std::string body = R"({"type":"get_current_time","data":{"format":"%1048576Y"}})";
  return "POST /mcp/v1/submit HTTP/1.1\r\nHost: t\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Fills standard output (a pipe nobody reads) and the logger's queue behind it, checking that
// every request is still answered.
void overflowTheLog(RawConnection& conn) {
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(conn.Send(hugeRecordSubmit()));
    auto reply = conn.ReadResponse(10000ms);
    ASSERT_TRUE(reply) << "submit " << i;
    EXPECT_EQ(reply->Status, 200);
    EXPECT_GT(reply->Body.size(), 1u << 20);
  }
}

TEST(Process, AStalledLogReaderBlocksNoRequestAndNoStop) {
  auto server = startServer(ChildProcess::Output::kPipe);
  RawConnection conn(8080);
  overflowTheLog(conn);
  for (int i = 0; i < 3; ++i) {
    RawConnection fresh(8080);
    fresh.Send("GET /health HTTP/1.1\r\nHost: t\r\n\r\n");
    auto reply = fresh.ReadResponse(5000ms);
    ASSERT_TRUE(reply) << "health " << i;
    EXPECT_EQ(reply->Body, "OK");
  }
  server->Signal(SIGTERM);
  // The shutdown's 5 s deadline plus the one second the last records get, and some slack.
  auto status = server->WaitExit(8000ms);
  ASSERT_TRUE(status) << "the stop waited on the stalled output";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(server->Stderr(), "");
}

TEST(Process, ALogReaderThatResumesGetsWholeLinesAndTheDropCount) {
  auto server = startServer(ChildProcess::Output::kPipe);
  {
    RawConnection conn(8080);
    overflowTheLog(conn);
  }
  std::mutex mutex;
  std::string out;
  std::thread reader([&] {
    char buf[65536];
    for (ssize_t n; (n = read(server->StdoutPipe(), buf, sizeof buf)) > 0;) {
      std::lock_guard lock(mutex);
      out.append(buf, static_cast<std::size_t>(n));
    }
  });
  // The notice comes as soon as the reader makes room; the stop records follow it.
  auto noticeArrived = [&] {
    std::lock_guard lock(mutex);
    return out.find(" dropped=") != std::string::npos;
  };
  for (int i = 0; i < 1000 && !noticeArrived(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  server->Signal(SIGTERM);
  auto status = server->WaitExit(8000ms);
  reader.join();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  ASSERT_TRUE(out.ends_with('\n'));
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < out.size();) {
    auto end = out.find('\n', pos);
    lines.emplace_back(out.data() + pos, end - pos);
    pos = end + 1;
  }
  std::size_t notices = 0;
  std::regex notice(R"(level=WARN msg=日志输出跟不上，记录已丢弃 dropped=[1-9]\d*)");
  for (auto line : lines) {
    ASSERT_TRUE(line.starts_with("time=")) << line.substr(0, 80);
    auto record = line.substr(line.find(' ') + 1);
    ASSERT_TRUE(record.starts_with("level=")) << line.substr(0, 80);
    if (record.starts_with("level=WARN") && !record.starts_with("level=WARN msg=系统时钟未同步")) {
      EXPECT_TRUE(std::regex_match(std::string(record), notice)) << record;
      ++notices;
    }
  }
  EXPECT_EQ(notices, 1u);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[lines.size() - 2].ends_with("level=INFO msg=\"Quenlo 正在关闭...\""));
  EXPECT_TRUE(lines.back().ends_with("level=INFO msg=\"Quenlo 已安全关闭\""));
  EXPECT_EQ(server->Stderr(), "");
}

}  // namespace
}  // namespace quenlo
