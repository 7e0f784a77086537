/*
 * Converts request targets between raw and decoded text, checks host text and escapes text for
 * HTML. The functions share no state: each reads a view and returns a new string or a verdict.
 * Path cleaning works on whole segments and leaves % escapes as they are, while path escaping
 * takes its input as already decoded, so a "%" in it becomes "%25". The form lookup splits a query
 * before decoding it, so an escaped "&" or "=" stays inside its name or value.
 */
#include "http/url.hpp"

#include <boost/url/parse.hpp>
#include <vector>

#include "util/hex.hpp"

namespace quenlo::http {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Spelled out as ASCII ranges, so the answer does not vary with the locale as isalnum would.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must be present: "%4" fails because 0 + 2 >= 2, while "%41" passes with 2 < 3.
      if (i + 2 >= text.size()) {
        return std::nullopt;
      }
      int hi = util::HexDigitValue(text[i + 1]);
      int lo = util::HexDigitValue(text[i + 2]);
      if (hi < 0 || lo < 0) {
        return std::nullopt;
      }
      // "%2F" gives 2 * 16 + 15 = 47, which is "/".
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string CleanPath(std::string_view p) {
  if (p.empty()) {
    return "/";
  }
  // The segments are views into this string, so it must be complete before the split and stay
  // unchanged until the result is built.
  std::string input;
  input.reserve(p.size() + 1);
  if (p.front() != '/') {
    input.push_back('/');
  }
  input.append(p);
  std::vector<std::string_view> segments;
  std::string_view rest(input);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    auto seg = rest.substr(0, slash);
    if (seg == "..") {
      // A ".." at the root has nothing to remove and is dropped: "/../a" becomes "/a".
      if (!segments.empty()) {
        segments.pop_back();
      }
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    if (slash == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  for (auto seg : segments) {
    out.push_back('/');
    out.append(seg);
  }
  if (out.empty()) {
    return "/";
  }
  // Only a literal final slash counts: "/a/b/" keeps it, but "/a/b/.." becomes "/a".
  if (input.back() == '/') {
    out.push_back('/');
  }
  return out;
}

bool IsCleanPath(std::string_view path) {
  if (path.empty() || path.front() != '/') {
    return false;
  }
  // Every segment between slashes is non-empty and neither "." nor ".."; the path may end in
  // one "/".
  auto rest = path.substr(1);
  // "/" and "/a/" end with nothing left and pass; "/a//" leaves "/", whose empty segment fails.
  while (!rest.empty()) {
    auto slash = rest.find('/');
    auto segment = rest.substr(0, slash);
    if (segment.empty() || segment == "." || segment == "..") {
      return false;
    }
    if (slash == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(slash + 1);
  }
  return true;
}

std::string EscapePath(std::string_view path) {
  std::string out;
  // Unsigned, so bytes from 0x80 up index the digit table with 8 to 15 instead of a negative
  // number.
  for (unsigned char c : path) {
    bool keep = IsUnreserved(c) || c == '/' || c == '$' || c == '&' || c == '+' || c == ',' ||
                c == ':' || c == ';' || c == '=' || c == '@';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 0xF]);
    }
  }
  return out;
}

std::string FormValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    // Advancing before the checks lets every "continue" below move on to the next pair.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) {
      continue;
    }
    auto eq = pair.find('=');
    auto name = PercentDecode(pair.substr(0, eq), true);
    // A pair without "=" counts as a name with an empty value, so the caller cannot tell "a", "a="
    // and an absent key apart.
    auto value = PercentDecode(
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!name || !value) {
      continue;
    }
    if (*name == key) {
      return *value;
    }
  }
  return {};
}

std::string FormEncode(std::string_view value) {
  std::string out;
  for (unsigned char c : value) {
    if (IsUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      // A literal "+" is not unreserved and becomes "%2B", so FormValue can tell it from a blank.
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 0xF]);
    }
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  // One pass over the input, so the "&" of an entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

bool IsHostAndPort(std::string_view text) {
  auto authority = boost::urls::parse_authority(text);
  if (!authority || authority->has_userinfo() || authority->encoded_host().empty()) {
    return false;
  }
  auto kind = authority->host_type();
  // Leaves out the bracketed IPvFuture form, which the authority grammar also allows.
  if (kind != boost::urls::host_type::name && kind != boost::urls::host_type::ipv4 &&
      kind != boost::urls::host_type::ipv6) {
    return false;
  }
  // Refuses "host:", where the colon is there but the digits are not.
  return !authority->has_port() || !authority->port().empty();
}

}  // namespace quenlo::http
