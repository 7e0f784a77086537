#include "operations/time_operations.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "testing/captured_log.hpp"
#include "url/encoding.hpp"

namespace quenlo {
namespace {

using json::Array;
using json::Object;
using json::Value;

const Object* resultOf(const OperationOutcome& o) { return o.Result.AsObject(); }

TEST(TimeOperations, NormalisesTheInterval) {
  struct Case {
    const char* Name;
    std::optional<Value> Interval;
    std::int64_t Expected;
  };
  const Case cases[] = {
      {"absent", std::nullopt, 1},
      {"2", Value(2.0), 2},
      {"2.9", Value(2.9), 2},
      {"0.5", Value(0.5), 1},
      {"0", Value(0.0), 1},
      {"-3", Value(-3.0), 1},
      {"digits string", Value("12"), 1},
      {"true", Value(true), 1},
      {"null", Value(nullptr), 1},
      {"1e19", Value(1e19), 1},
      {"-1e19", Value(-1e19), 1},
      {"9.3e18", Value(9.3e18), 1},
      {"9.2e18", Value(9.2e18), 9200000000000000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::CapturedLog log;
    Object data;
    if (c.Interval) {
      data.emplace("interval", *c.Interval);
    }
    auto outcome = handleSubscribeTimeStreamRequest(Value(data));
    ASSERT_TRUE(outcome.Success);
    EXPECT_EQ(resultOf(outcome)->at("interval"), Value(c.Expected));
    auto records = log.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], "level=INFO msg=处理时间流订阅请求 interval=" +
                              std::to_string(c.Expected) + " format=\"\"");
  }
}

TEST(TimeOperations, RefuseDataThatIsNotAnObjectWithoutLogging) {
  for (const Value& data : {Value(), Value(nullptr), Value(Array{}), Value("x"), Value(3.0)}) {
    testing::CapturedLog log;
    for (const auto& outcome :
         {handleGetCurrentTimeRequest(data), handleSubscribeTimeStreamRequest(data)}) {
      EXPECT_FALSE(outcome.Success);
      EXPECT_EQ(outcome.Message, "数据格式无效");
      EXPECT_TRUE(outcome.Result.IsNull());
    }
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST(TimeOperations, GetCurrentTimeRendersTheDefaultOrTheLayout) {
  testing::CapturedLog log;
  auto plain = handleGetCurrentTimeRequest(Value(Object{{"format", Value(3.0)}}));
  ASSERT_TRUE(plain.Success);
  EXPECT_EQ(plain.Message, "获取当前时间成功");
  const auto& current = *resultOf(plain)->at("current_time").AsString();
  EXPECT_TRUE(
      std::regex_match(current, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << current;
  auto seconds = *resultOf(plain)->at("timestamp").AsInt();
  EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(std::time(nullptr)), 2);

  auto laid = handleGetCurrentTimeRequest(Value(Object{{"format", Value("%Y-%m-%d %H:%M:%S")}}));
  ASSERT_TRUE(laid.Success);
  const auto& text = *resultOf(laid)->at("current_time").AsString();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << text;

  auto records = log.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], "level=INFO msg=处理获取当前时间请求 format=\"\"");
  EXPECT_EQ(records[1], "level=INFO msg=获取当前时间请求处理完成 result=\"map[current_time:" +
                            current + " timestamp:" + std::to_string(seconds) + "]\"");
  EXPECT_EQ(records[2], "level=INFO msg=处理获取当前时间请求 format=\"%Y-%m-%d %H:%M:%S\"");
}

TEST(TimeOperations, GetCurrentTimeRefusesALayoutThatRendersAsItself) {
  testing::CapturedLog log;
  auto outcome = handleGetCurrentTimeRequest(Value(Object{{"format", Value("no elements")}}));
  EXPECT_FALSE(outcome.Success);
  EXPECT_EQ(outcome.Message, "时间格式化失败: 无效的时间格式");
  EXPECT_TRUE(outcome.Result.IsNull());
  auto records = log.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], "level=ERROR msg=时间格式化失败 error=无效的时间格式");
}

