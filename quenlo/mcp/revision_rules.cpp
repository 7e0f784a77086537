#include "mcp/revision_rules.hpp"

#include "mcp/message_answer.hpp"

namespace quenlo::mcp {
namespace {

constexpr std::string_view kProtocolVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kClientCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
constexpr std::string_view kClientInfoKey = "io.modelcontextprotocol/clientInfo";
// The first revision of the stateless era: later dates are of that era too.
constexpr std::string_view kFirstMetaVersion = "2026-07-28";

const boost::json::object* metaOf(const boost::json::object& params) {
  const auto* meta = params.if_contains("_meta");
  return meta != nullptr ? meta->if_object() : nullptr;
}

// "YYYY-MM-DD" on or after the first stateless revision.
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

}  // namespace

Era classifyRequest(const boost::json::object& params,
                    std::optional<std::string_view> versionHeader) {
  const auto* meta = metaOf(params);
  if (meta != nullptr && meta->contains(kProtocolVersionKey)) {
    return Era::kRevision20260728;
  }
  if (versionHeader && isDate20260728OrLater(headerValue(*versionHeader))) {
    return Era::kRevision20260728HeaderWithoutMeta;
  }
  return Era::kRevision2025;
}

bool isRevision20260728OrLater(std::optional<std::string_view> versionHeader) {
  return versionHeader && isDate20260728OrLater(headerValue(*versionHeader));
}

bool isSpokenMetaVersion(std::string_view version) {
  for (auto spoken : kMetaVersions) {
    if (version == spoken) {
      return true;
    }
  }
  return false;
}

boost::system::result<RequestMeta, std::string> readRequestMeta(const boost::json::object& params) {
  const auto* meta = metaOf(params);
  if (meta == nullptr) {
    return {boost::system::in_place_error, "params._meta is required"};
  }
  const auto* version = meta->if_contains(kProtocolVersionKey);
  if (version == nullptr || !version->is_string()) {
    return {boost::system::in_place_error,
            "_meta[\"" + std::string(kProtocolVersionKey) + "\"] must be a string"};
  }
  const auto* capabilities = meta->if_contains(kClientCapabilitiesKey);
  if (capabilities == nullptr || !capabilities->is_object()) {
    return {boost::system::in_place_error,
            "_meta[\"" + std::string(kClientCapabilitiesKey) + "\"] must be an object"};
  }
  const auto* info = meta->if_contains(kClientInfoKey);
  if (info != nullptr && !info->is_object()) {
    return {boost::system::in_place_error,
            "_meta[\"" + std::string(kClientInfoKey) + "\"] must be an object"};
  }
  return RequestMeta{std::string(version->get_string())};
}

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

}  // namespace quenlo::mcp
