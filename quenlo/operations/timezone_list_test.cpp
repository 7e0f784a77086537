#include "operations/timezone_list.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <latch>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/captured_log.hpp"
#include "testing/tzdata_links.hpp"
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

// What the list says of a name beside its offset, from the database's own files, read here: the
// zone a link stands for (tzdata.zi's "L" lines), and its countries: zone.tab's for the name, else
// for the zone it links to.
const std::map<std::string, json::Array>& zoneCountries() {
  static const auto kCountries = [] {
    std::map<std::string, json::Array> countries;
    std::ifstream table("/usr/share/zoneinfo/zone.tab");
    std::string line;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string code, coordinates, name;
      fields >> code >> coordinates >> name;
      if (!code.empty() && code[0] != '#') {
        countries[name].emplace_back(code);
      }
    }
    return countries;
  }();
  return kCountries;
}

std::string canonicalOf(std::string_view name) { return testing::tzdataCanonical(name); }

json::Array countriesOf(std::string_view name) {
  const auto& countries = zoneCountries();
  auto it = countries.find(std::string(name));
  if (it == countries.end()) {
    it = countries.find(canonicalOf(name));
  }
  return it == countries.end() ? json::Array{} : it->second;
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
                                {"abbreviation", std::string(state.Abbreviation)},
                                {"canonical", canonicalOf(name)},
                                {"country_codes", countriesOf(name)}});
  }
  auto count = static_cast<std::int64_t>(entries.size());
  return Object{{"count", count}, {"timezones", std::move(entries)}};
}

// Threads that ask at once, each keeping its own list of the second, all get the list of the
// second they asked in, with or without a query, whether they built it or kept it.
// A query that names zones as a country, a city, an abbreviation, a Windows or a localized name
// lists them first, zones before links, each saying what it matched; then the names that hold
// the query. Every entry says which zone it is or links to, and its countries.
TEST(ListTimezones, NamesOtherThanTheDatabasesListTheirZonesFirst) {
  testing::CapturedLog log;
  struct Case {
    const char* Query;
    std::vector<std::string> First;  // the first entries, in order
    const char* By;                  // their matched.by; nullptr: no entry matched
  };
  const Case cases[] = {
      {"india", {"Asia/Kolkata"}, "country"},
      {"中国", {"Asia/Shanghai", "Asia/Urumqi"}, "country"},
      {"beijing", {"Asia/Shanghai"}, "city"},
      {"jst", {"Asia/Tokyo"}, "abbreviation"},
      {"China Standard Time", {"Asia/Shanghai"}, "windows"},
      {"北美太平洋时间", {"America/Los_Angeles"}, "localized_name"},
      {"europe/ber", {"Europe/Berlin"}, nullptr},
      {"AMERICA/NEW_Y", {"America/New_York"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Query);
    auto answer = handleListTimezonesRequest(Value(Object{{"query", Value(c.Query)}}));
    ASSERT_TRUE(answer.Success);
    const auto& entries = arrayOf(resultOf(answer).at("timezones"));
    ASSERT_GE(entries.size(), c.First.size());
    EXPECT_EQ(*resultOf(answer).at("count").AsInt(), static_cast<std::int64_t>(entries.size()));
    for (std::size_t i = 0; i < c.First.size(); ++i) {
      EXPECT_EQ(text(*entries[i].AsObject(), "timezone"), c.First[i]);
    }
    bool matching = true, canonicalOnly = true;
    for (const auto& entry : entries) {
      const auto& object = *entry.AsObject();
      auto name = text(object, "timezone");
      EXPECT_EQ(text(object, "canonical"), canonicalOf(name)) << name;
      EXPECT_EQ(object.at("country_codes"), Value(countriesOf(name))) << name;
      auto matched = object.find("matched");
      if (matched == object.end()) {
        matching = false;
        continue;
      }
      ASSERT_NE(c.By, nullptr) << name;
      EXPECT_TRUE(matching) << name << ": a matched entry after one found by its name";
      EXPECT_EQ(text(*matched->second.AsObject(), "by"), c.By) << name;
      EXPECT_FALSE(text(*matched->second.AsObject(), "match").empty()) << name;
      bool link = canonicalOf(name) != name;
      EXPECT_TRUE(canonicalOnly || link) << name << ": a zone after a link";
      canonicalOnly = canonicalOnly && !link;
    }
  }
}

TEST(ListTimezones, ThreadsAskingAtOnceGetTheListOfTheSecond) {
  constexpr int kThreads = 16;
  const std::string queries[] = {"", "america", "", "AMERICA/NEW_Y", "europe/l"};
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
