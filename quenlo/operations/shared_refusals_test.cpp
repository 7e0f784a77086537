// The refusals every operation shares, checked over the operation table: an operation added to
// the table is covered here without a test of its own.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "operations/operation_table.hpp"
#include "testing/captured_log.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

// A value each argument accepts. An operation with an argument missing here fails the tests
// below until its accepted value is added.
const std::map<std::string_view, Value>& acceptedValues() {
  static const std::map<std::string_view, Value> kValues = {
      {"timezone", Value("Asia/Tokyo")},
      {"source_timezone", Value("America/New_York")},
      {"target_timezone", Value("Europe/Berlin")},
      {"time", Value("2026-12-15 09:00")},
      {"start", Value("2026-01-01")},
      {"end", Value("2026-02-01T12:00:00Z")},
      {"duration", Value("P1DT2H")},
      {"format", Value("%Y-%m-%d")},
      {"interval", Value(std::int64_t{2})},
      {"disambiguation", Value("later")},
      {"overflow", Value("reject")},
      {"largest_unit", Value("months")},
      {"smallest_unit", Value("days")},
      {"rounding_mode", Value("halfExpand")},
      {"query", Value("asia")},
      {"year", Value(std::int64_t{2027})},
      {"date", Value("2027-02-14")},
      {"days", Value(std::int64_t{3})},
      {"country", Value("CN")},
      {"lunar",
       Value(Object{{"year", Value(2026.0)}, {"month", Value(11.0)}, {"day", Value(7.0)}})},
  };
  return kValues;
}

// Where an operation takes another value than the others: chinese_date's date, time and lunar
// each name a day, and given together they must name the same one (2026-12-15, 冬月初七).
const std::map<std::pair<std::string_view, std::string_view>, Value>& operationValues() {
  static const std::map<std::pair<std::string_view, std::string_view>, Value> kValues = {
      {{"chinese_date", "date"}, Value("2026-12-15")},
  };
  return kValues;
}

// Arguments that choose among fixed names: any other name, or a value that is not text, is an
// invalid option.
const std::set<std::string_view> kOptions = {"disambiguation", "overflow",      "largest_unit",
                                             "smallest_unit",  "rounding_mode", "query",
                                             "country"};

bool namesAZone(std::string_view argument) { return argument.ends_with("timezone"); }

Object acceptedData(const Operation& operation) {
  Object data;
  for (const auto& argument : operation.Arguments) {
    if (auto own = operationValues().find({operation.Name, argument.Name});
        own != operationValues().end()) {
      data.emplace(std::string(argument.Name), own->second);
      continue;
    }
    auto it = acceptedValues().find(argument.Name);
    EXPECT_NE(it, acceptedValues().end()) << "no accepted value for " << argument.Name;
    if (it != acceptedValues().end()) {
      data.emplace(std::string(argument.Name), it->second);
    }
  }
  return data;
}

OperationOutcome run(const Operation& operation, Object data) {
  return runOperation(operation, Value(std::move(data)), OperationContext{});
}

TEST(SharedRefusals, EveryOperationAcceptsAValueForEachArgument) {
  for (const auto& operation : operationTable()) {
    SCOPED_TRACE(operation.Name);
    testing::CapturedLog log;
    auto outcome = run(operation, acceptedData(operation));
    EXPECT_TRUE(outcome.Success) << outcome.Message;
  }
}

TEST(SharedRefusals, DataThatIsNotAnObjectIsRefusedWithoutARecord) {
  const Value notObjects[] = {Value(nullptr), Value(json::Array{}), Value("{}"), Value(1.0),
                              Value(true)};
  for (const auto& operation : operationTable()) {
    for (const auto& data : notObjects) {
      SCOPED_TRACE(operation.Name);
      testing::CapturedLog log;
      auto outcome = runOperation(operation, data, OperationContext{});
      EXPECT_FALSE(outcome.Success);
      EXPECT_EQ(outcome.Message, "数据格式无效");
      EXPECT_TRUE(outcome.Result.IsNull());
      EXPECT_TRUE(log.Records().empty());
    }
  }
}

TEST(SharedRefusals, AZoneArgumentRefusesWhatNamesNoZone) {
  const Value unknown[] = {Value("Mars/Olympus"), Value("../../etc/passwd"),
                           Value("localtime"),    Value(8.0),
                           Value(Object{}),       Value("+24:00")};
  int checked = 0;
  for (const auto& operation : operationTable()) {
    for (const auto& argument : operation.Arguments) {
      if (!namesAZone(argument.Name)) {
        continue;
      }
      for (const auto& value : unknown) {
        SCOPED_TRACE(std::string(operation.Name) + "." + std::string(argument.Name));
        testing::CapturedLog log;
        auto data = acceptedData(operation);
        data[std::string(argument.Name)] = value;
        auto outcome = run(operation, std::move(data));
        EXPECT_FALSE(outcome.Success);
        EXPECT_TRUE(outcome.Message.ends_with(": 未知的时区")) << outcome.Message;
        EXPECT_TRUE(outcome.Result.IsNull());
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(SharedRefusals, AnOptionRefusesOtherNamesAndOtherTypes) {
  const Value refused[] = {Value("no-such-choice"), Value(5.0), Value(true), Value(json::Array{})};
  int checked = 0;
  for (const auto& operation : operationTable()) {
    for (const auto& argument : operation.Arguments) {
      if (!kOptions.contains(argument.Name)) {
        continue;
      }
      for (const auto& value : refused) {
        // Any text is a query; only another type is refused there.
        if (argument.Name == "query" && value.AsString() != nullptr) {
          continue;
        }
        SCOPED_TRACE(std::string(operation.Name) + "." + std::string(argument.Name));
        testing::CapturedLog log;
        auto data = acceptedData(operation);
        data[std::string(argument.Name)] = value;
        auto outcome = run(operation, std::move(data));
        EXPECT_FALSE(outcome.Success);
        EXPECT_TRUE(outcome.Message.ends_with(": 无效的选项")) << outcome.Message;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace quenlo
