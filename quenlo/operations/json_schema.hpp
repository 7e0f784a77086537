// The JSON Schemas the operations describe their data and answers with.
#pragma once

#include <string>
#include <string_view>

#include "json/value.hpp"

namespace quenlo {

// {"type": type}.
[[nodiscard]] inline json::Value typeSchema(std::string_view type) {
  return json::Object{{"type", std::string(type)}};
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
