// The output schemas of the whole table as a model reads them: every member of every answer,
// nested ones and those of list items included, says what it holds.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "operations/operation_table.hpp"

namespace quenlo {
namespace {

using json::Object;
using json::Value;

// Walks `schema`: every property must carry a non-empty description; counts them.
void expectDescribed(const Value& schema, const std::string& path, int& members) {
  const auto* object = schema.AsObject();
  ASSERT_NE(object, nullptr) << path << " is no schema";
  if (auto it = object->find("properties"); it != object->end()) {
    const auto* properties = it->second.AsObject();
    ASSERT_NE(properties, nullptr) << path;
    for (const auto& [name, property] : *properties) {
      std::string at = path;
      at += '.';
      at += name;
      const auto* member = property.AsObject();
      ASSERT_NE(member, nullptr) << at;
      auto description = member->find("description");
      const auto* text = description == member->end() ? nullptr : description->second.AsString();
      EXPECT_TRUE(text != nullptr && !text->empty()) << at << " has no description";
      ++members;
      expectDescribed(property, at, members);
    }
  }
  if (auto it = object->find("items"); it != object->end()) {
    expectDescribed(it->second, path + "[]", members);
  }
}

TEST(OutputSchemas, EveryMemberOfEveryAnswerHasADescription) {
  for (const auto& operation : operationTable()) {
    SCOPED_TRACE(operation.Name);
    int members = 0;
    expectDescribed(operation.OutputSchema(), std::string(operation.Name), members);
    EXPECT_GT(members, 0);
  }
}

// The walk itself finds what is missing, however deep.
TEST(OutputSchemas, TheWalkFindsAMemberWithoutADescription) {
  const Value item =
      Object{{"type", "object"}, {"properties", Object{{"deep", Object{{"type", "string"}}}}}};
  const Value schema = Object{
      {"type", "object"},
      {"properties",
       Object{{"list", Object{{"type", "array"}, {"description", "a list"}, {"items", item}}}}}};
  int members = 0;
  EXPECT_NONFATAL_FAILURE(expectDescribed(schema, "t", members),
                          "t.list[].deep has no description");
}

}  // namespace
}  // namespace quenlo
