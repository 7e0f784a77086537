#include "http_protocol/path.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <vector>

namespace quenlo::http {
std::string cleanPath(std::string_view p) {
  if (p.empty()) {
    return "/";
  }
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
  if (input.back() == '/') {
    out.push_back('/');
  }
  return out;
}

bool isCleanPath(std::string_view path) {
  if (path.empty() || path.front() != '/') {
    return false;
  }
  // Every segment between slashes is non-empty and neither "." nor ".."; the path may end in
  // one "/".
  auto rest = path.substr(1);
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

std::string escapePath(std::string_view path) {
  // Unreserved characters, "/" and the sub-delimiters a path segment may hold literally.
  static constexpr auto kLiteral = boost::urls::unreserved_chars + "/$&+,:;=@";
  return boost::urls::encode(path, kLiteral);
}

std::string htmlEscape(std::string_view text) {
  std::string out;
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

}  // namespace quenlo::http
