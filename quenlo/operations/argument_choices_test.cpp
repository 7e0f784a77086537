// The choices an input schema offers (its enum) against what the operation itself takes, over
// the whole table: every listed value runs, and no name beside them does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "operations/operation_table.hpp"
#include "testing/captured_log.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

// The required arguments' values, with which an operation runs on one option alone. An
// operation with a required argument missing here fails the tests below until it is added.
const std::map<std::string_view, Value>& requiredValues() {
  static const std::map<std::string_view, Value> kValues = {
      {"source_timezone", Value("America/New_York")},
      {"target_timezone", Value("Europe/Berlin")},
      {"time", Value("2026-12-15 09:00")},
      {"duration", Value("PT1H")},
  };
  return kValues;
}

OperationOutcome runWith(const Operation& operation, std::string_view argument,
                         const std::string& value) {
  Object data;
  for (const auto& a : operation.Arguments) {
    if (!a.Required) {
      continue;
    }
    auto it = requiredValues().find(a.Name);
    EXPECT_NE(it, requiredValues().end()) << "no value for the required " << a.Name;
    if (it != requiredValues().end()) {
      data.emplace(std::string(a.Name), it->second);
    }
  }
  data.insert_or_assign(std::string(argument), Value(value));
  testing::CapturedLog log;
  return runOperation(operation, Value(std::move(data)), OperationContext{});
}

// Names a model might write instead of a choice: each one's spelling slightly off.
std::vector<std::string> neighboursOf(std::string_view choice) {
  std::string name(choice);
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string capital = name;
  capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return {upper,
          capital,
          lower,
          " " + name,
          name + " ",
          name.substr(0, name.size() - 1),
          name + name.back(),
          name + std::string(1, '\0'),
          "half-" + name,
          name + "\xff"};
}

// Every choice of the table, the names near each, Temporal's units below the second (which a
// server counting in whole seconds does not take), and an attacker's texts.
std::set<std::string> candidates() {
  std::set<std::string> all = {"",
                               "auto",
                               "none",
                               "millisecond",
                               "milliseconds",
                               "microsecond",
                               "microseconds",
                               "nanosecond",
                               "nanoseconds",
                               "halfeven",
                               "half_even",
                               "\xc3\xa9",
                               std::string(1 << 20, 'a')};
  for (const auto& operation : operationTable()) {
    for (const auto& argument : operation.Arguments) {
      for (auto choice : argument.Choices) {
        all.emplace(choice);
        for (auto& near : neighboursOf(choice)) {
          all.insert(std::move(near));
        }
      }
    }
  }
  return all;
}

std::string printable(const std::string& text) {
  if (text.size() > 40) {
    return text.substr(0, 20) + "... (" + std::to_string(text.size()) + " bytes)";
  }
  std::string out;
  for (unsigned char c : text) {
    out += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
  }
  return out;
}

// The options known to take fixed names list them wherever they appear; an operation added
// later lists the choices of its own options.
TEST(ArgumentChoices, OptionsOfFixedNamesListTheirChoices) {
  const std::set<std::string_view> options = {"disambiguation", "overflow", "largest_unit",
                                              "smallest_unit", "rounding_mode"};
  int checked = 0;
  for (const auto& operation : operationTable()) {
    for (const auto& argument : operation.Arguments) {
      if (options.contains(argument.Name)) {
        SCOPED_TRACE(std::string(operation.Name) + "." + std::string(argument.Name));
        EXPECT_FALSE(argument.Choices.empty());
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 6);  // add_time's two, zone_info's one, time_difference's three
}

TEST(ArgumentChoices, TheOperationTakesEveryChoiceAndNoNameBesideThem) {
  const auto pool = candidates();
  int accepted = 0;
  int refused = 0;
  for (const auto& operation : operationTable()) {
    for (const auto& argument : operation.Arguments) {
      if (argument.Choices.empty()) {
        continue;
      }
      for (const auto& candidate : pool) {
        SCOPED_TRACE(std::string(operation.Name) + "." + std::string(argument.Name) + " = \"" +
                     printable(candidate) + "\"");
        bool listed = std::find(argument.Choices.begin(), argument.Choices.end(), candidate) !=
                      argument.Choices.end();
        auto outcome = runWith(operation, argument.Name, candidate);
        EXPECT_EQ(outcome.Success, listed) << outcome.Message;
        if (!listed) {
          EXPECT_TRUE(outcome.Message.ends_with(": 无效的选项")) << outcome.Message;
        }
        ++(listed ? accepted : refused);
      }
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, accepted);
}

TEST(ArgumentChoices, TheInputSchemaOffersTheChoicesAsItsEnum) {
  for (const auto& operation : operationTable()) {
    auto schema = inputSchema(operation);
    const auto& properties = *schema.AsObject()->at("properties").AsObject();
    for (const auto& argument : operation.Arguments) {
      SCOPED_TRACE(std::string(operation.Name) + "." + std::string(argument.Name));
      const auto& property = *properties.at(std::string(argument.Name)).AsObject();
      auto it = property.find("enum");
      if (argument.Choices.empty()) {
        EXPECT_EQ(it, property.end());
        continue;
      }
      ASSERT_NE(it, property.end());
      const auto* offered = std::get_if<json::Array>(&it->second.Held);
      ASSERT_NE(offered, nullptr);
      std::vector<std::string_view> names;
      for (const auto& name : *offered) {
        ASSERT_NE(name.AsString(), nullptr);
        names.emplace_back(*name.AsString());
      }
      EXPECT_EQ(names,
                std::vector<std::string_view>(argument.Choices.begin(), argument.Choices.end()));
      EXPECT_EQ(*property.at("type").AsString(), "string");
    }
  }
}

}  // namespace
}  // namespace quenlo
