#include "mcp/http_header_rules.hpp"

#include <string>

#include "mcp/transport_rules.hpp"

namespace quenlo::mcp {
namespace {

// The first revision whose requests name it in _meta: later dates are of that kind too.
constexpr std::string_view kFirstMetaVersion = "2026-07-28";

// "YYYY-MM-DD" on or after the first revision named in _meta.
bool isDate20260728OrLater(std::string_view version) {
  if (version.size() != 10 || version[4] != '-' || version[7] != '-') {
    return false;
  }
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i != 4 && i != 7 && (version[i] < '0' || version[i] > '9')) {
      return false;
    }
  }
  return version >= kFirstMetaVersion;
}

int base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  if (c == '/') {
    return 63;
  }
  return -1;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') {
      break;
    }
    int digit = base64Digit(c);
    if (digit < 0) {
      return std::nullopt;
    }
    bits = (bits << 6) | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// A field's value as the revision compares it.
std::string headerValue(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) {
    field.remove_prefix(1);
  }
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) {
    field.remove_suffix(1);
  }
  constexpr std::string_view kOpen = "=?base64?";
  constexpr std::string_view kClose = "?=";
  if (field.size() >= kOpen.size() + kClose.size() && field.starts_with(kOpen) &&
      field.ends_with(kClose)) {
    if (auto decoded =
            base64Decode(field.substr(kOpen.size(), field.size() - kOpen.size() - kClose.size()))) {
      return *decoded;
    }
  }
  return std::string(field);
}

// What of Mcp-Method and Mcp-Name does not match the body, or nullopt.
std::optional<std::string> headerMismatch(const Message& message, const boost::json::object& params,
                                          std::optional<std::string_view> methodField,
                                          std::optional<std::string_view> nameField) {
  if (!methodField || headerValue(*methodField) != message.Method) {
    return "Mcp-Method must be the request's method " + message.Method;
  }
  if (message.Method == "tools/call") {
    const auto* name = params.if_contains("name");
    std::string_view tool;
    if (name != nullptr && name->is_string()) {
      tool = name->get_string();
    }
    if (!nameField || headerValue(*nameField) != tool) {
      return "Mcp-Name must be the tool the request calls, " + std::string(tool);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<FieldRefusal> HttpHeaderRules::Check2025(const Message& message) const {
  const auto& version = fields_.ProtocolVersion;
  if (!version) {
    return std::nullopt;
  }
  if (isDate20260728OrLater(headerValue(*version))) {
    // Only a request needs the _meta of the revision the field names.
    if (message.Kind != Message::Kind::kRequest) {
      return std::nullopt;
    }
    return FieldRefusal{400, kInvalidParams,
                        "Invalid params: a request of MCP-Protocol-Version " +
                            headerValue(*version) + " carries params._meta"};
  }
  if (!isSpokenVersion(version)) {
    return FieldRefusal{400, kServerError,
                        "Bad Request: unsupported protocol version " + std::string(*version)};
  }
  return std::nullopt;
}

std::optional<FieldRefusal> HttpHeaderRules::CheckRevision(std::string_view revision) const {
  if (!fields_.ProtocolVersion || headerValue(*fields_.ProtocolVersion) != revision) {
    return FieldRefusal{
        400, kHeaderMismatch,
        "Header mismatch: MCP-Protocol-Version must be the request's " + std::string(revision)};
  }
  return std::nullopt;
}

std::optional<FieldRefusal> HttpHeaderRules::CheckMethod(const Message& message,
                                                         const boost::json::object& params) const {
  if (auto mismatch = headerMismatch(message, params, fields_.Method, fields_.Name)) {
    return FieldRefusal{400, kHeaderMismatch, "Header mismatch: " + *mismatch};
  }
  return std::nullopt;
}

}  // namespace quenlo::mcp
