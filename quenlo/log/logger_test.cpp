#include "log/logger.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace quenlo::log {
namespace {

using namespace std::chrono_literals;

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
  logger.Debug("hidden", {text("k", "v")});
  logger.Info("Quenlo 启动成功", {text("address", ":8080")});
  logger.Error("服务器关闭失败", {text("error", "context deadline exceeded"), integer("n", -42)});
  logger.Info("处理时间流订阅请求", {integer("interval", 2), text("format", "")});
  logger.Info("done", {map("result", {{"timestamp", "17"}, {"current_time", "x y"}})});
  logger.Diagnostic("http: accept failed; retrying in 5ms\n");
  ASSERT_TRUE(logger.Flush(10s));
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
  appendRecordTime(out, 1765782700LL * 1000000000 + 999999999);
  EXPECT_NE(out.find(".999"), std::string::npos) << out;
  out.clear();
  appendRecordTime(out, 1765782700LL * 1000000000 + 1999999);
  EXPECT_NE(out.find(".001"), std::string::npos) << out;
}

TEST(Logger, ConcurrentRecordsStayWholeAndInOrderPerThread) {
  Captured cap;
  Logger logger(cap.WriteEnd());
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 500; ++i) {
        logger.Info("tick", {integer("thread", t), integer("seq", i),
                             text("pad", std::string(300, static_cast<char>('a' + t)))});
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  ASSERT_TRUE(logger.Flush(10s));
  auto out = cap.Drain();
  std::regex line(R"(time=\S+ level=INFO msg=tick thread=(\d) seq=(\d+) pad=([a-d])\3{299})");
  std::vector<int> next(4, 0);
  for (std::size_t pos = 0; pos < out.size();) {
    auto end = out.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    std::smatch m;
    auto text = out.substr(pos, end - pos);
    ASSERT_TRUE(std::regex_match(text, m, line)) << text.substr(0, 120);
    int thread = m[1].str()[0] - '0';
    EXPECT_EQ(thread, m[3].str()[0] - 'a');
    EXPECT_EQ(std::stoi(m[2].str()), next[thread]++);
    pos = end + 1;
  }
  EXPECT_EQ(next, std::vector<int>(4, 500));
}

TEST(Logger, ADroppedRecordIsReportedAsAWarning) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A full pipe: the writer blocks on its first batch, as on a reader that stopped reading.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::size_t filler = 0;
  while (write(fds[1], "f", 1) == 1) {
    ++filler;
  }
  fcntl(fds[1], F_SETFL, 0);
  std::string out;
  std::thread reader;
  {
    // A queue that holds a few records.
    Logger logger(fds[1], Level::kInfo, 200);
    for (int i = 0; i < 50; ++i) {
      logger.Info("tick", {integer("seq", i)});
    }
    EXPECT_FALSE(logger.Flush(50ms));  // the output is stalled; nobody waits longer than asked
    reader = std::thread([&out, fd = fds[0]] {
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
        out.append(buf, static_cast<std::size_t>(n));
      }
    });
    ASSERT_TRUE(logger.Flush(10s));
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  ASSERT_EQ(out.substr(0, filler), std::string(filler, 'f'));
  out.erase(0, filler);
  // Every record is either written or counted in the notice that stands where it went missing.
  std::regex tick(R"(time=\S+ level=INFO msg=tick seq=(\d+))");
  std::regex notice(R"(time=\S+ level=WARN msg=日志输出跟不上，记录已丢弃 dropped=(\d+))");
  int expected = 0;
  int notices = 0;
  for (std::size_t pos = 0; pos < out.size();) {
    auto end = out.find('\n', pos);
    ASSERT_NE(end, std::string::npos);
    auto text = out.substr(pos, end - pos);
    std::smatch m;
    if (std::regex_match(text, m, tick)) {
      EXPECT_EQ(std::stoi(m[1].str()), expected) << "a record went missing unreported";
      ++expected;
    } else {
      ASSERT_TRUE(std::regex_match(text, m, notice)) << text;
      expected += std::stoi(m[1].str());
      ++notices;
    }
    pos = end + 1;
  }
  EXPECT_EQ(expected, 50);
  // One notice per run of drops: two when the writer took its first batch after a run had begun.
  EXPECT_GE(notices, 1);
}

}  // namespace
}  // namespace quenlo::log
