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
  std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object>
      Held;  // the alternative this value is

  Value() : Held(nullptr) {}
  Value(std::nullptr_t) : Held(nullptr) {}
  Value(bool b) : Held(b) {}
  Value(std::int64_t i) : Held(i) {}
  Value(int i) : Held(std::int64_t{i}) {}
  Value(double d) : Held(d) {}
  Value(std::string s) : Held(std::move(s)) {}
  Value(const char* s) : Held(std::string(s)) {}
  Value(Array a) : Held(std::move(a)) {}
  Value(Object o) : Held(std::move(o)) {}

  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  // Takes nested containers apart iteratively, so that deeply nested values (the reader
  // accepts 10000 levels) never exhaust the stack.
  ~Value();

  [[nodiscard]] bool IsNull() const { return std::holds_alternative<std::nullptr_t>(Held); }
  [[nodiscard]] const Object* AsObject() const { return std::get_if<Object>(&Held); }
  [[nodiscard]] const std::string* AsString() const { return std::get_if<std::string>(&Held); }
  [[nodiscard]] const bool* AsBool() const { return std::get_if<bool>(&Held); }
  // A number of either kind, as a double.
  [[nodiscard]] const double* AsDouble() const { return std::get_if<double>(&Held); }
  [[nodiscard]] const std::int64_t* AsInt() const { return std::get_if<std::int64_t>(&Held); }

  friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace quenlo::json
