// The resolver by its rules: database names in any case, written offsets and their refusals,
// names of every kind, ambiguity, hostile input, and sixteen threads building the index at once.
#include "names/zone_resolver.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "names/name_index.hpp"
#include "util/errors.hpp"
#include "zones/zone_database.hpp"

namespace quenlo::names {
namespace {

// 2027-01-15T00:00:00Z: northern winter, southern summer.
constexpr std::int64_t kJanuary = 1800057600;
// 2027-07-15T00:00:00Z.
constexpr std::int64_t kJuly = 1815696000;

std::string upper(std::string text) {
  for (auto& c : text) {
    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  return text;
}

std::string lower(std::string text) {
  for (auto& c : text) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return text;
}

TEST(ZoneResolver, EveryDatabaseNameInThreeCasingsIsItself) {
  std::size_t names = 0;
  for (auto name : zones::zoneNameList()) {
    std::string own(name);
    SCOPED_TRACE(own);
    auto exact = resolveZone(own, kJanuary);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->Name, own);
    EXPECT_TRUE(exact->AsAsked);
    EXPECT_EQ(exact->By, Found::kDatabase);
    for (const auto& cased : {lower(own), upper(own)}) {
      if (cased == own) {
        continue;
      }
      auto other = resolveZone(cased, kJanuary);
      ASSERT_TRUE(other) << cased;
      EXPECT_EQ(other->Name, own) << cased;
      EXPECT_FALSE(other->AsAsked) << cased;
      EXPECT_EQ(other->By, Found::kDatabase) << cased;
      EXPECT_EQ(other->Zone, exact->Zone) << cased;
    }
    ++names;
  }
  EXPECT_GT(names, 500U);
}

TEST(ZoneResolver, WrittenOffsetsAndTheirNeighbours) {
  struct Case {
    const char* Input;
    const char* Zone;  // nullptr: refused
    bool AsAsked = false;
  };
  const Case cases[] = {
      {"+05:30", "+05:30", true},
      {"-03:00", "-03:00", true},
      {"+0530", "+05:30"},
      {"+05", "+05:00"},
      {"-0845", "-08:45"},
      {"UTC+8", "+08:00"},
      {"utc+8", "+08:00"},
      {"UTC+05:30", "+05:30"},
      {"UTC+0530", "+05:30"},
      {"UTC+5:45", "+05:45"},
      {"GMT+8", "+08:00"},
      {"gmt-3", "-03:00"},
      {"UTC-3", "-03:00"},
      {"UTC+14", "+14:00"},
      {"UTC-12", "-12:00"},
      {"UTC+0", "+00:00"},
      {"Z", "+00:00"},
      {"z", "+00:00"},
      {" UTC+8 ", "+08:00"},
      {"UTC+15", nullptr},
      {"UTC+14:01", nullptr},
      {"+1500", nullptr},
      {"+24:00", nullptr},
      {"GMT+8:60", nullptr},
      {"+5:3", nullptr},
      {"+5", nullptr},
      {"+053", nullptr},
      {"UTC+530", nullptr},
      {"UTC+", nullptr},
      {"UTC8", nullptr},
      {"+05:3", nullptr},
      {"+05:300", nullptr},
      {"++05", nullptr},
      {"UTC+８", nullptr},
      {"GMT+08:00:00", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    auto resolved = resolveZone(c.Input, kJanuary);
    if (c.Zone == nullptr) {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error(), make_error_code(Errc::kUnknownTimeZone));
      continue;
    }
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->Name, c.Zone);
    EXPECT_EQ(resolved->By, Found::kOffset);
    EXPECT_EQ(resolved->AsAsked, c.AsAsked);
    // The zone is the fixed offset findZone gives for that name.
    EXPECT_EQ(resolved->Zone, zones::findZone(c.Zone));
  }
}

// The database's own names keep their meaning: Etc/GMT+8 is eight hours behind UTC, UTC and GMT
// are zones of the database, EST its fixed -05:00.
TEST(ZoneResolver, DatabaseNamesWinOverOtherReadings) {
  struct Case {
    const char* Input;
    const char* Zone;
    std::int64_t Offset;
  };
  const Case cases[] = {{"Etc/GMT+8", "Etc/GMT+8", std::int64_t{-8} * 3600},
                        {"etc/gmt+8", "Etc/GMT+8", std::int64_t{-8} * 3600},
                        {"UTC", "UTC", 0},
                        {"gmt", "GMT", 0},
                        {"EST", "EST", std::int64_t{-5} * 3600},
                        {"MST", "MST", std::int64_t{-7} * 3600},
                        {"Japan", "Japan", std::int64_t{9} * 3600},
                        {"us/eastern", "US/Eastern", std::int64_t{-5} * 3600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    auto resolved = resolveZone(c.Input, kJanuary);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->Name, c.Zone);
    EXPECT_EQ(resolved->By, Found::kDatabase);
    EXPECT_EQ(resolved->Zone->At(kJanuary).OffsetSeconds, c.Offset);
  }
}

TEST(ZoneResolver, NamesOfEveryKind) {
  struct Case {
    const char* Input;
    const char* Zone;
    Found By;
  };
  const Case cases[] = {
      {"China Standard Time", "Asia/Shanghai", Found::kWindows},
      {"Pacific Standard Time", "America/Los_Angeles", Found::kWindows},
      {"india standard time", "Asia/Kolkata", Found::kWindows},
      {"中国标准时间", "Asia/Shanghai", Found::kLocalizedName},
      {"中国时间", "Asia/Shanghai", Found::kLocalizedName},
      {"北美太平洋时间", "America/Los_Angeles", Found::kLocalizedName},
      {"Pacific Time", "America/Los_Angeles", Found::kLocalizedName},
      {"Central European Summer Time", "Europe/Paris", Found::kLocalizedName},
      {"北京时间", "Asia/Shanghai", Found::kLocalizedName},
      {"上海", "Asia/Shanghai", Found::kLocalizedName},
      {"洛杉矶", "America/Los_Angeles", Found::kLocalizedName},
      {"Los Angeles", "America/Los_Angeles", Found::kLocalizedName},
      {"los_angeles", "America/Los_Angeles", Found::kLocalizedName},
      {"Sao Paulo", "America/Sao_Paulo", Found::kLocalizedName},
      {"SÃO PAULO", "America/Sao_Paulo", Found::kLocalizedName},
      {"Kathmandu", "Asia/Kathmandu", Found::kLocalizedName},
      {"CN", "Asia/Shanghai", Found::kCountry},
      {"中国", "Asia/Shanghai", Found::kCountry},
      {"China", "Asia/Shanghai", Found::kCountry},
      {"India", "Asia/Kolkata", Found::kCountry},
      {"印度", "Asia/Kolkata", Found::kCountry},
      {"Beijing", "Asia/Shanghai", Found::kCity},
      {"北京", "Asia/Shanghai", Found::kCity},
      {"Shenzhen", "Asia/Shanghai", Found::kCity},
      {"深圳", "Asia/Shanghai", Found::kCity},
      {"Mumbai", "Asia/Kolkata", Found::kCity},
      {"San Francisco", "America/Los_Angeles", Found::kCity},
      {"JST", "Asia/Tokyo", Found::kAbbreviation},
      {"AEST", "Australia/Sydney", Found::kAbbreviation},
      {"PDT", "America/Los_Angeles", Found::kAbbreviation},
      {"CEST", "Europe/Paris", Found::kAbbreviation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    auto resolved = resolveZone(c.Input, kJanuary);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->Name, c.Zone);
    EXPECT_EQ(resolved->By, c.By);
    EXPECT_FALSE(resolved->AsAsked);
    EXPECT_FALSE(resolved->Match.empty());
  }
}

// A name of zones with different offsets at the instant fails, naming them; zones with the same
// offset are one answer.
TEST(ZoneResolver, AmbiguousNamesGiveTheirCandidates) {
  struct Case {
    const char* Input;
    std::int64_t Instant;
    std::vector<std::string> Among;
  };
  const Case cases[] = {
      {"CST", kJanuary, {"America/Chicago", "Asia/Shanghai", "America/Havana"}},
      {"IST", kJanuary, {"Asia/Kolkata", "Asia/Jerusalem", "Europe/Dublin"}},
      {"IST", kJuly, {"Asia/Kolkata", "Asia/Jerusalem", "Europe/Dublin"}},
      {"United States", kJanuary, {"America/New_York", "America/Los_Angeles", "America/Chicago"}},
      {"US", kJanuary, {"America/New_York", "Pacific/Honolulu"}},
      {"美国", kJanuary, {"America/New_York", "America/Denver"}},
      {"Australia", kJanuary, {"Australia/Sydney", "Australia/Perth"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Input);
    Candidates candidates;
    auto resolved = resolveZone(c.Input, c.Instant, &candidates);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error(), make_error_code(Errc::kAmbiguousTimeZone));
    EXPECT_EQ(resolved.error().message(), "时区名称有歧义");
    for (const auto& zone : c.Among) {
      EXPECT_NE(std::find(candidates.Zones.begin(), candidates.Zones.end(), zone),
                candidates.Zones.end())
          << zone;
    }
    // Every candidate is a zone of the database, and they do not all share one offset.
    std::vector<std::int64_t> offsets;
    for (const auto& zone : candidates.Zones) {
      const auto* found = zones::findZone(zone);
      ASSERT_NE(found, nullptr) << zone;
      offsets.push_back(found->At(c.Instant).OffsetSeconds);
    }
    EXPECT_NE(std::min_element(offsets.begin(), offsets.end()),
              std::max_element(offsets.begin(), offsets.end()));
    // Without a place for them, the failure is the same.
    EXPECT_EQ(resolveZone(c.Input, c.Instant).error(), resolved.error());
  }
  // Argentina's zones all keep -03:00: one of them answers.
  auto argentina = resolveZone("Argentina", kJanuary);
  ASSERT_TRUE(argentina);
  EXPECT_EQ(argentina->Zone->At(kJanuary).OffsetSeconds, -3 * 3600);
}

// Names that are paths, the local zone, or not text at all name nothing, and nothing is read
// for them: a zone file copied elsewhere and a FIFO (which would block an open) are refused.
TEST(ZoneResolver, HostileInputIsRefused) {
  auto folder =
      std::filesystem::temp_directory_path() / ("quenlo-resolver-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  auto copy = folder / "Tokyo";
  std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Tokyo", copy,
                             std::filesystem::copy_options::overwrite_existing);
  auto fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string hostile[] = {
      std::string(300, 'A'),
      std::string(256, 'a'),
      "Asia/Tokyo" + std::string(246, ' '),
      std::string("Asia/Tokyo\0x", 12),
      std::string("\0", 1),
      "\xff\xfe",
      "Asia/T\xc3kyo",
      "\xc0\xaf",
      "\xed\xa0\x80",
      "Asia/Tokyo\n",
      "../../etc/passwd",
      "../../../../usr/share/zoneinfo/Asia/Tokyo",
      "/usr/share/zoneinfo/Asia/Tokyo",
      "localtime",
      "/etc/localtime",
      "file:/etc/localtime",
      "posixrules",
      "Factory",
      "Asia/Tokyo/../Tokyo",
      "",
      "   ",
      copy.string(),
      fifo.string(),
      "../../../.." + fifo.string(),
  };
  for (const auto& input : hostile) {
    SCOPED_TRACE(input.substr(0, 40));
    auto resolved = resolveZone(input, kJanuary);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error(), make_error_code(Errc::kUnknownTimeZone));
    EXPECT_TRUE(nearestNames(input).size() <= 5);
  }
  std::filesystem::remove_all(folder);
}

