// solar_terms and chinese_holidays keep their last answers per thread: an answer given again,
// after other years and zones, and with 16 threads asking at once, must be the one a thread that
// never asked before builds.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "json/writer.hpp"
#include "operations/chinese_holidays.hpp"
#include "operations/solar_terms.hpp"
#include "testing/captured_log.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

using Handler = OperationOutcome (*)(const Value&);

struct Ask {
  Handler Handle;
  Value Data;
};

std::string written(const OperationOutcome& outcome) {
  auto text = json::writeText(outcome.Result);
  return outcome.Message + (outcome.Success ? " ok " : " failed ") + (text ? *text : "!");
}

// More years and zones than a thread keeps, the range's edges and a refused year among them.
std::vector<Ask> asks() {
  std::vector<Ask> all;
  for (double year : {1900.0, 1901.0, 2027.0, 2099.0, 2100.0, 2101.0}) {
    for (const char* zone : {"", "Asia/Shanghai", "America/New_York", "+05:45", "Europe/London"}) {
      Object data{{"year", year}};
      if (*zone != '\0') {
        data.emplace("timezone", zone);
      }
      all.push_back({handleSolarTermsRequest, Value(std::move(data))});
    }
  }
  for (std::int64_t year : {1899, 1900, 2007, 2024, 2025, 2026, 2027, 2100, 2101, 10000}) {
    all.push_back({handleChineseHolidaysRequest, Value(Object{{"year", year}})});
  }
  return all;
}

// Each ask's answer from a thread of its own, which has kept nothing.
std::vector<std::string> freshAnswers(const std::vector<Ask>& all) {
  std::vector<std::string> answers(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::thread([&, i] { answers[i] = written(all[i].Handle(all[i].Data)); }).join();
  }
  return answers;
}

// The ask thread `t` makes `k`-th in each round: from its own start, every other thread
// backwards, so that every answer is kept and given way in turn.
std::size_t askOf(std::size_t t, std::size_t k, std::size_t asks) {
  return ((t % 2 == 0 ? k : asks - 1 - k) + t) % asks;
}

TEST(SolarTermsAndChineseHolidays, AnswerAgainAsAThreadAskingFirstDoesWith16Threads) {
  testing::CapturedLog log;
  auto all = asks();
  auto fresh = freshAnswers(all);
  constexpr std::size_t kThreads = 16;
  constexpr std::size_t kRounds = 3;
  std::vector<std::vector<std::string>> seen(kThreads);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < all.size(); ++k) {
          auto i = askOf(t, k, all.size());
          seen[t].push_back(written(all[i].Handle(all[i].Data)));
          // Once more at once: the kept answer.
          seen[t].push_back(written(all[i].Handle(all[i].Data)));
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (std::size_t t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), 2 * kRounds * all.size());
    for (std::size_t n = 0; n < seen[t].size(); ++n) {
      auto i = askOf(t, (n / 2) % all.size(), all.size());
      SCOPED_TRACE("thread " + std::to_string(t) + ", ask " + std::to_string(i));
      EXPECT_EQ(seen[t][n], fresh[i]);
    }
  }
  // Answers and refusals both: the first ask is a year of terms, the last a year refused.
  EXPECT_NE(fresh.front().find("\"terms\":["), std::string::npos);
  EXPECT_NE(fresh.back().find("failed"), std::string::npos);
}

}  // namespace
}  // namespace quenlo
