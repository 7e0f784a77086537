#include "log/logger.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace quenlo::log {
namespace {

// Captures what a logger writes in an anonymous temporary file.
class Captured {
 public:
  Captured() : file_(std::tmpfile()) {}
  ~Captured() { std::fclose(file_); }
  int WriteEnd() const { return fileno(file_); }
  std::string Drain() {
    std::string out;
    char buf[4096];
    ssize_t n;
    lseek(fileno(file_), 0, SEEK_SET);
    while ((n = read(fileno(file_), buf, sizeof buf)) > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  std::FILE* file_;
};

TEST(Logger, WritesOneLineInTheFixedOrderAndDropsDebug) {
  Captured cap;
  Logger logger(cap.WriteEnd());
  logger.Debug("hidden", {Text("k", "v")});
  logger.Info("Quenlo 启动成功", {Text("address", ":8080")});
  logger.Error("服务器关闭失败", {Text("error", "context deadline exceeded"), Int("n", -42)});
  logger.Info("处理时间流订阅请求", {Int("interval", 2), Text("format", "")});
  logger.Info("done", {Map("result", {{"timestamp", "17"}, {"current_time", "x y"}})});
  logger.Diagnostic("http: accept failed; retrying in 5ms\n");
  auto out = cap.Drain();
  const std::string time = R"(time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) )";
  std::regex expected(
      time + R"(level=INFO msg="Quenlo 启动成功" address=:8080\n)" + time +
      R"(level=ERROR msg=服务器关闭失败 error="context deadline exceeded" n=-42\n)" + time +
      R"(level=INFO msg=处理时间流订阅请求 interval=2 format=""\n)" + time +
      R"(level=INFO msg=done result="map\[current_time:x y timestamp:17\]"\n)" + time +
      R"(level=INFO msg="http: accept failed; retrying in 5ms"\n)");
  EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST(Logger, RecordTimeIsCutNotRounded) {
  std::string out;
  AppendRecordTime(out, 1765782700LL * 1000000000 + 999999999);
  EXPECT_NE(out.find(".999"), std::string::npos) << out;
  out.clear();
  AppendRecordTime(out, 1765782700LL * 1000000000 + 1999999);
  EXPECT_NE(out.find(".001"), std::string::npos) << out;
}

TEST(Logger, ConcurrentRecordsNeverInterleave) {
  Captured cap;
  Logger logger(cap.WriteEnd());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 200; ++i) {
        logger.Info("tick", {Int("thread", t), Text("pad", std::string(300, 'a' + t))});
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  auto out = cap.Drain();
  std::regex line(R"(time=\S+ level=INFO msg=tick thread=(\d) pad=([a-d])\2{299})");
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < out.size();) {
    auto end = out.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::smatch m;
    auto text = out.substr(pos, end - pos);
    ASSERT_TRUE(std::regex_match(text, m, line)) << text.substr(0, 120);
    EXPECT_EQ(m[1].str()[0] - '0', m[2].str()[0] - 'a');
    ++count;
    pos = end + 1;
  }
  EXPECT_EQ(count, 800u);
}

}  // namespace
}  // namespace quenlo::log