TEST(TimeOperations, SubscribeEchoesTheLayoutAndCarriesItInTheStreamAddress) {
  testing::CapturedLog log;
  auto empty = handleSubscribeTimeStreamRequest(Value(Object{}));
  ASSERT_TRUE(empty.Success);
  const auto& r0 = *resultOf(empty);
  EXPECT_EQ(*r0.at("sse_url").AsString(), "http://localhost:8080/sse?interval=1");
  EXPECT_EQ(*r0.at("format").AsString(), "");
  EXPECT_EQ(*r0.at("description").AsString(), "请通过SSE连接接收实时时间更新");
  EXPECT_EQ(empty.Message, "时间流订阅成功");
  EXPECT_TRUE(
      std::regex_match(*r0.at("stream_id").AsString(), std::regex(R"(time-stream-\d{8}-\d{6})")));
  EXPECT_EQ(r0.size(), 5u);

  const std::string layout = "no elements 100% a+b: 时间 %H:%M";
  auto laid = handleSubscribeTimeStreamRequest(
      Value(Object{{"format", Value(layout)}, {"interval", Value(3.0)}}));
  const auto& r1 = *resultOf(laid);
  EXPECT_EQ(*r1.at("format").AsString(), layout);
  const auto& url = *r1.at("sse_url").AsString();
  const std::string prefix = "http://localhost:8080/sse?";
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  auto query = url.substr(prefix.size());
  EXPECT_EQ(url::formValue(query, "interval"), "3");
  EXPECT_EQ(url::formValue(query, "format"), layout);
  EXPECT_EQ(query, "interval=3&format=no+elements+100%25+a%2Bb%3A+%E6%97%B6%E9%97%B4+%25H%3A%25M");
  auto records = log.Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1],
            "level=INFO msg=时间流订阅成功 stream_id=" + *r0.at("stream_id").AsString());
}

