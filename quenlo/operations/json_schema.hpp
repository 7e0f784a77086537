// The JSON Schemas the operations describe their data and answers with.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "json/value.hpp"

namespace quenlo {

// {"type": type}.
[[nodiscard]] inline json::Value typeSchema(std::string_view type) {
  return json::Object{{"type", std::string(type)}};
}

// `schema` told what it holds: a model reads the description to know what a member means.
[[nodiscard]] inline json::Value described(json::Value schema, std::string_view description) {
  if (auto* object = std::get_if<json::Object>(&schema.Held)) {
    object->insert_or_assign("description", std::string(description));
  }
  return schema;
}

// {"type": type, "description": description}.
[[nodiscard]] inline json::Value typeSchema(std::string_view type, std::string_view description) {
  return described(typeSchema(type), description);
}

// An object of these properties and no others, those of `required` required.
[[nodiscard]] inline json::Value objectSchema(json::Object properties, json::Array required) {
  json::Object schema{
      {"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
  if (!required.empty()) {
    schema.emplace("required", std::move(required));
  }
  return schema;
}

}  // namespace quenlo
