/*
 * Drives the client's steps over real loopback sockets and compares what they print. FakeServer
 * accepts connections on its own thread and gives its canned reply to whatever arrives, so a test
 * builds one, passes its URL to a step, then looks at the output stream or the recorded request.
 * Crafted replies cover accepted and refused shapes; other tests cover the envelope's exact text,
 * a closed port and the proxy exclusions.
 */
#include "exercise.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "http_client.hpp"

namespace vantrel {
namespace {

struct CannedReply {
  int Status = 200;
  std::string ContentType = "application/json";
  std::string Body;
};

// A one-connection-at-a-time HTTP server on an ephemeral loopback port that answers every
// request with the same canned reply and records the last request.
class FakeServer {
 public:
  explicit FakeServer(CannedReply reply) : reply_(std::move(reply)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel picks a free one, which getsockname reads back below.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0) {
      ADD_FAILURE() << "the fake server cannot listen on the loopback";
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started in the body rather than the initializer list: mutex_ and last_ are declared after
    // thread_ and must exist before Run touches them, and fd_ must already be listening.
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeServer() {
    stop_ = true;
    // On Linux this wakes a thread blocked in accept, which close alone would not do; Run then
    // sees the error and returns, so the join can finish.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  // The numeric address matches the IPv4 socket; the name localhost could resolve to ::1, where
  // this socket does not listen.
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string LastRequest() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  void Run() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) {
        return;
      }
      std::string request;
      char buf[4096];
      // Reads until the blank line and Content-Length further bytes have arrived. With the header
      // ending at offset 100 and a length of 20, that takes 124 bytes. A request without the
      // header, such as a GET, is complete at the blank line.
      for (;;) {
        auto end = request.find("\r\n\r\n");
        if (end != std::string::npos) {
          auto cl = request.find("Content-Length: ");
          // 16 is the length of "Content-Length: "; stoul stops at the carriage return after the
          // digits.
          std::size_t length = cl == std::string::npos ? 0 : std::stoul(request.substr(cl + 16));
          if (request.size() >= end + 4 + length) {
            break;
          }
        }
        auto n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) {
          break;
        }
        request.append(buf, static_cast<std::size_t>(n));
      }
      {
        // Recorded before the reply goes out, so once a step has its reply, LastRequest already
        // holds the request that caused it.
        std::lock_guard lock(mutex_);
        last_ = request;
      }
      std::string response =
          "HTTP/1.1 " + std::to_string(reply_.Status) +
          " X\r\nContent-Type: " + reply_.ContentType +
          "\r\nConnection: close\r\nContent-Length: " + std::to_string(reply_.Body.size()) +
          "\r\n\r\n" + reply_.Body;
      // MSG_NOSIGNAL turns a client that has hung up into an error return instead of a SIGPIPE
      // that would end the test process.
      send(c, response.data(), response.size(), MSG_NOSIGNAL);
      close(c);
    }
  }

  CannedReply reply_;
  int fd_;
  unsigned short port_;
  // Written by the destructor while the server thread reads it, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards last_; reply_ does not change after construction and needs no lock.
  std::mutex mutex_;
  std::string last_;
};