TEST(TimeOperations, RendersInTheNamedZoneWithItsOffset) {
  testing::CapturedLog log;
  auto outcome = handleGetCurrentTimeRequest(
      Value(Object{{"format", Value("%H:%M %Z")}, {"timezone", Value("Asia/Tokyo")}}));
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  const auto& result = *resultOf(outcome);
  EXPECT_TRUE(
      std::regex_match(*result.at("current_time").AsString(), std::regex(R"(\d\d:\d\d JST)")));
  EXPECT_EQ(*result.at("timezone").AsString(), "Asia/Tokyo");
  EXPECT_EQ(*result.at("utc_offset").AsString(), "+09:00");
  EXPECT_FALSE(*result.at("is_dst").AsBool());
  auto records = log.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0],
            "level=INFO msg=处理获取当前时间请求 format=\"%H:%M %Z\" timezone=Asia/Tokyo");
  EXPECT_TRUE(std::regex_match(
      records[1], std::regex(R"(level=INFO msg=获取当前时间请求处理完成 result="map\[current_time:)"
                             R"(\d\d:\d\d JST is_dst:false timestamp:\d+ timezone:Asia/Tokyo )"
                             R"(utc_offset:\+09:00\]")")))
      << records[1];
}

TEST(TimeOperations, RendersInAFixedOffset) {
  testing::CapturedLog log;
  auto outcome = handleGetCurrentTimeRequest(Value(Object{{"timezone", Value("-09:30")}}));
  ASSERT_TRUE(outcome.Success) << outcome.Message;
  const auto& result = *resultOf(outcome);
  EXPECT_TRUE(std::regex_match(*result.at("current_time").AsString(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d-09:30)")));
  EXPECT_EQ(*result.at("timezone").AsString(), "-09:30");
  EXPECT_EQ(*result.at("utc_offset").AsString(), "-09:30");
  EXPECT_FALSE(*result.at("is_dst").AsBool());
  auto subscribed = handleSubscribeTimeStreamRequest(Value(Object{{"timezone", Value("+05:45")}}));
  ASSERT_TRUE(subscribed.Success) << subscribed.Message;
  EXPECT_EQ(*resultOf(subscribed)->at("sse_url").AsString(),
            "http://localhost:8080/sse?interval=1&timezone=%2B05%3A45");
}

TEST(TimeOperations, WithoutAZoneNothingChanges) {
  for (const auto& data : {Object{}, Object{{"timezone", Value("")}}}) {
    testing::CapturedLog log;
    auto outcome = handleGetCurrentTimeRequest(Value(data));
    ASSERT_TRUE(outcome.Success);
    EXPECT_EQ(resultOf(outcome)->size(), 2u);  // current_time and timestamp only
    auto records = log.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], "level=INFO msg=处理获取当前时间请求 format=\"\"");
    auto subscribed = handleSubscribeTimeStreamRequest(Value(data));
    EXPECT_EQ(*resultOf(subscribed)->at("sse_url").AsString(),
              "http://localhost:8080/sse?interval=1");
    EXPECT_EQ(resultOf(subscribed)->count("timezone"), 0u);
  }
}

TEST(TimeOperations, RefusesZonesTheDatabaseDoesNotHold) {
  struct Row {
    const char* Name;
    Value Zone;
    const char* Attribute;  // the timezone attribute of the first record, when logged
  };
  const Row table[] = {
      {"unknown", Value("Nowhere/City"), " timezone=Nowhere/City"},
      {"a path", Value("../../etc/passwd"), " timezone=../../etc/passwd"},
      {"an offset out of range", Value("+24:00"), " timezone=+24:00"},
      {"over-long", Value(std::string(300, 'A')), nullptr},
      {"a number", Value(5.0), ""},
      {"null", Value(nullptr), ""},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.Name);
    testing::CapturedLog log;
    auto got = handleGetCurrentTimeRequest(Value(Object{{"timezone", row.Zone}}));
    EXPECT_FALSE(got.Success);
    EXPECT_TRUE(got.Result.IsNull());
    EXPECT_EQ(got.Message, "时间格式化失败: 未知的时区");
    auto subscribed = handleSubscribeTimeStreamRequest(Value(Object{{"timezone", row.Zone}}));
    EXPECT_FALSE(subscribed.Success);
    EXPECT_TRUE(subscribed.Result.IsNull());
    EXPECT_EQ(subscribed.Message, "时间流订阅失败: 未知的时区");
    auto records = log.Records();
    ASSERT_EQ(records.size(), 4u);
    if (row.Attribute != nullptr) {
      EXPECT_EQ(records[0],
                "level=INFO msg=处理获取当前时间请求 format=\"\"" + std::string(row.Attribute));
    }
    EXPECT_EQ(records[1], "level=ERROR msg=时间格式化失败 error=未知的时区");
    EXPECT_EQ(records[3], "level=ERROR msg=时间流订阅失败 error=未知的时区");
  }
}

TEST(TimeOperations, ASubscriptionAddressNamesTheHostItIsGiven) {
  auto outcome = handleSubscribeTimeStreamRequest(Value(Object{}), "time.example:443");
  EXPECT_EQ(*resultOf(outcome)->at("sse_url").AsString(), "http://time.example:443/sse?interval=1");
}

TEST(TimeOperations, ASubscriptionAddressCarriesTheZone) {
  testing::CapturedLog log;
  auto outcome = handleSubscribeTimeStreamRequest(Value(Object{
      {"interval", Value(2.0)}, {"format", Value("%H")}, {"timezone", Value("America/New_York")}}));
  ASSERT_TRUE(outcome.Success);
  const auto& result = *resultOf(outcome);
  EXPECT_EQ(*result.at("sse_url").AsString(),
            "http://localhost:8080/sse?interval=2&timezone=America%2FNew_York&format=%25H");
  EXPECT_EQ(*result.at("timezone").AsString(), "America/New_York");
}

}  // namespace
}  // namespace quenlo
