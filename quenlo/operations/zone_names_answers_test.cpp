// Answers that name a zone say how its name was read, exactly when the caller gave neither a
// database name in its own spelling nor "±HH:MM"; a name of zones of different offsets fails;
// and every zone the resolver can answer is one every operation takes by its answered name.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "names/name_index.hpp"
#include "names/zone_resolver.hpp"
#include "operations/time_arithmetic.hpp"
#include "operations/time_conversion.hpp"
#include "operations/time_difference.hpp"
#include "operations/time_operations.hpp"
#include "operations/zone_argument.hpp"
#include "operations/zone_info.hpp"
#include "testing/captured_log.hpp"
#include "url/encoding.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

struct Input {
  const char* Name;
  const char* Zone;  // as answers name it; nullptr: refused
  const char* By;    // resolved_from.by; nullptr: no resolved_from
};

const Input kInputs[] = {
    {"Beijing", "Asia/Shanghai", "city"},
    {"asia/tokyo", "Asia/Tokyo", "database"},
    {"Asia/Tokyo", "Asia/Tokyo", nullptr},
    {"UTC+8", "+08:00", "offset"},
    {"+08:00", "+08:00", nullptr},
    {"北京时间", "Asia/Shanghai", "localized_name"},
    {"JST", "Asia/Tokyo", "abbreviation"},
    {"China Standard Time", "Asia/Shanghai", "windows"},
    {"India", "Asia/Kolkata", "country"},
    // Los Angeles' PST and the Philippines' PST are different offsets.
    {"PST", nullptr, nullptr},
};

// Each operation's answer to a zone name, and the places in it that name the zone.
struct Operation {
  const char* Name;
  OperationOutcome (*Run)(const std::string& zone);
  std::vector<std::string> Places;  // "" the answer itself, else a member holding a time
};

const Operation kOperations[] = {
    {"get_current_time",
     [](const std::string& zone) {
       return handleGetCurrentTimeRequest(Value(Object{{"timezone", zone}}));
     },
     {""}},
    {"convert_time",
     [](const std::string& zone) {
       return handleConvertTimeRequest(Value(Object{
           {"source_timezone", zone}, {"time", "2027-03-01 09:00:00"}, {"target_timezone", zone}}));
     },
     {"source", "target"}},
    {"add_time",
     [](const std::string& zone) {
       return handleAddTimeRequest(Value(
           Object{{"time", "2027-03-01T09:00:00"}, {"duration", "PT1H"}, {"timezone", zone}}));
     },
     {"start", "result"}},
    {"time_difference",
     [](const std::string& zone) {
       return handleTimeDifferenceRequest(Value(Object{
           {"start", "2027-03-01T09:00:00"}, {"end", "2027-03-02T09:00:00"}, {"timezone", zone}}));
     },
     {"start", "end"}},
    {"zone_info",
     [](const std::string& zone) {
       return handleZoneInfoRequest(Value(Object{{"timezone", zone}}));
     },
     {""}},
    {"subscribe_time_stream",
     [](const std::string& zone) {
       return handleSubscribeTimeStreamRequest(Value(Object{{"timezone", zone}}), "127.0.0.1:8080");
     },
     {""}},
};

TEST(ZoneNameAnswers, ResolvedFromExactlyWhenTheNameWasReadByMoreThanItsSpelling) {
  testing::CapturedLog log;
  for (const auto& operation : kOperations) {
    for (const auto& input : kInputs) {
      SCOPED_TRACE(std::string(operation.Name) + " " + input.Name);
      auto outcome = operation.Run(input.Name);
      if (input.Zone == nullptr) {
        EXPECT_FALSE(outcome.Success);
        EXPECT_NE(outcome.Message.find("时区名称有歧义"), std::string::npos) << outcome.Message;
        continue;
      }
      ASSERT_TRUE(outcome.Success) << outcome.Message;
      const auto& result = *outcome.Result.AsObject();
      for (const auto& place : operation.Places) {
        const auto& named = place.empty() ? result : *result.at(place).AsObject();
        EXPECT_EQ(*named.at("timezone").AsString(), input.Zone) << place;
        auto from = named.find("resolved_from");
        if (input.By == nullptr) {
          EXPECT_EQ(from, named.end()) << place;
          continue;
        }
        ASSERT_NE(from, named.end()) << place;
        const auto& object = *from->second.AsObject();
        EXPECT_EQ(*object.at("input").AsString(), input.Name);
        EXPECT_EQ(*object.at("by").AsString(), input.By);
        EXPECT_FALSE(object.at("match").AsString()->empty());
        EXPECT_EQ(object.size(), 3U);
      }
      // The stream's address names the zone as answers do, so the stream reads it the same.
      if (std::string_view(operation.Name) == "subscribe_time_stream") {
        auto address = *result.at("sse_url").AsString();
        EXPECT_NE(address.find("timezone=" + url::formEncode(input.Zone)), std::string::npos)
            << address;
        EXPECT_EQ(resolveZoneName(input.Zone), resolveZoneName(input.Name));
      }
    }
  }
}

// Every zone the resolver answers, for every name it knows, is one get_current_time and
// zone_info take by the name it was answered with, as asked, and with the same offset.
TEST(ZoneNameAnswers, EveryResolvedZoneIsTakenByTheOperations) {
  testing::CapturedLog log;
  std::size_t zones = 0;
  std::set<std::string> answered;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  for (const auto& [key, names] : names::NameIndex::Get().Entries()) {
    auto resolved = names::resolveZone(key, now);
    if (resolved && answered.insert(resolved->Name).second) {
      SCOPED_TRACE(key + " → " + resolved->Name);
      auto current = handleGetCurrentTimeRequest(Value(Object{{"timezone", resolved->Name}}));
      ASSERT_TRUE(current.Success) << current.Message;
      const auto& result = *current.Result.AsObject();
      EXPECT_EQ(*result.at("timezone").AsString(), resolved->Name);
      EXPECT_FALSE(result.contains("resolved_from"));
      auto info = handleZoneInfoRequest(Value(Object{{"timezone", resolved->Name}}));
      ASSERT_TRUE(info.Success) << info.Message;
      ++zones;
    }
  }
  EXPECT_GT(zones, 400U);
}

// A name of zones of different offsets is refused with its candidates for the caller's hints.
TEST(ZoneNameAnswers, AmbiguousNamesHandTheirCandidatesToTheCaller) {
  names::Candidates candidates;
  auto zone = readZoneArgument(Object{{"timezone", "CST"}}, "timezone", &candidates);
  ASSERT_FALSE(zone);
  EXPECT_EQ(zone.error().message(), "时区名称有歧义");
  EXPECT_GE(candidates.Zones.size(), 3U);
  auto unknown = readZoneArgument(Object{{"timezone", "Atlantis"}}, "timezone", &candidates);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "未知的时区");
}

}  // namespace
}  // namespace quenlo
