/*
 * Writes JSON strings for outgoing envelopes and reads replies into Boost.JSON objects.
 * readReplyObject accepts or refuses the body as a whole; numberMember and stringMember then pick
 * single members, treating a wrong type like an absent one.
 */
#include "json_text.hpp"

#include <boost/json/parse.hpp>
#include <cmath>
#include <vector>

namespace vantrel {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// A number such as 1e400 can parse to infinity without an error, so the finished tree is searched
// for one. The explicit stack replaces recursion, as nesting may run thousands of levels deep.
bool holdsOutOfRangeNumber(const boost::json::value& root) {
  std::vector<const boost::json::value*> pending{&root};
  while (!pending.empty()) {
    const auto* v = pending.back();
    pending.pop_back();
    if (v->is_double() && std::isinf(v->get_double())) {
      return true;
    }
    if (v->is_array()) {
      for (const auto& e : v->get_array()) {
        pending.push_back(&e);
      }
    } else if (v->is_object()) {
      for (const auto& kv : v->get_object()) {
        pending.push_back(&kv.value());
      }
    }
  }
  return false;
}

const char* kindName(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::array: return "array";
    case boost::json::kind::string: return "string";
    case boost::json::kind::bool_: return "bool";
    // readReplyObject has dealt with null and objects before calling, which leaves the numeric
    // kinds.
    default: return "number";
  }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  // Unsigned, so UTF-8 bytes from 0x80 up pass through unchanged instead of comparing as negative
  // and below 0x20.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

boost::system::result<boost::json::object, std::string> readReplyObject(std::string_view body) {
  using Result = boost::system::result<boost::json::object, std::string>;
  boost::json::parse_options options;
  // Boost.JSON stops at a depth of 32 by default.
  options.max_depth = 10000;
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec, {}, options);
  if (ec) {
    return Result(boost::system::in_place_error, "json: " + ec.message());
  }
  // Comes before the type checks, so an array holding 1e400 is reported for its number, not for
  // being an array.
  if (holdsOutOfRangeNumber(value)) {
    return Result(boost::system::in_place_error, "json: a number is beyond the range of a double");
  }
  if (value.is_null()) {
    return boost::json::object{};
  }
  if (!value.is_object()) {
    return Result(boost::system::in_place_error,
                  std::string("json: cannot read ") + kindName(value) + " as an object");
  }
  return std::move(value.get_object());
}

std::optional<double> numberMember(const boost::json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_number()) {
    return std::nullopt;
  }
  // Integers convert too: 2 gives 2.0, and beyond 2^53 the result may be rounded.
  return it->value().to_number<double>();
}

std::optional<std::string> stringMember(const boost::json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->value().is_string()) {
    return std::nullopt;
  }
  return std::string(it->value().get_string());
}

}  // namespace vantrel