TEST(Exercise, ReportsCraftedReplies) {
  struct Case {
    const char* Name;
    CannedReply Reply;
    const char* Step;  // "health", "time" or "stream"
    std::string Report;
  };
  // The "null body" case reads as an empty object, so it fails for want of a success member, not
  // as a parse error. The cases with "true" in quotes and with 1 pin down that success must be a
  // JSON boolean.
  const Case cases[] = {
      {"health 503", {503, "text/plain", "down"}, "health", "❌ 健康检查失败: 状态码 503\n"},
      {"health 200", {200, "text/plain", "OK"}, "health", "✅ 健康检查成功: 服务器正常运行\n"},
      {"null body", {200, "application/json", "null"}, "time", "❌ 获取当前时间失败: 未知错误\n"},
      {"success without data",
       {200, "application/json", R"({"success":true})"},
       "time",
       "❌ 响应数据格式错误\n"},
      {"success as a string",
       {200, "application/json", R"({"success":"true","message":"m"})"},
       "time",
       "❌ 获取当前时间失败: m\n"},
      {"success as 1",
       {200, "application/json", R"({"success":1})"},
       "stream",
       "❌ 订阅时间流失败: 未知错误\n"},
      {"message not a string",
       {200, "application/json", R"({"success":false,"message":7})"},
       "time",
       "❌ 获取当前时间失败: 未知错误\n"},
      {"data without timestamp",
       {200, "application/json", R"({"success":true,"data":{"current_time":"t"}})"},
       "time",
       "✅ 获取当前时间成功 (格式: ):\n   时间: t\n   时间戳: 0\n"},
      {"timestamp rounds",
       {200, "application/json",
        R"({"success":true,"data":{"current_time":7,"timestamp":1797319606.6}})"},
       "time",
       "✅ 获取当前时间成功 (格式: ):\n   时间: \n   时间戳: 1797319607\n"},
      {"interval of 2",
       {200, "application/json",
        R"({"success":true,"data":{"stream_id":"s","sse_url":"u","interval":2}})"},
       "stream",
       "✅ 订阅时间流成功:\n   流ID: s\n   SSE URL: u\n   更新间隔: 2秒\n"
       "   提示: 可以使用curl或浏览器访问SSE URL来接收实时时间更新\n"},
      {"refused layout",
       {200, "application/json", R"({"success":false,"message":"时间格式化失败: 无效的时间格式"})"},
       "time",
       "❌ 获取当前时间失败: 时间格式化失败: 无效的时间格式\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // One server per case, because the reply is fixed at construction.
    FakeServer server(c.Reply);
    std::ostringstream out;
    std::string step = c.Step;
    if (step == "health") {
      testHealthCheck(server.URL(), out);
    } else if (step == "time") {
      testGetCurrentTime(server.URL(), "", out);
    } else {
      testSubscribeTimeStream(server.URL(), out);
    }
    EXPECT_EQ(out.str(), c.Report);
  }
}

// These bodies fail in readReplyObject, before success is looked at: an array, plain text, a
// second value after the first, and a number too large for a double.
TEST(Exercise, ReportsBodiesThatAreNotObjects) {
  for (const CannedReply& reply :
       {CannedReply{200, "application/json", "[1,2]"},
        CannedReply{400, "text/plain; charset=utf-8", "无效的请求体\n"},
        CannedReply{200, "application/json", R"({"success":true} {})"},
        CannedReply{200, "application/json", R"({"success":true,"data":{"timestamp":1e400}})"}}) {
    SCOPED_TRACE(reply.Body);
    FakeServer server(reply);
    std::ostringstream out;
    testGetCurrentTime(server.URL(), kDateTimeLayout, out);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(out.str().rfind("解析响应失败: json: ", 0), 0u) << out.str();
    // The first newline is also the last character, so exactly one line was printed.
    EXPECT_EQ(out.str().find('\n'), out.str().size() - 1);
  }
}

TEST(Exercise, SendsCompactEnvelopesWithSortedKeys) {
  // The {} reply makes the step report a failure, which does not matter here: only the request it
  // sent is examined.
  FakeServer server({200, "application/json", "{}"});
  std::ostringstream out;
  testSubscribeTimeStream(server.URL(), out);
  auto request = server.LastRequest();
  EXPECT_EQ(request.rfind("POST /mcp/v1/submit HTTP/1.1\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("Content-Type: application/json\r\n"), std::string::npos);
  auto body = request.substr(request.find("\r\n\r\n") + 4);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      body, m,
      std::regex(
          R"(\{"data":\{"format":"%Y-%m-%d %H:%M:%S","interval":2\},"timestamp":(\d+),"type":"subscribe_time_stream"\})")))
      << body;
  // Allows 2 seconds for the clock to move on between building the envelope and this check.
  EXPECT_NEAR(std::stod(m[1].str()), static_cast<double>(std::time(nullptr)), 2);
  EXPECT_EQ(requestEnvelope("get_current_time", "{}", 5),
            R"({"data":{},"timestamp":5,"type":"get_current_time"})");
}

TEST(Exercise, ReportsARequestThatFindsNoServer) {
  // Take a free port and leave it closed.
  std::string url;
  {
    FakeServer gone({});
    url = gone.URL();
  }
  std::ostringstream out;
  testHealthCheck(url, out);
  testGetCurrentTime(url, "", out);
  auto report = out.str();
  EXPECT_EQ(report.rfind("健康检查请求失败: Get \"" + url + "/health\": ", 0), 0u) << report;
  // The leading newline shows that the second step's failure starts on a line of its own, after
  // the health line.
  EXPECT_NE(report.find("\n发送请求失败: Post \"" + url + "/mcp/v1/submit\": "), std::string::npos);
}

// An exclusion list from the environment is extended, not replaced.
TEST(Exercise, KeepsTheLocalMachineOffTheProxy) {
  // NOLINTBEGIN(concurrency-mt-unsafe): this test runs no other thread
  setenv("no_proxy", "example.com", 1);
  EXPECT_EQ(noProxyList(), "example.com,localhost,127.0.0.1,::1");
  unsetenv("no_proxy");
  // NOLINTEND(concurrency-mt-unsafe)
}

}  // namespace
}  // namespace vantrel
