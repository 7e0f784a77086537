// How a failure says to mend the call, over the operation table: every argument that can fail
// names itself, the value as given and the forms it takes, and a zone its nearest names.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "operations/operation_table.hpp"
#include "testing/captured_log.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

// Data each operation takes: a failure below is then the one argument's.
Object acceptedData(std::string_view operation) {
  if (operation == "convert_time") {
    return {{"source_timezone", Value("UTC")},
            {"time", Value("2026-12-15 09:00")},
            {"target_timezone", Value("Asia/Tokyo")}};
  }
  if (operation == "add_time") {
    return {{"duration", Value("P1D")}};
  }
  if (operation == "add_workdays") {
    return {{"date", Value("2027-02-01")}, {"days", Value(3.0)}};
  }
  if (operation == "count_workdays") {
    return {{"start", Value("2027-02-01")}, {"end", Value("2027-03-01")}};
  }
  if (operation == "is_workday") {
    return {{"date", Value("2027-02-01")}};
  }
  if (operation == "chinese_holidays" || operation == "solar_terms") {
    return {{"year", Value(2027.0)}};
  }
  return {};
}

struct Bad {
  std::string_view Argument;
  Value Given;
  const char* Reason;
  std::string_view Suggestion;  // expected among the suggestions; empty: none asked for
};

TEST(FailureHints, EachFailingArgumentNamesItselfItsValueAndItsForms) {
  const Bad bad[] = {
      {"timezone", Value("Bejing"), "未知的时区", "Beijing"},
      {"timezone", Value("CST"), "时区名称有歧义", "Asia/Shanghai"},
      {"timezone", Value(8.0), "未知的时区", ""},
      {"source_timezone", Value("Tokio"), "未知的时区", "Tokyo"},
      {"target_timezone", Value("Bejing"), "未知的时区", "Beijing"},
      {"time", Value("next Friday"), "无效的时间", ""},
      {"start", Value("01/02/2027"), "无效的时间", ""},
      {"end", Value("2027-02-30"), "无效的时间", ""},
      {"duration", Value("three days"), "无效的时长", ""},
      {"disambiguation", Value("latest"), "无效的选项", ""},
      {"overflow", Value(true), "无效的选项", ""},
      {"largest_unit", Value("fortnights"), "无效的选项", ""},
      {"smallest_unit", Value("Days"), "无效的选项", ""},
      {"rounding_mode", Value("round"), "无效的选项", ""},
      {"query", Value(5.0), "无效的选项", ""},
      {"format", Value("no layout"), "无效的时间格式", ""},
      {"date", Value("2027-02-30"), "无效的时间", ""},
      {"days", Value(1.5), "无效的时长", ""},
      {"country", Value("China!"), "无效的选项", ""},
      {"year", Value(10000.0), "", ""},  // each operation has its years
  };
  int checked = 0;
  for (const auto& operation : operationTable()) {
    for (const auto& argument : operation.Arguments) {
      for (const auto& b : bad) {
        // A subscription echoes its layout untried.
        if (b.Argument != argument.Name ||
            (operation.Name == "subscribe_time_stream" && b.Argument == "format")) {
          continue;
        }
        SCOPED_TRACE(std::string(operation.Name) + "." + std::string(argument.Name));
        testing::CapturedLog log;
        auto data = acceptedData(operation.Name);
        data[std::string(argument.Name)] = b.Given;
        auto outcome = runOperation(operation, Value(data), OperationContext{});
        ASSERT_FALSE(outcome.Success);
        EXPECT_TRUE(outcome.Message.ends_with(b.Reason)) << outcome.Message;  // "" for any
        ASSERT_TRUE(outcome.Hint.has_value());
        EXPECT_EQ(outcome.Hint->Argument, argument.Name);
        if (const auto* text = b.Given.AsString()) {
          EXPECT_EQ(*outcome.Hint->Value.AsString(), *text);
        } else {
          EXPECT_NE(outcome.Hint->Value.AsString(), nullptr);  // its JSON text
        }
        EXPECT_FALSE(outcome.Hint->Expected.empty());
        if (!argument.Choices.empty()) {
          EXPECT_TRUE(outcome.Hint->Expected.starts_with("one of "));
        }
        if (!b.Suggestion.empty()) {
          bool found = false;
          for (const auto& s : outcome.Hint->Suggestions) {
            found = found || s.find(b.Suggestion) != std::string::npos;
          }
          EXPECT_TRUE(found) << "no " << b.Suggestion << " among the suggestions";
          EXPECT_LE(outcome.Hint->Suggestions.size(), 5u);
        }
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 20);
}

TEST(FailureHints, AValueIsShownCutAndAsJson) {
  FailureHint hint = argumentHint("time");
  const std::string longText(100, 'x');
  const std::string chinese = "北京时间" + std::string(70, 'y');
  struct Row {
    Value Given;
    Value Shown;
  };
  const Row rows[] = {
      {Value(longText), Value(std::string(64, 'x'))},
      {Value(chinese), Value("北京时间" + std::string(60, 'y'))},  // characters, not bytes
      {Value(8.0), Value("8")},
      {Value(Object{}), Value("{}")},
      {Value("a\"b"), Value("a\"b")},
  };
  for (const auto& row : rows) {
    fillHintValue(hint, Object{{"time", row.Given}});
    EXPECT_EQ(hint.Value, row.Shown);
  }
  fillHintValue(hint, Object{});
  EXPECT_TRUE(hint.Value.IsNull());
  hint.Value = Value("a\"b\n");
  hint.Expected = "YYYY-MM-DD";
  hint.Suggestions = {"one", "two"};
  EXPECT_EQ(hintParagraph(hint, "无效的时间"),
            "The argument \"time\" was given as \"a\\\"b\\n\" and refused (无效的时间). Expected: "
            "YYYY-MM-DD. Did you mean: one, two?");
  EXPECT_EQ(hintObject(hint),
            Value(Object{{"argument", Value("time")},
                         {"value", Value("a\"b\n")},
                         {"expected", Value("YYYY-MM-DD")},
                         {"suggestions", Value(json::Array{Value("one"), Value("two")})}}));
}

}  // namespace
}  // namespace quenlo