TEST(ZoneResolver, NearestNamesOffersNamesThatResolve) {
  auto near = nearestNames("Bejing");
  EXPECT_NE(std::find(near.begin(), near.end(), "Beijing"), near.end());
  near = nearestNames("Asia/Tokio", 3);
  EXPECT_LE(near.size(), 3U);
  EXPECT_NE(std::find(near.begin(), near.end(), "Asia/Tokyo"), near.end());
  // Every name offered resolves, or names zones of different offsets.
  for (const auto& name : nearestNames("Pasific Time", 10)) {
    auto resolved = resolveZone(name, kJanuary);
    EXPECT_TRUE(resolved || resolved.error() == make_error_code(Errc::kAmbiguousTimeZone)) << name;
  }
  EXPECT_TRUE(nearestNames("zzzzzzzzzzzzzzzzzzzzzzzz").empty());
}

// Sixteen threads ask at once before anything built the index; each gets what one thread alone
// gets afterwards.
TEST(ZoneResolver, SixteenThreadsResolveAtOnce) {
  const std::vector<std::string> inputs = {
      "Beijing", "asia/tokyo", "UTC+8", "中国标准时间", "China Standard Time",
      "India",   "JST",        "CST",   "Sao Paulo",    "nowhere at all"};
  std::vector<std::vector<std::string>> seen(16);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto& input = inputs[(i + t) % inputs.size()];
        auto resolved = resolveZone(input, kJanuary);
        seen[t].push_back(input + "=" + (resolved ? resolved->Name : resolved.error().message()));
      }
      std::sort(seen[t].begin(), seen[t].end());
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  std::vector<std::string> alone;
  for (const auto& input : inputs) {
    auto resolved = resolveZone(input, kJanuary);
    alone.push_back(input + "=" + (resolved ? resolved->Name : resolved.error().message()));
  }
  std::sort(alone.begin(), alone.end());
  for (const auto& answers : seen) {
    EXPECT_EQ(answers, alone);
  }
}

// Every zone the resolver answers for any name it knows is one findZone takes by that name.
TEST(ZoneResolver, EveryAnswerIsAZoneOfTheDatabase) {
  std::size_t answered = 0, ambiguous = 0;
  for (const auto& [key, names] : NameIndex::Get().Entries()) {
    for (auto instant : {kJanuary, kJuly}) {
      auto resolved = resolveZone(key, instant);
      if (!resolved) {
        EXPECT_EQ(resolved.error(), make_error_code(Errc::kAmbiguousTimeZone)) << key;
        ++ambiguous;
        continue;
      }
      ++answered;
      EXPECT_EQ(zones::findZone(resolved->Name), resolved->Zone) << key;
    }
  }
  std::printf("names answered %zu, ambiguous %zu\n", answered, ambiguous);
  EXPECT_GT(answered, ambiguous);
}

}  // namespace
}  // namespace quenlo::names
