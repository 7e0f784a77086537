/*
 * Tears down a JSON tree with a loop and a work list instead of one nested destructor call per
 * level, so deeply nested input does not exhaust the call stack.
 */
#include "json/value.hpp"

#include <vector>

namespace quenlo::json {

Value::~Value() {
  auto hasNested = [](const Value& value) {
    if (const auto* a = std::get_if<Array>(&value.Held)) {
      for (const auto& e : *a) {
        if (std::holds_alternative<Array>(e.Held) || std::holds_alternative<Object>(e.Held)) {
          return true;
        }
      }
    } else if (const auto* o = std::get_if<Object>(&value.Held)) {
      for (const auto& [k, e] : *o) {
        if (std::holds_alternative<Array>(e.Held) || std::holds_alternative<Object>(e.Held)) {
          return true;
        }
      }
    }
    return false;
  };
  // Flat values such as [1, 2] need no work list; this also ends the destructor early for
  // containers emptied below.
  if (!hasNested(*this)) {
    return;
  }
  std::vector<Value> pending;
  auto takeChildren = [&pending](Value& value) {
    if (auto* a = std::get_if<Array>(&value.Held)) {
      for (auto& e : *a) {
        pending.push_back(std::move(e));
      }
      a->clear();
    } else if (auto* o = std::get_if<Object>(&value.Held)) {
      for (auto& [k, e] : *o) {
        pending.push_back(std::move(e));
      }
      o->clear();
    }
  };
  takeChildren(*this);
  while (!pending.empty()) {
    // Taken out of the list first, since takeChildren appends to it and may reallocate its
    // storage.
    Value last = std::move(pending.back());
    pending.pop_back();
    takeChildren(last);
  }
}

}  // namespace quenlo::json
