#include "url/origin.hpp"

namespace quenlo::url {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s.front())) {
    return false;
  }
  for (char c : s) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

bool isHost(std::string_view s) {
  if (s.empty()) {
    return false;
  }
  if (s.front() == '[') {
    if (s.size() < 3 || s.back() != ']') {
      return false;
    }
    for (char c : s.substr(1, s.size() - 2)) {
      if (!isHexDigit(c) && c != ':' && c != '.') {
        return false;
      }
    }
    return true;
  }
  for (char c : s) {
    if (!isAlpha(c) && !isDigit(c) && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

std::optional<std::uint16_t> readPort(std::string_view s) {
  if (s.empty() || s.size() > 5 || s.front() == '0') {
    return std::nullopt;
  }
  unsigned value = 0;
  for (char c : s) {
    if (!isDigit(c)) {
      return std::nullopt;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<SerializedOrigin> readSerializedOrigin(std::string_view text) {
  auto separator = text.find("://");
  if (separator == std::string_view::npos) {
    return std::nullopt;
  }
  SerializedOrigin origin;
  origin.Scheme = text.substr(0, separator);
  auto authority = text.substr(separator + 3);
  // An IPv6 literal holds colons of its own; the port's colon comes after its bracket.
  auto hostEnd = authority.starts_with('[') ? authority.find(']') : authority.find(':');
  if (hostEnd != std::string_view::npos && authority.starts_with('[')) {
    ++hostEnd;
  }
  origin.Host = authority.substr(0, hostEnd);
  if (!isScheme(origin.Scheme) || !isHost(origin.Host)) {
    return std::nullopt;
  }
  if (hostEnd != std::string_view::npos && hostEnd < authority.size()) {
    if (authority[hostEnd] != ':') {
      return std::nullopt;
    }
    origin.Port = readPort(authority.substr(hostEnd + 1));
    if (!origin.Port) {
      return std::nullopt;
    }
  }
  return origin;
}

}  // namespace quenlo::url
