// A generic JSON value: null, boolean, integer, double, string, array or object.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quenlo::json {

struct Value;
using Array = std::vector<Value>;
// Keys are kept in ascending byte order, which is also the order the writer needs.
using Object = std::map<std::string, Value, std::less<>>;

// Numbers read from text are doubles; integers exist for values the server itself produces
// (Unix seconds, intervals), which must be written exactly.
struct Value {
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> v;

  Value() : v(nullptr) {}
  Value(std::nullptr_t) : v(nullptr) {}
  Value(bool b) : v(b) {}
  Value(std::int64_t i) : v(i) {}
  Value(int i) : v(std::int64_t{i}) {}
  Value(double d) : v(d) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(Array a) : v(std::move(a)) {}
  Value(Object o) : v(std::move(o)) {}

  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  // Takes nested containers apart iteratively, so that deeply nested values (the reader
  // accepts 10000 levels) never exhaust the stack.
  ~Value();

  [[nodiscard]] bool IsNull() const { return std::holds_alternative<std::nullptr_t>(v); }
  [[nodiscard]] const Object* AsObject() const { return std::get_if<Object>(&v); }
  [[nodiscard]] const std::string* AsString() const { return std::get_if<std::string>(&v); }
  [[nodiscard]] const bool* AsBool() const { return std::get_if<bool>(&v); }
  // A number of either kind, as a double.
  [[nodiscard]] const double* AsDouble() const { return std::get_if<double>(&v); }
  [[nodiscard]] const std::int64_t* AsInt() const { return std::get_if<std::int64_t>(&v); }

  friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace quenlo::json
