#include "operations/timezone_list.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/captured_log.hpp"
#include "zones/tzif_reference.hpp"
#include "zones/zone_database.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

const Object& resultOf(const OperationOutcome& outcome) { return *outcome.Result.AsObject(); }
const json::Array& arrayOf(const Value& v) { return std::get<json::Array>(v.Held); }

// The second now, on the clock the operation reads.
std::int64_t secondNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string text(const Object& o, std::string_view key) {
  const auto* s = o.at(std::string(key)).AsString();
  return s != nullptr ? *s : "(not text)";
}

// The zones' names as the compiled files of the database have them, found without the list the
// names are read from.
std::set<std::string> compiledZones() {
  auto names = zones::reference::compiledZoneNames();
  for (auto notZone : zones::reference::kNotZones) {
    names.erase(std::string(notZone));
  }
  return names;
}

TEST(ListTimezones, ListsEveryNameTheZoneArgumentsTakeInCodePointOrder) {
  auto all = handleListTimezonesRequest(Value(Object{}));
  ASSERT_TRUE(all.Success);
  EXPECT_EQ(all.Message, "时区列表查询成功");
  const auto& zones = arrayOf(resultOf(all).at("timezones"));
  EXPECT_EQ(*resultOf(all).at("count").AsInt(), static_cast<std::int64_t>(zones.size()));
  EXPECT_GT(zones.size(), 500u);
  std::string previous;
  std::set<std::string> listed;
  for (const auto& entry : zones) {
    auto name = text(*entry.AsObject(), "timezone");
    EXPECT_LT(previous, name);
    EXPECT_NE(zones::findZone(name), nullptr) << name;
    listed.insert(name);
    previous = name;
  }
  EXPECT_EQ(listed, compiledZones());
  struct Case {
    const char* Query;
    std::set<std::string> Some;  // names that must be among those kept
    const char* Prefix;          // every name kept begins so, when not null
  };
  const Case cases[] = {
      {"new york", {"America/New_York"}, nullptr},
      {"NEW_YORK", {"America/New_York"}, nullptr},
      {"kolkata", {"Asia/Kolkata"}, "Asia/Kolkata"},
      {"europe/", {"Europe/London", "Europe/Paris"}, "Europe/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Query);
    auto kept = handleListTimezonesRequest(Value(Object{{"query", Value(c.Query)}}));
    ASSERT_TRUE(kept.Success);
    std::set<std::string> names;
    for (const auto& entry : arrayOf(resultOf(kept).at("timezones"))) {
      names.insert(text(*entry.AsObject(), "timezone"));
    }
    for (const auto& name : c.Some) {
      EXPECT_TRUE(names.contains(name)) << name;
    }
    for (const auto& name : names) {
      if (c.Prefix != nullptr) {
        EXPECT_TRUE(name.starts_with(c.Prefix)) << name;
      }
    }
  }
  auto none = handleListTimezonesRequest(Value(Object{{"query", Value("no such place")}}));
  ASSERT_TRUE(none.Success);
  EXPECT_EQ(*resultOf(none).at("count").AsInt(), 0);
  EXPECT_EQ(handleListTimezonesRequest(Value(Object{{"query", Value(5.0)}})).Message,
            "时区列表查询失败: 无效的选项");
}

// The answer for `second`, each entry from the zone itself: the names that hold `query` (case
// ignored, "_" read as a blank), every name when it is empty.
Value expectedList(std::int64_t second, std::string_view query) {
  auto folded = [](std::string_view name) {
    std::string out;
    for (char c : name) {
      out.push_back(c == '_' ? ' '
                             : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
  };
  json::Array entries;
  for (auto name : zones::zoneNameList()) {
    if (folded(name).find(folded(query)) == std::string::npos) {
      continue;
    }
    auto state = zones::findZone(name)->At(second);
    entries.emplace_back(Object{{"timezone", std::string(name)},
                                {"utc_offset", zones::reference::offsetText(state.OffsetSeconds)},
                                {"is_dst", state.IsDst},
                                {"abbreviation", std::string(state.Abbreviation)}});
  }
  auto count = static_cast<std::int64_t>(entries.size());
  return Object{{"count", count}, {"timezones", std::move(entries)}};
}

// Threads that ask at once, each keeping its own list of the second, all get the list of the
// second they asked in, with or without a query, whether they built it or kept it.
TEST(ListTimezones, ThreadsAskingAtOnceGetTheListOfTheSecond) {
  constexpr int kThreads = 16;
  const std::string queries[] = {"", "america", "", "NEW_YORK", "europe/l"};
  constexpr auto kAsked = std::size(queries);
  testing::CapturedLog log;
  std::vector<std::vector<OperationOutcome>> answers(kThreads);
  std::latch start(kThreads);
  auto first = secondNow();
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (std::size_t i = 0; i < kAsked; ++i) {
        const auto& query = queries[(t + i) % kAsked];  // each thread in another order
        answers[t].push_back(handleListTimezonesRequest(
            query.empty() ? Value(Object{}) : Value(Object{{"query", query}})));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  auto last = secondNow();
  for (std::size_t i = 0; i < kAsked; ++i) {
    SCOPED_TRACE("query \"" + queries[i] + "\"");
    std::vector<Value> expected;
    for (auto second = first; second <= last; ++second) {
      expected.push_back(expectedList(second, queries[i]));
    }
    EXPECT_GT(arrayOf(expected.front().AsObject()->at("timezones")).size(), 0u);
    for (int t = 0; t < kThreads; ++t) {
      const auto& answer = answers[t][(i + kAsked - t % kAsked) % kAsked];
      ASSERT_TRUE(answer.Success) << answer.Message;
      EXPECT_EQ(answer.Message, "时区列表查询成功");
      EXPECT_NE(std::find(expected.begin(), expected.end(), answer.Result), expected.end())
          << "thread " << t;
    }
  }
}

}  // namespace
}  // namespace quenlo
