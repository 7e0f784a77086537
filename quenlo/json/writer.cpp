#include "json/writer.hpp"

#include <charconv>
#include <cmath>

#include "util/errors.hpp"
#include "util/utf8.hpp"

namespace quenlo::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendString(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t start = 0;
  auto flush = [&](std::size_t end) { out.append(s.substr(start, end - start)); };
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
        ++i;
        continue;
      }
      flush(i);
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          out += "\\u00";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 0xF]);
      }
      start = ++i;
      continue;
    }
    char32_t rune = 0;
    auto n = util::decodeRune(s, i, rune);
    if (n == 0) {
      flush(i);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    if (rune == 0x2028 || rune == 0x2029) {
      flush(i);
      out += rune == 0x2028 ? "\\u2028" : "\\u2029";
      start = i + 3;
    }
    i += n;
  }
  flush(s.size());
  out.push_back('"');
}

boost::system::result<void> appendDouble(std::string& out, double d) {
  if (!std::isfinite(d)) {
    return make_error_code(Errc::kUnsupportedNumber);
  }
  char buf[64];
  auto magnitude = std::fabs(d);
  bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
  auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, format);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  if (exponent) {
    // "1.5e-07" becomes "1.5e-7"; positive exponents keep their sign and digits.
    auto n = text.size();
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') {
      out.append(text.substr(0, n - 2));
      out.push_back(text[n - 1]);
      return {};
    }
  }
  out.append(text);
  return {};
}

void appendInt(std::string& out, std::int64_t i) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
  (void)ec;
  out.append(buf, end);
}

boost::system::result<void> appendValue(std::string& out, const Value& value) {
  struct Visitor {
    std::string& Out;
    boost::system::result<void> operator()(std::nullptr_t) const {
      Out += "null";
      return {};
    }
    boost::system::result<void> operator()(bool b) const {
      Out += b ? "true" : "false";
      return {};
    }
    boost::system::result<void> operator()(std::int64_t i) const {
      appendInt(Out, i);
      return {};
    }
    boost::system::result<void> operator()(double d) const { return appendDouble(Out, d); }
    boost::system::result<void> operator()(const std::string& s) const {
      appendString(Out, s);
      return {};
    }
    boost::system::result<void> operator()(const Array& a) const {
      Out.push_back('[');
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i > 0) {
          Out.push_back(',');
        }
        if (auto appended = appendValue(Out, a[i]); !appended) {
          return appended;
        }
      }
      Out.push_back(']');
      return {};
    }
    boost::system::result<void> operator()(const Object& o) const {
      Out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : o) {
        if (!first) {
          Out.push_back(',');
        }
        first = false;
        appendString(Out, key);
        Out.push_back(':');
        if (auto appended = appendValue(Out, member); !appended) {
          return appended;
        }
      }
      Out.push_back('}');
      return {};
    }
  };
  return std::visit(Visitor{out}, value.Held);
}

boost::system::result<std::string> writeText(const Value& value) {
  std::string out;
  if (auto appended = appendValue(out, value); !appended) {
    return appended.error();
  }
  return out;
}

boost::system::result<std::string> writeLine(const Value& value) {
  auto text = writeText(value);
  if (text) {
    text->push_back('\n');
  }
  return text;
}

}  // namespace quenlo::json
